// The swept distortion arithmetic: what a sweep setting plays and records, the analysis's own floor
// and the rating against it on paths of known distortion, and the headline, table and notes.

#include "distortion/readings/SweptDistortionAnalysis.h"

#include "core/HarmonicDistortion.h"
#include "core/LogSweep.h"
#include "core/Utf8.h"

#include <gtest/gtest.h>

#include <cmath>
#include <iostream>
#include <vector>

using namespace SweptDistortion;

namespace
{
    // The sweep as the screen plays it at `amplitude`, through y = x + c2 x^2 + c3 x^3, recorded from
    // its first sample with the half second of decay the capture holds; analysed and rated.
    struct Swept
    {
        DistortionResult raw, rated;
    };

    Swept throughPolynomial (double fs, int lengthMs, float amplitude, double c2, double c3, const SweepFloor& floor)
    {
        const auto sweep = generateLogSweep (fs, lengthMs, sweepStartHz, sweepEndHz);
        std::vector<float> recording (static_cast<size_t> (planSweep (fs, lengthMs).targetSamples), 0.0f);
        for (size_t i = 0; i < sweep.sweep.size(); ++i)
        {
            const double x = static_cast<double> (amplitude * sweep.sweep[i]);
            recording[i] = static_cast<float> (x + c2 * x * x + c3 * x * x * x);
        }

        Swept s;
        s.raw = analyseHarmonicDistortion (computeImpulseResponse (recording, sweep), sweep);
        s.rated = rateAgainstFloor (s.raw, floor);
        return s;
    }

    const SweepFloor& floor2s()
    {
        static const auto floor = measureSweepFloor (48000.0, 2000, sweepStartHz, sweepEndHz);
        return floor;
    }

    DistortionResult resultWithPoints (std::vector<float> freqs, float thd, float rub)
    {
        DistortionResult r;
        r.valid = freqs.size() >= 5;
        r.freqs = freqs;
        r.thdPct.assign (freqs.size(), thd);
        r.rubBuzzPct.assign (freqs.size(), rub);
        for (auto* v : { &r.h2Pct, &r.h3Pct, &r.h4Pct, &r.h5Pct })
            v->assign (freqs.size(), 0.0f);
        r.firstHz = freqs.empty() ? 0.0f : freqs.front();
        r.lastHz = freqs.empty() ? 0.0f : freqs.back();
        r.displayFromHz = r.firstHz;
        return r;
    }

    std::vector<float> octaveGrid (float from, float to)
    {
        std::vector<float> f;
        for (int s = 0;; ++s)
        {
            const float hz = from * std::pow (2.0f, static_cast<float> (s) / 12.0f);
            if (hz > to * 1.0001f)
                break;
            f.push_back (hz);
        }
        return f;
    }
}

TEST (SweepPlan, SamplesTargetAndReserve)
{
    struct Case { double fs; int item; int sweep, target, reserve; };
    const Case cases[] {
        { 48000.0, 2, 96000, 120000, 124096 },
        { 44100.0, 1, 44100, 66150, 70246 },
        { 48000.0, 3, 192000, 216000, 220096 },
        { 48000.0, 0, 48000, 72000, 76096 },    // items clamp to 1..3
        { 48000.0, 7, 192000, 216000, 220096 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.item);
        const auto plan = planSweep (c.fs, lengthMsForItem (c.item));
        EXPECT_EQ (plan.sweepSamples, c.sweep);
        EXPECT_EQ (plan.targetSamples, c.target);
        EXPECT_EQ (plan.reservedSamples, c.reserve);
        EXPECT_EQ (static_cast<int> (generateLogSweep (c.fs, lengthMsForItem (c.item), 20.0, 20000.0).sweep.size()), c.sweep);
    }

    const std::pair<int, float> levels[] { { 1, 0.1f }, { 2, 0.25f }, { 3, 0.5f }, { 0, 0.1f }, { 4, 0.5f } };
    for (const auto& [item, amplitude] : levels)
        EXPECT_EQ (amplitudeForItem (item), amplitude) << item;

    const std::pair<int, int> outputs[] { { 1, -1 }, { 2, 0 }, { 4, 2 }, { 9, 7 } };
    for (const auto& [item, index] : outputs)
        EXPECT_EQ (outputIndexForItem (item), index) << item;

    EXPECT_EQ (captureTimeoutSeconds (2000), 4.0);
    EXPECT_EQ (progressPercent (60000, 120000), 50);
    EXPECT_EQ (progressPercent (130000, 120000), 100);
    EXPECT_EQ (progressPercent (5, 0), 0);
}

