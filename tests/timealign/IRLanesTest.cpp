#include "core/Utf8.h"
#include "shell/Palette.h"
#include "tests/shell/ShellTestSupport.h"
#include "tests/support/ViewPictures.h"
#include "timealign/IRLanes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>

// The suite compiles several test files as one: this file's own names stay in a namespace of its own.
namespace ir_lanes_test
{

namespace
{
    using Lane = IRLanes::Lane;

    using shelltest::ScopedAnimations;

    // A decaying ringing that starts at its peak: 10 ms at 48 kHz, largest value 1 at the peak.
    std::vector<float> ringing (int peakIndex, float polarity = 1.0f, size_t length = 480)
    {
        std::vector<float> ir (length, 0.0f);
        for (size_t i = static_cast<size_t> (peakIndex); i < length; ++i)
        {
            const float since = static_cast<float> (i - static_cast<size_t> (peakIndex));
            ir[i] = polarity * std::exp (-since / 40.0f) * std::cos (since * 0.25f);
        }
        // A little lead-in before the peak, as a real response has.
        for (int i = std::max (0, peakIndex - 6); i < peakIndex; ++i)
            ir[static_cast<size_t> (i)] = -0.05f * polarity * static_cast<float> (i - peakIndex + 6);
        return ir;
    }

    Lane lane (const char* id, float peakTimeMs, float delayToAddMs = 0.0f, bool hasResult = true)
    {
        Lane l;
        l.id = id;
        l.name = id;
        l.hasResult = hasResult;
        if (hasResult)
        {
            l.peakIndex = 96;
            l.ir = ringing (l.peakIndex);
            l.peakTimeMs = peakTimeMs;
            l.delayToAddMs = delayToAddMs;
        }
        return l;
    }

