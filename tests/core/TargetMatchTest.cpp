#include "core/TargetMatch.h"
#include "tests/core/TestSignals.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>

namespace
{
    using testsignals::spectrumFrom;

    // A smooth target with some shape: a bass hump, flat through the middle, -3 dB/oct above 2 kHz.
    double shapedTarget (double f)
    {
        const auto hump = 6.0 * std::exp (-std::pow (std::log2 (std::max (f, 1.0) / 60.0), 2.0));
        return hump - 3.0 * std::log2 (std::max (f, 2000.0) / 2000.0);
    }

    // A curve sampled every 1/48 octave from 10 Hz to 30 kHz.
    struct Curve
    {
        std::vector<float> hz, db;
    };

    Curve curveFrom (const std::function<double (double)>& levelAt)
    {
        Curve c;
        for (double f = 10.0; f <= 30000.0; f *= std::exp2 (1.0 / 48.0))
        {
            c.hz.push_back (static_cast<float> (f));
            c.db.push_back (static_cast<float> (levelAt (f)));
        }
        return c;
    }
}

//==================================================================================================

TEST (TargetMatch, ScoreOfAMatchingShapeIsPerfectAtAnyLevel)
{
    const auto target = [] (float f) { return static_cast<float> (shapedTarget (static_cast<double> (f))); };

    for (const double fs : { 44100.0, 48000.0, 96000.0 })
        for (const double offset : { 0.0, -37.5, 12.0 })
        {
            const auto spectrum = spectrumFrom ([&] (double f) { return shapedTarget (f) + offset; }, 8193, fs);
            EXPECT_NEAR (targetMatchScore (spectrum, fs, target), 100.0f, 0.01f) << fs << " " << offset;
        }
}

TEST (TargetMatch, ScoreFallsByAPointPerTwelfthOfADb)
{
    // The spectrum is flat; the target steps by +-a dB either side of 1 kHz, where both curves are
    // referenced. 60 of the 61 points then differ by a dB and the point at 1 kHz by none:
    // rms = a * sqrt(60/61).
    const auto spectrum = std::vector<float> (4097, -20.0f);

    for (const double a : { 0.5, 3.0, 6.0, 12.0, 20.0 })
    {
        const auto target = [a] (float f) { return f < 1000.0f ? static_cast<float> (-a) : f > 1000.0f ? static_cast<float> (a) : 0.0f; };
        const auto rms = a * std::sqrt (60.0 / 61.0);
        const auto expected = std::max (0.0, 100.0 - 8.333333 * rms);
        EXPECT_NEAR (targetMatchScore (spectrum, 48000.0, target), expected, 1e-3) << a;
    }
}

TEST (TargetMatch, ScoreOfUnusableInputIsZero)
{
    const auto flat = [] (float) { return 0.0f; };
    EXPECT_EQ (targetMatchScore ({}, 48000.0, flat), 0.0f);
    EXPECT_EQ (targetMatchScore (std::vector<float> (1025, 0.0f), 0.0, flat), 0.0f);
    EXPECT_EQ (targetMatchScore (std::vector<float> (1025, 0.0f), 48000.0, {}), 0.0f);

    // A single bin is a flat spectrum.
    EXPECT_NEAR (targetMatchScore ({ -6.0f }, 48000.0, flat), 100.0f, 1e-4f);
}

TEST (TargetMatch, AlignmentRemovesAConstantOffset)
{
    const auto shape = [] (double f) { return shapedTarget (f); };
    const auto reference = spectrumFrom (shape, 8193, 48000.0);

    auto shifted = spectrumFrom ([&] (double f) { return shape (f) - 7.5; }, 8193, 48000.0);
    alignToReferenceLevel (shifted, 48000.0, reference, 48000.0);
    ASSERT_EQ (shifted.size(), reference.size());
    for (size_t k = 0; k < shifted.size(); ++k)
        EXPECT_NEAR (shifted[k], reference[k], 1e-4f) << k;

    // Different rates and lengths: each is read on its own bins. A curve flat from 150 Hz to 7 kHz
    // (everything the 200 Hz..5 kHz third-octave bands see) aligns exactly, whatever lies outside.
    const auto midFlat = [] (double f) { return f < 150.0 ? 10.0 : f > 7000.0 ? -30.0 : 0.0; };
    const auto ref44 = spectrumFrom (midFlat, 2049, 44100.0);
    auto own96 = spectrumFrom ([&] (double f) { return midFlat (f) + 4.25; }, 16385, 96000.0);
    const auto before = own96;
    alignToReferenceLevel (own96, 96000.0, ref44, 44100.0);
    for (size_t k = 0; k < own96.size(); ++k)
        EXPECT_NEAR (own96[k], before[k] - 4.25f, 1e-4f) << k;
}

