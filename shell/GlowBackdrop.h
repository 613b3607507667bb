#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// The window's backdrop: the background colour, and right of the stage rail a faint blue glow from
// above the top bar fading into it. A radial gradient costs a square root per pixel on every
// repaint of anything above it (a live screen repaints many times a second), so it is drawn once
// into an image at the display's pixel scale and blitted after, made again only when the size or
// the scale changes.
class GlowBackdrop
{
public:
    // Draws the backdrop of a width x height component whose rail is railWidth wide.
    void draw (juce::Graphics& g, int width, int height, int railWidth);

    // The same painted directly, without the image.
    static void paintDirectly (juce::Graphics& g, int width, int height, int railWidth);

    // How often the image has been made: for the tests.
    int getImagesMade() const noexcept { return imagesMade; }

private:
    juce::Image image;
    int imageWidth = -1, imageHeight = -1, imageRail = -1;
    float imageScale = 0.0f;
    int imagesMade = 0;
};
