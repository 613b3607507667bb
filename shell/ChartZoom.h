#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

// Four small zoom buttons ("X+", "X-", "Y+", "Y-") that a chart owns as a plain member. The chart
// makes them its children with attachTo, places them with layout from its resized, and decides
// itself what a factor does to its axis: the buttons only report 0.8 (in) or 1.25 (out).
class ChartZoom
{
public:
    enum Axes
    {
        XY = 0,    // both pairs
        XOnly = 1  // only "X+" and "X-"
    };

    enum class Button
    {
        xIn,
        xOut,
        yIn,
        yOut
    };

    static constexpr float zoomInFactor = 0.8f;
    static constexpr float zoomOutFactor = 1.25f;

    ChartZoom();
    ~ChartZoom();

    ChartZoom (const ChartZoom&) = delete;
    ChartZoom& operator= (const ChartZoom&) = delete;

    // Called by "X+" with 0.8 and "X-" with 1.25; a click while it is empty does nothing.
    std::function<void (float)> onZoomX;
    // Called by "Y+" with 0.8 and "Y-" with 1.25; a click while it is empty does nothing.
    std::function<void (float)> onZoomY;

    // Adds the buttons in use to the chart (on top of its other children) and wires their clicks.
    // Charts call it once, from their constructor.
    void attachTo (juce::Component& chart, Axes axesInUse);

    // Puts the horizontal pair in the bottom-right and the vertical pair in the top-left corner of
    // the chart's plot rectangle; the vertical pair only when both axes are in use.
    void layout (juce::Rectangle<int> plot);

    Axes getAxes() const noexcept { return axes; }
    juce::TextButton& getButton (Button which) noexcept;
    const juce::TextButton& getButton (Button which) const noexcept;

    static constexpr int buttonWidth = 20;
    static constexpr int buttonHeight = 16;

private:
    Axes axes = XY;
    juce::TextButton xIn { "X+" }, xOut { "X-" }, yIn { "Y+" }, yOut { "Y-" };
};
