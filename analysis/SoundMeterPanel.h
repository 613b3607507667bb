#pragma once

#include "analysis/SMChart.h"
#include "analysis/TraceRow.h"
#include "analysis/soundmeter/SavedTraces.h"
#include "analysis/soundmeter/SoundMeterProcessing.h"
#include "core/ReferenceLevels.h"
#include "session/model/SessionModel.h"
#include "shell/PanelActivity.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <memory>
#include <vector>

// The response analysis screen ("soundmeter"): a dual-channel transfer measurement against its own
// pink-noise reference in up to three charts, the weighted level of the microphone with a 94 dB
// calibration, the delay readout with a captured reference delay, and the list of saved traces.
//
// What a tick measures, and every value and text the widgets show, is SoundMeterProcessing's; this
// class owns the controls, hands each user action to it and copies its texts back into the widgets.
// The saved traces and what their list rows do to the charts are SavedTraces'. The screen measures
// only from the user's "시작" until "중지" or until the user leaves it (PanelActivity::deactivate):
// it is made stopped, as the main component makes it at start-up, hidden. A level reading of the
// car's own noise (SoundMeterProcessing::isNoiseReading: the generator silent over a whole window of
// this run) goes to the session model as its noise reading, so that it still counts once the user
// has left the screen; readings with the generator playing never reach it.
//
// Message thread only; the device callback is SoundMeterProcessing's.
class SoundMeterPanel : public juce::Component,
                        public juce::Timer,
                        public SoundMeterProcessing,
                        public PanelActivity
{
public:
    // The engine must outlive the screen. The microphone input chosen here is shared with the device
    // screen through the reference levels, which are the process-wide ones unless a test hands in
    // its own; likewise the microphone correction.
    SoundMeterPanel (AudioEngine& engine, SessionModel& model);
    SoundMeterPanel (AudioEngine& engine, SessionModel& model, ReferenceLevels& levels, MicCalibration& correction);

    // Stops the measurement before anything else goes.
    ~SoundMeterPanel() override;

    //==============================================================================================
    // Entry points.

    // The reference-level screen's microphone calibration (0 dB when not calibrated).
    void setMicCalibration (float offsetDb, bool calibrated);

    // Stops measuring; the readings, charts and saved traces stay, the level is frozen.
    void deactivate() override;
    // What "시작" does: starts measuring, refused with the notice when no device runs.
    void start();

    void refreshInputChannels();
    void rebuildSourceRows();

    void timerCallback() override;
    void visibilityChanged() override;
    void parentSizeChanged() override;
    void paint (juce::Graphics&) override;
    void resized() override;

    int getChartCount() const noexcept { return chartCount; }
    SMChart& chart (int index) const { return *charts[static_cast<size_t> (index)]; }
    SavedTraces::Charts chartOverlays() const;
    const SavedTraces& getSavedTraces() const noexcept { return savedTraces; }
    const std::vector<std::unique_ptr<TraceRow>>& getTraceRows() const noexcept { return traceRows; }

    static constexpr int tickMs = 66;
    static constexpr juce::uint32 backgroundColour = 0xff07101c;
    static constexpr juce::uint32 noticeColour = 0xfffbbf24;

    //==============================================================================================
    // Where things go for a screen of width x height showing chartCount charts.
    struct Layout
    {
        juce::Rectangle<int> strip, column;
        juce::Rectangle<int> startButton, averagingModeBox, averagingAmountBox, calibrateButton,
                             magnitudeOffsetDownButton, magnitudeOffsetLabel, magnitudeOffsetUpButton,
                             referenceTrimDownButton, referenceTrimLabel, referenceTrimUpButton, weightingBox,
                             levelLabel, delayButton, delayDifferenceLabel;
        juce::Rectangle<int> fftSizeBox, windowBox, smoothingBox, micInputBox, referenceInputBox,
                             referenceInputButton, noticeLabel, saveButton;
        juce::Rectangle<int> chartCountBox, generatorToggle, generatorLabel, outputBox, traceList;
        std::array<juce::Rectangle<int>, 3> charts;
        std::array<bool, 3> chartVisible { false, false, false };
    };

    static Layout computeLayout (int width, int height, int chartCount);
    const Layout& getLayout() const noexcept { return layout; }

    //==============================================================================================
    // Controls, public for the tests and the pictures.

    juce::ComboBox chartCountBox;
    juce::ToggleButton generatorToggle;
    juce::Label generatorLabel;
    juce::ComboBox outputBox, averagingModeBox, averagingAmountBox;
    juce::TextButton calibrateButton;
    juce::ComboBox weightingBox;
    juce::TextButton magnitudeOffsetDownButton, magnitudeOffsetUpButton;
    juce::Label magnitudeOffsetLabel;
    juce::TextButton referenceTrimDownButton, referenceTrimUpButton;
    juce::Label referenceTrimLabel;
    juce::Label levelLabel;
    juce::TextButton delayButton;
    juce::Label delayDifferenceLabel;
    juce::ComboBox fftSizeBox, windowBox, smoothingBox, micInputBox, referenceInputBox;
    juce::TextButton referenceInputButton;
    // The last refusal of an action (an output the device lacks, a calibration without signal).
    juce::Label noticeLabel;
    juce::TextButton saveButton, startButton;
    juce::Viewport traceList;
    juce::Component traceListContent;

private:
    SessionModel& model;
    ReferenceLevels& levels;
    std::array<std::unique_ptr<SMChart>, 3> charts;
    int chartCount = 3;

    // What each chart was last fed: its type and the data's liveGeneration. A tick feeds (and so
    // repaints) only a chart whose data changed since, or that shows something else now.
    struct Fed
    {
        bool valid = false;
        SMChartType type = SMChartType::Magnitude;
        std::uint64_t generation = 0;
    };
    std::array<Fed, 3> fed;
    Layout layout;
    SavedTraces savedTraces;
    std::vector<std::unique_ptr<TraceRow>> traceRows;
    int previousOutputId = 1;

    void wireHandlers();
    void showNotice (bool refused);
    void showDelay();
    void applyReferenceTrimText (const juce::String& text);
    void chartCountChanged();
    void outputChosen();
    void weightingChosen();
    void micInputChosen();
    void delayClicked();
    void saveClicked();
    void placeTraceRows();
    // A row's action has changed the list: rebuilt once the row's own handler has returned, because
    // the rebuild deletes that row.
    void rebuildSourceRowsLater();

    std::unique_ptr<TraceRow> makeTraceRow (const juce::String& name, juce::uint32 colour, float delayMs, bool isLive,
                                            int index);

    static void styleStepGroup (juce::TextButton& down, juce::Label& value, juce::TextButton& up);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SoundMeterPanel)
};
