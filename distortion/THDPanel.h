#pragma once

#include "session/model/SessionModel.h"
#include "distortion/THDBarDisplay.h"
#include "distortion/readings/ToneDistortionAnalysis.h"
#include "shell/PanelActivity.h"

#include <juce_audio_devices/juce_audio_devices.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

class AudioEngine;

// The tone distortion screen ("thd"): a steady sine (THD) or a 60 Hz + 1 kHz pair at 4:1 (SMPTE
// IMD) on every output, the microphone's newest half second analysed twice a second into a result
// line and a bar per harmonic or intermodulation order. The last measured reading goes to the
// session model (its tone distortion part).
//
// The audio thread runs the callback (the tone and the capture ring); the rest runs on the message
// thread. The audio thread never waits for the ring: it drops a block the timer's copy holds it
// from. The arithmetic is tonedistortion's.
class THDPanel : public juce::Component,
                 public juce::Timer,
                 public juce::AudioIODeviceCallback,
                 public PanelActivity
{
public:
    using Result = ToneDistortion::Result;

    THDPanel (AudioEngine& engine, SessionModel& model);
    ~THDPanel() override;   // stops a run first

    void deactivate() override;
    bool isRunning() const noexcept { return running; }

    // The timer's work: the newest half second, measured in the current mode; a measured outcome is
    // written to the model.
    void analyse();
    void timerCallback() override { analyse(); }

    Result measureThd (float f1, const std::vector<float>& samples) const;
    Result measureImd (float f1, float f2, const std::vector<float>& samples) const;

    void audioDeviceAboutToStart (juce::AudioIODevice*) override;
    void audioDeviceStopped() override {}
    void audioDeviceIOCallbackWithContext (const float* const* inputs, int numInputs, float* const* outputs,
                                           int numOutputs, int numSamples,
                                           const juce::AudioIODeviceCallbackContext& context) override;

    void paint (juce::Graphics&) override;
    void resized() override;

    float getAmplitude() const noexcept { return amplitude.load(); }
    int getMode() const noexcept { return mode.load(); }
    double getSampleRate() const noexcept { return sampleRate; }
    int analysesDone() const noexcept { return analyses; }

    // What the timer holds while it copies the newest half second; for the tests that hold it.
    std::mutex& mutexOfTheRing() noexcept { return ringLock; }

    //==============================================================================================
    struct Layout
    {
        juce::Rectangle<int> display, startButton, modeBox, levelBox, f1Slider, f1Label, f2Slider, f2Label, resultLabel, noticeLabel;
    };

    static Layout computeLayout (int width, int height);

    static constexpr int tickMs = 500;

    // Widgets, public for the tests and the pictures.
    std::unique_ptr<THDBarDisplay> display;
    juce::ComboBox modeBox;
    juce::Slider f1Slider;
    juce::Label f1Label;
    juce::Slider f2Slider;
    juce::Label f2Label;
    juce::ComboBox levelBox;
    juce::TextButton startButton { juce::String::fromUTF8 ("시작") };
    juce::Label resultLabel;
    // Why the start was refused, on the start button's row, until a run starts.
    juce::Label noticeLabel;

private:
    void modeChanged();
    void start();

    AudioEngine& engine;
    SessionModel& model;
    bool running = false;
    int analyses = 0;

    std::atomic<int> mode { 0 };
    std::atomic<float> f1 { 1000.0f }, f2 { 60.0f }, amplitude { 0.25f };
    float phase1 = 0.0f, phase2 = 0.0f;   // audio thread only
    double sampleRate = 48000.0;

    // The microphone's newest two seconds: written by the audio thread, read by the timer, both
    // under ringLock, which the audio thread only tries. fillCount counts the samples written since
    // the last gap (a start or a dropped block).
    std::vector<float> ring;
    int writePosition = 0, fillCount = 0;
    bool blockDropped = false;
    std::mutex ringLock;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (THDPanel)
};
