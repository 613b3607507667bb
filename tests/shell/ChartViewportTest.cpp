// The view model the swept, distortion, impedance, decay, crossover, imaging and response charts
// share: values to pixels and back at the ends of each kind of axis, the wheel about the pointer with
// each chart's own steps, and the limits that zoom, drag and setView keep.

#include "shell/ChartViewport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace
{
    using Axis = ChartViewport::Axis;

    // 50 px in, 10 px down, 600 x 300: pixels that are whole numbers at the ends and the middle.
    const juce::Rectangle<float> plot { 50.0f, 10.0f, 600.0f, 300.0f };

    // The axes of the charts, as each one passes them.
    const Axis sweptFrequency = Axis::logarithmicFrom (20.0, 5000.0).minWithin (5.0, 19000.0).maxAtMost (24000.0).spanAtLeast (1.05);
    const Axis distortionPercent = Axis::logarithmicFrom (0.01, 100.0).minWithin (1.0e-4, 50.0).maxAtMost (200.0).spanAtLeast (1.2);
    const Axis decayLevel = Axis::linearFrom (-80.0, 5.0).minWithin (-160.0, 0.0).maxAtMost (40.0).spanAtLeast (5.0);
    const Axis xoverFrequency = Axis::logarithmicFrom (20.0, 20000.0).minWithin (10.0, 19000.0).maxAtMost (25000.0).spanAtLeast (1.05);
    const Axis xoverLevel =
        Axis::linearFrom (-50.0, 10.0).minWithin (-140.0, 0.0).maxWithin (-40.0, 40.0).spanAtLeast (6.0).wheelSteps (0.85f, 1.18f).draggedPastLimits();
    const Axis responseFrequency =
        Axis::logarithmicFrom (20.0, 20000.0).minWithin (10.0, 24000.0).maxAtMost (25000.0).spanAtLeast (1.05).wheelSteps (0.82f, 1.22f);
    const Axis responseLevel = Axis::linearFrom (-80.0, 15.0).wheelSteps (0.82f, 1.22f);
    const Axis imagingLevel = Axis::linearFrom (-12.0, 12.0).minWithin (-48.0, -1.0).maxWithin (1.0, 48.0).spanAtLeast (2.0);

    double span (const Axis& a, ChartViewport::Range r) { return a.logarithmic ? std::log (r.max / r.min) : r.max - r.min; }
}

TEST (ChartViewport, MapsBothWaysAtTheEndsAndTheMiddleOfEachKindOfAxis)
{
    struct Case
    {
        const char* what;
        Axis axis;
        double middle;   // the value half way across the view
    };

    const Case cases[] = {
        { "frequency, three decades and a half", sweptFrequency, std::sqrt (20.0 * 5000.0) },
        { "percent, four decades", distortionPercent, 1.0 },
        { "level, linear", decayLevel, -37.5 },
        { "response frequency", responseFrequency, std::sqrt (20.0 * 20000.0) },
    };

    for (const auto& c : cases)
    {
        // The same axis both ways round, so that the vertical mapping (bottom up) is checked too.
        const ChartViewport v (c.axis, c.axis);
        const auto lo = c.axis.defaultMin, hi = c.axis.defaultMax;
        const auto rel = [] (double a, double b) { return std::abs (a - b) <= 1e-6 * std::max (1.0, std::abs (b)); };

        EXPECT_FLOAT_EQ (v.xToPixel (lo, plot), 50.0f) << c.what;
        EXPECT_FLOAT_EQ (v.xToPixel (hi, plot), 650.0f) << c.what;
        EXPECT_NEAR (v.xToPixel (c.middle, plot), 350.0f, 1e-3f) << c.what;
        EXPECT_FLOAT_EQ (v.yToPixel (lo, plot), 310.0f) << c.what;
        EXPECT_FLOAT_EQ (v.yToPixel (hi, plot), 10.0f) << c.what;
        EXPECT_NEAR (v.yToPixel (c.middle, plot), 160.0f, 1e-3f) << c.what;

        EXPECT_TRUE (rel (v.pixelToX (50.0f, plot), lo)) << c.what << ": " << v.pixelToX (50.0f, plot);
        EXPECT_TRUE (rel (v.pixelToX (650.0f, plot), hi)) << c.what << ": " << v.pixelToX (650.0f, plot);
        EXPECT_TRUE (rel (v.pixelToX (350.0f, plot), c.middle)) << c.what;
        EXPECT_TRUE (rel (v.pixelToY (310.0f, plot), lo)) << c.what;
        EXPECT_TRUE (rel (v.pixelToY (10.0f, plot), hi)) << c.what;
        EXPECT_TRUE (rel (v.pixelToY (160.0f, plot), c.middle)) << c.what;
    }

    // A logarithmic axis has no place for 0 or less: such a value lies at the low end, as
    // LogFrequencyAxis puts it, rather than at a position that is no number.
    const ChartViewport frequency (sweptFrequency, decayLevel);
    EXPECT_FLOAT_EQ (frequency.xToPixel (0.0, plot), 50.0f);
    EXPECT_FLOAT_EQ (frequency.xToPixel (-3.0, plot), 50.0f);
}

