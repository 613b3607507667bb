// The real-time analyser's chart: its rules as functions (easing, peak fall, pan and wheel limits,
// geometry, legend and label placement), its data setters, and what it paints: the message while
// there is no live spectrum, traces only on the 480-point grid, the highlight inside the view, and a
// picture with every trace for review.

#include "analysis/RtaChart.h"
#include "core/Utf8.h"
#include "tests/shell/ShellTestSupport.h"
#include "tests/support/UiTestSupport.h"
#include "tests/support/ViewPictures.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>

// The suite compiles several test files as one: this file's own names stay in a namespace of its own.
namespace rta_chart_test
{

namespace
{
    using View = RtaChart::View;
    using shelltest::ScopedAnimations;
    using viewpictures::drewText;

    // 676 x 370 gives a plot of 600 x 300 at (58, 40): pixel distances turn into round values.
    constexpr int chartWidth = 676, chartHeight = 370;
    // Written out rather than taken from plotArea, so the expected pixels do not depend on the
    // function under test. Its right edge is x 658 and its bottom y 340, the limits that
    // samePlotPixels loops to.
    const juce::Rectangle<float> plot { 58.0f, 40.0f, 600.0f, 300.0f };
    // The view a new chart starts with. On this plot it gives 200 px a decade and 300 / 105, about
    // 2.86 px, a dB, with -37.5 dB in the middle at y 190.
    const View fullView { 20.0f, 20000.0f, -90.0f, 15.0f };

    constexpr size_t gridSize = static_cast<size_t> (RtaChart::numPoints);

    // One level at each point makes the expected easing or fall the same everywhere, so a single
    // index can stand for the trace. A length other than the grid's gives a spectrum that the
    // chart keeps but does not draw.
    std::vector<float> flat (float db, size_t n = gridSize)
    {
        return std::vector<float> (n, db);
    }

    // A spectrum as a car's cabin gives it: a bass hump, a dip near 300 Hz, a slow fall above.
    std::vector<float> cabinSpectrum (float offsetDb = 0.0f)
    {
        std::vector<float> db (gridSize);
        // At 1 kHz the slope term is zero, leaving about -38 dB plus the ripple. The factor 3 in
        // the dip narrows it: it has shrunk to 1/e of its depth a third of an octave from 300 Hz,
        // while the hump at 55 Hz needs a full octave for that.
        for (size_t i = 0; i < gridSize; ++i)
        {
            const double f = static_cast<double> (RtaChart::displayFrequency (static_cast<int> (i)));
            const double octavesFrom1k = std::log2 (f / 1000.0);
            const double hump = 8.0 * std::exp (-std::pow (std::log2 (f / 55.0), 2.0));
            const double dip = -7.0 * std::exp (-std::pow (std::log2 (f / 300.0) * 3.0, 2.0));
            db[i] = static_cast<float> (-38.0 - 3.0 * octavesFrom1k + hump + dip + 1.5 * std::sin (std::log2 (f) * 5.0)) + offsetDb;
        }
        return db;
    }

    juce::MouseWheelDetails wheel (float deltaY)
    {
        // The empty braces zero the horizontal movement and the flags, so a test changes nothing
        // but the vertical step.
        juce::MouseWheelDetails w {};
        w.deltaY = deltaY;
        return w;
    }

    // A drag event: the button went down at from, the pointer is now at to.
    juce::MouseEvent dragEvent (juce::Component& c, juce::Point<float> from, juce::Point<float> to)
    {
        const auto now = juce::Time::getCurrentTime();
        // The chart is both the event's component and its originator, so both points are in the
        // chart's own coordinates. The press position goes in separately from the current one
        // because the chart measures a drag from the press.
        return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), to, juce::ModifierKeys::leftButtonModifier,
                                 juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
                                 juce::MouseInputSource::defaultRotation, juce::MouseInputSource::defaultTiltX,
                                 juce::MouseInputSource::defaultTiltY, &c, &c, now, from, now, 1, true);
    }

    ::testing::AssertionResult sameView (const View& actual, const View& expected, float relative = 1e-4f)
    {
        // The tolerance is relative but never smaller than for a value of 1: at the default it
        // allows 2 Hz at 20 kHz and 0.0001 dB at 0 dB. A relative of 0 demands equal values, and a
        // NaN on either side fails.
        const auto near = [relative] (float a, float b) { return std::abs (a - b) <= relative * std::max (1.0f, std::abs (b)); };

        if (near (actual.minHz, expected.minHz) && near (actual.maxHz, expected.maxHz) && near (actual.minDb, expected.minDb)
            && near (actual.maxDb, expected.maxDb))
            return ::testing::AssertionSuccess();

        return ::testing::AssertionFailure() << "view " << actual.minHz << ".." << actual.maxHz << " Hz x " << actual.minDb << ".."
                                             << actual.maxDb << " dB, expected " << expected.minHz << ".." << expected.maxHz
                                             << " Hz x " << expected.minDb << ".." << expected.maxDb << " dB";
    }

    float decades (const View& v)
    {
        // The frequency axis is logarithmic, so zoom is measured as a span in decades: the full
        // view gives log10(20000) - log10(20) = 3.
        return std::log10 (v.maxHz) - std::log10 (v.minHz);
    }

    // The plot's own pixels, without the legend and axis labels around it.
    bool samePlotPixels (const juce::Image& a, const juce::Image& b)
    {
        // These limits hold for a 676 x 370 chart. Comparing images of another size, such as the
        // 980 x 460 picture further down, would cover the wrong region.
        for (int y = 40; y < 340; ++y)
            for (int x = 58; x < 658; ++x)
                if (a.getPixelAt (x, y) != b.getPixelAt (x, y))
                    return false;
        return true;
    }

    struct RtaChartTest : ::testing::Test
    {
        // Each test gets a fresh chart that is never put in a window. It therefore does not count
        // as showing, and setCurrent makes the live trace jump instead of easing.
        RtaChart chart;
        RtaChartTest() { chart.setSize (chartWidth, chartHeight); }
    };
}

//==================================================================================================
// Geometry

