#pragma once

#include "levels/LevelRowsPanel.h"
#include "session/model/SessionModel.h"
#include "shell/SpectrumDisplay.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>
#include <vector>

// The left/right level screen ("lr_level"): the six speaker positions of a car, each played alone
// with the screen's own pink noise on the output it remembers (or on all of them), the microphone's
// RMS over the last half second as its level, and a level kept per position to compare the next one
// against. The microphone's live spectrum (with the microphone correction) runs above the rows.
//
// "저장" on the position that plays measures it anew: the microphone's RMS over
// LevelNoiseProcessing::readingSeconds of its noise, counted down in the status text and kept when done; on
// another position it keeps the level that position last read.
//
// A position's level is read on the output it plays on: moving it to another output while it plays
// starts its reading again ("--" until the meter holds its noise there alone) and drops a save
// under way, saying so. While a position plays, its value is the live reading, captioned as such.
//
// Levels are dBFS of the microphone input; the kept ones go to the session model's left/right
// readings on every save and clear. Message thread, except the device callback (LevelNoiseProcessing).
class LRLevelPanel : public LevelRowsPanel
{
public:
    struct Speaker
    {
        juce::String id, name;
        juce::uint32 colour = 0;
        float levelDb = -120.0f;
        float savedDb = -120.0f;
        bool hasSaved = false;
        int output = -1;
        int savedOutput = -1;   // the output savedDb was measured on: the row's output may change after
        std::unique_ptr<juce::TextButton> playButton, saveButton;
        std::unique_ptr<juce::Label> valueLabel;
    };

    LRLevelPanel (AudioEngine& engine, SessionModel& model);
    ~LRLevelPanel() override;

    void playSpeaker (const juce::String& id);
    void stopSpeaker();
    void saveLevel (const juce::String& id);
    void clearLevels();
    void outputChanged();
    void updatePlayButtons() override;

    float displayedLevel (int rowIndex) const;
    static juce::String valueText (float db);                          // "--" at or below -119
    static float barWidth (float db, float trackWidth);               // 0: no bar
    static juce::String keptText (int output);                        // "저장됨  출력 전체" / "... 3"
    static juce::String liveText (int output);                        // "실시간  출력 전체" / "... 3"

    // The caption under row i's value: the live reading's while the row plays, else the kept
    // level's, else none.
    juce::String captionText (int rowIndex) const;
    static constexpr float noBarAtOrBelowDb = -59.94f;

    void timerCallback() override;
    void paint (juce::Graphics& g) override;
    void resized() override;

    const std::vector<Speaker>& getSpeakers() const noexcept { return speakers; }

    // Where row i's parts go in a panel of the current size.
    int rowTop (int i) const;
    juce::Rectangle<int> barCell (int i) const;

    // The spectrum's height in the height below the top bar, and the rows' pitch there.
    int spectrumHeight (int below) const;
    int rowPitch (int below) const;

    std::unique_ptr<SpectrumDisplay> chart;
    juce::Label statusLabel;

protected:
    std::vector<Speaker> speakers;

private:
    void releaseRows() override;
    void showRefusal (const juce::String& why) override;
    void publishKeptLevels();

    SessionModel& model;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LRLevelPanel)
};
