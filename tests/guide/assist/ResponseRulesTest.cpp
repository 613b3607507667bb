/*
 * The tests work upwards through the analysis: first the routines that resample a take, smooth it
 * and find stretches of deviation, then the choices made among such stretches, and last the
 * finished items with their Korean wording. Curve tests call the routines directly on small arrays
 * whose answers are known in closed form. Rule tests mostly hand runCases a table in which each
 * row has a name, a function that changes a context, the rule ids concerned and the items
 * expected. The helper functions return such context-changing functions, so a row can run one and
 * then override a field. Many rows sit exactly on a threshold or just beside it, so the numbers
 * must not be rounded or tidied.
 */
#include "AssistTestSupport.h"
#include "guide/assist/AssistRules.h"

#include <cmath>

// Rules 17 to 27 and their curve routines. The response rules read curves built in closed form:
// flat takes with a Gaussian dip or bump (in dB, over log frequency) of known depth, width and
// centre, placed on or between points of the 1/48-octave grid from 30 Hz.

using namespace AssistTest;

namespace
{
    using Context = AutoFlow::Context;

    // The grid point nearest to hz, or the midpoint after it (a symmetric bump then covers an even
    // number of points).
    double gridPoint (double hz, double offset = 0.0)
    {
        // Rounds to a whole number of 1/48-octave steps above 30 Hz. For 2500 Hz, 48 * log2(2500 /
        // 30) is 306.28, so step 306 gives about 2490 Hz, which is why the expected texts say 2.49
        // kHz. An offset of 0.5 gives about 2508 Hz, halfway in log frequency to step 307.
        return 30.0 * std::pow (2.0, (std::round (48.0 * std::log2 (hz / 30.0)) + offset) / 48.0);
    }

    // A take of 2^16 + 1 bins at 48 kHz reading 0 dB but for a Gaussian of amplitude amp dB and
    // standard deviation sigma octaves about centre.
    Session::Measurement shaped (const char* id, double centre, double amp, double sigma, size_t bins = 65537, double fs = 48000.0)
    {
        auto m = take (id, 1.0f);
        m.sampleRate = fs;
        m.magDb.resize (bins);
        // The bins run from 0 Hz to half the sample rate inclusive, so there is one interval fewer
        // than there are bins: 24000 / 65536 is about 0.366 Hz by default. The count must be at
        // least 2 for this division.
        const double binHz = fs / 2.0 / static_cast<double> (bins - 1);
        for (size_t k = 0; k < bins; ++k)
        {
            // The floor of 1 Hz keeps the logarithm finite for the bin at 0 Hz. The distance x is
            // in octaves, so sigma is too, and the shape is symmetric on the log grid rather than
            // in hertz.
            const double x = std::log2 (std::max (1.0, static_cast<double> (k) * binHz) / centre);
            m.magDb[k] = static_cast<float> (amp * std::exp (-x * x / (2.0 * sigma * sigma)));
        }
        return m;
    }

    // A constant level is its own power mean, so resampling should return it whatever the rate,
    // bin count or window. The default of -3 dB differs from 0, so a result that lost the level
    // would show.
    Session::Measurement flat (const char* id, double fs, size_t bins, float db = -3.0f)
    {
        auto m = take (id, 1.0f);
        m.sampleRate = fs;
        m.magDb.assign (bins, db);
        return m;
    }

    // Returns a pointer into the given list, so it holds only as long as that list does. With
    // several items of one id the earliest wins, and null means the rule reported nothing.
    const Assist::Item* first (const std::vector<Assist::Item>& items, const char* id)
    {
        for (const auto& i : items)
            if (i.id == id)
                return &i;
        return nullptr;
    }
}

