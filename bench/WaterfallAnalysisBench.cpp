#include "timealign/sweep/WaterfallAnalysis.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <random>
#include <vector>

// The decay waterfall's heat map as the screen recomputes it on the message thread, at its finest
// step (5 ms) and longest length (2000 ms): once on the time-alignment screen's 255 ms impulse
// window (51 slices of 1024 points, what the screen meets), and once on a response as long as the
// length (400 slices), the most the settings can ask for. The FFT is planned on every call, as
// the screen does.
namespace
{
    std::vector<float> reverberantResponse (double fs, double seconds)
    {
        std::mt19937 engine (1);
        std::normal_distribution<float> noise (0.0f, 0.1f);
        std::vector<float> ir (static_cast<size_t> (seconds * fs));
        for (size_t k = 0; k < ir.size(); ++k)
            ir[k] = noise (engine) * static_cast<float> (std::exp (-6.907755 * static_cast<double> (k) / (0.3 * fs)));
        if (ir.size() > 240)
            ir[240] = 1.0f;      // the direct sound, 5 ms in
        return ir;
    }

    void waterfall (benchmark::State& state, double seconds)
    {
        const auto ir = reverberantResponse (48000.0, seconds);
        size_t rows = 0;

        for (auto _ : state)
        {
            const auto map = WaterfallAnalysis::compute (ir, 48000.0, 5.0f, 2000.0f);
            rows = map.rows.size();
            benchmark::DoNotOptimize (map.rows.data());
        }

        state.counters["rows"] = static_cast<double> (rows);
    }

    void waterfallImpulseWindow (benchmark::State& state) { waterfall (state, 0.255); }
    void waterfallTwoSeconds (benchmark::State& state) { waterfall (state, 2.0); }
}

BENCHMARK (waterfallImpulseWindow)->Unit (benchmark::kMillisecond)->MinTime (1.0);
BENCHMARK (waterfallTwoSeconds)->Unit (benchmark::kMillisecond)->MinTime (1.0);
