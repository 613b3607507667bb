#include "core/Utf8.h"
#include "tests/shell/ShellTestSupport.h"
#include "tests/support/HeldJob.h"
#include "tests/support/UiTestSupport.h"
#include "tests/support/ViewPictures.h"
#include "timealign/SweepChart.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <map>
#include <random>
#include <thread>

// The suite compiles several test files as one: this file's own names stay in a namespace of its own.
namespace sweep_chart_test
{

namespace
{
    using View = SweepChart::View;
    using shelltest::samePixels;
    using testsupport::mouseAt;

    // 448 x 142 gives a plot of 400 x 120 at (44, 4): pixel distances turn into round values.
    constexpr int chartWidth = 448, chartHeight = 142;
    constexpr float plotW = 400.0f, plotH = 120.0f;

    juce::MouseWheelDetails wheel (float deltaY)
    {
        juce::MouseWheelDetails w {};
        w.deltaY = deltaY;
        return w;
    }

    ::testing::AssertionResult sameView (const View& actual, const View& expected, float relative = 1e-5f)
    {
        const auto near = [relative] (float a, float b) { return std::abs (a - b) <= relative * std::max (1.0f, std::abs (b)); };

        if (near (actual.xMin, expected.xMin) && near (actual.xMax, expected.xMax) && near (actual.yMin, expected.yMin)
            && near (actual.yMax, expected.yMax))
            return ::testing::AssertionSuccess();

        return ::testing::AssertionFailure() << "view " << actual.xMin << ".." << actual.xMax << " x " << actual.yMin << ".."
                                             << actual.yMax << ", expected " << expected.xMin << ".." << expected.xMax << " x "
                                             << expected.yMin << ".." << expected.yMax;
    }

    SweepChart::Trace trace (std::vector<float> xs, std::vector<float> ys, juce::uint32 colour = 0xffff00ff,
                             const juce::String& name = {})
    {
        SweepChart::Trace t;
        t.xs = std::move (xs);
        t.ys = std::move (ys);
        t.colour = colour;
        t.name = name;
        return t;
    }

    juce::Image picture (SweepChart& chart)
    {
        juce::Image image (juce::Image::ARGB, chart.getWidth(), chart.getHeight(), true);
        juce::Graphics g (image);
        chart.paintEntireComponent (g, true);
        return image;
    }