TEST (ChartViewport, TheWheelZoomsAboutThePointerWithEachChartsSteps)
{
    struct Case
    {
        const char* chart;
        Axis x, y;
        bool ctrl;
        float deltaY;
        double factor;   // of the span (log: of the decades)
    };

    const Case cases[] = {
        { "distortion, in", sweptFrequency, distortionPercent, false, 1.0f, 0.8 },
        { "distortion, out", sweptFrequency, distortionPercent, false, -1.0f, 1.25 },
        { "distortion levels, in", sweptFrequency, distortionPercent, true, 1.0f, 0.8 },
        { "crossover, in", xoverFrequency, xoverLevel, false, 1.0f, 0.8 },
        { "crossover levels, in", xoverFrequency, xoverLevel, true, 1.0f, 0.85 },
        { "crossover levels, out", xoverFrequency, xoverLevel, true, -1.0f, 1.18 },
        { "crossover, a sideways scroll zooms out", xoverFrequency, xoverLevel, false, 0.0f, 1.25 },
        { "response, in", responseFrequency, responseLevel, false, 1.0f, 0.82 },
        { "response levels, out", responseFrequency, responseLevel, true, -1.0f, 1.22 },
    };

    // A quarter across and a third down: away from the centre, so that zooming about the centre
    // would move the value under the pointer.
    const juce::Point<float> pointer { 200.0f, 110.0f };

    for (const auto& c : cases)
    {
        // Zoomed in first, so that one step out stays within every chart's limits.
        ChartViewport v (c.x, c.y);
        v.zoomX (0.64f);
        v.zoomY (0.64f);
        const auto& axis = c.ctrl ? c.y : c.x;
        const auto before = c.ctrl ? v.y() : v.x();
        const auto under = c.ctrl ? v.pixelToY (pointer.y, plot) : v.pixelToX (pointer.x, plot);
        const auto otherBefore = c.ctrl ? v.x() : v.y();

        ASSERT_TRUE (v.mouseWheel (pointer, c.deltaY, c.ctrl, plot)) << c.chart;

        const auto after = c.ctrl ? v.y() : v.x();
        const auto other = c.ctrl ? v.x() : v.y();
        EXPECT_NEAR (span (axis, after) / span (axis, before), c.factor, 1e-6) << c.chart;
        EXPECT_NEAR (c.ctrl ? v.pixelToY (pointer.y, plot) : v.pixelToX (pointer.x, plot), under, std::max (1.0, std::abs (under)) * 1e-9) << c.chart;
        EXPECT_EQ (other.min, otherBefore.min) << c.chart;
        EXPECT_EQ (other.max, otherBefore.max) << c.chart;
    }

    // Outside the plot (its right and bottom edges are outside) the wheel leaves the view alone.
    ChartViewport v (xoverFrequency, xoverLevel);
    for (const auto p : { juce::Point<float> (49.0f, 100.0f), juce::Point<float> (650.0f, 100.0f), juce::Point<float> (300.0f, 310.0f),
                          juce::Point<float> (300.0f, 9.5f) })
    {
        EXPECT_FALSE (v.mouseWheel (p, 1.0f, false, plot)) << p.toString();
        EXPECT_FALSE (v.mouseWheel (p, 1.0f, true, plot)) << p.toString();
    }
    EXPECT_EQ (v.x().min, 20.0);
    EXPECT_EQ (v.y().max, 10.0);
}

