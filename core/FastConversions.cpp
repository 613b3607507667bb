#include "core/FastConversions.h"

#include "core/VectorClones.h"

#include <cmath>
#include <cstdint>
#include <cstring>

namespace
{
    [[gnu::always_inline]] inline std::uint32_t bitsOf (float x) noexcept
    {
        std::uint32_t bits;
        std::memcpy (&bits, &x, sizeof bits);
        return bits;
    }

    [[gnu::always_inline]] inline float floatOf (std::uint32_t bits) noexcept
    {
        float x;
        std::memcpy (&x, &bits, sizeof x);
        return x;
    }

    // 10 log10(2), the dB of one octave of power, split so that k * dbPerOctaveHigh is exact for the
    // whole exponents k of a float (its 12 significant bits and k's 8 make 20 < 24).
    constexpr float dbPerOctaveHigh = 3.0107421875f;
    constexpr float dbPerOctaveLow = -0.0004422308601879088f;
    constexpr float octavesPerDb = 0.3321928094887362f;
    constexpr float nepersPerDb = 0.23025850929940458f;    // ln(10) / 10
    constexpr float dbPerNeper = 4.3429448190325175f;      // 10 / ln(10)

    // Adding and taking away 1.5 * 2^23 rounds a float of magnitude below 2^22 to the nearest whole
    // number, and leaves that number in the low bits of the sum.
    constexpr float roundingBias = 12582912.0f;
    constexpr std::uint32_t roundingBiasBits = 0x4b400000u;

    // Powers of 2^-126 .. 2^127 times e^(+-0.35): the range of normal floats.
    constexpr float lowestDb = -378.0f;
    constexpr float highestDb = 382.0f;

    [[gnu::always_inline]] inline float powerOf (float db) noexcept
    {
        db = db < lowestDb ? lowestDb : db;
        db = db > highestDb ? highestDb : db;

        // db = k octaves + r, |r| <= 1.51 dB (Cody and Waite's two-part constant keeps r exact
        // enough), then 10^(db/10) = 2^k e^(r ln(10)/10) with a Taylor series good to 5e-9 there.
        const float biased = db * octavesPerDb + roundingBias;
        const float k = biased - roundingBias;
        const float r = (db - k * dbPerOctaveHigh) - k * dbPerOctaveLow;
        const float u = r * nepersPerDb;

        const float series = 1.0f + u * (1.0f + u * (0.5f + u * (1.0f / 6.0f + u * (1.0f / 24.0f
                                  + u * (1.0f / 120.0f + u * (1.0f / 720.0f + u * (1.0f / 5040.0f)))))));

        const std::uint32_t exponent = bitsOf (biased) - roundingBiasBits + 127u;
        return series * floatOf (exponent << 23);
    }

    constexpr float largestFloat = 3.40282347e38f;
    constexpr float smallestNormal = 1.17549435e-38f;
    constexpr float rootTwo = 1.41421356f;

    [[gnu::always_inline]] inline float levelOf (float power, float floorPower) noexcept
    {
        // NaN fails the comparison and reads the floor, as std::max (floor, power) would.
        float p = floorPower < power ? power : floorPower;
        p = p < largestFloat ? p : largestFloat;

        // power = 2^e m, m in [sqrt(1/2), sqrt(2)); ln(m) = 2 atanh(t), t = (m - 1)/(m + 1),
        // |t| <= 0.172, whose odd series to t^9 is good to 1e-9.
        const std::uint32_t bits = bitsOf (p);
        float m = floatOf ((bits & 0x007fffffu) | 0x3f800000u);
        auto e = static_cast<float> (static_cast<std::int32_t> (bits >> 23) - 127);

        const bool above = m > rootTwo;
        m = above ? 0.5f * m : m;
        e = above ? e + 1.0f : e;

        const float t = (m - 1.0f) / (m + 1.0f);
        const float t2 = t * t;
        const float lnM = 2.0f * t * (1.0f + t2 * (1.0f / 3.0f + t2 * (1.0f / 5.0f + t2 * (1.0f / 7.0f + t2 * (1.0f / 9.0f)))));

        return e * dbPerOctaveHigh + (e * dbPerOctaveLow + dbPerNeper * lnM);
    }

