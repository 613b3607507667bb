/*
 * Draws the setup card background by handing shared drawing code a float rectangle.
 */
#include "setup/SetupStyle.h"

#include "shell/Palette.h"
#include "shell/SmallWidgets.h"

namespace SetupStyle
{
    void paintCard (juce::Graphics& g, juce::Rectangle<int> area)
    {
        fillCardBackground (g, area.toFloat(), 16.0f, Palette::outlineSoft);
    }
}
