#pragma once

#include "core/AudioEngine.h"
#include "core/LevelMeter.h"
#include "core/ReferenceLevels.h"
#include "shell/PanelActivity.h"

#include <juce_audio_utils/juce_audio_utils.h>

#include <atomic>
#include <memory>

// The "device" screen, the first one the user sees: the audio device chooser (JUCE's selector on the
// engine's own device manager: type, input and output device, rate, buffer, at most two inputs and
// eight outputs), the choice of the measurement microphone among the active inputs, and an optional
// loopback level monitor that reads one input of the engine's device or of a second device (a
// stereo-mix style recording device that returns the played signal digitally).
//
// When the engine's device stops by itself the screen says so and what to do, and its level readouts
// show no reading until a device runs again.
//
// Threads: everything but the audio callback belongs to the message thread. The audio callback runs
// on the device thread of whichever manager the monitor is attached to and touches only the meter,
// loopbackChannel and monitorDeviceRunning.
class DevicePanel : public juce::Component,
                    public juce::AudioIODeviceCallback,
                    public PanelActivity,
                    private juce::Timer,
                    private juce::ChangeListener
{
public:
    // The microphone choice is stored in ReferenceLevels::instance().
    explicit DevicePanel (AudioEngine& engine);

    // The same on the given settings (tests keep their own file).
    DevicePanel (AudioEngine& engine, ReferenceLevels& settings);

    ~DevicePanel() override;

    // Leaving the screen stops the monitor; nothing else.
    void deactivate() override;

    // Rebuilds the microphone list from the engine's current device and puts the saved choice
    // (clamped to the list) on the engine. Runs on every change of the engine's device.
    void refreshMicChannels();

    void startLoopbackMonitor();
    void stopLoopbackMonitor();

    bool isLoopbackRunning() const noexcept { return loopbackRunning; }
    bool isLoopbackEnabled() const noexcept { return loopbackEnabled; }
    bool isLoopbackOnOwnManager() const noexcept { return loopbackOnOwnManager; }
    int getLoopbackChannel() const noexcept { return loopbackChannel.load(); }
    float getLoopbackLevelDb() const noexcept { return loopbackMeter.getLevelDb(); }
    juce::AudioDeviceManager& getLoopbackManager() noexcept { return loopbackManager; }
    juce::Rectangle<int> getMicCardArea() const noexcept { return micCardArea; }

    // A microphone list entry: the device channel number (from 1), ": " and the channel's name, with
    // the generic "Input channel N" names of some drivers shown as "입력 N".
    static juce::String micEntryText (int deviceChannelIndex, const juce::String& channelName);

    // The monitor's readout for a level in dBFS.
    static juce::String loopbackLevelText (float levelDb);

    // The monitor's display (the timer calls it every 66 ms while the monitor runs).
    void timerCallback() override;

    //==============================================================================================
    // juce::AudioIODeviceCallback: the monitor's input.
    void audioDeviceIOCallbackWithContext (const float* const* inputChannelData, int numInputChannels,
                                           float* const* outputChannelData, int numOutputChannels,
                                           int numSamples,
                                           const juce::AudioIODeviceCallbackContext& context) override;
    void audioDeviceAboutToStart (juce::AudioIODevice* device) override;
    void audioDeviceStopped() override;

    void paint (juce::Graphics& g) override;
    void resized() override;

    //==============================================================================================
    // The controls are public so that the main component's captures and the tests reach them as the
    // user does.
    std::unique_ptr<juce::AudioDeviceSelectorComponent> deviceSelector;

    // Keeps what it shows as wide as itself, so that it only ever scrolls vertically.
    class ChooserViewport final : public juce::Viewport
    {
    public:
        ChooserViewport() { setScrollBarsShown (true, false); }
        void visibleAreaChanged (const juce::Rectangle<int>&) override;
    };

    // The chooser sets its own height from the rows it shows; in a short screen it scrolls here
    // instead of running under the cards below it.
    ChooserViewport deviceViewport;

    juce::ComboBox micChannelBox;
    juce::Label micLabel;
    juce::Label micHintLabel;

    juce::ToggleButton loopbackToggle;
    juce::ComboBox loopbackDeviceBox;
    juce::ComboBox loopbackChannelBox;
    juce::TextButton loopbackMonitorButton;
    juce::Label loopbackHintLabel;
    juce::Label loopbackLevelLabel;

private:
    void changeListenerCallback (juce::ChangeBroadcaster* source) override;
    void micChannelChosen();
    void loopbackToggleClicked();
    void loopbackDeviceChosen();
    void showMonitorStopped();
    void showDeviceState();

    AudioEngine& engine;
    ReferenceLevels& settings;

    juce::Rectangle<int> micCardArea;

    bool loopbackEnabled = false;
    std::atomic<int> loopbackChannel { 0 };
    bool loopbackRunning = false;

    // Whether the device the monitor listens to is running: false from its stop (which may come
    // from the device's own thread, when it stops by itself) until it starts again.
    std::atomic<bool> monitorDeviceRunning { false };

    juce::AudioDeviceManager loopbackManager;
    bool loopbackOnOwnManager = false;

    LevelMeter loopbackMeter;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DevicePanel)
};