    Lane withReveal (Lane l, float current, float target, float timeConstant = 0.16f)
    {
        l.reveal = { current, target, timeConstant };
        return l;
    }
}

//==================================================================================================
// The rules

TEST (IRLanesRules, TimeAxisAroundThePeaks)
{
    auto clipped = lane ("c", 40.0f);
    clipped.clipped = true;
    auto hidden = lane ("h", 3.4f);
    hidden.hidden = true;

    struct Case
    {
        const char* what;
        std::vector<Lane> lanes;
        float t0, t1, step;
    };
    const Case cases[] = {
        { "no lanes", {}, 0, 10, 1 },
        { "lanes without results", { lane ("a", 0, 0, false), lane ("b", 0, 0, false) }, 0, 10, 1 },
        { "one result at 3.4 ms", { lane ("a", 3.4f) }, 2, 8, 1 },              // floor (2.4), ceil (7.4)
        { "one result at 3.0 ms", { lane ("a", 3.0f) }, 2, 8, 1 },              // ceil (7) = 7, widened to 2 + 6
        { "a hidden lane counts", { hidden, lane ("b", 0, 0, false) }, 2, 8, 1 },
        { "a clipped lane counts", { lane ("a", 3.4f), clipped }, 2, 44, 5 },   // span 42
        { "a negative arrival", { lane ("a", -3.5f) }, -5, 1, 1 },
        { "span 12", { lane ("a", 1.5f), lane ("b", 7.5f) }, 0, 12, 1 },
        { "span 25", { lane ("a", 0.5f), lane ("b", 20.0f) }, -1, 24, 2 },
        { "span 54", { lane ("a", 1.0f), lane ("b", 50.0f) }, 0, 54, 5 },
        { "span 105", { lane ("a", 0.0f), lane ("b", 100.0f) }, -1, 104, 10 },
        { "span 305", { lane ("a", 0.0f), lane ("b", 300.0f) }, -1, 304, 50 },
        { "a peak time that is no number is left out",
          { lane ("a", 3.4f), lane ("b", std::numeric_limits<float>::quiet_NaN()) }, 2, 8, 1 },
    };

    for (const auto& c : cases)
    {
        const auto axis = IRLanes::timeAxis (c.lanes);
        EXPECT_EQ (axis.t0, c.t0) << c.what;
        EXPECT_EQ (axis.t1, c.t1) << c.what;
        EXPECT_EQ (axis.step, c.step) << c.what;
    }

    const auto axis = IRLanes::timeAxis ({ lane ("a", 3.4f) });
    EXPECT_EQ (axis.ticks(), (std::vector<float> { 2, 3, 4, 5, 6, 7, 8 }));
    EXPECT_FLOAT_EQ (axis.xFor (3.4f, 600.0f), 100.0f + 1.4f / 6.0f * 600.0f);
    EXPECT_EQ (IRLanes::timeAxis ({ lane ("a", 0.5f), lane ("b", 20.0f) }).ticks().front(), 0.0f);

    // The plot: lane names in the 100 px to its left, time labels below it, never negative.
    EXPECT_EQ (IRLanes::plotArea (800, 300), juce::Rectangle<int> (100, 44, 622, 230));
    EXPECT_EQ (IRLanes::plotArea (150, 60), juce::Rectangle<int> (100, 44, 0, 0));
}

// Lane names over lane counts and plot heights, down to 19 lanes of 9 px: the names drawn keep
// 1 px apart, sit on their own lane's line and stay within the lanes' reach; where every lane has
// room for its name, every lane keeps it.
TEST (IRLanesRules, LaneNamesNeverTouchEachOther)
{
    struct Case { size_t lanes; int height; bool all; };
    for (const auto c : { Case { 19, 171, false }, Case { 19, 400, true }, Case { 4, 80, true }, Case { 8, 100, false }, Case { 1, 10, true } })
    {
        SCOPED_TRACE (juce::String (c.lanes) + " lanes in " + juce::String (c.height) + " px");
        const juce::Rectangle<int> plot (IRLanes::laneLeft, IRLanes::lanesTop, 600, c.height);
        const float laneHeight = static_cast<float> (c.height) / static_cast<float> (c.lanes);
        const auto names = IRLanes::namedLanes (c.lanes, plot);

        ASSERT_FALSE (names.empty());
        EXPECT_EQ (names.size() == c.lanes, c.all);
        for (size_t k = 0; k < names.size(); ++k)
        {
            const float lane = static_cast<float> (IRLanes::lanesTop) + (static_cast<float> (names[k].index) + 0.5f) * laneHeight;
            EXPECT_NEAR (names[k].centre, lane, 0.5f) << names[k].index;
            if (k > 0)
            {
                EXPECT_GE (names[k].centre - names[k - 1].centre, IRLanes::nameHeight + 1.0f);
            }
        }
    }
}

TEST (IRLanesRules, MeetingTimeLeavesClippedLanesOutAndKeepsHiddenOnes)
{
    auto clipped = lane ("clipped", 1.0f, 9.0f);
    clipped.clipped = true;
    auto hidden = lane ("hidden", 4.0f, 3.0f);
    hidden.hidden = true;

    EXPECT_FALSE (IRLanes::meetingTime ({}).has_value());
    EXPECT_FALSE (IRLanes::meetingTime ({ lane ("a", 0, 0, false) }).has_value());
    EXPECT_FALSE (IRLanes::meetingTime ({ clipped }).has_value());
    EXPECT_EQ (IRLanes::meetingTime ({ lane ("a", 3.0f, 2.0f), clipped }), 5.0f);
    EXPECT_EQ (IRLanes::meetingTime ({ lane ("a", 3.0f, 2.0f), clipped, hidden }), 7.0f);
    EXPECT_EQ (IRLanes::meetingTime ({ lane ("a", -3.0f, 1.0f) }), -2.0f);
}

TEST (IRLanesRules, RevealRule)
{
    const auto old = withReveal (lane ("a", 3.4f), 0.4f, 1.0f);

    auto longer = lane ("a", 3.4f);
    auto longerIr = longer.ir.values();
    longerIr.push_back (0.0f);
    longer.ir = longerIr;
    auto otherPeakIndex = lane ("a", 3.4f);
    otherPeakIndex.peakIndex = 97;
    auto otherDelay = lane ("a", 3.4f, 2.0f);

    struct Case
    {
        const char* what;
        std::vector<Lane> previous;
        Lane fresh;
        bool animate;
        float current, target;
    };
    const Case cases[] = {
        { "identical lanes keep the running wipe", { old }, lane ("a", 3.4f), true, 0.4f, 1.0f },
        { "identical lanes keep it when not animating either", { old }, lane ("a", 3.4f), false, 0.4f, 1.0f },
        { "only the peak index moved", { old }, otherPeakIndex, true, 0.4f, 1.0f },
        { "only the delay to add moved", { old }, otherDelay, true, 0.4f, 1.0f },
        { "a changed peak time restarts the wipe", { old }, lane ("a", 3.5f), true, 0.0f, 1.0f },
        { "a changed length restarts it", { old }, longer, true, 0.0f, 1.0f },
        { "a first result wipes in", { withReveal (lane ("a", 0, 0, false), 0, 0) }, lane ("a", 3.4f), true, 0.0f, 1.0f },
        { "a new lane with a result wipes in", { old }, lane ("b", 3.4f), true, 0.0f, 1.0f },
        { "a new lane shows at once when not animating", {}, lane ("b", 3.4f), false, 1.0f, 1.0f },
        { "a changed lane shows at once when not animating", { old }, lane ("a", 3.5f), false, 1.0f, 1.0f },
        { "a lane without result shows nothing", { old }, lane ("a", 0, 0, false), true, 0.0f, 0.0f },
        { "a lane without result and no old one", {}, lane ("a", 0, 0, false), false, 0.0f, 0.0f },
    };

    for (const auto& c : cases)
    {
        std::vector<Lane> fresh { c.fresh };
        IRLanes::applyRevealRule (c.previous, fresh, c.animate);
        EXPECT_EQ (fresh[0].reveal.current, c.current) << c.what;
        EXPECT_EQ (fresh[0].reveal.target, c.target) << c.what;
        EXPECT_EQ (fresh[0].reveal.timeConstant, 0.16f) << c.what;
    }

    // Lanes are matched by id, not by position.
    std::vector<Lane> fresh { lane ("b", 5.0f), lane ("a", 3.4f) };
    IRLanes::applyRevealRule ({ old, withReveal (lane ("b", 5.0f), 0.7f, 1.0f) }, fresh, true);
    EXPECT_EQ (fresh[0].reveal.current, 0.7f);
    EXPECT_EQ (fresh[1].reveal.current, 0.4f);
}

TEST (IRLanesRules, LabelsSwitchFromArrivalTimeToDelayAtBlendHalf)
{
    struct Case
    {
        float peak, delay, blend;
        const char* text;
    };
    const Case cases[] = {
        { 3.4f, 1.25f, 0.0f, "3.40 ms" },
        { 3.4f, 1.25f, 0.5f, "3.40 ms" },
        { 3.4f, 1.25f, 0.51f, "+1.25 ms" },
        { 3.4f, 1.25f, 1.0f, "+1.25 ms" },
        { 3.4f, 0.0f, 1.0f, "+0.00 ms" },
        { -0.004f, 0.0f, 0.0f, "-0.00 ms" },
        { 1.125f, 0.0f, 0.0f, "1.13 ms" },     // an exact binary half rounds away from zero
        { -1.125f, 0.0f, 0.0f, "-1.13 ms" },
    };
    for (const auto& c : cases)
    {
        auto l = lane ("a", c.peak, c.delay);
        EXPECT_EQ (IRLanes::label (l, c.blend), juce::String (c.text)) << c.peak << " " << c.delay << " " << c.blend;
    }

    // Right of the peak, or left of it where 88 px would pass the right edge.
    EXPECT_EQ (IRLanes::labelBox (300.0f, 100.0f, 50.0f, 800), juce::Rectangle<float> (308.0f, 83.0f, 80.0f, 16.0f));
    EXPECT_EQ (IRLanes::labelBox (713.0f, 100.0f, 50.0f, 800).getX(), 625.0f);
    EXPECT_EQ (IRLanes::labelBox (712.0f, 100.0f, 50.0f, 800).getX(), 720.0f);

    auto l = lane ("a", 3.4f);
    EXPECT_EQ (IRLanes::traceColour (l), Palette::highlight);
    l.inverted = true;
    EXPECT_EQ (IRLanes::traceColour (l), Palette::bad);
    l.clipped = true;
    EXPECT_EQ (IRLanes::traceColour (l), Palette::warning);
}

TEST (IRLanesRules, TracePointsFollowTheResponseAroundItsMovedPeak)
{
    // Axis 2..8 ms over 450 px: 75 px per ms, so the peak at 3 ms lies at x = 175, point 50.
    const juce::Rectangle<int> plot (100, 44, 450, 200);
    auto l = lane ("a", 3.0f, 2.0f);
    l.ir = ringing (l.peakIndex, 1.0f, 200);  // over by 3 + 104 / 48 ms
    l.reveal = { 1.0f, 1.0f, 0.16f };
    const auto axis = IRLanes::timeAxis ({ l });
    ASSERT_EQ (axis.t0, 2.0f);
    ASSERT_EQ (axis.t1, 8.0f);
    const float c = 120.0f, a = 40.0f;

    const auto measured = IRLanes::tracePoints (l, axis, plot, c, a, 0.0f);
    ASSERT_EQ (measured.size(), 301u);  // 100, 101.5, ... 550
    EXPECT_FLOAT_EQ (measured[50].x, 175.0f);
    EXPECT_FLOAT_EQ (measured[50].y, c - a);   // the peak's value 1
    EXPECT_FLOAT_EQ (measured[0].y, c);        // before the response: 0
    EXPECT_FLOAT_EQ (measured.back().y, c);    // after it: 0

    // Half a sample on, half way between two samples (0.02 ms per point at 48 kHz is 0.96 samples,
    // so point 51 lies 0.96 samples after the peak).
    EXPECT_NEAR (measured[51].y, c - a * (l.ir[96] + 0.96f * (l.ir[97] - l.ir[96])), 1e-3f);

    // After the delay the peak has moved 2 ms on, to x = 325; what lay at 3 ms now lies there.
    const auto delayed = IRLanes::tracePoints (l, axis, plot, c, a, 1.0f);
    EXPECT_FLOAT_EQ (delayed[150].y, c - a);
    EXPECT_FLOAT_EQ (delayed[50].y, c);
    EXPECT_FLOAT_EQ (IRLanes::peakTime (l, 0.5f), 4.0f);

    // Half revealed: up to x = 325 only.
    l.reveal.current = 0.5f;
    EXPECT_EQ (IRLanes::tracePoints (l, axis, plot, c, a, 0.0f).size(), 151u);

    // Values beyond the drawing limit, a rate of 0, a plot without width.
    l.reveal.current = 1.0f;
    auto overLimit = l.ir.values();
    overLimit[96] = 1.5f;
    l.ir = overLimit;
    EXPECT_FLOAT_EQ (IRLanes::tracePoints (l, axis, plot, c, a, 0.0f)[50].y, c - 1.2f * a);
    EXPECT_FLOAT_EQ (IRLanes::peakValue (l), 1.2f);
    l.sampleRate = 0.0;
    EXPECT_FLOAT_EQ (IRLanes::tracePoints (l, axis, plot, c, a, 0.0f)[50].y, c - 1.2f * a);
    EXPECT_TRUE (IRLanes::tracePoints (l, axis, plot.withWidth (0), c, a, 0.0f).empty());
    l.peakIndex = 200;
    EXPECT_FLOAT_EQ (IRLanes::peakValue (l), 1.0f);
}

// A peak one sample wide between two points of the line (0.96 samples apart) would be cut to
// whatever the two interpolate, and the line would stop short of the peak's marker: the peak
// sample goes in between, at its own place and value.
TEST (IRLanesRules, TheLinePassesThroughAPeakThatFallsBetweenTwoPoints)
{
    const juce::Rectangle<int> plot (100, 44, 450, 200);
    const float c = 120.0f, a = 40.0f;
    auto l = lane ("a", 3.01f);                    // the peak at x = 175.75, between 175 and 176.5
    std::vector<float> spike (200, 0.0f);
    spike[static_cast<size_t> (l.peakIndex)] = -1.0f;  // inverted, one sample wide
    l.ir = spike;
    l.reveal = { 1.0f, 1.0f, 0.16f };
    const IRLanes::TimeAxis axis { 2.0f, 8.0f, 1.0f };

    const auto points = IRLanes::tracePoints (l, axis, plot, c, a, 0.0f);
    ASSERT_EQ (points.size(), 302u);
    const auto lowest = std::max_element (points.begin(), points.end(), [] (auto p, auto q) { return p.y < q.y; });
    EXPECT_NEAR (lowest->x, 175.75f, 1e-3f);
    EXPECT_FLOAT_EQ (lowest->y, c + a);
    EXPECT_TRUE (std::is_sorted (points.begin(), points.end(), [] (auto p, auto q) { return p.x < q.x; }));
    // Without the inserted sample the line would reach only a quarter of the way down.
    EXPECT_LT (std::abs (lowest[-1].y - c), 0.8f * a);
    EXPECT_LT (std::abs (lowest[1].y - c), 0.8f * a);

    // On a point already, or not yet revealed: nothing goes in.
    EXPECT_EQ (IRLanes::tracePoints (withReveal (lane ("b", 3.0f), 1.0f, 1.0f), axis, plot, c, a, 0.0f).size(), 301u);
    l.reveal.current = 0.1f;                       // up to x = 145
    EXPECT_EQ (IRLanes::tracePoints (l, axis, plot, c, a, 0.0f).size(), 31u);
}

//==================================================================================================
// The component

namespace
{
    struct IRLanesTest : ::testing::Test
    {
        IRLanes lanes;
        IRLanesTest() { lanes.setSize (800, 300); }
    };
}

TEST_F (IRLanesTest, ButtonsSwitchTheViewAndTellTheScreen)
{
    std::vector<bool> told;
    lanes.onViewChanged = [&told] (bool afterDelay) { told.push_back (afterDelay); };

    auto& asMeasured = lanes.getAsMeasuredButton();
    auto& afterDelay = lanes.getAfterDelayButton();
    EXPECT_EQ (asMeasured.getButtonText(), u8 ("측정 그대로"));
    EXPECT_EQ (afterDelay.getButtonText(), u8 ("지연 적용 후"));
    EXPECT_EQ (asMeasured.getRadioGroupId(), 9123);
    EXPECT_EQ (afterDelay.getRadioGroupId(), 9123);
    EXPECT_TRUE (asMeasured.getToggleState());
    EXPECT_FALSE (afterDelay.getToggleState());
    EXPECT_FALSE (lanes.isAfterDelay());

    afterDelay.onClick();
    EXPECT_EQ (told, std::vector<bool> { true });
    EXPECT_TRUE (lanes.isAfterDelay());
    EXPECT_FALSE (asMeasured.getToggleState());
    EXPECT_TRUE (afterDelay.getToggleState());

    // The screen's own switch is not reported back to it.
    lanes.setAfterDelay (false);
    EXPECT_EQ (told, std::vector<bool> { true });
    EXPECT_TRUE (asMeasured.getToggleState());
    EXPECT_FALSE (afterDelay.getToggleState());

    asMeasured.onClick();
    EXPECT_EQ (told, (std::vector<bool> { true, false }));

    // Clicking without a listener only switches.
    lanes.onViewChanged = nullptr;
    afterDelay.onClick();
    EXPECT_TRUE (lanes.isAfterDelay());
}

TEST_F (IRLanesTest, ButtonsSitAtTheTopRight)
{
    struct Case
    {
        int w, h;
        juce::Rectangle<int> afterDelay, asMeasured;
    };
    const Case cases[] = {
        { 800, 300, { 688, 1, 112, 28 }, { 582, 1, 104, 28 } },
        { 150, 300, { 38, 1, 112, 28 }, { 0, 1, 36, 28 } },
        { 100, 20, { 0, 1, 100, 18 }, { -2, 1, 0, 18 } },
        { 0, 0, { 0, 1, 0, 0 }, { -2, 1, 0, 0 } },
    };
    for (const auto& c : cases)
    {
        lanes.setSize (c.w, c.h);
        EXPECT_EQ (lanes.getAfterDelayButton().getBounds(), c.afterDelay) << c.w << " x " << c.h;
        EXPECT_EQ (lanes.getAsMeasuredButton().getBounds(), c.asMeasured) << c.w << " x " << c.h;
    }
}

// Off screen no frame ever comes, so with animations on every change must show its end state too.
TEST_F (IRLanesTest, OffScreenEveryChangeShowsItsFinalStateAtOnce)
{
    ScopedAnimations on (true);
    ASSERT_FALSE (lanes.isShowing());

    lanes.setLanes ({ lane ("a", 3.4f), lane ("b", 0, 0, false) });
    EXPECT_EQ (lanes.getLanes()[0].reveal.current, 1.0f);
    EXPECT_EQ (lanes.getLanes()[1].reveal.current, 0.0f);

    lanes.setAfterDelay (true);
    EXPECT_EQ (lanes.getDelayBlend().current, 1.0f);

    lanes.setLanes ({ lane ("a", 3.5f) });
    EXPECT_EQ (lanes.getLanes()[0].reveal.current, 1.0f);

    lanes.setProgress ("a", 0.4f, u8 ("트위터 스윕 1.2 kHz"));
    EXPECT_EQ (lanes.getMeasuringId(), "a");
    EXPECT_EQ (lanes.getProgress(), 0.4f);
    lanes.setProgress ({}, 0.0f, {});
    EXPECT_TRUE (lanes.getMeasuringId().isEmpty());
    EXPECT_TRUE (lanes.getStatusText().isEmpty());
}

TEST_F (IRLanesTest, WithoutLanesOrRoomOnlyTheTitleStatusButtonsAndAdviceAppear)
{
    lanes.setProgress ({}, 0.0f, u8 ("상태"));
    auto r = viewpictures::render (lanes);
    EXPECT_TRUE (viewpictures::drewText (r, IRLanes::noChannelsText(), lanes.getLocalBounds().toFloat()));
    EXPECT_TRUE (viewpictures::drewText (r, IRLanes::titleText(), { 0, 0, 180, 30 }));
    EXPECT_TRUE (viewpictures::drewText (r, u8 ("상태"), { 184, 0, 400, 30 }));
    EXPECT_TRUE (viewpictures::drewText (r, u8 ("지연 적용 후"), lanes.getAfterDelayButton().getBounds().toFloat()));
    EXPECT_FALSE (viewpictures::drewText (r, "ms", lanes.getLocalBounds().toFloat()));

    // Lanes, but 89 px high: 19 px of lanes is no room.
    lanes.setLanes ({ lane ("a", 3.4f) });
    lanes.setSize (800, 89);
    r = viewpictures::render (lanes);
    EXPECT_TRUE (viewpictures::drewText (r, IRLanes::noChannelsText(), lanes.getLocalBounds().toFloat()));
    EXPECT_FALSE (viewpictures::drewText (r, "ms", lanes.getLocalBounds().toFloat()));

    // Lanes without results: the 0..10 ms axis and the advice to measure, unless a sweep runs.
    lanes.setSize (800, 300);
    lanes.setLanes ({ lane ("a", 0, 0, false), lane ("b", 0, 0, false) });
    r = viewpictures::render (lanes);
    EXPECT_TRUE (viewpictures::drewText (r, "10 ms", { 680, 270, 80, 30 }));
    EXPECT_TRUE (viewpictures::drewText (r, IRLanes::measureHintText(), { 100, 44, 622, 24 }));
    EXPECT_FALSE (viewpictures::drewText (r, IRLanes::noChannelsText(), lanes.getLocalBounds().toFloat()));

    lanes.setProgress ("a", 0.1f, u8 ("상태"));
    r = viewpictures::render (lanes);
    EXPECT_FALSE (viewpictures::drewText (r, IRLanes::measureHintText(), lanes.getLocalBounds().toFloat()));
}

TEST_F (IRLanesTest, ValuesThatAreNoNumberNeverReachTheRenderer)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();