// The count follows from 48 * log2(16000 / 30) = 434.8: steps 0 to 434 fit, which makes 435
// points, the last near 15.8 kHz. All three rates give the same count because even 0.45 * 44100 =
// 19845 Hz lies above the 16 kHz limit.
TEST (AssistCurves, LogGridHas435PointsAtEveryRate)
{
    for (const double fs : { 44100.0, 48000.0, 96000.0 })
    {
        const auto c = Assist::resampleLog (flat ("a", fs, 8193), 30.0, 16000.0);
        ASSERT_EQ (c.freqs.size(), 435u) << fs;
        ASSERT_EQ (c.levels.size(), 435u);
        EXPECT_DOUBLE_EQ (c.freqs.front(), 30.0);
        // Forty-eight steps make one octave, so this point pins the spacing as well as the start.
        EXPECT_NEAR (c.freqs[48], 60.0, 1e-9);
        EXPECT_LE (c.freqs.back(), 16000.0);
        for (const auto level : c.levels)
            EXPECT_NEAR (level, -3.0, 1e-9);
    }
    // 0.45 of a 22.05 kHz rate caps the grid below 16 kHz.
    EXPECT_LT (Assist::resampleLog (flat ("a", 22050.0, 8193), 30.0, 16000.0).freqs.back(), 0.45 * 22050.0);

    // Each refusal changes one argument of a call that otherwise works: too few bins, a rate of
    // zero, a lower limit of zero, then limits in the wrong order. An empty curve is the way
    // failure is reported, so callers have to check for it.
    EXPECT_TRUE (Assist::resampleLog (flat ("a", 48000.0, 63), 30.0, 16000.0).freqs.empty());
    EXPECT_TRUE (Assist::resampleLog (flat ("a", 0.0, 8193), 30.0, 16000.0).freqs.empty());
    EXPECT_TRUE (Assist::resampleLog (flat ("a", 48000.0, 8193), 0.0, 16000.0).freqs.empty());
    EXPECT_TRUE (Assist::resampleLog (flat ("a", 48000.0, 8193), 20000.0, 16000.0).freqs.empty());
    // A crafted rate far too small or too large gives a curve or nothing, never a bad index.
    EXPECT_TRUE (Assist::resampleLog (flat ("a", 1.0e-300, 8193), 30.0, 16000.0).freqs.empty());
    // At this rate one bin is far wider than the whole grid, so every grid frequency falls within
    // the first bin interval. The upper limit is still 16 kHz, hence the usual 435 points.
    EXPECT_EQ (Assist::resampleLog (flat ("a", 1.0e300, 8193), 30.0, 16000.0).freqs.size(), 435u);
}

TEST (AssistCurves, EachPointIsThePowerMeanOfItsWindow)
{
    // Power rising in proportion to frequency: a window symmetric in log frequency reads the power
    // at its centre, less than a bin's worth of difference at 30 Hz.
    auto m = flat ("a", 48000.0, 65537);
    const double binHz = 24000.0 / 65536.0;
    // Bin 0 is given the value of bin 1, since a level proportional to frequency would be minus
    // infinity there. It lies well below the 30 Hz start of the grid.
    for (size_t k = 0; k < m.magDb.size(); ++k)
        m.magDb[k] = static_cast<float> (10.0 * std::log10 (std::max (binHz, static_cast<double> (k) * binHz) / 1000.0));
    const auto c = Assist::resampleLog (m, 30.0, 16000.0);
    // The looser tolerance covers the first octave, where bins are coarse against the window: at
    // 30 Hz one bin of 0.366 Hz is a change of about 0.05 dB. From 60 Hz up the error has to stay
    // within 0.01 dB.
    for (size_t i = 0; i < c.freqs.size(); i += 6)
        EXPECT_NEAR (c.levels[i], 10.0 * std::log10 (c.freqs[i] / 1000.0), i < 48 ? 0.1 : 0.01) << c.freqs[i];
}

// A width is split evenly about the centre point: 0.5 octave is 24 steps, so 12 on each side and
// 25 points in all. A third of an octave is 16 steps, so 8 on each side and 17 points.
TEST (AssistCurves, SmoothingAveragesTwelvePointsEachSideForHalfAnOctaveAndEightForAThird)
{
    // One point at 0 dB among -200 dB: it reaches exactly the points within the window.
    std::vector<double> spike (100, -200.0);
    spike[50] = 0.0;
    const std::pair<double, size_t> widths[] { { 0.5, 12 }, { 1.0 / 3.0, 8 } };
    for (const auto& [width, half] : widths)
    {
        const auto s = Assist::smoothOctave (spike, width);
        ASSERT_EQ (s.size(), spike.size());
        // The average is of power, not of decibels. One point of power 1 among 25 gives 10 *
        // log10(1 / 25) = -13.98 dB, and among 17 gives -12.30 dB. The others carry a power of
        // 1e-20 and vanish within the tolerance, whereas a mean of the dB values would read about
        // -192.
        const double inside = 10.0 * std::log10 (1.0 / static_cast<double> (2 * half + 1));
        EXPECT_NEAR (s[50 + half], inside, 1e-9) << width;
        EXPECT_NEAR (s[50 - half], inside, 1e-9);
        // One step beyond the window the spike must have no influence, so the level stays near
        // -200 dB. Together with the checks above this fixes the half-width exactly on both sides.
        EXPECT_LT (s[50 + half + 1], -150.0);
        EXPECT_LT (s[50 - half - 1], -150.0);
    }
    // Fewer points at the ends.
    std::vector<double> edge (30, -200.0);
    // The window is cut off at the start of the array and the divisor shrinks with it: point 0
    // averages itself and 12 neighbours, so 1 / 13 gives -11.14 dB. Padding or a fixed divisor of
    // 25 would give a different level.
    edge[0] = 0.0;
    EXPECT_NEAR (Assist::smoothOctave (edge, 0.5)[0], 10.0 * std::log10 (1.0 / 13.0), 1e-9);
    EXPECT_TRUE (Assist::smoothOctave ({}, 0.5).empty());
    const auto alone = Assist::smoothOctave ({ 1.0, 2.0 }, 0.0);   // no neighbours: each point itself
    EXPECT_NEAR (alone[0], 1.0, 1e-12);
    EXPECT_NEAR (alone[1], 2.0, 1e-12);
}

