#include "levels/LevelRowsPanel.h"

#include "core/Utf8.h"
#include "levels/LevelRows.h"

LevelRowsPanel::LevelRowsPanel (AudioEngine& e) : LevelNoise (e)
{
    LevelRows::styleMicButton (micButton);
    micButton.onClick = [this] { toggleMicrophone(); };
    clearButton.setButtonText (u8 ("지우기"));
    LevelRows::fillOutputChoice (outputBox);
}

void LevelRowsPanel::toggleMicrophone()
{
    if (micOn)
    {
        deactivate();
        return;
    }

    engine.getDeviceManager().addAudioCallback (this);
    micOn = true;
    LevelRows::showMicRunning (micButton, true);
    startTimer (timerMs);
}

void LevelRowsPanel::deactivate()
{
    if (! micOn)
        return;

    micOn = false;
    releaseRows();
    updatePlayButtons();
    LevelRows::showMicRunning (micButton, false);
    engine.getDeviceManager().removeAudioCallback (this);
    stopTimer();
}

void LevelRowsPanel::layoutTopBar (juce::Rectangle<int> bar, juce::Component& label)
{
    using LevelRows::takeLeft;
    micButton.setBounds (takeLeft (bar, 120));
    takeLeft (bar, 8);
    clearButton.setBounds (takeLeft (bar, 96));
    takeLeft (bar, 8);
    outputBox.setBounds (takeLeft (bar, 120));
    takeLeft (bar, 12);
    label.setBounds (bar);
}