TEST (SweepFloor, APerfectPathReadsTheSweepsOwnStartAndNothingAbove)
{
    const auto& floor = floor2s();

    // 12 per octave from 24 Hz to 4 kHz: the 89 candidates, all points for a perfect path.
    ASSERT_EQ (floor.freqs.size(), 89u);
    EXPECT_NEAR (floor.freqs.front(), 24.0f, 1e-3f);
    EXPECT_NEAR (floor.freqs.back(), 4000.0f, 0.1f);

    // The analysis's limit: percent near 24 Hz, falling fast; tiny from 40 Hz up.
    EXPECT_GT (floor.thdAt (24.0f), 1.0f);
    for (size_t i = 0; i < floor.freqs.size(); ++i)
        if (floor.freqs[i] >= 40.0f)
        {
            EXPECT_LT (floor.thdPct[i], 0.3f) << floor.freqs[i];
        }

    EXPECT_TRUE (floor.isFor (48000.0, 2000, 20.0, 20000.0));
    EXPECT_FALSE (floor.isFor (44100.0, 2000, 20.0, 20000.0));
    EXPECT_FALSE (floor.isFor (48000.0, 1000, 20.0, 20000.0));
    EXPECT_EQ (floor.thdAt (10.0f), 0.0f);   // no floor point there
    std::cout << "floor THD % at 24, 30, 36, 40, 100 Hz: " << floor.thdAt (24.0f) << ", " << floor.thdAt (30.2f) << ", "
              << floor.thdAt (35.9f) << ", " << floor.thdAt (40.4f) << ", " << floor.thdAt (100.8f) << "\n";
}

TEST (SweepFloor, RatingKeepsRealDistortionAndDropsTheSweepsOwn)
{
    // A linear path (only a gain): read as it stands, its worst point is the sweep's start; rated,
    // there is no distortion anywhere.
    const auto linear = throughPolynomial (48000.0, 2000, 0.5f, 0.0, 0.0, floor2s());
    ASSERT_TRUE (linear.raw.valid);
    EXPECT_LT (linear.raw.worstThdHz, 30.0f);
    EXPECT_GT (linear.raw.worstThdPct, 1.0f);
    EXPECT_EQ (linear.rated.worstThdPct, 0.0f);
    EXPECT_EQ (linear.rated.worstThdHz, 0.0f);
    EXPECT_EQ (linear.rated.worstRubPct, 0.0f);
    // The record keeps every point but no reading of one: the sweep's start is marked unrated, the
    // rest is within the noise. Rated again, it rates the same.
    EXPECT_EQ (linear.rated.freqs, linear.raw.freqs);
    EXPECT_EQ (linear.rated.noiseThdPct, linear.raw.noiseThdPct);
    for (size_t i = 0; i < linear.rated.freqs.size(); ++i)
    {
        const bool unrated = std::isnan (ratedThdAt (linear.raw, floor2s(), i));
        EXPECT_EQ (linear.rated.thdPct[i], unrated ? Session::SweptDistortion::unratedMark : 0.0f) << linear.rated.freqs[i];
        EXPECT_EQ (linear.rated.h2Pct[i], linear.rated.thdPct[i]) << linear.rated.freqs[i];
        EXPECT_LE (linear.rated.rubBuzzPct[i], 0.0f) << linear.rated.freqs[i];
    }
    EXPECT_TRUE (std::isnan (ratedThdAt (linear.rated, floor2s(), 0)));
    EXPECT_TRUE (std::isnan (ratedRubAt (linear.rated, floor2s(), 0)));
    EXPECT_FALSE (headlineText (linear.rated).contains ("%"));
    for (const auto& row : juce::StringArray::fromLines (tableText (linear.rated, floor2s())))
        if (! row.startsWith ("Hz"))
        {
            EXPECT_FALSE (row.containsAnyOf ("123456789")) << row;   // 0.00 or "-" only
        }

    // y = x + 0.05 x^2 + 0.02 x^3 at -6 dBFS: 1.252 % from 40 Hz up, the worst point among them.
    const auto poly = throughPolynomial (48000.0, 2000, 0.5f, 0.05, 0.02, floor2s());
    ASSERT_TRUE (poly.raw.valid);
    for (size_t i = 0; i < poly.rated.freqs.size(); ++i)
        if (poly.rated.freqs[i] >= 100.0f)
        {
            EXPECT_NEAR (poly.rated.thdPct[i], 1.252f, 0.02f) << poly.rated.freqs[i];
            EXPECT_NEAR (poly.rated.h2Pct[i], 1.245f, 0.02f) << poly.rated.freqs[i];
        }
    // Below 40 Hz the sweep's start adds to the reading in amplitude (2.4 % at 30 Hz over a floor of
    // 1.05 %): those points are unrated, and the worst point reads the closed form.
    EXPECT_GE (poly.rated.worstThdPct, 1.25f);
    EXPECT_NEAR (poly.rated.worstThdPct, 1.252f, 0.1252f);
    for (size_t i = 0; i < poly.rated.freqs.size(); ++i)
        if (poly.rated.freqs[i] < 32.0f)
        {
            EXPECT_TRUE (std::isnan (ratedThdAt (poly.rated, floor2s(), i))) << poly.rated.freqs[i];
        }
    EXPECT_TRUE (aboveFloor (poly.rated.worstThdPct, thdFloorAt (poly.rated, floor2s(), poly.rated.worstThdHz)));
    std::cout << "y = x + 0.05x^2 + 0.02x^3, -6 dBFS: worst " << poly.rated.worstThdPct << " % at " << poly.rated.worstThdHz << " Hz\n";
    for (size_t i = 0; i < poly.rated.freqs.size(); ++i)
        if (poly.rated.freqs[i] >= 40.0f)
        {
            EXPECT_TRUE (aboveFloor (poly.rated.thdPct[i], thdFloorAt (poly.rated, floor2s(), poly.rated.freqs[i]))) << poly.rated.freqs[i];
        }

    const auto table = juce::StringArray::fromLines (tableText (poly.rated, floor2s()));
    EXPECT_EQ (table[1].substring (0, 15), "THD%   " + padCell (table[1].substring (7, 15).trim()));
    EXPECT_EQ (table[1].substring (15), padCell ("1.25")
                         + padCell ("1.25") + padCell ("1.25") + padCell ("1.25") + padCell ("1.25") + padCell ("1.25") + padCell ("1.25"))
        << table[1];
    EXPECT_EQ (table[1].substring (7, 15).trim(), "-");   // 31 Hz: the sweep's start
    EXPECT_EQ (table[2], "Rub%   " + padCell ("-") + padCell ("0.00") + padCell ("0.00") + padCell ("0.00") + padCell ("0.00")
                         + padCell ("0.00") + padCell ("0.00") + padCell ("0.00"))
        << table[2];
    const auto again = rateAgainstFloor (poly.rated, floor2s());
    EXPECT_EQ (tableText (again, floor2s()), tableText (poly.rated, floor2s()));
    EXPECT_EQ (again.worstThdPct, poly.rated.worstThdPct);
    EXPECT_EQ (again.worstThdHz, poly.rated.worstThdHz);

    // A strong second harmonic (15 %) stands far above the floor even at 24 Hz.
    const auto strong = throughPolynomial (48000.0, 2000, 0.5f, 0.6, 0.0, floor2s());
    ASSERT_TRUE (strong.raw.valid);
    ASSERT_NEAR (strong.rated.freqs.front(), 24.0f, 1e-3f);
    EXPECT_NEAR (strong.rated.thdPct.back(), 15.0f, 0.3f);
    EXPECT_GT (strong.raw.thdPct.front(), 12.0f);
    EXPECT_TRUE (aboveFloor (strong.raw.thdPct.front(), thdFloorAt (strong.rated, floor2s(), 24.0f)));
    EXPECT_GT (strong.rated.worstThdPct, 15.0f);
    EXPECT_NEAR (strong.rated.worstThdPct, 15.0f, 1.5f);   // not the sweep's start added to it
}

