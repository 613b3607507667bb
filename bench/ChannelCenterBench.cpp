#include "levels/chcenter/CenterAnalysis.h"

#include "BareTransforms.h"
#include "BenchFixtures.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <random>
#include <vector>

// The channel centre screen's matched filter, as it runs on the message thread after each pass: one
// pass's recording (three bursts and 0.3 s, the bursts 5 ms late at -12 dB over noise) against its
// floor, three bare FFTW real transforms of its size N (two forward, one inverse), planned once
// beforehand with FFTW_ESTIMATE, on aligned buffers. "ratio" is the matched filter's time over the
// three transforms', both timed in the same iterations so that load and clock drift hit them alike;
// "ms" is how long the pass's analysis holds the message thread. The screen keeps one
// ChCenter::MatchedFilter for its passes; the "Cold" runs plan the transform and map the scratch
// afresh every time, as the free measureOffset does.
namespace
{
    struct Pass
    {
        std::vector<float> burst, recording;
        int fftSize = 1;

        explicit Pass (double fs) : burst (ChCenter::makeReferenceSignal (fs))
        {
            const int n = static_cast<int> (burst.size());
            recording = BenchFixtures::centrePassRecording (burst, fs);
            while (fftSize < static_cast<int> (recording.size()) + n - 1)
                fftSize *= 2;
        }
    };

    void matchedFilterOverThreeTransforms (benchmark::State& state, double fs, bool cold = false)
    {
        const Pass pass (fs);
        ChCenter::MatchedFilter filter;
        benchtiming::BareTransforms bare (pass.fftSize, pass.recording);
        using clock = std::chrono::steady_clock;
        clock::duration analysis {}, transforms {};

        for (auto _ : state)
        {
            const auto t0 = clock::now();
            auto r = cold ? ChCenter::measureOffset (pass.recording, pass.burst, fs) : filter.measure (pass.recording, pass.burst, fs);
            benchmark::DoNotOptimize (r);
            const auto t1 = clock::now();
            bare.run (2);
            const auto t2 = clock::now();
            analysis += t1 - t0;
            transforms += t2 - t1;
        }

        const auto iterations = static_cast<double> (state.iterations());
        state.counters["N"] = pass.fftSize;
        state.counters["ms"] = std::chrono::duration<double, std::milli> (analysis).count() / iterations;
        state.counters["fft3_ms"] = std::chrono::duration<double, std::milli> (transforms).count() / iterations;
        state.counters["ratio"] = static_cast<double> (analysis.count()) / static_cast<double> (transforms.count());
    }
}

static void channelCenterMatchedFilter48k (benchmark::State& state) { matchedFilterOverThreeTransforms (state, 48000.0); }
static void channelCenterMatchedFilter96k (benchmark::State& state) { matchedFilterOverThreeTransforms (state, 96000.0); }

static void channelCenterMatchedFilter48kCold (benchmark::State& state) { matchedFilterOverThreeTransforms (state, 48000.0, true); }

BENCHMARK (channelCenterMatchedFilter48k)->Unit (benchmark::kMillisecond)->MinTime (2.0);
BENCHMARK (channelCenterMatchedFilter96k)->Unit (benchmark::kMillisecond)->MinTime (2.0);
BENCHMARK (channelCenterMatchedFilter48kCold)->Unit (benchmark::kMillisecond)->MinTime (2.0);