TEST (ChartViewport, ZoomDragAndSetViewKeepEachAxisWithinItsLimits)
{
    struct Case
    {
        const char* what;
        Axis axis;
        ChartViewport::Range widest;    // zoomed out without end
        double narrowest;               // the span zoomed in without end (log: the ratio of the ends)
    };

    const Case cases[] = {
        { "swept frequency", sweptFrequency, { 5.0, 24000.0 }, 1.05 },
        { "percent", distortionPercent, { 1.0e-4, 200.0 }, 1.2 },
        { "decay level", decayLevel, { -160.0, 40.0 }, 5.0 },
        { "crossover frequency", xoverFrequency, { 10.0, 25000.0 }, 1.05 },
        { "crossover level", xoverLevel, { -140.0, 40.0 }, 6.0 },
        { "imaging level, about 0 dB", imagingLevel, { -48.0, 48.0 }, 2.0 },
    };

    for (const auto& c : cases)
    {
        ChartViewport v (c.axis, c.axis);
        for (int i = 0; i < 80; ++i)
        {
            v.zoomX (ChartZoom::zoomOutFactor);
            v.zoomY (ChartZoom::zoomOutFactor);
        }
        EXPECT_DOUBLE_EQ (v.x().min, c.widest.min) << c.what;
        EXPECT_DOUBLE_EQ (v.x().max, c.widest.max) << c.what;
        EXPECT_DOUBLE_EQ (v.y().min, c.widest.min) << c.what;
        EXPECT_DOUBLE_EQ (v.y().max, c.widest.max) << c.what;

        for (int i = 0; i < 200; ++i)
            v.zoomX (ChartZoom::zoomInFactor);
        const auto narrowest = c.axis.logarithmic ? v.x().max / v.x().min : v.x().max - v.x().min;
        EXPECT_NEAR (narrowest, c.narrowest, 1e-9 * c.narrowest) << c.what;

        // A double click restores the default view.
        EXPECT_TRUE (v.mouseDoubleClick());
        EXPECT_EQ (v.x().min, c.axis.defaultMin) << c.what;
        EXPECT_EQ (v.y().max, c.axis.defaultMax) << c.what;
    }

    // setView keeps the limits too, and a reversed range becomes the narrowest one at its minimum.
    ChartViewport v (xoverFrequency, xoverLevel);
    v.setView ({ 1.0, 1.0e6 }, { -500.0, 500.0 });
    EXPECT_EQ (v.x().min, 10.0);
    EXPECT_EQ (v.x().max, 25000.0);
    EXPECT_EQ (v.y().min, -140.0);
    EXPECT_EQ (v.y().max, 40.0);
    v.setView ({ 1000.0, 500.0 }, { -10.0, -12.0 });
    EXPECT_DOUBLE_EQ (v.x().max, 1050.0);
    EXPECT_DOUBLE_EQ (v.y().max, -4.0);
    // A top below its lowest place is raised to it.
    v.setView ({ 20.0, 20000.0 }, { -140.0, -60.0 });
    EXPECT_EQ (v.y().max, -40.0);

    // The buttons' steps are decimals that a float holds only nearly; whole decibels stay whole, so
    // that a label which truncates its value does not read one less.
    ChartViewport level (xoverFrequency, xoverLevel);
    level.zoomY (ChartZoom::zoomInFactor);
    EXPECT_EQ (level.y().min, -44.0);
    EXPECT_EQ (level.y().max, 4.0);
}