TEST (TargetMatch, AlignmentLeavesUnusableInputAlone)
{
    const std::vector<float> reference (1025, 3.0f);
    const std::vector<float> original (1025, -3.0f);

    struct Case { const char* what; std::vector<float> own; double rate; std::vector<float> ref; double refRate; };
    const Case cases[] = {
        { "own too short", std::vector<float> (7, -3.0f), 48000.0, reference, 48000.0 },
        { "reference too short", original, 48000.0, std::vector<float> (7, 3.0f), 48000.0 },
        { "own rate zero", original, 0.0, reference, 48000.0 },
        { "reference rate negative", original, 48000.0, reference, -1.0 },
    };

    for (const auto& c : cases)
    {
        auto own = c.own;
        alignToReferenceLevel (own, c.rate, c.ref, c.refRate);
        EXPECT_EQ (own, c.own) << c.what;
    }
}

TEST (TargetMatch, InterpolateLinear)
{
    const std::vector<float> hz { 100.0f, 200.0f, 200.0f, 1000.0f }, db { -4.0f, 6.0f, 10.0f, 2.0f };

    struct Case { float f; float expected; };
    const Case cases[] = {
        { 1.0f, -4.0f },    // below the first point: the first level
        { 100.0f, -4.0f },
        { 150.0f, 1.0f },   // halfway
        { 125.0f, -1.5f },
        { 200.0f, 6.0f },   // the first point not below f
        { 600.0f, 6.0f },   // halfway between the second 200 Hz point (10 dB) and 1 kHz (2 dB)
        { 1000.0f, 2.0f },
        { 50000.0f, 2.0f }, // above the last point: the last level
    };

    for (const auto& c : cases)
        EXPECT_FLOAT_EQ (interpolateLinear (hz, db, c.f), c.expected) << c.f;

    EXPECT_EQ (interpolateLinear ({}, {}, 100.0f), 0.0f);
    EXPECT_EQ (interpolateLinear (hz, { 1.0f, 2.0f }, 100.0f), 0.0f);
    EXPECT_EQ (interpolateLinear ({ 500.0f }, { 7.0f }, 20.0f), 7.0f);
    EXPECT_EQ (interpolateLinear ({ 500.0f }, { 7.0f }, 20000.0f), 7.0f);
}

TEST (TargetMatch, AverageLevelInBand)
{
    // The band is f * 2^(+-w): with f = 1000 and w = 1 it spans 500..2000 Hz, both ends included.
    const std::vector<float> hz { 400.0f, 500.0f, 1000.0f, 2000.0f, 2100.0f }, db { 30.0f, 0.0f, 10.0f, 0.0f, 30.0f };
    EXPECT_NEAR (averageLevelInBand (hz, db, 1000.0f, 1.0f), 10.0 * std::log10 ((1.0 + 10.0 + 1.0) / 3.0), 1e-5);

    // Two points in the band: their power mean.
    EXPECT_NEAR (averageLevelInBand (hz, db, 1414.2f, 0.55f), 10.0 * std::log10 ((10.0 + 1.0) / 2.0), 1e-5);

    // A single point inside: the curve interpolated at the centre, not that point's level.
    const std::vector<float> sparseHz { 100.0f, 1000.0f, 10000.0f }, sparseDb { 0.0f, 9.0f, 0.0f };
    EXPECT_NEAR (averageLevelInBand (sparseHz, sparseDb, 1100.0f, 0.25f), 9.0 - 9.0 * 100.0 / 9000.0, 1e-5);
    EXPECT_NEAR (averageLevelInBand (sparseHz, sparseDb, 1000.0f, 0.25f), 9.0, 1e-6);

    // No point inside: also interpolated.
    EXPECT_NEAR (averageLevelInBand (sparseHz, sparseDb, 550.0f, 0.1f), 4.5, 1e-5);

    EXPECT_EQ (averageLevelInBand ({}, {}, 1000.0f, 1.0f), 0.0f);
    EXPECT_EQ (averageLevelInBand (hz, { 1.0f }, 1000.0f, 1.0f), 0.0f);
}

