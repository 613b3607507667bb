#pragma once

// Shared by the waterfall's tests in process and over JACK: how fast a heat map decays.

#include <cstddef>
#include <vector>

namespace waterfalltest
{
    // The slope, in dB per row, of the least-squares line through every cell of rows firstRow ..
    // lastRow at the frequencies within loHz .. hiHz (level against row number, all cells at once).
    inline double decayPerRow (const std::vector<std::vector<float>>& rows, const std::vector<float>& freqs,
                               size_t firstRow, size_t lastRow, float loHz, float hiHz)
    {
        double n = 0.0, sx = 0.0, sy = 0.0, sxx = 0.0, sxy = 0.0;

        for (size_t s = firstRow; s <= lastRow && s < rows.size(); ++s)
            for (size_t i = 0; i < freqs.size() && i < rows[s].size(); ++i)
            {
                if (freqs[i] < loHz || freqs[i] > hiHz)
                    continue;

                const double x = static_cast<double> (s), y = static_cast<double> (rows[s][i]);
                n += 1.0;
                sx += x;
                sy += y;
                sxx += x * x;
                sxy += x * y;
            }

        const double det = n * sxx - sx * sx;
        return det > 0.0 ? (n * sxy - sx * sy) / det : 0.0;
    }
}
