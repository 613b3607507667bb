#include "core/FastConversions.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

// The vectorised conversions against the double-precision formulas they replace, over the levels
// the analyses meet: the -200 dB floor of silence, denormal powers, full scale and above, and a
// dense sweep in between (so every branch of the range reduction is crossed).
namespace
{
    std::vector<float> levelsToTry()
    {
        std::vector<float> levels { -378.0f, -300.0f, -200.0f, -199.99f, -120.0f, -3.0103f, -1.5051f, -1.5052f,
                                    -0.0f, 0.0f, 1.0e-30f, 1.5051f, 1.5052f, 3.0103f, 6.0206f, 20.0f, 100.0f, 200.0f, 381.0f };
        for (float db = -250.0f; db <= 250.0f; db += 0.0137f)
            levels.push_back (db);
        return levels;
    }

    double exactPower (float db) { return std::pow (10.0, static_cast<double> (db) / 10.0); }
}

TEST (FastConversions, PowersFromDbAgreeWithTheDoubleFormula)
{
    const auto levels = levelsToTry();
    std::vector<float> powers (levels.size());
    FastConversions::powersFromDb (levels.data(), powers.data(), levels.size());

    for (std::size_t i = 0; i < levels.size(); ++i)
    {
        const double exact = exactPower (levels[i]);
        EXPECT_NEAR (static_cast<double> (powers[i]) / exact, 1.0, 4.0e-7) << levels[i] << " dB";
        EXPECT_EQ (powers[i], FastConversions::powerFromDb (levels[i]));
    }

    // Beyond the range of normal floats the power saturates rather than overflowing or vanishing.
    const std::vector<float> extremes { -1.0e4f, 1.0e4f, -std::numeric_limits<float>::infinity(), std::numeric_limits<float>::infinity() };
    for (const auto db : extremes)
    {
        const auto p = FastConversions::powerFromDb (db);
        EXPECT_TRUE (std::isfinite (p) && p > 0.0f) << db;
    }
}

TEST (FastConversions, DbFromPowersAgreeWithTheDoubleFormula)
{
    constexpr float floorPower = 1.0e-20f;   // -200 dB: the spectra's silence
    const auto levels = levelsToTry();

    std::vector<float> powers;
    for (const auto db : levels)
        powers.push_back (static_cast<float> (exactPower (db)));

    // Silence, denormals and the largest powers.
    const std::vector<float> special { 0.0f, -0.0f, std::numeric_limits<float>::denorm_min(), 1.0e-39f,
                                       std::numeric_limits<float>::min(), 1.0f, 2.0f, 1.41421356f, 1.41421368f,
                                       std::numeric_limits<float>::max(), std::numeric_limits<float>::infinity() };
    powers.insert (powers.end(), special.begin(), special.end());

    std::vector<float> db (powers.size());
    FastConversions::dbFromPowers (powers.data(), db.data(), powers.size(), floorPower);

    for (std::size_t i = 0; i < powers.size(); ++i)
    {
        const double floored = std::max (static_cast<double> (floorPower), std::min (static_cast<double> (powers[i]), 3.40282347e38));
        const double exact = 10.0 * std::log10 (floored);
        // The level's own rounding to float (1.5e-5 dB at 200 dB) plus the series' 2e-6 dB.
        const double bound = 2.0e-6 + 2.0 * std::abs (exact) * static_cast<double> (std::numeric_limits<float>::epsilon());
        EXPECT_NEAR (static_cast<double> (db[i]), exact, bound) << "power " << powers[i];
        EXPECT_EQ (db[i], FastConversions::dbFromPower (powers[i], floorPower));
    }

    // Silence and a power that is not a number both read the floor.
    EXPECT_NEAR (FastConversions::dbFromPower (0.0f, floorPower), -200.0f, 2.0e-5f);
    EXPECT_NEAR (FastConversions::dbFromPower (std::numeric_limits<float>::quiet_NaN(), floorPower), -200.0f, 2.0e-5f);
}

TEST (FastConversions, DbFromComponentsAgreeWithTheDoubleFormula)
{
    // The transfer analyser's 20 log10(|H| + 1e-10): silence, denormal and huge parts, all signs.
    constexpr float offset = 1.0e-10f;
    std::vector<float> re { 0.0f, -0.0f, std::numeric_limits<float>::denorm_min(), 1.0e-12f, -1.0e-10f, 0.5f, -1.0f, 3.0e18f };
    std::vector<float> im { 0.0f, 0.0f, 0.0f, -1.0e-12f, 0.0f, 0.5f, 0.0f, -3.0e18f };
    for (float a = 1.0e-9f; a < 1.0e4f; a *= 1.37f)
    {
        re.push_back (a * 0.6f);
        im.push_back (-a * 0.8f);
    }

    std::vector<float> db (re.size());
    FastConversions::dbFromComponents (re.data(), im.data(), db.data(), re.size(), offset);

    for (std::size_t i = 0; i < re.size(); ++i)
    {
        const double amplitude = std::hypot (static_cast<double> (re[i]), static_cast<double> (im[i]));
        const double exact = 20.0 * std::log10 (amplitude + static_cast<double> (offset));
        // The float amplitude's own rounding (a few 1e-7 relative: 4e-6 dB) and the level's.
        const double bound = 6.0e-6 + 2.0 * std::abs (exact) * static_cast<double> (std::numeric_limits<float>::epsilon());
        EXPECT_NEAR (static_cast<double> (db[i]), exact, bound) << re[i] << ", " << im[i];
    }
}