TEST (ChartViewport, ADragPansSoThatTheCurveFollowsThePointerWithinTheLimitsUnlessAnAxisMayLeaveThem)
{
    // The crossover chart: right by half the plot shows half its decades lower, stopping at 10 Hz;
    // down by the whole plot moves the levels by their whole span, past their limits.
    ChartViewport v (xoverFrequency, xoverLevel);
    v.mouseDown ({ 300.0f, 100.0f });
    ASSERT_TRUE (v.mouseDrag ({ 600.0f, 400.0f }, plot));
    EXPECT_EQ (v.x().min, 10.0);
    EXPECT_NEAR (v.x().max, 20000.0 / std::sqrt (1000.0), 1e-6);
    EXPECT_NEAR (v.y().min, -50.0 + 60.0, 1e-9);
    EXPECT_NEAR (v.y().max, 10.0 + 60.0, 1e-9);

    // The next zoom brings the levels back within their limits.
    v.zoomY (1.0f);
    EXPECT_EQ (v.y().max, 40.0);

    // The decay chart's level is held: dragged down far, its minimum stops at 0 dB.
    ChartViewport decay (decayLevel, decayLevel);
    decay.mouseDown ({ 300.0f, 100.0f });
    ASSERT_TRUE (decay.mouseDrag ({ 240.0f, 400.0f }, plot));
    EXPECT_NEAR (decay.x().min, -80.0 + 8.5, 1e-6);   // left by a tenth: the values a tenth higher
    EXPECT_EQ (decay.y().min, 0.0);
    EXPECT_EQ (decay.y().max, 40.0);

    // A plot without room pans nothing.
    EXPECT_FALSE (decay.mouseDrag ({ 0.0f, 0.0f }, { 0.0f, 0.0f, 1.0f, 300.0f }));
}

//==================================================================================================
// Grid labels of 14 px on a plot from 10 to 80 px (70 px high, as a low spectrum is): of ten lines
// 7 px apart three keep their labels, each inside the plot and 2 px clear of the next; on a tall
// plot every line keeps its label, centred on it except where that would leave the plot.
TEST (ChartViewport, ThinnedGridLabelsNeitherOverlapNorLeaveThePlot)
{
    struct Case { const char* what; float lo, hi, pitch; size_t expected; };
    for (const auto& c : { Case { "70 px, ten lines", 10.0f, 80.0f, 7.0f, 3 }, Case { "700 px, ten lines", 10.0f, 710.0f, 70.0f, 10 },
                           Case { "smaller than a label", 10.0f, 20.0f, 1.0f, 0 } })
    {
        SCOPED_TRACE (c.what);
        std::vector<float> lines;
        for (int i = 0; i < 10; ++i)
            lines.push_back (c.lo + c.pitch * static_cast<float> (i));

        const auto labels = ChartViewport::thinnedLabels (lines, 14.0f, 2.0f, c.lo, c.hi);
        EXPECT_EQ (labels.size(), c.expected);
        for (size_t k = 0; k < labels.size(); ++k)
        {
            EXPECT_GE (labels[k].centre - 7.0f, c.lo);
            EXPECT_LE (labels[k].centre + 7.0f, c.hi);
            if (k > 0)
            {
                EXPECT_GE (labels[k].centre - labels[k - 1].centre, 16.0f - 1e-4f);
            }
            const auto line = lines[labels[k].index];
            if (line - 7.0f >= c.lo && line + 7.0f <= c.hi)
            {
                EXPECT_FLOAT_EQ (labels[k].centre, line);
            }
        }
    }
}