    auto brokenSamples = lane ("samples", 3.4f, 1.0f);
    auto withNan = brokenSamples.ir.values();
    withNan[97] = nan;
    withNan[96] = nan;
    brokenSamples.ir = withNan;
    auto brokenPeak = lane ("peak", nan, 1.0f);
    auto brokenDelay = lane ("delay", 3.0f, inf);
    auto brokenRate = lane ("rate", 3.2f);
    brokenRate.sampleRate = std::numeric_limits<double>::quiet_NaN();
    auto farIndex = lane ("index", 3.3f);
    farIndex.peakIndex = -5;

    lanes.setLanes ({ brokenSamples, brokenPeak, brokenDelay, brokenRate, farIndex });
    lanes.setProgress ("rate", nan, "x");

    // JUCE's stroker happens to drop a NaN point on its way to the renderer, so the points are
    // checked where they are made.
    const auto axis = IRLanes::timeAxis (lanes.getLanes());
    for (const auto& l : lanes.getLanes())
        for (const float blend : { 0.0f, 1.0f })
            for (const auto& p : IRLanes::tracePoints (l, axis, IRLanes::plotArea (800, 300), 100.0f, 40.0f, blend))
                ASSERT_TRUE (std::isfinite (p.x) && std::isfinite (p.y)) << l.id << " at blend " << blend;