TEST (AssistCurves, StretchesAndTheRulesChoices)
{
    Assist::Curve c;
    for (int i = 0; i < 200; ++i)
        c.freqs.push_back (100.0 * std::pow (2.0, i / 48.0));
    // The levels stay at zero because the deviations are passed to the search as a separate list.
    // That list must have one value for each frequency, hence 200 in both.
    c.levels.assign (200, 0.0);

    // A stretch of n points below -3.1 dB at from, its extreme (first of equal values) at from + 2.
    const auto dips = [&] (std::vector<std::pair<int, int>> stretches, double depth)
    {
        std::vector<double> r (200, 0.0);
        // The filler of -3.1 dB lies just past the 3 dB limit used below, so it extends a stretch
        // without becoming its extreme. Two neighbouring points get the full depth to create the
        // tie. A stretch of one point never reaches them and keeps -3.1.
        for (const auto& [from, n] : stretches)
            for (int i = from; i < from + n; ++i)
                r[static_cast<size_t> (i)] = i == from + 2 || i == from + 3 ? depth : -3.1;
        return r;
    };
    // Width counts the points, not the distance between the outer two: 16 points make 16 / 48 =
    // 0.333 octave and 17 make 0.354. The tie at indices 12 and 13 resolves to 12, and a single
    // point has a width of one step, not zero.
    const auto found = Assist::findBroadDeviations (c, dips ({ { 10, 16 }, { 40, 17 }, { 70, 1 } }, -8.0), 0.0, 1.0e9, 3.0, -1);
    ASSERT_EQ (found.size(), 3u);
    EXPECT_DOUBLE_EQ (found[0].freq, c.freqs[12]);
    EXPECT_DOUBLE_EQ (found[0].deltaDb, -8.0);
    EXPECT_NEAR (found[0].widthOct, 0.333, 5e-4);
    EXPECT_NEAR (found[1].widthOct, 0.354, 5e-4);
    EXPECT_DOUBLE_EQ (found[2].widthOct, 1.0 / 48.0);   // the one point at 70 is its own extreme: -3.1
    // Limits: a stretch starts only inside fmin..fmax and ends at fmax; the sign chooses the side.
    EXPECT_EQ (Assist::findBroadDeviations (c, dips ({ { 10, 16 } }, -8.0), c.freqs[11], 1.0e9, 3.0, -1).size(), 1u);
    // The stretch covers indices 10 to 25, but the upper limit sits at index 19. Indices 10 to 19
    // remain, the limit included, which is 10 points.
    EXPECT_NEAR (Assist::findBroadDeviations (c, dips ({ { 10, 16 } }, -8.0), 0.0, c.freqs[19], 3.0, -1)[0].widthOct, 10.0 / 48.0, 1e-12);
    EXPECT_TRUE (Assist::findBroadDeviations (c, dips ({ { 10, 16 } }, -8.0), 0.0, 1.0e9, 3.0, +1).empty());
    // A deviation of exactly the limit does not count, so a curve lying at -3.0 dB throughout has
    // no stretch at all.
    EXPECT_TRUE (Assist::findBroadDeviations (c, std::vector<double> (200, -3.0), 0.0, 1.0e9, 3.0, -1).empty());

    // Each choice sees the stretches its own search yields: dips for rules 18 and 20, peaks for 19.
    using Pick = bool (*) (const std::vector<Assist::Deviation>&, Assist::Deviation&);
    struct Row
    {
        const char* what;
        Pick pick;
        std::vector<Assist::Deviation> deviations;
        bool picked;
        double chosen;
    };
    // Widths are built as multiples of 1/48 because that is what the search yields. Neighbouring
    // values straddle each limit: narrow dips go up to 16 points, broad peaks start at 16 and
    // broad dips at 24, so a limit moved by one point changes a row.
    const double w15 = 15.0 / 48.0, w16 = 16.0 / 48.0, w17 = 17.0 / 48.0, w23 = 23.0 / 48.0, w24 = 24.0 / 48.0;
    const Pick narrow = Assist::Rules::pickNarrowDip, peak = Assist::Rules::pickBroadPeak, broad = Assist::Rules::pickBroadDip;
    // Width is tested before depth decides: the -12 dB dip of 17 points loses to the -7 dB one
    // because it is no candidate for the narrow rule. In the same way a 9 dB peak of 15 points
    // gives way to a 6 dB peak of 16.
    const Row rows[] {
        { "a dip of exactly -5 dB", narrow, { { 1000.0, -5.0, w16 } }, false, 0.0 },
        { "a dip of -5.1 dB, 16 points", narrow, { { 1000.0, -5.1, w16 } }, true, -5.1 },
        { "a dip of -9 dB, 17 points", narrow, { { 1000.0, -9.0, w17 } }, false, 0.0 },
        { "the deepest narrow dip", narrow, { { 500.0, -6.0, w16 }, { 600.0, -7.0, 0.1 }, { 650.0, -12.0, w17 } }, true, -7.0 },
        { "a peak of 15 points", peak, { { 1000.0, 4.0, w15 } }, false, 0.0 },
        { "a peak of 16 points", peak, { { 1000.0, 4.0, w16 } }, true, 4.0 },
        { "the highest broad peak", peak, { { 1000.0, 4.0, w24 }, { 2000.0, 6.0, w16 }, { 3000.0, 9.0, w15 } }, true, 6.0 },
        { "a broad dip of 23 points", broad, { { 1000.0, -9.0, w23 } }, false, 0.0 },
        { "a broad dip of 24 points", broad, { { 1000.0, -4.0, w24 }, { 2000.0, -3.5, 1.0 } }, true, -4.0 },
    };
    for (const auto& r : rows)
    {
        Assist::Deviation chosen;
        EXPECT_EQ (r.pick (r.deviations, chosen), r.picked) << r.what;
        // The chosen deviation is compared only after a successful pick; on failure the tests
        // demand nothing of its content.
        if (r.picked)
        {
            EXPECT_EQ (chosen.deltaDb, r.chosen) << r.what;
        }
    }
    Assist::Deviation equal;
    // Equal depths keep the earlier entry, so the lower frequency is reported when the list is in
    // ascending order.
    ASSERT_TRUE (Assist::Rules::pickNarrowDip ({ { 600.0, -7.0, 0.1 }, { 700.0, -7.0, 0.1 } }, equal));
    EXPECT_EQ (equal.freq, 600.0);
}

