#pragma once

#include "shell/ChartZoom.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <limits>
#include <vector>

// The view of a chart with two axes and the mouse that moves it, in one place: the ChartZoom buttons
// zoom about the view's centre, dragging pans both axes so that the curve follows the pointer, the
// wheel zooms the horizontal axis about the pointer (the vertical one while Ctrl is held), a double
// click restores the default view. What differs per chart is data: each axis is logarithmic (mapped
// as LogFrequencyAxis maps frequencies) or linear, with its own default span, limits and wheel steps.
//
// A chart owns one, hands it its mouse events and its plot rectangle, and maps values through it. A
// chart whose mouse follows rules of its own (a strip that takes no clicks, a wheel that zooms one
// axis about its centre) calls the zoom and mapping functions itself.
class ChartViewport
{
public:
    static constexpr double unbounded = std::numeric_limits<double>::infinity();

    struct Axis
    {
        bool logarithmic = true;
        double defaultMin = 1.0, defaultMax = 10.0;
        double minLowest = 0.0, minHighest = 1.0;   // where the minimum may go
        double maxLowest = -unbounded;              // the maximum never goes below this
        double maxHighest = 10.0;                   // nor beyond this
        double minSpan = 1.05;                      // the maximum stays at least min x this (log) or min + this (linear)
        // One wheel step towards the user zooms in by wheelIn, one away zooms out by wheelOut.
        float wheelIn = ChartZoom::zoomInFactor, wheelOut = ChartZoom::zoomOutFactor;
        // A drag may carry the view past the limits; the next zoom brings it back within them.
        bool dragPastLimits = false;

        // An axis as one line of data: opening on its default span and, until limited, unbounded.
        static Axis logarithmicFrom (double defaultMin, double defaultMax) noexcept { return unlimited (true, defaultMin, defaultMax, 1.0); }
        static Axis linearFrom (double defaultMin, double defaultMax) noexcept { return unlimited (false, defaultMin, defaultMax, 0.0); }
        Axis& minWithin (double lowest, double highest) noexcept { minLowest = lowest; minHighest = highest; return *this; }
        Axis& maxWithin (double lowest, double highest) noexcept { maxLowest = lowest; maxHighest = highest; return *this; }
        Axis& maxAtMost (double highest) noexcept { maxHighest = highest; return *this; }
        Axis& spanAtLeast (double span) noexcept { minSpan = span; return *this; }
        Axis& wheelSteps (float in, float out) noexcept { wheelIn = in; wheelOut = out; return *this; }
        Axis& draggedPastLimits() noexcept { dragPastLimits = true; return *this; }

    private:
        static Axis unlimited (bool log, double defaultMin, double defaultMax, double span) noexcept
        {
            Axis a;
            a.logarithmic = log;
            a.defaultMin = defaultMin;
            a.defaultMax = defaultMax;
            a.minLowest = a.maxLowest = -unbounded;
            a.minHighest = a.maxHighest = unbounded;
            a.minSpan = span;
            return a;
        }
    };

    ChartViewport (Axis horizontal, Axis vertical);

    struct Range
    {
        double min = 0.0, max = 0.0;
    };

    const Range& x() const noexcept { return xView; }
    const Range& y() const noexcept { return yView; }
    const Axis& xAxis() const noexcept { return horizontalAxis; }
    const Axis& yAxis() const noexcept { return verticalAxis; }

    // Zoom about the centre of the view (the ChartZoom buttons) or about a value (the wheel).
    void zoomX (float factor);
    void zoomY (float factor);
    void zoomXAbout (double anchor, float factor);
    void zoomYAbout (double anchor, float factor);
    void resetView();
    // The view kept within the limits.
    void setView (Range horizontal, Range vertical);

    // Value to pixel and back, in the plot rectangle. On a logarithmic axis a value of 0 or below lies
    // at the low end.
    float xToPixel (double value, juce::Rectangle<float> plot) const noexcept;
    float yToPixel (double value, juce::Rectangle<float> plot) const noexcept;
    double pixelToX (float px, juce::Rectangle<float> plot) const noexcept;
    double pixelToY (float py, juce::Rectangle<float> plot) const noexcept;

    // The mouse, as the chart receives it. Each returns whether the view changed (repaint then). The
    // wheel acts only over the plot; a plot narrower or lower than 2 pixels does not pan.
    void mouseDown (juce::Point<float> position) noexcept;
    bool mouseDrag (juce::Point<float> position, juce::Rectangle<float> plot);
    bool mouseWheel (juce::Point<float> position, float deltaY, bool ctrl, juce::Rectangle<float> plot);
    bool mouseDoubleClick();

    // Labels along one axis of a chart, all the same size (their height on a vertical axis, their
    // width on a horizontal one), each wanting its centre at a position (a grid line, the end of a
    // curve), within the span lo .. hi of the plot.
    struct PlacedLabel
    {
        size_t index;   // into the positions given
        float centre;
    };

    // Grid labels: each centred on its line, moved inside the span at its ends; one that would come
    // closer than gap to the label kept before it is left out, so that a low plot labels every
    // other line (or fewer) rather than printing the labels over each other. Earlier positions win
    // over later ones they would touch; nothing when the span is smaller than one label.
    static std::vector<PlacedLabel> thinnedLabels (const std::vector<float>& positions, float size, float gap, float lo, float hi);

    // A stretch of the axis no label may take (a unit printed at the end, the zoom buttons over
    // the plot's corner).
    struct Span
    {
        float lo = 0.0f, hi = 0.0f;
    };

    // thinnedLabels, leaving out every label that would come closer than gap to one of the spans.
    // A label is weighed against every one kept, so the positions may come in any order.
    static std::vector<PlacedLabel> thinnedLabels (const std::vector<float>& positions, float size, float gap, float lo, float hi,
                                                   const std::vector<Span>& keepClear);

    // Labels that must all show (the names at the ends of curves): each as near its position as
    // the others allow, pushed apart to keep gap between them and kept inside the span; returned in
    // the order given. Where the span cannot hold them all, they overlap as little as it allows.
    static std::vector<PlacedLabel> spreadLabels (const std::vector<float>& positions, float size, float gap, float lo, float hi);

private:
    static Range zoomed (const Axis& axis, Range view, double anchor, double factor);
    static Range panned (const Axis& axis, Range view, double fraction);
    static Range clamped (const Axis& axis, Range view);
    static double position (const Axis& axis, Range view, double value) noexcept;   // 0..1 across the view
    static double valueAt (const Axis& axis, Range view, double fraction) noexcept;
    static double centre (const Axis& axis, Range view) noexcept;

    Axis horizontalAxis, verticalAxis;
    Range xView, yView;
    juce::Point<float> anchor;
    Range xAtPress, yAtPress;
};
