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
};
