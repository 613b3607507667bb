// The fast level and angle of spectrum bins against the library's log10 and atan2 in double.
#include "core/SpectrumPolar.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <random>
#include <vector>

// The suite compiles several test files as one: this file's own names stay in a namespace of its own.
namespace spectrum_polar_test
{

namespace
{
    constexpr double pi = 3.14159265358979323846;

    struct Reading
    {
        std::vector<float> levelDb, angleDeg;
    };

    Reading read (const std::vector<float>& bins)
    {
        Reading r { std::vector<float> (bins.size() / 2), std::vector<float> (bins.size() / 2) };
        levelsAndAngles (bins.data(), bins.size() / 2, r.levelDb.data(), r.angleDeg.data());
        return r;
    }

    double referenceDb (float re, float im)
    {
        return 20.0 * std::log10 (std::hypot (static_cast<double> (re), static_cast<double> (im)) + 1e-10);
    }

    double referenceDeg (float re, float im)
    {
        return std::atan2 (static_cast<double> (im), static_cast<double> (re)) * 180.0 / pi;
    }
}

TEST (SpectrumPolar, AgreesWithTheLibraryOverAllQuadrantsAndLevels)
{
    // Amplitudes from far below the 1e-10 floor to far above full scale, at every angle.
    std::mt19937 rng (11);
    std::uniform_real_distribution<double> exponent (-14.0, 12.0), angle (-pi, pi);

    std::vector<float> bins;
    for (int i = 0; i < 200000; ++i)
    {
        const double amplitude = std::pow (10.0, exponent (rng));
        const double a = angle (rng);
        bins.push_back (static_cast<float> (amplitude * std::cos (a)));
        bins.push_back (static_cast<float> (amplitude * std::sin (a)));
    }

    const auto r = read (bins);
    double worstDb = 0.0, worstDeg = 0.0;

    for (std::size_t k = 0; k < r.levelDb.size(); ++k)
    {
        const float re = bins[2 * k], im = bins[2 * k + 1];
        const double db = referenceDb (re, im);

        // A float holds a level of 100 dB to about 8e-6 dB and an angle of 180 degrees to 1.5e-5.
        worstDb = std::max (worstDb, std::abs (static_cast<double> (r.levelDb[k]) - db) / std::max (1.0, std::abs (db) / 100.0));
        worstDeg = std::max (worstDeg, std::abs (static_cast<double> (r.angleDeg[k]) - referenceDeg (re, im)));
    }

    std::printf ("[ SpectrumPolar ] largest difference from the library: %.2g dB (per 100 dB), %.2g degrees\n", worstDb, worstDeg);
    EXPECT_LT (worstDb, 4e-5);
    EXPECT_LT (worstDeg, 4e-5);
}

TEST (SpectrumPolar, AxesSignsAndSilence)
{
    struct Case { float re, im; double db, deg; };
    const Case cases[] = {
        { 1.0f, 0.0f, 0.0, 0.0 },
        { 0.0f, 1.0f, 0.0, 90.0 },
        { -1.0f, 0.0f, 0.0, 180.0 },
        { -1.0f, -0.0f, 0.0, -180.0 },
        { 0.0f, -1.0f, 0.0, -90.0 },
        { 1.0f, -0.0f, 0.0, -0.0 },
        { 3.0f, 3.0f, 20.0 * std::log10 (std::sqrt (18.0)), 45.0 },
        { -2.0f, 2.0f, 20.0 * std::log10 (std::sqrt (8.0)), 135.0 },
        { -5.0f, -5.0f, 20.0 * std::log10 (std::sqrt (50.0)), -135.0 },
        { 10.0f, 0.0f, 20.0, 0.0 },
        { 0.0f, 0.0f, -200.0, 0.0 },
    };

    std::vector<float> bins;
    for (const auto& c : cases)
    {
        bins.push_back (c.re);
        bins.push_back (c.im);
    }

    const auto r = read (bins);
    for (std::size_t k = 0; k < std::size (cases); ++k)
    {
        const auto& c = cases[k];
        SCOPED_TRACE (testing::Message() << "(" << c.re << ", " << c.im << ")");
        EXPECT_NEAR (r.levelDb[k], c.db, 2e-5);
        EXPECT_NEAR (r.angleDeg[k], c.deg, 2e-5);
        EXPECT_EQ (std::signbit (r.angleDeg[k]), std::signbit (c.deg));
    }

    // Odd counts: the vector loops leave a remainder that must be read like the rest.
    for (const std::size_t count : { 1u, 3u, 5u, 7u })
    {
        std::vector<float> some (2 * count, 0.5f);
        std::vector<float> level (count), angle (count);
        levelsAndAngles (some.data(), count, level.data(), angle.data());
        for (std::size_t k = 0; k < count; ++k)
        {
            EXPECT_NEAR (level[k], referenceDb (0.5f, 0.5f), 2e-5) << count;
            EXPECT_NEAR (angle[k], 45.0f, 2e-5) << count;
        }
    }

    // One half alone reads exactly what both together read.
    std::vector<float> levelAlone (r.levelDb.size()), angleAlone (r.angleDeg.size());
    levelsAndAngles (bins.data(), bins.size() / 2, levelAlone.data(), nullptr);
    levelsAndAngles (bins.data(), bins.size() / 2, nullptr, angleAlone.data());
    EXPECT_EQ (levelAlone, r.levelDb);
    EXPECT_EQ (angleAlone, r.angleDeg);
}

} // namespace spectrum_polar_test
