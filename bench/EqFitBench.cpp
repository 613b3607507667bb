#include "core/EqFit.h"

#include <benchmark/benchmark.h>

#include <cmath>

namespace
{
    constexpr double pi = 3.14159265358979323846;

    // A car-like response: a 100 Hz high-pass, a cabin gain hump, a midrange resonance, a narrow
    // cancellation near 300 Hz and a treble tilt. Enough for the fit to use its bands, prune and
    // leave a dip alone.
    double carResponseDb (double f)
    {
        const auto x = std::log2 (f / 1000.0);
        auto db = 80.0 - 10.0 * std::log10 (1.0 + std::pow (60.0 / f, 8.0));
        db += 6.0 / (1.0 + std::pow (f / 120.0, 2.0));
        db += 5.0 * std::exp (-std::pow ((x + 0.3) / 0.15, 2.0));
        db -= 14.0 * std::exp (-std::pow ((std::log2 (f / 300.0)) / 0.04, 2.0));
        db += 2.0 * std::sin (2.0 * pi * x / 1.7) - 1.5 * x;
        return db;
    }

    struct Curve
    {
        std::vector<float> hz, db;
    };

    // points per octave from 20 Hz to 20 kHz, or FFT bins (bins > 0) from 0 Hz to fs/2.
    Curve makeCurve (int pointsPerOctave, int bins = 0)
    {
        Curve c;
        if (bins > 0)
        {
            for (int i = 1; i < bins; ++i)
            {
                const auto f = 24000.0 * i / (bins - 1);
                c.hz.push_back (static_cast<float> (f));
                c.db.push_back (static_cast<float> (carResponseDb (f)));
            }
            return c;
        }

        for (int j = 0; 20.0 * std::exp2 (j / static_cast<double> (pointsPerOctave)) <= 20000.0; ++j)
        {
            const auto f = 20.0 * std::exp2 (j / static_cast<double> (pointsPerOctave));
            c.hz.push_back (static_cast<float> (f));
            c.db.push_back (static_cast<float> (carResponseDb (f)));
        }
        return c;
    }

    void runFit (benchmark::State& state, const Curve& measured, int bandCount)
    {
        EQFitSettings settings;
        settings.bandCount = bandCount;
        const std::vector<float> flat;
        int bandsUsed = 0;

        for (auto _ : state)
        {
            const auto r = fitEqToTarget (measured.hz, measured.db, flat, flat, settings);
            bandsUsed = r.bandsUsed;
            benchmark::DoNotOptimize (r.gainsDb.data());
        }

        state.counters["bandsUsed"] = bandsUsed;
    }
}

// The screen's 40 Hz to 16 kHz grid (208 points), measured curve at 1/24 octave.
static void eqFit208PointGrid (benchmark::State& state)
{
    runFit (state, makeCurve (24), static_cast<int> (state.range (0)));
}
BENCHMARK (eqFit208PointGrid)->Arg (10)->Arg (31)->Unit (benchmark::kMillisecond);

// The same from a per-bin magnitude of a 65536-point FFT (32769 bins): the band averages read
// every bin.
static void eqFitFromFftBins (benchmark::State& state)
{
    runFit (state, makeCurve (0, 32769), 10);
}
BENCHMARK (eqFitFromFftBins)->Unit (benchmark::kMillisecond);

static void graphicEqResponse208Points (benchmark::State& state)
{
    GraphicEqGains gains;
    for (size_t k = 0; k < gains.size(); ++k)
        gains[k] = k % 2 == 0 ? 3.0f : -2.5f;

    for (auto _ : state)
    {
        double sum = 0.0;
        for (int j = 0; j < 208; ++j)
            sum += graphicEqResponseDb (gains, 48000.0, 40.0 * std::exp2 (j / 24.0));
        benchmark::DoNotOptimize (sum);
    }
}
BENCHMARK (graphicEqResponse208Points)->Unit (benchmark::kMicrosecond);