    struct SweepChartTest : ::testing::Test
    {
        SweepChart chart;
        SweepChartTest() { chart.setSize (chartWidth, chartHeight); }
    };
}

//==================================================================================================
// The view: defaults and limits

TEST (SweepChartView, DefaultsAndLimitsAsOneTable)
{
    const auto impulse = SweepChart::defaultView (SweepChart::Impulse);
    const auto frequency = SweepChart::defaultView (SweepChart::Frequency);
    const auto phase = SweepChart::defaultView (SweepChart::Phase);

    const auto repeat = [] (int times, const std::function<View (View)>& step)
    {
        return [times, step] (View v)
        {
            for (int i = 0; i < times; ++i)
                v = step (v);
            return v;
        };
    };

    struct Case
    {
        const char* what;
        View start;
        std::function<View (View)> operation;
        View expected;
    };

    using M = SweepChart::Mode;
    const Case cases[] = {
        { "defaults", impulse, [] (View v) { return v; }, { -5.0f, 80.0f, -1.2f, 1.2f } },
        { "frequency default", frequency, [] (View v) { return v; }, { 20.0f, 20000.0f, -40.0f, 20.0f } },
        { "phase default", phase, [] (View v) { return v; }, { 20.0f, 20000.0f, -180.0f, 180.0f } },

        { "a span inside the view changes nothing", impulse,
          [] (View v) { return SweepChart::timeSpanShown (M::Impulse, v, 30.0f, 30.0f); }, impulse },
        { "a span outside it is centred 42.5 ms wider each side", impulse,
          [] (View v) { return SweepChart::timeSpanShown (M::Impulse, v, 120.0f, 130.0f); }, { 77.5f, 172.5f, -1.2f, 1.2f } },
        { "a span over both ends", impulse,
          [] (View v) { return SweepChart::timeSpanShown (M::Impulse, v, -10.0f, 200.0f); }, { -52.5f, 242.5f, -1.2f, 1.2f } },
        { "a time span means nothing on a frequency chart", frequency,
          [] (View v) { return SweepChart::timeSpanShown (M::Frequency, v, 120.0f, 130.0f); }, frequency },

        // yMax is first limited to 40, then the range moves down to start at 0.
        { "a pan to 3..63 dB ends at 0..37", frequency,
          [] (View v) { return SweepChart::dragged (M::Frequency, v, 0.0f, 86.0f, plotW, plotH); }, { 20.0f, 20000.0f, 0.0f, 37.0f } },
        { "zooming out stops at 10 and 25000 Hz", frequency,
          repeat (60, [] (View v) { return SweepChart::zoomedX (M::Frequency, v, 1.25f); }), { 10.0f, 25000.0f, -40.0f, 20.0f } },
        { "the wheel with a zero delta zooms out", impulse,
          [] (View v) { return SweepChart::wheeled (M::Impulse, v, 244, 0.0f, plotW); }, { -14.35f, 89.35f, -1.2f, 1.2f } },
        { "a positive delta zooms in", impulse,
          [] (View v) { return SweepChart::wheeled (M::Impulse, v, 244, 1.0f, plotW); }, { 2.65f, 72.35f, -1.2f, 1.2f } },

        { "time span at least 2 ms", impulse, [] (View v) { v.xMin = 100.0f; v.xMax = 100.5f; return SweepChart::clamped (M::Impulse, v); },
          { 100.0f, 102.0f, -1.2f, 1.2f } },
        { "time below -2000 ms", impulse, [] (View v) { v.xMin = -5000.0f; v.xMax = -4000.0f; return SweepChart::clamped (M::Impulse, v); },
          { -2000.0f, -1998.0f, -1.2f, 1.2f } },
        { "time above 10000 ms", impulse, [] (View v) { v.xMin = 9500.0f; v.xMax = 12000.0f; return SweepChart::clamped (M::Impulse, v); },
          { 9000.0f, 10000.0f, -1.2f, 1.2f } },
        { "amplitude span at least 0.2, then down to 0", impulse,
          [] (View v) { v.yMin = 0.5f; v.yMax = 0.6f; return SweepChart::clamped (M::Impulse, v); }, { -5.0f, 80.0f, 0.0f, 0.2f } },
        { "phase above 0 moves down to start at 0", phase,
          [] (View v) { v.yMin = 200.0f; v.yMax = 300.0f; return SweepChart::clamped (M::Phase, v); }, { 20.0f, 20000.0f, 0.0f, 40.0f } },
        { "phase below 0 moves up to end at 0", phase,
          [] (View v) { v.yMin = -300.0f; v.yMax = -250.0f; return SweepChart::clamped (M::Phase, v); }, { 20.0f, 20000.0f, -20.0f, 0.0f } },
        { "magnitude span at least 5 dB, then up to 0", frequency,
          [] (View v) { v.yMin = -120.0f; v.yMax = -119.0f; return SweepChart::clamped (M::Frequency, v); }, { 20.0f, 20000.0f, -5.0f, 0.0f } },
        // At the top the 25 kHz bound wins over the 1.05 ratio.
        { "frequencies above the top bound", frequency,
          [] (View v) { v.xMin = 30000.0f; v.xMax = 40000.0f; return SweepChart::clamped (M::Frequency, v); }, { 24000.0f, 25000.0f, -40.0f, 20.0f } },
    };

    for (const auto& c : cases)
        EXPECT_TRUE (sameView (c.operation (c.start), c.expected)) << c.what;
}

TEST_F (SweepChartTest, ZoomButtonsDriveTheAxesAndStopAtTheLimits)
{
    chart.setMode (SweepChart::Frequency);
    auto& zoom = chart.getZoom();

    for (int i = 0; i < 60; ++i)
        zoom.getButton (ChartZoom::Button::xIn).onClick();

    const auto in = chart.getView();
    EXPECT_NEAR (in.xMax / in.xMin, 1.05f, 1e-5f);
    // About the geometric centre of the default view (once at the limit, each further click moves
    // the view up by 1.05^0.1, as the limit is applied after the zoom about the centre).
    EXPECT_GT (in.xMin, 500.0f);
    EXPECT_LT (in.xMax, 1000.0f);

    for (int i = 0; i < 60; ++i)
        zoom.getButton (ChartZoom::Button::xOut).onClick();
    EXPECT_TRUE (sameView (chart.getView(), { 10.0f, 25000.0f, -40.0f, 20.0f }));

    zoom.getButton (ChartZoom::Button::yIn).onClick();
    EXPECT_TRUE (sameView (chart.getView(), { 10.0f, 25000.0f, -34.0f, 14.0f }));
    zoom.getButton (ChartZoom::Button::yOut).onClick();
    EXPECT_TRUE (sameView (chart.getView(), { 10.0f, 25000.0f, -40.0f, 20.0f }));

    // The y pair sits at the plot's top left, the x pair at its bottom right.
    EXPECT_EQ (zoom.getButton (ChartZoom::Button::yIn).getBounds(), juce::Rectangle<int> (46, 6, 20, 16));
    EXPECT_EQ (zoom.getButton (ChartZoom::Button::xOut).getBounds(), juce::Rectangle<int> (422, 106, 20, 16));
}

TEST_F (SweepChartTest, ShowTimeSpanMovesOnlyTheImpulseChart)
{
    chart.showTimeSpan (120.0f, 130.0f);
    EXPECT_TRUE (sameView (chart.getView(), { 77.5f, 172.5f, -1.2f, 1.2f }));

    // Inside the moved view: nothing changes.
    chart.showTimeSpan (100.0f, 110.0f);
    EXPECT_TRUE (sameView (chart.getView(), { 77.5f, 172.5f, -1.2f, 1.2f }));

    for (const auto m : { SweepChart::Frequency, SweepChart::Phase })
    {
        chart.setMode (m);
        chart.showTimeSpan (120.0f, 130.0f);
        EXPECT_EQ (chart.getView(), SweepChart::defaultView (m));
    }
}

//==================================================================================================
// The mouse

TEST_F (SweepChartTest, DraggingPansSoTheCurvesFollowThePointer)
{
    chart.mouseDown (mouseAt (chart, { 200.0f, 60.0f }));
    chart.mouseDrag (mouseAt (chart, { 240.0f, 60.0f }));
    // 85 ms over 400 px: 40 px to the right shows 8.5 ms earlier.
    EXPECT_TRUE (sameView (chart.getView(), { -13.5f, 71.5f, -1.2f, 1.2f }));

    // Each drag event is measured from the press, not from the previous event.
    chart.mouseDrag (mouseAt (chart, { 160.0f, 90.0f }));
    // 2.4 over 120 px: 30 px down shows values 0.6 higher.
    EXPECT_TRUE (sameView (chart.getView(), { 3.5f, 88.5f, -0.6f, 1.8f }));

    chart.mouseUp (mouseAt (chart, { 160.0f, 90.0f }));
    const auto released = chart.getView();
    chart.mouseDrag (mouseAt (chart, { 0.0f, 0.0f }));
    EXPECT_EQ (chart.getView(), released) << "a drag after the release";

    // On a log axis the pan is a ratio: a full plot width to the left shows one view width higher.
    chart.setMode (SweepChart::Frequency);
    chart.mouseDown (mouseAt (chart, { 300.0f, 60.0f }));
    chart.mouseDrag (mouseAt (chart, { 300.0f - plotW / 3.0f, 60.0f }));
    EXPECT_TRUE (sameView (chart.getView(), { 200.0f, 25000.0f, -40.0f, 20.0f }, 1e-4f));
}

TEST_F (SweepChartTest, TheWheelKeepsTheValueUnderThePointerInPlace)
{
    const auto plot = chart.plotArea().toFloat();

    for (const auto m : { SweepChart::Impulse, SweepChart::Frequency, SweepChart::Phase })
    {
        chart.setMode (m);

        for (const float delta : { 1.0f, -1.0f })
        {
            const int x = 144;  // a quarter into the plot
            const auto before = chart.getView();
            const float under = m == SweepChart::Impulse ? before.xMin + 0.25f * (before.xMax - before.xMin)
                                                         : before.xMin * std::pow (before.xMax / before.xMin, 0.25f);

            chart.mouseWheelMove (mouseAt (chart, { static_cast<float> (x), 60.0f }), wheel (delta));
            const auto after = chart.getView();

            EXPECT_NEAR (chart.xToPixel (under, plot), static_cast<float> (x), 1e-2f) << m << " " << delta;
            EXPECT_EQ (after.yMin, before.yMin);
            EXPECT_EQ (after.yMax, before.yMax);
            const float ratio = m == SweepChart::Impulse ? (after.xMax - after.xMin) / (before.xMax - before.xMin)
                                                         : std::log (after.xMax / after.xMin) / std::log (before.xMax / before.xMin);
            EXPECT_NEAR (ratio, delta > 0.0f ? 0.82f : 1.22f, 1e-4f) << m << " " << delta;
        }
    }
}

TEST_F (SweepChartTest, DoubleClickRestoresTheModesDefaultsExactly)
{
    for (const auto m : { SweepChart::Impulse, SweepChart::Frequency, SweepChart::Phase })
    {
        chart.setMode (m);
        chart.zoomX (0.8f);
        chart.zoomY (1.25f);
        chart.mouseWheelMove (mouseAt (chart, { 100.0f, 50.0f }), wheel (1.0f));
        chart.mouseDown (mouseAt (chart, { 200.0f, 60.0f }));
        chart.mouseDrag (mouseAt (chart, { 231.0f, 47.0f }));
        chart.mouseUp (mouseAt (chart, { 231.0f, 47.0f }));
        ASSERT_NE (chart.getView(), SweepChart::defaultView (m));

        chart.mouseDoubleClick (mouseAt (chart, { 231.0f, 47.0f }, {}, 2));
        EXPECT_EQ (chart.getView(), SweepChart::defaultView (m)) << m;
    }
}

// Every one of these divides by the plot's width or height.
TEST (SweepChartEmptyPlot, DragWheelAndZoomChangeNothing)
{
    struct Size { int w, h; };
    const Size sizes[] = { { 48, 200 }, { 30, 200 }, { 600, 22 }, { 600, 10 }, { 0, 0 } };

    for (const auto m : { SweepChart::Impulse, SweepChart::Frequency, SweepChart::Phase })
    {
        for (const auto& size : sizes)
        {
            SCOPED_TRACE (testing::Message() << "mode " << m << ", " << size.w << " x " << size.h);
            SweepChart chart;
            chart.setMode (m);
            chart.setSize (size.w, size.h);
            const auto view = chart.getView();

            chart.mouseDown (mouseAt (chart, { 10.0f, 10.0f }));
            chart.mouseDrag (mouseAt (chart, { 50.0f, 40.0f }));
            chart.mouseUp (mouseAt (chart, { 50.0f, 40.0f }));
            chart.mouseWheelMove (mouseAt (chart, { 20.0f, 5.0f }), wheel (1.0f));
            chart.mouseWheelMove (mouseAt (chart, { 20.0f, 5.0f }), wheel (-1.0f));
            chart.zoomX (0.8f);
            chart.zoomY (1.25f);

            EXPECT_EQ (chart.getView(), view);
        }
    }
}

//==================================================================================================
// The grid

namespace
{
    struct ExpectedLine
    {
        float value;
        bool bright;
        const char* label;
    };