TEST (AssistResponseRules, UnitsCancellingAtTheirCrossover)
{
    const auto pair = [] (const char* a, bool aPositive, const char* b, bool bPositive)
    {
        // The returned function runs after this helper has ended, so it captures by value;
        // references to the parameters would dangle.
        return [=] (Context& c)
        {
            auto ma = take (a, 1.0f), mb = take (b, 1.0f);
            ma.polarityPositive = aPositive;
            mb.polarityPositive = bPositive;
            // The first unit named goes to index 0 and the second to index 1, which is why later
            // rows use edit (1) to change the second. Most rows name the tweeter first, so the
            // order in the expected text has to come from the rule and not from the list.
            c.session.channels = { ma, mb };
        };
    };
    const auto crossovers = [] (std::function<void (Context&)> setUp, float lpOfMw, float hpOfTw)
    {
        return [=] (Context& c)
        {
            setUp (c);
            // Going by the parameter names, the first two values are the high-pass and low-pass
            // frequencies in Hz. The midwoofer's low-pass and the tweeter's high-pass are the pair
            // compared; the tweeter's own low-pass is left at 0.
            c.crossovers["fl_mw"] = { 60.0f, lpOfMw, 24, 24, 0, 0 };
            c.crossovers["fl_tw"] = { hpOfTw, 0.0f, 24, 24, 0, 0 };
        };
    };
    runCases ({
        // The driver types' defaults (2000 and 2500 Hz) say the units meet; no crossover was set, so no
        // frequency is quoted.
        { "woofer and tweeter of one side without crossovers: once, woofer first, no frequency",
          pair ("fl_tw", true, "fl_wf", false), { "xover_polarity" },
          { { "xover_polarity", 7, "FL Woofer와 FL Tweeter가 만나는 대역에서 상쇄돼요",
              { { "FL Woofer 반대", true }, { "FL Tweeter 정상", false }, { "크로스오버 미설정", true } } } } },
        { "the woofer's low-pass set, the tweeter's not",
          [&] (Context& c) { pair ("fl_tw", true, "fl_wf", false) (c); c.crossovers["fl_wf"] = { 50.0f, 2000.0f, 24, 24, 0, 0 }; }, { "xover_polarity" },
          { { "xover_polarity", 7, "FL Woofer와 FL Tweeter가 만나는 대역에서 상쇄돼요",
              { { "FL Woofer 반대", true }, { "FL Tweeter 정상", false }, { "크로스오버 미설정", true } } } } },
        { "both set at 2000 and 2500 Hz: they meet at 2.2 kHz",
          [&] (Context& c)
          {
              pair ("fl_tw", true, "fl_wf", false) (c);
              // The meeting frequency is the geometric mean of the two filters: sqrt(2000 * 2500)
              // = 2236 Hz, shown as 2.24 kHz. In the same way 1430 and 1000 Hz meet at 1196 Hz,
              // shown as 1.2 kHz.
              c.crossovers["fl_wf"] = { 50.0f, 2000.0f, 24, 24, 0, 0 };
              c.crossovers["fl_tw"] = { 2500.0f, 0.0f, 24, 24, 0, 0 };
          }, { "xover_polarity" },
          { { "xover_polarity", 7, "FL Woofer와 FL Tweeter가 2.24 kHz 부근에서 상쇄돼요",
              { { "FL Woofer 반대", true }, { "FL Tweeter 정상", false }, { "크로스오버 2.24 kHz", false } } } } },
        { "1430 Hz against 1000 Hz meet (the single-precision ratio just below 1.43)",
          crossovers (pair ("fl_mw", true, "fl_tw", false), 1430.0f, 1000.0f), { "xover_polarity" },
          { { "xover_polarity", 7, "FL Midwoofer와 FL Tweeter가 1.2 kHz 부근에서 상쇄돼요",
              { { "FL Midwoofer 정상", false }, { "FL Tweeter 반대", true }, { "크로스오버 1.2 kHz", false } } } } },
        { "700 Hz against 1000 Hz do not (just below 0.7)", crossovers (pair ("fl_mw", true, "fl_tw", false), 700.0f, 1000.0f), { "xover_polarity" }, {} },
        { "the same polarity", pair ("fl_tw", false, "fl_wf", false), { "xover_polarity" }, {} },
        { "one polarity undecided",
          [&] (Context& c) { pair ("fl_tw", true, "fl_wf", false) (c); c.session.channels.edit (1).polarityCertain = false; }, { "xover_polarity" }, {} },
        { "one without a result",
          [&] (Context& c) { pair ("fl_tw", true, "fl_wf", false) (c); c.session.channels.edit (1).delayMs = 0.0f; }, { "xover_polarity" }, {} },
        { "left and right never pair", pair ("fr_tw", true, "fl_wf", false), { "xover_polarity" }, {} },
        { "a unit unknown to the catalogue has no side", pair ("tw_x", true, "wf_x", false), { "xover_polarity" }, {} },
    });
}

