#pragma once

#include <benchmark/benchmark.h>

#include <chrono>

namespace benchtiming
{
    // Times an analysis against its yardstick of bare transforms in the same iterations, one after
    // the other, so that load and clock drift hit both alike and their ratio holds on a busy machine.
    // Records under the two names each one's milliseconds per iteration, and "ratio", analysis over
    // transforms.
    template <typename Analysis, typename Transforms>
    void timeAgainstTransforms (benchmark::State& state, const char* analysisCounter, const char* transformsCounter,
                                Analysis&& analysis, Transforms&& transforms)
    {
        using clock = std::chrono::steady_clock;
        clock::duration analysed {}, transformed {};
        for (auto _ : state)
        {
            const auto t0 = clock::now();
            analysis();
            const auto t1 = clock::now();
            transforms();
            const auto t2 = clock::now();
            analysed += t1 - t0;
            transformed += t2 - t1;
        }

        const auto iterations = static_cast<double> (state.iterations());
        state.counters[analysisCounter] = std::chrono::duration<double, std::milli> (analysed).count() / iterations;
        state.counters[transformsCounter] = std::chrono::duration<double, std::milli> (transformed).count() / iterations;
        state.counters["ratio"] = static_cast<double> (analysed.count()) / static_cast<double> (transformed.count());
    }
}