    void expectLines (const std::vector<SweepChart::GridLine>& actual, const std::vector<ExpectedLine>& expected, const char* what)
    {
        ASSERT_EQ (actual.size(), expected.size()) << what;
        for (size_t i = 0; i < expected.size(); ++i)
        {
            EXPECT_NEAR (actual[i].value, expected[i].value, 1e-4f) << what << " " << i;
            EXPECT_EQ (actual[i].bright, expected[i].bright) << what << " " << expected[i].label;
            EXPECT_EQ (actual[i].label, juce::String (expected[i].label)) << what;
        }
    }
}

TEST (SweepChartGrid, DefaultLinesOfEachMode)
{
    const auto plot = SweepChart::plotArea (chartWidth, chartHeight);
    const auto impulse = SweepChart::defaultView (SweepChart::Impulse);
    const auto frequency = SweepChart::defaultView (SweepChart::Frequency);
    const auto phase = SweepChart::defaultView (SweepChart::Phase);

    expectLines (SweepChart::verticalGrid (SweepChart::Impulse, impulse, plot),
                 { { 0, true, "0" }, { 20, false, "20" }, { 40, false, "40" }, { 60, false, "60" }, { 80, false, "80" } },
                 "impulse, time");
    // From yMin itself, not from a multiple of the step.
    expectLines (SweepChart::horizontalGrid (SweepChart::Impulse, impulse, plot),
                 { { -1.2f, false, "-1.2" }, { -0.7f, false, "-0.7" }, { -0.2f, false, "-0.2" }, { 0.3f, false, "0.3" }, { 0.8f, false, "0.8" } },
                 "impulse, amplitude");
    expectLines (SweepChart::horizontalGrid (SweepChart::Frequency, frequency, plot),
                 { { -40, false, "-40" }, { -30, false, "-30" }, { -20, false, "-20" }, { -10, false, "-10" },
                   { 0, true, "0" }, { 10, false, "10" }, { 20, false, "20" } },
                 "frequency, level");
    expectLines (SweepChart::verticalGrid (SweepChart::Frequency, frequency, plot),
                 { { 20, false, "20" }, { 31.5f, false, "31" }, { 63, false, "63" }, { 125, false, "125" }, { 250, false, "250" },
                   { 500, false, "500" }, { 1000, true, "1K" }, { 2000, false, "2K" }, { 4000, false, "4K" }, { 8000, false, "8K" },
                   { 16000, false, "16K" }, { 20000, false, "20K" } },
                 "frequency, frequency");
    expectLines (SweepChart::horizontalGrid (SweepChart::Phase, phase, plot),
                 { { -180, false, "-180.0" }, { -135, false, "-135.0" }, { -90, false, "-90.0" }, { -45, false, "-45.0" },
                   { 0, true, "0.0" }, { 45, false, "45.0" }, { 90, false, "90.0" }, { 135, false, "135.0" }, { 180, false, "180.0" } },
                 "phase, degrees");

    // Where they lie: the ends of each axis on the plot's edges, the rows and columns truncated.
    const auto time = SweepChart::verticalGrid (SweepChart::Impulse, impulse, plot);
    EXPECT_EQ (time.front().pixel, 67);   // 44 + 400 x 5 / 85
    EXPECT_EQ (time.back().pixel, 444);
    const auto hz = SweepChart::verticalGrid (SweepChart::Frequency, frequency, plot);
    EXPECT_EQ (hz.front().pixel, 44);
    EXPECT_EQ (hz[6].pixel, 270);  // 44 + 400 x log10 (50) / 3
    const auto db = SweepChart::horizontalGrid (SweepChart::Frequency, frequency, plot);
    EXPECT_EQ (db.front().pixel, 124);
    EXPECT_EQ (db.back().pixel, 4);
}

TEST (SweepChartGrid, TimeStepFollowsTheSpanAndLinesFollowAPan)
{
    const auto plot = SweepChart::plotArea (chartWidth, chartHeight);
    struct Case { float xMin, xMax; std::vector<float> ticks; };
    const Case cases[] = {
        { 0.0f, 61.0f, { 0, 20, 40, 60 } },
        { 0.0f, 60.0f, { 0, 10, 20, 30, 40, 50, 60 } },
        { 1.0f, 31.0f, { 5, 10, 15, 20, 25, 30 } },
        { -7.0f, 23.0f, { -5, 0, 5, 10, 15, 20 } },
        { 9000.0f, 9002.0f, { 9000 } },
    };
    for (const auto& c : cases)
    {
        const auto lines = SweepChart::verticalGrid (SweepChart::Impulse, { c.xMin, c.xMax, -1.2f, 1.2f }, plot);
        std::vector<float> ticks;
        for (const auto& l : lines)
            ticks.push_back (l.value);
        EXPECT_EQ (ticks, c.ticks) << c.xMin << ".." << c.xMax;
    }

    // A panned level axis: the lines start at the bottom value, and only a value within 0.001 of 0
    // gets the bright line; a negative value that rounds to 0 keeps its sign.
    const auto db = SweepChart::horizontalGrid (SweepChart::Frequency, { 20, 20000, -30.4f, 19.6f }, plot);
    ASSERT_EQ (db.size(), 6u);
    EXPECT_EQ (db[0].label, "-30");
    EXPECT_EQ (db[3].label, "-0");
    EXPECT_FALSE (db[3].bright);
    EXPECT_EQ (db[4].label, "10");
    EXPECT_EQ (db[5].label, "20");
}

//==================================================================================================
// Curves

TEST (SweepChartTraces, StrokesAndLabelPlace)
{
    const auto plot = SweepChart::plotArea (chartWidth, chartHeight);
    const auto phase = SweepChart::defaultView (SweepChart::Phase);

    struct Case
    {
        const char* what;
        SweepChart::Mode mode;
        SweepChart::Trace t;
        size_t strokes;
    };
    auto hidden = trace ({ 100, 200, 400 }, { 0, 10, 20 });
    hidden.visible = false;

    const Case cases[] = {
        { "no points", SweepChart::Phase, trace ({}, {}), 0 },
        { "one point", SweepChart::Phase, trace ({ 100 }, { 0 }), 0 },
        { "no xs", SweepChart::Phase, trace ({}, { 0, 1, 2 }), 0 },
        { "ys shorter than xs", SweepChart::Phase, trace ({ 100, 200, 400 }, { 0 }), 0 },
        { "hidden", SweepChart::Phase, hidden, 0 },
        { "two points", SweepChart::Phase, trace ({ 100, 200 }, { 0, 10 }), 1 },
        { "a step of exactly 160 is joined", SweepChart::Phase, trace ({ 100, 200 }, { 150, -10 }), 1 },
        { "170 to -175 is a wrap", SweepChart::Phase, trace ({ 100, 200, 400, 800 }, { 150, 170, -175, -160 }), 2 },
        { "three wraps", SweepChart::Phase,
          trace ({ 100, 150, 200, 300, 400, 600, 800, 1200 }, { 160, 170, -175, -170, 170, 175, -175, -170 }), 4 },
        // A stroke of one point between two wraps has nothing to draw.
        { "a lone point between wraps", SweepChart::Phase, trace ({ 100, 150, 200, 300, 400 }, { 160, 170, -175, 170, 175 }), 2 },
        { "only the phase chart breaks its curves", SweepChart::Frequency, trace ({ 100, 200, 400, 800 }, { 15, 20, -25, -20 }), 1 },
    };
    for (const auto& c : cases)
        EXPECT_EQ (SweepChart::traceStrokes (c.mode, phase, c.t, plot).size(), c.strokes) << c.what;

    // The wrap leaves the first stroke at 200 Hz and starts the second at 400 Hz.
    const auto strokes = SweepChart::traceStrokes (SweepChart::Phase, phase, cases[7].t, plot);
    const auto x200 = SweepChart::xToPixel (SweepChart::Phase, phase, 200.0f, plot.toFloat());
    const auto x400 = SweepChart::xToPixel (SweepChart::Phase, phase, 400.0f, plot.toFloat());
    EXPECT_NEAR (strokes[0].getBounds().getRight(), x200, 1e-3f);
    EXPECT_NEAR (strokes[1].getBounds().getX(), x400, 1e-3f);

    // The label: near the right end, at the height of the middle sample, kept inside the plot.
    const auto impulse = SweepChart::defaultView (SweepChart::Impulse);
    EXPECT_EQ (SweepChart::labelBox (SweepChart::Impulse, impulse, trace ({ 0, 1, 2 }, { 0, 0.6f, 0 }, 0xffffffff, "A"), plot),
               juce::Rectangle<int> (362, 28, 80, 12));  // row 124 - 1.8 / 2.4 x 120 = 34
    EXPECT_EQ (SweepChart::labelBox (SweepChart::Impulse, impulse, trace ({ 0, 1, 2 }, { 0, 3.6f, 0 }, 0xffffffff, "A"), plot).getY(),
               19);  // row 124 - 4.8 / 2.4 x 120 = -116 lies above the plot: below the title instead
    EXPECT_TRUE (SweepChart::labelBox (SweepChart::Impulse, impulse, trace ({ 0, 1, 2 }, { 0, 0.6f, 0 }), plot).isEmpty());
    EXPECT_TRUE (SweepChart::labelBox (SweepChart::Impulse, impulse, trace ({ 0 }, { 0 }, 0xffffffff, "A"), plot).isEmpty());

    // Curves stay within 2 px of the plot's edges however far off the values lie.
    const auto far = SweepChart::traceStrokes (SweepChart::Impulse, impulse, trace ({ 0, 10 }, { 50.0f, -50.0f }), plot);
    ASSERT_EQ (far.size(), 1u);
    EXPECT_FLOAT_EQ (far[0].getBounds().getY(), 2.0f);
    EXPECT_FLOAT_EQ (far[0].getBounds().getBottom(), 126.0f);
}

// A name stays readable wherever its curve's middle sample lies: the middle of a magnitude curve
// lies at a quarter of the sample rate, far below the view for a woofer or a subwoofer. Names keep
// clear of the title above and the zoom buttons below.
TEST (SweepChartTraces, ALabelWhoseMiddleSampleLiesOffTheViewStaysInsideThePlot)
{
    const float inf = std::numeric_limits<float>::infinity();
    const auto frequency = SweepChart::defaultView (SweepChart::Frequency);
    const auto plot = SweepChart::plotArea (chartWidth, chartHeight);  // rows 4 .. 124
    EXPECT_EQ (SweepChart::labelArea (plot), juce::Rectangle<int> (44, 19, 400, 87));  // rows 19 .. 106

    struct Case
    {
        const char* what;
        float middle;                // dB
        juce::Rectangle<int> plot;
        juce::Rectangle<int> box;
    };
    const Case cases[] = {
        { "inside", -10.0f, plot, { 362, 58, 80, 12 } },         // row 124 - 30 / 60 x 120 = 64
        { "under the title", 20.0f, plot, { 362, 19, 80, 12 } },
        { "over the zoom buttons", -40.0f, plot, { 362, 94, 80, 12 } },
        { "far below", -95.0f, plot, { 362, 94, 80, 12 } },
        { "far above", 300.0f, plot, { 362, 19, 80, 12 } },
        { "a silent bin", -inf, plot, { 362, 94, 80, 12 } },
        { "a plot narrower than the box", -95.0f, SweepChart::plotArea (100, chartHeight), { 44, 94, 52, 12 } },
        // Too low for the title, the buttons and a name: the name takes what there is.
        { "a plot lower than the box", 0.0f, SweepChart::plotArea (chartWidth, 30), { 362, 4, 80, 8 } },
        { "a plot without height", 0.0f, SweepChart::plotArea (chartWidth, 20), {} },
    };
    for (const auto& c : cases)
    {
        const auto box = SweepChart::labelBox (SweepChart::Frequency, frequency,
                                               trace ({ 100, 1000, 10000 }, { 0, c.middle, -100 }, 0xffffffff, "SUB"), c.plot);
        if (c.box.isEmpty())
            EXPECT_TRUE (box.isEmpty()) << c.what;  // nothing is drawn
        else
            EXPECT_EQ (box, c.box) << c.what;
        EXPECT_TRUE (box.isEmpty() || c.plot.contains (box)) << c.what;
    }
}

// Names that would lie on each other (every impulse response is near 0 at its middle sample) are
// moved apart by whole label heights, the first in key order keeping its place.
TEST (SweepChartTraces, NamesThatWouldCoverEachOtherAreMovedApart)
{
    const auto plot = SweepChart::plotArea (chartWidth, chartHeight);  // names in rows 19 .. 106
    const auto at = [] (int y) { return juce::Rectangle<int> (362, y, 80, 12); };
    const auto rows = [] (const std::vector<juce::Rectangle<int>>& boxes)
    {
        std::vector<int> ys;
        for (const auto& b : boxes)
            ys.push_back (b.isEmpty() ? -1 : b.getY());
        return ys;
    };

    struct Case
    {
        const char* what;
        std::vector<juce::Rectangle<int>> boxes;
        std::vector<int> rows;
    };
    const Case cases[] = {
        { "apart already", { at (30), at (42), at (90) }, { 30, 42, 90 } },
        { "three on one row: down, then up", { at (58), at (58), at (58) }, { 58, 70, 46 } },
        { "partly covering", { at (58), at (64) }, { 58, 76 } },
        { "on the lowest row: up", { at (94), at (94), at (94) }, { 94, 82, 70 } },
        { "on the highest row: down", { at (19), at (19) }, { 19, 31 } },
        { "a trace without a name takes no room", { at (58), {}, at (58) }, { 58, -1, 70 } },
        // Seven names fill the 87 rows; an eighth has nowhere to go and keeps its place.
        { "more names than rows", std::vector<juce::Rectangle<int>> (8, at (94)), { 94, 82, 70, 58, 46, 34, 22, 94 } },
    };
    for (const auto& c : cases)
        EXPECT_EQ (rows (SweepChart::separatedLabels (c.boxes, plot)), c.rows) << c.what;
}

// The same on the chart: a subwoofer's name at the bottom of the magnitude chart, in Hangul.
TEST_F (SweepChartTest, ASubwoofersNameShowsAtTheBottomOfTheMagnitudeChart)
{
    chart.setMode (SweepChart::Frequency);
    const auto name = u8 ("서브우퍼");
    chart.setTrace ("sub", trace ({ 30, 60, 12000, 20000 }, { 0, -3, -90, -100 }, 0xff3ddc97, name));

    const auto area = SweepChart::labelArea (chart.plotArea()).toFloat();
    const auto r = viewpictures::render (chart);
    EXPECT_TRUE (viewpictures::drewText (r, name, area.withTop (area.getBottom() - 14.0f)));
}

TEST_F (SweepChartTest, ATraceWithFewerThanTwoPointsDrawsNothingNotEvenItsLabel)
{
    chart.setMode (SweepChart::Frequency);
    const auto empty = picture (chart);

    auto hidden = trace ({ 100, 1000, 5000 }, { -3, 0, 3 }, 0xffff00ff, "hidden");
    hidden.visible = false;
    chart.setTrace ("a", trace ({ 1000 }, { 0 }, 0xffff00ff, "one point"));
    chart.setTrace ("b", trace ({}, { -3, 0, 3 }, 0xffff00ff, "no xs"));
    chart.setTrace ("c", trace ({ 100, 1000, 5000 }, { 0 }, 0xffff00ff, "one y"));
    chart.setTrace ("d", hidden);
    EXPECT_TRUE (samePixels (picture (chart), empty));

    // The comparison can see a curve and its label.
    chart.setTrace ("e", trace ({ 100, 1000 }, { 0, 0 }, 0xffff00ff, "two"));
    EXPECT_FALSE (samePixels (picture (chart), empty));
    chart.setTraceVisible ("e", false);
    EXPECT_TRUE (samePixels (picture (chart), empty));

    // An id without a trace gains none.
    chart.setTraceVisible ("nobody", true);
    EXPECT_EQ (chart.getTraces().size(), 5u);
    EXPECT_EQ (chart.getTraces().count ("nobody"), 0u);
    chart.clearTraces();
    EXPECT_TRUE (chart.getTraces().empty());
}

// Levels of silent bins are infinite, and broken data can hold NaN: neither may reach the renderer
// (a release build draws such a path as garbage or not at all).
TEST_F (SweepChartTest, ValuesThatAreNoNumberLeaveAGapAndNothingElse)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    const auto plot = chart.plotArea();