TEST (AssistResponseRules, NarrowDipsThatEqMustNotFill)
{
    // Centred on a grid point, the dip has a single deepest point. Smoothing spreads part of the
    // dip into its own reference, so -8 dB reads as -7.1 dB, and three points of 1/48 octave print
    // as 0.06. A dip of -5 dB loses depth likewise and no longer passes the -5 dB limit.
    const double centre = gridPoint (2500.0);
    runCases ({
        { "a narrow dip at 2.5 kHz",
          [&] (Context& c) { c.session.channels = { shaped ("unit", centre, -8.0, 0.03) }; }, { "narrow_dip" },
          { { "narrow_dip", 5, "unit 2.49 kHz 딥은 EQ로 채우지 마세요", { { "2.49 kHz −7.1 dB · 폭 0.06 oct", true } } } } },
        { "a dip too shallow against its own smoothing",
          [&] (Context& c) { c.session.channels = { shaped ("unit", centre, -5.0, 0.03) }; }, { "narrow_dip" }, {} },
        { "a dip outside the unit's band (a tweeter's high-pass at 2500 Hz judges from 3500 Hz)",
          [&] (Context& c) { c.session.channels = { shaped ("fl_tw", centre, -8.0, 0.03) }; }, { "narrow_dip" }, {} },
        { "below 80 Hz whatever the band",
          [&] (Context& c) { c.session.channels = { shaped ("unit", gridPoint (60.0), -12.0, 0.03) }; }, { "narrow_dip" }, {} },
        { "four channels, three reported",
          [&] (Context& c) { c.session.channels = { shaped ("u1", centre, -8.0, 0.03), shaped ("u2", gridPoint (400.0), -8.0, 0.03),
                                                    shaped ("u3", centre, -8.0, 0.03), shaped ("u4", centre, -8.0, 0.03) }; },
          { "narrow_dip" },
          { { "narrow_dip", 5, "u1 2.49 kHz 딥은 EQ로 채우지 마세요", { { "2.49 kHz −7.1 dB · 폭 0.06 oct", true } } },
            { "narrow_dip", 5, "u2 398 Hz 딥은 EQ로 채우지 마세요", { { "398 Hz −7.1 dB · 폭 0.06 oct", true } } },
            { "narrow_dip", 5, "u3 2.49 kHz 딥은 EQ로 채우지 마세요", { { "2.49 kHz −7.1 dB · 폭 0.06 oct", true } } } } },
    });
}

