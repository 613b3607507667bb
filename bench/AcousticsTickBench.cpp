#include "distortion/readings/AcousticsAnalysis.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <random>

// The room acoustics screen's ticks on what the analyser hands it, against the 66 ms timer period:
// the default window (order 16, 1140.5 ms after the peak) and the largest (order 17, 2301.1 ms).
namespace
{
    constexpr double sampleRate = 48000.0;

    TransferResult resultFor (float irPostMs)
    {
        TransferResult r;
        r.valid = true;
        r.sampleRate = sampleRate;
        const auto pre = static_cast<size_t> (0.020 * sampleRate);
        const auto post = static_cast<size_t> (static_cast<double> (irPostMs) * sampleRate / 1000.0);
        r.impulseResponse.assign (pre + post, 0.0f);
        r.irPeakIndex = static_cast<float> (pre);
        std::mt19937 rng (9);
        std::normal_distribution<double> noise;
        const double k = std::log (1000.0) / (0.6 * sampleRate);
        r.impulseResponse[pre] = 1.0f;
        for (size_t i = pre + 1; i < r.impulseResponse.size(); ++i)
            r.impulseResponse[i] = static_cast<float> (0.1 * noise (rng) * (std::exp (-k * static_cast<double> (i - pre)) + 3e-5));
        return r;
    }

    float windowFor (int64_t arg) { return arg == 17 ? 2301.1f : 1140.5f; }
}

// An ordinary tick: the decay curve, three fits and the energy ratios.
static void acousticsTick (benchmark::State& state)
{
    const auto window = windowFor (state.range (0));
    const auto r = resultFor (window);
    for (auto _ : state)
    {
        Acoustics::State s;   // a fresh counter: never the fifteenth tick
        benchmark::DoNotOptimize (Acoustics::update (s, r, window).decay.t30.rtMs);
    }
}
BENCHMARK (acousticsTick)->Arg (16)->Arg (17)->Unit (benchmark::kMillisecond);

// Every fifteenth tick: the ordinary work plus the STI and the eight band decays.
static void acousticsStiTick (benchmark::State& state)
{
    const auto window = windowFor (state.range (0));
    const auto r = resultFor (window);
    for (auto _ : state)
    {
        Acoustics::State s;
        s.updateCounter = Acoustics::ticksPerSti - 1;
        benchmark::DoNotOptimize (Acoustics::update (s, r, window).decay.t30.rtMs);
        benchmark::DoNotOptimize (s.sti);
    }
}
BENCHMARK (acousticsStiTick)->Arg (16)->Arg (17)->Unit (benchmark::kMillisecond);
