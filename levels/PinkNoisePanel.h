#pragma once

#include "core/AudioEngine.h"
#include "shell/PanelActivity.h"
#include "shell/SpectrumDisplay.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <atomic>
#include <deque>
#include <memory>
#include <vector>

// The pink-noise analyser ("pinknoise"): pink noise on every output at the level of its slider, the
// microphone's live spectrum (the engine's input analyser with the microphone correction) beside its
// mean in dB over the last 1, 3, 5 or 10 readings, and numbered snapshots for before and after.
//
// Message thread, except the device callback, which reads only the gain and owns the generator.
class PinkNoisePanel : public juce::Component,
                       public juce::Timer,
                       public juce::AudioIODeviceCallback,
                       public PanelActivity
{
public:
    explicit PinkNoisePanel (AudioEngine& engine);
    ~PinkNoisePanel() override;

    void deactivate() override;
    void toggleRun();
    void levelChanged();
    void takeSnapshot();

    // Readings averaged for the averaging box's item id (ids outside 1..4 take the nearest end).
    static int averagingFrames (int selectedId);

    // Snapshot n (from 1) goes to chart slot 2 + (n - 1) mod 4 in the first four colours: the chart
    // has four slots after the live and average traces, so the fifth replaces the first.
    static int snapshotSlot (int n);
    static juce::Colour snapshotColour (int n);

    void timerCallback() override;
    void paint (juce::Graphics& g) override;
    void resized() override;

    void audioDeviceIOCallbackWithContext (const float* const* inputChannelData, int numInputChannels,
                                           float* const* outputChannelData, int numOutputChannels,
                                           int numSamples, const juce::AudioIODeviceCallbackContext& context) override;
    void audioDeviceAboutToStart (juce::AudioIODevice* device) override;
    void audioDeviceStopped() override {}

    bool isRunning() const noexcept { return running; }
    float getGain() const noexcept { return gain.load(); }
    int getFrameCount() const noexcept { return frameCount; }
    const std::vector<float>& getAverage() const noexcept { return averaged; }
    const std::vector<float>& getLastLive() const noexcept { return lastLive; }
    const std::vector<std::vector<float>>& getSnapshots() const noexcept { return snapshots; }
    size_t getHistorySize() const noexcept { return history.size(); }

    static constexpr int timerMs = 33;
    static const std::array<juce::uint32, 5> snapshotColours;

    std::unique_ptr<SpectrumDisplay> chart;
    juce::TextButton startButton;
    juce::Slider levelSlider;
    juce::Label levelLabel;
    juce::ComboBox averagingBox;
    juce::TextButton snapshotButton;
    juce::Label statusLabel;

private:
    AudioEngine& engine;
    bool running = false;
    std::atomic<double> sampleRate { 48000.0 };

    AudioEngine::PinkNoiseFilter pink;   // never reset
    juce::Random random;
    std::atomic<float> gain { 0.1f };

    std::vector<float> averaged;
    std::deque<std::vector<float>> history;
    int frameCount = 0;
    std::vector<float> lastLive;
    std::vector<std::vector<float>> snapshots;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PinkNoisePanel)
};
