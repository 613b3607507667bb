#include "core/FractionalOctaveSmoothing.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

void smoothFractionalOctave (std::vector<float>& magnitudeDb, double widthOctaves, SmoothingBinZero binZero)
{
    const auto n = magnitudeDb.size();

    if (! (widthOctaves > 0.0) || n < 4)
        return;

    // Running sums of the linear powers in double: a float sum over hundreds of thousands of bins
    // would lose the small bins next to large ones.
    std::vector<double> prefix (n + 1, 0.0);
    for (std::size_t i = 0; i < n; ++i)
        prefix[i + 1] = prefix[i] + std::pow (10.0, static_cast<double> (magnitudeDb[i]) / 10.0);

    const double down = std::exp2 (-widthOctaves / 2.0);
    const double up = std::exp2 (widthOctaves / 2.0);
    const auto top = static_cast<double> (n - 1);

    // Window edges are limited in double before they become indices: an enormous width would
    // otherwise overflow the conversion.
    const auto edge = [top] (double position)
    {
        return static_cast<std::size_t> (std::clamp (std::floor (position), 1.0, top));
    };

    std::vector<float> smoothed (magnitudeDb);

    for (std::size_t k = 1; k < n; ++k)
    {
        const auto bin = static_cast<double> (k);
        const auto lo = edge (bin * down);
        const auto hi = edge (bin * up);

        if (lo < hi)
        {
            const auto mean = (prefix[hi + 1] - prefix[lo]) / static_cast<double> (hi - lo + 1);
            smoothed[k] = static_cast<float> (10.0 * std::log10 (mean + 1e-20));
        }
    }

    if (binZero == SmoothingBinZero::copyBinOne)
        smoothed[0] = smoothed[1];

    magnitudeDb = std::move (smoothed);
}