TEST (AssistResponseRules, BroadPeaksAndDipsAgainstTheTarget)
{
    // Centred between points 306 and 307, the shape peaks equally at about 2490 and 2526 Hz, and
    // the first is named. The even symmetry also lets it cover exactly 24 points, the half octave
    // at which a broad dip starts to count.
    const double between = gridPoint (2500.0, 0.5);
    // The inner function takes copies of the amplitude and width because it outlives the call that
    // made it.
    const auto peakOf = [&] (double amp, double sigma) { return [=] (Context& c) { c.session.channels = { shaped ("unit", between, amp, sigma) }; }; };
    runCases ({
        { "+4.3 dB, half an octave at 2.5 kHz", peakOf (4.6, 0.27), { "broad_peak", "broad_dip", "narrow_dip" },
          { { "broad_peak", 4, "unit 2.49 kHz 봉우리는 EQ로 줄이기 좋아요", { { "2.49 kHz +4.3 dB · 목표 대비", false }, { "폭 0.50 oct", false } } } } },
        { "no target, no judgement", [&] (Context& c) { peakOf (4.6, 0.27) (c); c.targetFreqs = { 1000.0f }; c.targetDb = { 0.0f }; },
          { "broad_peak", "broad_dip" }, {} },
        { "a broad dip of exactly half an octave", peakOf (-5.0, 0.27), { "broad_peak", "broad_dip" },
          { { "broad_dip", 3, "unit 2.49 kHz 대역이 목표보다 낮아요", { { "2.49 kHz −4.7 dB · 목표 대비", true }, { "폭 0.50 oct", false } } } } },
        { "four peaks, three reported; four dips, two",
          [&] (Context& c) { for (const auto* id : { "p1", "p2", "p3", "p4" }) c.session.channels.push_back (shaped (id, between, 4.6, 0.27));
                             // The peaks and dips have separate limits of three and two. The
                             // survivors are the earliest channels, p1 to p3 and d1 to d2, since
                             // all candidates of a kind are equally large.
                             for (const auto* id : { "d1", "d2", "d3" }) c.session.channels.push_back (shaped (id, between, -5.0, 0.27)); },
          { "broad_peak", "broad_dip" },
          { { "broad_peak", 4, "p1 2.49 kHz 봉우리는 EQ로 줄이기 좋아요", { { "2.49 kHz +4.3 dB · 목표 대비", false }, { "폭 0.50 oct", false } } },
            { "broad_peak", 4, "p2 2.49 kHz 봉우리는 EQ로 줄이기 좋아요", { { "2.49 kHz +4.3 dB · 목표 대비", false }, { "폭 0.50 oct", false } } },
            { "broad_peak", 4, "p3 2.49 kHz 봉우리는 EQ로 줄이기 좋아요", { { "2.49 kHz +4.3 dB · 목표 대비", false }, { "폭 0.50 oct", false } } },
            { "broad_dip", 3, "d1 2.49 kHz 대역이 목표보다 낮아요", { { "2.49 kHz −4.7 dB · 목표 대비", true }, { "폭 0.50 oct", false } } },
            { "broad_dip", 3, "d2 2.49 kHz 대역이 목표보다 낮아요", { { "2.49 kHz −4.7 dB · 목표 대비", true }, { "폭 0.50 oct", false } } } } },
    });

    // The suggested cut in 0.5 dB steps up to 6 dB, the Q from the width; the boost never above 3 dB.
    struct Row
    {
        double amp, sigma;
        const char* id;
        const char* ending;
    };
    // In the first row the 4.3 dB peak rounds to a cut of 4.5 dB, and half an octave gives Q =
    // sqrt(2^0.5) / (2^0.5 - 1) = 2.87, shown as 2.9. The second row runs into the 6 dB ceiling.
    // The third is narrower and so gets a higher Q. Both dips end in the same advice despite their
    // different depths.
    const Row rows[] {
        { 4.6, 0.27, "broad_peak", "제안: 2.49 kHz −4.5 dB, Q 2.9" },
        { 7.8, 0.25, "broad_peak", "제안: 2.49 kHz −6.0 dB, Q 1.9" },
        { 3.85, 0.27, "broad_peak", "제안: 2.49 kHz −3.5 dB, Q 3.8" },
        { -9.0, 0.3, "broad_dip", "부스트는 +3 dB까지만 하세요. 그 이상 모자라면 EQ보다 그 유닛의 레벨이나 위치를 다시 보는 게 맞아요." },
        { -5.0, 0.27, "broad_dip", "부스트는 +3 dB까지만 하세요. 그 이상 모자라면 EQ보다 그 유닛의 레벨이나 위치를 다시 보는 게 맞아요." },
    };
    for (const auto& r : rows)
    {
        auto c = quiet();
        c.session.channels = { shaped ("unit", between, r.amp, r.sigma) };
        const auto items = Assist::evaluate (c, catalogue());
        const auto* item = first (items, r.id);
        // Stops the whole test if the item is absent, because the lines below follow the pointer.
        // It also covers the direct use after the loop, which repeats the first row's context.
        ASSERT_NE (item, nullptr) << r.amp;
        EXPECT_TRUE (item->detail.endsWith (u8 (r.ending))) << item->detail << " / " << item->evidence[0].text;
        EXPECT_EQ (item->actionScreen, "eq_recommend");
        EXPECT_EQ (item->actionLabel, u8 ("자동 추천 열기"));
    }
    auto c = quiet();
    c.session.channels = { shaped ("unit", between, 4.6, 0.27) };
    // The pointer leads into a temporary list that lives only until this comparison ends, so it
    // must not be stored for later. This is the one place where the entire text is checked; the
    // loop looks only at its ending.
    EXPECT_EQ (first (Assist::evaluate (c, catalogue()), "broad_peak")->detail,
               u8 ("넓고 완만하게 솟은 곳이라 한 밴드로 깔끔하게 줄어요. 줄이는 쪽(컷)이라 앰프 여유도 늘어납니다. 제안: 2.49 kHz −4.5 dB, Q 2.9"));
}

