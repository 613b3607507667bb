#pragma once

#include "levels/LevelNoise.h"
#include "shell/PanelActivity.h"

#include <juce_gui_basics/juce_gui_basics.h>

// The microphone switch and the top bar of the screens that play one speaker row at a time (level
// matching, left/right level). The screen's noise callback runs beside the engine's only while the
// microphone is on, so switching it off, or leaving the screen, also stops the row that plays.
//
// The screen adds the controls itself, in its own order, and says what "지우기" and the output
// choice do. Message thread, except the device callback (LevelNoise).
class LevelRowsPanel : public juce::Component,
                       public juce::Timer,
                       public LevelNoise,
                       public PanelActivity
{
public:
    explicit LevelRowsPanel (AudioEngine& engine);

    void deactivate() override;
    void toggleMicrophone();
    bool isMicOn() const noexcept { return micOn; }

    // Gives each row's play button its idle look, the playing row's its stop look.
    virtual void updatePlayButtons() = 0;

    static constexpr int timerMs = 100;

    juce::TextButton micButton;
    juce::TextButton clearButton;
    juce::ComboBox outputBox;

protected:
    // Silences the noise and releases every row's play button, for updatePlayButtons to restyle.
    virtual void releaseRows() = 0;

    // Microphone, "지우기" and the output choice from the left of `bar`, `label` in what is left.
    void layoutTopBar (juce::Rectangle<int> bar, juce::Component& label);

private:
    bool micOn = false;
};
