#include "core/EqFit.h"
#include "core/OutputFilters.h"
#include "tests/core/FilterResponse.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <random>

// The suite compiles several test files as one: this file's own names stay in a namespace of its own.
namespace eq_fit_test
{

using filtertest::omega;
using filtertest::response;

namespace
{
    constexpr size_t numBands = 31;
    const double sixthOctave = std::exp2 (1.0 / 6.0);

    // The fit grid: lowHz x 2^(j/24) while it stays below highHz x 1.0001.
    std::vector<double> fitGrid (double lowHz = 40.0, double highHz = 16000.0)
    {
        std::vector<double> grid;
        for (int j = 0; lowHz * std::exp2 (j / 24.0) <= highHz * 1.0001; ++j)
            grid.push_back (lowHz * std::exp2 (j / 24.0));
        return grid;
    }

    struct Curve
    {
        std::vector<float> hz, db;
    };

    // A measured curve on the fit grid's 1/24-octave lattice, from 20 Hz to 20 kHz so that the
    // band averages at the ends of the fit range have points on both sides.
    Curve curveOnGrid (const std::function<double (double)>& levelDb)
    {
        Curve c;
        for (int j = -24; 40.0 * std::exp2 (j / 24.0) <= 20000.0; ++j)
        {
            const auto f = 40.0 * std::exp2 (j / 24.0);
            c.hz.push_back (static_cast<float> (f));
            c.db.push_back (static_cast<float> (levelDb (f)));
        }
        return c;
    }

    // The same on a 1/96-octave lattice set half a step off the fit grid, so that no point lies on the
    // edge of the +-1/12 or +-1/48 octave averaging windows: each window holds points placed
    // symmetrically about its centre, and a sloping curve averages to its centre value.
    Curve denseCurve (const std::function<double (double)>& levelDb)
    {
        Curve c;
        for (int j = -96; 40.0 * std::exp2 ((j + 0.5) / 96.0) <= 20000.0; ++j)
        {
            const auto f = 40.0 * std::exp2 ((j + 0.5) / 96.0);
            c.hz.push_back (static_cast<float> (f));
            c.db.push_back (static_cast<float> (levelDb (f)));
        }
        return c;
    }

    // |H(j f/f0)| in dB of the analogue peaking prototype, (s^2 + s A/Q + 1) / (s^2 + s/(A Q) + 1)
    // with A = 10^(gain/40): exactly gainDb at f0, 3 dB-bandwidth set by Q.
    double analoguePeakDb (double f, double f0, double gainDb, double q)
    {
        const auto a = std::pow (10.0, gainDb / 40.0);
        const auto w = f / f0;
        const auto real = (1.0 - w * w) * (1.0 - w * w);
        const auto num = real + (w * a / q) * (w * a / q);
        const auto den = real + (w / (a * q)) * (w / (a * q));
        return 10.0 * std::log10 (num / den);
    }

    // The engine's own graphic EQ: the sections OutputFilters designs for these gains, evaluated in
    // double as H(e^jw).
    struct EngineEq
    {
        OutputFilters filters;

        EngineEq (const GraphicEqGains& gains, double fs)
        {
            filters.setSampleRate (fs);
            filters.setGraphicEQ (gains);
        }

        double db (double hz) const
        {
            const auto& sections = filters.getGraphicSections();
            return filtertest::toDb (response (sections, static_cast<int> (sections.size()),
                                               omega (std::min (hz, filters.getSampleRate() / 2.0), filters.getSampleRate())));
        }
    };

    bool isMultipleOfTenth (float g) { return std::abs (g * 10.0f - std::round (g * 10.0f)) < 1e-4f; }

    int nonZeroGains (const EqFitResult& r)
    {
        int count = 0;
        for (const auto g : r.gainsDb)
            count += g != 0.0f ? 1 : 0;
        return count;
    }

