#pragma once

#include "setup/ReferenceLevelAnalysis.h"

#include <juce_gui_basics/juce_gui_basics.h>

// The looks the reference-level screen's header, footer and two cards share.
namespace RefLevelStyle
{
    // A field caption: grey, bold 11.5 px.
    void styleField (juce::Label& label, const juce::String& text);

    // A line of hints or readouts: the colour and height given, plain, top-left.
    void styleHint (juce::Label& label, juce::Colour colour, float height);

    // A plain button of the given fill and text colour.
    void styleFlatButton (juce::TextButton& button, const juce::String& text, juce::Colour fill, juce::Colour textColour);

    // A horizontal slider in 0.5 steps with an editable value box, showing a stored value (clamped to
    // the range while the setting keeps it until the slider moves).
    void setUpSlider (juce::Slider& slider, double lo, double hi, const char* suffix, float value);

    // A line of advice in its colour.
    void show (juce::Label& label, const ReferenceLevelAnalysis::Line& line);

    // A card over the whole area given, with its title and subtitle painted at the top.
    void drawCard (juce::Graphics& g, juce::Rectangle<int> card, const juce::String& title, const juce::String& subtitle);

    // Where a card's title and subtitle leave room for its controls: the top 44 px hold them, the
    // bottom 14 stay free, and 14 px stay free at either side.
    juce::Rectangle<int> cardControls (juce::Rectangle<int> card);

    // Where a card's subtitle is painted (the output card puts its clipping warning on the same line).
    juce::Rectangle<int> subtitleLine (juce::Rectangle<int> card);

    // Takes a fixed height off the top of the area (or what is left of it).
    juce::Rectangle<int> take (juce::Rectangle<int>& area, int height);
}
