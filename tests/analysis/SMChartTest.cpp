// The response analysis chart: its view limits for the seven views, the zoom buttons, wheel, drag
// and double click (and the top strip that ignores them), the spectrogram's columns, history and
// colour scale, the impulse peak labels, the overlays by name, and what it paints: each trace only
// in views of its kind, nothing for a single value, the labels of a peak and of the colour scale.

#include "analysis/SMChart.h"
#include "core/Utf8.h"
#include "tests/support/UiTestSupport.h"
#include "tests/support/ViewPictures.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

// The suite compiles several test files as one: this file's own names stay in a namespace of its own.
namespace sm_chart_test
{

namespace
{
    using View = SMChart::View;
    using testsupport::mouseAt;
    using viewpictures::drewText;

    // 648 x 344 gives a plot of 600 x 300 at (44, 26): pixel distances turn into round values.
    constexpr int chartWidth = 648, chartHeight = 344;
    constexpr float plotLeft = 44.0f, plotTop = 26.0f, plotWidth = 600.0f, plotHeight = 300.0f;

    constexpr float notANumber = std::numeric_limits<float>::quiet_NaN();

    ::testing::AssertionResult sameView (const View& actual, const View& expected, float relative = 1e-4f)
    {
        const auto near = [relative] (float a, float b) { return std::abs (a - b) <= relative * std::max (1.0f, std::abs (b)); };

        if (near (actual.minX, expected.minX) && near (actual.maxX, expected.maxX) && near (actual.minY, expected.minY)
            && near (actual.maxY, expected.maxY))
            return ::testing::AssertionSuccess();

        return ::testing::AssertionFailure() << "view x " << actual.minX << ".." << actual.maxX << ", y " << actual.minY << ".."
                                             << actual.maxY << "; expected x " << expected.minX << ".." << expected.maxX << ", y "
                                             << expected.minY << ".." << expected.maxY;
    }

    juce::MouseWheelDetails wheel (float deltaY)
    {
        juce::MouseWheelDetails w {};
        w.deltaY = deltaY;
        return w;
    }

    const juce::ModifierKeys ctrl (juce::ModifierKeys::ctrlModifier);

    struct SMChartTest : ::testing::Test
    {
        SMChart chart { SMChartType::Magnitude };

        SMChartTest() { chart.setSize (chartWidth, chartHeight); }

        void drag (juce::Point<float> from, juce::Point<float> to)
        {
            chart.mouseDown (mouseAt (chart, from));
            chart.mouseDrag (mouseAt (chart, to));
        }
    };

    // A per-bin trace over 0..24 kHz.
    SMTrace binTrace (float value, size_t n = 1025)
    {
        SMTrace t;
        t.data.assign (n, value);
        t.colour = 0xfffbbf24;
        return t;
    }

    // An impulse of a single sample at amplitude 1, its peak at peakMs.
    SMTrace impulseTrace (float peakMs, juce::uint32 colour = 0xff34d399)
    {
        SMTrace t;
        t.data.assign (4800, 0.0f);
        t.data[480] = 1.0f;
        t.peakIndex = 480.0f;
        t.peakMs = peakMs;
        t.isImpulse = true;
        t.colour = colour;
        return t;
    }

