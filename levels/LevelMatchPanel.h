#pragma once

#include "core/ChannelCatalogue.h"
#include "levels/LevelRowsPanel.h"
#include "session/model/SessionModel.h"
#include "shell/SpectrumDisplay.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>
#include <set>
#include <vector>

// The level-matching screen ("levelmatch"): one row per channel enabled on the channels screen, pink
// noise of its own on the output chosen in its selector while a row plays, the microphone's RMS over
// the last half second as that row's level, saved levels and their differences to a reference row,
// from which the installer sets the channel gains of the car's DSP. The microphone's live spectrum
// (the engine's input analyser, with the microphone correction) runs below the list.
//
// The output choice is locked while a row plays: a row's level is read on one output, the one it
// plays on, and a reading of another speaker never lands in it. A row's live level shows only once
// the meter holds its noise alone (LevelNoiseProcessing::meterHolds).
//
// "저장" on the row that plays measures it anew: the microphone's RMS over LevelNoiseProcessing::readingSeconds
// of its noise, counted down in its difference column and kept when done; on another row it keeps
// the level that row last read.
//
// Levels are dBFS of the microphone input. The rows follow the session model's enabled channels
// (every catalogue channel until a selection has arrived), and the saved levels go to the model's
// level-matching readings on every save and clear. A rebuild of the rows (a new selection, a
// catalogue change) discards them, and then empties the model's list too.
//
// Message thread, except the device callback (LevelNoiseProcessing).
class LevelMatchPanel : public LevelRowsPanel
{
public:
    struct ChannelEntry
    {
        juce::String id, name;
        juce::Colour colour;
    };

    struct Row
    {
        juce::String id, name;
        juce::Colour colour;
        float currentDb = -120.0f;
        int currentOutput = -1;     // the output currentDb was read on (-1: every output)
        float savedDb = -120.0f;
        bool hasSaved = false;
        int savedOutput = -1;       // the output playing when it was saved (-1: every output)
        std::unique_ptr<juce::TextButton> playButton, saveButton, referenceButton;
    };

    struct RowLayout
    {
        juce::Rectangle<int> card, swatch, name, bar, levelText, differenceText, buttons;
    };

    // What the difference column of a row shows.
    struct DifferenceText
    {
        juce::String text;          // empty: nothing
        juce::Colour colour;
        bool isDifference = false;  // a number (monospaced, bold 15) rather than "저장됨" (plain 12)
        bool isCountdown = false;   // a save's countdown ("측정 중... 18초"): bold 14 in bright text, read from a step away
    };

    // The channels come from the process-wide catalogue, or from the one given (tests).
    LevelMatchPanel (AudioEngine& engine, SessionModel& model);
    LevelMatchPanel (AudioEngine& engine, SessionModel& model, ChannelCatalogue& catalogue);
    ~LevelMatchPanel() override;

    //==============================================================================================
    // Entry points of the main component. The enabled set is the model's: this writes it there,
    // and the rows follow from the model's notice.
    void setEnabledChannels (const std::set<juce::String>& enabled);
    void refresh();

    void loadChannels();

    //==============================================================================================
    // What a row shows; pure, for the tables.
    static RowLayout rowLayout (juce::Rectangle<int> row);
    static juce::String levelText (float db);                       // "--" at or below -119
    static float barFillFraction (float db);                        // 0 .. 1 over -60 .. 0 dBFS
    static float barFillWidth (float db, float barWidth, float trackHeight);  // 0: no fill

    // A fill fraction of 0.001 or less draws nothing. Compared in dB: (db + 60) / 60 in float
    // rounds -59.94 itself a hair above 0.001.
    static constexpr float noFillAtOrBelowDb = -59.94f;
    DifferenceText differenceText (int rowIndex) const;
    float shownLevel (int rowIndex) const;                          // saved when saved, else current
    juce::String referenceText() const;

    static void drawLevelBar (juce::Graphics& g, juce::Rectangle<int> bar, float db, juce::Colour colour);

    //==============================================================================================
    void timerCallback() override;
    void paint (juce::Graphics& g) override;
    void resized() override;

    // The row buttons' actions, by the row's id.
    void playRow (const juce::String& id);
    void saveRow (const juce::String& id);
    void referenceRowClicked (const juce::String& id);
    void clearSaved();
    void stopPlayback();
    void updatePlayButtons() override;

    const std::vector<Row>& getRows() const noexcept { return rows; }
    int getReferenceRow() const noexcept { return referenceRow; }
    bool isMicRunning() const noexcept { return isMicOn(); }
    const std::vector<ChannelEntry>& getChannelEntries() const noexcept { return channelEntries; }
    // The model's set; the rows list every catalogue channel while no selection has arrived.
    const std::set<juce::String>& getEnabledChannels() const noexcept { return model.getEnabledChannels(); }

    static constexpr int rowPitch = 56;
    static constexpr int rowHeight = 52;

    class ListContent : public juce::Component
    {
    public:
        explicit ListContent (LevelMatchPanel& owner) : panel (owner) {}
        void paint (juce::Graphics& g) override;

    private:
        LevelMatchPanel& panel;
    };

    std::unique_ptr<SpectrumDisplay> chart;
    juce::Viewport viewport;
    std::unique_ptr<ListContent> list;
    juce::Label referenceLabel;

protected:
    std::vector<Row> rows;

private:
    void rebuildChannelList();
    void releaseRows() override;
    void outputChosen();
    void showRefusal (const juce::String& why) override;
    void keepSaved (const FinishedSave& saved);
    bool isListed (const juce::String& id) const;
    void publishSavedLevels();

    SessionModel& model;
    ChannelCatalogue& catalogue;
    int referenceRow = -1;
    std::vector<ChannelEntry> channelEntries;
    // False while the model has announced no selection and holds none: until then every channel is
    // listed.
    bool selectionArrived = false;
    SessionModel::Subscription selectionSubscription;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LevelMatchPanel)
};
