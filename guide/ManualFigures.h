#pragma once

#include <juce_graphics/juce_graphics.h>

// The eight explanatory figures, drawn in code: 0 the measurement signal path, 1 the work order,
// 2 where the microphone goes, 3 the input level target, 4 a response before and after correction,
// 5 how a crossover overlaps, 6 a delay from a distance difference, 7 the near-field check of one
// unit. The guide window and the built-in manual reserve the height, draw the figure and place the
// caption themselves. Stateless; message thread, inside a component's paint.
namespace ManualFigures
{
    // The height a figure needs at this width (the width is taken within 520..1100); 200 for a kind
    // outside 0..7.
    int height (int kind, int width);

    // Draws the figure into the area, scaled to its width. A kind outside 0..7 draws nothing. The
    // graphics state is neither saved nor restored, and nothing is clipped to the area (figure 4's
    // target label starts above it).
    void draw (juce::Graphics& g, int kind, juce::Rectangle<int> area);

    // The figure's caption; empty for a kind outside 0..7.
    juce::String caption (int kind);
}
