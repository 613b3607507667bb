#include "core/OutputFilters.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <random>

namespace
{
    std::vector<float> benchNoise (size_t length)
    {
        std::mt19937 rng (11);
        std::uniform_real_distribution<float> dist (-0.5f, 0.5f);
        std::vector<float> v (length);
        for (auto& x : v)
            x = dist (rng);
        return v;
    }

    // Each iteration filters a fresh copy of the same noise block (the copy is part of the time, a few
    // tens of nanoseconds at 1024 samples): filtering the previous output again would drift towards
    // huge or denormal values and time something the audio thread never sees.
    template <typename Process>
    void runBlocks (benchmark::State& state, Process&& process)
    {
        const auto n = static_cast<int> (state.range (0));
        const auto input = benchNoise (static_cast<size_t> (n));
        std::vector<float> block (input.size());

        for (auto _ : state)
        {
            std::copy (input.begin(), input.end(), block.begin());
            process (block.data(), n);
            benchmark::DoNotOptimize (block.data());
            benchmark::ClobberMemory();
        }

        state.SetItemsProcessed (state.iterations() * n);
    }
}

// All 31 graphic bands active (no band within the +-0.05 dB skip range).
static void graphicEqAllBands (benchmark::State& state)
{
    OutputFilters filters;
    OutputFilters::GraphicGains gains;
    for (size_t i = 0; i < gains.size(); ++i)
        gains[i] = (i % 2 == 0) ? 3.0f : -2.5f;
    filters.setGraphicEQ (gains);

    runBlocks (state, [&filters] (float* b, int n) { filters.processGraphicEQ (b, n); });
}
BENCHMARK (graphicEqAllBands)->Arg (64)->Arg (256)->Arg (1024);

// 48 dB/oct high-pass and low-pass (four sections each) and four active parametric bands.
static void crossover48dbAndFourBands (benchmark::State& state)
{
    OutputFilters filters;
    filters.setCrossover (80.0f, 48, 0, 3000.0f, 48, 1,
                          { { 120.0f, -3.0f, 2.0f }, { 450.0f, 2.0f, 1.0f }, { 1200.0f, -4.0f, 4.0f }, { 2200.0f, 1.5f, 0.7f } });

    runBlocks (state, [&filters] (float* b, int n) { filters.processCrossover (b, n); });
}
BENCHMARK (crossover48dbAndFourBands)->Arg (64)->Arg (256)->Arg (1024);