    bool samePixels (const juce::Image& a, const juce::Image& b)
    {
        if (a.getBounds() != b.getBounds())
            return false;
        for (int y = 0; y < a.getHeight(); ++y)
            for (int x = 0; x < a.getWidth(); ++x)
                if (a.getPixelAt (x, y) != b.getPixelAt (x, y))
                    return false;
        return true;
    }
}

//==================================================================================================
// Construction and the selector

TEST_F (SMChartTest, EachViewStartsAtItsDefaultsAndTheSelectorFollowsTheView)
{
    struct Case
    {
        SMChartType type;
        const char* item;
        View view;
    };
    const Case cases[] = {
        { SMChartType::Impulse, "임펄스", { -5.0f, 80.0f, -1.2f, 1.2f } },
        { SMChartType::Magnitude, "크기", { 20.0f, 20000.0f, -80.0f, 15.0f } },
        { SMChartType::Phase, "위상", { 20.0f, 20000.0f, -180.0f, 180.0f } },
        { SMChartType::Coherence, "코히런스", { 20.0f, 20000.0f, 0.0f, 1.0f } },
        { SMChartType::GroupDelay, "군지연", { 20.0f, 20000.0f, -20.0f, 20.0f } },
        { SMChartType::Spectrum, "스펙트럼", { 20.0f, 20000.0f, -80.0f, 15.0f } },
        { SMChartType::Spectrogram, "스펙트로그램", { 20.0f, 20000.0f, -90.0f, 0.0f } },
    };

    juce::StringArray items;
    for (const auto& c : cases)
        items.add (u8 (c.item));
    EXPECT_EQ (testsupport::itemTexts (chart.getViewSelector()), items);

    for (const auto& c : cases)
    {
        const auto id = static_cast<int> (c.type) + 1;
        auto made = makeSMChart (c.type);
        EXPECT_EQ (made->getType(), c.type) << c.item;
        EXPECT_EQ (made->getViewSelector().getSelectedId(), id) << c.item;
        EXPECT_TRUE (sameView (made->getView(), c.view)) << c.item;
        EXPECT_TRUE (sameView (SMChart::defaultView (c.type), c.view)) << c.item;
        EXPECT_FALSE (made->hasLiveTrace());
        EXPECT_TRUE (made->isLiveShown());
        EXPECT_LT (made->getReference(), 0.0f);

        // The user's choice in the selector and setType both switch the view and restore its
        // defaults.
        chart.setView ({ 100.0f, 200.0f, -30.0f, 5.0f });
        chart.getViewSelector().setSelectedId (id, juce::sendNotificationSync);
        EXPECT_EQ (chart.getType(), c.type) << c.item;
        EXPECT_TRUE (sameView (chart.getView(), c.view)) << c.item;

        chart.setType (SMChartType::Magnitude);
        EXPECT_EQ (chart.getViewSelector().getSelectedId(), 2);
        chart.setType (c.type);
        EXPECT_EQ (chart.getViewSelector().getSelectedId(), id) << c.item;
        EXPECT_TRUE (sameView (chart.getView(), c.view)) << c.item;
    }
}

//==================================================================================================
// View limits

TEST (SMChartView, NormalisedKeepsEachViewInsideItsLimits)
{
    struct Case
    {
        const char* what;
        SMChartType type;
        View in, out;
    };
    const Case cases[] = {
        { "magnitude dragged above 0 snaps down to 0..span", SMChartType::Magnitude, { 20, 20000, 3, 23 }, { 20, 20000, 0, 20 } },
        { "magnitude below 0 moves up to -span..0", SMChartType::Magnitude, { 20, 20000, -60, -10 }, { 20, 20000, -50, 0 } },
        { "spectrum top at most 40, then down to 0", SMChartType::Spectrum, { 20, 20000, 10, 105 }, { 20, 20000, 0, 30 } },
        { "spectrum bottom at least -100", SMChartType::Spectrum, { 20, 20000, -150, 10 }, { 20, 20000, -100, 10 } },
        { "spectrogram colour range keeps 0", SMChartType::Spectrogram, { 20, 20000, -95, -90 }, { 20, 20000, -5, 0 } },
        { "level span at least 5 dB", SMChartType::Magnitude, { 20, 20000, -3, -1 }, { 20, 20000, -3, 2 } },
        { "coherence may leave 0", SMChartType::Coherence, { 20, 20000, 0.5f, 1.0f }, { 20, 20000, 0.5f, 1.0f } },
        { "coherence bottom at most 0.9, top 1.05", SMChartType::Coherence, { 20, 20000, 0.95f, 1.2f }, { 20, 20000, 0.9f, 1.05f } },
        { "coherence span at least 0.1", SMChartType::Coherence, { 20, 20000, 0.2f, 0.22f }, { 20, 20000, 0.2f, 0.3f } },
        { "phase span 20 then up to 0", SMChartType::Phase, { 20, 20000, -300, -290 }, { 20, 20000, -20, 0 } },
        { "phase top at most 220", SMChartType::Phase, { 20, 20000, -100, 400 }, { 20, 20000, -100, 220 } },
        { "group delay bottom at most 98", SMChartType::GroupDelay, { 20, 20000, 99, 150 }, { 20, 20000, 0, 2 } },
        { "frequency never below 10 Hz nor above 25 kHz", SMChartType::Magnitude, { 5, 30000, -80, 15 }, { 10, 25000, -80, 15 } },
        { "frequency top at least 5 % above the bottom", SMChartType::Phase, { 100, 101, -180, 180 }, { 100, 105, -180, 180 } },
        { "frequency top raised, below 25 kHz", SMChartType::Magnitude, { 23000, 23100, -80, 15 }, { 23000, 24150, -80, 15 } },
        // The lower end stops at 24 kHz and the top at 25 kHz, so there the 5 % cannot both hold.
        { "frequency bottom at most 24 kHz", SMChartType::Spectrum, { 30000, 31000, -80, 15 }, { 24000, 25000, -80, 15 } },
        { "impulse span at least 2 ms", SMChartType::Impulse, { 10, 11, -1.2f, 1.2f }, { 10, 12, -1.2f, 1.2f } },
        { "impulse start at least -2000 ms", SMChartType::Impulse, { -3000, 0, -1.2f, 1.2f }, { -2000, 0, -1.2f, 1.2f } },
        { "impulse start at most 9000, end 10000", SMChartType::Impulse, { 9500, 20000, -1.2f, 1.2f }, { 9000, 10000, -1.2f, 1.2f } },
        { "impulse level span 0.2, top 2, then to 0", SMChartType::Impulse, { -5, 80, 1.9f, 1.95f }, { -5, 80, 0.0f, 0.2f } },
        { "impulse level bottom at least -2", SMChartType::Impulse, { -5, 80, -3.0f, 1.0f }, { -5, 80, -2.0f, 1.0f } },
        { "a range that is no number is the default", SMChartType::Magnitude, { notANumber, 20000, -80, notANumber }, { 20, 20000, -80, 15 } },
    };

    for (const auto& c : cases)
        EXPECT_TRUE (sameView (SMChart::normalised (c.type, c.in), c.out)) << c.what;
}

TEST_F (SMChartTest, SetViewNormalisesAndResetViewRestoresTheDefault)
{
    chart.setView ({ 20.0f, 20000.0f, 3.0f, 23.0f });
    EXPECT_TRUE (sameView (chart.getView(), { 20.0f, 20000.0f, 0.0f, 20.0f }));

    chart.resetView();
    EXPECT_TRUE (sameView (chart.getView(), SMChart::defaultView (SMChartType::Magnitude)));
}

TEST_F (SMChartTest, ZoomButtonsZoomAboutTheMiddleOfTheView)
{
    // Frequency: about the geometric middle, so the ratio of the ends goes to the power k.
    chart.getZoom().getButton (ChartZoom::Button::xIn).triggerClick();
    testsupport::runPendingMessages();
    auto v = chart.getView();
    EXPECT_NEAR (std::sqrt (v.minX * v.maxX), std::sqrt (20.0f * 20000.0f), 0.01f);
    EXPECT_NEAR (std::log (v.maxX / v.minX), 0.8f * std::log (1000.0f), 1e-4f);

    chart.zoomY (1.25f);
    v = chart.getView();
    EXPECT_NEAR (v.minY, -32.5f - 47.5f * 1.25f, 1e-3f);
    EXPECT_NEAR (v.maxY, -32.5f + 47.5f * 1.25f, 1e-3f);

    // Zooming out past the limits stops at them.
    for (int i = 0; i < 20; ++i)
        chart.zoomX (1.25f);
    EXPECT_FLOAT_EQ (chart.getView().minX, 10.0f);
    EXPECT_FLOAT_EQ (chart.getView().maxX, 25000.0f);

    chart.setType (SMChartType::Impulse);
    chart.zoomX (1.25f);
    EXPECT_TRUE (sameView (chart.getView(), { 37.5f - 53.125f, 37.5f + 53.125f, -1.2f, 1.2f }));
}

//==================================================================================================
// Mouse

TEST_F (SMChartTest, WheelZoomsAboutThePointerAndOneStepInAndOutWidensBy1_0004)
{
    // Frequency about the pointer: the frequency under it stays where it is.
    const juce::Point<float> at { plotLeft + 150.0f, 180.0f };
    const auto under = 20.0f * std::pow (1000.0f, 0.25f);
    chart.mouseWheelMove (mouseAt (chart, at), wheel (1.0f));
    auto v = chart.getView();
    EXPECT_NEAR (std::log (v.maxX / v.minX), 0.82f * std::log (1000.0f), 1e-4f);
    EXPECT_NEAR (v.minX * std::pow (v.maxX / v.minX, 0.25f), under, under * 1e-4f);

    chart.mouseWheelMove (mouseAt (chart, at), wheel (-1.0f));
    v = chart.getView();
    EXPECT_NEAR (std::log (v.maxX / v.minX) / std::log (1000.0f), 1.0004f, 1e-5f);

    // Ctrl: the level under the pointer stays put.
    chart.resetView();
    const auto levelAtMiddle = -80.0f + 0.5f * 95.0f;
    chart.mouseWheelMove (mouseAt (chart, { 300.0f, plotTop + plotHeight / 2.0f }, ctrl), wheel (1.0f));
    v = chart.getView();
    EXPECT_NEAR (v.maxY - v.minY, 95.0f * 0.82f, 1e-3f);
    EXPECT_NEAR ((v.minY + v.maxY) / 2.0f, levelAtMiddle, 1e-3f);

    // Impulse: time about the pointer, and with Ctrl the level about its centre whatever the pointer.
    chart.setType (SMChartType::Impulse);
    chart.mouseWheelMove (mouseAt (chart, { plotLeft + 60.0f, 100.0f }), wheel (1.0f));
    v = chart.getView();
    EXPECT_NEAR (v.minX, 3.5f - 8.5f * 0.82f, 1e-3f);
    EXPECT_NEAR (v.maxX, 3.5f + 76.5f * 0.82f, 1e-3f);
    chart.mouseWheelMove (mouseAt (chart, { plotLeft + 60.0f, 100.0f }), wheel (-1.0f));
    v = chart.getView();
    EXPECT_NEAR (v.maxX - v.minX, 85.0f * 1.0004f, 1e-3f);

    chart.mouseWheelMove (mouseAt (chart, { plotLeft + 60.0f, 300.0f }, ctrl), wheel (-1.0f));
    v = chart.getView();
    EXPECT_NEAR (v.minY, -1.2f * 1.22f, 1e-5f);
    EXPECT_NEAR (v.maxY, 1.2f * 1.22f, 1e-5f);

    // A sideways scroll has no direction: nothing.
    const auto before = chart.getView();
    chart.mouseWheelMove (mouseAt (chart, at), wheel (0.0f));
    EXPECT_TRUE (sameView (chart.getView(), before));
}

TEST_F (SMChartTest, DragPansBothAxes)
{
    // Half the plot's width to the right shows half the decades lower; the bottom stops at 10 Hz.
    drag ({ 300.0f, 100.0f }, { 600.0f, 100.0f });
    auto v = chart.getView();
    EXPECT_FLOAT_EQ (v.minX, 10.0f);
    EXPECT_NEAR (v.maxX, 20000.0f / std::sqrt (1000.0f), 0.01f);

    // Levels: 280 px down moves them by 88.7 dB; above 0 dB they snap down to 0..span.
    chart.resetView();
    drag ({ 300.0f, 40.0f }, { 300.0f, 320.0f });
    v = chart.getView();
    EXPECT_FLOAT_EQ (v.minY, 0.0f);
    EXPECT_NEAR (v.maxY, 40.0f - (-80.0f + 95.0f / 300.0f * 280.0f), 1e-3f);

    chart.setType (SMChartType::Impulse);
    drag ({ 100.0f, 100.0f }, { 160.0f, 100.0f });
    EXPECT_TRUE (sameView (chart.getView(), { -13.5f, 71.5f, -1.2f, 1.2f }));

    // Coherence may be dragged off 0.
    chart.setType (SMChartType::Coherence);
    drag ({ 100.0f, 100.0f }, { 100.0f, 160.0f });
    EXPECT_TRUE (sameView (chart.getView(), { 20.0f, 20000.0f, 0.2f, 1.2f - 0.15f }));
}

TEST_F (SMChartTest, TheTopStripIgnoresPressWheelAndDoubleClick)
{
    chart.setView ({ 100.0f, 1000.0f, -40.0f, 10.0f });
    const auto moved = chart.getView();

    chart.mouseWheelMove (mouseAt (chart, { 300.0f, 10.0f }), wheel (1.0f));
    chart.mouseDoubleClick (mouseAt (chart, { 300.0f, 25.0f }, {}, 2));
    EXPECT_TRUE (sameView (chart.getView(), moved));

    // A drag whose press was in the strip does not pan, even once it is over the plot.
    drag ({ 300.0f, 10.0f }, { 400.0f, 200.0f });
    EXPECT_TRUE (sameView (chart.getView(), moved));

    // One pixel lower is the plot's.
    chart.mouseDoubleClick (mouseAt (chart, { 300.0f, 26.0f }, {}, 2));
    EXPECT_TRUE (sameView (chart.getView(), SMChart::defaultView (SMChartType::Magnitude)));
}

TEST_F (SMChartTest, APlotWithoutSizeIgnoresDragAndWheel)
{
    chart.setSize (40, 40);
    const auto before = chart.getView();
    drag ({ 20.0f, 30.0f }, { 30.0f, 35.0f });
    chart.mouseWheelMove (mouseAt (chart, { 20.0f, 30.0f }), wheel (1.0f));
    chart.mouseWheelMove (mouseAt (chart, { 20.0f, 30.0f }, ctrl), wheel (1.0f));
    EXPECT_TRUE (sameView (chart.getView(), before));
}

//==================================================================================================
// The spectrogram

TEST (SMChartSpectrogram, ColumnRowsTakeTheLargestBinTheyCoverAboveAFloor)
{
    // 1025 bins at 48 kHz are 23.4375 Hz apart; the top row covers 19.42 to 20 kHz, bins 828..853.
    std::vector<float> spectrum (1025, -50.0f);
    spectrum[840] = -10.0f;
    spectrum[830] = notANumber;
    auto column = SMChart::spectrogramColumn (spectrum, 48000.0);
    ASSERT_EQ (column.size(), 239u);
    EXPECT_FLOAT_EQ (column[238], -10.0f);
    EXPECT_FLOAT_EQ (column[237], -50.0f);

    std::fill (spectrum.begin(), spectrum.end(), -200.0f);
    spectrum[3] = notANumber;
    column = SMChart::spectrogramColumn (spectrum, 48000.0);
    for (const auto v : column)
        EXPECT_FLOAT_EQ (v, -120.0f);

    // Eight values or fewer are a column as they are; nine are a spectrum.
    EXPECT_EQ (SMChart::spectrogramColumn ({ 1.0f, -2.0f, 3.0f }, 48000.0), (std::vector<float> { 1.0f, -2.0f, 3.0f }));
    EXPECT_EQ (SMChart::spectrogramColumn (std::vector<float> (8, -7.0f), 48000.0).size(), 8u);
    EXPECT_EQ (SMChart::spectrogramColumn (std::vector<float> (9, -7.0f), 48000.0).size(), 239u);
}

TEST (SMChartSpectrogram, ATonePutsItsRowAtItsFrequencyAtEveryRate)
{
    // The row of 1 kHz: 239 rows over three decades from 20 Hz.
    const auto rowOf1k = static_cast<size_t> (239.0 * std::log (50.0) / std::log (1000.0));
    ASSERT_EQ (rowOf1k, 135u);

    for (const double rate : { 44100.0, 48000.0, 96000.0 })
    {
        // An 8192-point spectrum: a tone at 1 kHz lights the two bins around it.
        const size_t n = 4097;
        const double binHz = rate / 2.0 / static_cast<double> (n - 1);
        std::vector<float> spectrum (n, -100.0f);
        const auto below = static_cast<size_t> (1000.0 / binHz);
        spectrum[below] = spectrum[below + 1] = 0.0f;

        const auto column = SMChart::spectrogramColumn (spectrum, rate);
        const auto loudest = static_cast<size_t> (std::max_element (column.begin(), column.end()) - column.begin());
        EXPECT_EQ (loudest, rowOf1k) << rate;
        EXPECT_FLOAT_EQ (column[rowOf1k], 0.0f) << rate;
        EXPECT_FLOAT_EQ (column[rowOf1k - 3], -100.0f) << rate;
        EXPECT_FLOAT_EQ (column[rowOf1k + 3], -100.0f) << rate;
    }
}

TEST_F (SMChartTest, HistoryKeepsTheNewest512Columns)
{
    chart.pushHistory ({}, 48000.0);
    EXPECT_TRUE (chart.getHistory().empty());

    for (int k = 0; k < 600; ++k)
        chart.pushHistory ({ static_cast<float> (k) }, 48000.0);

    ASSERT_EQ (chart.getHistory().size(), 512u);
    EXPECT_EQ (chart.getHistory().front(), (std::vector<float> { 88.0f }));
    EXPECT_EQ (chart.getHistory().back(), (std::vector<float> { 599.0f }));

    // Whatever the view: the history is the chart's, not the spectrogram view's.
    EXPECT_EQ (chart.getType(), SMChartType::Magnitude);
}

TEST (SMChartSpectrogram, ColourScaleMeetsEachStopExactly)
{
    struct Stop
    {
        float v;
        juce::uint8 r, g, b;
    };
    const Stop stops[] = { { 0.0f, 0, 0, 40 },    { 0.1f, 0, 0, 180 },   { 0.28f, 0, 200, 220 }, { 0.48f, 0, 200, 0 },
                           { 0.65f, 220, 220, 0 }, { 0.8f, 255, 100, 0 }, { 0.92f, 255, 0, 0 },   { 1.0f, 255, 255, 255 },
                           // between stops and outside 0..1
                           { 0.05f, 0, 0, 110 },  { -1.0f, 0, 0, 40 },    { 2.0f, 255, 255, 255 } };

    for (const auto& s : stops)
        EXPECT_EQ (SMChart::spectrogramColour (s.v), juce::Colour (s.r, s.g, s.b)) << s.v;

    EXPECT_EQ (SMChart::spectrogramColour (notANumber), juce::Colour (0xffffffffu));
}

TEST (SMChartView, KeepInWindowMovesTheWindowWithoutChangingItsWidth)
{
    float lo = 10.0f, hi = 20.0f;
    SMChart::keepInWindow (lo, hi, 15.0f);
    EXPECT_FLOAT_EQ (lo, 10.0f);
    EXPECT_FLOAT_EQ (hi, 20.0f);
    SMChart::keepInWindow (lo, hi, 4.0f);
    EXPECT_FLOAT_EQ (lo, 4.0f);
    EXPECT_FLOAT_EQ (hi, 14.0f);
    SMChart::keepInWindow (lo, hi, 30.0f);
    EXPECT_FLOAT_EQ (lo, 20.0f);
    EXPECT_FLOAT_EQ (hi, 30.0f);
}

//==================================================================================================
// Peak labels

TEST (SMChartPeak, LabelsSayTheOffsetFromTheReferenceOrThePeakTime)
{
    struct Case
    {
        float peakMs, referenceMs;
        const char* text;
        juce::uint32 colour;
    };
    const Case cases[] = {
        { 5.25f, 5.0f, "+0.25 ms", 0xfffbbf24 },  // after the reference: amber, with its plus
        { 4.70f, 5.0f, "-0.30 ms", 0xfff87171 },  // before it: red, its own minus
        { 5.05f, 5.0f, "+0.05 ms", 0xff34d399 },  // within 0.1 ms: green
        { 4.95f, 5.0f, "-0.05 ms", 0xff34d399 },
        { 5.0f, 5.0f, "+0.00 ms", 0xff34d399 },
        { 7.83f, -1.0f, "7.83 ms", 0xfffbbf24 },  // no reference: the peak's own time in amber
    };

    for (const auto& c : cases)
    {
        const auto label = SMChart::peakLabel (c.peakMs, c.referenceMs);
        EXPECT_EQ (label.text, juce::String (c.text)) << c.text;
        EXPECT_EQ (label.colour, juce::Colour (c.colour)) << c.text;
    }
}

//==================================================================================================
// Overlays

TEST_F (SMChartTest, OverlaysAreAddressedByName)
{
    chart.setTrace ("a", binTrace (-10.0f));
    chart.setTrace ("b", binTrace (-20.0f));

    // Onto a name in use, from an absent one, onto itself: nothing changes.
    chart.renameTrace ("a", "b");
    chart.renameTrace ("x", "c");
    chart.renameTrace ("a", "a");
    ASSERT_EQ (chart.getTraces().size(), 2u);
    EXPECT_FLOAT_EQ (chart.getTraces().at ("a").data[0], -10.0f);
    EXPECT_FLOAT_EQ (chart.getTraces().at ("b").data[0], -20.0f);

    chart.renameTrace ("a", "c");
    ASSERT_EQ (chart.getTraces().count ("a"), 0u);
    EXPECT_EQ (chart.getTraces().at ("c").label, "c");
    EXPECT_FLOAT_EQ (chart.getTraces().at ("c").data[0], -10.0f);

    chart.setTraceColour ("c", 0xffa78bfa);
    chart.setTraceVisible ("c", false);
    chart.setTraceColour ("x", 0xff000000);
    chart.setTraceVisible ("x", false);
    EXPECT_EQ (chart.getTraces().at ("c").colour, 0xffa78bfau);
    EXPECT_FALSE (chart.getTraces().at ("c").visible);
    EXPECT_EQ (chart.getTraces().size(), 2u);

    chart.removeTrace ("b");
    chart.removeTrace ("x");
    EXPECT_EQ (chart.getTraces().size(), 1u);

    // The saved traces work the chart through its overlay interface.
    SMTraceOverlays& overlays = chart;
    overlays.setShowLive (false);
    EXPECT_FALSE (chart.isLiveShown());
    EXPECT_EQ (overlays.getType(), SMChartType::Magnitude);
}

//==================================================================================================
// What is painted

TEST_F (SMChartTest, ATraceIsDrawnOnlyInViewsOfItsKindAndNeverFromOneValue)
{
    for (const auto type : { SMChartType::Impulse, SMChartType::Magnitude, SMChartType::Phase })
    {
        chart.setType (type);
        chart.setLive (type == SMChartType::Impulse ? binTrace (-10.0f) : impulseTrace (5.0f));
        const auto empty = viewpictures::render (chart);

        // An impulse in a frequency view, per-bin data in the impulse view, a single value anywhere.
        chart.setTrace ("other kind", type == SMChartType::Impulse ? binTrace (-10.0f) : impulseTrace (5.0f));
        auto one = type == SMChartType::Impulse ? impulseTrace (5.0f) : binTrace (-10.0f);
        one.data.resize (1);
        chart.setTrace ("one value", one);

        const auto withThem = viewpictures::render (chart);
        EXPECT_EQ (withThem.nonFiniteShapes, 0) << static_cast<int> (type);
        EXPECT_TRUE (samePixels (withThem.image, empty.image)) << static_cast<int> (type);

        // A trace of the view's kind is drawn.
        chart.setTrace ("right kind", type == SMChartType::Impulse ? impulseTrace (5.0f) : binTrace (-10.0f));
        EXPECT_FALSE (samePixels (viewpictures::render (chart).image, empty.image)) << static_cast<int> (type);

        chart.removeTrace ("other kind");
        chart.removeTrace ("one value");
        chart.removeTrace ("right kind");
    }
}

TEST_F (SMChartTest, ImpulsePeaksAreLabelledByTheirOffsetFromTheReference)
{
    chart.setType (SMChartType::Impulse);
    chart.setTrace ("late", impulseTrace (5.25f, 0xfffbbf24));
    chart.setReference (5.0f);

    // The peak 0.25 ms after the reference, at amplitude 1.
    const auto x = plotLeft + (0.25f + 5.0f) / 85.0f * plotWidth;
    const auto y = plotTop + plotHeight - (1.0f + 1.2f) / 2.4f * plotHeight;
    const juce::Rectangle<float> labelBox { std::floor (x) + 6.0f, std::floor (y) - 10.0f, 80.0f, 14.0f };

    auto r = viewpictures::render (chart);
    EXPECT_TRUE (drewText (r, "+0.25 ms", labelBox));
    EXPECT_EQ (r.colourIn (labelBox), juce::Colour (0xfffbbf24));

    // Without a reference the peak sits at 0 ms and reads its own time.
    chart.setReference (-1.0f);
    const auto x0 = plotLeft + 5.0f / 85.0f * plotWidth;
    const juce::Rectangle<float> ownBox { std::floor (x0) + 6.0f, std::floor (y) - 10.0f, 80.0f, 14.0f };
    r = viewpictures::render (chart);
    EXPECT_TRUE (drewText (r, "5.25 ms", ownBox));

    // A second peak at 0 ms writes its label below the first, not over it.
    chart.setTrace ("other", impulseTrace (7.5f));
    r = viewpictures::render (chart);
    EXPECT_TRUE (drewText (r, "5.25 ms", ownBox));
    EXPECT_TRUE (drewText (r, "7.50 ms", ownBox.translated (0.0f, 14.0f)));
}

TEST_F (SMChartTest, AnImpulseReachesItsPeakWhenAColumnSpansSeveralSamples)
{
    // The default 85 ms across 600 px is 6.8 samples a column at 48 kHz; the impulse is one sample
    // wide. Its stroke must still rise to amplitude 1 (y 51) at the peak's time, 0 ms (x 79): it
    // is looked for just below the peak's marker, which covers the top of the stroke.
    chart.setType (SMChartType::Impulse);
    chart.setTrace ("one sample", impulseTrace (5.0f));

    const auto r = viewpictures::render (chart);
    const auto peakY = static_cast<int> (plotTop + plotHeight - (1.0f + 1.2f) / 2.4f * plotHeight);
    bool greenNearPeak = false;
    for (int y = peakY + 6; y <= peakY + 20; ++y)
        for (int x = 74; x <= 86; ++x)
            if (const auto c = r.image.getPixelAt (x, y); c.getGreen() > c.getRed() + 60 && c.getGreen() > c.getBlue())
                greenNearPeak = true;

    EXPECT_TRUE (greenNearPeak);
}

TEST_F (SMChartTest, TheSpectrogramShowsItsColourScaleInsideTheChart)
{
    chart.setType (SMChartType::Spectrogram);
    auto r = viewpictures::render (chart);
    const auto plot = SMChart::plotAreaFor (SMChartType::Spectrogram, chartWidth, chartHeight).toFloat();
    EXPECT_TRUE (drewText (r, u8 ("스펙트로그램  --  측정을 시작하세요"), plot));

    const juce::Rectangle<float> scaleLabels { plot.getRight(), plotTop, chartWidth - plot.getRight(), plotHeight };
    EXPECT_TRUE (drewText (r, "0dB", scaleLabels.withHeight (12.0f)));
    EXPECT_TRUE (drewText (r, "-90dB", scaleLabels.withTop (plotTop + plotHeight - 12.0f)));
    EXPECT_EQ (r.image.getPixelAt (static_cast<int> (plot.getRight()) + 5, static_cast<int> (plotTop)), SMChart::spectrogramColour (1.0f));

    // Other views keep the whole width.
    EXPECT_EQ (SMChart::plotAreaFor (SMChartType::Spectrum, chartWidth, chartHeight), SMChart::plotArea (chartWidth, chartHeight));

    // A loud row at 1 kHz shows in the top colour at the 1 kHz line, the quiet rest in the bottom one.
    std::vector<float> spectrum (4097, -90.0f);
    spectrum[85] = spectrum[86] = 0.0f;     // 996 and 1008 Hz at 96 kHz
    chart.pushHistory (spectrum, 96000.0);
    r = viewpictures::render (chart);
    const auto lineY = plotTop + plotHeight - std::floor (plotHeight * std::log (50.0f) / std::log (1000.0f));
    EXPECT_EQ (r.image.getPixelAt (300, static_cast<int> (lineY) - 1), SMChart::spectrogramColour (1.0f));
    EXPECT_EQ (r.image.getPixelAt (300, static_cast<int> (lineY) - 20), SMChart::spectrogramColour (0.0f));
}

} // namespace sm_chart_test