    for (const bool afterDelay : { false, true })
    {
        lanes.setAfterDelay (afterDelay);
        const auto r = viewpictures::render (lanes);
        EXPECT_EQ (r.nonFiniteShapes, 0) << "after delay " << afterDelay;
        // The lanes whose numbers are sound are still labelled.
        EXPECT_TRUE (viewpictures::drewText (r, afterDelay ? "+0.00 ms" : "3.20 ms", lanes.getLocalBounds().toFloat()));
    }
}

//==================================================================================================
// On a display: the animations on a showing component, and the picture.

namespace
{
    // Three channels as a sweep would leave them: the tweeter arrives first, the subwoofer last.
    std::vector<Lane> threeChannels()
    {
        struct Setup
        {
            const char* id;
            const char* name;
            float peakMs, delayMs;
            bool inverted, uncertain;
        };
        const Setup setups[] = {
            { "TW_L", "트위터 좌", 3.40f, 1.25f, false, false },
            { "WF_R", "미드우퍼 우", 4.10f, 0.55f, true, false },
            { "SUB", "서브우퍼", 4.65f, 0.0f, false, true },
        };

        std::vector<Lane> result;
        for (const auto& s : setups)
        {
            Lane l;
            l.id = s.id;
            l.name = u8 (s.name);
            l.peakIndex = 96;
            l.ir = ringing (l.peakIndex, s.inverted ? -1.0f : 1.0f);
            l.peakTimeMs = s.peakMs;
            l.delayToAddMs = s.delayMs;
            l.hasResult = true;
            l.inverted = s.inverted;
            l.uncertain = s.uncertain;
            result.push_back (l);
        }
        return result;
    }

