#pragma once

#include "levels/SPLProcessing.h"
#include "shell/HarmanGauge.h"
#include "shell/Palette.h"
#include "shell/PanelActivity.h"
#include "shell/SpectrumDisplay.h"

#include <juce_gui_basics/juce_gui_basics.h>

// The whole-car SPL and response-score screen ("spl"): the engine's pink noise through the car with
// the graphic EQ and crossover off, the calibrated microphone level, the averaged spectrum (or the
// transfer magnitude at the microphone's level) with the target drawn over it, and the score dial.
//
// What a tick measures and every text it shows are SPLProcessing's; this class owns the widgets,
// hands each user action to it and copies its results into the widgets; the dial shows the session
// model's score, whoever wrote it. Message thread only.
class SPLPanel : public juce::Component,
                 public juce::Timer,
                 public SPLProcessing,
                 public PanelActivity
{
public:
    // The engine must outlive the screen. The microphone correction is the process-wide one unless a
    // test hands in its own.
    SPLPanel (AudioEngine& engine, SessionModel& model);
    SPLPanel (AudioEngine& engine, SessionModel& model, MicCalibration& micCorrection);
    ~SPLPanel() override;   // stops a run first

    static inline const juce::uint32 backgroundColour = Palette::background.getARGB();

    // The reference-level screen's microphone offset.
    void setMicCalibration (float offsetDb, bool calibrated);

    // The target screen's curve, written to the model's applied target: drawn and scored from the
    // next tick.
    void setTargetCurve (const std::vector<float>& freqs, const std::vector<float>& db);

    void deactivate() override;
    void timerCallback() override;
    void paint (juce::Graphics&) override;
    void resized() override;

    //==============================================================================================
    // Where things go on a screen of width x height.
    struct Layout
    {
        juce::Rectangle<int> startButton, outputSlider, outputLabel, calibratorSlider, calibratorLabel,
                             calibrateButton, calibrationLabel;
        juce::Rectangle<int> readoutLabel, targetLevelSlider, targetLevelLabel, fitButton, smoothingBox,
                             barsButton, transferButton, statusLabel;
        juce::Rectangle<int> chart, gauge;
    };

    static Layout computeLayout (int width, int height);

    //==============================================================================================
    // Widgets, public for the tests and the pictures.
    SpectrumDisplay chart;
    HarmanGaugeComponent gauge;
    juce::Slider calibratorSlider;
    juce::Label calibratorLabel, readoutLabel, calibrationLabel, statusLabel;
    juce::TextButton startButton, calibrateButton, barsButton, transferButton;
    juce::Slider targetLevelSlider;
    juce::Label targetLevelLabel;
    juce::TextButton fitButton;
    juce::Slider outputSlider;
    juce::Label outputLabel;
    juce::ComboBox smoothingBox;

private:
    void startClicked();
    void setRunningLook (bool on);
    void showCalibration();
    void showTick (const TickResult& changed);
    void showScore();

    SessionModel::Subscription scoreSubscription;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SPLPanel)
};