    for (const auto m : { SweepChart::Impulse, SweepChart::Frequency, SweepChart::Phase })
    {
        SCOPED_TRACE (SweepChart::title (m).toStdString());
        chart.setMode (m);
        const auto v = chart.getView();
        const auto empty = picture (chart);

        // NaN in the middle: two strokes either side of it; an infinite level is drawn at the edge.
        const auto gap = trace ({ 100, 200, 300, 400, 500, 600 }, { 1, 2, nan, -inf, -inf, 3 });
        EXPECT_EQ (SweepChart::traceStrokes (m, v, gap, plot).size(), 2u);
        const auto badX = trace ({ 100, nan, 300, inf, 500, 600 }, { 1, 2, 3, 4, 5, 6 });
        EXPECT_EQ (SweepChart::traceStrokes (m, v, badX, plot).size(), 1u);
        const auto noHertz = trace ({ 0, 100, 200, -5, 400, 500 }, { 1, 2, 3, 4, 5, 6 });
        EXPECT_EQ (SweepChart::traceStrokes (m, v, noHertz, plot).size(), m == SweepChart::Impulse ? 1u : 2u);

        // One usable point is fewer than two: no curve, no label.
        chart.setTrace ("one", trace ({ 100, 200, 300 }, { nan, 1, nan }, 0xffff00ff, "one usable"));
        chart.setTrace ("nan label", trace ({ 100, 200, 300 }, { nan, nan, nan }, 0xffff00ff, "all broken"));
        EXPECT_TRUE (samePixels (picture (chart), empty));

        chart.setTrace ("gap", gap);
        chart.setTrace ("badX", badX);
        chart.setTrace ("label", trace ({ 100, 200, 300 }, { 0, inf, 0 }, 0xffff00ff, "infinite middle"));
        const auto r = viewpictures::render (chart);
        EXPECT_EQ (r.nonFiniteShapes, 0);
        chart.clearTraces();
    }

