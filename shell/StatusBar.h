#pragma once

#include "core/AudioEngine.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <vector>

// The status line along the bottom of the window: the microphone's input meter with a falling
// peak hold and a short level history, the audio device's rate, buffer and names, and the program
// version. It polls the engine 30 times a second for as long as it exists.
class StatusBar : public juce::Component,
                  public juce::Timer
{
public:
    static constexpr int historyLength = 130;
    static constexpr float silenceDb = -90.0f;

    explicit StatusBar (AudioEngine& engine);
    ~StatusBar() override;

    std::vector<float> history; // dBFS, oldest first
    float heldLevel = silenceDb;
    juce::String deviceText;
    bool deviceStopped = false;   // deviceText then says so, in the warning colour

    // Takes the engine's peak since the last tick, updates the meter and the device line (or that
    // the device stopped), repaints.
    void timerCallback() override;

    // The meter update of a tick, for a peak already read.
    void pushPeak (float peak);

    juce::String levelText() const;
    juce::Colour levelColour() const;
    int meterFillWidth() const; // of the 110 px track
    juce::Path historyPath() const;

    // The device line for the engine's current device, or the no-device text.
    static juce::String describeDevice (juce::AudioDeviceManager& manager);
    static juce::String describeDevice (double sampleRate, int bufferSize,
                                        const juce::String& outputName, const juce::String& inputName);

    // A device name without its bracketed suffix: "Line Out (USB Interface)" reads "Line Out".
    static juce::String shortDeviceName (const juce::String& name);

    void paint (juce::Graphics&) override;

private:
    AudioEngine& engine;
};