    // RMS over the playing range of measured + engine EQ - offset - target, all in closed form.
    double residualRms (const EqFitResult& r, const std::function<double (double)>& measuredDb,
                        const std::function<double (double)>& targetDb, double fs = 48000.0)
    {
        const EngineEq eq (r.gainsDb, fs);
        double sum = 0.0;
        int count = 0;
        for (const auto f : fitGrid())
        {
            if (f < static_cast<double> (r.fromHz) * 0.9999 || f > static_cast<double> (r.toHz) * 1.0001)
                continue;
            const auto e = measuredDb (f) + eq.db (f) - static_cast<double> (r.levelOffsetDb) - targetDb (f);
            sum += e * e;
            ++count;
        }
        return count > 0 ? std::sqrt (sum / count) : 0.0;
    }

    void expectAllZero (const EqFitResult& r)
    {
        for (const auto g : r.gainsDb)
            EXPECT_EQ (g, 0.0f);
        EXPECT_TRUE (r.dips.empty());
        EXPECT_EQ (r.levelOffsetDb, 0.0f);
        EXPECT_EQ (r.fromHz, 0.0f);
        EXPECT_EQ (r.toHz, 0.0f);
        EXPECT_EQ (r.errorBeforeDb, 0.0f);
        EXPECT_EQ (r.errorAfterDb, 0.0f);
        EXPECT_EQ (r.bandsUsed, 0);
        EXPECT_FALSE (r.boostLimited);
    }

