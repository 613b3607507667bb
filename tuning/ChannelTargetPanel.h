#pragma once

#include "core/AnalysisWorker.h"
#include "core/AudioEngine.h"
#include "core/ChannelCatalogue.h"
#include "session/model/SessionModel.h"
#include "shell/ChannelButtons.h"
#include "shell/HarmanGauge.h"
#include "shell/PanelActivity.h"
#include "shell/SpectrumDisplay.h"
#include "tuning/chtarget/ChannelTargetAnalysis.h"
#include "tuning/chtarget/ChannelTargetNoise.h"

#include <juce_audio_devices/juce_audio_devices.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <vector>

// The per-unit target screen ("channel_target"): the installer picks one channel (or several,
// judged together), the screen listens to the car in silence, then plays its own pink noise on
// those channels' outputs and scores the microphone's average against the target within the units'
// crossover band, with up to five band corrections that can go straight to the live EQ. Channels
// measured by sweep are scored from their sweeps until live data exists.
//
// What is judged and said is ChTarget::score (tuning/chtarget/), run on the screen's worker over a
// copy of its inputs (a first rescore of many 4 s sweeps takes a few hundred milliseconds): the
// newest request's outcome lands on the message thread, an older one is dropped, and so is one
// asked for before the screen was left. The noise is ChannelTargetNoise.
// This class owns the controls, the channel buttons and the live averages, and lays the screen out.
// The enabled channels, the sweep results, the crossover settings and the applied target are the
// session model's; a change of any of them there reaches the screen.
//
// Message thread, except the audio callback, which only forwards to the noise.
class ChannelTargetPanel : public juce::Component,
                           public juce::AudioIODeviceCallback,
                           public juce::Timer,
                           public PanelActivity
{
public:
    using Measured = ChTarget::Measured;
    using ChannelEntry = ChTarget::ChannelEntry;
    using LiveEntry = ChTarget::LiveEntry;
    using TargetAdjust = ChTarget::TargetAdjust;

    std::function<void (const std::vector<std::pair<float, float>>&)> onApplyEq;

    // The engine and the model must outlive the screen.
    ChannelTargetPanel (AudioEngine& engine, SessionModel& model, ChannelCatalogue& catalogue = ChannelCatalogue::instance());
    ~ChannelTargetPanel() override;

    //==============================================================================================
    // Entry points for the main component. The two setters write the model (the applied target, the
    // enabled channels); the screen follows from the model's notice. refreshMeasured reads the
    // model's sweep results again and rebuilds the buttons (the catalogue changed).
    void setTarget (const std::vector<float>& freqs, const std::vector<float>& db);
    void setEnabledChannels (const std::set<juce::String>& enabled);
    void refreshMeasured();
    void deactivate() override;

    //==============================================================================================
    // What the user does, as the controls do it (public for tests).
    void startPinkNoise();
    void stopPinkNoise();
    void toggleChannel (const juce::String& id);
    void clearSelection();
    // Asks for a rescore; its outcome reaches the widgets when it lands.
    void updateScore();

    juce::TextButton& getPlayButton() { return playButton; }
    juce::TextButton& getApplyButton() { return applyButton; }
    juce::ComboBox& getOutputBox() { return outputBox; }
    juce::ComboBox& getStyleBox() { return styleBox; }
    juce::Slider& getLevelSlider() { return levelSlider; }

    //==============================================================================================
    // State, for tests and pictures.
    juce::String getInfoText() const { return infoLabel.getText(); }
    juce::String getStatusText() const { return statusLabel.getText(); }
    juce::String getUnitText() const { return unitLabel.getText(); }
    juce::Colour getUnitColour() const { return unitLabel.findColour (juce::Label::textColourId); }
    const TargetDeviation& getResult() const noexcept { return scored.result; }
    const ChTarget::ScoreOutcome& getOutcome() const noexcept { return scored; }
    const HarmanGaugeComponent& getGauge() const { return *gauge; }
    const SpectrumDisplay& getChart() const { return *chart; }
    const std::set<juce::String>& getSelection() const noexcept { return selection; }
    const std::vector<ChannelEntry>& getChannels() const noexcept { return channelList; }
    const std::vector<float>& getTargetFreqs() const noexcept { return model.getAppliedTarget().freqs; }
    const std::vector<float>& getTargetDb() const noexcept { return model.getAppliedTarget().db; }
    const juce::OwnedArray<ChannelGroupBox>& getGroupBoxes() const noexcept { return groupBoxes; }
    const juce::OwnedArray<ChannelBtn>& getChannelButtons() const noexcept { return channelButtons; }
    int getGroupStripHeight() const noexcept { return stripHeight; }
    int getOutputMask() const noexcept { return noise.outputMask.load(); }
    bool isRunning() const noexcept { return noise.running.load(); }
    bool isAmbientPhase() const noexcept { return noise.ambientPhase.load(); }
    bool isCallbackAdded() const noexcept { return callbackAdded; }
    const std::map<juce::String, LiveEntry>& getLiveEntries() const noexcept { return live; }
    size_t getScratchSize() const noexcept { return noise.scratchSize(); }
    AnalysisWorker& getScoreWorker() noexcept { return scoreWorker; }

    static constexpr int tickMs = 33;
    static constexpr int ambientFramesNeeded = 20;

    //==============================================================================================
    // Where things go on a screen of width x height with this many group boxes in a strip this tall.
    struct Layout
    {
        juce::Rectangle<int> hint;
        std::vector<juce::Rectangle<int>> boxes;
        juce::Rectangle<int> chartCard, chart, gauge;
        juce::Rectangle<int> play, clear, output, styleCaption, style, levelCaption, level, apply;
        juce::Rectangle<int> info, status, unitLine;
        juce::Rectangle<int> adviceCard;
        bool adviceDrawn = false;
    };

    static Layout computeLayout (int width, int height, int numBoxes, int groupStripHeight);

    // The lowest screen on which every row of computeLayout has its full height. A lower screen
    // scrolls its content up and down instead of squeezing the rows.
    static int contentHeight (int numBoxes, int groupStripHeight) noexcept;

    // What the screen's widgets sit on: the viewport's content, as tall as contentHeight on a low
    // screen, else as the screen.
    juce::Component& getContent() noexcept { return content; }
    juce::Viewport& getViewport() noexcept { return viewport; }

    //==============================================================================================
    void paint (juce::Graphics&) override;
    void resized() override;
    void timerCallback() override;

    void audioDeviceIOCallbackWithContext (const float* const* inputChannelData, int numInputChannels,
                                           float* const* outputChannelData, int numOutputChannels,
                                           int numSamples, const juce::AudioIODeviceCallbackContext& context) override;
    void audioDeviceAboutToStart (juce::AudioIODevice* device) override;
    void audioDeviceStopped() override {}

private:
    void rebuildChannels();
    void selectionChanged();
    void drawAdvice (juce::Graphics& g, juce::Rectangle<int> card);
    void stopMeasurement (bool rescore);
    void outputChosen();
    void styleChosen();
    void levelMoved();
    void applyPressed();
    void showOutcome (ChTarget::ScoreOutcome outcome);
    void paintContent (juce::Graphics& g);

    // Draws the cards under the widgets, in the content's own coordinates.
    struct Content : public juce::Component
    {
        explicit Content (ChannelTargetPanel& owner) : panel (owner) {}
        void paint (juce::Graphics& g) override { panel.paintContent (g); }
        ChannelTargetPanel& panel;
    };

    AudioEngine& engine;
    SessionModel& model;
    ChannelCatalogue& catalogue;

    juce::Viewport viewport;
    Content content { *this };

    std::unique_ptr<SpectrumDisplay> chart;
    std::unique_ptr<HarmanGaugeComponent> gauge;
    juce::OwnedArray<ChannelGroupBox> groupBoxes;
    juce::OwnedArray<ChannelBtn> channelButtons;
    int stripHeight = 0;

    juce::Label hintLabel, infoLabel, statusLabel, unitLabel;
    // Why play was last refused: the status line keeps saying it over a score that lands later,
    // until play is pressed again.
    juce::String refusal;
    juce::ComboBox styleBox, outputBox;
    juce::Slider levelSlider;
    juce::Label styleCaption, levelCaption;
    juce::TextButton playButton, clearButton, applyButton;

    std::vector<ChannelEntry> channelList;
    std::set<juce::String> selection;
    std::shared_ptr<const std::vector<Measured>> measured = std::make_shared<const std::vector<Measured>>();
    std::map<juce::String, LiveEntry> live;
    std::map<juce::String, TargetAdjust> adjustments;
    ChTarget::ScoreOutcome scored;
    // Touched by the worker's jobs only, one at a time.
    std::shared_ptr<ChTarget::Scorer> scorer = std::make_shared<ChTarget::Scorer>();
    // Counts the starts, so that a band read off a live spectrum returns only to the run it was read in.
    int liveRun = 0;

    ChannelTargetNoise noise;
    bool callbackAdded = false;
    std::vector<float> latestFrame;

    SessionModel::Subscription subscription;

    // Last, so that it goes first: its landings touch everything above.
    AnalysisWorker scoreWorker;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ChannelTargetPanel)
};
