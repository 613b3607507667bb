#pragma once

#include "analysis/RtaChart.h"
#include "analysis/SpectrogramStrip.h"
#include "analysis/rta/RtaProcessing.h"
#include "session/model/SessionModel.h"
#include "shell/PanelActivity.h"
#include "shell/PhaseCoherenceStrip.h"
#include "shell/QualityGauge.h"
#include "shell/SmallWidgets.h"
#include "shell/SpectrumDisplay.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <functional>
#include <vector>

// The real-time analyser screen ("rta"): the microphone's live spectrum with octave bands, a
// noise-criterion rating, averaging, snapshots and a comparison with the target curve, a simple SPL
// calibration against a calibrator, and a transfer-function mode that plays the engine's pink noise.
//
// What a tick measures and every value and text it produces is RtaProcessing's (analysis/rta/); this
// class owns the controls and widgets, wires the user's actions to it, lays the screen out and hands
// the widgets their data where RtaProcessing's hooks say something changed. The texts of the result
// card are functions of the state, so tests read them without painting.
//
// The target it compares with is the session model's applied target, followed through the model's
// notice; while none was applied, the curve the target screen shows (the model's target) is lent
// through the processing's getTargetCurve, without applying it.
//
// Message thread only; the device callback is RtaProcessing's.
class RTAPanel : public juce::Component,
                 public juce::Timer,
                 public RtaProcessing,
                 public PanelActivity
{
public:
    // The engine must outlive the screen; the microphone correction is the process-wide one unless
    // a test hands in its own.
    RTAPanel (AudioEngine& engine, SessionModel& model, MicCalibration& correction = MicCalibration::instance());

    // Deactivates first: a running measurement stops and gives the engine's output back.
    ~RTAPanel() override;

    // A screen key for the shell to show; set by the main component.
    std::function<void (const juce::String&)> onNavigate;

    //==============================================================================================
    // Entry points. The calibration also moves the level range between dBFS and dB SPL ranges and
    // restarts the peak hold of both charts; RtaProcessing's does the rest.
    void setMicCalibration (bool isCalibrated, float offsetDb);

    // Writes the model's applied target; the screen takes it from the model's notice.
    void setTargetCurve (const std::vector<float>& frequencies, const std::vector<float>& levelsDb);

    // Stops a running measurement; the traces, readings and guide stay.
    void deactivate() override;

    void timerCallback() override;
    void visibilityChanged() override;
    void paint (juce::Graphics&) override;
    void resized() override;

    //==============================================================================================
    // What the result card shows.

    juce::String levelTileCaption() const;
    juce::String levelTileValue() const;
    juce::String ncTileValue() const;
    juce::Colour ncTileColour() const;
    juce::String deviationRowValue() const;
    juce::String biggestRowValue() const;
    // The advice box's text; empty when there is no box.
    juce::String adviceText() const;
    bool adviceIsNarrowDip() const noexcept;

    // The dB range of a rangeBox item id (1..8), as minimum and maximum.
    static std::array<float, 2> rangeForId (int id) noexcept;

    static constexpr int tickMs = 33;

    //==============================================================================================
    // Where things go: computed by resized for a screen width x height in the current mode.
    struct Layout
    {
        juce::Rectangle<int> toolbar, secondRow;
        juce::Rectangle<int> viewRow;         // empty unless the view's buttons do not fit the toolbar
        juce::Rectangle<int> startButton, modeBox, smoothingCaption, smoothingSelector, averagingCaption,
                             averagingSelector, rangeBox, peakHoldButton, targetButton, snapshotAButton,
                             snapshotBButton, resetViewButton;
        std::vector<int> separators;          // x of the toolbar's 1 px lines
        juce::Rectangle<int> clearPeakButton, referenceSlider, referenceLabel, calibrateButton,
                             calibrationLabel, ncBox, ncLabel;
        juce::Rectangle<int> sideColumn, qualityCard, resultCard, nextStepCard;
        std::array<juce::Rectangle<int>, 3> gauges;
        juce::Rectangle<int> snrCaption, guideButton;
        juce::Rectangle<int> chart, strip, transferChart, phaseStrip;
    };

    static Layout computeLayout (int width, int height, bool transfer, int smoothingWidth, int averagingWidth);
    const Layout& getLayout() const noexcept { return layout; }

    // The next-step card's text area, shorter while the guide button shows.
    static juce::Rectangle<int> guideTextArea (juce::Rectangle<int> card, bool buttonShown) noexcept;

    //==============================================================================================
    // Controls and widgets, public for the tests and the shell's pictures.

    QualityGauge snrGauge, inputGauge, deviationGauge;
    juce::TextButton guideButton;
    juce::Label snrCaption;
    juce::ComboBox modeBox;
    juce::TextButton startButton;
    Segmented smoothingSelector, averagingSelector;
    juce::ComboBox rangeBox;
    juce::TextButton peakHoldButton, targetButton, snapshotAButton, snapshotBButton, resetViewButton, clearPeakButton;
    juce::Slider referenceSlider;
    juce::Label referenceLabel, calibrationLabel;
    juce::TextButton calibrateButton;
    juce::ComboBox ncBox;
    juce::Label ncLabel;

    RtaChart chart;
    SpectrogramStrip strip;
    SpectrumDisplay transferChart;
    PhaseCoherenceStrip phaseStrip;

protected:
    void currentChanged (const std::vector<float>& display) override;
    void spectrogramColumn (const std::vector<float>& display) override;
    void octaveBandsChanged (const std::vector<float>& limits, const std::vector<float>& levels) override;
    void averageChanged (const std::vector<float>& average) override;
    void highlightChanged (const Highlight& h) override;
    void snapshotTaken (int slot, const std::vector<float>& spectrum) override;
    void targetChanged (const std::vector<float>& frequencies, const std::vector<float>& levelsDb) override;
    void ncLabelChanged() override;
    void calibrationChanged() override;
    void guideChanged() override;
    void transferMagnitudeChanged (const std::vector<float>& magnitudeDb, double rate) override;
    void phaseChanged (const std::vector<float>& phaseDeg, const std::vector<float>& coherence, double rate) override;
    void transferSnapshotTaken (int displaySlot, const std::vector<float>& spectrum, juce::uint32 colour,
                                const juce::String& label) override;

private:
    SessionModel& model;
    Layout layout;

    void start();
    void modeChanged();
    void applyRange();
    void calibrateClicked();
    void calibrationFollowUp();
    void showModeMembers();

    // Set the gauges from RtaProcessing's readings (a reading not shown clears its gauge).
    static void showReading (QualityGauge& gauge, const GaugeReading& reading);
    void followAppliedTarget();

    void paintResultCard (juce::Graphics&, juce::Rectangle<int> card) const;
    void paintNextStepCard (juce::Graphics&, juce::Rectangle<int> card) const;

    SessionModel::Subscription targetSubscription;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (RTAPanel)
};
