#include "analysis/soundmeter/SoundMeterProcessing.h"
#include "bench/BenchTiming.h"
#include "tests/support/FixedAudioDevice.h"

#include <benchmark/benchmark.h>

#include <random>
#include <vector>

namespace
{
    constexpr double benchRate = 48000.0;
    constexpr int blockSize = 64;

    // The response analysis screen's device callback at 64-sample blocks in its heaviest steady
    // state: the pink reference on both outputs, the microphone through A weighting into the level
    // ring, and both signals pushed to its transfer analyser (whose worker runs meanwhile, as it does
    // on a device). "blockShare" is the wall time per block over the block's duration. With the
    // argument 1 the reference comes from input 2 with a 6 dB trim, which adds the scaled copy.
    void soundMeterCallback (benchmark::State& state)
    {
        const bool referenceInput = state.range (0) != 0;
        state.SetLabel (referenceInput ? "reference input, trimmed" : "generator as reference");

        AudioEngine engine;
        SoundMeterProcessing meter (engine);
        testsupport::FixedAudioDevice device (benchRate, blockSize, 2, 2);
        meter.audioDeviceAboutToStart (&device);
        meter.setWeighting (1);
        meter.setUseReferenceInput (referenceInput);
        meter.setReferenceTrim (referenceInput ? 6.0f : 0.0f);
        meter.setGeneratorOn (true);

        std::mt19937 rng (1);
        std::uniform_real_distribution<float> dist (-0.1f, 0.1f);
        std::vector<float> mic (blockSize), second (blockSize), left (blockSize), right (blockSize);
        for (std::size_t i = 0; i < mic.size(); ++i)
        {
            mic[i] = dist (rng);
            second[i] = dist (rng);
        }

        const float* inputs[] = { mic.data(), second.data() };
        float* outputs[] = { left.data(), right.data() };
        const juce::AudioIODeviceCallbackContext context {};

        benchtiming::timeAgainstPeriod (state, "blockShare", blockSize / benchRate, [&]
        {
            meter.audioDeviceIOCallbackWithContext (inputs, 2, outputs, 2, blockSize, context);
            benchmark::DoNotOptimize (left.data());
            benchmark::ClobberMemory();
        });
    }
}

BENCHMARK (soundMeterCallback)->Arg (0)->Arg (1)->Unit (benchmark::kMicrosecond);
