#pragma once

#include "session/model/AcousticsResult.h"
#include "session/model/SessionModel.h"
#include "core/AnalysisWorker.h"
#include "core/AudioEngine.h"
#include "core/TransferAnalyser.h"
#include "distortion/BandRTStrip.h"
#include "distortion/DecayChart.h"
#include "distortion/readings/AcousticsAnalysis.h"
#include "shell/PanelActivity.h"

#include <juce_audio_devices/juce_audio_devices.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <atomic>
#include <memory>
#include <vector>

// The room acoustics screen ("acoustics"): continuous pink noise of its own on every output, the
// noise and the microphone into its own transfer analyser, and on every 66 ms tick the newest
// averaged impulse response analysed into the decay curve, EDT, T20, T30, C50, C80, D50, Ts and,
// about once a second, an approximate STI and the octave-band T20. Every analysed tick stores its
// record in the session model (its acoustics part).
//
// The audio thread generates the noise and pushes both blocks into the analyser; the analyser's
// worker averages; the screen's own worker computes the STI and the band times and hands them to
// the message thread, which runs everything else. Stopping or leaving drops an STI not yet landed.
class AcousticsPanel : public juce::Component,
                       public juce::Timer,
                       public juce::AudioIODeviceCallback,
                       public PanelActivity
{
public:
    AcousticsPanel (AudioEngine& engine, SessionModel& model);
    ~AcousticsPanel() override;   // stops a run first

    void startStop();
    void deactivate() override;
    bool isRunning() const noexcept { return running; }

    // The analyser's configuration from the two boxes and the current sample rate.
    void applySettings();
    // One tick: analyses the analyser's fresh result, if any.
    void update();
    // The same on a given result (what update does once it has taken one); an analysed one is
    // written to the model.
    void analyse (const TransferResult& result);

    void setLevel (double sliderValue);
    float getLevel() const noexcept { return level.load (std::memory_order_relaxed); }

    const AcousticsResult& getResult() const noexcept { return model.getAcoustics(); }
    // The analysis's running state: what carries from tick to tick (the STI and the band times of the
    // last STI tick), from which the labels are drawn.
    const Acoustics::State& getState() const noexcept { return state; }
    const Acoustics::Config& getConfig() const noexcept { return config; }
    TransferAnalyser* getAnalyser() noexcept { return analyser.get(); }
    double getSampleRate() const noexcept { return sampleRate; }
    // STI computations that have landed.
    int getStiComputations() const noexcept { return stiComputations; }
    // What computes the STI: for the tests that hold it in the middle of its work.
    AnalysisWorker& getStiWorker() noexcept { return stiWorker; }

    void timerCallback() override { update(); }

    void audioDeviceAboutToStart (juce::AudioIODevice*) override;
    void audioDeviceStopped() override {}
    void audioDeviceIOCallbackWithContext (const float* const* inputs, int numInputs, float* const* outputs,
                                           int numOutputs, int numSamples,
                                           const juce::AudioIODeviceCallbackContext& context) override;

    void paint (juce::Graphics&) override;
    void resized() override;

    static constexpr int tickMs = 66;

    static constexpr std::array<juce::uint32, 3> fitColours { 0xffbf5af2, 0xffffd60a, 0xffff9f0a };

    // Widgets, public for the tests and the pictures.
    std::unique_ptr<DecayChart> chart;
    std::unique_ptr<BandRTStrip> strip;
    juce::ComboBox fftBox, irBox;
    juce::Slider levelSlider;
    juce::Label levelLabel, hintLabel;
    juce::TextButton startButton;
    std::array<juce::Label, 8> valueLabels;

private:
    void show (const Acoustics::Tick& tick);
    void showLabels();

    AudioEngine& engine;
    SessionModel& model;
    std::unique_ptr<TransferAnalyser> analyser;
    bool running = false;
    double sampleRate = 48000.0;
    Acoustics::Config config;
    Acoustics::State state;
    int stiComputations = 0;
    // Reused from tick to tick.
    TransferResult latest;
    Acoustics::Workspace workspace;
    // After everything a landing STI touches, so that it goes first.
    AnalysisWorker stiWorker;

    // Audio thread only while registered.
    juce::Random random;
    std::vector<float> scratch;
    AudioEngine::PinkNoiseFilter pink;

    // Written by the slider on the message thread, read by every audio block.
    std::atomic<float> level { 0.16f };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AcousticsPanel)
};
