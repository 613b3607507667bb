#include "bench/BenchTiming.h"
#include "core/AudioEngine.h"
#include "tests/support/FixedAudioDevice.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <random>
#include <vector>

namespace
{
    constexpr double benchRate = 48000.0;

#if JUCE_DSP_USE_STATIC_FFTW
    constexpr const char* fftEngine = "FFT: FFTW (linked statically)";
#elif JUCE_DSP_USE_SHARED_FFTW
    constexpr const char* fftEngine = "FFT: FFTW (libfftw3f.so at run time, JUCE's own if it does not load)";
#else
    constexpr const char* fftEngine = "FFT: JUCE built-in";
#endif

    // A block of microphone noise in, two output channels out, handed to the engine's callback as
    // a device would.
    struct DeviceBlock
    {
        explicit DeviceBlock (int blockSize) : size (blockSize), mic (static_cast<size_t> (blockSize)),
            left (static_cast<size_t> (blockSize)), right (static_cast<size_t> (blockSize))
        {
            std::mt19937 rng (1);
            std::uniform_real_distribution<float> dist (-0.1f, 0.1f);
            for (auto& v : mic)
                v = dist (rng);
        }

        void run (AudioEngine& engine)
        {
            const float* inputs[] = { mic.data() };
            float* outputs[] = { left.data(), right.data() };
            engine.audioDeviceIOCallbackWithContext (inputs, 1, outputs, 2, size, context);
        }

        // Both analysers full, so that every hop completes a frame.
        void fillAnalysers (AudioEngine& engine)
        {
            for (int done = 0; done < 2 * AudioEngine::analyserSize; done += size)
                run (engine);
        }

        const int size;
        std::vector<float> mic, left, right;
        const juce::AudioIODeviceCallbackContext context {};
    };
}

// One audio block of the engine in its heaviest steady state: pink noise through the graphic EQ
// (all 31 bands away from unity), a 48 dB/oct Linkwitz-Riley high-pass and low-pass and four
// parametric bands, with both 16384-point spectrum analysers fed (full, no reader) and the transfer
// analyser taking the samples. "of_block_period" is the wall time per
// block over the block's duration at 48 kHz: the share of the audio thread's budget the engine uses.
//
// The second argument 0 runs the same engine with output off (the microphone's analyser and meter
// only), which separates the cost of one analyser from that of the generator and output chain.
static void audioEngineCallback (benchmark::State& state)
{
    const auto blockSize = static_cast<int> (state.range (0));
    const bool outputOn = state.range (1) != 0;
    state.SetLabel (juce::String (outputOn ? "output on, " : "output off, ").toStdString() + fftEngine);

    // The benchmark calls the engine's callback itself, so nothing but the callback is timed.
    AudioEngine engine;
    testsupport::FixedAudioDevice device (benchRate, blockSize, 1, 2);
    engine.audioDeviceAboutToStart (&device);

    OutputFilters::GraphicGains gains {};
    for (size_t i = 0; i < gains.size(); ++i)
        gains[i] = (i % 2 == 0 ? 3.0f : -2.5f);
    engine.setGraphicEQ (gains);
    engine.setCrossover (60.0f, 48, 0, 12000.0f, 48, 0,
                         { { 120.0f, 3.0f, 2.0f }, { 450.0f, -4.0f, 1.0f }, { 2500.0f, 2.0f, 4.0f }, { 7000.0f, -3.0f, 0.7f } });
    engine.setEQEnabled (true);
    engine.setCrossoverEnabled (true);
    engine.acquireTransferAnalyser();
    if (outputOn)
        engine.startOutput (AudioEngine::pinkNoise);

    DeviceBlock block (blockSize);
    block.fillAnalysers (engine);

    const double blockPeriod = static_cast<double> (blockSize) / benchRate;
    benchtiming::timeAgainstPeriod (state, "of_block_period", blockPeriod, [&]
    {
        block.run (engine);
        benchmark::ClobberMemory();
    });

    benchmark::DoNotOptimize (block.left.data());
    engine.audioDeviceStopped();
}
BENCHMARK (audioEngineCallback)
    ->ArgsProduct ({ { 64, 256, 1024 }, { 1, 0 } })
    ->ArgNames ({ "block", "output" })
    ->Unit (benchmark::kMicrosecond);

// The audio thread's cost block by block over whole hop cycles of the analysers' feeds
// (AudioEngine::analyserHop), at 128 frames with pink noise playing: the mean that decides the load,
// and the costliest block of the cycle, the one that decides whether a period is kept. Every block
// is timed on its own; "hop_block_of_period" is the mean cost of the cycle's costliest position (the
// blocks that complete a hop), "worst_of_period" the single costliest block seen, preemption and all.
// No screen reads the analysers here, so it is the callback alone.
static void audioEngineHopCycle (benchmark::State& state)
{
    constexpr int blockSize = 128;
    constexpr int blocksPerCycle = AudioEngine::analyserHop / blockSize;
    static_assert (AudioEngine::analyserHop % blockSize == 0);
    state.SetLabel (fftEngine);

    AudioEngine engine;
    testsupport::FixedAudioDevice device (benchRate, blockSize, 1, 2);
    engine.audioDeviceAboutToStart (&device);
    engine.acquireTransferAnalyser();
    engine.startOutput (AudioEngine::pinkNoise);

    DeviceBlock block (blockSize);
    block.fillAnalysers (engine);

    std::vector<double> perPosition (static_cast<size_t> (blocksPerCycle), 0.0);
    double worst = 0.0, total = 0.0;

    for (auto _ : state)
    {
        for (int b = 0; b < blocksPerCycle; ++b)
        {
            const auto start = std::chrono::steady_clock::now();
            block.run (engine);
            const std::chrono::duration<double> cost = std::chrono::steady_clock::now() - start;
            perPosition[static_cast<size_t> (b)] += cost.count();
            worst = std::max (worst, cost.count());
            total += cost.count();
        }
        benchmark::ClobberMemory();
    }

    const double blockPeriod = blockSize / benchRate;
    const auto cycles = static_cast<double> (state.iterations());
    state.counters["mean_of_period"] = total / (cycles * blocksPerCycle) / blockPeriod;
    state.counters["hop_block_of_period"] = *std::max_element (perPosition.begin(), perPosition.end()) / cycles / blockPeriod;
    state.counters["worst_of_period"] = worst / blockPeriod;

    benchmark::DoNotOptimize (block.left.data());
    engine.audioDeviceStopped();
}
BENCHMARK (audioEngineHopCycle)->Unit (benchmark::kMicrosecond);