TEST (FastConversions, AnglesAgreeWithAtan2AllRoundTheCircle)
{
    std::vector<float> ys, xs;

    // Every quadrant, the axes, the 15- and 45-degree seams of the range reduction, signed zeros,
    // denormal and huge components.
    for (int step = 0; step < 7200; ++step)
    {
        const double angle = static_cast<double> (step) * 3.14159265358979323846 / 3600.0;
        const float radius = step % 3 == 0 ? 1.0e-3f : (step % 3 == 1 ? 1.0f : 3.0e30f);
        ys.push_back (radius * static_cast<float> (std::sin (angle)));
        xs.push_back (radius * static_cast<float> (std::cos (angle)));
    }

    const float zero = 0.0f, denormal = std::numeric_limits<float>::denorm_min();
    const float specialY[] { zero, -zero, zero, -zero, 1.0f, -1.0f, denormal, -denormal, 1.0f, 1.0f, 0.26794919f, 1.0f };
    const float specialX[] { zero, zero, -zero, -zero, zero, -zero, 1.0f, -1.0f, denormal, -denormal, 1.0f, 1.0f };
    ys.insert (ys.end(), std::begin (specialY), std::end (specialY));
    xs.insert (xs.end(), std::begin (specialX), std::end (specialX));

    std::mt19937 rng (7);
    std::normal_distribution<float> scatter (0.0f, 1.0f);
    for (int i = 0; i < 5000; ++i)
    {
        ys.push_back (scatter (rng));
        xs.push_back (scatter (rng));
    }

    std::vector<float> degrees (ys.size());
    FastConversions::degreesFromComponents (ys.data(), xs.data(), degrees.data(), ys.size());

    for (std::size_t i = 0; i < ys.size(); ++i)
    {
        const double exact = std::atan2 (static_cast<double> (ys[i]), static_cast<double> (xs[i])) * 180.0 / 3.14159265358979323846;
        // Two float steps at 180 degrees.
        EXPECT_NEAR (static_cast<double> (degrees[i]), exact, 3.1e-5) << ys[i] << ", " << xs[i];
        EXPECT_GE (degrees[i], -180.0f);
        EXPECT_LE (degrees[i], 180.0f);
        EXPECT_EQ (degrees[i], FastConversions::degreesOf (ys[i], xs[i]));
    }
}

TEST (FastConversions, LevelsAndAnglesInOnePassAreTheTwoPassesBitForBit)
{
    // Signed zeros, denormal, tiny and huge parts in every quadrant, and random bins.
    const float zero = 0.0f, denormal = std::numeric_limits<float>::denorm_min();
    std::vector<float> re { zero, -zero, zero, -zero, denormal, -denormal, 1.0e-12f, -3.0e18f, 0.5f, -1.0f };
    std::vector<float> im { zero, zero, -zero, -zero, -denormal, denormal, -1.0e-12f, 3.0e18f, -0.5f, 0.0f };
    std::mt19937 rng (3);
    std::normal_distribution<float> scatter (0.0f, 1.0f);
    for (int i = 0; i < 4099; ++i)   // an odd count: the vector loops' remainder too
    {
        const float scale = std::pow (10.0f, static_cast<float> (i % 13 - 6));
        re.push_back (scale * scatter (rng));
        im.push_back (scale * scatter (rng));
    }

    const auto n = re.size();
    std::vector<float> db (n), degrees (n), dbAlone (n), degreesAlone (n);
    FastConversions::dbAndDegreesFromComponents (re.data(), im.data(), db.data(), degrees.data(), n, 1.0e-10f);
    FastConversions::dbFromComponents (re.data(), im.data(), dbAlone.data(), n, 1.0e-10f);
    FastConversions::degreesFromComponents (im.data(), re.data(), degreesAlone.data(), n);

    for (std::size_t i = 0; i < n; ++i)
    {
        ASSERT_EQ (std::memcmp (&db[i], &dbAlone[i], sizeof (float)), 0) << i << ": " << re[i] << ", " << im[i];
        ASSERT_EQ (std::memcmp (&degrees[i], &degreesAlone[i], sizeof (float)), 0) << i << ": " << re[i] << ", " << im[i];
    }
}
