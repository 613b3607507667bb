#include "bench/BenchTiming.h"
#include "levels/DashPositionPanel.h"
#include "levels/dashpos/DashSounds.h"
#include "tests/support/FixedAudioDevice.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace
{
    // What the dashboard screen's worker makes when the device manager calls audioDeviceAboutToStart
    // with a new rate: the three band sounds synthesised at the device rate ...
    void dashBandSynthesis (benchmark::State& state)
    {
        const auto rate = static_cast<double> (state.range (0));
        for (auto _ : state)
            for (int band = 0; band < 3; ++band)
            {
                auto sound = DashPos::makeBandSound (band, rate);
                benchmark::DoNotOptimize (sound.data());
            }
    }

    // ... and the five embedded clips decoded, at 44.1 kHz as they were made (no conversion) and at
    // 48 kHz and 96 kHz through the Lagrange interpolator.
    void dashClipLoading (benchmark::State& state)
    {
        const auto rate = static_cast<double> (state.range (0));
        for (auto _ : state)
        {
            auto clips = DashPos::loadClips (DashPos::embeddedClips(), rate);
            benchmark::DoNotOptimize (clips[0].getReadPointer (0));
        }
    }

    // The callback at 64-sample blocks on eight outputs (all cleared; without a device the lists offer
    // outputs 1 and 2, one per side), the three bands played on end. "blockShare" is the wall time per
    // block over the block's duration.
    void dashCallback (benchmark::State& state)
    {
        constexpr double rate = 48000.0;
        constexpr int blockSize = 64;
        constexpr int outputs = 8;

        juce::ScopedJuceInitialiser_GUI gui;
        AudioEngine engine;
        DashPositionPanel panel (engine);
        testsupport::FixedAudioDevice device (rate, blockSize, 2, outputs);
        panel.audioDeviceAboutToStart (&device);

        std::vector<std::vector<float>> out (outputs, std::vector<float> (blockSize));
        std::vector<float*> outPointers;
        for (auto& o : out)
            outPointers.push_back (o.data());
        const juce::AudioIODeviceCallbackContext context {};

        panel.playSequence();
        benchtiming::timeAgainstPeriod (state, "blockShare", blockSize / rate, [&]
        {
            if (! panel.isSyntheticPlaying())
                panel.playSequence();
            panel.audioDeviceIOCallbackWithContext (nullptr, 0, outPointers.data(), outputs, blockSize, context);
            benchmark::DoNotOptimize (out[0].data());
            benchmark::ClobberMemory();
        });
        panel.deactivate();
    }
}

BENCHMARK (dashBandSynthesis)->Arg (44100)->Arg (48000)->Arg (96000)->Unit (benchmark::kMillisecond);
BENCHMARK (dashClipLoading)->Arg (44100)->Arg (48000)->Arg (96000)->Unit (benchmark::kMillisecond);
BENCHMARK (dashCallback)->Unit (benchmark::kMicrosecond);