    struct IRLanesOnDisplay : viewpictures::OnDisplay {};
}

TEST_F (IRLanesOnDisplay, OnScreenIdenticalLanesKeepTheWipeAndAChangedPeakRestartsIt)
{
    ScopedAnimations on (true);
    IRLanes lanes;
    viewpictures::OnScreen shown (lanes, 800, 300);
    ASSERT_TRUE (lanes.isShowing());

    lanes.setLanes (threeChannels());
    EXPECT_EQ (lanes.getLanes()[0].reveal.current, 0.0f);
    EXPECT_EQ (lanes.getLanes()[0].reveal.target, 1.0f);

    // One frame: the wipe is under way (1 - exp (-1/60 / 0.16) of the width).
    EXPECT_TRUE (lanes.tick (1.0 / 60.0));
    const float partWay = lanes.getLanes()[0].reveal.current;
    EXPECT_NEAR (partWay, 1.0f - std::exp (-1.0f / 60.0f / 0.16f), 1e-5f);

    lanes.setLanes (threeChannels());
    EXPECT_EQ (lanes.getLanes()[0].reveal.current, partWay) << "identical lanes restarted the wipe";

    auto moved = threeChannels();
    moved[1].peakTimeMs += 0.01f;
    lanes.setLanes (std::move (moved));
    EXPECT_EQ (lanes.getLanes()[0].reveal.current, partWay);
    EXPECT_EQ (lanes.getLanes()[1].reveal.current, 0.0f) << "a changed peak time did not restart the wipe";

    // The view switch glides, and every value settles on its target.
    lanes.setAfterDelay (true);
    EXPECT_EQ (lanes.getDelayBlend().current, 0.0f);
    EXPECT_EQ (lanes.getDelayBlend().target, 1.0f);

    int frames = 0;
    while (lanes.tick (1.0 / 60.0))
        ASSERT_LT (++frames, 10000) << "never settles";

    EXPECT_GT (frames, 10);
    EXPECT_EQ (lanes.getDelayBlend().current, 1.0f);
    for (const auto& l : lanes.getLanes())
        EXPECT_EQ (l.reveal.current, 1.0f);

    // Animations switched off with a wipe and the switch under way: the next change shows the end
    // state of both, the wipe taken over from the old lane included.
    auto again = threeChannels();
    again[0].peakTimeMs += 0.01f;
    lanes.setLanes (again);
    lanes.setAfterDelay (false);
    ASSERT_EQ (lanes.getLanes()[0].reveal.current, 0.0f);
    ASSERT_EQ (lanes.getDelayBlend().current, 1.0f);

    ScopedAnimations off (false);
    lanes.setLanes (again);
    for (const auto& l : lanes.getLanes())
        EXPECT_EQ (l.reveal.current, 1.0f);
    EXPECT_EQ (lanes.getDelayBlend().current, 0.0f);
}