    chart.setMode (SweepChart::Impulse);
    chart.showTimeSpan (nan, 200.0f);
    chart.showTimeSpan (0.0f, inf);
    EXPECT_EQ (chart.getView(), SweepChart::defaultView (SweepChart::Impulse));
}

TEST_F (SweepChartTest, APhaseWrapIsNotJoinedAcrossTheChart)
{
    const juce::Colour magenta (0xffff00ff);
    const auto columnHasCurve = [&magenta] (const juce::Image& image, int x)
    {
        for (int y = 0; y < image.getHeight(); ++y)
        {
            const auto p = image.getPixelAt (x, y);
            if (p.getRed() > 150 && p.getBlue() > 150 && p.getGreen() < 100)
                return true;
        }
        return false;
    };

    const auto plot = chart.plotArea().toFloat();
    const auto column = [&] (float hz) { return static_cast<int> (chart.xToPixel (hz, plot)); };

    for (const auto m : { SweepChart::Phase, SweepChart::Frequency })
    {
        // The same jump in both modes: degrees on the phase chart, tenths of them in dB on the other.
        const float scale = m == SweepChart::Phase ? 1.0f : 0.1f;
        chart.setMode (m);
        chart.setTrace ("a", trace ({ 100, 200, 400, 800 }, { 150 * scale, 170 * scale, -175 * scale, -160 * scale },
                                    magenta.getARGB()));

        const auto image = picture (chart);
        EXPECT_TRUE (columnHasCurve (image, column (150.0f))) << m;
        EXPECT_EQ (columnHasCurve (image, column (283.0f)), m != SweepChart::Phase) << m;
        EXPECT_TRUE (columnHasCurve (image, column (560.0f))) << m;
    }
}

TEST_F (SweepChartTest, TheZeroAndOneKilohertzLinesAreTheBrightOnes)
{
    const auto brightness = [] (const juce::Image& image, int x, int y) { return image.getPixelAt (x, y).getBrightness(); };

    auto image = picture (chart);
    const auto time = SweepChart::verticalGrid (SweepChart::Impulse, chart.getView(), chart.plotArea());
    // Between two horizontal lines, so only the vertical line lies under the pixel.
    EXPECT_GT (brightness (image, time[0].pixel, 40), brightness (image, time[1].pixel, 40));
    EXPECT_NEAR (brightness (image, time[1].pixel, 40), brightness (image, time[2].pixel, 40), 1e-3f);
    EXPECT_GT (brightness (image, time[1].pixel, 40), brightness (image, time[1].pixel + 3, 40));

    chart.setMode (SweepChart::Frequency);
    image = picture (chart);
    const auto hz = SweepChart::verticalGrid (SweepChart::Frequency, chart.getView(), chart.plotArea());
    EXPECT_GT (brightness (image, hz[6].pixel, 30), brightness (image, hz[5].pixel, 30));
    const auto db = SweepChart::horizontalGrid (SweepChart::Frequency, chart.getView(), chart.plotArea());
    EXPECT_GT (brightness (image, 300, db[4].pixel), brightness (image, 300, db[3].pixel));
}

//==================================================================================================
// Long curves: drawn by pixel column, only as far as the view reaches

namespace
{
    // The points a stroke passes through (every element's end point), in order.
    std::vector<juce::Point<float>> vertices (const std::vector<juce::Path>& strokes)
    {
        std::vector<juce::Point<float>> points;
        for (const auto& stroke : strokes)
            for (juce::Path::Iterator it (stroke); it.next();)
            {
                if (it.elementType == juce::Path::Iterator::cubicTo)
                    points.push_back ({ it.x3, it.y3 });
                else if (it.elementType != juce::Path::Iterator::closePath)
                    points.push_back ({ it.x1, it.y1 });
            }
        return points;
    }

    // A trace over 0 .. 80 ms in the impulse chart's default view (-5 .. 80 ms on 400 columns).
    SweepChart::Trace sampled (float firstMs, float lastMs, size_t n, const std::function<float (size_t, float)>& y)
    {
        SweepChart::Trace t;
        for (size_t i = 0; i < n; ++i)
        {
            const float ms = firstMs + (lastMs - firstMs) * static_cast<float> (i) / static_cast<float> (n - 1);
            t.xs.push_back (ms);
            t.ys.push_back (y (i, ms));
        }
        return t;
    }
}

// Every column of the plot keeps the highest and the lowest row the whole curve reaches in it (a
// one-sample spike or notch among tens of thousands of points stays), a short curve keeps all its
// points, and of the points beyond the view only the one next to each edge remains.
TEST (SweepChartTraces, ALongCurveKeepsEveryColumnsExtremesAndOnePointBeyondEachEdge)
{
    const auto m = SweepChart::Impulse;
    const auto v = SweepChart::defaultView (m);
    const auto plot = SweepChart::plotArea (chartWidth, chartHeight);
    const auto area = plot.toFloat();
    std::mt19937 random (3);
    std::uniform_real_distribution<float> scatter (-0.5f, 0.5f);
    std::vector<float> noise (60000);
    for (auto& n : noise)
        n = scatter (random);

    struct Case
    {
        const char* what;
        SweepChart::Trace t;
        size_t maxVertices;   // at most four per column and one beyond each edge
    };
    const Case cases[] = {
        { "a one-sample spike", sampled (-5.0f, 79.99f, 40000, [] (size_t i, float) { return i == 23456 ? 1.0f : 0.0f; }), 1602 },
        { "a one-sample notch", sampled (-5.0f, 79.99f, 40000, [] (size_t i, float) { return i == 777 ? -1.1f : 0.5f; }), 1602 },
        { "a ramp", sampled (-5.0f, 79.99f, 40000, [] (size_t, float ms) { return ms / 80.0f; }), 1602 },
        { "scatter", sampled (-5.0f, 79.99f, 60000, [&] (size_t i, float) { return noise[i]; }), 1602 },
        { "fewer points than columns: all of them", sampled (0.0f, 60.0f, 150, [] (size_t, float ms) { return std::sin (ms); }), 150 },
        { "points far beyond both edges", sampled (-300.0f, 400.0f, 60000, [&] (size_t i, float) { return noise[i]; }), 1602 },
        { "all left of the view: its two ends, for a clipped stroke", sampled (-300.0f, -10.0f, 5000, [] (size_t, float) { return 0.3f; }), 2 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto kept = vertices (SweepChart::traceStrokes (m, v, c.t, plot));
        EXPECT_LE (kept.size(), c.maxVertices);

        // The reference: every point of the curve, placed as the chart places it.
        std::map<int, std::pair<float, float>> extremes;   // column -> lowest and highest row
        std::vector<juce::Point<float>> all, before, after;
        for (size_t i = 0; i < c.t.xs.size(); ++i)
        {
            const juce::Point<float> p (SweepChart::xToPixel (m, v, c.t.xs[i], area),
                                        juce::jlimit (2.0f, 126.0f, SweepChart::yToPixel (v, c.t.ys[i], area)));
            all.push_back (p);
            if (p.x < area.getX())
                before.push_back (p);
            else if (p.x >= area.getRight())
                after.push_back (p);
            else
            {
                const int column = static_cast<int> (std::floor (p.x));
                auto [it, added] = extremes.try_emplace (column, p.y, p.y);
                it->second = { std::min (it->second.first, p.y), std::max (it->second.second, p.y) };
            }
        }

        if (c.t.xs.size() <= 150)
        {
            EXPECT_EQ (kept, all);
            continue;
        }

        for (const auto& [column, rows] : extremes)
        {
            // A point within a rounding error of the column's edge may count for its neighbour: a
            // kept point in the column or on its edges at least as high (low) draws its top (bottom).
            const auto inColumn = [column = column] (float x)
            {
                return x > static_cast<float> (column) - 1e-3f && x < static_cast<float> (column + 1) + 1e-3f;
            };
            const auto reaches = [&] (auto beyond)
            {
                return std::any_of (kept.begin(), kept.end(), [&] (auto p) { return inColumn (p.x) && beyond (p.y); });
            };
            EXPECT_TRUE (reaches ([&] (float row) { return row <= rows.first; })) << "top of column " << column;
            EXPECT_TRUE (reaches ([&] (float row) { return row >= rows.second; })) << "bottom of column " << column;
        }

        const auto outside = std::count_if (kept.begin(), kept.end(), [&] (auto p) { return p.x < area.getX() || p.x >= area.getRight(); });
        if (extremes.empty())
        {
            ASSERT_EQ (kept.size(), 2u);
            EXPECT_EQ (kept.front(), all.front());
            EXPECT_EQ (kept.back(), all.back());
        }
        else
        {
            EXPECT_EQ (outside, static_cast<long> (! before.empty()) + static_cast<long> (! after.empty()));
            if (! before.empty())
            {
                EXPECT_EQ (kept.front(), before.back()) << "the last point before the view";
            }
            if (! after.empty())
            {
                EXPECT_EQ (kept.back(), after.front()) << "the first point after it";
            }
        }
    }
}

// Thinning never joins what the curve breaks: a gap and a phase wrap still split the strokes where
// they lie, however many points surround them.
TEST (SweepChartTraces, GapsAndWrapsInALongCurveStaySplit)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const auto plot = SweepChart::plotArea (chartWidth, chartHeight);
    const auto v = SweepChart::defaultView (SweepChart::Phase);

    SweepChart::Trace t;
    for (size_t i = 1; i <= 100000; ++i)
    {
        t.xs.push_back (0.2f * static_cast<float> (i));   // 0.2 Hz .. 20 kHz
        t.ys.push_back (i == 50000 ? nan : (i > 75000 ? -170.0f : 170.0f) + static_cast<float> (i % 7));
    }

    const auto strokes = SweepChart::traceStrokes (SweepChart::Phase, v, t, plot);
    ASSERT_EQ (strokes.size(), 3u);   // before the NaN at 10 kHz, up to the wrap at 15 kHz, after it
    const auto area = plot.toFloat();
    EXPECT_LT (strokes[0].getBounds().getRight(), SweepChart::xToPixel (SweepChart::Phase, v, 10000.0f, area));
    EXPECT_GT (strokes[1].getBounds().getX(), SweepChart::xToPixel (SweepChart::Phase, v, 10000.0f, area));
    EXPECT_NEAR (strokes[2].getBounds().getX(), SweepChart::xToPixel (SweepChart::Phase, v, 15000.2f, area), 1e-3f);
}