TEST (RtaChartGeometry, PlotAreaAndMappingsAsOneTable)
{
    // The margins take 76 px of the width (58 left, 18 right) and 70 px of the height (40 above,
    // 30 below): 676 - 76 = 600 and 370 - 70 = 300.
    EXPECT_EQ (RtaChart::plotArea (chartWidth, chartHeight), juce::Rectangle<int> (58, 40, 600, 300));
    // At or under the margins' own size the plot is empty but keeps its origin; a negative width
    // or height must not come out. One pixel more each way gives a 1 x 1 plot.
    EXPECT_EQ (RtaChart::plotArea (76, 70), juce::Rectangle<int> (58, 40, 0, 0));
    EXPECT_EQ (RtaChart::plotArea (20, 10), juce::Rectangle<int> (58, 40, 0, 0));
    EXPECT_EQ (RtaChart::plotArea (77, 71), juce::Rectangle<int> (58, 40, 1, 1));

    RtaChart chart;
    chart.setSize (chartWidth, chartHeight);

    struct Case
    {
        // The level table below reuses this type: there hz holds a level in dB and x holds the
        // vertical pixel.
        float hz, x;
    };
    // Three decades over 600 px: 200 px a decade from 20 Hz.
    const Case frequencies[] = {
        { 20.0f, 58.0f }, { 200.0f, 258.0f }, { 2000.0f, 458.0f }, { 20000.0f, 658.0f },
        { std::sqrt (20.0f * 20000.0f), 358.0f },
        { 0.5f, 58.0f - std::log10 (20.0f) * 200.0f },   // below 1 Hz counts as 1 Hz
        { -5.0f, 58.0f - std::log10 (20.0f) * 200.0f },
    };
    for (const auto& c : frequencies)
    {
        EXPECT_NEAR (chart.xForFrequency (c.hz, plot), c.x, 1e-3f) << c.hz << " Hz";
        // Going back from the pixel works from 1 Hz up. The inputs 0.5 and -5 both land on the
        // pixel of 1 Hz, about x -202, so their own value cannot be recovered from it.
        if (c.hz >= 1.0f)
        {
            EXPECT_NEAR (chart.frequencyAtX (c.x, plot), c.hz, c.hz * 1e-5f) << c.x << " px";
        }
    }

    // 105 dB over 300 px.
    const Case levels[] = { { -90.0f, 340.0f }, { 15.0f, 40.0f }, { -37.5f, 190.0f }, { 50.0f, -60.0f } };
    // The mapping does not clamp to the plot: 50 dB is 35 dB above the top, 35 * 300 / 105 = 100
    // px, so it lands at y 40 - 100 = -60.
    for (const auto& c : levels)
    {
        EXPECT_NEAR (chart.yForDb (c.hz, plot), c.x, 1e-3f) << c.hz << " dB";
        EXPECT_NEAR (chart.dbAtY (c.x, plot), c.hz, 1e-3f) << c.x << " px";
    }
}

TEST (RtaChartGeometry, GridLinesAndTheirLabels)
{
    RtaChart chart;
    chart.setSize (chartWidth, chartHeight);

    juce::StringArray labels;
    int lines = 0;
    for (const auto& line : chart.frequencyGrid (plot))
    {
        ++lines;
        // In this view the lines that start with 1, 2 or 5 are major and carry text. The others
        // must have an empty label, or the captions would run into each other towards the end of
        // each decade.
        if (line.major)
            labels.add (line.label);
        else
            EXPECT_TRUE (line.label.isEmpty()) << line.value;
    }
    // 20..90, 100..900, 1k..9k, 10k and 20k.
    EXPECT_EQ (lines, 8 + 9 + 9 + 2);
    EXPECT_EQ (labels.joinIntoString (" "), "20 50 100 200 500 1k 2k 5k 10k 20k");

    struct Case
    {
        float minDb, maxDb;
        const char* labels;
    };
    // The ranges sit on the step's boundaries: above 60 dB the lines are 10 dB apart, above 25 dB
    // they are 5 dB apart, and otherwise 2 dB. Lines lie on multiples of the step, so -25..0
    // starts at -24 and -3.5..2.5 gives -2, 0 and 2.
    const Case ranges[] = {
        { -90.0f, 15.0f, "-90 -80 -70 -60 -50 -40 -30 -20 -10 0 10" },   // span 105: every 10 dB
        { -60.0f, 0.0f, "-60 -55 -50 -45 -40 -35 -30 -25 -20 -15 -10 -5 0" },   // 60 is not above 60
        { -25.0f, 0.0f, "-24 -22 -20 -18 -16 -14 -12 -10 -8 -6 -4 -2 0" },   // 25 is not above 25
        { -3.5f, 2.5f, "-2 0 2" },
    };
    for (const auto& c : ranges)
    {
        chart.setRange (c.minDb, c.maxDb);
        juce::StringArray texts;
        for (const auto& line : chart.levelGrid (plot))
        {
            texts.add (line.label);
            // A grid line must agree with the mapping the traces use, or a level read off the axis
            // would be wrong.
            EXPECT_NEAR (line.pixel, chart.yForDb (line.value, plot), 1e-4f);
        }
        EXPECT_EQ (texts.joinIntoString (" "), c.labels) << c.minDb << ".." << c.maxDb;
    }
}

TEST (RtaChartGeometry, HighlightLabelSitsBelowInTheUpperHalfAboveInTheLowerAndFlipsAtTheRightEdge)
{
    struct Case
    {
        const char* what;
        float x, y;
        juce::Rectangle<float> box;
    };
    // A label 96 px wide (100 with its margin); the plot's middle is y 190, its right edge x 658.
    const Case cases[] = {
        { "upper half, room on the right", 300.0f, 100.0f, { 312.0f, 114.0f, 100.0f, 18.0f } },
        { "lower half", 300.0f, 250.0f, { 312.0f, 220.0f, 100.0f, 18.0f } },
        { "exactly the middle counts as lower", 300.0f, 190.0f, { 312.0f, 160.0f, 100.0f, 18.0f } },
        { "ends exactly at the right edge", 546.0f, 100.0f, { 558.0f, 114.0f, 100.0f, 18.0f } },
        { "would pass the right edge", 547.0f, 100.0f, { 435.0f, 114.0f, 100.0f, 18.0f } },
    };
    // The box begins 12 px right of the marker and either 14 px below it or ends 12 px above it:
    // 250 - 12 - 18 = 220. At x 547 it would end at 547 + 12 + 100 = 659, one past the edge, so it
    // moves to the left and starts at 547 - 12 - 100 = 435.
    for (const auto& c : cases)
        EXPECT_EQ (RtaChart::highlightLabelBox (c.x, c.y, 96.0f, plot), c.box) << c.what;
}

TEST (RtaChartGeometry, LegendEntriesFollowEachOtherByTheirTextWidths)
{
    // Each entry's text starts 22 px into the entry and its box is 4 px wider than the text. The
    // next entry begins 40 px plus the text width further on: 58, then 58 + 24 + 40 = 122, then
    // 122 + 50.5 + 40 = 212.5.
    const auto boxes = RtaChart::legendTextBoxes ({ 24.0f, 50.5f, 10.0f });
    ASSERT_EQ (boxes.size(), 3u);
    EXPECT_EQ (boxes[0], juce::Rectangle<float> (80.0f, 12.0f, 28.0f, 16.0f));
    EXPECT_EQ (boxes[1], juce::Rectangle<float> (58.0f + 64.0f + 22.0f, 12.0f, 54.5f, 16.0f));
    EXPECT_EQ (boxes[2], juce::Rectangle<float> (58.0f + 64.0f + 90.5f + 22.0f, 12.0f, 14.0f, 16.0f));
}

//==================================================================================================
// The live trace and the held peaks over time

