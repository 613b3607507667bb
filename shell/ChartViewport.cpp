#include "shell/ChartViewport.h"

#include "shell/LogFrequencyAxis.h"

#include <algorithm>
#include <numeric>
#include <cmath>

namespace
{
    // A logarithmic axis over the unit span: its positions are fractions of the view.
    LogFrequencyAxis unitSpan (ChartViewport::Range view) noexcept
    {
        LogFrequencyAxis a;
        a.minHz = view.min;
        a.maxHz = view.max;
        a.left = 0.0;
        a.width = 1.0;
        return a;
    }

    // The zoom steps are decimals (0.8, 1.25, 0.82) that a float holds only nearly. Zoomed by the
    // float's binary value, a view of whole decibels lands a hair beside them and a label that
    // truncates its value reads one less; the decimal step keeps whole values whole.
    double decimalStep (float factor) noexcept
    {
        return std::round (static_cast<double> (factor) * 1.0e6) / 1.0e6;
    }
}

ChartViewport::ChartViewport (Axis horizontal, Axis vertical) : horizontalAxis (horizontal), verticalAxis (vertical)
{
    resetView();
}

void ChartViewport::resetView()
{
    xView = { horizontalAxis.defaultMin, horizontalAxis.defaultMax };
    yView = { verticalAxis.defaultMin, verticalAxis.defaultMax };
}

void ChartViewport::setView (Range horizontal, Range vertical)
{
    xView = clamped (horizontalAxis, horizontal);
    yView = clamped (verticalAxis, vertical);
}

ChartViewport::Range ChartViewport::clamped (const Axis& axis, Range view)
{
    Range r;
    r.min = std::clamp (view.min, axis.minLowest, axis.minHighest);
    const double floorMax = axis.logarithmic ? r.min * axis.minSpan : r.min + axis.minSpan;
    r.max = std::max (floorMax, std::clamp (view.max, axis.maxLowest, axis.maxHighest));
    return r;
}

ChartViewport::Range ChartViewport::zoomed (const Axis& axis, Range view, double anchor, double factor)
{
    if (axis.logarithmic)
    {
        const auto r = unitSpan (view).zoomedAbout (anchor, factor);
        return clamped (axis, { r.minHz, r.maxHz });
    }

    return clamped (axis, { anchor - (anchor - view.min) * factor, anchor + (view.max - anchor) * factor });
}

ChartViewport::Range ChartViewport::panned (const Axis& axis, Range from, double fraction)
{
    Range r;
    if (axis.logarithmic)
    {
        // What lay a fraction of the view to the left now lies under each point.
        const auto p = unitSpan (from).pannedBy (-fraction);
        r = { p.minHz, p.maxHz };
    }
    else
    {
        const double shift = (from.max - from.min) * fraction;
        r = { from.min + shift, from.max + shift };
    }

    return axis.dragPastLimits ? r : clamped (axis, r);
}

double ChartViewport::centre (const Axis& axis, Range view) noexcept
{
    return axis.logarithmic ? unitSpan (view).centreHz() : 0.5 * (view.min + view.max);
}

void ChartViewport::zoomX (float factor) { xView = zoomed (horizontalAxis, xView, centre (horizontalAxis, xView), decimalStep (factor)); }
void ChartViewport::zoomY (float factor) { yView = zoomed (verticalAxis, yView, centre (verticalAxis, yView), decimalStep (factor)); }
void ChartViewport::zoomXAbout (double a, float factor) { xView = zoomed (horizontalAxis, xView, a, decimalStep (factor)); }
void ChartViewport::zoomYAbout (double a, float factor) { yView = zoomed (verticalAxis, yView, a, decimalStep (factor)); }

double ChartViewport::position (const Axis& axis, Range view, double value) noexcept
{
    if (axis.logarithmic)
        return unitSpan (view).xFor (value);

    return (value - view.min) / (view.max - view.min);
}

double ChartViewport::valueAt (const Axis& axis, Range view, double fraction) noexcept
{
    if (axis.logarithmic)
        return unitSpan (view).frequencyAt (fraction);

    return view.min + (view.max - view.min) * fraction;
}

float ChartViewport::xToPixel (double value, juce::Rectangle<float> plot) const noexcept
{
    return plot.getX() + plot.getWidth() * static_cast<float> (position (horizontalAxis, xView, value));
}

float ChartViewport::yToPixel (double value, juce::Rectangle<float> plot) const noexcept
{
    return plot.getBottom() - plot.getHeight() * static_cast<float> (position (verticalAxis, yView, value));
}

