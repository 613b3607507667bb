#include "bench/BenchTiming.h"
#include "core/SpectrumAnalyser.h"

#include <benchmark/benchmark.h>

#include <random>
#include <vector>

// One audio-thread push into the engine's 16384-point analyser once its ring is full: every push
// windows the frame, runs the FFT and publishes. "of_block_period" is the wall time per push over
// the block's duration at 48 kHz, the share of the audio thread's budget one analyser takes.
static void spectrumAnalyserPushFull (benchmark::State& state)
{
    const auto blockSize = static_cast<int> (state.range (0));
    constexpr int frameSize = 16384;
    constexpr double sampleRate = 48000.0;

    std::mt19937 rng (1);
    std::uniform_real_distribution<float> dist (-0.5f, 0.5f);
    std::vector<float> signal (frameSize + 4096);
    for (auto& v : signal)
        v = dist (rng);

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
