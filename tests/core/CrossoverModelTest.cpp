#include "core/CrossoverModel.h"
#include "tests/core/CrossoverBands.h"
#include "tests/core/FilterResponse.h"
#include "tests/core/TestSignals.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

namespace
{
    using crossovertest::lr;
    using crossovertest::makeBand;
    using testsignals::spectrumFrom;

    constexpr int bw = static_cast<int> (XoverType::butterworth);
    constexpr int bessel = static_cast<int> (XoverType::bessel);

    const double minus3dB = 10.0 * std::log10 (0.5); // -3.0103

    // n log-spaced frequencies from lo to hi.
    std::vector<double> logGrid (double lo, double hi, int n)
    {
        std::vector<double> f (static_cast<size_t> (n));
        for (int i = 0; i < n; ++i)
            f[static_cast<size_t> (i)] = lo * std::pow (hi / lo, static_cast<double> (i) / (n - 1));
        return f;
    }

    // 0 dB between the corners, falling at slopeDbPerOct outside them (a corner of 0 = no edge).
    std::function<double (double)> idealisedPassband (double hpHz, double lpHz, double slopeDbPerOct)
    {
        return [=] (double f)
        {
            if (f <= 0.0)
                return -200.0;
            double db = 0.0;
            if (hpHz > 0.0 && f < hpHz)
                db -= slopeDbPerOct * std::log2 (hpHz / f);
            if (lpHz > 0.0 && f > lpHz)
                db -= slopeDbPerOct * std::log2 (f / lpHz);
            return db;
        };
    }

    // The estimator reports corners on its 160-point grid, 20 Hz..20 kHz.
    bool isEstimatorGridPoint (float hz)
    {
        for (int j = 0; j < 160; ++j)
            if (hz == 20.0f * std::pow (1000.0f, static_cast<float> (j) / 159.0f))
                return true;
        return false;
    }
}

//==================================================================================================
// The model against the engine's designed sections.

TEST (CrossoverModel, MagnitudeIsThatOfTheEngineSections)
{
    // Corners from below the engine's 1 Hz floor to above its 0.98 * fs/2 ceiling, including one just
    // under the ceiling at 48 kHz (22 kHz) where an unclamped or re-derived model would drift.
    const float corners[] = { 0.25f, 1.0f, 20.0f, 80.0f, 1000.0f, 15000.0f, 22000.0f, 23900.0f, 30000.0f };
    const double rates[] = { 44100.0, 48000.0, 96000.0 };
    const int slopes[] = { 6, 12, 18, 24, 30, 36, 42, 48, 54, 60 };

    for (const auto fs : rates)
    {
        const auto grid = logGrid (0.5, 0.499 * fs, 150);

        for (const int type : { lr, bw, bessel })
            for (const int slope : slopes)
                for (const auto fc : corners)
                    for (const bool highPass : { true, false })
                    {
                        CascadeSections sections {};
                        const auto count = designCascade (sections, fc, slope, type, highPass, fs);
                        ASSERT_GT (count, 0);

                        double worst = 0.0;
                        double worstHz = 0.0;

                        for (const auto f : grid)
                        {
                            const auto engine = filtertest::toDb (filtertest::response (sections, count, filtertest::omega (f, fs)));
                            const auto model = crossoverMagnitudeDb (f, fs, fc, slope, type, highPass);
                            if (std::abs (model - engine) > worst)
                            {
                                worst = std::abs (model - engine);
                                worstHz = f;
                            }
                        }

                        EXPECT_LT (worst, 0.01) << "fs " << fs << " type " << type << " slope " << slope << " fc " << fc
                                                << (highPass ? " HP" : " LP") << " worst at " << worstHz << " Hz";
                    }
    }
}