TEST_F (IRLanesOnDisplay, WithAnimationsOffEveryChangeShowsItsFinalStateAtOnce)
{
    ScopedAnimations off (false);
    IRLanes lanes;
    viewpictures::OnScreen shown (lanes, 800, 300);
    ASSERT_TRUE (lanes.isShowing());

    lanes.setLanes (threeChannels());
    for (const auto& l : lanes.getLanes())
        EXPECT_EQ (l.reveal.current, 1.0f);

    lanes.setAfterDelay (true);
    EXPECT_EQ (lanes.getDelayBlend().current, 1.0f);
    auto r = viewpictures::render (lanes);
    EXPECT_TRUE (viewpictures::drewText (r, "+1.25 ms", lanes.getLocalBounds().toFloat()));
    EXPECT_TRUE (viewpictures::drewText (r, IRLanes::meetingText(), { 0, 18, 800, 16 }));

    lanes.setAfterDelay (false);
    EXPECT_EQ (lanes.getDelayBlend().current, 0.0f);
    r = viewpictures::render (lanes);
    EXPECT_TRUE (viewpictures::drewText (r, "3.40 ms", lanes.getLocalBounds().toFloat()));
    EXPECT_FALSE (viewpictures::drewText (r, IRLanes::meetingText(), lanes.getLocalBounds().toFloat()));
}

