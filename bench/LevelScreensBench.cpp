#include "bench/BenchTiming.h"
#include "levels/LRLevelPanel.h"
#include "levels/LevelMatchPanel.h"
#include "levels/PinkNoisePanel.h"
#include "tests/support/FixedAudioDevice.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <random>
#include <type_traits>
#include <vector>

namespace
{
    // The screen as the program makes it: with the session model where its constructor takes one.
    template <typename Screen>
    std::unique_ptr<Screen> makeScreen (AudioEngine& engine, SessionModel& model)
    {
        if constexpr (std::is_constructible_v<Screen, AudioEngine&, SessionModel&>)
            return std::make_unique<Screen> (engine, model);
        else
            return std::make_unique<Screen> (engine);
    }

    constexpr double benchRate = 48000.0;
    constexpr int blockSize = 64;
    constexpr int outputs = 8;

    // The three level screens' device callbacks at 64-sample blocks in their heaviest steady state:
    // noise on all eight outputs and, for the two level screens, the microphone into the meter.
    // "blockShare" is the wall time per block over the block's duration.
    template <typename Screen>
    void levelCallback (benchmark::State& state)
    {
        juce::ScopedJuceInitialiser_GUI gui;
        AudioEngine engine;
        SessionModel model;
        auto screen = makeScreen<Screen> (engine, model);
        testsupport::FixedAudioDevice device (benchRate, blockSize, 2, outputs);
        screen->audioDeviceAboutToStart (&device);

        if constexpr (! std::is_same_v<Screen, PinkNoisePanel>)
        {
            screen->playing.store (true);
            screen->playingRow.store (0);
        }

        std::mt19937 rng (1);
        std::uniform_real_distribution<float> dist (-0.1f, 0.1f);
        std::vector<float> mic (blockSize), second (blockSize);
        for (auto& x : mic)
            x = dist (rng);
        std::vector<std::vector<float>> out (outputs, std::vector<float> (blockSize));
        std::vector<float*> outPointers;
        for (auto& o : out)
            outPointers.push_back (o.data());
        const float* inputs[] = { mic.data(), second.data() };
        const juce::AudioIODeviceCallbackContext context {};

        benchtiming::timeAgainstPeriod (state, "blockShare", blockSize / benchRate, [&]
        {
            screen->audioDeviceIOCallbackWithContext (inputs, 2, outPointers.data(), outputs, blockSize, context);
            benchmark::DoNotOptimize (out[0].data());
            benchmark::ClobberMemory();
        });
    }
}

BENCHMARK_TEMPLATE (levelCallback, LevelMatchPanel)->Unit (benchmark::kMicrosecond);
BENCHMARK_TEMPLATE (levelCallback, LRLevelPanel)->Unit (benchmark::kMicrosecond);
BENCHMARK_TEMPLATE (levelCallback, PinkNoisePanel)->Unit (benchmark::kMicrosecond);
