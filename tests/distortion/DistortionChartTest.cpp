// The distortion chart: its view limits under zoom, drag, wheel and double click (the viewport the
// subsystem's charts share), and what it paints with and without a valid result.

#include "distortion/DistortionChart.h"

#include "tests/distortion/ChartPixels.h"
#include "tests/support/UiTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
    using chartpixels::countNear;
    using testsupport::mouseAt;

    DistortionResult flatResult (float thd)
    {
        DistortionResult r;
        r.valid = true;
        for (int s = 0; s <= 88; ++s)
            r.freqs.push_back (24.0f * std::pow (2.0f, static_cast<float> (s) / 12.0f));
        const auto n = r.freqs.size();
        r.thdPct.assign (n, thd);
        r.h2Pct.assign (n, thd * 0.3f);
        r.h3Pct.assign (n, thd * 0.05f);
        r.h4Pct.assign (n, 0.0f);
        r.h5Pct.assign (n, 0.0f);
        r.rubBuzzPct.assign (n, 0.001f);
        r.firstHz = r.freqs.front();
        r.lastHz = r.freqs.back();
        return r;
    }
}

TEST (DistortionChart, ZoomStaysInsideItsLimits)
{
    DistortionChart chart;
    const auto& v = chart.getViewport();
    EXPECT_EQ (v.x().min, 20.0);
    EXPECT_EQ (v.x().max, 5000.0);
    EXPECT_EQ (v.y().min, 0.01);
    EXPECT_EQ (v.y().max, 100.0);

    // About the geometric centre: 20..5000 zoomed in by 0.8 keeps sqrt(1e5) in the middle.
    chart.zoomX (0.8f);
    EXPECT_NEAR (v.x().min * v.x().max, 1.0e5, 1.0);
    EXPECT_NEAR (v.x().max / v.x().min / std::pow (250.0, 0.8), 1.0, 1e-5);

    struct Case { float factor; double xMin, xMax, yMin, yMax; };
    const Case cases[] {
        { 1.25f, 5.0, 24000.0, 1.0e-4, 200.0 },   // out until the limits hold
    };
    for (const auto& c : cases)
    {
        for (int i = 0; i < 60; ++i)
        {
            chart.zoomX (c.factor);
            chart.zoomY (c.factor);
        }
        EXPECT_EQ (v.x().min, c.xMin);
        EXPECT_EQ (v.x().max, c.xMax);
        EXPECT_EQ (v.y().min, c.yMin);
        EXPECT_EQ (v.y().max, c.yMax);
    }

    for (int i = 0; i < 200; ++i)
    {
        chart.zoomX (0.8f);
        chart.zoomY (0.8f);
        ASSERT_GE (v.x().max, 1.05 * v.x().min * (1.0 - 1e-12));
        ASSERT_GE (v.y().max, 1.2 * v.y().min * (1.0 - 1e-12));
    }

    // The buttons zoom as the calls do.
    chart.resetView();
    chart.getZoom().getButton (ChartZoom::Button::yIn).triggerClick();
    testsupport::runPendingMessages();
    EXPECT_NEAR (v.y().max / v.y().min / std::pow (1.0e4, 0.8), 1.0, 1e-5);
}

