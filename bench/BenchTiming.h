#pragma once

#include <benchmark/benchmark.h>

#include <chrono>

namespace benchtiming
{
    // Runs body once per benchmark iteration and records under counterName the wall time of one
    // iteration as a share of periodSeconds, the real time the work may take (a block's or a frame's
    // duration): below 1 it keeps up.
    template <typename Body>
    void timeAgainstPeriod (benchmark::State& state, const char* counterName, double periodSeconds, Body&& body)
    {
        const auto start = std::chrono::steady_clock::now();
        for (auto _ : state)
            body();
        const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;

        state.counters[counterName] = elapsed.count() / static_cast<double> (state.iterations()) / periodSeconds;
    }
}