    const std::vector<float> noTarget;
    const auto flatTarget = [] (double) { return 0.0; };
}

//==================================================================================================
// The response helper

TEST (EqFit, GraphicResponseIsTheEngineSectionsMagnitude)
{
    EXPECT_EQ (defaultEqQ(), OutputFilters::graphicQ);
    EXPECT_FLOAT_EQ (defaultEqQ(), 1.41f);

    std::mt19937 rng (11);
    std::uniform_real_distribution<float> gain (-12.0f, 12.0f);

    // 32 kHz puts the 16 and 20 kHz bands on the design's frequency limit; 96 kHz stretches the
    // lowest bands' w0 furthest.
    for (const double fs : { 32000.0, 44100.0, 48000.0, 96000.0 })
    {
        GraphicEqGains gains;
        for (auto& g : gains)
            g = gain (rng);
        gains[3] = 0.04f;  // left at unity by the engine
        gains[4] = -0.05f; // just designed

        const EngineEq engine (gains, fs);

        for (double f = 10.0; f < 30000.0; f *= std::exp2 (1.0 / 7.0))
        {
            SCOPED_TRACE (::testing::Message() << fs << " Hz rate, " << f << " Hz");
            EXPECT_NEAR (graphicEqResponseDb (gains, fs, f), engine.db (f), 1e-9);

            for (size_t k = 0; k < numBands; ++k)
            {
                const auto& s = engine.filters.getGraphicSections()[k];
                const auto single = filtertest::toDb (response (s, omega (std::min (f, fs / 2.0), fs)));
                EXPECT_NEAR (peakingBandResponseDb (static_cast<int> (k), gains[k], f, fs), single, 1e-9) << "band " << k;
            }
        }

        // Above Nyquist the response reads its value at fs/2.
        EXPECT_EQ (graphicEqResponseDb (gains, fs, fs), graphicEqResponseDb (gains, fs, fs / 2.0));
    }

    // A cookbook peaking section reaches exactly its gain at its centre (up to single-precision
    // coefficients), and one within +-0.05 dB is unity.
    struct Case { int band; float gainDb; double hz; double expected; };
    for (const auto& c : { Case { 17, 6.0f, 1000.0, 6.0 }, Case { 8, -9.5f, 125.0, -9.5 }, Case { 26, 3.0f, 8000.0, 3.0 },
                           Case { 17, 0.049f, 1000.0, 0.0 }, Case { 17, -0.049f, 1000.0, 0.0 } })
    {
        SCOPED_TRACE (::testing::Message() << "band " << c.band << ", " << c.gainDb << " dB");
        EXPECT_NEAR (peakingBandResponseDb (c.band, c.gainDb, c.hz, 48000.0), c.expected, 1e-3);
    }

    EXPECT_EQ (peakingBandResponseDb (17, 0.049f, 1000.0, 48000.0), 0.0);
    EXPECT_EQ (peakingBandResponseDb (-1, 6.0f, 1000.0, 48000.0), 0.0);
    EXPECT_EQ (peakingBandResponseDb (31, 6.0f, 1000.0, 48000.0), 0.0);
    EXPECT_EQ (peakingBandResponseDb (17, 6.0f, 1000.0, 0.0), 0.0);
}

//==================================================================================================
// The fit

TEST (EqFit, CorrectsAResonanceToWithinADecibel)
{
    // +6 dB, Q 2 at 1 kHz on an 85 dB system; flat target.
    const auto measured = [] (double f) { return 85.0 + analoguePeakDb (f, 1000.0, 6.0, 2.0); };
    const auto curve = curveOnGrid (measured);
    const EQFitSettings settings;

    const auto r = fitEqToTarget (curve.hz, curve.db, noTarget, noTarget, settings);

    // The whole 208-point grid plays: 40 Hz to 40 x 2^(207/24).
    EXPECT_FLOAT_EQ (r.fromHz, 40.0f);
    EXPECT_FLOAT_EQ (r.toHz, static_cast<float> (40.0 * std::exp2 (207.0 / 24.0)));
    // The level is the median between 200 Hz and 4 kHz: a point on the bump's skirt.
    std::vector<double> midrange;
    for (const auto f : fitGrid())
        if (f >= 200.0 && f <= 4000.0)
            midrange.push_back (measured (f));
    std::sort (midrange.begin(), midrange.end());
    EXPECT_NEAR (r.levelOffsetDb, midrange[midrange.size() / 2], 0.05);
    EXPECT_TRUE (r.dips.empty());

    const auto before = residualRms (EqFitResult { {}, {}, r.levelOffsetDb, r.fromHz, r.toHz }, measured, flatTarget);
    const auto after = residualRms (r, measured, flatTarget);
    std::printf ("[ resonance ] RMS error in range: %.3f dB before, %.3f dB after; predicted %.3f -> %.3f dB, %d bands\n",
                 before, after, static_cast<double> (r.errorBeforeDb), static_cast<double> (r.errorAfterDb), r.bandsUsed);

    EXPECT_GT (before, 1.0);
    EXPECT_LT (after, 1.0);
    EXPECT_LT (r.errorAfterDb, 1.0f);
    EXPECT_NEAR (r.errorBeforeDb, before, 0.1);  // the fit reads the curve over +-1/12 octave
    EXPECT_NEAR (r.errorAfterDb, after, 0.1);

    // The correction is a cut around 1 kHz within the cut limit, in at most the allowed bands.
    EXPECT_LE (r.bandsUsed, settings.bandCount);
    EXPECT_EQ (r.bandsUsed, nonZeroGains (r));
    EXPECT_LT (r.gainsDb[17], -2.0f);
    for (size_t k = 0; k < numBands; ++k)
    {
        EXPECT_GE (r.gainsDb[k], -settings.maxCutDb) << k;
        EXPECT_TRUE (isMultipleOfTenth (r.gainsDb[k])) << r.gainsDb[k];
    }
    EXPECT_FALSE (r.boostLimited);
}

TEST (EqFit, ContinuesFromThePreviousRound)
{
    // Round 1 on the bare system; round 2 measures the system with round 1's gains in place (the
    // engine's sections, in closed form) and passes them as the previous gains.
    const auto bare = [] (double f) { return 80.0 + analoguePeakDb (f, 250.0, 5.0, 1.5) + analoguePeakDb (f, 3000.0, -4.0, 1.0); };
    const EQFitSettings settings;

    const auto bareCurve = curveOnGrid (bare);
    const auto first = fitEqToTarget (bareCurve.hz, bareCurve.db, noTarget, noTarget, settings);
    ASSERT_GT (first.bandsUsed, 0);

    const EngineEq inPlace (first.gainsDb, settings.sampleRate);
    const auto withEq = [&] (double f) { return bare (f) + inPlace.db (f); };
    const auto eqCurve = curveOnGrid (withEq);
    const auto second = fitEqToTarget (eqCurve.hz, eqCurve.db, noTarget, noTarget, settings, &first.gainsDb);

    // The bare system has not changed, so neither does the recommendation nor its level offset.
    EXPECT_NEAR (second.levelOffsetDb, first.levelOffsetDb, 0.05f);
    for (size_t k = 0; k < numBands; ++k)
        EXPECT_NEAR (second.gainsDb[k], first.gainsDb[k], 0.25f) << "band " << k;

    // What round 2 measures is what round 1 predicted.
    EXPECT_NEAR (second.errorBeforeDb, first.errorAfterDb, 0.15f);
    EXPECT_LT (second.errorBeforeDb, first.errorBeforeDb);
    EXPECT_LT (residualRms (second, bare, flatTarget), 1.0);
}

TEST (EqFit, MeasurementThatMatchesItsTargetNeedsNothing)
{
    struct Case
    {
        const char* what;
        std::function<double (double)> measured;
        Curve target;
        float offset;
    };

    const auto tilt = [] (double f) { return -3.0 * std::log2 (f / 1000.0); };
    Curve tiltTarget;
    for (double f = 10.0; f < 25000.0; f *= std::exp2 (1.0 / 48.0))
    {
        tiltTarget.hz.push_back (static_cast<float> (f));
        tiltTarget.db.push_back (static_cast<float> (tilt (f)));
    }

    const Case cases[] = {
        { "flat, no target", [] (double) { return 80.0; }, {}, 80.0f },
        { "flat, flat target", [] (double) { return 80.0; }, { { 20.0f, 20000.0f }, { 75.0f, 75.0f } }, 5.0f },
        { "flat, unequal target vectors (ignored)", [] (double) { return 80.0; }, { { 20.0f, 20000.0f }, { 75.0f } }, 80.0f },
        { "tilted like its target", [&] (double f) { return 90.0 + tilt (f); }, tiltTarget, 90.0f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto curve = denseCurve (c.measured);
        const auto r = fitEqToTarget (curve.hz, curve.db, c.target.hz, c.target.db, EQFitSettings {});

        for (const auto g : r.gainsDb)
            EXPECT_EQ (g, 0.0f);
        EXPECT_EQ (r.bandsUsed, 0);
        EXPECT_TRUE (r.dips.empty());
        EXPECT_NEAR (r.levelOffsetDb, c.offset, 0.01f);
        EXPECT_NEAR (r.errorBeforeDb, 0.0f, 0.01f);
        EXPECT_NEAR (r.errorAfterDb, 0.0f, 0.01f);
        EXPECT_FALSE (r.boostLimited);
    }
}

TEST (EqFit, UnusableInputGivesTheEmptyResult)
{
    const auto flat = curveOnGrid ([] (double) { return 80.0; });

    struct Case { const char* what; Curve measured; float lowHz; float highHz; };
    const Case cases[] = {
        { "three measured points", { { 100.0f, 1000.0f, 10000.0f }, { 80.0f, 80.0f, 80.0f } }, 40.0f, 16000.0f },
        { "measured vectors of different length", { flat.hz, { flat.db.begin(), flat.db.end() - 1 } }, 40.0f, 16000.0f },
        { "no measured points", {}, 40.0f, 16000.0f },
        { "1000 to 1200 Hz: 7 grid points", flat, 1000.0f, 1200.0f },
        { "range upside down", flat, 16000.0f, 40.0f },
        { "zero low frequency", flat, 0.0f, 16000.0f },
        { "negative low frequency", flat, -40.0f, 16000.0f },
        { "infinite high frequency", flat, 40.0f, INFINITY },
        { "not-a-number range", flat, NAN, 16000.0f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        EQFitSettings settings;
        settings.lowHz = c.lowHz;
        settings.highHz = c.highHz;
        expectAllZero (fitEqToTarget (c.measured.hz, c.measured.db, noTarget, noTarget, settings));
    }

    // Eight grid points are enough: 1000 to 1300 Hz steps 1000 x 2^(j/24) for j = 0..9.
    EQFitSettings settings;
    settings.lowHz = 1000.0f;
    settings.highHz = 1300.0f;
    const auto r = fitEqToTarget (flat.hz, flat.db, noTarget, noTarget, settings);
    EXPECT_FLOAT_EQ (r.fromHz, 1000.0f);
    EXPECT_FLOAT_EQ (r.toHz, static_cast<float> (1000.0 * std::exp2 (9.0 / 24.0)));
    EXPECT_FLOAT_EQ (r.levelOffsetDb, 80.0f);
}

TEST (EqFit, FindsWhereTheLoudspeakerPlaysAndNeverBoostsItsRollOff)
{
    // Fourth-order 100 Hz high-pass (no subwoofer) and a bass shelf sitting low above it.
    const auto measured = [] (double f)
    {
        return 80.0 - 10.0 * std::log10 (1.0 + std::pow (100.0 / f, 8.0)) - 4.0 / (1.0 + std::pow (f / 200.0, 4.0));
    };
    const auto curve = curveOnGrid (measured);
    EQFitSettings settings;
    settings.bandCount = 31;
    const auto r = fitEqToTarget (curve.hz, curve.db, noTarget, noTarget, settings);

    // The range starts at the first grid point where the response comes within 12 dB of its upper
    // quartile (80 dB); the trimmed range where it comes within 6 dB. Closed form: the first grid
    // point above the level crossing (the +-1/12 octave average may move it by a point).
    const auto grid = fitGrid();
    const auto firstAbove = [&] (double levelDb)
    {
        return *std::find_if (grid.begin(), grid.end(), [&] (double f) { return measured (f) > levelDb; });
    };
    EXPECT_NEAR (std::log2 (static_cast<double> (r.fromHz) / firstAbove (80.0 - 12.0)), 0.0, 1.01 / 24.0);
    EXPECT_NEAR (r.levelOffsetDb, 80.0f, 0.05f);
    const auto trimmedStart = firstAbove (80.0 - 6.0);

    // Bands more than 1/6 octave below the range stay at 0; bands less than a third of an octave
    // above the trimmed start (125 Hz and below) are not boosted, although the response is low there.
    for (size_t k = 0; k < numBands; ++k)
    {
        const auto c = static_cast<double> (isoThirdOctaveCentres()[k]);
        if (c < static_cast<double> (r.fromHz) / sixthOctave)
        {
            EXPECT_EQ (r.gainsDb[k], 0.0f) << c;
        }
        if (c < trimmedStart * std::exp2 (1.0 / 3.0))
        {
            EXPECT_LE (r.gainsDb[k], 0.0f) << c;
        }
    }

    // The first band allowed to boost fills the low shelf.
    EXPECT_GT (r.gainsDb[9], 1.0f); // 160 Hz
}

TEST (EqFit, BandsFarOutsideTheRangeAreNeverUsed)
{
    // Strong deviations reach both ends of the spectrum; the 20, 25, 31.5 and 20000 Hz bands lie
    // more than 1/6 octave outside 40..16000 Hz.
    const auto measured = [] (double f) { return 80.0 + 5.0 / (1.0 + std::pow (f / 60.0, 4.0)) + 5.0 / (1.0 + std::pow (12000.0 / f, 4.0)); };
    const auto curve = curveOnGrid (measured);
    EQFitSettings settings;
    settings.bandCount = 31;
    const auto r = fitEqToTarget (curve.hz, curve.db, noTarget, noTarget, settings);

    for (const size_t k : { 0u, 1u, 2u, 30u })
        EXPECT_EQ (r.gainsDb[k], 0.0f) << isoThirdOctaveCentres()[k];

    EXPECT_LT (r.gainsDb[3] + r.gainsDb[4], -2.0f);   // 40 and 50 Hz cut the bass hump
    EXPECT_LT (r.gainsDb[28] + r.gainsDb[29], -2.0f); // 12.5 and 16 kHz cut the treble hump
}

TEST (EqFit, HonoursCutAndBoostLimits)
{
    // A 1.5-octave ripple of +-5 dB asks for both cuts and boosts everywhere.
    const auto measured = [] (double f) { return 80.0 + 5.0 * std::sin (2.0 * filtertest::pi * std::log2 (f / 40.0) / 1.5); };
    const auto curve = curveOnGrid (measured);

    // Adjacent bands overlap, so matching the ripple takes band gains of up to about 10 dB.
    struct Case { float maxCut; float maxBoost; bool boostLimited; };
    for (const auto& c : { Case { 6.0f, 0.0f, false }, Case { 3.0f, 3.0f, true }, Case { 12.0f, 6.0f, true },
                           Case { 12.0f, 12.0f, false }, Case { 6.0f, 1.5f, true } })
    {
        SCOPED_TRACE (::testing::Message() << "cut " << c.maxCut << ", boost " << c.maxBoost);
        EQFitSettings settings;
        settings.bandCount = 31;
        settings.minCorrectionDb = 0.5f;
        settings.maxCutDb = c.maxCut;
        settings.maxBoostDb = c.maxBoost;
        const auto r = fitEqToTarget (curve.hz, curve.db, noTarget, noTarget, settings);

        float lowest = 0.0f, highest = 0.0f;
        for (const auto g : r.gainsDb)
        {
            lowest = std::min (lowest, g);
            highest = std::max (highest, g);
        }

        EXPECT_GE (lowest, -c.maxCut);
        EXPECT_LE (highest, c.maxBoost);
        EXPECT_LT (lowest, -2.0f);                          // cuts are used
        EXPECT_EQ (highest > 0.0f, c.maxBoost > 0.0f);      // boosts only when allowed
        EXPECT_EQ (r.boostLimited, c.boostLimited);
        if (r.boostLimited)
        {
            EXPECT_EQ (highest, c.maxBoost);
        }
        EXPECT_LT (r.errorAfterDb, r.errorBeforeDb);
        EXPECT_NEAR (r.errorAfterDb, residualRms (r, measured, flatTarget), 0.2);
    }
}

TEST (EqFit, PrunesToTheAllowedBandsAndTheSmallestCorrection)
{
    // A broad 8 dB rise above 2 kHz.
    const auto measured = [] (double f) { return 80.0 + 8.0 / (1.0 + std::pow (2000.0 / f, 2.0)); };
    const auto curve = curveOnGrid (measured);

    struct Case { int bandCount; float minCorrection; };
    for (const auto& c : { Case { 5, 1.0f }, Case { 31, 3.0f }, Case { 3, 0.5f }, Case { 0, 1.0f } })
    {
        SCOPED_TRACE (::testing::Message() << c.bandCount << " bands, at least " << c.minCorrection << " dB");
        EQFitSettings settings;
        settings.bandCount = c.bandCount;
        settings.minCorrectionDb = c.minCorrection;
        const auto r = fitEqToTarget (curve.hz, curve.db, noTarget, noTarget, settings);

        EXPECT_EQ (r.bandsUsed, nonZeroGains (r));
        EXPECT_LE (r.bandsUsed, c.bandCount);
        if (c.bandCount > 0)
        {
            EXPECT_GT (r.bandsUsed, 0);
        }

        for (const auto g : r.gainsDb)
        {
            if (g != 0.0f)
            {
                EXPECT_GE (std::abs (g), c.minCorrection) << g;
            }
        }
    }
}

TEST (EqFit, LeavesNarrowDeepDipsAlone)
{
    struct Case
    {
        const char* what;
        int first;             // first grid index of the dip (grid: 40 Hz x 2^(j/24))
        std::vector<double> depthDb;
        bool listed;
    };

    // Four points = 1/6 octave; seven points (7/24) is still narrow, eight (1/3) is not.
    const Case cases[] = {
        { "1/6 octave at 1 kHz", 110, { -8.0, -10.0, -9.0, -7.0 }, true },
        { "7/24 octave at 1 kHz", 108, { -7.0, -8.0, -9.0, -10.0, -9.0, -8.0, -7.0 }, true },
        { "1/3 octave at 1 kHz", 108, { -7.0, -8.0, -9.0, -10.0, -10.0, -9.0, -8.0, -7.0 }, false },
        { "at the first grid point", 0, { -8.0, -10.0, -9.0, -7.0 }, false },
        { "at the last grid point", 204, { -8.0, -10.0, -9.0, -7.0 }, false },
    };

    // A broad 3 dB deficit around 1 kHz that the fit would fill, with the dip in the middle of it.
    const auto deficit = [] (double f)
    {
        const auto x = std::log2 (f / 1000.0);
        return std::abs (x) < 1.0 ? -1.5 * (1.0 + std::cos (filtertest::pi * x)) : 0.0;
    };

    const auto grid = fitGrid();
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto measured = [&] (double f)
        {
            auto level = 80.0 + deficit (f);
            for (size_t i = 0; i < c.depthDb.size(); ++i)
                if (std::abs (std::log2 (f / grid[static_cast<size_t> (c.first) + i])) < 1e-6)
                    level += c.depthDb[i];
            return level;
        };
        const auto curve = curveOnGrid (measured);
        EQFitSettings settings;
        settings.bandCount = 31;
        const auto r = fitEqToTarget (curve.hz, curve.db, noTarget, noTarget, settings);

        ASSERT_EQ (r.dips.size(), c.listed ? 1u : 0u);
        EXPECT_FLOAT_EQ (r.fromHz, 40.0f); // a dip at either end does not end the range
        if (! c.listed)
            continue;

        // The deepest point, its depth below the (unchanged) level, and the run's width.
        const auto deepest = static_cast<size_t> (std::min_element (c.depthDb.begin(), c.depthDb.end()) - c.depthDb.begin());
        const auto at = grid[static_cast<size_t> (c.first) + deepest];
        EXPECT_NEAR (r.levelOffsetDb, 80.0f, 0.01f);
        EXPECT_FLOAT_EQ (r.dips[0].freqHz, static_cast<float> (at));
        EXPECT_NEAR (r.dips[0].depthDb, -(c.depthDb[deepest] + deficit (at)), 0.01);
        EXPECT_NEAR (r.dips[0].widthOct, static_cast<double> (c.depthDb.size()) / 24.0, 1e-5);

        // The dip and its shoulders do not count in the error (the 3 dB deficit alone is 0.9 dB
        // RMS over the range; a 10 dB dip counted would add about 2 dB).
        EXPECT_LT (r.errorBeforeDb, 1.0f);
        EXPECT_LT (r.errorAfterDb, 0.5f);

        // No band within 1/6 octave of the dip or its two-point shoulders boosts; the deficit
        // around it is filled.
        const auto lo = grid[static_cast<size_t> (c.first) - 2];
        const auto hi = grid[static_cast<size_t> (c.first) + c.depthDb.size() + 1];
        for (size_t k = 0; k < numBands; ++k)
        {
            const auto centre = static_cast<double> (isoThirdOctaveCentres()[k]);
            if (centre > lo / sixthOctave && centre < hi * sixthOctave)
            {
                EXPECT_LE (r.gainsDb[k], 0.0f) << centre;
            }
        }
        size_t firstBlocked = numBands, lastBlocked = 0;
        for (size_t k = 0; k < numBands; ++k)
        {
            const auto centre = static_cast<double> (isoThirdOctaveCentres()[k]);
            if (centre > lo / sixthOctave && centre < hi * sixthOctave)
            {
                firstBlocked = std::min (firstBlocked, k);
                lastBlocked = k;
            }
        }
        ASSERT_LE (firstBlocked, lastBlocked);
        EXPECT_GT (r.gainsDb[firstBlocked - 1], 1.0f);
        EXPECT_GT (r.gainsDb[lastBlocked + 1], 1.0f);
    }
}

TEST (EqFit, GainsAreRoundedToTenthsHalfAwayFromZero)
{
    // With both limits at 0.25 dB, bands pinned at a limit end at exactly +-0.25 before rounding.
    const auto measured = [] (double f) { return 80.0 + 5.0 * std::sin (2.0 * filtertest::pi * std::log2 (f / 40.0) / 1.5); };
    const auto curve = curveOnGrid (measured);
    EQFitSettings settings;
    settings.bandCount = 31;
    settings.minCorrectionDb = 0.1f;
    settings.maxCutDb = 0.25f;
    settings.maxBoostDb = 0.25f;
    const auto r = fitEqToTarget (curve.hz, curve.db, noTarget, noTarget, settings);

    int atPlus = 0, atMinus = 0;
    for (const auto g : r.gainsDb)
    {
        EXPECT_TRUE (isMultipleOfTenth (g)) << g;
        EXPECT_LE (std::abs (g), 0.3f) << g;
        atPlus += g == 0.3f ? 1 : 0;
        atMinus += g == -0.3f ? 1 : 0;
    }
    EXPECT_GT (atPlus, 0);
    EXPECT_GT (atMinus, 0);
    EXPECT_TRUE (r.boostLimited);
}

//==================================================================================================
// The solver on its own

TEST (EqFit, SolverRecoversAchievableGains)
{
    GraphicEqGains wanted {};
    const std::vector<std::pair<size_t, float>> set { { 5, 4.0f }, { 9, -6.0f }, { 12, 2.5f }, { 17, -3.0f }, { 18, -3.0f },
                                                      { 22, 5.0f }, { 26, -8.0f } };
    for (const auto& [k, g] : set)
        wanted[k] = g;

    EqGainSolverState state;
    state.freqsHz = fitGrid();
    state.weights.assign (state.freqsHz.size(), 1.0);
    const EngineEq wantedEq (wanted, 48000.0);
    for (const auto f : state.freqsHz)
        state.desiredDb.push_back (wantedEq.db (f));
    state.lower.fill (-12.0);
    state.upper.fill (12.0);
    for (const size_t k : { 0u, 1u, 2u, 30u })
        state.excluded[k] = true;

    auto bounded = state;
    refineEqGains (state);

    // Bands set to 0 may rest anywhere within +-0.05 dB, where a section is unity and has no effect.
    EXPECT_LT (state.iterations, 30);
    for (size_t k = 0; k < numBands; ++k)
        EXPECT_NEAR (state.gains[k], static_cast<double> (wanted[k]), wanted[k] != 0.0f ? 0.01 : 0.05) << "band " << k;

    // Bounds hold: bands that want more than their bound end on it, and a band is reported pinned
    // only on a bound (the last iteration pins those its gradient pushes outwards).
    bounded.upper.fill (3.0);
    bounded.lower.fill (-5.0);
    refineEqGains (bounded);
    int pinnedCount = 0;
    for (size_t k = 0; k < numBands; ++k)
    {
        EXPECT_GE (bounded.gains[k], -5.0) << k;
        EXPECT_LE (bounded.gains[k], 3.0) << k;
        if (bounded.pinned[k])
        {
            EXPECT_TRUE (bounded.gains[k] == 3.0 || bounded.gains[k] == -5.0) << k;
            ++pinnedCount;
        }
    }
    EXPECT_GT (pinnedCount, 0);
    for (const size_t k : { 5u, 22u })
        EXPECT_DOUBLE_EQ (bounded.gains[k], 3.0) << k;
    for (const size_t k : { 9u, 26u })
        EXPECT_DOUBLE_EQ (bounded.gains[k], -5.0) << k;

    // The reported responses are the bands' at the solution, and they add up to the current curve.
    for (size_t j = 0; j < bounded.freqsHz.size(); j += 37)
    {
        double sum = 0.0;
        for (size_t k = 0; k < numBands; ++k)
        {
            const auto expected = peakingBandResponseDb (static_cast<int> (k), static_cast<float> (bounded.gains[k]), bounded.freqsHz[j], 48000.0);
            EXPECT_DOUBLE_EQ (bounded.bandResponsesDb[k][j], expected);
            sum += expected;
        }
        EXPECT_NEAR (bounded.currentDb[j], sum, 1e-9);
    }

    // Grid vectors that disagree leave the state alone.
    auto broken = state;
    broken.weights.pop_back();
    broken.gains.fill (1.0);
    refineEqGains (broken);
    EXPECT_EQ (broken.gains[0], 1.0);
    EXPECT_EQ (broken.iterations, state.iterations);
}

} // namespace eq_fit_test
