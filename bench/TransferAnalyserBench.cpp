#include "bench/BenchFixtures.h"
#include "bench/BenchTiming.h"
#include "core/SeededNoise.h"
#include "core/TransferAnalyser.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <random>
#include <vector>

namespace
{
    constexpr double sampleRate = 48000.0;


    // Settings of the size 2^order that produce a full result every frame (minFrames 1).
    TransferSettings everyFrameSettings (int order)
    {
        TransferSettings settings;
        settings.fftOrder = order;
        settings.minFrames = 1;
        return settings.sanitised();
    }

    // The real time between two frames of n points: n/2 new samples.
    double framePeriod (int n) { return static_cast<double> (n / 2) / sampleRate; }

    // A measurement that is the reference 480 samples (10 ms) later at half the level.
    std::vector<float> delayedHalf (const std::vector<float>& x)
    {
        std::vector<float> y (x.size(), 0.0f);
        for (size_t t = 480; t < x.size(); ++t)
            y[t] = 0.5f * x[t - 480];
        return y;
    }
}

// The worker's work for one frame: two N-point transforms, the averages and, with minFrames 1, a
// full result every frame (spectra, group delay, impulse response), as in the steady state once
// minFrames have passed. "of_frame_period" is the wall time per frame over the real time between
// frames (N/2 samples at 48 kHz): below 1 the analysis keeps up on one core.
static void transferAnalysisFrame (benchmark::State& state)
{
    const auto order = static_cast<int> (state.range (0));
    const int n = 1 << order;
    const auto frames = static_cast<size_t> (4);
    const auto x = SeededNoise::uniform (static_cast<size_t> (n) * (frames + 2), 1);
    const auto y = delayedHalf (x);

    const auto settings = everyFrameSettings (order);
    TransferFrameAnalysis analysis;
    TransferResult result;
    const auto frameStart = [n] (size_t k) { return static_cast<size_t> (n) + k * static_cast<size_t> (n / 2); };
    analysis.analyse (x.data() + frameStart (0), n / 2, y.data() + frameStart (0), settings, result);   // the alignment

    size_t k = 0;
    benchtiming::timeAgainstPeriod (state, "of_frame_period", framePeriod (n), [&]
    {
        k = (k + 1) % (2 * frames);
        benchmark::DoNotOptimize (analysis.analyse (x.data() + frameStart (k), n / 2, y.data() + frameStart (k), settings, result));
        benchmark::ClobberMemory();
    });
}
BENCHMARK (transferAnalysisFrame)->Arg (TransferSettings::maxFftOrder)->Arg (14)->Unit (benchmark::kMillisecond);

// The first frame after a reset also estimates the alignment (three 4096-point transforms and their
// plans) and sizes the averages afresh.
static void transferAnalysisFirstFrame (benchmark::State& state)
{
    const auto order = static_cast<int> (state.range (0));
    const int n = 1 << order;
    const auto x = SeededNoise::uniform (static_cast<size_t> (2 * n), 2);
    const auto y = delayedHalf (x);

    const auto settings = everyFrameSettings (order);
    TransferFrameAnalysis analysis;
    TransferResult result;

    benchtiming::timeAgainstPeriod (state, "of_frame_period", framePeriod (n), [&]
    {
        analysis.restart();
        benchmark::DoNotOptimize (analysis.analyse (x.data() + n, n / 2, y.data() + n, settings, result));
        benchmark::ClobberMemory();
    });
}
BENCHMARK (transferAnalysisFirstFrame)->Arg (TransferSettings::maxFftOrder)->Arg (14)->Unit (benchmark::kMillisecond);

// The first frame of an analysis made afresh and prepared for its settings, as the screen's
// analyser is before its worker's first frame: the alignment estimate included, as in
// transferAnalysisFirstFrame, which is the same frame once everything is warm. Only the frame is
// timed. Run alone (--benchmark_filter=transferAnalysisPreparedFirstFrame), its first iteration is
// the first frame of a fresh process.
static void transferAnalysisPreparedFirstFrame (benchmark::State& state)
{
    const auto order = static_cast<int> (state.range (0));
    const int n = 1 << order;
    const auto x = SeededNoise::uniform (static_cast<size_t> (2 * n), 2);
    const auto y = delayedHalf (x);
    const auto settings = everyFrameSettings (order);

    for (auto _ : state)
    {
        state.PauseTiming();
        auto analysis = std::make_unique<TransferFrameAnalysis>();
        auto result = std::make_unique<TransferResult>();
        analysis->prepare (settings, result.get());
        state.ResumeTiming();

        benchmark::DoNotOptimize (analysis->analyse (x.data() + n, n / 2, y.data() + n, settings, *result));
        benchmark::ClobberMemory();

        state.PauseTiming();
        analysis.reset();
        result.reset();
        state.ResumeTiming();
    }
}
BENCHMARK (transferAnalysisPreparedFirstFrame)->Arg (14)->Unit (benchmark::kMillisecond);

// The audio thread's share: one push of a block while the worker analyses at the default size.
// "of_block_period" is the wall time per push over the block's duration at 48 kHz.
static void transferAnalyserPush (benchmark::State& state)
{
    const auto blockSize = static_cast<int> (state.range (0));
    const auto x = SeededNoise::uniform (8192, 3);
    const auto y = delayedHalf (x);

    auto analyser = makeTransferAnalyser();
    analyser->setEnabled (true);

    size_t offset = 0;
    const double blockPeriod = static_cast<double> (blockSize) / sampleRate;
    benchtiming::timeAgainstPeriod (state, "of_block_period", blockPeriod, [&]
    {
        analyser->push (x.data() + offset, y.data() + offset, blockSize);
        offset = (offset + static_cast<size_t> (blockSize)) % 4096;
        benchmark::ClobberMemory();
    });
}
BENCHMARK (transferAnalyserPush)->Arg (256)->Unit (benchmark::kNanosecond);
