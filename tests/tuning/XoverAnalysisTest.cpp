#include "tuning/xover/XoverAnalysis.h"

#include <gtest/gtest.h>

#include <cmath>

// The suite compiles several test files as one: this file's own names stay in a namespace of its own.
namespace xover_analysis_test
{

namespace
{
    constexpr double fs = 48000.0;
    constexpr int lr = static_cast<int> (XoverType::linkwitzRiley);
    constexpr int bw = static_cast<int> (XoverType::butterworth);
    constexpr int bessel = static_cast<int> (XoverType::bessel);

    // At its own corner a prewarped bilinear section reads what its analog prototype reads: a
    // second-order section |H| = Q, a first-order one 1/sqrt(2). So a cascade's corner level is
    // the product of its Qs, less 3.01 dB for a first-order section.
    double cornerLevelDb (std::initializer_list<double> qs, bool firstOrder)
    {
        double db = firstOrder ? -10.0 * std::log10 (2.0) : 0.0;
        for (const auto q : qs)
            db += 20.0 * std::log10 (q);
        return db;
    }

    size_t nearestPoint (const std::vector<float>& freqs, float hz)
    {
        size_t best = 0;
        for (size_t i = 1; i < freqs.size(); ++i)
            if (std::abs (freqs[i] - hz) < std::abs (freqs[best] - hz))
                best = i;
        return best;
    }
}

TEST (XoverAnalysis, SectionQsFollowTheEnginePlan)
{
    struct Case
    {
        int type, order;
        std::vector<float> qs;
    };

    const Case cases[] = {
        { lr, 2, { 0.5f } },                                 // squared first-order Butterworth
        { lr, 3, { 0.70710677f } },                          // odd: Q 0.7071 pairs plus a real pole
        { lr, 4, { 0.70710677f, 0.70710677f } },
        { lr, 6, { 1.0f, 1.0f, 0.5f } },
        { lr, 8, { 1.3066f, 1.3066f, 0.5412f, 0.5412f } },
        { bw, 2, { 0.70710677f } },
        { bw, 3, { 1.0f } },
        { bw, 4, { 1.3066f, 0.5412f } },
        { bessel, 4, { 0.5219f, 0.8055f } },
        { bessel, 5, { 0.5635f, 0.9165f } },
        { 7, 4, { 0.5219f, 0.8055f } },                      // any other type is Bessel
        { bessel, 1, {} },
        { bw, 1, {} },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << "type " << c.type << " order " << c.order);

        for (size_t k = 0; k < c.qs.size(); ++k)
            EXPECT_NEAR (crossoverSectionQ (c.type, c.order, static_cast<int> (k)), c.qs[k], 1e-4f) << k;

        EXPECT_EQ (crossoverSectionQ (c.type, c.order, static_cast<int> (c.qs.size())), 0.0f);
        EXPECT_EQ (crossoverSectionQ (c.type, c.order, -1), 0.0f);
    }
}

TEST (XoverAnalysis, CascadeLevelsAtTheCorner)
{
    struct Case
    {
        int type, slope;
        double expectedDb;
    };

    const auto lrCorner = -20.0 * std::log10 (2.0);
    const Case cases[] = {
        { lr, 12, lrCorner },
        { lr, 18, lrCorner },
        { lr, 24, lrCorner },
        { lr, 36, lrCorner },
        { lr, 48, lrCorner },
        { bw, 24, cornerLevelDb ({ 1.3066, 0.5412 }, false) },   // -3.01
        { bw, 18, cornerLevelDb ({ 1.0 }, true) },               // -3.01
        { bessel, 24, cornerLevelDb ({ 0.5219, 0.8055 }, false) }, // -7.53
        { bessel, 30, cornerLevelDb ({ 0.5635, 0.9165 }, true) },  // the first-order section counts
        { bw, 6, cornerLevelDb ({}, true) },
        { lr, 6, cornerLevelDb ({}, true) },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << "type " << c.type << " slope " << c.slope);

        for (const float fc : { 80.0f, 1000.0f, 5000.0f })
        {
            EXPECT_NEAR (highPassCascadeDb (fc, fc, c.slope, c.type, fs), c.expectedDb, 0.01) << fc;
            EXPECT_NEAR (lowPassCascadeDb (fc, fc, c.slope, c.type, fs), c.expectedDb, 0.01) << fc;
        }
    }

    EXPECT_NEAR (cornerLevelDb ({ 0.5219, 0.8055 }, false), -7.53, 0.005);
    EXPECT_NEAR (lrCorner, -6.02, 0.005);
}