TEST (DistortionChart, DragWheelAndDoubleClick)
{
    DistortionChart chart;
    chart.setSize (692, 348);   // plot 46, 14, 600 x 300
    const auto plot = chart.plotArea();
    ASSERT_EQ (plot, juce::Rectangle<int> (46, 14, 600, 300));
    const auto& v = chart.getViewport();

    // The curve follows the pointer: dragging left by a tenth of the plot moves the view a tenth of
    // its span up in frequency, dragging up by a quarter a quarter of its span down in percent.
    chart.mouseDown (mouseAt (chart, { 200.0f, 100.0f }));
    chart.mouseDrag (mouseAt (chart, { 140.0f, 25.0f }));
    EXPECT_NEAR (std::log10 (v.x().min), std::log10 (20.0) + std::log10 (250.0) / 10.0, 1e-7);
    EXPECT_NEAR (std::log10 (v.x().max), std::log10 (5000.0) + std::log10 (250.0) / 10.0, 1e-7);
    EXPECT_NEAR (std::log10 (v.y().min), -3.0, 1e-9);
    EXPECT_NEAR (std::log10 (v.y().max), 1.0, 1e-9);

    // Measured from the press: a drag further on is not added to the one before. Too far and the
    // limits hold (the percent maximum stops at 200, the frequency minimum at 5 Hz).
    chart.mouseDrag (mouseAt (chart, { 800.0f, 300.0f }));
    EXPECT_EQ (v.x().min, 5.0);
    EXPECT_EQ (v.y().max, 200.0);

    chart.mouseDoubleClick (mouseAt (chart, { 300.0f, 100.0f }, {}, 2));
    EXPECT_EQ (v.x().min, 20.0);
    EXPECT_EQ (v.y().max, 100.0);

    // The wheel zooms about the pointer: the frequency under it stays where it is.
    const float px = 346.0f;
    const double under = 20.0 * std::pow (250.0, 0.5);
    chart.mouseWheelMove (mouseAt (chart, { px, 100.0f }), { 0.0f, 1.0f, false, false, false });
    EXPECT_NEAR (v.x().min * std::pow (v.x().max / v.x().min, 0.5), under, 1e-6);
    EXPECT_NEAR (v.x().max / v.x().min / std::pow (250.0, 0.8), 1.0, 1e-5);
    EXPECT_EQ (v.y().min, 0.01);

    // With Ctrl the percent axis, about the value under the pointer; outside the plot nothing.
    chart.mouseWheelMove (mouseAt (chart, { px, 164.0f }, juce::ModifierKeys::ctrlModifier), { 0.0f, 1.0f, false, false, false });
    EXPECT_NEAR (v.y().max / v.y().min / std::pow (1.0e4, 0.8), 1.0, 1e-5);
    EXPECT_NEAR (v.y().min * v.y().max, 1.0, 1e-5);   // 1 % was under the pointer and stays there
    const auto before = v.x();
    chart.mouseWheelMove (mouseAt (chart, { 20.0f, 100.0f }), { 0.0f, 1.0f, false, false, false });
    EXPECT_EQ (v.x().min, before.min);
    EXPECT_EQ (v.x().max, before.max);
}

TEST (DistortionChart, PaintsCurvesLegendAndGridOnlyAsItShould)
{
    DistortionChart chart;
    chart.setSize (692, 348);
    const auto plot = chart.plotArea();
    const juce::Colour thd (DistortionChart::thdColour), h2 (0xff4fd1ff);

    // No valid result: grids, hint and frame, no legend and no curves.
    auto empty = chart.createComponentSnapshot (chart.getLocalBounds(), true, 1.0f);
    EXPECT_EQ (countNear (empty, chart.getLocalBounds(), thd), 0);

    // The 1 % line is brighter than the 10 % line.
    const auto brightestNear = [&] (int y)
    {
        float b = 0.0f;
        for (int row = y - 1; row <= y + 1; ++row)
            b = std::max (b, empty.getPixelAt (310, row).getBrightness());
        return b;
    };
    EXPECT_GT (brightestNear (164), brightestNear (89));   // 1 % against 10 %

    chart.setResult (flatResult (1.25f));
    auto valid = chart.createComponentSnapshot (chart.getLocalBounds(), true, 1.0f);
    const juce::Rectangle<int> swatch (plot.getX() + 50, plot.getY() + 6, 14, 3);
    EXPECT_EQ (countNear (valid, swatch, thd), 14 * 3);                             // the legend's THD swatch
    EXPECT_GT (countNear (valid, plot.withTrimmedTop (20), thd), 300);          // the THD line across the plot
    EXPECT_GT (countNear (valid, plot.withTrimmedTop (20), h2), 300);

    // A series of the wrong length is left out; the others are drawn.
    auto broken = flatResult (1.25f);
    broken.h2Pct.pop_back();
    chart.setResult (broken);
    auto without = chart.createComponentSnapshot (chart.getLocalBounds(), true, 1.0f);
    EXPECT_EQ (countNear (without, plot.withTrimmedTop (20), h2), 0);
    EXPECT_GT (countNear (without, plot.withTrimmedTop (20), thd), 300);
}

TEST (DistortionChart, AxisLabels)
{
    const std::pair<double, const char*> hz[] { { 20.0, "20" }, { 300.0, "300" }, { 1000.0, "1k" }, { 20000.0, "20k" } };
    for (const auto& [f, text] : hz)
        EXPECT_EQ (DistortionChart::frequencyLabel (f), text);

    const std::pair<double, const char*> pct[] { { 100.0, "100%" }, { 1.0, "1%" }, { 0.5, "0.5%" }, { 0.05, "0.05%" },
                                                 { 0.001, "0.001%" }, { 0.0003, "0.000%" } };
    for (const auto& [v, text] : pct)
        EXPECT_EQ (DistortionChart::percentLabel (v), text);
}