TEST (TargetMatch, CurveReaderReadsByTheSameRulesInDouble)
{
    // The cases above, through the reader: the same levels, to double precision.
    const std::vector<float> hz { 100.0f, 200.0f, 200.0f, 1000.0f }, db { -4.0f, 6.0f, 10.0f, 2.0f };
    const CurveReader line (hz, db);
    EXPECT_DOUBLE_EQ (line.levelAt (1.0), -4.0);
    EXPECT_DOUBLE_EQ (line.levelAt (125.0), -1.5);
    EXPECT_DOUBLE_EQ (line.levelAt (200.0), 6.0);
    EXPECT_DOUBLE_EQ (line.levelAt (600.0), 6.0);
    EXPECT_DOUBLE_EQ (line.levelAt (50000.0), 2.0);

    const std::vector<float> bandHz { 400.0f, 500.0f, 1000.0f, 2000.0f, 2100.0f }, bandDb { 30.0f, 0.0f, 10.0f, 0.0f, 30.0f };
    CurveReader bands (bandHz, bandDb);
    EXPECT_NEAR (bands.averageLevelInBand (1000.0, 1.0), 10.0 * std::log10 ((1.0 + 10.0 + 1.0) / 3.0), 1e-12);

    const std::vector<float> sparseHz { 100.0f, 1000.0f, 10000.0f }, sparseDb { 0.0f, 9.0f, 0.0f };
    CurveReader sparse (sparseHz, sparseDb);
    EXPECT_NEAR (sparse.averageLevelInBand (1100.0, 0.25), 9.0 - 9.0 * 100.0 / 9000.0, 1e-12);
    EXPECT_NEAR (sparse.averageLevelInBand (550.0, 0.1), 4.5, 1e-12);

    CurveReader empty ({}, {});
    EXPECT_EQ (empty.levelAt (100.0), 0.0);
    EXPECT_EQ (empty.averageLevelInBand (1000.0, 1.0), 0.0);
    const std::vector<float> shortDb { 1.0f };
    CurveReader unequal (bandHz, shortDb);
    EXPECT_EQ (unequal.levelAt (1000.0), 0.0);
    EXPECT_EQ (unequal.averageLevelInBand (1000.0, 1.0), 0.0);
}

TEST (TargetMatch, CurveReaderAgreesWithTheFreeFunctionsWhateverTheOrderOfReading)
{
    // A per-bin curve read in overlapping bands, in both directions and twice: the powers it keeps
    // from one band must serve every later band that shares their points.
    const auto spectrum = spectrumFrom ([] (double f) { return shapedTarget (f) + 3.0 * std::sin (f / 37.0); }, 2049, 48000.0);
    std::vector<float> hz (spectrum.size());
    for (size_t k = 0; k < hz.size(); ++k)
        hz[k] = static_cast<float> (24000.0 * static_cast<double> (k) / static_cast<double> (hz.size() - 1));

    std::vector<float> centres;
    for (float f = 20.0f; f <= 20000.0f; f *= std::exp2 (1.0f / 24.0f))
        centres.push_back (f);

    CurveReader reader (hz, spectrum);
    const auto check = [&] (float f)
    {
        for (const float width : { 1.0f / 48.0f, 1.0f / 12.0f, 1.0f / 3.0f })
            EXPECT_NEAR (reader.averageLevelInBand (static_cast<double> (f), static_cast<double> (width)),
                         static_cast<double> (averageLevelInBand (hz, spectrum, f, width)), 1e-3)
                << f << " Hz, " << width << " octave";
        EXPECT_NEAR (reader.levelAt (static_cast<double> (f)), static_cast<double> (interpolateLinear (hz, spectrum, f)), 1e-3) << f;
    };

    for (auto it = centres.rbegin(); it != centres.rend(); ++it)
        check (*it);
    for (const auto f : centres)
        check (f);
}