TEST (XoverAnalysis, SlopesAndSwitchedOffCascades)
{
    // First order: 20 dB per decade well below the corner.
    const auto at10 = highPassCascadeDb (10.0f, 1000.0f, 6, lr, fs);
    const auto at100 = highPassCascadeDb (100.0f, 1000.0f, 6, lr, fs);
    EXPECT_NEAR (at100 - at10, 20.0, 0.05);
    EXPECT_NEAR (at100, -20.04, 0.05);

    // 48 dB/oct, an eighth order: an octave deep in the stop band is 8 x 6.02 dB.
    EXPECT_NEAR (highPassCascadeDb (40.0f, 2000.0f, 48, lr, fs) - highPassCascadeDb (20.0f, 2000.0f, 48, lr, fs),
                 160.0 * std::log10 (2.0), 0.02);

    for (const float off : { 0.0f, -100.0f })
    {
        EXPECT_EQ (highPassCascadeDb (50.0f, off, 48, bw, fs), 0.0f);
        EXPECT_EQ (lowPassCascadeDb (15000.0f, off, 48, bw, fs), 0.0f);
    }

    // The played (digital) response, not the analog prototype: a Linkwitz-Riley 24 low-pass at
    // 5 kHz reads -28.7 dB at 10 kHz at 48 kHz, where the analog prototype reads -24.6 dB.
    EXPECT_NEAR (lowPassCascadeDb (10000.0f, 5000.0f, 24, lr, fs), -28.7, 0.05);
}

TEST (XoverAnalysis, ParametricBands)
{
    const PeqBand boost { 1000.0f, 6.0f, 2.0f };
    const PeqBand cut { 1000.0f, -6.0f, 2.0f };

    EXPECT_NEAR (peakingBandDb (1000.0f, boost, fs), 6.0, 0.001);
    EXPECT_NEAR (peakingBandDb (10.0f, boost, fs), 0.0, 0.01);
    EXPECT_NEAR (peakingBandDb (10.0f, cut, fs), 0.0, 0.01);

    for (const float f : { 300.0f, 800.0f, 1500.0f, 4000.0f })
        EXPECT_NEAR (peakingBandDb (f, cut, fs), -peakingBandDb (f, boost, fs), 0.001) << f;

    EXPECT_EQ (peakingBandDb (1000.0f, { 1000.0f, 0.0f, 2.0f }, fs), 0.0f);
    EXPECT_EQ (peakingBandDb (1000.0f, { 1000.0f, 0.04f, 2.0f }, fs), 0.0f); // the engine passes it unchanged

    // A Q below the engine's minimum is played, and drawn, at the minimum.
    EXPECT_EQ (peakingBandDb (300.0f, { 1000.0f, 6.0f, 0.001f }, fs), peakingBandDb (300.0f, { 1000.0f, 6.0f, 0.05f }, fs));
}