// To the eye the thinned curve is the curve: a ragged one of 60000 points painted by the chart
// reaches the same top and bottom rows as every segment between its points stroked with the chart's
// own stroke, column by column: no peak or notch lost, none added.
TEST_F (SweepChartTest, ARaggedLongCurveLooksAsEveryPointStroked)
{
    std::mt19937 random (5);
    std::uniform_real_distribution<float> scatter (-0.4f, 0.4f);
    auto t = sampled (-20.0f, 100.0f, 60000, [&] (size_t i, float ms) { return 0.5f * std::sin (ms / 4.0f) + (i % 9000 == 0 ? 0.6f : scatter (random)); });
    t.colour = 0xffff00ff;
    const auto empty = picture (chart);
    chart.setTrace ("a", t);
    const auto thinned = picture (chart);

    // The reference: the chart without the curve, and every segment between neighbouring points
    // stroked over its plot on its own (one stroke of the whole zigzag would leave holes where its
    // outline turns back on itself).
    auto reference = empty.createCopy();
    {
        juce::Graphics g (reference);
        g.reduceClipRegion (chart.plotArea());
        const auto area = chart.plotArea().toFloat();
        const auto v = chart.getView();
        const auto at = [&] (size_t i)
        {
            return juce::Point<float> (SweepChart::xToPixel (SweepChart::Impulse, v, t.xs[i], area),
                                       juce::jlimit (2.0f, 126.0f, SweepChart::yToPixel (v, t.ys[i], area)));
        };
        g.setColour (juce::Colour (t.colour));
        const juce::PathStrokeType stroke (1.8f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded);
        for (size_t i = 1; i < t.xs.size(); ++i)
        {
            if (t.xs[i] < v.xMin - 1.0f || t.xs[i - 1] > v.xMax + 1.0f)
                continue;
            juce::Path segment;
            segment.startNewSubPath (at (i - 1));
            segment.lineTo (at (i));
            g.strokePath (segment, stroke);
        }
    }

    // Rows in a column where the curve has lit a pixel clearly (more than a faint antialiased edge).
    const auto litRows = [&empty] (const juce::Image& image, int x)
    {
        int top = -1, bottom = -1;
        for (int y = 0; y < image.getHeight(); ++y)
        {
            const auto a = image.getPixelAt (x, y), b = empty.getPixelAt (x, y);
            if (std::abs (a.getRed() - b.getRed()) + std::abs (a.getBlue() - b.getBlue()) > 200)
            {
                top = top < 0 ? y : top;
                bottom = y;
            }
        }
        return std::make_pair (top, bottom);
    };

    // A point drawn by column lies in its column's middle, the stroke of every point where it falls
    // inside the column, so a peak may show one column over; and strokes laid one per segment add up
    // their faint antialiased edges, which reach up to two rows further.
    const auto plot = chart.plotArea();
    std::vector<std::pair<int, int>> ours, theirs;
    for (int x = plot.getX() + 1; x < plot.getRight() - 1; ++x)
    {
        ours.push_back (litRows (thinned, x));
        theirs.push_back (litRows (reference, x));
        ASSERT_GE (theirs.back().first, 0) << "column " << x;
    }
    for (size_t k = 1; k + 1 < ours.size(); ++k)
    {
        const auto top = [k] (const auto& rows) { return std::min ({ rows[k - 1].first, rows[k].first, rows[k + 1].first }); };
        const auto bottom = [k] (const auto& rows) { return std::max ({ rows[k - 1].second, rows[k].second, rows[k + 1].second }); };
        const auto column = plot.getX() + 1 + static_cast<int> (k);
        EXPECT_GE (theirs[k].first, top (ours) - 2) << "a peak lost in column " << column;
        EXPECT_LE (theirs[k].second, bottom (ours) + 2) << "a notch lost in column " << column;
        EXPECT_GE (ours[k].first, top (theirs) - 2) << "a peak added in column " << column;
        EXPECT_LE (ours[k].second, bottom (theirs) + 2) << "a notch added in column " << column;
    }
}

