#include "core/FractionalOctaveSmoothing.h"

#include "core/FastConversions.h"
#include "core/VectorClones.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>

namespace
{
    // The window edges of every bin for one length and width, kept for the next call: the screens
    // smooth the same length at the same width frame after frame.
    struct WindowEdges
    {
        std::size_t bins = 0;
        double widthOctaves = std::numeric_limits<double>::quiet_NaN();
        std::vector<std::uint32_t> lo, hi;
        std::vector<double> reciprocalCount;

        void prepare (std::size_t n, double width)
        {
            if (n == bins && width == widthOctaves)
                return;

            bins = n;
            widthOctaves = width;
            lo.assign (n, 0);
            hi.assign (n, 0);
            reciprocalCount.assign (n, 0.0);

            const double down = std::exp2 (-width / 2.0);
            const double up = std::exp2 (width / 2.0);
            const auto top = static_cast<double> (n - 1);

            // Window edges are limited in double before they become indices: an enormous width would
            // otherwise overflow the conversion.
            const auto edge = [top] (double position)
            {
                return static_cast<std::uint32_t> (std::clamp (std::floor (position), 1.0, top));
            };

            for (std::size_t k = 1; k < n; ++k)
            {
                const auto bin = static_cast<double> (k);
                lo[k] = edge (bin * down);
                hi[k] = edge (bin * up);
                reciprocalCount[k] = 1.0 / static_cast<double> (hi[k] - lo[k] + 1);
            }
        }
    };

    // Every bin's mean power over its window, from the running sums.
    ZEL_VECTOR_CLONES
    void windowMeans (const double* sums, const std::uint32_t* lo, const std::uint32_t* hi, const double* reciprocal,
                      std::size_t n, float* means) noexcept
    {
        for (std::size_t k = 1; k < n; ++k)
            means[k] = static_cast<float> ((sums[hi[k] + 1] - sums[lo[k]]) * reciprocal[k] + 1e-20);
    }

    // Per thread: the analyses smooth on the message thread and on workers of their own.
    struct Scratch
    {
        WindowEdges edges;
        std::vector<float> powers, means;
        std::vector<double> prefix;
    };

    Scratch& scratch()
    {
        thread_local Scratch s;
        return s;
    }
}

void powerPrefixSums (const std::vector<float>& magnitudeDb, std::vector<double>& prefix)
{
    const auto n = magnitudeDb.size();
    auto& powers = scratch().powers;
    powers.resize (n);
    FastConversions::powersFromDb (magnitudeDb.data(), powers.data(), n);

    // In double: a float sum over hundreds of thousands of bins would lose the small bins next to
    // large ones.
    prefix.resize (n + 1);
    prefix[0] = 0.0;
    double sum = 0.0;
    for (std::size_t i = 0; i < n; ++i)
    {
        sum += static_cast<double> (powers[i]);
        prefix[i + 1] = sum;
    }
}

void smoothFractionalOctave (std::vector<float>& magnitudeDb, double widthOctaves, SmoothingBinZero binZero)
{
    auto& s = scratch();
    if (! (widthOctaves > 0.0) || magnitudeDb.size() < 4)
        return;

    powerPrefixSums (magnitudeDb, s.prefix);
    smoothFractionalOctave (magnitudeDb, widthOctaves, binZero, s.prefix);
}

void smoothFractionalOctave (std::vector<float>& magnitudeDb, double widthOctaves, SmoothingBinZero binZero,
                             const std::vector<double>& prefix)
{
    const auto n = magnitudeDb.size();

    if (! (widthOctaves > 0.0) || n < 4 || prefix.size() != n + 1)
        return;

    auto& s = scratch();
    s.edges.prepare (n, widthOctaves);
    s.means.resize (n);

    const auto* lo = s.edges.lo.data();
    const auto* hi = s.edges.hi.data();
    const auto* reciprocal = s.edges.reciprocalCount.data();
    const auto* sums = prefix.data();
    float* means = s.means.data();

    // Every window reads the unsmoothed values through the sums, so the levels can be overwritten.
    means[0] = 1.0f;
    windowMeans (sums, lo, hi, reciprocal, n, means);

    float* db = magnitudeDb.data();
    const float bin0 = db[0];
    // The floor only keeps the conversion defined: the 1e-20 added above is what silence reads.
    FastConversions::dbFromPowers (means, means, n, std::numeric_limits<float>::min());

    // A bin whose window holds only itself keeps its value.
    for (std::size_t k = 1; k < n; ++k)
        db[k] = lo[k] < hi[k] ? means[k] : db[k];

    db[0] = binZero == SmoothingBinZero::copyBinOne ? db[1] : bin0;
}