// Both curves are identical and flat, so a difference can only come from the level stored with
// each take. A gap of exactly 1.5 dB is reported and 1.4 dB is not. The comparison uses the
// unrounded gap, and 2.04 dB is printed as 2.0.
TEST (AssistResponseRules, LeftRightLevelAtTrueLevels)
{
    const auto levels = [] (float left, float right, bool rightHasLevel = true)
    {
        return [=] (Context& c)
        {
            auto l = flat ("fl_mw", 48000.0, 8193, 0.0f), r = flat ("fr_mw", 48000.0, 8193, 0.0f);
            l.levelDb = left;
            if (rightHasLevel)
                r.levelDb = right;
            // The right channel is stored first on purpose of the check: the evidence still has to
            // list the left one first, whichever of them is louder.
            c.session.channels = { r, l };
        };
    };
    runCases ({
        { "80.0 against 78.5 dB", levels (80.0f, 78.5f), { "lr_level" },
          { { "lr_level", 4, "FL Midwoofer가 +1.5 dB 더 커요", { { "FL Midwoofer 80.0 dB", false }, { "FR Midwoofer 78.5 dB", false } } } } },
        { "80.0 against 78.6 dB", levels (80.0f, 78.6f), { "lr_level" }, {} },
        { "the right louder", levels (70.0f, 72.04f), { "lr_level" },
          { { "lr_level", 4, "FR Midwoofer가 +2.0 dB 더 커요", { { "FL Midwoofer 70.0 dB", false }, { "FR Midwoofer 72.0 dB", false } } } } },
        // Curves alone read 0 dB at 1 kHz: without the take's level there is nothing to compare.
        { "a take without its level", levels (80.0f, 0.0f, false), { "lr_level" }, {} },
    });
}

