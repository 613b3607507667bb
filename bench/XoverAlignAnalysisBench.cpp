#include "timealign/sweep/XoverAlignAnalysis.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <complex>
#include <vector>

// "자동 정렬" of the crossover alignment screen: resampling both channels, the overlap band and
// the 1202 band sums of the search, on the message thread. The records are what a 1 s sweep at
// 48 kHz stores (131073 bins): the two sides of a 24 dB/oct Linkwitz-Riley crossover at 1 kHz.
namespace
{
    XoverAlignAnalysis::Measured side (bool highPass)
    {
        constexpr size_t bins = 131073;
        XoverAlignAnalysis::Measured m;
        m.name = highPass ? "HP" : "LP";
        m.levelDb = 30.0f;

        for (size_t k = 0; k < bins; ++k)
        {
            const auto s = std::complex<double> (0.0, std::max (1.0, static_cast<double> (k) * 24000.0 / (bins - 1)) / 1000.0);
            const auto b2 = 1.0 / (s * s + std::sqrt (2.0) * s + 1.0);
            const auto h = highPass ? b2 * b2 * s * s * s * s : b2 * b2;
            m.magDb.push_back (static_cast<float> (20.0 * std::log10 (std::abs (h))));
            m.phaseDeg.push_back (static_cast<float> (std::arg (h) * 57.29577951308232));
        }

        return m;
    }

    void autoAlign (benchmark::State& state)
    {
        const std::vector<XoverAlignAnalysis::Measured> records { side (false), side (true) };

        for (auto _ : state)
        {
            auto found = XoverAlignAnalysis::autoAlign (records, 1, 2);
            benchmark::DoNotOptimize (found);
        }
    }

    // One recompute: what every step of the delay slider costs.
    void recompute (benchmark::State& state)
    {
        const std::vector<XoverAlignAnalysis::Measured> records { side (false), side (true) };

        for (auto _ : state)
        {
            auto view = XoverAlignAnalysis::recompute (records, 1, 2, 0.25f, false);
            benchmark::DoNotOptimize (view);
        }
    }
}

BENCHMARK (autoAlign)->Unit (benchmark::kMillisecond);
BENCHMARK (recompute)->Unit (benchmark::kMicrosecond);
