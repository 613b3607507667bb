#pragma once

#include <juce_audio_devices/juce_audio_devices.h>

#include <atomic>
#include <cstddef>
#include <vector>

// What the swept screens (distortion, impedance) share between the message thread and the audio
// thread while a sweep plays and the inputs are recorded: the screen's callback on the device for
// the run, the playing/capturing/completed words, the play position, and the hang guard of a
// capture that never completes.
//
// The message thread begins and ends a run; the audio thread plays, and marks the capture complete.
// The words are atomics so the audio thread neither locks nor waits for them; the play position is
// the audio thread's while capturing, set by begin() before the capturing word makes it visible.
class SweepCapture
{
public:
    SweepCapture (juce::AudioDeviceManager& deviceManager, juce::AudioIODeviceCallback& screen)
        : devices (deviceManager), callback (screen) {}

    // Message thread. A run starts playing and capturing at once, with the callback put on the
    // device; ending takes it off again, so that no block arrives once end() has returned.
    void begin();
    void end();

    // Audio thread. Silences every output, then, while the sweep lasts, writes its next samples times
    // gain to every output (onlyOutput < 0) or to that one. False when nothing is being captured:
    // after completion the callback plays silence until the message thread removes it.
    bool playBlock (const std::vector<float>& sweep, float gain, int onlyOutput, float* const* outputs,
                    int numOutputs, int numSamples) noexcept;

    bool isPlaying() const noexcept { return playing.load(); }
    bool isCapturing() const noexcept { return capturing.load(); }

    // Audio thread: the capture holds what the run needs; stops recording.
    void markCompleted() noexcept;
    bool isCompleted() const noexcept { return completed.load(); }
    // Message thread: true once per completed capture.
    bool takeCompleted() noexcept { return completed.exchange (false); }

    // Message thread, on each tick with the samples captured so far. No device, no input or a
    // stalled one would keep a capture waiting for good; a device still delivering, only late (a
    // loaded machine), is given the time it takes. True once the run is past timeoutSeconds and no
    // block has arrived for stallMs.
    bool hasTimedOut (size_t captured, double timeoutSeconds) noexcept;

    static constexpr double stallMs = 1000.0;

private:
    juce::AudioDeviceManager& devices;
    juce::AudioIODeviceCallback& callback;
    bool registered = false;

    std::atomic<bool> capturing { false }, playing { false }, completed { false };
    int playPosition = 0;

    double startedMs = 0.0, lastGrowthMs = 0.0;
    size_t lastCaptured = 0;
};
