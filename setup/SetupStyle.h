#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// The look the setup screens share: their palette, the rounded cards that group their controls, and
// text from the UTF-8 literals they are written with.
namespace setupstyle
{
    inline const juce::Colour background { 0xff070a0e };
    inline const juce::Colour cardFill { 0xff0e131a };
    inline const juce::Colour cardOutline { 0x992a3644 };
    inline const juce::Colour hintText { 0xff5e6b7b };
    inline const juce::Colour labelText { 0xff93a0b0 };
    inline const juce::Colour brightText { 0xffecf1f6 };
    inline const juce::Colour accent { 0xff1592c8 };
    inline const juce::Colour track { 0xff141b24 };
    inline const juce::Colour good { 0xff3ddc97 };
    inline const juce::Colour warning { 0xffff9f43 };
    inline const juce::Colour bad { 0xffff5d6c };

    // Kept for setup/ReferenceLevelPanel.cpp until it calls u8 (core/Utf8.h) itself.
    juce::String utf8 (const char* text);

    // A section card: filled with 16 px rounded corners and outlined 1 px inside its edge.
    void paintCard (juce::Graphics& g, juce::Rectangle<int> area);
}
