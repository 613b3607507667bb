#include "distortion/readings/AcousticsAnalysis.h"

#include "BenchFixtures.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <random>

// The room acoustics screen's ticks on what the analyser hands it, against the 66 ms timer period:
// the default window (order 16, 1140.5 ms after the peak) and the largest (order 17, 2301.1 ms).
namespace
{
    constexpr double sampleRate = 48000.0;

    TransferResult resultFor (float irPostMs) { return BenchFixtures::roomResult (sampleRate, irPostMs); }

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
