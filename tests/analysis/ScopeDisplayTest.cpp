// The oscilloscope's display without a device: the plot's geometry and the mapping of values, the
// trace paths and their decimation, the histories and the math trace, persistence as it is painted,
// the cursors under the mouse, the wheel, and the volt scale as it is drawn.

#include "analysis/ScopeDisplay.h"
#include "shell/ZELLookAndFeel.h"
#include "tests/support/UiTestSupport.h"
#include "tests/support/ViewPictures.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

// The suite compiles several test files as one: this file's own names stay in a namespace of its own.
namespace scope_display_test
{

namespace
{
    using testsupport::mouseAt;

    // A display whose plot is 1000 x 400 px from (40, 8): 100 px a division across, 50 down.
    constexpr int displayWidth = 1080, displayHeight = 436;

    std::vector<float> flat (std::size_t n, float value) { return std::vector<float> (n, value); }

    std::vector<juce::Point<float>> pointsOf (const juce::Path& path)
    {
        std::vector<juce::Point<float>> points;
        for (juce::Path::Iterator it (path); it.next();)
            if (it.elementType == juce::Path::Iterator::startNewSubPath || it.elementType == juce::Path::Iterator::lineTo)
                points.push_back ({ it.x1, it.y1 });
        return points;
    }

    juce::MouseWheelDetails wheelOf (float deltaY)
    {
        juce::MouseWheelDetails wheel {};
        wheel.deltaY = deltaY;
        return wheel;
    }
}

//==================================================================================================
// Geometry

TEST (ScopeDisplay, ThePlotAndTheHeightOfAValue)
{
    EXPECT_EQ (ScopeDisplay::plotArea (displayWidth, displayHeight), juce::Rectangle<int> (40, 8, 1000, 400));
    EXPECT_EQ (ScopeDisplay::plotArea (1272, 608), juce::Rectangle<int> (40, 8, 1192, 572));
    // Smaller than the margins: an empty plot, never a negative one.
    EXPECT_EQ (ScopeDisplay::plotArea (60, 20), juce::Rectangle<int> (40, 8, 0, 0));

    const auto plot = ScopeDisplay::plotArea (displayWidth, displayHeight);
    struct Case
    {
        float value, voltsPerDiv, offset, y;
    };

    const Case cases[] = {
        { 0.0f, 0.5f, 0.0f, 208.0f },       // the centre line
        { 0.5f, 0.5f, 0.0f, 158.0f },       // a 0.5 V sine reaches one division up...
        { -0.5f, 0.5f, 0.0f, 258.0f },      // ...and one down
        { 2.0f, 0.5f, 0.0f, 8.0f },         // four divisions: the plot's top
        { 0.0f, 0.5f, 1.0f, 108.0f },       // 1 V of offset at 0.5 V/div: two divisions up
        { 0.1f, 0.05f, 0.0f, 108.0f },
        { -1.0f, 2.0f, 0.0f, 233.0f },
    };
    for (const auto& c : cases)
        EXPECT_FLOAT_EQ (ScopeDisplay::valueY (c.value, c.voltsPerDiv, c.offset, plot), c.y) << c.value << " V at " << c.voltsPerDiv;
}

TEST (ScopeDisplay, TracePathsSpanThePlotWithAtMostAbout2400PointsAndStayNearIt)
{
    const auto plot = ScopeDisplay::plotArea (displayWidth, displayHeight);

    struct Case
    {
        std::size_t length;
        std::size_t points;
    };

    // Sample by sample up to 2399; from there every (length / 1200)th sample.
    const Case cases[] = { { 1, 1 }, { 48, 48 }, { 2399, 2399 }, { 2400, 1200 }, { 4800, 1200 }, { 96000, 1200 }, { 3601, 1201 } };
    for (const auto& c : cases)
    {
        const auto points = pointsOf (ScopeDisplay::tracePath (flat (c.length, 0.0f), 0.5f, 0.0f, plot));
        ASSERT_EQ (points.size(), c.points) << c.length;
        EXPECT_FLOAT_EQ (points.front().x, 40.0f) << c.length;
        const auto step = std::max<std::size_t> (1, c.length / 1200);
        EXPECT_FLOAT_EQ (points.back().x, 40.0f + 1000.0f * static_cast<float> ((c.points - 1) * step) / static_cast<float> (c.length)) << c.length;
    }

    EXPECT_TRUE (ScopeDisplay::tracePath ({}, 0.5f, 0.0f, plot).isEmpty());

    // Clipped signals run 2 px outside the plot; what lies inside keeps its height.
    const std::vector<float> clipped { 5.0f, -5.0f, 1.0f, 2.0f, -2.0f };
    const auto points = pointsOf (ScopeDisplay::tracePath (clipped, 0.5f, 0.0f, plot));
    const float expected[] = { 6.0f, 410.0f, 108.0f, 8.0f, 408.0f };
    for (std::size_t i = 0; i < points.size(); ++i)
        EXPECT_FLOAT_EQ (points[i].y, expected[i]) << i;
}

//==================================================================================================
// Histories, math and persistence

TEST (ScopeDisplay, HistoriesKeepTheNewestFourWindowsAndTheMathTraceCombinesEqualWindows)
{
    ScopeDisplay display;

    for (int i = 1; i <= 6; ++i)
        display.pushFrames (flat (10, static_cast<float> (i)), i % 2 == 0 ? flat (10, -1.0f) : std::vector<float> {});

    ASSERT_EQ (display.getCh1History().size(), 4u);
    EXPECT_EQ (display.getCh1History().front(), flat (10, 3.0f));
    EXPECT_EQ (display.getCh1History().back(), flat (10, 6.0f));
    EXPECT_EQ (display.getCh2History().size(), 3u);        // the empty CH2 windows added nothing
    EXPECT_TRUE (display.getMathHistory().empty());        // math was off

    struct Case
    {
        int mode;
        float value;
    };
    const Case modes[] = { { ScopeDisplay::difference, 0.75f }, { ScopeDisplay::sum, 0.25f }, { ScopeDisplay::product, -0.125f } };

    display.setMathOn (true);
    for (const auto& c : modes)
    {
        display.setMathMode (c.mode);
        display.pushFrames (flat (8, 0.5f), flat (8, -0.25f));
        EXPECT_EQ (display.getMathHistory().back(), flat (8, c.value)) << c.mode;
    }
    EXPECT_EQ (display.getMathHistory().size(), 3u);

    // CH2 missing or of another length: no new math window; the old ones stay.
    display.pushFrames (flat (8, 0.5f), {});
    display.pushFrames (flat (8, 0.5f), flat (7, 0.5f));
    EXPECT_EQ (display.getMathHistory().size(), 3u);

    // Math off keeps its history for when it comes back.
    display.setMathOn (false);
    EXPECT_EQ (display.getMathHistory().size(), 3u);

    // Switching persistence off empties every history, as clearing does.
    display.setPersistence (true);
    EXPECT_EQ (display.getCh1History().size(), 4u);
    display.setPersistence (false);
    EXPECT_TRUE (display.getCh1History().empty());
    EXPECT_TRUE (display.getCh2History().empty());
    EXPECT_TRUE (display.getMathHistory().empty());
}

TEST (ScopeDisplay, PersistenceFadesTheOlderWindows)
{
    struct Case
    {
        int count;
        bool persistence;
        std::vector<int> alphas;
    };

    const Case cases[] = {
        { 4, true, { 32, 64, 96, 255 } },
        { 3, true, { 43, 85, 255 } },
        { 2, true, { 64, 255 } },
        { 1, true, { 255 } },
        { 4, false, { 255, 255, 255, 255 } },       // without persistence every window is opaque
    };

    for (const auto& c : cases)
        for (int i = 0; i < c.count; ++i)
            EXPECT_EQ (ScopeDisplay::windowAlpha (i, c.count, c.persistence), c.alphas[static_cast<std::size_t> (i)])
                << c.count << " windows, persistence " << c.persistence << ", window " << i;
}

TEST (ScopeDisplay, PaintedWindowsFadeFromTheOldestToTheNewest)
{
    // Four flat windows at 0.25, 0.45, 0.65 and 0.85 V, oldest first: 20 px apart and clear of the
    // grid's rows.
    const float levels[] = { 0.25f, 0.45f, 0.65f, 0.85f };
    ScopeDisplay display;
    display.setSize (displayWidth, displayHeight);
    display.setCh2Visible (false);
    display.setPersistence (true);
    display.setTriggerMarkerLevel (-1.0f);      // the marker's line out of the way
    for (const auto v : levels)
        display.pushFrames (flat (100, v), {});

    juce::Image image (juce::Image::RGB, displayWidth, displayHeight, true);
    {
        juce::Graphics g (image);
        display.paintEntireComponent (g, false);
    }

    // The blue each line adds over the plot's fill, summed over its rows, in a column clear of the
    // grid: a 1 px line adds its alpha's share of the trace colour, whatever rows it straddles.
    const auto fill = juce::Colour (0xff0a0e13).getBlue();
    const auto full = juce::Colour (ScopeDisplay::ch1Colour).getBlue() - fill;
    auto added = [&] (float volts, bool brightest)
    {
        const auto y = static_cast<int> (ScopeDisplay::valueY (volts, 0.5f, 0.0f, ScopeDisplay::plotArea (displayWidth, displayHeight)));
        int sum = 0, most = 0;
        for (int row = y - 3; row <= y + 3; ++row)
        {
            const auto b = image.getPixelAt (95, row).getBlue() - fill;
            sum += b;
            most = std::max (most, b);
        }
        return brightest ? most : sum;
    };

    EXPECT_EQ (added (levels[3], true), full);      // the newest: opaque and 2 px wide
    EXPECT_NEAR (added (levels[0], false), full * 32 / 255, 3);
    EXPECT_NEAR (added (levels[1], false), full * 64 / 255, 3);
    EXPECT_NEAR (added (levels[2], false), full * 96 / 255, 3);
}

//==================================================================================================
// Mouse

TEST (ScopeDisplay, APressPicksTheNearerCursorAndHalfWayPicksB)
{
    const auto plot = ScopeDisplay::plotArea (displayWidth, displayHeight);     // A at x 290, B at 790

    struct Case
    {
        float x, a, b;
        int picked;
    };
    const Case cases[] = {
        { 540.0f, 0.25f, 0.75f, 1 },        // exactly half-way
        { 539.5f, 0.25f, 0.75f, 0 },
        { 290.0f, 0.25f, 0.75f, 0 },
        { 0.0f, 0.25f, 0.75f, 0 },
        { 1080.0f, 0.25f, 0.75f, 1 },
        { 500.0f, 0.5f, 0.5f, 1 },          // on top of each other: B
        { 700.0f, 0.75f, 0.25f, 0 },        // A to the right of B
    };
    for (const auto& c : cases)
        EXPECT_EQ (ScopeDisplay::cursorNearest (c.x, c.a, c.b, plot), c.picked) << c.x;

    ScopeDisplay display;
    display.setSize (displayWidth, displayHeight);

    // Cursors off: a press picks nothing and a drag moves nothing.
    display.mouseDown (mouseAt (display, { 300.0f, 100.0f }));
    display.mouseDrag (mouseAt (display, { 400.0f, 100.0f }));
    EXPECT_EQ (display.getDragCursor(), -1);
    EXPECT_FLOAT_EQ (display.getCursorA(), 0.25f);

    display.setCursorsOn (true);
    display.mouseDown (mouseAt (display, { 540.0f, 100.0f }));
    EXPECT_EQ (display.getDragCursor(), 1);
    display.mouseDrag (mouseAt (display, { 640.0f, 100.0f }));
    EXPECT_FLOAT_EQ (display.getCursorB(), 0.6f);
    display.mouseDrag (mouseAt (display, { 2000.0f, 100.0f }));    // beyond the plot: its edge
    EXPECT_FLOAT_EQ (display.getCursorB(), 1.0f);
    EXPECT_FLOAT_EQ (display.getCursorA(), 0.25f);

    display.mouseDown (mouseAt (display, { 100.0f, 100.0f }));
    display.mouseDrag (mouseAt (display, { 0.0f, 100.0f }));
    EXPECT_FLOAT_EQ (display.getCursorA(), 0.0f);

    // A display too narrow for a plot keeps its cursors.
    display.setSize (70, displayHeight);
    display.mouseDown (mouseAt (display, { 40.0f, 100.0f }));
    display.mouseDrag (mouseAt (display, { 45.0f, 100.0f }));
    EXPECT_FLOAT_EQ (display.getCursorA(), 0.0f);
    EXPECT_FLOAT_EQ (display.getCursorB(), 1.0f);
}

TEST (ScopeDisplay, TheWheelAsksForATriggerLevelWithinOneVolt)
{
    ScopeDisplay display;
    display.setSize (displayWidth, displayHeight);

    // Alone, the wheel moves the marker 0.05 V per unit, within -1..1.
    display.mouseWheelMove (mouseAt (display, { 500.0f, 200.0f }), wheelOf (2.0f));
    EXPECT_FLOAT_EQ (display.getTriggerMarkerLevel(), 0.1f);
    display.mouseWheelMove (mouseAt (display, { 500.0f, 200.0f }), wheelOf (-100.0f));
    EXPECT_FLOAT_EQ (display.getTriggerMarkerLevel(), -1.0f);

    // With a handler the wheel only asks; the marker moves when the handler sets it.
    std::vector<float> asked;
    display.onTriggerLevelWheel = [&] (float volts) { asked.push_back (volts); };
    display.mouseWheelMove (mouseAt (display, { 500.0f, 200.0f }), wheelOf (1.0f));
    ASSERT_EQ (asked.size(), 1u);
    EXPECT_FLOAT_EQ (asked[0], -0.95f);
    EXPECT_FLOAT_EQ (display.getTriggerMarkerLevel(), -1.0f);
}

//==================================================================================================
// The volt scale as drawn

TEST (ScopeDisplay, TheVoltScaleIsDrawnAtItsDivisionsAndMovesWithTheOffset)
{
    ZELLookAndFeel lookAndFeel;
    ScopeDisplay display;
    display.setLookAndFeel (&lookAndFeel);
    display.setSize (displayWidth, displayHeight);

    auto box = [] (float y) { return juce::Rectangle<float> (0.0f, static_cast<float> (static_cast<int> (y) - 7), 38.0f, 14.0f); };
    const juce::StringArray all { "-2.00", "-1.50", "-1.00", "-0.50", "0.00", "0.50", "1.00", "1.50", "2.00" };

    // 0.5 V/div: -2.00 at the bottom to 2.00 at the top, a division apart.
    {
        const auto r = viewpictures::render (display);
        for (int i = 0; i < all.size(); ++i)
            EXPECT_TRUE (viewpictures::drewText (r, all[i], box (408.0f - 50.0f * static_cast<float> (i)))) << all[i];
    }

    // 1 V of offset: the same texts two divisions up, those above the plot left out.
    display.setCh1Offset (1.0f);
    {
        const auto r = viewpictures::render (display);
        for (int i = 0; i < 7; ++i)
            EXPECT_TRUE (viewpictures::drewText (r, all[i], box (308.0f - 50.0f * static_cast<float> (i)))) << all[i];
        // Nothing else in the scale's column: 1.50 and 2.00 would lie above the plot.
        EXPECT_EQ (r.textIn ({ 0.0f, 0.0f, 38.0f, static_cast<float> (displayHeight) }), "-2.00-1.50-1.00-0.500.000.501.00");
    }

    display.setLookAndFeel (nullptr);
}

} // namespace scope_display_test