    constexpr float degreesPerRadian = 57.295779513082321f;
    constexpr float rootThree = 1.7320508075688772f;
    constexpr float tanPiOver12 = 0.26794919243112270f;

    [[gnu::always_inline]] inline float angleOf (float y, float x) noexcept
    {
        const float ax = x < 0.0f ? -x : x;
        const float ay = y < 0.0f ? -y : y;

        // The smaller over the larger component, in [0, 1], then past tan(15 degrees) turned by
        // 30 degrees, so the arctangent's series runs on |t| <= 0.268 (good to 3e-9 to t^11).
        const bool steep = ay > ax;
        const float smaller = steep ? ax : ay;
        const float larger = steep ? ay : ax;

        // One division for both: past 15 degrees, t = (a sqrt(3) - 1) / (a + sqrt(3)) with
        // a = smaller / larger, multiplied through by larger.
        const bool far = smaller > tanPiOver12 * larger;
        const float numerator = far ? smaller * rootThree - larger : smaller;
        const float denominator = far ? smaller + larger * rootThree : larger;
        const float t = larger > 0.0f ? numerator / denominator : 0.0f;
        const float t2 = t * t;
        const float atanT = t * (1.0f - t2 * (1.0f / 3.0f - t2 * (1.0f / 5.0f - t2 * (1.0f / 7.0f - t2 * (1.0f / 9.0f - t2 * (1.0f / 11.0f))))));

        float degrees = atanT * degreesPerRadian + (far ? 30.0f : 0.0f);
        degrees = steep ? 90.0f - degrees : degrees;

        // Signs from the sign bits, so that -0 turns the half-plane as std::atan2 does.
        degrees = (bitsOf (x) >> 31) != 0 ? 180.0f - degrees : degrees;
        return (bitsOf (y) >> 31) != 0 ? -degrees : degrees;
    }
}

namespace FastConversions
{
    ZEL_VECTOR_CLONES
    void powersFromDb (const float* db, float* power, std::size_t n) noexcept
    {
        for (std::size_t i = 0; i < n; ++i)
            power[i] = powerOf (db[i]);
    }

    ZEL_VECTOR_CLONES
    void dbFromPowers (const float* power, float* db, std::size_t n, float floorPower) noexcept
    {
        for (std::size_t i = 0; i < n; ++i)
            db[i] = levelOf (power[i], floorPower);
    }

    ZEL_VECTOR_CLONES
    void dbFromComponents (const float* re, const float* im, float* db, std::size_t n, float offset) noexcept
    {
        // 20 log10(x) is twice the level the power formula gives for x.
        for (std::size_t i = 0; i < n; ++i)
        {
            const float amplitude = std::sqrt (re[i] * re[i] + im[i] * im[i]);
            db[i] = 2.0f * levelOf (amplitude + offset, smallestNormal);
        }
    }

    ZEL_VECTOR_CLONES
    void dbAndDegreesFromComponents (const float* re, const float* im, float* db, float* degrees, std::size_t n,
                                     float offset) noexcept
    {
        for (std::size_t i = 0; i < n; ++i)
        {
            const float amplitude = std::sqrt (re[i] * re[i] + im[i] * im[i]);
            db[i] = 2.0f * levelOf (amplitude + offset, smallestNormal);
            degrees[i] = angleOf (im[i], re[i]);
        }
    }

    ZEL_VECTOR_CLONES
    void degreesFromComponents (const float* y, const float* x, float* degrees, std::size_t n) noexcept
    {
        for (std::size_t i = 0; i < n; ++i)
            degrees[i] = angleOf (y[i], x[i]);
    }

    float powerFromDb (float db) noexcept { return powerOf (db); }
    float dbFromPower (float power, float floorPower) noexcept { return levelOf (power, floorPower); }
    float degreesOf (float y, float x) noexcept { return angleOf (y, x); }
}