TEST (RtaChartMotion, EasingHasA70MsTimeConstantAndSettlesWithin005Db)
{
    // The field moving is the expected return value, which says whether another frame is needed.
    // It is judged by the gap before the step: with animations off the trace has already arrived,
    // yet the call still returns true once.
    struct Case
    {
        const char* what;
        float shown, current;
        double dt;
        bool animate;
        float after;
        bool moving;
    };
    // 10 * (1 - 1/e), about 6.32 dB: how far a 10 dB step gets in 0.07 s.
    const float oneTimeConstant = 10.0f * (1.0f - std::exp (-1.0f));
    const Case cases[] = {
        { "one time constant covers 63 %", 0.0f, 10.0f, 0.07, true, oneTimeConstant, true },
        { "downwards alike", 10.0f, 0.0f, 0.07, true, 10.0f - oneTimeConstant, true },
        { "no time, no step", 0.0f, 10.0f, 0.0, true, 0.0f, true },
        { "a clock that went back takes no step", 0.0f, 10.0f, -1.0, true, 0.0f, true },
        { "animations off: there at once, one more frame", 0.0f, 10.0f, 1.0 / 60.0, false, 10.0f, true },
        { "0.05 dB away counts as settled", 0.0f, 0.05f, 1.0 / 60.0, true, 0.05f * (1.0f - std::exp (-1.0f / 4.2f)), false },
        { "a point that is no number jumps to its target", std::numeric_limits<float>::quiet_NaN(), -40.0f, 1.0 / 60.0, true, -40.0f, false },
    };

    for (const auto& c : cases)
    {
        std::vector<float> shown { c.shown };
        EXPECT_EQ (RtaChart::easeToward (shown, { c.current }, c.dt, c.animate), c.moving) << c.what;
        EXPECT_NEAR (shown[0], c.after, 1e-5f) << c.what;
    }

    // 10 dB at 60 frames a second: after n frames 10 exp(-n / 4.2) dB remain; the frame that finds
    // less than 0.05 dB left (the 24th) is the one that stops the ticker.
    std::vector<float> shown { 0.0f };
    int frames = 0;
    // Each call that returns true is counted, so the call that ends the loop is not, hence the + 1
    // below. The gap passes 0.05 dB at n = 4.2 * ln(200), about 22.3, so it is small enough after
    // frame 23 and frame 24 notices it. The limit of 1000 turns an endless ease into a failure.
    while (RtaChart::easeToward (shown, { 10.0f }, 1.0 / 60.0, true))
        ASSERT_LT (++frames, 1000) << "easing never settles";
    EXPECT_EQ (frames + 1, 24);
    EXPECT_NEAR (shown[0], 10.0f, 0.05f);
}

TEST (RtaChartMotion, HeldPeaksFall3DbPerSecondUntilTheyMeetTheSpectrum)
{
    // Here moving is judged by the gap after the step, unlike in easeToward: a peak of 0 over a
    // spectrum of -2 would fall to -3, is stopped at -2 and counts as settled in the same call.
    struct Case
    {
        const char* what;
        float peak, current;
        double dt;
        float after;
        bool moving;
    };
    const Case cases[] = {
        { "one second", 0.0f, -10.0f, 1.0, -3.0f, true },
        { "one frame", 0.0f, -10.0f, 1.0 / 60.0, -0.05f, true },
        { "never below the spectrum", 0.0f, -2.0f, 1.0, -2.0f, false },
        { "within 0.05 dB above it has settled", -9.96f, -10.0f, 0.0, -9.96f, false },
        { "a spectrum above the peak takes its place", -10.0f, -5.0f, 1.0 / 60.0, -5.0f, false },
        { "a held value that is no number gives way", std::numeric_limits<float>::quiet_NaN(), -5.0f, 1.0 / 60.0, -5.0f, false },
    };
    for (const auto& c : cases)
    {
        // The peak's fall is linear in time, 3 dB/s whatever the gap, so one 1/60 s frame takes
        // 0.05 dB.
        std::vector<float> peaks { c.peak };
        EXPECT_EQ (RtaChart::decayPeaks (peaks, { c.current }, c.dt), c.moving) << c.what;
        EXPECT_NEAR (peaks[0], c.after, 1e-5f) << c.what;
    }
}

TEST_F (RtaChartTest, APeakTheSpectrumNoLongerReachesFallsFrameByFrameAndTheTickerThenStops)
{
    // Peak hold must be on before the first spectrum, since peaks are gathered from spectra that
    // arrive while it is on.
    chart.setPeakHold (true);
    chart.setCurrent (flat (0.0f));
    // A quieter spectrum leaves the peaks where they are; they come down in tick, not in
    // setCurrent. Off screen the live trace has already jumped to -10 dB, so the falling peaks are
    // what keeps tick returning true.
    chart.setCurrent (flat (-10.0f));
    EXPECT_EQ (chart.getPeaks(), flat (0.0f));
    EXPECT_TRUE (chart.isTicking());

    // 10 dB at 3 dB/s is 3.33 s, 200 frames of 1/60 s.
    int frames = 1;
    // The count starts at one to include the last call, which returns false. At 0.05 dB a frame
    // the gap is down to 0.05 dB after 199 frames; rounding in float may move that by a frame,
    // which the tolerance of 1 below allows.
    while (chart.tick (1.0 / 60.0))
        ASSERT_LT (++frames, 1000) << "the peaks never settle";
    // The ticker stops once no peak stands more than 0.05 dB above the spectrum.
    EXPECT_NEAR (frames, 199, 1);
    // This accepts -10 to -9.95 dB: a settled peak may rest up to 0.05 dB above the spectrum but
    // not below it.
    for (float peak : chart.getPeaks())
        ASSERT_NEAR (peak, -10.0f + 0.025f, 0.025f);

    // A louder spectrum raises the peaks at once.
    auto louder = flat (-10.0f);
    // One raised point shows that peaks are compared point by point: index 100 must follow at
    // once, with no tick in between, while its neighbour stays where it settled.
    louder[100] = 3.0f;
    chart.setCurrent (louder);
    EXPECT_EQ (chart.getPeaks()[100], 3.0f);
    EXPECT_NEAR (chart.getPeaks()[99], -10.0f, 0.05f);
}