TEST (TargetMatch, TargetErrorRemovesTheMedianOffset)
{
    // The measured curve is the target plus an offset; only where it departs does the error grow.
    const auto target = curveFrom ([] (double) { return 0.0; });

    const auto same = curveFrom ([] (double) { return 4.5; });
    const auto e = measureTargetError (same.hz, same.db, target.hz, target.db, 20.0f, 20000.0f);
    EXPECT_NEAR (e.offsetDb, 4.5f, 1e-5f);
    EXPECT_NEAR (e.rmsDb, 0.0f, 1e-5f);

    // +20 dB below 100 Hz: outside 200 Hz..4 kHz, so the offset ignores it and the error carries it.
    const auto bass = curveFrom ([] (double f) { return f < 100.0 ? 20.0 : 0.0; });
    const auto b = measureTargetError (bass.hz, bass.db, target.hz, target.db, 20.0f, 20000.0f);
    EXPECT_NEAR (b.offsetDb, 0.0f, 1e-5f);
    EXPECT_GT (b.rmsDb, 5.0f);

    // Without steps in 200 Hz..4 kHz the median is taken over all steps.
    const auto high = curveFrom ([] (double f) { return f > 5000.0 ? -6.0 : 0.0; });
    const auto h = measureTargetError (high.hz, high.db, target.hz, target.db, 7000.0f, 16000.0f);
    EXPECT_NEAR (h.offsetDb, -6.0f, 1e-5f);
    EXPECT_NEAR (h.rmsDb, 0.0f, 1e-5f);

    // An empty target is 0 dB: the offset is the measured median level between 200 Hz and 4 kHz.
    // Here most steps in that range lie above 500 Hz, at 9 dB.
    const auto steps = curveFrom ([] (double f) { return f < 500.0 ? 3.0 : 9.0; });
    const auto m = measureTargetError (steps.hz, steps.db, {}, {}, 20.0f, 20000.0f);
    EXPECT_NEAR (m.offsetDb, 9.0f, 1e-5f);
    const auto mismatched = measureTargetError (steps.hz, steps.db, target.hz, { 1.0f }, 20.0f, 20000.0f);
    EXPECT_EQ (mismatched.offsetDb, m.offsetDb);
    EXPECT_EQ (mismatched.rmsDb, m.rmsDb);
}

TEST (TargetMatch, TargetErrorStepsInTwentyFourthsOfAnOctave)
{
    // Measured 0 dB on a dense grid with one loud point. The last step from 20 Hz is 20 * 2^(239/24)
    // = 19897 Hz, whose 1/6-octave band ends at 21080 Hz; a step at 20480 Hz would reach 21697 Hz.
    // A loud point at 21400 Hz is therefore seen by no step, one at 20900 Hz by the last step alone.
    auto withLoudPoint = [] (float loudHz)
    {
        Curve c = curveFrom ([] (double) { return 0.0; });
        const auto at = std::lower_bound (c.hz.begin(), c.hz.end(), loudHz);
        c.hz.insert (at, loudHz);
        c.db.insert (c.db.begin() + (std::lower_bound (c.hz.begin(), c.hz.end(), loudHz) - c.hz.begin()), 40.0f);
        return c;
    };

    const auto unseen = withLoudPoint (21400.0f);
    const auto u = measureTargetError (unseen.hz, unseen.db, {}, {}, 20.0f, 20000.0f);
    EXPECT_EQ (u.rmsDb, 0.0f);
    EXPECT_EQ (u.offsetDb, 0.0f);

    // The last step's band holds n points, one of them loud: d = 10 log10((n - 1 + 10^4) / n) there
    // and 0 at the other 239 steps.
    const auto seen = withLoudPoint (20900.0f);
    const auto last = 20.0 * std::exp2 (239.0 / 24.0);
    const auto lo = static_cast<float> (last) * std::exp2 (-1.0f / 12.0f), hi = static_cast<float> (last) * std::exp2 (1.0f / 12.0f);
    const auto inBand = std::count_if (seen.hz.begin(), seen.hz.end(), [&] (float f) { return f >= lo && f <= hi; });
    const auto n = static_cast<double> (inBand);
    const auto d = 10.0 * std::log10 ((n - 1.0 + 1.0e4) / n);
    const auto s = measureTargetError (seen.hz, seen.db, {}, {}, 20.0f, 20000.0f);
    EXPECT_NEAR (s.rmsDb, d / std::sqrt (240.0), 1e-4);
    EXPECT_EQ (s.offsetDb, 0.0f);
}

