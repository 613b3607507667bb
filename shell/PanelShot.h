#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <map>

// A picture of one screen as the built-in manual shows it: the image (null when none could be
// made) and, for each button text asked for and found, that button's rectangle in the image.
// MainComponent::capturePanel makes it.
struct PanelShot
{
    juce::Image image;
    std::map<juce::String, juce::Rectangle<int>> marks;

    // The screen rendered off the window at width x height: laid out at that size while hidden,
    // pictured with its children, and its bounds and visibility put back. For each text, the first
    // button (depth first, in child order) showing exactly that text is marked with its bounds in
    // the picture. Sizes of 0 or less give a null image and no marks.
    static PanelShot of (juce::Component& screen, int width, int height, const juce::StringArray& buttonTexts);
};