TEST_F (RtaChartTest, PeakHoldOffAndOnAgainStartsFromTheNextSpectrum)
{
    chart.setCurrent (flat (-5.0f));
    EXPECT_TRUE (chart.getPeaks().empty()) << "no peaks are held while peak hold is off";

    // Switching hold on does not take over the spectrum already shown at -5 dB; the peaks stay
    // empty until the next one arrives.
    chart.setPeakHold (true);
    EXPECT_TRUE (chart.getPeaks().empty());
    chart.setCurrent (flat (-20.0f));
    EXPECT_EQ (chart.getPeaks(), flat (-20.0f));
    chart.setCurrent (flat (-30.0f));
    EXPECT_EQ (chart.getPeaks(), flat (-20.0f));

    // Switching hold off must discard the peaks. If -20 dB were merely hidden, it would come back
    // after switching on and outlast the -30 dB spectrum that follows.
    chart.setPeakHold (false);
    EXPECT_TRUE (chart.getPeaks().empty());
    chart.setPeakHold (true);
    chart.setCurrent (flat (-30.0f));
    EXPECT_EQ (chart.getPeaks(), flat (-30.0f));

    // Clearing empties the peaks but leaves hold on, so the next spectrum starts a new set without
    // another setPeakHold.
    chart.clearPeakHold();
    EXPECT_TRUE (chart.getPeaks().empty());
    EXPECT_TRUE (chart.isPeakHoldOn());

    // A spectrum of another length starts the peaks over at its own length.
    chart.setCurrent (flat (-30.0f));
    // Peaks of 480 points cannot be compared with a spectrum of 100, so the quieter -40 dB
    // replaces them although -30 dB was held.
    chart.setCurrent (flat (-40.0f, 100));
    EXPECT_EQ (chart.getPeaks(), flat (-40.0f, 100));

    // An empty spectrum touches nothing.
    chart.setCurrent ({});
    // The peaks outlive the live spectrum here. The painting test further down relies on that to
    // show the held peaks alone.
    EXPECT_EQ (chart.getPeaks(), flat (-40.0f, 100));
}

TEST_F (RtaChartTest, OffScreenOrWithAnimationsOffTheLiveTraceJumps)
{
    // Not on a screen (no window here): every spectrum shows at once.
    chart.setCurrent (flat (-60.0f));
    chart.setCurrent (flat (-20.0f));
    EXPECT_EQ (chart.getShown(), flat (-20.0f));

    {
        ScopedAnimations off (false);
        chart.setCurrent (flat (-30.0f));
        EXPECT_EQ (chart.getShown(), flat (-30.0f));
        // The frame after it finds nothing left to ease.
        EXPECT_FALSE (chart.tick (1.0 / 60.0));
    }

    // Unlike the peaks, the shown trace goes with its spectrum: an empty one clears both at once
    // instead of easing away.
    chart.setCurrent ({});
    EXPECT_TRUE (chart.getShown().empty());
    EXPECT_TRUE (chart.getCurrent().empty());
}

//==================================================================================================
// Pan and zoom

TEST (RtaChartView, PanAndWheelStayInsideTheirLimits)
{
    // Turns a single step into an operation that applies it several times, each to the view the
    // last one returned. The step is captured by value because the function passed in is a
    // temporary that is gone when the table's rows run.
    const auto repeat = [] (int times, const std::function<View (View)>& step)
    {
        return [times, step] (View v)
        {
            for (int i = 0; i < times; ++i)
                v = step (v);
            return v;
        };
    };
    const auto wheelAt = [] (int x, int y, float deltaY, bool shift = false)
    {
        // A positive deltaY zooms in; zero or a negative one zooms out. With shift the levels are
        // zoomed instead of the frequencies.
        return [=] (View v) { return RtaChart::wheeled (v, x, y, deltaY, shift, plot); };
    };

    // One decade over 600 px, so dragging the plot's full width moves the view by exactly one
    // decade. It also leaves room on both sides: to the right it would reach 10 Hz, so it stops at
    // 20 Hz and keeps its span, 20..200.
    const View oneDecade { 100.0f, 1000.0f, -90.0f, 15.0f };

    struct Case
    {
        const char* what;
        View start;
        std::function<View (View)> operation;
        View expected;
    };
    // A drag of 3000 px is ten plot heights, so the levels move by 10 * 105 = 1050 dB, from -90 to
    // 960. The smallest level span is reached exactly, 3 dB each side of -37.5, whereas the
    // frequency zoom refuses a step that would pass its limit. A zoom at y 340 keeps the bottom
    // level, -90 dB, in place.
    const Case cases[] = {
        // Dragging right shows lower frequencies; the content follows the pointer.
        { "a decade's width to the right", oneDecade, [] (View v) { return RtaChart::panned (v, 600, 0, plot); },
          { 20.0f, 200.0f, -90.0f, 15.0f } },
        { "a decade's width to the left", oneDecade, [] (View v) { return RtaChart::panned (v, -600, 0, plot); },
          { 1000.0f, 10000.0f, -90.0f, 15.0f } },
        { "far to the left stops at 20 kHz", oneDecade, [] (View v) { return RtaChart::panned (v, -6000, 0, plot); },
          { 2000.0f, 20000.0f, -90.0f, 15.0f } },
        { "the full view cannot pan", fullView, [] (View v) { return RtaChart::panned (v, 150, 0, plot); }, fullView },
        { "levels pan without limits", fullView, [] (View v) { return RtaChart::panned (v, 0, 3000, plot); },
          { 20.0f, 20000.0f, 960.0f, 1065.0f } },
        { "a plot with no width cannot pan", oneDecade,
          [] (View v) { return RtaChart::panned (v, 600, 30, plot.withWidth (0.0f)); }, oneDecade },

        // Zoom in about the pointer: 1.5 decades each side of 632 Hz become 1.275.
        { "a step in at the middle", fullView, wheelAt (358, 190, 1.0f),
          { std::pow (10.0f, 2.8010300f - 1.275f), std::pow (10.0f, 2.8010300f + 1.275f), -90.0f, 15.0f } },
        { "a wheel without vertical movement zooms out", oneDecade, wheelAt (358, 190, 0.0f),
          { std::pow (10.0f, 2.5f - 0.5f / 0.85f), std::pow (10.0f, 2.5f + 0.5f / 0.85f), -90.0f, 15.0f } },
        { "zooming out stops at 20 Hz and 20 kHz", oneDecade, repeat (40, wheelAt (300, 190, -1.0f)), fullView },
        { "a plot with no height cannot zoom", oneDecade,
          [] (View v) { return RtaChart::wheeled (v, 358, 190, 1.0f, false, plot.withHeight (0.0f)); }, oneDecade },

        // With shift: the level axis about the level under the pointer (-37.5 dB at y 190).
        { "shift zooms the levels", fullView, wheelAt (358, 190, 1.0f, true),
          { 20.0f, 20000.0f, -37.5f - 52.5f * 0.85f, -37.5f + 52.5f * 0.85f } },
        { "never below 6 dB", fullView, repeat (60, wheelAt (358, 190, 1.0f, true)), { 20.0f, 20000.0f, -40.5f, -34.5f } },
        { "but zooms out without limit", fullView, repeat (10, wheelAt (358, 340, -1.0f, true)),
          { 20.0f, 20000.0f, -90.0f, -90.0f + 105.0f * std::pow (1.0f / 0.85f, 10.0f) } },
    };

    for (const auto& c : cases)
        EXPECT_TRUE (sameView (c.operation (c.start), c.expected)) << c.what;
}

