#pragma once

#include "core/StimulusRecorder.h"
#include "session/model/SessionModel.h"
#include "distortion/ImpedanceDisplay.h"
#include "distortion/readings/ImpedanceAnalysis.h"
#include "shell/PanelActivity.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>
#include <vector>

class AudioEngine;

// The impedance screen ("impedance"): the voltage-divider method. A 2 s sweep from 20 Hz to 20 kHz
// goes to every output; input 1 records the voltage across the speaker and input 2 the voltage across
// the series reference resistor R_ref, and the ratio of their spectra times R_ref is the speaker's
// impedance. The result line gives the resonance Fs and the minimum impedance.
//
// The house's recorder plays the sweep and records the first two inputs as they are (not the
// engine's microphone channel) up to the target length; the 200 ms timer analyses once the take has
// ended. A device that cannot make the take is refused in the recorder's words; a take the device
// stops or falls silent in ends there, and what had arrived is analysed.
//
// Every analysed sweep stores its summary in the session model (its impedance part); the curve
// itself stays with the display.
class ImpedancePanel : public juce::Component,
                       public juce::Timer,
                       public PanelActivity
{
public:
    ImpedancePanel (AudioEngine& engine, SessionModel& model);
    ~ImpedancePanel() override;

    void startMeasurement();

    // Stops the run and analyses what has arrived.
    void finishMeasurement();

    // Leaving the screen finishes a running measurement only: an idle screen keeps what it shows.
    void deactivate() override;

    bool isRunning() const noexcept { return running; }
    void timerCallback() override;

    // What the last start planned, and what the last analysis found.
    const Impedance::Plan& getPlan() const noexcept { return plan; }
    const std::vector<float>& getSweep() const noexcept { return sweep; }
    double getSampleRate() const noexcept { return sampleRate; }
    float getRefOhms() const noexcept { return refOhms; }
    // The model's summary of the last analysed sweep, as the result line reports it.
    Impedance::Summary getSummary() const;
    int analysesDone() const noexcept { return analyses; }
    // Samples of each input recorded so far in the current or last run.
    size_t getCaptureLength() const noexcept;

    void paint (juce::Graphics&) override;
    void resized() override;

    struct Layout
    {
        juce::Rectangle<int> display, measureButton, stopButton, refSlider, refLabel, statusLabel, resultLabel;
    };

    static Layout computeLayout (int width, int height);

    static constexpr int tickMs = 200;

    // Widgets, public for the tests and the pictures.
    std::unique_ptr<ImpedanceDisplay> display;
    juce::Slider refSlider;
    juce::Label refLabel, statusLabel, resultLabel;
    juce::TextButton measureButton { juce::String::fromUTF8 ("측정") };
    juce::TextButton stopButton { juce::String::fromUTF8 ("중지") };

private:
    void stopRunning();
    void analyseCapture();

    AudioEngine& engine;
    SessionModel& model;
    bool running = false;
    int analyses = 0;

    std::vector<float> sweep;
    StimulusRecorder recorder;
    int targetSamples = 0;
    double sampleRate = 48000.0;
    float refOhms = Impedance::defaultRefOhms;

    Impedance::Plan plan;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ImpedancePanel)
};
