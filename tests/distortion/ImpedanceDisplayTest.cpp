// The impedance chart: the axis top a measurement sets, its view limits under zoom, drag, wheel and
// double click, the grid's steps and labels, and what it paints with and without data.

#include "distortion/ImpedanceDisplay.h"

#include "core/Utf8.h"
#include "tests/distortion/ChartPixels.h"
#include "tests/support/UiTestSupport.h"
#include "tests/support/ViewPictures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>

namespace
{
    using chartpixels::countNear;
    using testsupport::mouseAt;

    // A flat |Z| with a phase of +45 degrees: both traces across the plot.
    void setFlat (ImpedanceDisplay& d, float ohms, size_t points = 2000)
    {
        std::vector<float> f, z, p;
        for (size_t i = 0; i < points; ++i)
        {
            f.push_back (20.0f * std::pow (1000.0f, static_cast<float> (i) / static_cast<float> (points - 1)));
            z.push_back (ohms);
            p.push_back (45.0f);
        }
        d.setData (f, z, p);
    }
}

TEST (ImpedanceDisplay, AMeasurementSetsTheTopAndTheViewClamps)
{
    ImpedanceDisplay d;
    const auto& v = d.getViewport();
    EXPECT_EQ (v.x().min, 20.0);
    EXPECT_EQ (v.x().max, 20000.0);
    EXPECT_EQ (v.y().min, 0.0);
    EXPECT_EQ (v.y().max, 32.0);

    setFlat (d, 40.0f);
    EXPECT_FLOAT_EQ (d.getAutoTop(), 44.0f);
    EXPECT_NEAR (v.y().max, 44.0, 1.0e-5);
    setFlat (d, 20.0f);
    EXPECT_FLOAT_EQ (d.getAutoTop(), 32.0f);

    // Zoom about the centres: the geometric one in frequency, the middle in ohms.
    d.zoomX (0.8f);
    d.zoomY (0.8f);
    EXPECT_NEAR (v.x().min * v.x().max, 20.0 * 20000.0, 1.0e-3);
    EXPECT_NEAR (v.x().max / v.x().min, std::pow (1000.0, 0.8), 1.0e-3);
    EXPECT_NEAR (v.y().min, 16.0 - 16.0 * 0.8, 1.0e-5);
    EXPECT_NEAR (v.y().max, 16.0 + 16.0 * 0.8, 1.0e-5);

    struct Case { float factor; int times; double xMin, xMax, yMin, yMax; };
    const Case cases[] {
        { 1.25f, 80, 10.0, 24000.0, 0.0, 4000.0 },   // out until the limits hold
    };
    for (const auto& c : cases)
    {
        for (int i = 0; i < c.times; ++i)
        {
            d.zoomX (c.factor);
            d.zoomY (c.factor);
        }
        EXPECT_EQ (v.x().min, c.xMin);
        EXPECT_EQ (v.x().max, c.xMax);
        EXPECT_EQ (v.y().min, c.yMin);
        EXPECT_EQ (v.y().max, c.yMax);
    }

    for (int i = 0; i < 200; ++i)
    {
        d.zoomX (0.8f);
        d.zoomY (0.8f);
        ASSERT_GE (v.x().max, 1.05 * v.x().min * (1.0 - 1e-12));
        ASSERT_GE (v.y().max, v.y().min + 1.0 - 1e-9);
    }

    // Double click: back to 20 Hz .. 20 kHz and 0 .. the measurement's top.
    d.mouseDoubleClick (mouseAt (d, { 10.0f, 10.0f }, {}, 2));
    EXPECT_EQ (v.x().min, 20.0);
    EXPECT_EQ (v.y().max, 32.0);
}