// The take's own noise floor limits the rating as the perfect path's reading does: a reading under
// twice either is the measurement's limit, shown as 0.00 and never the worst point; above it the
// floor's power is taken out.
TEST (SweepFloor, TheNoiseFloorOfTheTakeLimitsTheRatingToo)
{
    auto r = resultWithPoints (octaveGrid (100.0f, 4000.0f), 2.0f, 0.5f);
    r.thdPct[30] = 3.5f;   // one point clear of a noise floor of 1.5 %
    r.noiseFloorPct = 1.5f;

    const auto rated = rateAgainstFloor (r, {});
    EXPECT_FLOAT_EQ (rated.worstThdPct, std::sqrt (3.5f * 3.5f - 1.5f * 1.5f));   // the floor's power taken out
    EXPECT_EQ (rated.worstThdHz, r.freqs[30]);
    EXPECT_EQ (rated.worstRubPct, 0.0f);
    EXPECT_EQ (rated.worstRubHz, 0.0f);

    const auto rows = juce::StringArray::fromLines (tableText (rated, {}));
    EXPECT_EQ (rows[1], "THD%   " + juce::String::repeatedString (padCell ("-"), 2) + juce::String::repeatedString (padCell ("0.00"), 6));

    // Worst values only from the rated band and never above 100 %.
    auto band = resultWithPoints (octaveGrid (100.0f, 4000.0f), 1.0f, 0.0f);
    band.thdPct[2] = 50.0f;      // below displayFromHz
    band.thdPct[40] = 150.0f;    // not believable
    band.thdPct[50] = 7.0f;
    band.displayFromHz = band.freqs[10];
    EXPECT_EQ (rateAgainstFloor (band, {}).worstThdPct, 7.0f);
}

