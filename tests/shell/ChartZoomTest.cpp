/*
 * Checks that a ChartZoom puts small zoom buttons on a chart component, places them by a given
 * plot rectangle and turns clicks into zoom factors for one of two callbacks. A typical test
 * attaches the zoom to a plain juce::Component, lays it out or clicks it, and reads the result
 * back through getButton, the chart's child list or a Recorder. Clicks call onClick directly, so
 * no window or message loop takes part. Where a chart is used, it is declared before the zoom and
 * so outlives it.
 */
#include "shell/ChartZoom.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace
{
    using B = ChartZoom::Button;

    // JUCE keeps children in z-order, back to front, so comparing the whole array checks stacking
    // as well as presence. A child that is not a text button keeps its slot as "<other>".
    juce::StringArray childTexts (const juce::Component& chart)
    {
        juce::StringArray texts;
        for (auto* c : chart.getChildren())
            if (auto* b = dynamic_cast<juce::TextButton*> (c))
                texts.add (b->getButtonText());
            else
                texts.add ("<other>");
        return texts;
    }

    // Records every factor each callback receives.
    struct Recorder
    {
        std::vector<float> x, y;

        // The lambdas capture this, so the recorder must stay alive and at the same address for as
        // long as the zoom may be clicked.
        void wire (ChartZoom& zoom)
        {
            zoom.onZoomX = [this] (float k) { x.push_back (k); };
            zoom.onZoomY = [this] (float k) { y.push_back (k); };
        }
    };

    void click (ChartZoom& zoom, B which)
    {
        auto& b = zoom.getButton (which);
        // ASSERT_TRUE returns from this helper alone, which therefore has to return void. It keeps
        // an empty std::function from being called, but the calling test carries on.
        ASSERT_TRUE (b.onClick != nullptr);
        b.onClick();
    }
}

TEST (ChartZoom, StartsWithBothAxesEmptyCallbacksAndFourTexts)
{
    ChartZoom zoom;
    EXPECT_EQ (zoom.getAxes(), ChartZoom::XY);
    EXPECT_FALSE (zoom.onZoomX);
    EXPECT_FALSE (zoom.onZoomY);
    EXPECT_EQ (zoom.getButton (B::xIn).getButtonText(), "X+");
    EXPECT_EQ (zoom.getButton (B::xOut).getButtonText(), "X-");
    EXPECT_EQ (zoom.getButton (B::yIn).getButtonText(), "Y+");
    EXPECT_EQ (zoom.getButton (B::yOut).getButtonText(), "Y-");
    // The numeric values are pinned too, so reordering the enum fails here.
    EXPECT_EQ (static_cast<int> (ChartZoom::XY), 0);
    EXPECT_EQ (static_cast<int> (ChartZoom::XOnly), 1);
}

// The buttons go on top of what the chart already holds, vertical pair first, each styled for
// the look and feel.
TEST (ChartZoom, AttachAddsStyledButtonsOnTopInOrder)
{
    juce::Component chart;
    juce::Component existing;
    // Added before attachTo, so it must stay first in the child list, below the buttons.
    chart.addAndMakeVisible (existing);

    ChartZoom zoom;
    zoom.attachTo (chart, ChartZoom::XY);

    EXPECT_EQ (childTexts (chart), juce::StringArray ({ "<other>", "Y+", "Y-", "X+", "X-" }));

    for (auto which : { B::xIn, B::xOut, B::yIn, B::yOut })
    {
        const auto& b = zoom.getButton (which);
        SCOPED_TRACE (b.getButtonText().toStdString());
        EXPECT_TRUE (b.isVisible());
        EXPECT_EQ (b.getParentComponent(), &chart);
        EXPECT_DOUBLE_EQ (static_cast<double> (b.getProperties()["cornerRadius"]), 4.0);
        EXPECT_EQ (b.findColour (juce::TextButton::buttonColourId).getARGB(), 0x30ffffffu);
        EXPECT_EQ (b.findColour (juce::TextButton::textColourOffId).getARGB(), 0xffb8cce0u);
    }
}