TEST (ImpedanceDisplay, DragAndWheel)
{
    ImpedanceDisplay d;
    d.setSize (700, 344);   // plot 50, 10, 600 x 300
    ASSERT_EQ (d.plotArea(), juce::Rectangle<int> (50, 10, 600, 300));
    EXPECT_EQ (ImpedanceDisplay::plotAreaFor (100, 30), juce::Rectangle<int> (50, 10, 0, 0));
    const auto& v = d.getViewport();

    // Left by a tenth of the plot: a tenth of the span up in frequency; down by a quarter: a quarter
    // of the span up in ohms, so the curve follows the pointer.
    d.mouseDown (mouseAt (d, { 300.0f, 100.0f }));
    d.mouseDrag (mouseAt (d, { 240.0f, 175.0f }));
    EXPECT_NEAR (std::log10 (v.x().min), std::log10 (20.0) + 0.3, 1e-7);
    EXPECT_NEAR (v.y().min, 8.0, 1e-9);
    EXPECT_NEAR (v.y().max, 40.0, 1e-9);

    // Dragged far: the ohm minimum stops at 0 and the frequency maximum at 24 kHz.
    d.mouseDrag (mouseAt (d, { -2000.0f, -400.0f }));
    EXPECT_EQ (v.y().min, 0.0);
    EXPECT_EQ (v.x().max, 24000.0);

    // The wheel about the pointer; with Ctrl the ohms; outside the plot nothing.
    d.resetView();
    d.mouseWheelMove (mouseAt (d, { 350.0f, 100.0f }), { 0.0f, 1.0f, false, false, false });
    EXPECT_NEAR (v.x().min * std::pow (v.x().max / v.x().min, 0.5), 20.0 * std::sqrt (1000.0), 1e-6);
    d.mouseWheelMove (mouseAt (d, { 350.0f, 160.0f }, juce::ModifierKeys::ctrlModifier), { 0.0f, -1.0f, false, false, false });
    EXPECT_NEAR (v.y().min, 0.0, 1e-9);                 // 16 - 16 x 1.25 clamps at 0
    EXPECT_NEAR (v.y().max, 16.0 + 16.0 * 1.25, 1e-5);
    const auto before = v.x();
    d.mouseWheelMove (mouseAt (d, { 20.0f, 100.0f }), { 0.0f, 1.0f, false, false, false });
    EXPECT_EQ (v.x().min, before.min);
}

TEST (ImpedanceDisplay, GridStepsAndLabels)
{
    struct Step { double span, step; };
    // Round steps only: a 75 ohm span reads 0, 10, 20 .. 70, never 0, 8.5, 17, 26.
    for (const auto& s : { Step { 32.0, 5.0 }, Step { 44.0, 10.0 }, Step { 74.8, 10.0 }, Step { 2.0, 0.5 }, Step { 1.0, 0.5 },
                           Step { 4000.0, 500.0 }, Step { 8.0, 1.0 }, Step { 160.0, 20.0 } })
        EXPECT_DOUBLE_EQ (ImpedanceDisplay::valueStep (s.span), s.step) << s.span;

    EXPECT_EQ (ImpedanceDisplay::valueLabel (8.0, 4.0), u8 ("8 Ω"));
    EXPECT_EQ (ImpedanceDisplay::valueLabel (2.5, 0.5), u8 ("2.5 Ω"));
    EXPECT_EQ (ImpedanceDisplay::referenceLabel (16.0), u8 ("16 Ω"));
    EXPECT_EQ (ImpedanceDisplay::frequencyLabel (500.0), "500");
    EXPECT_EQ (ImpedanceDisplay::frequencyLabel (20000.0), "20k");
}

