#include "analysis/soundmeter/WeightingFilter.h"
#include "bench/BenchTiming.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace
{
    constexpr double benchRate = 48000.0;
    constexpr int blockSize = 64;

    // The level reading's weighting of one microphone block, sample by sample as the device
    // callback runs it, as a share of the block's duration (A has the most sections).
    void weightingBlock (benchmark::State& state)
    {
        WeightingFilter filter;
        filter.design (static_cast<int> (state.range (0)), benchRate);

        std::vector<float> in (blockSize), out (blockSize);
        for (int i = 0; i < blockSize; ++i)
            in[static_cast<std::size_t> (i)] = 0.1f * static_cast<float> ((i * 31) % 17 - 8);

        benchtiming::timeAgainstPeriod (state, "blockShare", blockSize / benchRate, [&]
        {
            for (std::size_t i = 0; i < in.size(); ++i)
                out[i] = filter.process (in[i]);
            benchmark::DoNotOptimize (out.data());
            benchmark::ClobberMemory();
        });
    }
}

BENCHMARK (weightingBlock)->Arg (WeightingFilter::a)->Arg (WeightingFilter::c);
