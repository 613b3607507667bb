#pragma once

#include "shell/ChartViewport.h"
#include "shell/ChartZoom.h"

#include <juce_gui_basics/juce_gui_basics.h>

// The component half of the shared chart view: the chart's view (ChartViewport) and its ChartZoom
// buttons, the mouse handed to the view, the buttons laid into the plot. A chart derives from it,
// passes its axes, says where its plot lies and paints through the view.
class ViewportChart : public juce::Component
{
public:
    void zoomX (float factor);
    void zoomY (float factor);
    void resetView();

    const ChartViewport& getViewport() const noexcept { return viewport; }
    ChartZoom& getZoom() noexcept { return zoom; }

    // Where the curves are drawn, in the chart's own coordinates.
    virtual juce::Rectangle<int> plotArea() const = 0;

    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails&) override;
    void mouseDoubleClick (const juce::MouseEvent&) override;
    void resized() override;

protected:
    explicit ViewportChart (ChartViewport initialView);

    ChartViewport viewport;
    ChartZoom zoom;
};
