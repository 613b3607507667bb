#pragma once

#include <juce_core/juce_core.h>

// Every screen is addressed by a lower-case text key. The main component creates its screens in
// this order and keeps them for its whole life.
namespace ScreenKeys
{
    constexpr int count = 30;

    // The 30 keys in creation order, built once.
    const juce::StringArray& all();

    // The screen shown for any key that names no screen.
    inline constexpr const char* fallback = "liveeq";

    // The screen the program opens on.
    inline constexpr const char* first = "device";
}
