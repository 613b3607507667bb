#include "core/SpectrumPolar.h"

#include "core/VectorClones.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

#if defined (__SSE2__)
 #include <emmintrin.h>
#endif

// The helpers are always inlined, so each build of levelsAndAngles below gets them compiled for
// its own instruction set.
namespace
{
    constexpr double pi = 3.14159265358979323846;

    [[gnu::always_inline]] inline std::uint32_t bitsOf (float v) noexcept
    {
        std::uint32_t bits;
        std::memcpy (&bits, &v, sizeof bits);
        return bits;
    }

    [[gnu::always_inline]] inline float fromBits (std::uint32_t bits) noexcept
    {
        float v;
        std::memcpy (&v, &bits, sizeof v);
        return v;
    }

    // a where choose holds, else b, bit for bit. A mask instead of a conditional: under the
    // default trapping floating-point rules GCC moves an expression used on one side only into a
    // branch, and a loop with a branch is not vectorised.
    [[gnu::always_inline]] inline float select (bool choose, float a, float b) noexcept
    {
        const auto mask = 0u - static_cast<std::uint32_t> (choose);
        return fromBits ((bitsOf (a) & mask) | (bitsOf (b) & ~mask));
    }

    // 20 log10 (a) for a positive normal a: the exponent's share exactly, the mantissa's (scaled
    // into [sqrt(1/2), sqrt(2))) through ln m = 2 atanh ((m - 1) / (m + 1)), as a polynomial in
    // ((m - 1) / (m + 1))^2 fitted to 2e-10.
    [[gnu::always_inline]] inline float decibels (float a) noexcept
    {
        const auto bits = bitsOf (a);
        const bool high = (bits & 0x007fffffu) > 0x003504f3u;     // mantissa above sqrt(2)
        const auto exponent = static_cast<std::int32_t> (bits >> 23) - (high ? 126 : 127);
        const float m = fromBits ((bits & 0x007fffffu) | (high ? 0x3f000000u : 0x3f800000u));

        const float t = (m - 1.0f) / (m + 1.0f);
        const float s = t * t;
        const float lnM = 2.0f * t * (((0.14962195f * s + 0.19987425f) * s + 0.33333408f) * s + 1.0f);

        return 6.0205999f * static_cast<float> (exponent) + 8.6858896f * lnM;
    }

    // atan2 (y, x) in degrees, signs and quadrants as std::atan2 gives them: atan of the smaller
    // over the larger magnitude as a polynomial fitted to 2e-9 radians, then turned into its octant.
    [[gnu::always_inline]] inline float degreesOf (float y, float x) noexcept
    {
        const float ax = std::abs (x), ay = std::abs (y);
        const float larger = std::max (ax, ay), smaller = std::min (ax, ay);
        // Both 0 only when larger is: 0 / (smallest normal) = 0, without a branch around the division.
        const float t = smaller / std::max (larger, std::numeric_limits<float>::min());
        const float s = t * t;

        float a = -0.0017011701f;
        a = a * s + 0.010487649f;
        a = a * s - 0.030351865f;
        a = a * s + 0.057089556f;
        a = a * s - 0.08349725f;
        a = a * s + 0.10932342f;
        a = a * s - 0.14260016f;
        a = a * s + 0.19998075f;
        a = a * s - 0.33333276f;
        a = a * s + 1.0f;
        a *= t;

        constexpr auto halfPi = static_cast<float> (pi / 2.0);
        constexpr auto wholePi = static_cast<float> (pi);
        a = select (ay > ax, halfPi - a, a);
        a = select (x < 0.0f, wholePi - a, a);
        return std::copysign (a, y) * static_cast<float> (180.0 / pi);
    }

    // In place. std::sqrt's error handling (never taken here: the values are powers) is a branch
    // the compiler will not vectorise; the vector instruction takes four at a time.
    [[gnu::always_inline]] inline void squareRoots (float* x, std::size_t count) noexcept
    {
        std::size_t k = 0;

       #if defined (__SSE2__)
        for (; k + 4 <= count; k += 4)
            _mm_storeu_ps (x + k, _mm_sqrt_ps (_mm_loadu_ps (x + k)));
       #endif

        for (; k < count; ++k)
            x[k] = std::sqrt (x[k]);
    }
}

ZEL_VECTOR_CLONES
void levelsAndAngles (const float* bins, std::size_t count, float* levelDb, float* angleDeg)
{
    // One pass per step: each vectorises on its own.
    if (levelDb != nullptr)
    {
        for (std::size_t k = 0; k < count; ++k)
        {
            const float re = bins[2 * k], im = bins[2 * k + 1];
            levelDb[k] = re * re + im * im;
        }

        squareRoots (levelDb, count);

        for (std::size_t k = 0; k < count; ++k)
            levelDb[k] = decibels (levelDb[k] + 1e-10f);
    }

    if (angleDeg != nullptr)
        for (std::size_t k = 0; k < count; ++k)
            angleDeg[k] = degreesOf (bins[2 * k + 1], bins[2 * k]);
}