// The |Z| axis on the left is written in ohms with the ohm sign (a letter O read as a zero: "80" for
// 8 ohms); the phase has its own scale on the right, its labels on the rows its trace takes.
TEST (ImpedanceDisplay, OhmsOnTheLeftAndThePhaseOnItsOwnScaleOnTheRight)
{
    struct Phase { int degrees; const char* text; float share; };   // share: of the height above the middle
    const Phase phases[] = { { 90, "+90°", 0.45f }, { 45, "+45°", 0.225f }, { 0, "0°", 0.0f }, { -45, "−45°", -0.225f }, { -90, "−90°", -0.45f } };
    const juce::Rectangle<int> plot { 50, 10, 600, 300 };

    for (const auto& p : phases)
    {
        EXPECT_EQ (ImpedanceDisplay::phaseLabel (p.degrees), u8 (p.text));
        EXPECT_FLOAT_EQ (ImpedanceDisplay::phaseY (static_cast<float> (p.degrees), plot), 160.0f - p.share * 300.0f) << p.degrees;
    }
    EXPECT_FLOAT_EQ (ImpedanceDisplay::phaseY (400.0f, plot), 8.0f) << "clamped two pixels beyond the plot";
    EXPECT_FLOAT_EQ (ImpedanceDisplay::phaseY (-400.0f, plot), 312.0f);

    ImpedanceDisplay d;
    d.setSize (700, 344);
    setFlat (d, 16.0f);
    const auto picture = viewpictures::render (d);
    const auto area = d.plotArea();

    // A 32 ohm axis in steps of 5 ohms at a readable size; the nominal 16 ohm line named just above
    // itself inside the plot, not left as an unlabelled line.
    const auto rowOf = [&] (double ohms) { return static_cast<float> (area.getBottom()) - static_cast<float> (ohms / 32.0) * static_cast<float> (area.getHeight()); };
    EXPECT_TRUE (viewpictures::drewText (picture, u8 ("15 Ω"), { 0.0f, rowOf (15.0) - 10.0f, 50.0f, 20.0f }));
    EXPECT_TRUE (viewpictures::drewText (picture, u8 ("30 Ω"), { 0.0f, rowOf (30.0) - 10.0f, 50.0f, 20.0f }));
    EXPECT_TRUE (viewpictures::drewText (picture, u8 ("16 Ω"), { static_cast<float> (area.getX()), rowOf (16.0) - 16.0f, 50.0f, 16.0f }));

    for (const auto& p : phases)
    {
        const float y = ImpedanceDisplay::phaseY (static_cast<float> (p.degrees), area);
        EXPECT_TRUE (viewpictures::drewText (picture, u8 (p.text), { static_cast<float> (area.getRight()), y - 9.0f, 50.0f, 18.0f })) << p.text;
    }
}

TEST (ImpedanceDisplay, PaintsTracesOnlyWithData)
{
    ImpedanceDisplay d;
    d.setSize (700, 344);
    const auto plot = d.plotArea();
    const juce::Colour magnitude (ImpedanceDisplay::magnitudeColour);
    const auto phase = juce::Colour (ImpedanceDisplay::backgroundColour).overlaidWith (juce::Colour (ImpedanceDisplay::phaseColour));

    const auto empty = d.createComponentSnapshot (d.getLocalBounds(), true, 1.0f);
    EXPECT_EQ (countNear (empty, d.getLocalBounds(), magnitude), 0);
    EXPECT_EQ (countNear (empty, d.getLocalBounds(), phase), 0);

    // 16 Ohm flat on 0..32: the |Z| line halfway up; +45 degrees a quarter of the plot above its middle.
    setFlat (d, 16.0f);
    const auto full = d.createComponentSnapshot (d.getLocalBounds(), true, 1.0f);
    EXPECT_GT (countNear (full, { plot.getX(), plot.getCentreY() - 3, plot.getWidth(), 6 }, magnitude), 500);
    const int phaseY = plot.getHeight() / 2 + 10 - static_cast<int> (0.225f * static_cast<float> (plot.getHeight()));
    EXPECT_GT (countNear (full, { plot.getX(), phaseY - 3, plot.getWidth(), 6 }, phase), 400);
}

