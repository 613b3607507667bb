#pragma once

#include "shell/PanelActivity.h"

#include <juce_gui_basics/juce_gui_basics.h>

// Stands in for a screen that has not been built yet, so that navigation, layout and screen
// captures work for every key from the start. It says plainly what it is and which key it holds.
// It runs nothing; it counts the times it was told to stop, which shows whether the main component
// deactivates the screen it leaves.
class ScreenPlaceholder : public juce::Component,
                          public PanelActivity
{
public:
    explicit ScreenPlaceholder (const juce::String& screenKey);

    const juce::String& getKey() const noexcept { return key; }
    int getDeactivationCount() const noexcept { return deactivations; }

    void deactivate() override { ++deactivations; }

    // "이 화면은 아직 만들어지지 않았습니다"
    static juce::String notBuiltText();

    // The screen's name as the navigation shows it ("장치 · 마이크"), or the key for keys the
    // navigation does not list.
    juce::String title() const;

    void paint (juce::Graphics&) override;

private:
    juce::String key;
    int deactivations = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ScreenPlaceholder)
};
