#pragma once

#include <juce_audio_devices/juce_audio_devices.h>

#include <atomic>
#include <functional>
#include <memory>
#include <vector>

// One measurement take: plays a stimulus on chosen outputs of the audio device and records the
// microphone (and, if asked, one more input) alongside, sample-aligned. Recorded sample n is what the
// inputs delivered at the same point of the same device block at which stimulus sample
// n - silenceBefore went out, so a path of D samples (the device's own round trip included) shows up
// at exactly n = silenceBefore + D.
//
// It is a further callback on the engine's device manager (AudioEngine::getDeviceManager) for the
// length of a take, beside the engine. The device manager adds the outputs of every further callback
// into the device's outputs, so it writes its stimulus on its own outputs and silence on the rest:
// what the engine plays goes on unchanged.
//
//     StimulusRecorder recorder (engine.getDeviceManager());
//     recorder.onFinished = [&] { if (recorder.getState() == StimulusRecorder::State::complete) analyse (recorder.getMic()); };
//     StimulusRecorder::Take take;
//     take.stimulus = sweep;                   // scaled as it should sound
//     take.outputs.setBit (outputIndex);
//     take.silenceBefore = preRoll;
//     take.length = preRoll + sweepLength + tail;
//     take.micInput = micChannel;
//     if (auto started = recorder.start (std::move (take)); started.failed())
//         show (started.getErrorMessage());
//
// Threads: everything but the device callbacks belongs to the message thread. Buffers are sized by
// start() before the recorder joins the device; the audio thread only copies samples, allocates
// nothing, takes no lock and hands the end of a take over through one atomic state. The message
// thread learns of it by polling getState(), or through onFinished, which a timer of the recorder
// calls once it has taken the recorder off the device.
//
// A take fails, rather than hanging or passing off half a recording as complete, when the device
// stops, restarts or changes its channels while it runs, and when it stops delivering audio without
// saying so (a silent device: no block for silenceLimitMs). A device that cannot serve a take (none
// open, too few active inputs or outputs, another sample rate) is refused before it starts.
class StimulusRecorder final : public juce::AudioIODeviceCallback,
                               private juce::Timer
{
public:
    struct Take
    {
        // Played as it is, from sample silenceBefore of the take on.
        std::vector<float> stimulus;

        // Active device outputs (0-based, in the order the callback sees them) that play the
        // stimulus. Empty: the take only records.
        juce::BigInteger outputs;

        int silenceBefore = 0;

        // Samples recorded: at least silenceBefore + the stimulus, the rest is the tail.
        int length = 0;

        // Active device inputs (0-based) recorded: the microphone, and one more (a loopback
        // reference, the second probe) unless negative.
        int micInput = 0;
        int secondInput = -1;

        // The rate the stimulus was made for; a device running at another rate is refused. 0: any.
        double sampleRate = 0.0;

        // Where the microphone is recorded. Given, the recorder records into it, and a buffer that
        // already holds length samples, its pages written, as the caller made it before the take
        // and keeps for the next, costs start() nothing to size: a take of seconds is megabytes,
        // whose first touch would hold the message thread for more than a frame. It is kept as it
        // is otherwise (samples past getRecordedSamples() are whatever it held) and shared, not
        // copied: the caller reads it once the take has ended, through getMic() or its own pointer,
        // and must not write it while the recorder may (from start() until the next take starts).
        // None: the recorder's own buffer, zeroed to length by start().
        std::shared_ptr<std::vector<float>> micBuffer;
    };

    enum class State
    {
        idle,       // no take started yet
        running,
        complete,   // every sample recorded
        cancelled,  // by cancel()
        failed      // the device stopped, restarted, changed or fell silent mid-take: getFailureReason()
    };

    // A running take fails when this long has passed since its last block arrived, or since it
    // started while no block has arrived yet. Counted from the last block, so a device that runs
    // slowly is never cut off; no working device leaves seconds between blocks, not even one just
    // joined.
    static constexpr int silenceLimitMs = 3000;

    // Moves the clock the silence limit counts on forward by ms, for every recorder: a test of what a
    // screen shows once its device has fallen silent passes the limit without waiting it out, and the
    // screen says it in its own words. Message thread only.
    static void advanceClockForTests (double ms) noexcept;

    // The manager must outlive the recorder.
    explicit StimulusRecorder (juce::AudioDeviceManager& manager);

    // Leaves the device; a running take ends there.
    ~StimulusRecorder() override;

    StimulusRecorder (const StimulusRecorder&) = delete;
    StimulusRecorder& operator= (const StimulusRecorder&) = delete;

    // Starts a take on the manager's current device: sizes the recordings, then joins the device. The
    // take's first sample is the first block after that. Fails, saying why in the user's words, while
    // a take runs and for a request or device that cannot make the take; nothing changes then.
    // Starting drops a notification still pending for the previous take.
    juce::Result start (Take take);

    // Ends a running take and leaves the device; onFinished is not called for it. A take that has
    // already ended keeps its state.
    void cancel();

    State getState() const noexcept;
    bool isRunning() const noexcept { return getState() == State::running; }

    // Why the last take failed, in the user's words; empty unless getState() is failed.
    juce::String getFailureReason() const;

    // The refusal of an output the device has not got: outputIndex is 0-based, activeOutputs the
    // device's active outputs. Every screen that plays on one chosen output says it in these words.
    static juce::String missingOutputMessage (int outputIndex, int activeOutputs);

    // Samples recorded so far in the current or last take (progress while running).
    int getRecordedSamples() const noexcept { return recorded.load (std::memory_order_acquire); }

    // The recordings, take.length samples each (the second empty unless asked for); the first
    // getRecordedSamples() of them hold the take. Read them only while no take runs. The microphone's
    // is the take's micBuffer when it gave one.
    const std::vector<float>& getMic() const noexcept { return *mic; }
    const std::vector<float>& getSecond() const noexcept { return second; }
    const std::vector<float>& getStimulus() const noexcept { return stimulus; }

    // The device the last take started on: its rate, and the latencies it reported (samples).
    double getSampleRate() const noexcept { return sampleRate; }
    int getInputLatency() const noexcept { return inputLatency; }
    int getOutputLatency() const noexcept { return outputLatency; }

    // Called on the message thread once a take has completed or failed, after the recorder has
    // left the device; it may start the next take. Not called for a cancelled take.
    std::function<void()> onFinished;

    //==============================================================================================
    // juce::AudioIODeviceCallback

    void audioDeviceIOCallbackWithContext (const float* const* inputChannelData, int numInputChannels,
                                           float* const* outputChannelData, int numOutputChannels,
                                           int numSamples,
                                           const juce::AudioIODeviceCallbackContext& context) override;

    // A start or stop of the device while a take runs fails the take. Joining and leaving the device
    // (start, cancel, the end of a take) happen while none runs.
    void audioDeviceAboutToStart (juce::AudioIODevice* device) override;
    void audioDeviceStopped() override;

private:
    // The audio thread's view of a take. Every value but running ends it; only the thread that moves
    // it away from running (compare-exchange) decides how it ended.
    enum Phase : int
    {
        phaseIdle,
        phaseRunning,
        phaseComplete,
        phaseCancelled,
        phaseDeviceStopped,
        phaseDeviceChanged,
        phaseDeviceSilent
    };

    void timerCallback() override;
    bool deviceFellSilent();
    static double nowMs() noexcept;
    void leaveDevice();
    bool endRunningTake (Phase how) noexcept;

    juce::AudioDeviceManager& manager;

    // Set by start() before the recorder joins the device; read by the audio thread while a take runs.
    std::vector<float> stimulus;
    juce::BigInteger outputs;
    int silenceBefore = 0;
    int micInput = 0;
    int secondInput = -1;
    int highestOutput = -1;
    std::vector<float> ownMic, second;
    std::shared_ptr<std::vector<float>> givenMic;   // the take's micBuffer, held until the next take
    std::vector<float>* mic = &ownMic;              // ownMic or *givenMic

    // Written by the audio thread while a take runs.
    std::atomic<int> phase { phaseIdle };
    std::atomic<int> recorded { 0 };

    // Set while start() joins the device, whose start call to the recorder is then no restart.
    std::atomic<bool> joining { false };

    double sampleRate = 0.0;
    int inputLatency = 0, outputLatency = 0;

    // The message thread's watch on a running take: the recorded count it last saw, and when it
    // first saw that count (ms, nowMs).
    int recordedWhenSeen = 0;
    double seenAtMs = 0.0;

    static_assert (std::atomic<int>::is_always_lock_free);
};
