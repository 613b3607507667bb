#pragma once

#include <juce_core/juce_core.h>

// Text from a UTF-8 literal. The sources are UTF-8, but juce::String's const char* constructor takes
// ASCII only (it asserts on anything else), so every Korean literal in the program goes through here.
inline juce::String u8 (const char* text)
{
    return juce::String::fromUTF8 (text);
}
