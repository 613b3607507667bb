#pragma once

#include "shell/Palette.h"

#include <juce_gui_basics/juce_gui_basics.h>

// Kept only for setup/ReferenceLevelPanel.cpp until it takes its colours from Palette, its cards
// from fillCardBackground and its text from u8 (core/Utf8.h); nothing else uses these names. Two of
// them are not the Palette colour of the same name: track is Palette::secondaryFill and cardOutline
// is Palette::outlineSoft.
namespace setupstyle
{
    inline const juce::Colour& background = Palette::background;
    inline const juce::Colour& cardFill = Palette::cardFill;
    inline const juce::Colour& cardOutline = Palette::outlineSoft;
    inline const juce::Colour& hintText = Palette::hintText;
    inline const juce::Colour& labelText = Palette::labelText;
    inline const juce::Colour& brightText = Palette::brightText;
    inline const juce::Colour& accent = Palette::accent;
    inline const juce::Colour& track = Palette::secondaryFill;
    inline const juce::Colour& good = Palette::good;
    inline const juce::Colour& warning = Palette::warning;
    inline const juce::Colour& bad = Palette::bad;

    juce::String utf8 (const char* text);

    // fillCardBackground with the setup screens' 16 px corner and soft outline.
    void paintCard (juce::Graphics& g, juce::Rectangle<int> area);
}