// A measurement's 100000 bins are drawn by pixel column: to the eye the same curve. Where |Z| is
// ragged from bin to bin (and one bin at 1 kHz spikes to 30 Ohm), every column's |Z| colour reaches
// the highest and the lowest row its bins reach, within a pixel of the stroke's edge; the phase at a
// steady +60 degrees lies in rows of its own.
TEST (ImpedanceDisplay, ARaggedMeasurementKeepsEveryColumnsHighestAndLowestBin)
{
    ImpedanceDisplay d;
    d.setSize (700, 344);
    std::vector<float> f, z, p;
    for (size_t i = 0; i < 100000; ++i)
    {
        f.push_back (20.0f * std::pow (1000.0f, static_cast<float> (i) / 99999.0f));
        const bool spike = i == 66666;   // 1 kHz
        z.push_back (spike ? 30.0f : 8.0f + 3.0f * std::sin (0.37f * static_cast<float> (i)) + 2.0f * std::sin (0.0011f * static_cast<float> (i)));
        p.push_back (60.0f);
    }
    d.setData (f, z, p);
    ASSERT_FLOAT_EQ (d.getAutoTop(), 33.0f);

    const auto image = d.createComponentSnapshot (d.getLocalBounds(), true, 1.0f);
    const auto plot = d.plotArea();
    const auto plotF = plot.toFloat();
    const juce::Colour magnitude (ImpedanceDisplay::magnitudeColour);
    const auto isMagnitude = [&] (int x, int y)
    {
        const auto c = image.getPixelAt (x, y);
        return std::abs (c.getRed() - magnitude.getRed()) < 48 && std::abs (c.getGreen() - magnitude.getGreen()) < 48
               && std::abs (c.getBlue() - magnitude.getBlue()) < 48;
    };

    std::map<int, std::pair<float, float>> rows;   // column -> highest and lowest row of its bins
    for (size_t i = 0; i < f.size(); ++i)
    {
        const int column = static_cast<int> (std::floor (d.getViewport().xToPixel (static_cast<double> (f[i]), plotF)));
        const float row = d.getViewport().yToPixel (static_cast<double> (z[i]), plotF);
        auto [it, added] = rows.try_emplace (column, row, row);
        it->second = { std::min (it->second.first, row), std::max (it->second.second, row) };
    }

    std::map<int, std::pair<int, int>> lit;   // column -> highest and lowest |Z| coloured row
    for (const auto& [column, extent] : rows)
    {
        if (column <= plot.getX() || column >= plot.getRight() - 1)
            continue;

        int top = -1, bottom = -1;
        for (int y = plot.getY() + 1; y < plot.getBottom() - 1; ++y)
            if (isMagnitude (column, y))
            {
                top = top < 0 ? y : top;
                bottom = y;
            }
        ASSERT_GE (top, 0) << "column " << column;
        lit[column] = { top, bottom };
    }

    // A bin drawn by column lies in its column's middle, so a peak may show one column over; the
    // stroke reaches a pixel beyond its points.
    for (const auto& [column, drawn] : lit)
    {
        if (lit.count (column - 1) == 0 || lit.count (column + 1) == 0)
            continue;

        const auto top = [column = column] (const auto& m, auto row) { return std::min ({ row (m.at (column - 1)).first, row (m.at (column)).first, row (m.at (column + 1)).first }); };
        const auto bottom = [column = column] (const auto& m, auto row) { return std::max ({ row (m.at (column - 1)).second, row (m.at (column)).second, row (m.at (column + 1)).second }); };
        const auto asFloat = [] (auto rowPair) { return std::make_pair (static_cast<float> (rowPair.first), static_cast<float> (rowPair.second)); };
        const auto same = [] (auto rowPair) { return rowPair; };
        const auto bins = rows.at (column);

        EXPECT_LE (top (lit, asFloat), bins.first + 2.0f) << "a peak lost in column " << column;
        EXPECT_GE (bottom (lit, asFloat), bins.second - 2.0f) << "a notch lost in column " << column;
        EXPECT_GE (static_cast<float> (drawn.first), top (rows, same) - 2.0f) << "a peak added in column " << column;
        EXPECT_LE (static_cast<float> (drawn.second), bottom (rows, same) + 2.0f) << "a notch added in column " << column;
    }
}