TEST (RtaChartView, WheelZoomStopsAtAFifteenthOfADecadeWhereverThePointerIs)
{
    // The pointer positions include the plot's left edge, its last pixel column, and 0 and 700,
    // which lie outside it.
    for (int x : { 0, 58, 200, 358, 657, 700 })
    {
        View v = fullView;
        // Far more steps than are needed. With the pointer inside the plot, 18 steps of 0.85 turn
        // 3 decades into about 0.161; a 19th would leave 0.137, under the limit, so the remaining
        // ones must change nothing.
        for (int step = 0; step < 200; ++step)
        {
            const auto next = RtaChart::wheeled (v, x, 100, 1.0f, false, plot);
            // The slack covers rounding on the way through the logarithm and back; the view must
            // otherwise stay within 20 Hz to 20 kHz after each step, not just at the end.
            ASSERT_GE (next.minHz, 20.0f * 0.99999f) << x;
            ASSERT_LE (next.maxHz, 20000.0f * 1.00001f) << x;
            v = next;
        }

        // The last step applied left more than 0.15 decades; one more would have left less.
        EXPECT_GT (decades (v), RtaChart::minSpanDecades - 1e-4f) << x;
        EXPECT_LE (decades (v) * 0.85f, RtaChart::minSpanDecades + 1e-4f) << x;
        // The tolerance of 0 matters: a refused step must return the very same view, or repeated
        // wheel events at the limit would let it creep.
        EXPECT_TRUE (sameView (RtaChart::wheeled (v, x, 100, 1.0f, false, plot), v, 0.0f)) << x;
    }
}

TEST_F (RtaChartTest, TheMouseDragsZoomsAndDoubleClicksBackToTheSelectedRange)
{
    // This is both the view and the range the double click returns to. It spans 60 dB over 300 px,
    // so 5 px are 1 dB in the drag below.
    chart.setRange (-60.0f, 0.0f);

    chart.mouseWheelMove (testsupport::mouseAt (chart, { 358.0f, 190.0f }), wheel (1.0f));
    const auto zoomed = chart.getView();
    EXPECT_NEAR (decades (zoomed), 3.0f * 0.85f, 1e-4f);

    // Press, then drag 60 px right and 30 px down (rounded to whole pixels).
    chart.mouseDown (testsupport::mouseAt (chart, { 300.0f, 200.0f }));
    chart.mouseDrag (dragEvent (chart, { 300.0f, 200.0f }, { 360.4f, 229.6f }));
    // The pointer moves 60.4 and 29.6 px, which become 60 and 30, and the pan starts from the
    // zoomed view that was there at the press.
    EXPECT_TRUE (sameView (chart.getView(), RtaChart::panned (zoomed, 60, 30, plot)));
    EXPECT_LT (chart.getView().minHz, zoomed.minHz);
    // The wheel without shift left the levels alone, so the top is still 0 dB before the drag; 30
    // px down adds 30 / 300 * 60 = 6 dB.
    EXPECT_NEAR (chart.getView().maxDb, 0.0f + 30.0f / 300.0f * 60.0f, 1e-4f);

    // The drag counts from the press, not from the last drag event.
    chart.mouseDrag (dragEvent (chart, { 300.0f, 200.0f }, { 300.0f, 200.0f }));
    // Back at the press point the view is the zoomed one again. If drags added up event by event,
    // the earlier 60 by 30 px would still be in it.
    EXPECT_TRUE (sameView (chart.getView(), zoomed, 1e-5f));

    const auto shift = juce::ModifierKeys (juce::ModifierKeys::shiftModifier);
    chart.mouseWheelMove (testsupport::mouseAt (chart, { 358.0f, 190.0f }, shift), wheel (1.0f));
    // Shift narrows the level span from 60 to 51 dB.
    EXPECT_NEAR (chart.getView().maxDb - chart.getView().minDb, 60.0f * 0.85f, 1e-3f);

    chart.mouseDoubleClick (testsupport::mouseAt (chart, { 358.0f, 190.0f }, {}, 2));
    // One double click undoes the frequency zoom, the level zoom and the drag. The levels return
    // to the range set at the top of this test, not to the chart's initial -90..15.
    EXPECT_TRUE (sameView (chart.getView(), { 20.0f, 20000.0f, -60.0f, 0.0f }, 0.0f));
}

TEST_F (RtaChartTest, RangeSetsTheViewAndItsDefaultButDataNeverMovesTheView)
{
    // Zooming first makes the frequency view differ from its default; otherwise a setRange that
    // also reset the frequencies would go unnoticed.
    chart.mouseWheelMove (testsupport::mouseAt (chart, { 358.0f, 190.0f }), wheel (1.0f));
    const auto zoomed = chart.getView();

    chart.setRange (-80.0f, 20.0f);
    EXPECT_EQ (chart.getView().minHz, zoomed.minHz) << "the frequency view stays";
    EXPECT_EQ (chart.getView().minDb, -80.0f);
    EXPECT_EQ (chart.getView().maxDb, 20.0f);

    chart.setCurrent (cabinSpectrum());
    chart.setAverage (cabinSpectrum (-2.0f));
    chart.setTarget (flat (-40.0f));
    chart.setSnapshot (0, cabinSpectrum (3.0f));
    chart.setOctaveBands (std::vector<float> (8, -50.0f), std::vector<float> (8, -45.0f));
    chart.setHighlight ({ true, 1000.0f, -40.0f, "x", juce::Colours::orange });
    // Compared with tolerance 0: a chart that fitted its axes to new data would move under the
    // user's pointer with every spectrum.
    EXPECT_TRUE (sameView (chart.getView(), { zoomed.minHz, zoomed.maxHz, -80.0f, 20.0f }, 0.0f));

    // A range the plot could not map with is ignored.
    for (const auto& [lo, hi] : { std::pair { 0.0f, 0.0f }, { 10.0f, -10.0f }, { std::numeric_limits<float>::quiet_NaN(), 0.0f } })
        chart.setRange (lo, hi);
    // Resetting shows that the equal, the reversed and the NaN range did not reach the stored
    // default either: it is still -80..20, while the frequencies return to 20 Hz to 20 kHz.
    chart.resetView();
    EXPECT_TRUE (sameView (chart.getView(), { 20.0f, 20000.0f, -80.0f, 20.0f }, 0.0f));
}

//==================================================================================================
// Data

TEST_F (RtaChartTest, InitialStateAndSetters)
{
    EXPECT_TRUE (chart.getCurrent().empty());
    EXPECT_TRUE (chart.getShown().empty());
    EXPECT_TRUE (chart.isTargetVisible());
    EXPECT_FALSE (chart.isPeakHoldOn());
    EXPECT_EQ (chart.getUnitLabel(), "dBFS");
    EXPECT_TRUE (chart.getMessage().isEmpty());
    EXPECT_FALSE (chart.getHighlight().shown);
    EXPECT_TRUE (sameView (chart.getView(), fullView, 0.0f));
    // The ticker is already running before any spectrum has arrived.
    EXPECT_TRUE (chart.isTicking());
    EXPECT_EQ (chart.getMouseCursor(), juce::MouseCursor (juce::MouseCursor::CrosshairCursor));

    // Snapshots: slot 0 is A, 1 is B; other slots are clamped onto them.
    struct Case
    {
        // The slot is the number passed in, written is the slot where the data must end up: 5 goes
        // to B and -1 to A.
        int slot;
        size_t written;
    };
    for (const auto& c : { Case { 0, 0 }, Case { 1, 1 }, Case { 5, 1 }, Case { -1, 0 } })
    {
        // Both slots are emptied in each round, so that data left from the round before cannot
        // satisfy the checks. The level stored is the slot number itself, which tells the rounds
        // apart.
        chart.setSnapshot (0, {});
        chart.setSnapshot (1, {});
        chart.setSnapshot (c.slot, flat (static_cast<float> (c.slot)));
        EXPECT_EQ (chart.getSnapshot (static_cast<int> (c.written)), flat (static_cast<float> (c.slot))) << c.slot;
        EXPECT_TRUE (chart.getSnapshot (static_cast<int> (1 - c.written)).empty()) << c.slot;
    }
}

