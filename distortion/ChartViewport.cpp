/*
 * Keeps the visible range of a chart's two axes and converts between values, pixels and mouse
 * gestures. Zooming, panning and setView end in clamped, which applies an axis's limits; resetView
 * takes the defaults as they are, so these have to lie within the limits already. The pixel
 * methods go through position and valueAt, which are inverses of each other over the fraction 0..1
 * of the view. mouseDown has to come before mouseDrag, which pans from the view stored at the
 * press.
 */
#include "distortion/ChartViewport.h"

#include <algorithm>
#include <cmath>

ChartViewport::ChartViewport (Axis horizontal, Axis vertical) : xAxis (horizontal), yAxis (vertical)
{
    resetView();
}

void ChartViewport::resetView()
{
    xView = { xAxis.defaultMin, xAxis.defaultMax };
    yView = { yAxis.defaultMin, yAxis.defaultMax };
}

void ChartViewport::setView (Range horizontal, Range vertical)
{
    xView = clamped (xAxis, horizontal);
    yView = clamped (yAxis, vertical);
}

// The minimum is settled first because the least allowed maximum derives from it, and that least
// span outranks maxHighest. On a logarithmic axis with minHighest 19000, minSpan 1.05 and
// maxHighest 24000, a request of 19500..19600 becomes 19000..19950.
ChartViewport::Range ChartViewport::clamped (const Axis& axis, Range view)
{
    Range r;
    r.min = std::clamp (view.min, axis.minLowest, axis.minHighest);
    const double floorMax = axis.logarithmic ? r.min * axis.minSpan : r.min + axis.minSpan;
    r.max = std::max (floorMax, std::min (view.max, axis.maxHighest));
    return r;
}

// The distances from the anchor to both ends are scaled, as ratios on a logarithmic axis, so the
// anchor keeps its place on screen unless a limit intervenes. A factor of 0.5 about 200 turns
// 20..2000 into about 63..632.
ChartViewport::Range ChartViewport::zoomed (const Axis& axis, Range view, double anchor, double factor)
{
    if (axis.logarithmic)
        return clamped (axis, { anchor / std::pow (anchor / view.min, factor), anchor * std::pow (view.max / anchor, factor) });

    return clamped (axis, { anchor - (anchor - view.min) * factor, anchor + (view.max - anchor) * factor });
}

void ChartViewport::zoomX (float factor)
{
    // The middle of a logarithmic view is the geometric mean: 200 for 20..2000, where the
    // arithmetic mean of 1010 would sit far to the right.
    const double c = xAxis.logarithmic ? std::sqrt (xView.min * xView.max) : 0.5 * (xView.min + xView.max);
    xView = zoomed (xAxis, xView, c, static_cast<double> (factor));
}

void ChartViewport::zoomY (float factor)
{
    const double c = yAxis.logarithmic ? std::sqrt (yView.min * yView.max) : 0.5 * (yView.min + yView.max);
    yView = zoomed (yAxis, yView, c, static_cast<double> (factor));
}

void ChartViewport::zoomXAbout (double a, float factor) { xView = zoomed (xAxis, xView, a, static_cast<double> (factor)); }
void ChartViewport::zoomYAbout (double a, float factor) { yView = zoomed (yAxis, yView, a, static_cast<double> (factor)); }

double ChartViewport::position (const Axis& axis, Range view, double value) noexcept
{
    // A logarithmic axis needs a positive value here; callers raise theirs to a small positive
    // minimum first.
    if (axis.logarithmic)
        return (std::log10 (value) - std::log10 (view.min)) / (std::log10 (view.max) - std::log10 (view.min));

    return (value - view.min) / (view.max - view.min);
}

double ChartViewport::valueAt (const Axis& axis, Range view, double fraction) noexcept
{
    if (axis.logarithmic)
        return view.min * std::pow (view.max / view.min, fraction);

    return view.min + (view.max - view.min) * fraction;
}

float ChartViewport::xToPixel (double value, juce::Rectangle<float> plot) const noexcept
{
    return plot.getX() + plot.getWidth() * static_cast<float> (position (xAxis, xView, value));
}

float ChartViewport::yToPixel (double value, juce::Rectangle<float> plot) const noexcept
{
    return plot.getBottom() - plot.getHeight() * static_cast<float> (position (yAxis, yView, value));
}

double ChartViewport::pixelToX (float px, juce::Rectangle<float> plot) const noexcept
{
    // Dividing by at least one pixel keeps the fraction finite for a plot without width.
    return valueAt (xAxis, xView, static_cast<double> ((px - plot.getX()) / std::max (1.0f, plot.getWidth())));
}

double ChartViewport::pixelToY (float py, juce::Rectangle<float> plot) const noexcept
{
    return valueAt (yAxis, yView, static_cast<double> ((plot.getBottom() - py) / std::max (1.0f, plot.getHeight())));
}

void ChartViewport::mouseDown (juce::Point<float> position) noexcept
{
    anchor = position;
    // Each drag event starts again from these views, so rounding does not build up and moving the
    // pointer back restores the view.
    xAtPress = xView;
    yAtPress = yView;
}

bool ChartViewport::mouseDrag (juce::Point<float> p, juce::Rectangle<float> plot)
{
    if (plot.getWidth() < 2.0f || plot.getHeight() < 2.0f)
        return false;

    // The view moves against the pointer by the span the pointer crossed, so the curve follows it.
    const double dx = static_cast<double> ((p.x - anchor.x) / plot.getWidth());
    const double dy = static_cast<double> ((p.y - anchor.y) / plot.getHeight());

    const auto pan = [] (const Axis& axis, Range from, double fraction)
    {
        if (axis.logarithmic)
        {
            // Both ends are multiplied by the same factor, which is a plain shift on a logarithmic
            // scale: a fraction of 0.25 over 20..2000 gives 10^0.5, so about 63..6325 before the
            // limits.
            const double factor = std::pow (10.0, std::log10 (from.max / from.min) * fraction);
            return clamped (axis, { from.min * factor, from.max * factor });
        }

        const double shift = (from.max - from.min) * fraction;
        return clamped (axis, { from.min + shift, from.max + shift });
    };

    // The signs differ because pixel y grows downwards: dragging right lowers the values in view,
    // dragging down raises them.
    xView = pan (xAxis, xAtPress, -dx);
    yView = pan (yAxis, yAtPress, dy);
    return true;
}

bool ChartViewport::mouseWheel (juce::Point<float> p, float deltaY, bool ctrl, juce::Rectangle<float> plot)
{
    if (p.x < plot.getX() || p.y < plot.getY() || p.x >= plot.getRight() || p.y >= plot.getBottom())
        return false;

    const float factor = deltaY > 0.0f ? ChartZoom::zoomInFactor : ChartZoom::zoomOutFactor;
    if (ctrl)
        zoomYAbout (pixelToY (p.y, plot), factor);
    else
        zoomXAbout (pixelToX (p.x, plot), factor);

    return true;
}

bool ChartViewport::mouseDoubleClick()
{
    resetView();
    return true;
}