// A new view is worked out from what the chart keeps of a curve between views (its blocks, runs,
// their extremes and groups) instead of a pass over its points, as the first paint of a curve does.
// Both draw the very same pixels: a long phase curve with thousands of wraps, most of them inside
// one pixel column near its top end, and a ragged magnitude, each at its default view and zoomed in
// on the top octaves with the wheel.
TEST (SweepChartTraces, ANewViewDrawsWhatAFirstPaintOfItDraws)
{
    std::mt19937 random (17);
    std::normal_distribution<float> ripple (0.0f, 1.0f);
    const auto curve = [&] (SweepChart::Mode m)
    {
        SweepChart::Trace t;
        t.colour = 0xc0ff00ff;   // translucent, as the bars and sparse strokes of one curve are laid together
        constexpr size_t bins = size_t (1) << 17;
        for (size_t k = 1; k <= bins; ++k)
        {
            const float hz = 24000.0f * static_cast<float> (k) / static_cast<float> (bins);
            const float deg = std::remainder (-360.0f * hz * 0.0006f + 20.0f * ripple (random), 360.0f);
            const float db = -10.0f * std::log10 (1.0f + std::pow (60.0f / hz, 4.0f)) + 2.0f * ripple (random);
            t.xs.push_back (hz);
            t.ys.push_back (k % 20000 == 0 ? std::numeric_limits<float>::quiet_NaN() : (m == SweepChart::Phase ? deg : db));
        }
        return t;
    };

    struct Case
    {
        const char* what;
        SweepChart::Mode mode;
        int wheelTurnsIn;   // over the plot's right end
    };
    const Case cases[] = {
        { "phase, the default view", SweepChart::Phase, 0 },
        { "phase, zoomed in on the top octaves", SweepChart::Phase, 6 },
        { "magnitude, the default view", SweepChart::Frequency, 0 },
        { "magnitude, zoomed in on the top octaves", SweepChart::Frequency, 6 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto t = curve (c.mode);
        const auto viewOf = [&c] (SweepChart& chart)
        {
            chart.resetRange();
            for (int k = 0; k < c.wheelTurnsIn; ++k)
                chart.mouseWheelMove (mouseAt (chart, { static_cast<float> (chart.getWidth() - 6), 100.0f }), wheel (1.0f));
        };

        SweepChart first, moved;
        for (auto* chart : { &first, &moved })
        {
            chart->setSize (1000, 300);
            chart->setMode (c.mode);
            chart->setTrace ("a", t);
        }

        viewOf (first);
        const auto reference = picture (first);

        // Painted at another view first, then moved to this one.
        moved.zoomX (c.wheelTurnsIn > 0 ? 1.25f : 0.5f);
        picture (moved);
        viewOf (moved);
        ASSERT_EQ (moved.getView(), first.getView());
        const auto repainted = picture (moved);

        int differing = 0;
        for (int y = 0; y < reference.getHeight(); ++y)
            for (int x = 0; x < reference.getWidth(); ++x)
                differing += reference.getPixelAt (x, y) != repainted.getPixelAt (x, y) ? 1 : 0;
        EXPECT_EQ (differing, 0);
    }
}

// What the chart works out of a curve when its data arrives (its runs, which split at phase wraps
// only on the phase chart, and its blocks) follows the curve through a change of mode, a hiding and
// showing, and a replacement: each chart paints what a chart given the same curves afresh paints.
TEST (SweepChartTraces, WhatIsKeptOfACurveFollowsItsModeVisibilityAndData)
{
    std::mt19937 random (5);
    std::normal_distribution<float> ripple (0.0f, 1.0f);
    const auto curve = [&] (size_t bins, float delay)
    {
        SweepChart::Trace t;
        t.colour = 0xff40c0ff;
        for (size_t k = 1; k <= bins; ++k)
        {
            const float hz = 24000.0f * static_cast<float> (k) / static_cast<float> (bins);
            t.xs.push_back (hz);
            // Phase-like values: read as a magnitude the wraps are steep slopes, as a phase they are gaps.
            t.ys.push_back (k % 5000 == 0 ? std::numeric_limits<float>::quiet_NaN()
                                          : std::remainder (-360.0f * hz * delay + 20.0f * ripple (random), 360.0f) / 10.0f);
        }
        return t;
    };
    const auto a = curve (size_t (1) << 15, 0.0006f), b = curve (20000, 0.0011f);

    struct Case
    {
        const char* what;
        SweepChart::Mode mode;
        std::function<void (SweepChart&)> change;   // from a chart showing a in Frequency mode
        std::vector<const SweepChart::Trace*> shown;
    };
    const Case cases[] = {
        { "the mode changed after the data", SweepChart::Phase, [] (SweepChart& c) { c.setMode (SweepChart::Phase); }, { &a } },
        { "hidden and shown again", SweepChart::Frequency,
          [] (SweepChart& c) { c.setTraceVisible ("a", false); picture (c); c.setTraceVisible ("a", true); }, { &a } },
        { "replaced by another curve", SweepChart::Frequency, [&b] (SweepChart& c) { c.setTrace ("a", b); }, { &b } },
        { "cleared and given another", SweepChart::Frequency, [&b] (SweepChart& c) { c.clearTraces(); c.setTrace ("a", b); }, { &b } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        SweepChart changed, fresh;
        changed.setSize (800, 240);
        fresh.setSize (800, 240);
        changed.setMode (SweepChart::Frequency);
        changed.setTrace ("a", a);
        picture (changed);
        c.change (changed);

        fresh.setMode (c.mode);
        for (const auto* t : c.shown)
            fresh.setTrace ("a", *t);

        ASSERT_EQ (changed.getView(), fresh.getView());
        EXPECT_TRUE (samePixels (picture (changed), picture (fresh)));
    }
}

//==================================================================================================
// Long curves made ready on the chart's worker

namespace
{
    // A phase-like curve of n bins with ripple: wraps and ragged columns, so that every part of the
    // data a paint works from (blocks, runs, their extremes and groups) shapes the picture.
    SweepChart::Trace longCurve (size_t n, float delay, juce::uint32 colour, unsigned seed)
    {
        std::mt19937 random (seed);
        std::normal_distribution<float> ripple (0.0f, 1.0f);
        SweepChart::Trace t;
        t.colour = colour;
        t.name = "long";
        for (size_t k = 1; k <= n; ++k)
        {
            const float hz = 24000.0f * static_cast<float> (k) / static_cast<float> (n);
            t.xs.push_back (hz);
            t.ys.push_back (std::remainder (-360.0f * hz * delay + 20.0f * ripple (random), 360.0f) / 10.0f);
        }
        return t;
    }

    // The picture of a chart that made every curve at once, as it had them all along.
    juce::Image madeAtOnce (SweepChart::Mode m, const std::vector<std::pair<juce::String, const SweepChart::Trace*>>& curves)
    {
        SweepChart chart;
        chart.setSize (800, 240);
        chart.setPreparedAtOnce (std::numeric_limits<size_t>::max());
        chart.setMode (m);
        for (const auto& [id, t] : curves)
            chart.setTrace (id, *t);
        return picture (chart);
    }
}

// A curve handed to the worker is left out of a paint, with its name, until its data lands; the rest
// of the chart is drawn as it will be then. Once it lands, the chart draws what a chart that made the
// curve at once draws. A result made from points or for a mode since replaced never shows.
TEST (SweepChartWorker, ACurveShowsWhenItsDataLandsAsIfMadeAtOnce)
{
    const auto a = longCurve (size_t (1) << 15, 0.0006f, 0xff40c0ff, 5);
    const auto b = longCurve (20000, 0.0011f, 0xffffa040, 6);
    const auto shortCurve = trace ({ 100, 1000, 10000 }, { -1, 0, 1 }, 0xff3ddc97, "short");

    struct Case
    {
        const char* what;
        SweepChart::Mode mode;
        // While the worker holds the job made for a in Frequency mode (the chart also has "short").
        std::function<void (SweepChart&)> whileHeld;
        std::vector<std::pair<juce::String, const SweepChart::Trace*>> afterwards;
    };
    const Case cases[] = {
        { "nothing else", SweepChart::Frequency, [] (SweepChart&) {}, { { "a", &a }, { "s", &shortCurve } } },
        { "the mode changed", SweepChart::Phase, [] (SweepChart& c) { c.setMode (SweepChart::Phase); },
          { { "a", &a }, { "s", &shortCurve } } },
        { "replaced by a long curve", SweepChart::Frequency, [&b] (SweepChart& c) { c.setTrace ("a", b); },
          { { "a", &b }, { "s", &shortCurve } } },
        { "replaced by a curve made at once", SweepChart::Frequency,
          [&b] (SweepChart& c) { c.setPreparedAtOnce (std::numeric_limits<size_t>::max()); c.setTrace ("a", b); },
          { { "a", &b }, { "s", &shortCurve } } },
        { "cleared, the short one given again", SweepChart::Frequency,
          [&shortCurve] (SweepChart& c) { c.clearTraces(); c.setTrace ("s", shortCurve); }, { { "s", &shortCurve } } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        SweepChart chart;
        chart.setSize (800, 240);
        chart.setMode (SweepChart::Frequency);
        chart.setTrace ("s", shortCurve);   // within the budget: made at once
        chart.setPreparedAtOnce (0);
        testsupport::HeldJob held (chart.getWorker());
        chart.setTrace ("a", a);
        EXPECT_TRUE (chart.isReady ("s"));
        EXPECT_FALSE (chart.isReady ("a"));
        ASSERT_TRUE (held.waitUntilHeld());

        c.whileHeld (chart);
        const auto before = picture (chart);
        // Before: only what is made is drawn, as a chart without the pending curve draws it.
        std::vector<std::pair<juce::String, const SweepChart::Trace*>> made;
        for (const auto& [id, t] : c.afterwards)
            if (chart.isReady (id))
                made.push_back ({ id, t });
        EXPECT_TRUE (samePixels (before, madeAtOnce (c.mode, made)));

        held.release();
        ASSERT_TRUE (testsupport::landed (chart.getWorker()));
        testsupport::runPendingMessages();
        for (const auto& [id, t] : c.afterwards)
            EXPECT_TRUE (chart.isReady (id)) << id;
        EXPECT_TRUE (samePixels (picture (chart), madeAtOnce (c.mode, c.afterwards)));
    }
}

// The budget of points made at once starts again at every paint: curves handed over in one call
// beyond it go to the worker, and after a paint the next call makes at once what the budget holds,
// a curve still waiting for the worker included (whose job is then dropped).
TEST (SweepChartWorker, CurvesBeyondTheBudgetSinceThePaintGoToTheWorker)
{
    const auto a = longCurve (1000, 0.0006f, 0xff40c0ff, 5);
    SweepChart chart;
    chart.setSize (800, 240);
    chart.setMode (SweepChart::Frequency);
    chart.setPreparedAtOnce (2500);
    testsupport::HeldJob held (chart.getWorker());

    chart.setTrace ("1", a);
    chart.setTrace ("2", a);
    chart.setTrace ("3", a);   // 3000 points since the last paint
    EXPECT_TRUE (chart.isReady ("1"));
    EXPECT_TRUE (chart.isReady ("2"));
    EXPECT_FALSE (chart.isReady ("3"));
    EXPECT_TRUE (chart.getWorker().isBusy());
    ASSERT_TRUE (held.waitUntilHeld());

    picture (chart);
    chart.setTrace ("4", a);
    EXPECT_TRUE (chart.isReady ("3"));
    EXPECT_TRUE (chart.isReady ("4"));
    EXPECT_FALSE (chart.getWorker().isBusy());

    held.release();
    testsupport::runPendingMessages();
    EXPECT_TRUE (samePixels (picture (chart), madeAtOnce (SweepChart::Frequency, { { "1", &a }, { "2", &a }, { "3", &a }, { "4", &a } })));
}

// The chart destroyed while its worker reads a curve's points, or after it made them and before the
// message thread took them: neither reads what the chart has freed, and no result lands on it.
TEST (SweepChartWorker, DestroyedWhileItsWorkerRunsIsSafe)
{
    const auto a = longCurve (size_t (1) << 17, 0.0006f, 0xff40c0ff, 5);
    const auto waitFor = [] (const std::function<bool()>& condition)
    {
        // Without delivering messages (the worker's result must stay posted); the bound is only a
        // hang guard.
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds (testsupport::hangGuardMs);
        while (! condition() && std::chrono::steady_clock::now() < end)
            std::this_thread::yield();
        return condition();
    };

    for (const bool whileRunning : { true, false })
    {
        SCOPED_TRACE (whileRunning ? "while the job runs" : "with its result posted");
        auto chart = std::make_unique<SweepChart>();
        chart->setSize (800, 240);
        chart->setMode (SweepChart::Phase);
        chart->setPreparedAtOnce (0);
        auto& worker = chart->getWorker();
        if (whileRunning)
        {
            // Let go at its start and destroyed at once, while the job works through its curve.
            testsupport::HeldJob held (worker);
            chart->setTrace ("a", a);
            ASSERT_TRUE (held.waitUntilHeld());
            chart->setTrace ("b", a);   // the held job is cancelled but runs on: the points it reads stay
            chart->setTrace ("a", a);
            held.release();
            chart.reset();
        }
        else
        {
            auto started = std::make_shared<std::atomic<bool>> (false);
            worker.onJobStarting = [started] { started->store (true); };
            chart->setTrace ("a", a);
            EXPECT_TRUE (waitFor ([&] { return started->load() && ! worker.isRunningJob(); }));
            EXPECT_TRUE (worker.isBusy());   // made, and not yet taken
            chart.reset();
        }
        testsupport::runPendingMessages();
    }
}

//==================================================================================================
// The picture: the three charts of the screen with three measured channels, on a real display.

namespace
{
    struct Channel
    {
        const char* id;
        const char* name;
        juce::uint32 colour;
        float arrivalMs;
        float polarity;
        float lowCornerHz, highCornerHz;
    };

    const Channel channels[] = {
        { "TW_L", "트위터 좌", 0xff4fd1ff, 3.4f, 1.0f, 2500.0f, 22000.0f },
        { "WF_R", "미드우퍼 우", 0xffffb547, 4.1f, -1.0f, 60.0f, 3000.0f },
        { "SUB", "서브우퍼", 0xff3ddc97, 5.2f, 1.0f, 25.0f, 90.0f },
    };

    // A band-pass response: a decaying ringing at the band's centre after the arrival.
    SweepChart::Trace impulseOf (const Channel& c)
    {
        SweepChart::Trace t;
        const float centre = std::sqrt (c.lowCornerHz * c.highCornerHz);
        const float decayMs = 1500.0f / centre + 0.4f;

        for (float ms = -5.0f; ms <= 80.0f; ms += 0.05f)
        {
            const float since = ms - c.arrivalMs;
            const float y = since < 0.0f ? 0.0f
                                         : c.polarity * std::exp (-since / decayMs)
                                               * std::cos (2.0f * juce::MathConstants<float>::pi * std::min (centre, 400.0f) * since / 1000.0f);
            t.xs.push_back (ms);
            t.ys.push_back (y);
        }

        t.colour = c.colour;
        t.name = u8 (c.name);
        return t;
    }

    SweepChart::Trace responseOf (const Channel& c, bool phase)
    {
        SweepChart::Trace t;

        for (float hz = 20.0f; hz <= 20000.0f; hz *= 1.02f)
        {
            const float lo = hz / c.lowCornerHz, hi = hz / c.highCornerHz;
            // Fourth-order corners at both ends.
            const float db = -10.0f * std::log10 (1.0f + std::pow (1.0f / lo, 8.0f)) - 10.0f * std::log10 (1.0f + std::pow (hi, 8.0f));
            // The corners' phase, the polarity and 0.2 ms left over after the arrival was removed.
            float deg = (c.polarity < 0.0f ? 180.0f : 0.0f)
                      + 360.0f / juce::MathConstants<float>::pi * (std::atan (1.0f / lo) - std::atan (hi)) - 360.0f * hz * 0.0002f;
            deg = std::fmod (deg + 180.0f, 360.0f);
            deg = (deg < 0.0f ? deg + 360.0f : deg) - 180.0f;
            t.xs.push_back (hz);
            t.ys.push_back (phase ? deg : db - 6.0f);
        }

        t.colour = c.colour;
        t.name = u8 (c.name);
        return t;
    }

    struct ThreeCharts : juce::Component
    {
        SweepChart impulse, magnitude, phase;

        ThreeCharts()
        {
            magnitude.setMode (SweepChart::Frequency);
            phase.setMode (SweepChart::Phase);

            for (const auto& c : channels)
            {
                impulse.setTrace (c.id, impulseOf (c));
                magnitude.setTrace (c.id, responseOf (c, false));
                phase.setTrace (c.id, responseOf (c, true));
            }

            // As the screen fits the impulse chart to the arrivals.
            impulse.showTimeSpan (3.4f, 5.2f);

            for (auto* chart : { &impulse, &magnitude, &phase })
                addAndMakeVisible (*chart);
        }

        void resized() override
        {
            auto r = getLocalBounds();
            const int h = r.getHeight() / 3;
            impulse.setBounds (r.removeFromTop (h));
            magnitude.setBounds (r.removeFromTop (h));
            phase.setBounds (r);
        }
    };

    struct SweepChartOnDisplay : viewpictures::OnDisplay {};
}

TEST_F (SweepChartOnDisplay, ThreeChannelsInEachModeWithTheirNamesInHangul)
{
    ThreeCharts charts;
    viewpictures::OnScreen shown (charts, 900, 3 * 240);
    ASSERT_TRUE (charts.impulse.isShowing());

    const auto rendered = viewpictures::render (charts);
    EXPECT_TRUE (viewpictures::savePicture (rendered.image, "SweepChart"));
    int namesShown = 0;

    for (auto* chart : { &charts.impulse, &charts.magnitude, &charts.phase })
    {
        SCOPED_TRACE (SweepChart::title (chart->getMode()).toStdString());
        const auto plot = chart->plotArea().toFloat() + chart->getPosition().toFloat();
        EXPECT_TRUE (viewpictures::drewText (rendered, SweepChart::title (chart->getMode()), plot.withHeight (20.0f)));

        // A name sits at the height of its curve's middle sample, kept inside the plot where that
        // lies off the chart (the tweeter and the subwoofer below -40 dB at 630 Hz), and moved off
        // the names placed before it in key order.
        std::vector<juce::Rectangle<int>> boxes;
        std::vector<juce::String> names;
        for (const auto& [id, t] : chart->getTraces())
        {
            boxes.push_back (SweepChart::labelBox (chart->getMode(), chart->getView(), t, chart->plotArea()));
            names.push_back (t.name);
        }
        boxes = SweepChart::separatedLabels (boxes, chart->plotArea());

        for (size_t i = 0; i < boxes.size(); ++i)
        {
            const auto box = boxes[i].toFloat() + chart->getPosition().toFloat();
            ASSERT_FALSE (box.isEmpty());
            EXPECT_TRUE (plot.contains (box)) << names[i];
            EXPECT_TRUE (viewpictures::drewText (rendered, names[i], box)) << names[i];
            for (size_t j = 0; j < i; ++j)
                EXPECT_FALSE (boxes[i].intersects (boxes[j])) << names[i] << " covers " << names[j];
            ++namesShown;
        }
    }

    EXPECT_EQ (namesShown, 9);
}

} // namespace sweep_chart_test
