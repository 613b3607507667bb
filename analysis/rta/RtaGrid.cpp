/*
 * Resamples spectra and curves onto one fixed logarithmic frequency grid. fromBins finds its
 * neighbours by division because FFT bins are evenly spaced, using a table of grid frequencies;
 * fromCurve walks through unevenly spaced points alongside the grid. Both return an empty vector
 * for input they cannot interpolate, so callers must check the size.
 */
#include "analysis/rta/RtaGrid.h"

#include <algorithm>
#include <cmath>

namespace RtaGrid
{
    // Neighbouring points differ by a constant factor, 1000^(1 / 479), or about 1.45 percent.
    float frequency (int i)
    {
        static const float a = std::log10 (20.0f);
        static const float b = std::log10 (20000.0f);

        return std::pow (10.0f, a + (b - a) * static_cast<float> (i) / static_cast<float> (numPoints - 1));
    }

    namespace
    {
        // frequency (i) for every point, made once: a power per point per frame cost more than the
        // rest of the resampling.
        const std::vector<float>& gridFrequencies()
        {
            static const std::vector<float> table = []
            {
                std::vector<float> f (numPoints);
                for (int i = 0; i < numPoints; ++i)
                    f[static_cast<size_t> (i)] = frequency (i);
                return f;
            }();
            return table;
        }
    }

    std::vector<float> fromBins (const std::vector<float>& binsDb, double sampleRate)
    {
        const auto n = static_cast<int> (binsDb.size());

        if (n < 4 || ! (sampleRate > 0.0))
            return {};

        const auto spacing = sampleRate * 0.5 / std::max (1, n - 1);
        const auto& frequencies = gridFrequencies();
        std::vector<float> grid (numPoints);

        for (int i = 0; i < numPoints; ++i)
        {
            const auto p = static_cast<double> (frequencies[static_cast<size_t> (i)]) / spacing;
            // Stopping at n - 2 leaves a bin j + 1 to read. For a grid point above half the sample
            // rate, t is then held at 1 and the last bin's level is repeated.
            const auto j = std::min (std::max (0, static_cast<int> (p)), n - 2);
            const auto t = static_cast<float> (std::clamp (p - j, 0.0, 1.0));
            const auto lo = binsDb[static_cast<size_t> (j)];
            const auto hi = binsDb[static_cast<size_t> (j + 1)];

            grid[static_cast<size_t> (i)] = lo + (hi - lo) * t;
        }

        return grid;
    }

    std::vector<float> fromCurve (const std::vector<float>& freqsHz, const std::vector<float>& db)
    {
        const auto m = std::min (freqsHz.size(), db.size());

        if (m <= 1)
            return {};

        std::vector<float> grid (numPoints);
        // The grid ascends, so s never has to move back and one pass serves the whole curve. This
        // relies on freqsHz ascending too.
        size_t s = 0;

        for (int i = 0; i < numPoints; ++i)
        {
            const auto f = frequency (i);

            while (s + 2 < m && f > freqsHz[s + 1])
                ++s;

            // The 1 Hz lower limit keeps a point at 0 Hz from giving an infinite logarithm.
            const auto la = std::log10 (std::max (freqsHz[s], 1.0f));
            const auto lb = std::log10 (std::max (freqsHz[s + 1], 1.0f));
            // Two points at the same frequency would divide by zero, so they take the first one's
            // level. Between 0 dB at 100 Hz and 10 dB at 1 kHz, 316 Hz gives t = 0.5 and 5 dB.
            const auto t = la < lb ? std::clamp ((std::log10 (f) - la) / (lb - la), 0.0f, 1.0f) : 0.0f;

            grid[static_cast<size_t> (i)] = db[s] + (db[s + 1] - db[s]) * t;
        }

        return grid;
    }
}