TEST (RtaChartGrid, ForwardsToTheAnalysersDisplayGrid)
{
    std::vector<float> bins (8193);
    // A steady fall gives each bin its own level, so reading from a wrong bin would change the
    // result.
    for (size_t j = 0; j < bins.size(); ++j)
        bins[j] = -0.01f * static_cast<float> (j);

    // Compared for exact equality: the chart's functions must hand on to RtaGrid and not do a
    // calculation of their own that could drift from it.
    EXPECT_EQ (RtaChart::toDisplayGrid (bins, 48000.0), RtaGrid::fromBins (bins, 48000.0));
    EXPECT_EQ (RtaChart::curveToDisplayGrid ({ 20.0f, 20000.0f }, { 0.0f, -6.0f }), RtaGrid::fromCurve ({ 20.0f, 20000.0f }, { 0.0f, -6.0f }));
    for (int i : { 0, 240, 479 })
        EXPECT_EQ (RtaChart::displayFrequency (i), RtaGrid::frequency (i));

    // A curve of one point gives nothing, which hides the target trace and its legend entry.
    RtaChart chart;
    chart.setTarget (RtaChart::curveToDisplayGrid ({ 1000.0f }, { -3.0f }));
    EXPECT_TRUE (chart.getTarget().empty());
    EXPECT_TRUE (chart.legendEntries().empty());
}

TEST_F (RtaChartTest, LegendShowsWhatIsPresentInItsOrder)
{
    // Joins the entries in order, so one comparison checks which are present, their order and
    // their wording.
    const auto texts = [this]
    {
        juce::StringArray t;
        for (const auto& e : chart.legendEntries())
            t.add (e.text);
        return t.joinIntoString ("|");
    };

    EXPECT_EQ (texts(), "");

    // The calls are made in another order than the legend's, so the expected order cannot come
    // from the order in which the data arrived.
    chart.setPeakHold (true);
    chart.setSnapshot (1, flat (-50.0f));
    chart.setTarget (flat (-40.0f));
    chart.setAverage (flat (-45.0f, 3));   // any non-empty vector earns its entry
    chart.setCurrent (flat (-42.0f));
    EXPECT_EQ (texts(), u8 ("현재|평균|목표 곡선|스냅샷 B|피크 홀드"));

    chart.setSnapshot (0, flat (-52.0f));
    EXPECT_EQ (texts(), u8 ("현재|평균|목표 곡선|스냅샷 A|스냅샷 B|피크 홀드"));

    const auto entries = chart.legendEntries();
    // With all six present, index 2 is the target curve and index 5 the held peaks.
    EXPECT_TRUE (entries[2].dashed);
    EXPECT_EQ (entries[2].colour, juce::Colour (0xffffb547));
    EXPECT_EQ (entries[5].colour, juce::Colour (0x8cecf1f6));

    // Hiding the target takes away its entry although its data is still set. The live and average
    // entries go when their data is emptied, and the snapshots are untouched by any of this.
    chart.setTargetVisible (false);
    chart.setPeakHold (false);
    chart.setCurrent ({});
    chart.setAverage ({});
    EXPECT_EQ (texts(), u8 ("스냅샷 A|스냅샷 B"));
}

//==================================================================================================
// What is painted

TEST_F (RtaChartTest, TheMessageShowsWhileThereIsNoLiveSpectrum)
{
    const auto text = u8 ("측정 시작을 누르면 마이크가 듣는 스펙트럼이 여기에 나타납니다");
    chart.setMessage (text);

    const auto waiting = viewpictures::render (chart);
    EXPECT_TRUE (drewText (waiting, text, plot));
    // The strip above the plot, where the legend's text boxes lie (y 12 to 28).
    EXPECT_TRUE (waiting.textIn ({ 58.0f, 0.0f, 600.0f, 38.0f }).isEmpty()) << "no legend entry yet";

    chart.setCurrent (cabinSpectrum());
    const auto live = viewpictures::render (chart);
    EXPECT_TRUE (live.textIn (plot).isEmpty());
    EXPECT_TRUE (drewText (live, RtaChart::currentText(), RtaChart::legendTextBoxes ({ 40.0f })[0]));

    // A spectrum of another length is kept (and named in the legend) but not drawn.
    chart.setCurrent (flat (-30.0f, 479));
    const auto odd = viewpictures::render (chart);
    EXPECT_TRUE (odd.textIn (plot).isEmpty()) << "the live trace is not empty, so no message";
    EXPECT_TRUE (drewText (odd, RtaChart::currentText(), RtaChart::legendTextBoxes ({ 40.0f })[0]));
    chart.setCurrent ({});
    chart.setMessage ({});
    // With the message and the spectrum both cleared the plot shows just its background and grid.
    // Matching the picture of the 479-point spectrum proves that no trace was drawn there.
    EXPECT_TRUE (samePlotPixels (odd.image, viewpictures::render (chart).image));

    chart.setMessage (text);
    chart.setCurrent ({});
    const auto again = viewpictures::render (chart);
    EXPECT_TRUE (drewText (again, text, plot));
    EXPECT_TRUE (again.textIn ({ 58.0f, 0.0f, 600.0f, 38.0f }).isEmpty());
}

