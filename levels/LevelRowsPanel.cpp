/*
 * Switches the microphone and carries a save from its start to its result. Switching on registers
 * the panel itself as an audio callback and starts the timer; deactivate undoes both and drops the
 * save and the playing row as well. startSave notes the row and output and asks the audio thread
 * for a reading. takeFinishedSave, polled on the message thread, compares that note with what
 * plays now before it collects the level.
 */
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
        // A row pressed while the microphone was off waited for this start: it plays nothing.
        releaseRows();
        updatePlayButtons();
        tell (why);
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
    // Read before cancelSave, which sets savingRow to -1.
    const bool wasSaving = savingRow >= 0;
    cancelSave();
    releaseRows();
    updatePlayButtons();
    if (wasSaving)
        tell (droppedSaveText (u8 ("마이크가 꺼졌습니다")));
    LevelRows::showMicRunning (micButton, false);
    engine.getDeviceManager().removeAudioCallback (this);
    stopTimer();
}

void LevelRowsPanel::layoutTopBar (juce::Rectangle<int> bar, juce::Component& label)
{
    using LevelRows::takeLeft;
    // The gaps are cells thrown away. With the controls they take 120 + 8 + 96 + 8 + 120 + 12 =
    // 364 pixels, so a bar no wider than that leaves the label no width.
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

    // The first reason that holds is the one told. A stop is tested before another row, because
    // stopRows sets playingRow to -1, which differs from savingRow too.
    const auto why = ! micOn ? u8 ("마이크가 꺼졌습니다")
                   : ! playing.load() || playingRow.load() < 0 ? u8 ("재생이 멈췄습니다")
                   : playingRow.load() != savingRow ? u8 ("다른 스피커가 재생됩니다")
                   : outputIndex.load() != savingOutput ? u8 ("출력이 바뀌었습니다")
                   : juce::String();
    if (why.isNotEmpty())
    {
        cancelSave();
        tell (droppedSaveText (why));
        return std::nullopt;
    }

    const auto level = finishedReading();
    // Not integrated yet: the save stays and the next tick asks again.
    if (! level.has_value())
        return std::nullopt;

    // Copied before cancelSave clears savingRow; the next call then returns nothing, so a save is
    // handed out once.
    const FinishedSave finished { savingRow, *level, savingOutput };
    cancelSave();
    return finished;
}

juce::String LevelRowsPanel::savingText() const
{
    return savingRow >= 0 ? LevelRows::measuringText (readingSecondsLeft()) : juce::String();
}

juce::String LevelRowsPanel::nothingToSaveText()
{
    return u8 ("저장할 레벨이 없습니다 — 먼저 재생해 레벨을 읽으세요.");
}

juce::String LevelRowsPanel::droppedSaveText (const juce::String& why)
{
    return u8 ("저장 취소 — ") + why + u8 (". 다시 저장하세요.");
}

void LevelRowsPanel::tell (const juce::String& text)
{
    notice = text;
    showRefusal (text);
}

bool LevelRowsPanel::mayPlay()
{
    if (micOn)
        return true;

    if (const auto why = DeviceCheck::refusal (engine); why.isNotEmpty())
    {
        tell (why);
        return false;
    }
    // True means only that a start would not be refused now; the microphone is still off.
    return true;
}
