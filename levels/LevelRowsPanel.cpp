#include "levels/LevelRowsPanel.h"

#include "core/DeviceCheck.h"
#include "core/Utf8.h"
#include "levels/LevelRows.h"

LevelRowsPanel::LevelRowsPanel (AudioEngine& e) : LevelNoiseProcessing (e)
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

    if (const auto why = DeviceCheck::refusal (engine); why.isNotEmpty())
    {
        showRefusal (why);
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
    cancelSave();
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

//==================================================================================================
bool LevelRowsPanel::startSave (int row)
{
    if (row < 0 || ! micOn || ! playing.load() || playingRow.load() != row)
        return false;

    savingRow = row;
    savingOutput = outputIndex.load();
    startReading();
    return true;
}

void LevelRowsPanel::cancelSave()
{
    savingRow = -1;
    cancelReading();
}

std::optional<LevelRowsPanel::FinishedSave> LevelRowsPanel::takeFinishedSave()
{
    if (savingRow < 0)
        return std::nullopt;

    if (! micOn || ! playing.load() || playingRow.load() != savingRow || outputIndex.load() != savingOutput)
    {
        cancelSave();
        return std::nullopt;
    }

    const auto level = finishedReading();
    if (! level.has_value())
        return std::nullopt;

    const FinishedSave finished { savingRow, *level, savingOutput };
    cancelSave();
    return finished;
}

juce::String LevelRowsPanel::savingText() const
{
    return savingRow >= 0 ? LevelRows::measuringText (readingSecondsLeft()) : juce::String();
}
