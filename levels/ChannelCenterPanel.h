#pragma once

#include "core/AnalysisWorker.h"
#include "core/AudioEngine.h"
#include "core/StimulusRecorder.h"
#include "levels/OutputToggleList.h"
#include "levels/chcenter/CenterAnalysis.h"
#include "session/model/SessionModel.h"
#include "shell/Palette.h"
#include "shell/PanelActivity.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <functional>
#include <memory>
#include <vector>

// The channel centre screen ("channelcenter"): for each driver row (tweeter, midrange, midwoofer,
// woofer) a noise burst is played through the outputs ticked as left, then through those ticked as
// right, the microphone is recorded during each pass, and the left-minus-right arrival and level of
// the burst give the pair's pan. The subwoofer blend plays left and right together, then again with
// the subwoofer outputs, and shows how far the level rises (front/back) at the left/right position
// of the midwoofer or woofer row. What is computed is chcenter's (levels/chcenter); this class plays,
// records, sequences and draws. Every completed driver pair writes the four rows' results to the
// session model's channel-centre list, one entry per row in row order.
//
// Threads: everything here runs on the message thread but the matched filter's preparation (its
// transform planned and its scratch mapped, some 45 ms the first time in a process), which the
// screen's worker does while a run's first pass plays and hands over ready. Each pass is one take of the screen's
// StimulusRecorder, which plays the bursts on the pass's outputs from the take's first sample and
// records the microphone alongside, so a pass's recording and playback always start in the same
// block; the screen reads the recording once the take has completed.
class ChannelCenterPanel : public juce::Component,
                           public juce::Timer,
                           public PanelActivity
{
public:
    using PairResult = ChCenter::PairResult;
    using OffsetResult = ChCenter::OffsetResult;

    ChannelCenterPanel (AudioEngine& engine, SessionModel& model);
    ~ChannelCenterPanel() override;

    // The tall content, drawn by one painter inside the main viewport.
    class Holder : public juce::Component
    {
    public:
        std::function<void (juce::Graphics&)> painter;
        void paint (juce::Graphics& g) override
        {
            if (painter)
                painter (g);
        }
    };

    // Measurement sequence: 0 idle, 1 first pass, 2 pause, 3 second pass.
    enum State { idle = 0, firstPass = 1, pause = 2, secondPass = 3 };

    void playDriver (int row);
    void playSubBlend();
    void deactivate() override;
    void stopMeasurement();

    void timerCallback() override;
    void paint (juce::Graphics& g) override;
    void resized() override;
    void paintContent (juce::Graphics& g);

    static OffsetResult measureOffset (const std::vector<float>& capture, const std::vector<float>& reference, double sampleRate)
    {
        return ChCenter::measureOffset (capture, reference, sampleRate);
    }
    static float panPosition (const PairResult& pair) noexcept { return ChCenter::panPosition (pair); }
    static juce::uint32 panColour (float pan) noexcept { return Palette::colourOf (ChCenter::panTone (pan)).getARGB(); }
    static juce::String driverName (int row) { return ChCenter::driverName (row); }
    static std::vector<float> makeReferenceSignal (double sampleRate) { return ChCenter::makeReferenceSignal (sampleRate); }
    int blendSourceRow() const noexcept { return ChCenter::blendSourceRow (rows); }

    std::vector<int> selectedOutputs (bool left) const;
    std::vector<int> selectedSubOutputs() const;

    // The fixed vertical layout for a holder of width W: W, card 1 top, height, title y, headings y,
    // lists y, card 2 top, height, title y, text y, pan header y, the four row tops, blend title y,
    // blend text y, blend labels y, blend status y, plot top, plot height, minimum holder height.
    static std::array<int, 22> layoutMetrics (int width) noexcept;

    // Where a driver row's status text goes (holder coordinates): under its pan track, across the
    // track's width, one line high, right of the row's button.
    static juce::Rectangle<float> rowStatusArea (juce::Rectangle<float> track) noexcept;
    // The same for the blend row, under its button's row, for a holder of width W.
    static juce::Rectangle<int> blendStatusArea (int width) noexcept;

    static constexpr int tickMs = 50;
    static constexpr int pauseTicks = 4;
    static constexpr int minHolderHeight = 1044;
    static constexpr int rowTops[4] = { 332, 400, 468, 536 };

    //==============================================================================================
    // What the screen shows, and its state, for the tests.
    const PairResult& rowResult (int row) const { return rows[row]; }
    const PairResult& blendResult() const noexcept { return blend; }
    const juce::String& rowStatus (int row) const { return rowStatuses[static_cast<size_t> (row)]; }
    const juce::String& blendStatus() const noexcept { return blendStatusText; }
    int getState() const noexcept { return state; }
    int getCurrentRow() const noexcept { return currentRow; }
    bool isBlendMode() const noexcept { return blendMode; }
    bool isPlaying() const noexcept;
    bool isCapturing() const noexcept { return recorder.isRunning(); }
    // Whether a run has the device: from its first pass to its end (the recorder joins it for each
    // pass).
    bool isCallbackAdded() const noexcept { return state != idle; }
    double getSampleRate() const noexcept { return sampleRate; }
    std::vector<float> getBurst() const { return burst; }
    int getCaptureTarget() const noexcept { return captureTarget; }
    size_t getCaptureCapacity() const noexcept { return recorder.getMic().capacity(); }
    // What records the passes, for the tests.
    StimulusRecorder& getRecorder() noexcept { return recorder; }
    // The matched filter the passes are read with, and what prepares the next one: for the tests.
    const ChCenter::MatchedFilter& getMatchedFilter() const noexcept { return *matchedFilter; }
    AnalysisWorker& getFilterWorker() noexcept { return filterWorker; }
    // The matched filter's reading of the last first and second pass (absolute, for the tests).
    const OffsetResult& lastPassReading (bool first) const noexcept { return passReadings[first ? 0 : 1]; }
    // Completed passes since construction.
    int passesFinished() const noexcept { return finishedPasses; }

    //==============================================================================================
    juce::Viewport mainViewport;
    Holder holder;
    juce::Label introLabel, leftHeading, rightHeading;
    OutputToggleList leftList, rightList;
    std::array<juce::TextButton, 4> rowButtons;
    juce::TextButton blendButton;
    std::vector<std::unique_ptr<juce::ToggleButton>> subToggles;
    // The statuses as the installer reads them: a refusal or a failure in the warning colour, the
    // progress of a run in the label colour.
    std::array<juce::Label, 4> rowStatusLabels;
    juce::Label blendStatusLabel;

private:
    void rebuildOutputToggles();
    void followDeviceOutputs();
    void makeSubToggles (int count, const std::vector<int>& ticked);
    void layoutOutputList (OutputToggleList& list, int x, int width);
    void startPass (bool first);
    void finishPass (bool first);
    void timeOutPass();
    void failRun (const juce::String& why);
    void endRun();
    void publishRows();
    void followDeviceRate();
    void prepareFilter();
    int micInput() const;
    PairResult& target() noexcept { return blendMode ? blend : rows[currentRow]; }
    juce::String& targetStatus() { return blendMode ? blendStatusText : rowStatuses[static_cast<size_t> (currentRow)]; }
    void drawPanRow (const juce::String& status, juce::Graphics& g, juce::Rectangle<float> track, const PairResult& result);
    // The status texts into their labels, and a repaint.
    void showStatuses();

    AudioEngine& engine;
    SessionModel& model;

    PairResult rows[4];
    PairResult blend;
    // The first pass of the running pair: it reaches the row or the blend only with its second pass,
    // so a run that is left or given up half-way never leaves a one-sided result behind.
    PairResult pending;
    OffsetResult passReadings[2];
    std::shared_ptr<ChCenter::MatchedFilter> matchedFilter = std::make_shared<ChCenter::MatchedFilter>();
    std::array<juce::String, 4> rowStatuses;
    juce::String blendStatusText;

    bool blendMode = false;
    int currentRow = -1;
    int state = idle;
    int pauseCountdown = 0;
    int passTicks = 0;              // ticks since the pass began, or since its recording last grew by a quarter second
    int passRecorded = 0;           // samples the pass had recorded then
    int finishedPasses = 0;

    // The burst at the rate of the device a run starts on; every pass of the run asks for that rate.
    double sampleRate = 48000.0;
    std::vector<float> burst;
    int captureTarget = 0;

    // The output lists follow the engine's device (declared after them, so it goes first).
    DeviceChangeWatch deviceWatch { engine, [this] { followDeviceOutputs(); } };

    StimulusRecorder recorder { engine.getDeviceManager() };
    // After everything a landing filter touches, so that it goes first.
    AnalysisWorker filterWorker;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ChannelCenterPanel)
};