// Names at the ends of curves that all must show: the T20 and T30 lines ending 3 px apart get
// labels 16 px apart around their ends; a name at the plot's edge stays inside; names far apart
// stay on their ends; more names than the span holds share it evenly.
TEST (ChartViewport, SpreadLabelsAllShowApartAndInsideThePlot)
{
    struct Case { const char* what; std::vector<float> ends; float lo, hi; };
    const Case cases[] = {
        { "two ends 3 px apart", { 200.0f, 203.0f }, 0.0f, 400.0f },
        { "three ends, one at the bottom edge", { 398.0f, 390.0f, 100.0f }, 0.0f, 400.0f },
        { "far apart", { 50.0f, 150.0f, 250.0f }, 0.0f, 400.0f },
        { "in the order given, not along the axis", { 300.0f, 299.0f, 301.0f }, 0.0f, 400.0f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto labels = ChartViewport::spreadLabels (c.ends, 14.0f, 2.0f, c.lo, c.hi);
        ASSERT_EQ (labels.size(), c.ends.size());

        std::vector<float> centres;
        for (size_t i = 0; i < labels.size(); ++i)
        {
            EXPECT_EQ (labels[i].index, i);
            EXPECT_GE (labels[i].centre - 7.0f, c.lo);
            EXPECT_LE (labels[i].centre + 7.0f, c.hi);
            // Moved no further than the labels around it need.
            EXPECT_LE (std::abs (labels[i].centre - c.ends[i]), 16.0f * static_cast<float> (c.ends.size()));
            centres.push_back (labels[i].centre);
        }
        std::sort (centres.begin(), centres.end());
        for (size_t k = 1; k < centres.size(); ++k)
            EXPECT_GE (centres[k] - centres[k - 1], 16.0f - 1e-4f);
    }

    EXPECT_FLOAT_EQ (ChartViewport::spreadLabels ({ 50.0f, 150.0f }, 14.0f, 2.0f, 0.0f, 400.0f)[1].centre, 150.0f);

    // Ten names in 100 px: spread evenly from end to end.
    const auto crowded = ChartViewport::spreadLabels (std::vector<float> (10, 50.0f), 14.0f, 2.0f, 0.0f, 100.0f);
    EXPECT_FLOAT_EQ (crowded.front().centre, 7.0f);
    EXPECT_FLOAT_EQ (crowded.back().centre, 93.0f);
}

// Grid lines listed from the bottom up (as a level axis lists its levels), with a stretch at the top
// kept for a unit or the zoom buttons, on plots from too low for one label to tall: the labels kept
// leave every pair 2 px apart, stay out of the kept stretch and inside the plot, whatever the order.
// A line on the plot's top edge lies under the kept stretch and loses its label.
TEST (ChartViewport, ThinnedLabelsInAnyOrderKeepClearOfReservedStretches)
{
    const float size = 14.0f, gap = 2.0f, top = 10.0f;
    const std::vector<ChartViewport::Span> keepClear { { top, top + 16.0f } };
    for (const float height : { 10.0f, 30.0f, 50.0f, 80.0f, 160.0f, 400.0f })
    {
        SCOPED_TRACE (height);
        std::vector<float> lines;   // ten lines from the bottom edge up to the top edge
        for (int i = 0; i < 10; ++i)
            lines.push_back (top + height - height * static_cast<float> (i) / 9.0f);

        const auto labels = ChartViewport::thinnedLabels (lines, size, gap, top, top + height, keepClear);
        for (size_t k = 0; k < labels.size(); ++k)
        {
            const float c = labels[k].centre;
            EXPECT_GE (c - size / 2.0f, top);
            EXPECT_LE (c + size / 2.0f, top + height);
            EXPECT_GE (c - size / 2.0f, keepClear[0].hi + gap) << "label " << labels[k].index << " in the kept stretch";
            EXPECT_NE (labels[k].index, 9u);
            for (size_t j = 0; j < k; ++j)
            {
                EXPECT_GE (std::abs (c - labels[j].centre), size + gap) << labels[j].index << " and " << labels[k].index;
            }
        }
        if (height >= 400.0f)
        {
            EXPECT_EQ (labels.size(), 9u);   // every line but the top one
        }
    }

    // A line given out of order is weighed against every label kept, not only the one before it.
    const auto labels = ChartViewport::thinnedLabels ({ 17.0f, 100.0f, 60.0f, 18.0f }, size, gap, top, 110.0f);
    ASSERT_EQ (labels.size(), 3u);
    EXPECT_EQ (labels[2].index, 2u);
}