TEST_F (RtaChartTest, OnlyTracesOnTheFullGridAreDrawn)
{
    // The reference for the comparisons below: a chart of the same size with no data.
    const auto empty = viewpictures::render (chart).image;

    struct Case
    {
        const char* what;
        std::function<void (RtaChart&, const std::vector<float>&)> set;
    };
    // The peak hold row empties the live spectrum after setting it. The peaks survive that, so
    // what is left to draw is the held trace and not the live one.
    const Case cases[] = {
        { "average", [] (RtaChart& c, const std::vector<float>& v) { c.setAverage (v); } },
        { "target", [] (RtaChart& c, const std::vector<float>& v) { c.setTarget (v); } },
        { "snapshot A", [] (RtaChart& c, const std::vector<float>& v) { c.setSnapshot (0, v); } },
        { "snapshot B", [] (RtaChart& c, const std::vector<float>& v) { c.setSnapshot (1, v); } },
        { "peak hold", [] (RtaChart& c, const std::vector<float>& v) { c.setPeakHold (true); c.setCurrent (v); c.setCurrent ({}); } },
    };

    for (const auto& c : cases)
    {
        // One point too few and one too many: a test for a minimum length alone would let the
        // longer vector through and place it on the wrong frequencies.
        for (size_t n : { gridSize - 1, gridSize + 1 })
        {
            // A new chart for each vector, so that no trace from an earlier round is still there.
            RtaChart other;
            other.setSize (chartWidth, chartHeight);
            c.set (other, flat (-40.0f, n));
            EXPECT_TRUE (samePlotPixels (viewpictures::render (other).image, empty)) << c.what << ", " << n << " values";
        }

        RtaChart drawn;
        drawn.setSize (chartWidth, chartHeight);
        c.set (drawn, flat (-40.0f));
        // The counterpart to the checks above: without it they would also pass if the setter's
        // trace were not drawn at any length.
        EXPECT_FALSE (samePlotPixels (viewpictures::render (drawn).image, empty)) << c.what << " on the grid";
    }

    // A hidden target is not drawn.
    RtaChart hidden;
    hidden.setSize (chartWidth, chartHeight);
    hidden.setTarget (flat (-40.0f));
    hidden.setTargetVisible (false);
    EXPECT_TRUE (samePlotPixels (viewpictures::render (hidden).image, empty));
}

TEST_F (RtaChartTest, TheOctaveOverlayNeedsEightPointsInBoth)
{
    const auto empty = viewpictures::render (chart).image;
    const std::vector<float> eight (8, -40.0f);

    for (const auto& [reference, measured, drawn] : { std::tuple { eight, eight, true }, std::tuple { eight, std::vector<float> (7, -40.0f), false },
                                                      std::tuple { std::vector<float> (9, -40.0f), eight, false },
                                                      std::tuple { std::vector<float>(), std::vector<float>(), false } })
    {
        // The same chart is used throughout, with the valid pair first, so the later rows also
        // show that a mismatched pair removes the overlay that was there.
        chart.setOctaveBands (reference, measured);
        EXPECT_EQ (! samePlotPixels (viewpictures::render (chart).image, empty), drawn) << reference.size() << " and " << measured.size();
    }
}

TEST_F (RtaChartTest, TheHighlightIsDrawnOnlyInsideTheFrequencyView)
{
    const auto label = u8 ("1.2 kHz −4.1 dB · 부스트");
    // This has to be the font the chart draws the label with, because the box's width, and with it
    // the flip at the right edge, follows from the measured text.
    const auto labelFont = juce::Font (12.0f, juce::Font::bold);
    const auto labelBoxAt = [&] (float hz, float db)
    {
        return RtaChart::highlightLabelBox (chart.xForFrequency (hz, plot), chart.yForDb (db, plot), labelFont.getStringWidthFloat (label), plot);
    };

    // Upper half: the label below the marker. Lower half: above it, whatever the level.
    chart.setHighlight ({ true, 1200.0f, -10.0f, label, juce::Colour (0xffff9f43) });
    // In the full view the plot's middle is -37.5 dB, so -10 dB lies in the upper half and -80 dB,
    // used next, in the lower.
    auto r = viewpictures::render (chart);
    EXPECT_TRUE (drewText (r, label, labelBoxAt (1200.0f, -10.0f)));
    EXPECT_EQ (r.colourIn (labelBoxAt (1200.0f, -10.0f)), juce::Colour (0xffff9f43));
    EXPECT_GT (labelBoxAt (1200.0f, -10.0f).getY(), chart.yForDb (-10.0f, plot));

    chart.setHighlight ({ true, 1200.0f, -80.0f, label, juce::Colour (0xffff9f43) });
    r = viewpictures::render (chart);
    EXPECT_TRUE (drewText (r, label, labelBoxAt (1200.0f, -80.0f)));
    EXPECT_LT (labelBoxAt (1200.0f, -80.0f).getY(), chart.yForDb (-80.0f, plot));

    // Near the right edge the label flips to the left of the marker.
    chart.setHighlight ({ true, 15000.0f, -30.0f, label, juce::Colour (0xffff9f43) });
    r = viewpictures::render (chart);
    // 15 kHz is at x 58 + 200 * log10(750), about 633. Just 25 px remain up to the right edge, 12
    // of them taken by the gap, so the label cannot fit on the right.
    EXPECT_LT (labelBoxAt (15000.0f, -30.0f).getRight(), chart.xForFrequency (15000.0f, plot));
    EXPECT_TRUE (drewText (r, label, labelBoxAt (15000.0f, -30.0f)));

    // Outside the view nothing is drawn, as with shown off.
    chart.setHighlight ({ false, 1200.0f, -30.0f, label, juce::Colour (0xffff9f43) });
    // Zooming at x 58 holds 20 Hz in place while the top comes down. The zoom stops at about 0.161
    // decades, so the view ends near 20 * 10^0.161 = 29 Hz, well below the marker.
    for (int step = 0; step < 30; ++step)
        chart.mouseWheelMove (testsupport::mouseAt (chart, { 58.0f, 190.0f }), wheel (1.0f));
    ASSERT_LT (chart.getView().maxHz, 1200.0f);
    const auto hidden = viewpictures::render (chart).image;

    chart.setHighlight ({ true, 1200.0f, -30.0f, label, juce::Colour (0xffff9f43) });
    r = viewpictures::render (chart);
    EXPECT_TRUE (r.textIn (plot).isEmpty());
    // Compared over the whole image, not just the plot, so a marker or label spilling into the
    // margins would be found too.
    EXPECT_TRUE (shelltest::samePixels (r.image, hidden));
}

TEST_F (RtaChartTest, LevelsThatAreNoNumberLeaveGapsAndInfiniteOnesStayDrawable)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();

    auto broken = cabinSpectrum();
    // A NaN next to an infinity, a lone negative infinity, and a finite value far too large for
    // the axis: each reaches the painting by a different route, as a gap or as an extreme
    // coordinate.
    broken[10] = nan;
    broken[11] = inf;
    broken[200] = -inf;
    broken[300] = 1e30f;

    // Peak hold goes on before the broken spectrum, so that the held trace takes in the same
    // values.
    chart.setPeakHold (true);
    chart.setCurrent (broken);
    chart.setAverage (broken);
    chart.setTarget (broken);
    chart.setSnapshot (0, broken);
    chart.setSnapshot (1, broken);
    // The pairs put values that are no finite number in the reference, in the measurement and in
    // both, since a band's shape may depend on either.
    chart.setOctaveBands ({ nan, inf, -inf, -40.0f, -40.0f, -40.0f, -40.0f, -40.0f }, { -inf, nan, -30.0f, -30.0f, -30.0f, -30.0f, -30.0f, inf });
    chart.setHighlight ({ true, 1000.0f, inf, "x", juce::Colour (0xffff9f43) });
    // Counts shapes with coordinates that are not finite. The highlight is included: its infinite
    // level would otherwise pass straight into the marker's and the label's position.
    EXPECT_EQ (viewpictures::render (chart).nonFiniteShapes, 0);

    chart.setHighlight ({ true, 1000.0f, nan, "x", juce::Colour (0xffff9f43) });
    EXPECT_EQ (viewpictures::render (chart).nonFiniteShapes, 0);

    // One broken frame does not leave a hole in the live trace once the spectrum is whole again.
    std::vector<float> shown = broken;
    // NaN plus any step towards the target is still NaN, so ordinary easing would keep the gap for
    // ever. The point has to be replaced by its target instead.
    RtaChart::easeToward (shown, cabinSpectrum(), 1.0 / 60.0, true);
    EXPECT_FALSE (std::isnan (shown[10]));
}