// Rub & buzz sums many orders' windows and its noise window holds few: a reading clear of its own
// window is stated only where it also clears the most the take's noise can be anywhere (four times
// the printed floor, by the same margin of two). Printed floor 0.025 %, the rub window's noise 0.02 %.
TEST (SweepFloor, RubAndBuzzClearsTheMostTheTakesNoiseCanBe)
{
    struct Case
    {
        float rub;
        bool stated;
    };
    const Case cases[] = { { 0.05f, false }, { 0.19f, false }, { 0.21f, true }, { 1.5f, true } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.rub);
        auto r = resultWithPoints (octaveGrid (100.0f, 4000.0f), 4.0f, 0.0f);
        r.noiseFloorPct = 0.025f;
        r.rubBuzzPct[20] = c.rub;
        r.noiseRubPct.assign (r.freqs.size(), 0.02f);

        const auto rated = rateAgainstFloor (r, {});
        if (c.stated)
        {
            EXPECT_NEAR (rated.worstRubPct, std::sqrt (c.rub * c.rub - 0.025f * 0.025f), 1e-4f);
            EXPECT_EQ (rated.worstRubHz, r.freqs[20]);
        }
        else
        {
            EXPECT_EQ (rated.worstRubPct, 0.0f);
            EXPECT_EQ (rated.rubBuzzPct[20], 0.0f);
        }
    }
}

TEST (SweptTexts, HeadlineTableAndNotes)
{
    DistortionResult r;
    r.worstThdPct = 1.2516f;
    r.worstThdHz = 125.9f;
    EXPECT_EQ (headlineText (r), u8 ("최대 THD (사용 대역) 1.25% @ 126 Hz"));
    r.worstRubPct = 0.5f;
    r.worstRubHz = 2000.0f;
    EXPECT_EQ (headlineText (r), u8 ("최대 THD (사용 대역) 1.25% @ 126 Hz      Rub&Buzz 0.50% @ 2 kHz"));
    r.worstThdPct = r.worstThdHz = 0.0f;   // only the high orders clear of the limit
    EXPECT_EQ (headlineText (r), u8 ("최대 THD (사용 대역) 측정 한계 이하      Rub&Buzz 0.50% @ 2 kHz"));

    // Points every semitone from 40 Hz: 31.5 Hz has none within a quarter (40 - 31.5 >= 7.875), and
    // displayFromHz 100 blanks 63 Hz.
    auto t = resultWithPoints (octaveGrid (40.0f, 4000.0f), 2.0f, 0.25f);
    t.displayFromHz = 100.0f;
    EXPECT_EQ (tableText (t, {}),
               juce::String ("Hz     ") + "    31.5      63     125     250     500      1k      2k      4k\n"
               + "THD%   " + "       -       -    2.00    2.00    2.00    2.00    2.00    2.00\n"
               + "Rub%   " + "       -       -    0.25    0.25    0.25    0.25    0.25    0.25");

    const auto empty = juce::StringArray::fromLines (tableText ({}, {}));
    EXPECT_EQ (empty[1], "THD%   " + juce::String::repeatedString (padCell ("-"), 8));
    EXPECT_EQ (empty[2], "Rub%   " + juce::String::repeatedString (padCell ("-"), 8));
    EXPECT_EQ (padCell ("123456789"), "123456789");   // longer texts stay whole

    const auto note = u8 ("※ 고차 왜율이 높습니다");
    struct Case { float rub, thd; bool noted; };
    const Case cases[] { { 1.5f, 2.0f, true }, { 1.5f, 4.0f, false }, { 1.0f, 1.5f, false }, { 0.9f, 0.5f, false } };
    for (const auto& c : cases)
    {
        DistortionResult n;
        n.worstRubPct = c.rub;
        n.worstThdPct = c.thd;
        EXPECT_EQ (notesText (n).contains (note), c.noted) << c.rub << " / " << c.thd;
    }

    DistortionResult n;
    n.displayFromHz = 40.3f;
    n.firstHz = 24.0f;
    n.lastHz = 4000.0f;
    n.noiseFloorPct = 0.0123f;
    EXPECT_EQ (notesText (n),
               u8 ("대표값 기준 대역 40.3 Hz 이상 (유닛이 제 출력을 내는 구간)\n표시 구간 24 Hz ~ 4 kHz   (기본파가 주변 소음보다 12 dB 이상 높은 구간만 표시합니다 — 스피커가 내지 못하는 대역에서는 왜율 비율 자체가 의미를 잃습니다)\n측정 노이즈 플로어 0.01% — 이보다 낮은 값은 측정 한계입니다."));
}
