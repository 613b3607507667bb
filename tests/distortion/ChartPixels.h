#pragma once

#include <juce_graphics/juce_graphics.h>

#include <cstdlib>

namespace chartpixels
{
    // How many pixels of the area are close to the colour in each channel. Antialiased lines rarely
    // cover a pixel whole: close to the colour counts.
    inline int countNear (const juce::Image& image, juce::Rectangle<int> area, juce::Colour colour)
    {
        int count = 0;
        for (int y = area.getY(); y < area.getBottom(); ++y)
            for (int x = area.getX(); x < area.getRight(); ++x)
            {
                const auto p = image.getPixelAt (x, y);
                if (std::abs (p.getRed() - colour.getRed()) < 48 && std::abs (p.getGreen() - colour.getGreen()) < 48
                    && std::abs (p.getBlue() - colour.getBlue()) < 48)
                    ++count;
            }
        return count;
    }
}
