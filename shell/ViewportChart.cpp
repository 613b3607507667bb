/*
 * Passes mouse events and zoom button clicks to the viewport and repaints the chart. Drag and
 * wheel repaint only when the viewport's call returns true, and both ask plotArea() anew for each
 * event.
 */
#include "shell/ViewportChart.h"

ViewportChart::ViewportChart (ChartViewport initialView) : viewport (initialView)
{
    zoom.onZoomX = [this] (float g) { zoomX (g); };
    zoom.onZoomY = [this] (float g) { zoomY (g); };
    // plotArea() is still pure virtual during construction, so the buttons get their places later,
    // in resized().
    zoom.attachTo (*this, ChartZoom::XY);
}

void ViewportChart::zoomX (float factor)
{
    viewport.zoomX (factor);
    repaint();
}

void ViewportChart::zoomY (float factor)
{
    viewport.zoomY (factor);
    repaint();
}

void ViewportChart::resetView()
{
    viewport.resetView();
    repaint();
}

void ViewportChart::mouseDown (const juce::MouseEvent& e)
{
    viewport.mouseDown (e.position);
}

void ViewportChart::mouseDrag (const juce::MouseEvent& e)
{
    if (viewport.mouseDrag (e.position, plotArea().toFloat()))
        repaint();
}

void ViewportChart::mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel)
{
    if (viewport.mouseWheel (e.position, wheel.deltaY, e.mods.isCtrlDown(), plotArea().toFloat()))
        repaint();
}

void ViewportChart::mouseDoubleClick (const juce::MouseEvent&)
{
    resetView();
}

void ViewportChart::resized()
{
    zoom.layout (plotArea());
}