// The three states the screen shows: as measured, after delay, and a channel measured again with
// one hidden; each with its Korean texts drawn as real Hangul glyphs.
TEST_F (IRLanesOnDisplay, ThreeChannelsAsMeasuredAfterDelayAndWhileMeasuring)
{
    ScopedAnimations off (false);
    IRLanes lanes;
    constexpr int w = 900, h = 300;
    viewpictures::OnScreen shown (lanes, w, h);
    ASSERT_TRUE (lanes.isShowing());

    // The lanes paint no background of their own: the screen's card lies under them.
    juce::Image sheet (juce::Image::ARGB, w, 3 * h, true);
    juce::Graphics sheetGraphics (sheet);
    const auto plot = IRLanes::plotArea (w, h);
    const float laneHeight = static_cast<float> (plot.getHeight()) / 3.0f;
    const auto nameBox = [&] (int i) { return juce::Rectangle<float> (0.0f, 44.0f + laneHeight * static_cast<float> (i), 90.0f, laneHeight); };

    // As measured.
    lanes.setLanes (threeChannels());
    auto r = viewpictures::render (lanes, Palette::cardFill);
    sheetGraphics.drawImageAt (r.image, 0, 0);
    EXPECT_TRUE (viewpictures::drewText (r, IRLanes::titleText(), { 0, 0, 180, 30 }));
    EXPECT_TRUE (viewpictures::drewText (r, u8 ("측정 그대로"), lanes.getAsMeasuredButton().getBounds().toFloat()));
    EXPECT_TRUE (viewpictures::drewText (r, u8 ("지연 적용 후"), lanes.getAfterDelayButton().getBounds().toFloat()));
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE (viewpictures::drewText (r, lanes.getLanes()[static_cast<size_t> (i)].name, nameBox (i))) << i;
    EXPECT_TRUE (viewpictures::drewText (r, "4.10 ms", lanes.getLocalBounds().toFloat()));

    // After delay: the peaks meet at 4.65 ms under the green line.
    lanes.setAfterDelay (true);
    r = viewpictures::render (lanes, Palette::cardFill);
    sheetGraphics.drawImageAt (r.image, 0, h);
    const auto axis = IRLanes::timeAxis (lanes.getLanes());
    const float meetX = axis.xFor (4.65f, static_cast<float> (plot.getWidth()));
    EXPECT_TRUE (viewpictures::drewText (r, IRLanes::meetingText(), { meetX - 110.0f, 18.0f, 220.0f, 16.0f }));
    EXPECT_TRUE (viewpictures::drewText (r, "+0.55 ms", lanes.getLocalBounds().toFloat()));
    const auto green = r.image.getPixelAt (juce::roundToInt (meetX), 40);
    EXPECT_GT (green.getGreen(), green.getRed() + 40) << "no meeting line at " << meetX;

    // The woofer measured again, the subwoofer hidden.
    auto again = threeChannels();
    again[2].hidden = true;
    lanes.setLanes (std::move (again));
    lanes.setAfterDelay (false);
    lanes.setProgress ("WF_R", 0.4f, u8 ("미드우퍼 우 스윕 1.2 kHz"));
    r = viewpictures::render (lanes, Palette::cardFill);
    sheetGraphics.drawImageAt (r.image, 0, 2 * h);
    EXPECT_TRUE (viewpictures::drewText (r, lanes.getLanes()[2].name + IRLanes::hiddenSuffix(), nameBox (2)));
    EXPECT_TRUE (viewpictures::drewText (r, u8 ("미드우퍼 우 스윕 1.2 kHz"), { 184, 0, static_cast<float> (w - 414), 30 }));
    EXPECT_FALSE (viewpictures::drewText (r, "4.65 ms", lanes.getLocalBounds().toFloat())) << "a hidden lane's label";

    EXPECT_TRUE (viewpictures::savePicture (sheet, "IRLanes"));
}

} // namespace ir_lanes_test
