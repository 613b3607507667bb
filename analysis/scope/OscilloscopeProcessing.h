#pragma once

#include "analysis/scope/ScopeGenerator.h"
#include "analysis/scope/ScopeRing.h"
#include "analysis/scope/ScopeTexts.h"
#include "core/AudioEngine.h"

#include <juce_audio_devices/juce_audio_devices.h>
#include <juce_events/juce_events.h>

#include <atomic>
#include <cstdint>
#include <mutex>
#include <vector>

// The oscilloscope's signal side: its generator, played on every active output; the capture of the
// device's first two active inputs (CH1, CH2) into two rings, the generated signal standing in for a
// missing input while the generator is on; and the 25 ms display tick, which finds the trigger on
// CH1, hands one window per channel over and measures CH1 for the readout.
//
// The screen derives from this class: its controls call the setters and startClicked, it overrides
// the hooks below to draw the windows and the readout and to return its buttons to idle, and it
// calls deactivate when the user leaves it (and in its own destructor, before anything it drew with
// goes away).
//
// While it captures or generates it is a further callback on the engine's device manager, mixed
// with the engine's own outputs; every registration starts the rings empty at the device's rate.
// The device holds a small forwarding callback rather than this object, so a deriving screen's
// destruction never races the device thread through its virtual table.
//
// Threads: everything but the device callbacks belongs to the message thread. The audio thread
// never waits for it: the rings are lock-free (ScopeRing) and the generator's settings are relaxed
// atomics; ringMutex only orders the rings' sizing (when a device starts) against the tick's copy.
// The callback allocates nothing: its buffer is sized before the device starts and a longer block
// is generated in pieces.
class OscilloscopeProcessing : public juce::Timer
{
public:
    enum TriggerMode
    {
        autoMode,
        normalMode,     // a window only when it starts at a crossing: the last one stays meanwhile
        singleMode
    };

    static constexpr int tickMs = 25;

    // The engine must outlive this object.
    explicit OscilloscopeProcessing (AudioEngine& engine);
    ~OscilloscopeProcessing() override;

    OscilloscopeProcessing (const OscilloscopeProcessing&) = delete;
    OscilloscopeProcessing& operator= (const OscilloscopeProcessing&) = delete;

    //==============================================================================================
    // The controls (message thread)

    // Starts capture (and the tick), or, while running, does what deactivate does.
    void startClicked();

    // Plays or silences the generator; capture and the tick are left as they are.
    void setGeneratorOn (bool shouldBeOn);

    void setWaveform (int index) noexcept { waveform.store (index, std::memory_order_relaxed); }
    void setFrequency (float hz) noexcept { frequency.store (hz, std::memory_order_relaxed); }
    void setVibratoOn (bool on) noexcept { vibratoOn.store (on, std::memory_order_relaxed); }

    // 0..9 (ScopeTexts::msPerDivValues); others are ignored.
    void setTimeIndex (int index);
    void setTriggerLevel (float volts) noexcept { triggerLevel = juce::jlimit (-1.0f, 1.0f, volts); }

    // Any choice, the same one too, re-arms SINGLE.
    void setTriggerMode (int mode) noexcept
    {
        triggerMode = mode;
        singleDone = false;
    }

    // Leaving the screen: capture and generator stop together, the callback leaves the device and
    // captureStopped tells the screen. Does nothing while neither runs.
    virtual void deactivate();

    //==============================================================================================
    // State, as the screen shows it

    bool isRunning() const noexcept { return running; }
    bool isGeneratorOn() const noexcept { return generatorOn.load (std::memory_order_relaxed); }
    bool isCallbackRegistered() const noexcept { return callbackRegistered; }
    bool isSingleDone() const noexcept { return singleDone; }
    int getTimeIndex() const noexcept { return timeIndex; }
    float getMsPerDiv() const noexcept { return msPerDiv; }
    float getTriggerLevel() const noexcept { return triggerLevel; }
    int getTriggerMode() const noexcept { return triggerMode; }
    double getSampleRate() const noexcept { return sampleRate.load (std::memory_order_relaxed); }

    // The windows most recently handed over (the snapshot copies lastCh1), and the readout's text.
    const std::vector<float>& getLastCh1() const noexcept { return lastCh1; }
    const std::vector<float>& getLastCh2() const noexcept { return lastCh2; }
    const juce::String& getReadout() const noexcept { return readoutText; }