double ChartViewport::pixelToX (float px, juce::Rectangle<float> plot) const noexcept
{
    return valueAt (horizontalAxis, xView, static_cast<double> ((px - plot.getX()) / std::max (1.0f, plot.getWidth())));
}

double ChartViewport::pixelToY (float py, juce::Rectangle<float> plot) const noexcept
{
    return valueAt (verticalAxis, yView, static_cast<double> ((plot.getBottom() - py) / std::max (1.0f, plot.getHeight())));
}

void ChartViewport::mouseDown (juce::Point<float> position) noexcept
{
    anchor = position;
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

    xView = panned (horizontalAxis, xAtPress, -dx);
    yView = panned (verticalAxis, yAtPress, dy);
    return true;
}

bool ChartViewport::mouseWheel (juce::Point<float> p, float deltaY, bool ctrl, juce::Rectangle<float> plot)
{
    if (p.x < plot.getX() || p.y < plot.getY() || p.x >= plot.getRight() || p.y >= plot.getBottom())
        return false;

    const auto& axis = ctrl ? verticalAxis : horizontalAxis;
    const float factor = deltaY > 0.0f ? axis.wheelIn : axis.wheelOut;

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

//==================================================================================================
std::vector<ChartViewport::PlacedLabel> ChartViewport::thinnedLabels (const std::vector<float>& positions, float size, float gap,
                                                                      float lo, float hi)
{
    return thinnedLabels (positions, size, gap, lo, hi, {});
}

std::vector<ChartViewport::PlacedLabel> ChartViewport::thinnedLabels (const std::vector<float>& positions, float size, float gap,
                                                                      float lo, float hi, const std::vector<Span>& keepClear)
{
    std::vector<PlacedLabel> kept;
    if (! (hi - lo >= size) || ! (size >= 0.0f))
        return kept;

    const float first = lo + size / 2.0f, last = hi - size / 2.0f;

    // Against every label kept, not only the last: a chart may list its lines from either end, or
    // a line from the far end first, and a label compared with its neighbour alone would then be
    // printed over one kept earlier.
    const auto touches = [&] (float centre)
    {
        for (const auto& k : kept)
            if (std::abs (centre - k.centre) < size + gap)
                return true;
        for (const auto& s : keepClear)
            if (centre + size / 2.0f + gap > s.lo && centre - size / 2.0f - gap < s.hi)
                return true;
        return false;
    };

    for (size_t i = 0; i < positions.size(); ++i)
    {
        if (! std::isfinite (positions[i]))
            continue;

        const float centre = juce::jlimit (first, last, positions[i]);
        if (! touches (centre))
            kept.push_back ({ i, centre });
    }

    return kept;
}

std::vector<ChartViewport::PlacedLabel> ChartViewport::spreadLabels (const std::vector<float>& positions, float size, float gap,
                                                                     float lo, float hi)
{
    std::vector<size_t> order (positions.size());
    std::iota (order.begin(), order.end(), size_t { 0 });
    std::stable_sort (order.begin(), order.end(), [&positions] (size_t a, size_t b) { return positions[a] < positions[b]; });

    const float first = lo + size / 2.0f, last = std::max (first, hi - size / 2.0f);
    const float pitch = size + gap;
    std::vector<float> centres (order.size());

    // Down the axis, each as near its own position as the one before allows; then back up from
    // the far end for the ones pushed past it. Where the span is too small for them all, they are
    // spread evenly over it and overlap alike.
    for (size_t k = 0; k < order.size(); ++k)
    {
        const float wanted = std::isfinite (positions[order[k]]) ? positions[order[k]] : first;
        centres[k] = std::max (k == 0 ? first : centres[k - 1] + pitch, std::max (first, wanted));
    }

    bool squeezed = false;   // the first one was pushed below the span's start
    for (size_t k = order.size(); k-- > 0;)
    {
        const float limit = k + 1 == order.size() ? last : centres[k + 1] - pitch;
        centres[k] = std::min (centres[k], limit);
        squeezed = k == 0 && centres[k] < first;
    }

    if (squeezed)
    {
        const float step = order.size() > 1 ? (last - first) / static_cast<float> (order.size() - 1) : 0.0f;
        for (size_t k = 0; k < order.size(); ++k)
            centres[k] = first + step * static_cast<float> (k);
    }

    std::vector<PlacedLabel> placed (order.size());
    for (size_t k = 0; k < order.size(); ++k)
        placed[order[k]] = { order[k], centres[k] };
    return placed;
}