TEST (CrossoverModel, LevelAtTheCornerFollowsTheFilterFamily)
{
    // The bilinear designs are prewarped, so the analogue prototype's level at the corner holds
    // exactly: -3.01 dB per Butterworth (or first-order) factor, Linkwitz-Riley = Butterworth squared.
    struct Case { int type; int slope; double dbAtCorner; };
    const Case cases[] = {
        { bw, 6, minus3dB },      { lr, 6, minus3dB },          // one first-order section
        { bw, 12, minus3dB },     { bw, 18, minus3dB },         { bw, 24, minus3dB },
        { bw, 36, minus3dB },     { bw, 48, minus3dB },         { bw, 60, minus3dB },
        { lr, 12, 2 * minus3dB }, { lr, 24, 2 * minus3dB },     { lr, 36, 2 * minus3dB },
        { lr, 48, 2 * minus3dB }, { lr, 54, 2 * minus3dB },     { lr, 60, 2 * minus3dB },
        // Odd Linkwitz-Riley orders: Q 0.7071 pairs plus a first-order section.
        { lr, 18, 2 * minus3dB }, { lr, 30, 3 * minus3dB },     { lr, 42, 4 * minus3dB },
    };

    for (const auto& c : cases)
        for (const auto& [fc, fs] : { std::pair { 1000.0f, 48000.0 }, std::pair { 22000.0f, 48000.0 }, std::pair { 40.0f, 96000.0 } })
            for (const bool highPass : { true, false })
                EXPECT_NEAR (crossoverMagnitudeDb (static_cast<double> (fc), fs, fc, c.slope, c.type, highPass), c.dbAtCorner, 0.002)
                    << "type " << c.type << " slope " << c.slope << " fc " << fc << (highPass ? " HP" : " LP");
}

TEST (CrossoverModel, StopbandFallsAtTheSlopeUpToEighthOrder)
{
    // Five octaves below a high-pass corner each octave costs 6 dB per order; slopes above 48 dB/oct
    // are built as 48 dB/oct.
    const double fs = 48000.0;
    const float fc = 2000.0f;

    for (const int type : { lr, bw, bessel })
        for (int slope = 6; slope <= 60; slope += 6)
        {
            const auto expected = static_cast<double> (std::min (slope, 48));
            const auto octave = crossoverMagnitudeDb (125.0, fs, fc, slope, type, true)
                              - crossoverMagnitudeDb (62.5, fs, fc, slope, type, true);
            EXPECT_NEAR (octave, expected, 0.05 * expected) << "type " << type << " slope " << slope;
        }

    for (const int type : { lr, bw, bessel })
        for (const double f : { 30.0, 1000.0, 5000.0, 20000.0 })
            for (const bool highPass : { true, false })
                for (const int steeper : { 54, 60, 96 })
                    EXPECT_EQ (crossoverMagnitudeDb (f, fs, fc, steeper, type, highPass),
                               crossoverMagnitudeDb (f, fs, fc, 48, type, highPass));
}

TEST (CrossoverModel, HighAndLowPassAreComplementary)
{
    // Linkwitz-Riley (Butterworth squared): |HP| + |LP| = 1 at every frequency.
    // Butterworth: |HP|^2 + |LP|^2 = 1. Both survive the bilinear transform because the two halves
    // share the warped prototype; they fail by tenths as soon as a section's Q or order is wrong.
    // The engine's single-precision coefficients of a low corner shift the low-pass passband by a few
    // hundredths of a dB (80 Hz at 96 kHz: 0.04 dB at 10 Hz), hence 0.05 dB rather than rounding-level
    // agreement; a wrong family is off by decibels at the corner.
    for (const double fs : { 48000.0, 96000.0 })
        for (const float fc : { 80.0f, 2500.0f, 22000.0f })
            for (const auto f : logGrid (10.0, 0.45 * fs, 200))
            {
                for (const int slope : { 12, 24, 36, 48 })
                {
                    const auto hp = std::pow (10.0, crossoverMagnitudeDb (f, fs, fc, slope, lr, true) / 20.0);
                    const auto lp = std::pow (10.0, crossoverMagnitudeDb (f, fs, fc, slope, lr, false) / 20.0);
                    EXPECT_NEAR (20.0 * std::log10 (hp + lp), 0.0, 0.05) << "LR " << slope << " fc " << fc << " f " << f;
                }

                for (const int slope : { 6, 12, 18, 24, 30, 36, 42, 48 })
                {
                    const auto hp = std::pow (10.0, crossoverMagnitudeDb (f, fs, fc, slope, bw, true) / 10.0);
                    const auto lp = std::pow (10.0, crossoverMagnitudeDb (f, fs, fc, slope, bw, false) / 10.0);
                    EXPECT_NEAR (20.0 * std::log10 (hp + lp), 0.0, 0.05) << "BW " << slope << " fc " << fc << " f " << f;
                }
            }
}

