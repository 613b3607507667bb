#pragma once

#include "levels/LevelNoiseProcessing.h"
#include "shell/PanelActivity.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <optional>

// The microphone switch and the top bar of the screens that play one speaker row at a time (level
// matching, left/right level). The screen's noise callback runs beside the engine's only while the
// microphone is on, so switching it off, or leaving the screen, also stops the row that plays.
//
// The screen adds the controls itself, in its own order, and says what "지우기" and the output
// choice do. A save of the row that plays is a reading of LevelNoiseProcessing::readingSeconds that the screen
// keeps on a later tick (takeFinishedSave), so that the message thread never waits for it.
// Message thread, except the device callback (LevelNoiseProcessing).
class LevelRowsPanel : public juce::Component,
                       public juce::Timer,
                       public LevelNoiseProcessing,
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

    // The row whose save integrates, -1 for none.
    int getSavingRow() const noexcept { return savingRow; }

    // "측정 중... 12초" while a save integrates, else empty.
    juce::String savingText() const;

    // The last refusal or dropped save ("저장 취소 — 출력이 바뀌었습니다"), shown in the top bar
    // until the user's next action clears it; empty when none.
    const juce::String& getNotice() const noexcept { return notice; }

    // What a row that has read no level says when it is saved, and a save dropped for `why`.
    static juce::String nothingToSaveText();
    static juce::String droppedSaveText (const juce::String& why);

    juce::TextButton micButton;
    juce::TextButton clearButton;
    juce::ComboBox outputBox;

protected:
    // Silences the noise and releases every row's play button, for updatePlayButtons to restyle.
    virtual void releaseRows() = 0;

    // Says why the microphone did not start (no running device), or why a save was dropped, in the
    // screen's top bar.
    virtual void showRefusal (const juce::String& why) = 0;

    // Keeps `text` as the notice and shows it; clearNotice forgets it (the user acted again).
    void tell (const juce::String& text);
    void clearNotice() { notice.clear(); }

    // Before a row starts playing: true when it may. With the microphone off and no running device
    // it may not, and the screen says why: no row is marked playing that nothing could play.
    bool mayPlay();

    struct FinishedSave
    {
        int row;
        float levelDb;
        int output;   // the output the row played on (-1: every output)
    };

    // Starts the save of `row` when it is the row that plays: true. False for any other row, which
    // has nothing playing to measure; the screen keeps what it last read, at once.
    bool startSave (int row);
    void cancelSave();

    // On each tick: the save that has integrated its time, once. A save whose row stopped, gave way
    // to another row or moved to another output is dropped here, and the screen says so: it
    // measures that row's noise on that output only.
    std::optional<FinishedSave> takeFinishedSave();

    // Microphone, "지우기" and the output choice from the left of `bar`, `label` in what is left.
    void layoutTopBar (juce::Rectangle<int> bar, juce::Component& label);

private:
    bool micOn = false;
    juce::String notice;
    int savingRow = -1;
    int savingOutput = -1;
};
