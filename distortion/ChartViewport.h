#pragma once

#include "shell/ChartZoom.h"

#include <juce_gui_basics/juce_gui_basics.h>

// The view and the interaction of the distortion, impedance and room-acoustics charts in one place:
// the ChartZoom buttons zoom by 0.8 and 1.25 about the view's centre, dragging pans both axes so
// that the curve follows the pointer, the wheel zooms the horizontal axis about the pointer (the
// vertical one while Ctrl is held), a double click restores the default view. What differs per chart
// is its axes: each is logarithmic or linear, with its own default span and limits.
//
// A chart owns one, hands it its mouse events and its plot rectangle, and maps values through it.
class ChartViewport
{
public:
    struct Axis
    {
        bool logarithmic = true;
        double defaultMin = 1.0, defaultMax = 10.0;
        double minLowest = 0.0, minHighest = 1.0;   // where the minimum may go
        double maxHighest = 10.0;                   // the maximum never goes beyond this
        double minSpan = 1.05;                      // the maximum stays at least min x this (log) or min + this (linear)
    };

    ChartViewport (Axis horizontal, Axis vertical);

    struct Range
    {
        double min = 0.0, max = 0.0;
    };

    const Range& x() const noexcept { return xView; }
    const Range& y() const noexcept { return yView; }

    // Zoom about the centre of the view (the ChartZoom buttons) or about a value (the wheel).
    void zoomX (float factor);
    void zoomY (float factor);
    void zoomXAbout (double anchor, float factor);
    void zoomYAbout (double anchor, float factor);
    void resetView();
    void setView (Range horizontal, Range vertical);

    // Value to pixel and back, in the plot rectangle.
    float xToPixel (double value, juce::Rectangle<float> plot) const noexcept;
    float yToPixel (double value, juce::Rectangle<float> plot) const noexcept;
    double pixelToX (float px, juce::Rectangle<float> plot) const noexcept;
    double pixelToY (float py, juce::Rectangle<float> plot) const noexcept;

    // The mouse, as the chart receives it. Each returns whether the view changed (repaint then).
    void mouseDown (juce::Point<float> position) noexcept;
    bool mouseDrag (juce::Point<float> position, juce::Rectangle<float> plot);
    bool mouseWheel (juce::Point<float> position, float deltaY, bool ctrl, juce::Rectangle<float> plot);
    bool mouseDoubleClick();

private:
    static Range zoomed (const Axis& axis, Range view, double anchor, double factor);
    static Range clamped (const Axis& axis, Range view);
    static double position (const Axis& axis, Range view, double value) noexcept;   // 0..1 across the view
    static double valueAt (const Axis& axis, Range view, double fraction) noexcept;

    Axis xAxis, yAxis;
    Range xView, yView;
    juce::Point<float> anchor;
    Range xAtPress, yAtPress;
};