TEST (CrossoverModel, CornerIsLimitedLikeTheEngine)
{
    const double fs = 48000.0;
    const float ceiling = 0.98f * 24000.0f;

    for (const auto f : logGrid (1.0, 23999.0, 60))
        for (const int type : { lr, bw, bessel })
            for (const bool highPass : { true, false })
            {
                // Off: no filter at all.
                EXPECT_EQ (crossoverMagnitudeDb (f, fs, 0.0f, 24, type, highPass), 0.0);
                EXPECT_EQ (crossoverMagnitudeDb (f, fs, -100.0f, 24, type, highPass), 0.0);

                // Above the ceiling the section is designed at the ceiling; below 1 Hz at 1 Hz.
                EXPECT_EQ (crossoverMagnitudeDb (f, fs, 30000.0f, 24, type, highPass),
                           crossoverMagnitudeDb (f, fs, ceiling, 24, type, highPass));
                EXPECT_EQ (crossoverMagnitudeDb (f, fs, 0.3f, 24, type, highPass),
                           crossoverMagnitudeDb (f, fs, 1.0f, 24, type, highPass));
            }
}

TEST (CrossoverModel, SingleSectionMagnitudes)
{
    const double fs = 48000.0;

    Biquad first;
    designFirstOrderCrossover (first, 1000.0f, false, fs);
    EXPECT_NEAR (firstOrderMagnitudeDb (first, 1000.0, fs), minus3dB, 1e-4);
    EXPECT_NEAR (firstOrderMagnitudeDb (first, 1.0, fs), 0.0, 1e-4);

    Biquad second;
    designSecondOrderCrossover (second, 1000.0f, 0.70710677f, true, fs);
    EXPECT_NEAR (secondOrderMagnitudeDb (second, 1000.0, fs), minus3dB, 1e-4);
    EXPECT_NEAR (secondOrderMagnitudeDb (second, 23000.0, fs), 0.0, 1e-3);

    // Q = 2: the resonance reads Q at the corner, +6.02 dB.
    designSecondOrderCrossover (second, 1000.0f, 2.0f, false, fs);
    EXPECT_NEAR (secondOrderMagnitudeDb (second, 1000.0, fs), 20.0 * std::log10 (2.0), 1e-4);

    // A zero at DC is floored, not -inf.
    designSecondOrderCrossover (second, 1000.0f, 0.70710677f, true, fs);
    EXPECT_TRUE (std::isfinite (secondOrderMagnitudeDb (second, 0.0, fs)));
}

//==================================================================================================
// Bands.

TEST (CrossoverModel, DefaultBandByDriverType)
{
    ChannelCatalogue catalogue { juce::File() };
    const auto other = catalogue.addChannel ("Door Speaker", "Rear", 5, 3);

    struct Case { const char* id; float hp; float lp; };
    const Case cases[] = {
        { "fl_tw", 2500.0f, 0.0f },    // tweeter
        { "fr_mr", 300.0f, 5000.0f },  // midrange
        { "fl_mw", 70.0f, 3000.0f },   // midwoofer
        { "ce_wf", 50.0f, 2000.0f },   // woofer
        { "sub_c", 0.0f, 80.0f },      // subwoofer: low-pass only
        { "no_such_channel", 0.0f, 0.0f },
        { "", 0.0f, 0.0f },
    };

    auto check = [] (const ChannelTarget::Band& b, float hp, float lp)
    {
        EXPECT_EQ (b.hpHz, hp);
        EXPECT_EQ (b.lpHz, lp);
        EXPECT_EQ (b.hpSlope, 24);
        EXPECT_EQ (b.lpSlope, 24);
        EXPECT_EQ (b.hpType, lr);
        EXPECT_EQ (b.lpType, lr);
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.id);
        check (defaultCrossoverForChannel (c.id, catalogue), c.hp, c.lp);
    }

    SCOPED_TRACE ("driver type other");
    check (defaultCrossoverForChannel (other, catalogue), 0.0f, 0.0f);

    const ChannelTarget::Band fresh;
    check (fresh, 0.0f, 0.0f);
}

TEST (CrossoverModel, EstimateRejectsUnusableInput)
{
    auto band = makeBand (123.0f, 456.0f, 48, 12, bw, bessel);
    EXPECT_FALSE (estimateCrossoverFromSpectrum (std::vector<float> (15, 0.0f), 48000.0, band));
    EXPECT_EQ (band.hpHz, 0.0f);
    EXPECT_EQ (band.lpHz, 0.0f);
    EXPECT_EQ (band.hpSlope, 24);
    EXPECT_EQ (band.lpSlope, 24);
    EXPECT_EQ (band.hpType, lr);
    EXPECT_EQ (band.lpType, lr);

    band = makeBand (123.0f, 456.0f);
    EXPECT_FALSE (estimateCrossoverFromSpectrum (std::vector<float> (1025, 0.0f), 0.0, band));
    EXPECT_EQ (band.hpHz, 0.0f);
    EXPECT_FALSE (estimateCrossoverFromSpectrum (std::vector<float> (1025, 0.0f), -48000.0, band));
}