TEST (TargetMatch, TargetErrorOfUnusableInputIsZero)
{
    const auto c = curveFrom ([] (double f) { return std::log2 (f); });
    const std::vector<float> threeHz { 100.0f, 200.0f, 300.0f }, threeDb { 1.0f, 2.0f, 3.0f };

    struct Case { const char* what; std::vector<float> hz, db; float lo, hi; };
    const Case cases[] = {
        { "three points", threeHz, threeDb, 20.0f, 20000.0f },
        { "unequal vectors", c.hz, threeDb, 20.0f, 20000.0f },
        { "lo above hi", c.hz, c.db, 1000.0f, 500.0f },
        { "lo zero", c.hz, c.db, 0.0f, 500.0f },
        { "hi infinite", c.hz, c.db, 20.0f, std::numeric_limits<float>::infinity() },
    };

    for (const auto& k : cases)
    {
        const auto e = measureTargetError (k.hz, k.db, {}, {}, k.lo, k.hi);
        EXPECT_EQ (e.rmsDb, 0.0f) << k.what;
        EXPECT_EQ (e.offsetDb, 0.0f) << k.what;
    }

    // lo == hi is a single step.
    const auto one = measureTargetError (c.hz, c.db, {}, {}, 1000.0f, 1000.0f);
    EXPECT_EQ (one.rmsDb, 0.0f);
    EXPECT_NEAR (one.offsetDb, averageLevelInBand (c.hz, c.db, 1000.0f, 1.0f / 12.0f), 1e-6f);
}

//==================================================================================================
// Level slider taper.

TEST (LevelTaper, PercentToDbAndBack)
{
    struct Case { double percent; float db; };
    const Case cases[] = {
        { 100.0, 0.0f }, { 150.0, 0.0f }, { 50.0, -12.0412f }, { 25.0, -24.0824f },
        { 10.0, -40.0f }, { 1.0, -80.0f }, { 0.5, -92.0412f },
        { 0.3, -100.0f }, { 0.0, -100.0f }, { -20.0, -100.0f },
    };

    for (const auto& c : cases)
        EXPECT_NEAR (percentToDb (c.percent), c.db, 1e-3f) << c.percent;

    struct GainCase { double gain; double percent; };
    const GainCase gains[] = {
        { 0.25, 50.0 }, { 1.0, 100.0 }, { 4.0, 100.0 }, { 0.0, 0.0 }, { -1.0, 0.0 }, { 0.0625, 25.0 }, { 0.01, 10.0 },
    };

    for (const auto& g : gains)
        EXPECT_NEAR (gainToPercent (g.gain), g.percent, 1e-9) << g.gain;

    // The taper round trip: the dB of a percent is the dB of its gain.
    for (double p = 1.0; p <= 100.0; p += 3.7)
        EXPECT_NEAR (percentToDb (gainToPercent (std::pow (10.0, static_cast<double> (percentToDb (p)) / 20.0))), percentToDb (p), 1e-3f) << p;
}

TEST (LevelTaper, LevelText)
{
    struct Case { double percent; const char* text; };
    const Case cases[] = {
        { 50.0, "50%  -12.0 dB" },
        { 100.0, "100%  0.0 dB" },
        { 1.0, "1%  -80.0 dB" },
        { 25.0, "25%  -24.1 dB" },
        { 75.9, "75%  -4.8 dB" },   // the percent is truncated; the level is that of 75.9 %
        { 0.0, "0%  mute" },
        { 0.3, "0%  mute" },
        { 0.36, "0%  -97.7 dB" },   // above -99 dB: still a level
        { 150.0, "150%  0.0 dB" },
    };

    for (const auto& c : cases)
        EXPECT_EQ (formatLevelText (c.percent), juce::String (c.text)) << c.percent;

    // Exact binary ties of the level are rounded away from zero (juce::String would round to even).
    struct Tie { double percent; float level; const char* text; };
    const Tie ties[] = {
        { 49.402621388435364, -12.25f, "49%  -12.3 dB" },
        { 87.851667404174805, -2.25f, "87%  -2.3 dB" },
        { 65.879452228546143, -7.25f, "65%  -7.3 dB" },
    };

    for (const auto& t : ties)
    {
        ASSERT_EQ (percentToDb (t.percent), t.level) << "not a tie on this platform: " << t.percent;
        EXPECT_EQ (formatLevelText (t.percent), juce::String (t.text));
    }
}
