#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace SetupStyle
{
    // A setup screen's section card: fillCardBackground with a 16 px corner and the soft outline.
    void paintCard (juce::Graphics& g, juce::Rectangle<int> area);
}