TEST (AssistResponseRules, RoomAndDistortion)
{
    const auto room = [] (float t20, float c50, std::vector<float> centres = {}, std::vector<float> t20s = {})
    {
        return [=] (Context& c)
        {
            auto& a = c.session.acoustics;
            // This is set on every run, so a row that wants an invalid result clears it after
            // calling the helper. The other way round the helper would overwrite it.
            a.valid = true;
            a.t20Ms = t20;
            a.c50Db = c50;
            a.bandCentres = centres;
            a.bandT20Ms = t20s;
        };
    };
    // The distortion figures are percentages and the frequencies are in Hz. The limits of 3, 1 and
    // 1 % are exclusive: a value equal to its limit gives no item, and each of the three rules is
    // judged on its own figure.
    const auto distortion = [] (bool valid, float thd, float thdHz, float rub, float rubHz, float floorPct)
    {
        return [=] (Context& c)
        {
            auto& d = c.session.distortion;
            d.channelName = u8 ("출력: 2");
            d.result.valid = valid;
            d.result.worstThdPct = thd;
            d.result.worstThdHz = thdHz;
            d.result.worstRubPct = rub;
            d.result.worstRubHz = rubHz;
            d.result.noiseFloorPct = floorPct;
        };
    };
    const std::set<std::string> roomRules { "reverb_long", "reverb_lf", "clarity_low" }, distortionRules { "thd_high", "rubbuzz", "distortion_floor" };
    // The low bands are 63 and 125 Hz and the mid mean takes 500, 1000 and 2000 Hz; 250 Hz belongs
    // to neither. Zeros are left out of the mean: 150, 0 and 170 ms average to 160, so 320 ms at
    // 125 Hz is exactly twice that and counts, while 299 against 150 does not.
    const std::vector<float> octaves { 63.0f, 125.0f, 250.0f, 500.0f, 1000.0f, 2000.0f };
    // Thresholds are applied before rounding: 250.5 ms exceeds the 250 ms limit although the text
    // prints 250. The rows with invalid results carry values that would otherwise set off the
    // rules, so an empty outcome there shows that validity is checked first.
    runCases ({
        { "exact thresholds: T20 250 ms, C50 0 dB", room (250.0f, 0.0f), roomRules, {} },
        { "T20 250.5 ms (whole numbers halves to even), C50 -2.5 dB", room (250.5f, -2.5f), roomRules,
          { { "reverb_long", 2, "잔향이 차 안치고 길어요", { { "T20 250 ms", true } } },
            { "clarity_low", 2, "말소리 명료도가 낮아요", { { "C50 −2.5 dB", true } } } } },
        { "low bands exactly twice the mid mean: the first of equal maxima",
          room (100.0f, 1.0f, octaves, { 300.0f, 300.0f, 200.0f, 150.0f, 150.0f, 150.0f }), roomRules,
          { { "reverb_lf", 3, "63 Hz 대역이 오래 울려요", { { "63 Hz T20 300 ms", true }, { "중음 평균 150 ms", false } } } } },
        { "a band without a value is passed over",
          room (100.0f, 1.0f, octaves, { 0.0f, 320.0f, 200.0f, 150.0f, 0.0f, 170.0f }), roomRules,
          { { "reverb_lf", 3, "125 Hz 대역이 오래 울려요", { { "125 Hz T20 320 ms", true }, { "중음 평균 160 ms", false } } } } },
        { "just under twice", room (100.0f, 1.0f, octaves, { 299.0f, 0.0f, 0.0f, 150.0f, 150.0f, 150.0f }), roomRules, {} },
        { "no low band", room (100.0f, 1.0f, { 250.0f, 500.0f }, { 900.0f, 100.0f }), roomRules, {} },
        { "lists of different lengths", room (100.0f, 1.0f, octaves, { 300.0f, 300.0f }), roomRules, {} },
        { "no valid result", [&] (Context& c) { room (900.0f, -9.0f, octaves, { 900.0f, 0.0f, 0.0f, 100.0f, 100.0f, 100.0f }) (c); c.session.acoustics.valid = false; }, roomRules, {} },
        // A decay that outgrew the screen's window: C50 was not read, whatever the record holds. Its
        // T20 is longer than the longest the window holds: a long room where that is above 250 ms,
        // else only a window too short (and so for records that do not know it).
        { "outgrew a window that holds 614 ms", [&] (Context& c) { room (0.0f, -2.5f) (c); c.session.acoustics.windowOutgrown = true; c.session.acoustics.t20AboveMs = 614.4f; }, roomRules,
          { { "reverb_long", 2, "잔향이 차 안치고 길어요", { { "T20 614 ms 이상", true }, { "잔향이 창보다 깁니다 — 창 길이를 늘리세요", false } } } } },
        { "outgrew a window that holds 250 ms", [&] (Context& c) { room (0.0f, -2.5f) (c); c.session.acoustics.windowOutgrown = true; c.session.acoustics.t20AboveMs = 250.0f; }, roomRules,
          { { "reverb_long", 1, "잔향이 창보다 깁니다 — 창 길이를 늘리세요", { { "T20 --", true } } } } },
        { "outgrew a window of unknown length", [&] (Context& c) { room (0.0f, -2.5f) (c); c.session.acoustics.windowOutgrown = true; }, roomRules,
          { { "reverb_long", 1, "잔향이 창보다 깁니다 — 창 길이를 늘리세요", { { "T20 --", true } } } } },
        { "not outgrown: the bound means nothing", [&] (Context& c) { room (200.0f, 1.0f) (c); c.session.acoustics.t20AboveMs = 900.0f; }, roomRules, {} },

        { "exact thresholds: THD 3 %, rub 1 %, floor 1 %", distortion (true, 3.0f, 1000.0f, 1.0f, 1000.0f, 1.0f), distortionRules, {} },
        { "above them", distortion (true, 3.2f, 1234.0f, 1.5f, 250.0f, 1.25f), distortionRules,
          { { "thd_high", 4, "1.23 kHz에서 왜율이 높아요", { { "THD 3.20% @ 1.23 kHz", true }, { "출력: 2", false } } },
            { "rubbuzz", 4, "250 Hz에서 떨림 성분이 있어요", { { "Rub & Buzz 1.50% @ 250 Hz", true } } },
            { "distortion_floor", 1, "왜율 측정의 바닥이 높아요", { { "측정 한계 1.25%", false } } } } },
        { "a clean path: 0 % at 0 Hz, the floor alone", distortion (true, 0.0f, 0.0f, 0.0f, 0.0f, 2.0f), distortionRules,
          { { "distortion_floor", 1, "왜율 측정의 바닥이 높아요", { { "측정 한계 2.00%", false } } } } },
        { "no valid result", distortion (false, 30.0f, 1000.0f, 10.0f, 1000.0f, 10.0f), distortionRules, {} },
    });
}
