#include "bench/BenchTiming.h"
#include "levels/SPLProcessing.h"
#include "tests/support/FixedAudioDevice.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <random>
#include <vector>

namespace
{
    constexpr double benchRate = 48000.0;

    // The SPL screen's device callback at 64-sample blocks: the microphone into its one-second
    // level meter, silence out. "blockShare" is the wall time per block over the block's duration.
    void splCallback (benchmark::State& state)
    {
        constexpr int blockSize = 64;
        AudioEngine engine;
        SessionModel model;
        SPLProcessing spl (engine, model);
        testsupport::FixedAudioDevice device (benchRate, blockSize, 2, 2);
        spl.audioDeviceAboutToStart (&device);

        std::mt19937 rng (1);
        std::uniform_real_distribution<float> dist (-0.1f, 0.1f);
        std::vector<float> mic (blockSize), second (blockSize), left (blockSize), right (blockSize);
        for (auto& x : mic)
            x = dist (rng);

        const float* inputs[] = { mic.data(), second.data() };
        float* outputs[] = { left.data(), right.data() };
        const juce::AudioIODeviceCallbackContext context {};

        benchtiming::timeAgainstPeriod (state, "blockShare", blockSize / benchRate, [&]
        {
            spl.audioDeviceIOCallbackWithContext (inputs, 2, outputs, 2, blockSize, context);
            benchmark::DoNotOptimize (left.data());
            benchmark::ClobberMemory();
        });
    }

    // One 200 ms tick in the microphone view on the engine's 8193-bin spectra: the level, both
    // spectra copied, calibrated, smoothed at 1/6 octave and averaged, the transfer shape scored
    // against a handed-over target, the overlay. "tickShare" is the wall time over the 200 ms period.
    void splTick (benchmark::State& state)
    {
        AudioEngine engine;
        SessionModel model;
        SPLProcessing spl (engine, model);
        testsupport::FixedAudioDevice device (benchRate, 256, 2, 2);
        spl.audioDeviceAboutToStart (&device);

        // Frames in both analysers, pushed from here: no device runs, so this is their only pusher.
        std::mt19937 rng (2);
        std::uniform_real_distribution<float> dist (-0.1f, 0.1f);
        std::vector<float> noise (AudioEngine::analyserSize);
        for (auto& x : noise)
            x = dist (rng);
        engine.getInputAnalyser().push (noise.data(), static_cast<int> (noise.size()));
        engine.getOutputAnalyser().push (noise.data(), static_cast<int> (noise.size()));

        const float* inputs[] = { noise.data(), noise.data() };
        std::vector<float> out (256);
        float* outputs[] = { out.data(), out.data() };
        spl.audioDeviceIOCallbackWithContext (inputs, 2, outputs, 2, 256, {});

        std::vector<float> freqs, target;
        for (int i = 0; i <= 300; ++i)
        {
            freqs.push_back (20.0f * std::pow (1000.0f, static_cast<float> (i) / 300.0f));
            target.push_back (SPLAnalysis::defaultTargetDb (freqs.back()));
        }
        spl.setTargetCurve (freqs, target);

        benchtiming::timeAgainstPeriod (state, "tickShare", SPLProcessing::tickMs / 1000.0, [&]
        {
            benchmark::DoNotOptimize (spl.tick());
            benchmark::ClobberMemory();
        });
    }
}

BENCHMARK (splCallback)->Unit (benchmark::kMicrosecond);
BENCHMARK (splTick)->Unit (benchmark::kMicrosecond);