    // Whether the last windows handed over start at a trigger crossing (false: they ran free).
    bool wasLastWindowTriggered() const noexcept { return lastWindowTriggered; }

    // Samples in ten divisions of a time base at a rate, truncated.
    static int windowSamples (float msPerDiv, double sampleRate) noexcept;

    // The Part's trigger rule on an oldest-first capture of n samples and a window of a samples
    // (a <= n): the latest s in [1, n - a] with x[s - 1] < level <= x[s], or -1 when there is none
    // (also when n - a <= 1, where no search is made).
    static int findTrigger (const float* x, int n, int a, float level) noexcept;

    //==============================================================================================
    // The display tick (message thread, every tickMs while running).
    void timerCallback() override;

    //==============================================================================================
    // The device callback, as the forwarding callback calls it (or a test, without a device).

    // Takes the device's rate and buffer size and sizes the buffer and, under ringMutex, the rings.
    void audioDeviceAboutToStart (juce::AudioIODevice* device);
    void prepare (double deviceSampleRate, int bufferSize);

    void audioDeviceIOCallbackWithContext (const float* const* inputChannelData, int numInputChannels,
                                           float* const* outputChannelData, int numOutputChannels,
                                           int numSamples, const juce::AudioIODeviceCallbackContext& context) noexcept;
    void audioDeviceStopped() noexcept {}

protected:
    //==============================================================================================
    // Hooks of the screen; each does nothing here.

    // A tick found windows: append them to the traces' histories and repaint. Either may be empty
    // (that channel received nothing), never both.
    virtual void windowsCaptured (const std::vector<float>& /*window1*/, const std::vector<float>& /*window2*/) {}

    // The readout's text changed (getReadout).
    virtual void readoutChanged() {}

    // deactivate stopped everything: the Start button and the generator toggle go back to idle
    // (their texts are ScopeTexts' for the current state) and the trace histories are emptied.
    virtual void captureStopped() {}

    // Adds or removes the device callback when running or generatorOn asks otherwise than now.
    void updateCallbackRegistration();

    AudioEngine& engine;

    // Message thread.
    bool running = false;
    float msPerDiv = ScopeTexts::msPerDivValues[ScopeTexts::defaultTimeIndex];
    int timeIndex = ScopeTexts::defaultTimeIndex;
    float triggerLevel = 0.0f;
    int triggerMode = autoMode;
    bool singleDone = false;
    bool callbackRegistered = false;
    std::vector<float> lastCh1, lastCh2;
    juce::String readoutText;
    bool lastWindowTriggered = false;

    // Written on the message thread, read by the device callback.
    std::atomic<bool> generatorOn { false };
    std::atomic<int> waveform { ScopeGenerator::sine };
    std::atomic<float> frequency { 1000.0f };
    std::atomic<bool> vibratoOn { false };
    std::atomic<double> sampleRate { 48000.0 };

    // The device callback's own (sized while it does not run).
    ScopeGenerator generator;
    std::vector<float> generatorBuffer;

    // Written by the device callback only; read by the tick.
    ScopeRing ringCh1, ringCh2;

    // Orders the rings' sizing against the tick's copy. The device callback never takes it.
    std::mutex ringMutex;

private:
    class DeviceCallback final : public juce::AudioIODeviceCallback
    {
    public:
        explicit DeviceCallback (OscilloscopeProcessing& o) : owner (o) {}

        void audioDeviceAboutToStart (juce::AudioIODevice* device) override { owner.audioDeviceAboutToStart (device); }
        void audioDeviceStopped() override { owner.audioDeviceStopped(); }
        void audioDeviceIOCallbackWithContext (const float* const* in, int numIn, float* const* out, int numOut,
                                               int n, const juce::AudioIODeviceCallbackContext& context) override
        {
            owner.audioDeviceIOCallbackWithContext (in, numIn, out, numOut, n, context);
        }

    private:
        OscilloscopeProcessing& owner;
    };

    // CH1's window to hand over and its first ring position; false when there is none this tick.
    // Under ringMutex.
    bool findWindow (std::uint64_t& start, std::vector<float>& window, bool& triggered);

    void pushOrSkip (ScopeRing& ring, const float* input, const float* generated, int n) noexcept;

    DeviceCallback deviceCallback { *this };

    // The tick's copy of CH1, indexed from the oldest position it holds (message thread).
    std::vector<float> scratch;
};
