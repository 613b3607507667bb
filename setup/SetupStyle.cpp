#include "setup/SetupStyle.h"

#include "core/Utf8.h"
#include "shell/SmallWidgets.h"

namespace setupstyle
{
    juce::String utf8 (const char* text) { return u8 (text); }

    void paintCard (juce::Graphics& g, juce::Rectangle<int> area)
    {
        fillCardBackground (g, area.toFloat(), 16.0f, Palette::outlineSoft);
    }
}