TEST (ChartZoom, XOnlyAddsAndPlacesOnlyTheHorizontalPair)
{
    juce::Component chart;
    ChartZoom zoom;
    zoom.attachTo (chart, ChartZoom::XOnly);
    zoom.layout ({ 10, 20, 300, 200 });

    EXPECT_EQ (zoom.getAxes(), ChartZoom::XOnly);
    EXPECT_EQ (childTexts (chart), juce::StringArray ({ "X+", "X-" }));
    // The plot's right edge is 10 + 300 = 310 and its bottom 20 + 200 = 220. X+ starts at 310 - 44
    // = 266 and X- at 310 - 22 = 288, both at 220 - 18 = 202, which leaves 2 px between the
    // buttons and to the plot's edges.
    EXPECT_EQ (zoom.getButton (B::xIn).getBounds(), juce::Rectangle<int> (266, 202, 20, 16));
    EXPECT_EQ (zoom.getButton (B::xOut).getBounds(), juce::Rectangle<int> (288, 202, 20, 16));
    // The vertical pair still exists and getButton returns it, but it gets no parent and layout
    // leaves its bounds empty.
    EXPECT_EQ (zoom.getButton (B::yIn).getParentComponent(), nullptr);
    EXPECT_TRUE (zoom.getButton (B::yIn).getBounds().isEmpty());
    EXPECT_TRUE (zoom.getButton (B::yOut).getBounds().isEmpty());
}

TEST (ChartZoom, LayoutPutsPairsInOppositeCornersOfThePlot)
{
    // Expected top-left corners. The vertical pair is placed from the plot's top left, at x + 2
    // and x + 24, so a plot at x 52 gives 54 and 76.
    struct Case { juce::Rectangle<int> plot; juce::Point<int> xIn, xOut, yIn, yOut; };
    const Case cases[] = {
        { { 10, 20, 300, 200 }, { 266, 202 }, { 288, 202 }, { 12, 22 }, { 34, 22 } },
        { { 52, 10, 1000, 400 }, { 1008, 392 }, { 1030, 392 }, { 54, 12 }, { 76, 12 } },
        // A plot smaller than the buttons still gets them, overlapping; nothing is hidden.
        { { 0, 0, 0, 0 }, { -44, -18 }, { -22, -18 }, { 2, 2 }, { 24, 2 } },
    };

    juce::Component chart;
    ChartZoom zoom;
    zoom.attachTo (chart, ChartZoom::XY);

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.plot.toString().toStdString());
        // One attachTo serves several layouts; the result must depend on the plot passed in, not
        // on the case before.
        zoom.layout (c.plot);
        EXPECT_EQ (zoom.getButton (B::xIn).getBounds(), juce::Rectangle<int> (c.xIn.x, c.xIn.y, 20, 16));
        EXPECT_EQ (zoom.getButton (B::xOut).getBounds(), juce::Rectangle<int> (c.xOut.x, c.xOut.y, 20, 16));
        EXPECT_EQ (zoom.getButton (B::yIn).getBounds(), juce::Rectangle<int> (c.yIn.x, c.yIn.y, 20, 16));
        EXPECT_EQ (zoom.getButton (B::yOut).getBounds(), juce::Rectangle<int> (c.yOut.x, c.yOut.y, 20, 16));
        EXPECT_TRUE (zoom.getButton (B::xIn).isVisible());
    }
}

TEST (ChartZoom, ClicksReportFactorsToTheirAxis)
{
    juce::Component chart;
    ChartZoom zoom;
    zoom.attachTo (chart, ChartZoom::XY);
    Recorder rec;
    rec.wire (zoom);

    click (zoom, B::xIn);
    click (zoom, B::xOut);
    click (zoom, B::yIn);
    click (zoom, B::yOut);
    click (zoom, B::yIn);

    // Zooming in reports 0.8 and zooming out 1.25. Their product is 1, so one click each way
    // cancels out.
    EXPECT_EQ (rec.x, (std::vector<float> { 0.8f, 1.25f }));
    EXPECT_EQ (rec.y, (std::vector<float> { 0.8f, 1.25f, 0.8f }));
}

TEST (ChartZoom, ClickWithoutCallbackDoesNothingAndCallbacksAreSingleSlots)
{
    juce::Component chart;
    ChartZoom zoom;
    zoom.attachTo (chart, ChartZoom::XY);

    // Before the chart sets its callbacks: no effect, no crash.
    for (auto which : { B::xIn, B::xOut, B::yIn, B::yOut })
        click (zoom, which);

    Recorder first, second;
    first.wire (zoom);
    second.wire (zoom);   // replaces the first
    click (zoom, B::xOut);
    click (zoom, B::yOut);

    EXPECT_TRUE (first.x.empty());
    EXPECT_TRUE (first.y.empty());
    EXPECT_EQ (second.x, std::vector<float> { 1.25f });
    EXPECT_EQ (second.y, std::vector<float> { 1.25f });
}

TEST (ChartZoom, ButtonsLeaveTheChartWithTheZoom)
{
    juce::Component chart;
    {
        // Held by pointer in an inner scope, so the zoom is destroyed while the chart is still
        // alive and its child count can be read afterwards.
        auto zoom = std::make_unique<ChartZoom>();
        zoom->attachTo (chart, ChartZoom::XY);
        EXPECT_EQ (chart.getNumChildComponents(), 4);
    }
    EXPECT_EQ (chart.getNumChildComponents(), 0);
}
