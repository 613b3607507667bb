#include "setup/SetupStyle.h"

#include "core/Utf8.h"

#include <algorithm>

namespace setupstyle
{
    juce::String utf8 (const char* text) { return u8 (text); }

    void paintCard (juce::Graphics& g, juce::Rectangle<int> area)
    {
        const auto r = area.toFloat();
        g.setColour (cardFill);
        g.fillRoundedRectangle (r, 16.0f);
        g.setColour (cardOutline);
        g.drawRoundedRectangle (r.getX() + 0.5f, r.getY() + 0.5f, std::max (0.0f, r.getWidth() - 1.0f),
                                std::max (0.0f, r.getHeight() - 1.0f), 16.0f, 1.0f);
    }
}
