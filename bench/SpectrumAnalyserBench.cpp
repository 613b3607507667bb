#include "bench/BenchTiming.h"
#include "core/SpectrumAnalyser.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <random>
#include <vector>

namespace
{
    constexpr int frameSize = 16384;       // the engine's analysers
    constexpr double sampleRate = 48000.0;

    // Uniform noise enough for a frame and 4096 samples of blocks after it.
    std::vector<float> noiseSignal (unsigned seed)
    {
        std::mt19937 rng (seed);
        std::uniform_real_distribution<float> dist (-0.5f, 0.5f);
        std::vector<float> signal (frameSize + 4096);
        for (auto& v : signal)
            v = dist (rng);
        return signal;
    }
}

// One audio-thread push into the engine's 16384-point analyser once N samples have arrived, with no
// reader: what the audio thread pays per block (the transform is the reader's, see below).
// "of_block_period" is the wall time per push over the block's duration at 48 kHz, the share of the
// audio thread's budget one analyser takes.
static void spectrumAnalyserPushFull (benchmark::State& state)
{
    const auto blockSize = static_cast<int> (state.range (0));
    const auto signal = noiseSignal (1);

    SpectrumAnalyser analyser (frameSize);
    analyser.push (signal.data(), frameSize);

    int offset = 0;
    const double blockPeriod = static_cast<double> (blockSize) / sampleRate;
    benchtiming::timeAgainstPeriod (state, "of_block_period", blockPeriod, [&]
    {
        analyser.push (signal.data() + offset, blockSize);
        offset = (offset + blockSize) % 4096;
        benchmark::ClobberMemory();
    });

    std::vector<float> spectrum;
    benchmark::DoNotOptimize (analyser.getLatest (spectrum));
}
BENCHMARK (spectrumAnalyserPushFull)->Arg (64)->Arg (256)->Arg (1024)->Unit (benchmark::kMicrosecond);

// A reader's getLatest on the engine's 16384-point analyser: after a new hop of 1024 samples arrived
// since its last read (argument 1: the newest spectrum is not yet in hand), and again with nothing
// new in between (argument 0). "of_hop_period" is the wall time per read over a hop's duration at
// 48 kHz; a screen reads at most once per hop.
static void spectrumAnalyserGetLatest (benchmark::State& state)
{
    const bool newHop = state.range (0) != 0;
    constexpr int hop = 1024;
    const auto signal = noiseSignal (2);

    SpectrumAnalyser analyser (frameSize);
    analyser.push (signal.data(), frameSize);
    std::vector<float> spectrum;
    analyser.getLatest (spectrum);

    int offset = 0;
    const auto read = [&]
    {
        benchmark::DoNotOptimize (analyser.getLatest (spectrum));
        benchmark::ClobberMemory();
    };

    double readSeconds = 0.0;
    for (auto _ : state)
    {
        if (newHop)
        {
            state.PauseTiming();
            analyser.push (signal.data() + offset, hop);
            offset = (offset + hop) % 4096;
            state.ResumeTiming();
        }

        const auto start = std::chrono::steady_clock::now();
        read();
        const std::chrono::duration<double> cost = std::chrono::steady_clock::now() - start;
        readSeconds += cost.count();
    }

    state.counters["of_hop_period"] = readSeconds / static_cast<double> (state.iterations()) / (hop / sampleRate);
}
BENCHMARK (spectrumAnalyserGetLatest)->Arg (1)->Arg (0)->ArgName ("new_hop")->Unit (benchmark::kMicrosecond);
