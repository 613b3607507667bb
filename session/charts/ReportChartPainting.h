#pragma once

#include "session/file/SessionData.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <vector>

// How the report's pictures are painted: into software images, from components that never reach
// the desktop, so that a picture is the same pixels on any thread and any machine's graphics.
namespace ReportChartPainting
{
    // An opaque image of the screens' background colour.
    juce::Image blank (int width, int height);

    // The component laid out at the area's size and painted there with its children (the lanes'
    // view buttons say which view the picture shows).
    void paintWhole (juce::Graphics& g, juce::Component& view, juce::Rectangle<int> area);

    // The same without its children: a chart's zoom buttons have no place on paper.
    void paintAlone (juce::Graphics& g, juce::Component& view, juce::Rectangle<int> area);

    // Each picture over the area; false, with nothing painted, when it has nothing to show.
    bool timeAlignment (juce::Graphics& g, const Session::Takes& channels, juce::Rectangle<int> area);
    bool crossover (juce::Graphics& g, const Session::Takes& channels, juce::Rectangle<int> area);
    bool distortion (juce::Graphics& g, const Session::SweptDistortion& distortion, juce::Rectangle<int> area);
    bool acoustics (juce::Graphics& g, const AcousticsResult& acoustics, juce::Rectangle<int> area);
}