TEST_F (RtaChartTest, PictureWithEveryTrace)
{
    ScopedAnimations off (false);
    chart.setSize (980, 460);
    // This chart is 980 x 460, so its plot is 904 x 390 and the constant used by the other tests
    // does not apply.
    const auto bigPlot = chart.plotArea().toFloat();

    chart.setRange (-90.0f, 15.0f);
    chart.setUnitLabel ("dB SPL");
    chart.setPeakHold (true);
    // A spectrum 6 dB louder comes first and leaves its peaks behind, so the held trace stands
    // apart from the live one. No tick runs in between that would lower it.
    chart.setCurrent (cabinSpectrum (6.0f));
    chart.setCurrent (cabinSpectrum());
    chart.setAverage (cabinSpectrum (-3.0f));
    chart.setSnapshot (0, cabinSpectrum (-12.0f));
    chart.setSnapshot (1, cabinSpectrum (-20.0f));

    std::vector<float> target (gridSize);
    // A straight tilt of -2.5 dB an octave through -36 dB at 1 kHz, so 500 Hz gives -33.5 dB.
    for (size_t i = 0; i < gridSize; ++i)
        target[i] = -36.0f - 2.5f * std::log2 (RtaChart::displayFrequency (static_cast<int> (i)) / 1000.0f);
    chart.setTarget (target);
    chart.setOctaveBands ({ -41.0f, -47.0f, -52.0f, -56.0f, -59.0f, -61.0f, -63.0f, -64.0f },
                          { -33.0f, -37.0f, -41.0f, -39.0f, -42.0f, -45.0f, -47.0f, -50.0f });

    // Marked on the live trace, as the screen marks the biggest deviation from the target.
    const auto label = u8 ("300 Hz −6.8 dB · 300 Hz 부근을 부스트");
    size_t at300 = 0;
    // Finds the first grid point at or above 300 Hz, as the grid need not have a point exactly
    // there. The marker's level is then read from the live trace, so that it sits on the curve.
    while (RtaChart::displayFrequency (static_cast<int> (at300)) < 300.0f)
        ++at300;
    const float level = chart.getCurrent()[at300];
    chart.setHighlight ({ true, 300.0f, level, label, juce::Colour (0xffff9f43) });

    const auto r = viewpictures::render (chart);
    EXPECT_TRUE (viewpictures::savePicture (r.image, "RtaChart"));
    EXPECT_EQ (r.nonFiniteShapes, 0);

    const auto legendFont = juce::Font (12.0f);
    std::vector<float> widths;
    // The boxes follow from the widths of the texts before them, so one width measured in the
    // wrong font would shift each later entry.
    for (const auto& e : chart.legendEntries())
        widths.push_back (legendFont.getStringWidthFloat (e.text));
    const auto boxes = RtaChart::legendTextBoxes (widths);
    const auto entries = chart.legendEntries();
    ASSERT_EQ (entries.size(), 6u);
    for (size_t i = 0; i < entries.size(); ++i)
    {
        EXPECT_TRUE (drewText (r, entries[i].text, boxes[i])) << i;
        // The texts share one grey; the trace's own colour belongs to the sample beside the text.
        EXPECT_EQ (r.colourIn (boxes[i]), juce::Colour (0xff93a0b0)) << i;
    }

    EXPECT_TRUE (drewText (r, "dB SPL", { 6.0f, 14.0f, 60.0f, 14.0f }));
    const auto labelFont = juce::Font (12.0f, juce::Font::bold);
    // The label's place is worked out with the big plot and the current view, the same inputs the
    // chart has when it paints.
    EXPECT_TRUE (drewText (r, label, RtaChart::highlightLabelBox (chart.xForFrequency (300.0f, bigPlot), chart.yForDb (level, bigPlot),
                                                                 labelFont.getStringWidthFloat (label), bigPlot)));

    // The axes: frequencies under the plot, levels left of it.
    EXPECT_EQ (r.textIn ({ 0.0f, bigPlot.getBottom() + 4.0f, 980.0f, 20.0f }), "20501002005001k2k5k10k20k");
    // The labels come back joined without separators: the end reads -10, 0, 10. The view spans 105
    // dB, hence the 10 dB steps.
    EXPECT_EQ (r.textIn ({ 0.0f, bigPlot.getY() - 8.0f, 52.0f, bigPlot.getHeight() + 16.0f }), "-90-80-70-60-50-40-30-20-10010");
}

//==================================================================================================
// On a real screen (frames come from the display only there)

class RtaChartOnDisplay : public viewpictures::OnDisplay {};

TEST_F (RtaChartOnDisplay, OnScreenTheLiveTraceEasesFrameByFrameAndANewLengthJumps)
{
    // Set explicitly because easing needs both conditions: animations on and the chart showing on
    // a screen.
    ScopedAnimations on (true);
    RtaChart chart;
    viewpictures::OnScreen screen (chart, chartWidth, chartHeight);
    ASSERT_TRUE (chart.isShowing());

    chart.setCurrent (flat (0.0f));
    // With nothing shown yet there is no trace to ease from, so the first spectrum has to jump.
    EXPECT_EQ (chart.getShown(), flat (0.0f)) << "the first spectrum shows at once";

    chart.setCurrent (flat (10.0f));
    EXPECT_EQ (chart.getShown(), flat (0.0f)) << "the next is left to the frames";
    EXPECT_TRUE (chart.isTicking());

    // The test advances the frames by hand. One time constant of 0.07 s brings the trace from 0 to
    // about 6.32 dB.
    EXPECT_TRUE (chart.tick (0.07));
    EXPECT_NEAR (chart.getShown()[0], 10.0f * (1.0f - std::exp (-1.0f)), 1e-4f);

    int frames = 1;
    while (chart.tick (1.0 / 60.0))
        ASSERT_LT (++frames, 1000) << "the live trace never settles";
    EXPECT_NEAR (chart.getShown()[240], 10.0f, 0.05f);

    // A spectrum of another length cannot be eased into: it jumps.
    chart.setCurrent (flat (-20.0f, 240));
    // Easing works point by point from the old trace to the new one, which needs equal lengths.
    EXPECT_EQ (chart.getShown(), flat (-20.0f, 240));

    // Animations switched off: it jumps as well.
    ScopedAnimations off (false);
    // The length is the same as before, so the jump here can come from the animation setting
    // alone.
    chart.setCurrent (flat (-30.0f, 240));
    EXPECT_EQ (chart.getShown(), flat (-30.0f, 240));
}

} // namespace rta_chart_test