TEST (CrossoverModel, EstimateFindsFilterEdges)
{
    struct Case
    {
        const char* what;
        double hp, lp, slope; // the measured response
        bool plausible;
        bool expectHp, expectLp;
    };

    const Case cases[] = {
        { "midrange 300..5000 at 24 dB/oct", 300.0, 5000.0, 24.0, true, true, true },
        { "steep 48 dB/oct edges", 500.0, 3000.0, 48.0, true, true, true },
        { "subwoofer low-pass only", 0.0, 80.0, 24.0, true, false, true },
        { "tweeter high-pass only", 2500.0, 0.0, 24.0, true, true, false },
        { "narrower than an octave: 200..350", 200.0, 350.0, 24.0, false, true, true },
        { "an octave and a bit: 200..450", 200.0, 450.0, 24.0, true, true, true },
        { "6 dB/oct roll-offs are not filters", 300.0, 5000.0, 6.0, true, false, false },
        { "18 dB/oct is", 300.0, 5000.0, 18.0, true, true, true },
        { "flat", 0.0, 0.0, 24.0, true, false, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto spectrum = spectrumFrom (idealisedPassband (c.hp, c.lp, c.slope), 16385, 48000.0);

        auto band = makeBand (1.0f, 1.0f, 6, 6, bw, bw);
        EXPECT_EQ (estimateCrossoverFromSpectrum (spectrum, 48000.0, band), c.plausible);

        EXPECT_EQ (band.hpSlope, 24);
        EXPECT_EQ (band.lpSlope, 24);
        EXPECT_EQ (band.hpType, lr);
        EXPECT_EQ (band.lpType, lr);

        if (c.expectHp)
        {
            ASSERT_GT (band.hpHz, 0.0f);
            EXPECT_TRUE (isEstimatorGridPoint (band.hpHz)) << band.hpHz;
            EXPECT_NEAR (std::log2 (static_cast<double> (band.hpHz) / c.hp), 0.0, 0.15) << band.hpHz;
        }
        else
        {
            EXPECT_EQ (band.hpHz, 0.0f);
        }

        if (c.expectLp)
        {
            ASSERT_GT (band.lpHz, 0.0f);
            EXPECT_TRUE (isEstimatorGridPoint (band.lpHz)) << band.lpHz;
            EXPECT_NEAR (std::log2 (static_cast<double> (band.lpHz) / c.lp), 0.0, 0.15) << band.lpHz;
        }
        else
        {
            EXPECT_EQ (band.lpHz, 0.0f);
        }
    }
}

// A car's reflections ripple a flat speaker's sixth-octave levels by a few dB up and down; over
// the estimator's third of an octave that is steeper than 12 dB/oct, but no corner: the response
// never leaves its passband. The same ripple on a real band-pass leaves its corners within a third
// of an octave (3.5 dB on a 24 dB/oct edge moves its steep part by some 0.15 octave).
TEST (CrossoverModel, EstimateReadsNoCornersInRipple)
{
    struct Case
    {
        const char* what;
        double hp, lp;
    };
    const Case cases[] = { { "flat", 0.0, 0.0 }, { "midrange 300..5000", 300.0, 5000.0 }, { "tweeter from 2500", 2500.0, 0.0 } };

    for (const double periodOct : { 0.5, 0.75, 1.0 })
    {
        for (const auto& c : cases)
        {
            SCOPED_TRACE (juce::String (c.what) + ", ripple period " + juce::String (periodOct) + " oct");
            const auto passband = idealisedPassband (c.hp, c.lp, 24.0);
            // +-3.5 dB, and a 4 dB bump over a third of an octave at 130 Hz.
            const auto rippled = [&] (double f)
            {
                const auto octaves = std::log2 (std::max (f, 1.0) / 130.0);
                return passband (f) + 3.5 * std::sin (2.0 * juce::MathConstants<double>::pi * octaves / periodOct)
                       + 4.0 * std::exp (-0.5 * std::pow (octaves / 0.15, 2.0));
            };

            ChannelTarget::Band band;
            EXPECT_TRUE (estimateCrossoverFromSpectrum (spectrumFrom (rippled, 16385, 48000.0), 48000.0, band));
            if (c.hp > 0.0)
            {
                EXPECT_NEAR (std::log2 (static_cast<double> (band.hpHz) / c.hp), 0.0, 1.0 / 3.0) << band.hpHz;
            }
            else
            {
                EXPECT_EQ (band.hpHz, 0.0f);
            }
            if (c.lp > 0.0)
            {
                EXPECT_NEAR (std::log2 (static_cast<double> (band.lpHz) / c.lp), 0.0, 1.0 / 3.0) << band.lpHz;
            }
            else
            {
                EXPECT_EQ (band.lpHz, 0.0f);
            }
        }
    }
}

TEST (CrossoverModel, EstimateIgnoresEdgesAtTheEndsOfTheAudioBand)
{
    // A rise just above 20 Hz (a cabin resonance over the microphone's own roll-off) is read as a
    // high-pass edge; at about 21 Hz it is dropped, moved up by a quarter it is kept.
    auto resonance = [] (double scale)
    {
        return [scale] (double f)
        {
            if (f < 19.5 * scale) return -30.0;
            if (f < 23.3 * scale) return 3.0;
            return 0.0;
        };
    };

    ChannelTarget::Band band;
    EXPECT_TRUE (estimateCrossoverFromSpectrum (spectrumFrom (resonance (1.0), 65537, 48000.0), 48000.0, band));
    EXPECT_EQ (band.hpHz, 0.0f);
    EXPECT_EQ (band.lpHz, 0.0f);

    EXPECT_TRUE (estimateCrossoverFromSpectrum (spectrumFrom (resonance (1.25), 65537, 48000.0), 48000.0, band));
    EXPECT_GE (band.hpHz, 22.0f);
    EXPECT_LT (band.hpHz, 30.0f);
    EXPECT_EQ (band.lpHz, 0.0f);
}

//==================================================================================================
// Predictions.

TEST (CrossoverModel, PredictionGridAndHouseCurve)
{
    std::vector<float> hz { 1.0f }, db { 1.0f, 2.0f, 3.0f };

    for (const auto& [tiltSlope, tiltOffset] : { std::pair { 0.0f, 0.0f }, std::pair { 1.5f, -4.0f } })
    {
        SCOPED_TRACE (tiltSlope);
        std::vector<float> freqs, levels;

        // An empty base, or one whose vectors differ in length, is the house curve.
        for (const auto& [baseHz, baseDb] : { std::pair { std::vector<float>(), std::vector<float>() }, std::pair { hz, db } })
        {
            predictChannelResponse (baseHz, baseDb, ChannelTarget::Band(), tiltSlope, tiltOffset, 48000.0, freqs, levels);
            ASSERT_EQ (freqs.size(), 240u);
            ASSERT_EQ (levels.size(), 240u);
            EXPECT_EQ (freqs.front(), 20.0f);
            EXPECT_FLOAT_EQ (freqs.back(), 20000.0f);

            for (size_t i = 0; i < freqs.size(); ++i)
            {
                const auto f = static_cast<double> (freqs[i]);
                EXPECT_NEAR (std::log (f / 20.0), std::log (1000.0) * static_cast<double> (i) / 239.0, 1e-5);

                const auto house = f <= 2000.0 ? 0.0 : -3.0 * std::log2 (f / 2000.0);
                const auto tilt = static_cast<double> (tiltSlope) * std::log2 (f / 1000.0) + static_cast<double> (tiltOffset);
                EXPECT_NEAR (levels[i], house + tilt, 1e-4) << f;
            }
        }
    }

    // -3 dB at 4 kHz, one octave above the knee.
    std::vector<float> freqs, levels;
    predictChannelResponse ({}, {}, ChannelTarget::Band(), 0.0f, 0.0f, 48000.0, freqs, levels);
    const auto at4k = std::lower_bound (freqs.begin(), freqs.end(), 4000.0f) - freqs.begin();
    const auto f4 = static_cast<double> (freqs[static_cast<size_t> (at4k)]);
    EXPECT_NEAR (levels[static_cast<size_t> (at4k)], -3.0 - 3.0 * std::log2 (f4 / 4000.0), 1e-4);
}

TEST (CrossoverModel, PredictionFollowsTheBaseCurve)
{
    // Two points: linear in frequency between them, held outside.
    const std::vector<float> baseHz { 100.0f, 10100.0f }, baseDb { -5.0f, 15.0f };
    std::vector<float> freqs, levels;
    predictChannelResponse (baseHz, baseDb, ChannelTarget::Band(), 0.0f, 0.0f, 48000.0, freqs, levels);

    for (size_t i = 0; i < freqs.size(); ++i)
    {
        const auto f = static_cast<double> (freqs[i]);
        const auto expected = f <= 100.0 ? -5.0 : f >= 10100.0 ? 15.0 : -5.0 + 20.0 * (f - 100.0) / 10000.0;
        EXPECT_NEAR (levels[i], expected, 1e-4) << f;
    }
}

TEST (CrossoverModel, PredictionAppliesTheBandsFilters)
{
    const auto band = makeBand (80.0f, 3000.0f, 12, 48, bw, bessel);

    for (const double fs : { 48000.0, 96000.0 })
    {
        std::vector<float> freqs, levels;
        predictChannelResponse ({}, {}, band, 0.0f, 2.0f, fs, freqs, levels);

        for (size_t i = 0; i < freqs.size(); ++i)
        {
            const auto f = static_cast<double> (freqs[i]);
            CascadeSections hp {}, lp {};
            const auto nh = designCascade (hp, 80.0f, 12, bw, true, fs);
            const auto nl = designCascade (lp, 3000.0f, 48, bessel, false, fs);
            const auto w = filtertest::omega (f, fs);
            const auto house = f <= 2000.0 ? 0.0 : -3.0 * std::log2 (f / 2000.0);
            const auto expected = house + 2.0 + filtertest::toDb (filtertest::response (hp, nh, w))
                                + filtertest::toDb (filtertest::response (lp, nl, w));
            EXPECT_NEAR (levels[i], expected, 0.01) << f;
        }
    }

    // A rate that is not positive is taken as 48 kHz.
    std::vector<float> f48, l48, f0, l0;
    predictChannelResponse ({}, {}, band, 0.0f, 0.0f, 48000.0, f48, l48);
    predictChannelResponse ({}, {}, band, 0.0f, 0.0f, 0.0, f0, l0);
    EXPECT_EQ (l0, l48);
    predictChannelResponse ({}, {}, band, 0.0f, 0.0f, -1.0, f0, l0);
    EXPECT_EQ (l0, l48);
}

TEST (CrossoverModel, SystemResponseIsThePowerSum)
{
    std::vector<float> freqs { 1.0f }, levels { 1.0f };
    predictSystemResponse ({}, {}, {}, 0.0f, 0.0f, 48000.0, freqs, levels);
    EXPECT_TRUE (freqs.empty());
    EXPECT_TRUE (levels.empty());

    // One band: the channel prediction itself.
    const auto sub = makeBand (0.0f, 80.0f);
    std::vector<float> cf, cl;
    predictChannelResponse ({}, {}, sub, 1.0f, 3.0f, 48000.0, cf, cl);
    predictSystemResponse ({}, {}, { sub }, 1.0f, 3.0f, 48000.0, freqs, levels);
    EXPECT_EQ (freqs, cf);
    EXPECT_EQ (levels, cl);

    // Butterworth high- and low-pass at one corner are power complementary: together they give back
    // the base curve. Two identical full-range channels give +3.01 dB.
    const std::vector<float> baseHz { 20.0f, 1000.0f, 20000.0f }, baseDb { 6.0f, 0.0f, -6.0f };
    std::vector<float> bf, bl;
    predictChannelResponse (baseHz, baseDb, ChannelTarget::Band(), 0.0f, 0.0f, 48000.0, bf, bl);

    predictSystemResponse (baseHz, baseDb, { makeBand (500.0f, 0.0f, 24, 24, bw, bw), makeBand (0.0f, 500.0f, 24, 24, bw, bw) },
                           0.0f, 0.0f, 48000.0, freqs, levels);
    ASSERT_EQ (levels.size(), 240u);
    EXPECT_EQ (freqs, bf);
    for (size_t i = 0; i < levels.size(); ++i)
        EXPECT_NEAR (levels[i], bl[i], 0.002) << freqs[i];

    predictSystemResponse (baseHz, baseDb, { ChannelTarget::Band(), ChannelTarget::Band() }, 0.0f, 0.0f, 48000.0, freqs, levels);
    for (size_t i = 0; i < levels.size(); ++i)
        EXPECT_NEAR (levels[i], static_cast<double> (bl[i]) - minus3dB, 1e-4) << freqs[i];
}