TEST (XoverAnalysis, ResponseCurve)
{
    std::vector<float> freqs, db;

    // Default settings: flat at every one of the 8193 bin frequencies.
    crossoverResponseCurve ({}, fs, freqs, db);
    ASSERT_EQ (freqs.size(), 8193u);
    ASSERT_EQ (db.size(), 8193u);
    const auto binHz = static_cast<float> (fs / 16384.0);

    for (size_t i = 0; i < freqs.size(); ++i)
    {
        ASSERT_EQ (freqs[i], static_cast<float> (i) * binHz) << i;
        ASSERT_EQ (db[i], 0.0f) << i;
    }

    EXPECT_EQ (freqs.back(), 24000.0f);

    // One parametric band: +6.0 dB at the point nearest 1 kHz (999.0 Hz), nothing at 10 Hz.
    XoverSettings peq;
    peq.peq.push_back ({ 1000.0f, 6.0f, 2.0f });
    crossoverResponseCurve (peq, fs, freqs, db);
    const auto centre = nearestPoint (freqs, 1000.0f);
    EXPECT_NEAR (freqs[centre], 999.0f, 0.05f);
    EXPECT_NEAR (db[centre], 6.0f, 0.01f);
    EXPECT_NEAR (db[nearestPoint (freqs, 10.0f)], 0.0f, 0.01f);

    // Everything at once is the sum of its parts, and point 0 stays 0 dB under a high-pass.
    XoverSettings busy;
    busy.hpfHz = 80.0f;   busy.hpfSlope = 48; busy.hpfType = bw;
    busy.lpfHz = 3000.0f; busy.lpfSlope = 18; busy.lpfType = bessel;
    busy.peq = { { 2000.0f, -4.0f, 3.0f }, { 150.0f, 3.0f, 0.7f }, { 7000.0f, 0.0f, 1.0f } };

    for (const double rate : { 44100.0, 48000.0, 96000.0 })
    {
        SCOPED_TRACE (rate);
        crossoverResponseCurve (busy, rate, freqs, db);
        ASSERT_EQ (db.size(), 8193u);
        EXPECT_EQ (db[0], 0.0f);
        EXPECT_EQ (freqs[1], static_cast<float> (rate / 16384.0));

        for (size_t i = 1; i < db.size(); i += 37)
        {
            auto expected = highPassCascadeDb (freqs[i], busy.hpfHz, busy.hpfSlope, busy.hpfType, rate)
                          + lowPassCascadeDb (freqs[i], busy.lpfHz, busy.lpfSlope, busy.lpfType, rate);
            for (const auto& band : busy.peq)
                expected += peakingBandDb (freqs[i], band, rate);

            ASSERT_TRUE (std::isfinite (db[i])) << i;
            // The stop band far below 80 Hz is hundreds of dB down; agreement there is relative.
            EXPECT_NEAR (db[i], expected, 0.002f + 1e-5f * std::abs (expected)) << freqs[i];
        }
    }

    // A rate the engine does not report yet is taken as 48 kHz.
    std::vector<float> fallbackFreqs, fallbackDb;
    crossoverResponseCurve (busy, 0.0, fallbackFreqs, fallbackDb);
    crossoverResponseCurve (busy, fs, freqs, db);
    EXPECT_EQ (fallbackFreqs, freqs);
    EXPECT_EQ (fallbackDb, db);

    // The steepest settings at the far corners stay finite at every point.
    XoverSettings extreme;
    extreme.hpfHz = 20000.0f; extreme.hpfSlope = 48;
    extreme.lpfHz = 20.0f;    extreme.lpfSlope = 48;
    crossoverResponseCurve (extreme, fs, freqs, db);
    for (size_t i = 0; i < db.size(); ++i)
        ASSERT_TRUE (std::isfinite (db[i])) << i;
}

TEST (XoverAnalysis, CrossoverBandOfAChannel)
{
    XoverSettingsMap map;
    map["peqOnly"].peq.push_back ({ 500.0f, 3.0f, 1.0f });
    map["default"];
    auto& lpOnly = map["lpOnly"];
    lpOnly.lpfHz = 2500.0f; lpOnly.lpfSlope = 18; lpOnly.lpfType = bw;
    lpOnly.hpfSlope = 12;   lpOnly.hpfType = bessel;
    auto& both = map["both"];
    both.hpfHz = 80.0f; both.lpfHz = 3000.0f;

    struct Case
    {
        const char* id;
        bool found;
    };

    for (const auto& c : { Case { "unknown", false }, Case { "peqOnly", false }, Case { "default", false },
                           Case { "lpOnly", true }, Case { "both", true } })
    {
        ChannelTarget::Band band;
        band.hpHz = -1.0f;
        EXPECT_EQ (crossoverBandOf (map, c.id, band), c.found) << c.id;
        if (! c.found)
        {
            EXPECT_EQ (band.hpHz, -1.0f) << c.id << ": the band is left alone";
        }
    }

    ChannelTarget::Band band;
    ASSERT_TRUE (crossoverBandOf (map, "lpOnly", band));
    EXPECT_EQ (band.hpHz, 0.0f);
    EXPECT_EQ (band.lpHz, 2500.0f);
    EXPECT_EQ (band.hpSlope, 12);
    EXPECT_EQ (band.lpSlope, 18);
    EXPECT_EQ (band.hpType, bessel);
    EXPECT_EQ (band.lpType, bw);

    EXPECT_EQ (map.count ("unknown"), 0u);
    EXPECT_EQ (map.size(), 4u);
}

} // namespace xover_analysis_test
