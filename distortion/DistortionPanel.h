#pragma once

#include "session/model/DistortionResult.h"
#include "session/model/SessionModel.h"
#include "core/LogSweep.h"
#include "core/StimulusRecorder.h"
#include "distortion/DistortionChart.h"
#include "distortion/readings/SweptDistortionAnalysis.h"
#include "shell/PanelActivity.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>
#include <vector>

class AudioEngine;

// The swept distortion screen ("distortion"): one 20 Hz to 20 kHz exponential sweep on all outputs
// or one, the microphone recorded over the sweep and half a second more, deconvolved and analysed
// into THD, H2..H5 and Rub&Buzz per frequency. Readings within 6 dB of what the analysis reads for a
// perfect path of the same setting are drawn but never rated: the sweep's own start would otherwise
// be every clean system's worst point.
//
// The house's recorder plays the sweep and records the microphone beside the engine; the screen
// only plans the take and analyses it once the recorder reports it complete. A device that cannot
// make the take is refused in the recorder's words before anything changes; a take the device
// stops, restarts or falls silent in ends the run, says so and stores nothing.
//
// The result lives in the session model (its distortion part) with the output selection's text it
// was taken under; a start clears it, an analysis writes it, and the chart and the texts are drawn
// from whatever the model holds, so a result set from elsewhere shows here too.
class DistortionPanel : public juce::Component,
                        public juce::Timer,
                        public PanelActivity
{
public:
    DistortionPanel (AudioEngine& engine, SessionModel& model);
    ~DistortionPanel() override;   // stops a run first

    void startSweep();
    void deactivate() override;
    bool isRunning() const noexcept { return running; }

    const DistortionResult& getResult() const noexcept { return model.getDistortion().result; }
    // The output selection as it reads now; the model's copy follows it while a result is held.
    juce::String getChannelName() const { return outputBox.getText(); }

    // The perfect path's reading for the setting of the last analysis (empty before one).
    const SweptDistortion::SweepFloor& getFloor() const noexcept { return floor; }

    // Progress of the take.
    void timerCallback() override;

    // The completed take: deconvolve, analyse, rate against the floor, store in the model. Does
    // nothing unless a run's take has completed.
    void analyse();
    // The texts of the model's result (or why there is none).
    void showReport();

    // What the last start planned.
    const SweepSignal& getSweep() const noexcept { return sweep; }
    int getTargetSamples() const noexcept { return targetSamples; }
    int analysesDone() const noexcept { return analyses; }

    void paint (juce::Graphics&) override;
    void resized() override;

    //==============================================================================================
    struct Layout
    {
        juce::Rectangle<int> startButton, lengthBox, levelBox, outputBox, headlineLabel, chart, tableLabel, statusLabel;
    };

    static Layout computeLayout (int width, int height);

    static constexpr int tickMs = 200;
    static constexpr int tableHeight = 48;
    static constexpr int bottomStripHeight = 104;

    // Widgets, public for the tests and the pictures.
    std::unique_ptr<DistortionChart> chart;
    juce::ComboBox lengthBox, levelBox, outputBox;
    juce::TextButton startButton { juce::String::fromUTF8 ("스윕 시작") };
    juce::Label statusLabel, headlineLabel, tableLabel;

private:
    void takeFinished();
    void stopRunning();
    void showResult();
    void outputChanged();

    AudioEngine& engine;
    SessionModel& model;
    bool running = false;
    int lengthMs = 2000;
    int analyses = 0;

    SweepSignal sweep;
    StimulusRecorder recorder;
    int outputIndex = -1;
    float amplitude = 0.25f;
    int targetSamples = 0;

    SweptDistortion::SweepFloor floor;
    double sampleRate = 48000.0;

    // Last: it goes first, before anything its callback draws on.
    SessionModel::Subscription subscription;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DistortionPanel)
};
