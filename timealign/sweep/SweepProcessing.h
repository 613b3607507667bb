#pragma once

#include "core/AudioEngine.h"
#include "core/LogSweep.h"
#include "core/StimulusRecorder.h"
#include "timealign/sweep/SweepStore.h"
#include "timealign/sweep/SweepTexts.h"

#include <juce_audio_devices/juce_audio_devices.h>

#include <optional>

// The sweep measurement of the time-alignment screen: one pass plays a 20 Hz to 20 kHz log sweep on
// one output (or all), after 0.3 s of silence, records the measurement microphone through the sweep
// and 0.5 s beyond, and turns the recording into the channel's result (SweepAnalysis), which it
// stores (SweepStore). Passes can be averaged (2 or 4, 350 ms apart); run under loopbackChannel
// with the output wired to the input, a pass measures the interface's own round trip, which later
// passes on the same device take off their delays.
//
// The screen derives from this class: it sets the two settings from its controls, calls
// startMeasurement and stopMeasurement, and overrides the hooks below to show what happens. Texts
// and gauge readings come out as data (hintText, loopbackText, qualityReadings).
//
// Threads: the message thread, but for the recorder's device callback. A pass is refused, with
// the reason in the hint line, when no device runs, when it has no input for the microphone or no
// output for the sweep; a pass whose device stops or stalls ends without a result and says so.
class SweepProcessing : public SweepStore,
                         private juce::ChangeListener
{
public:
    // The channel key of the loopback calibration.
    static const juce::String loopbackChannel;

    // The engine and the model must outlive the measurement.
    SweepProcessing (AudioEngine& engine, SessionModel& model);
    ~SweepProcessing() override;

    //==============================================================================================
    // Settings, read at the start of every pass and analysis

    int sweepLengthMs = 1000;       // 500, 1000, 2000 or 4000
    int averagingPasses = 1;        // 1, 2 or 4; the loopback calibration always takes one pass
    int outputChannel = -1;         // active output (0-based) carrying the sweep; -1 = every output

    //==============================================================================================
    // Starts one pass for the channel; ignored (true) while one records. False, with the reason in
    // the hint line, when the device cannot make the pass: nothing is measured or stored then.
    bool startMeasurement (const juce::String& channelId);

    // Ends a running pass and drops a pending averaging repeat. "중지됨" when a pass was recording.
    void stopMeasurement();

    // From the start of a pass until its recording has been analysed, or it was stopped or failed.
    bool isMeasuring() const noexcept { return passOpen; }

    // An averaging series has passes summed and more to come (its next pass may not have started).
    bool isAveragingSeries() const noexcept { return averagePassesDone > 0; }

    // How far the sweep itself has been recorded, 0..1.
    float measurementProgress() const;

    // The analysis of the capture just completed: an averaging repeat, the loopback calibration or
    // the channel's result. Runs when a pass completes.
    void processResult (const juce::String& channelId);

    //==============================================================================================
    // The device a pass or a calibration ran on, as far as a delay depends on it.
    struct DeviceFacts
    {
        juce::String typeName;      // empty without a device
        juce::String deviceName;
        double sampleRate = 0.0;
        int bufferSize = 0;
        int inputLatency = 0;       // samples, as the device reports them
        int outputLatency = 0;

        static DeviceFacts of (juce::AudioDeviceManager& manager);
    };

    struct LoopbackCalibration
    {
        bool calibrated = false;
        float latencyMs = 0.0f;     // the round trip measured
        bool clipped = false;
        DeviceFacts device;

        // The one test of whether the calibration holds for a device: the same type, device, rate
        // (within 0.5 Hz) and buffer size. Any other device or setting has another round trip.
        bool appliesTo (const DeviceFacts& current) const;
    };

    const LoopbackCalibration& getLoopback() const noexcept { return loopback; }

    // Whether the held calibration applies to the device now in use.
    bool loopbackApplies() const;

    // The round trip of the held calibration while it applies to the device now in use; none
    // otherwise. A take whose latencyMs is this figure was measured with it.
    std::optional<float> calibrationInUseMs() const;

    //==============================================================================================
    // What the screen shows

    juce::String hintText;          // the hint line
    juce::String loopbackText;      // the loopback label: empty until a calibration is held

    struct QualityReadings
    {
        SweepTexts::GaugeReading snr, clarity;
    };

    // The two gauges for qualityChannel; both cleared when it has no result.
    QualityReadings qualityReadings() const;

protected:
    // Hooks of the screen; each does nothing here.
    virtual void hintChanged() {}
    virtual void loopbackLabelChanged() {}
    virtual void measurementStarted (const juce::String& /*channelId*/) {}   // mark the channel, start the progress
    virtual void clearMeasuringMarks() {}
    virtual bool isSequenceRunning() const { return false; }
    virtual void stopSequence() {}
    virtual void sequenceResultStored() {}                                   // move on to the next channel

    // Why no pass can start now (no running device), in the words the pass's own refusal uses;
    // empty while the device runs.
    juce::String deviceRefusal() const;

    // The channel of the pass being recorded or analysed (loopbackChannel for the calibration).
    juce::String currentChannel;

    // Runs the call on the message thread no earlier than delayMs from now, unless this object is
    // gone by then.
    void callNoEarlierThan (int delayMs, std::function<void (SweepProcessing&)> call);

private:
    void changeListenerCallback (juce::ChangeBroadcaster*) override;
    void passFinished();
    void setHint (const juce::String& text);
    void updateLoopbackText();
    void resetAveraging();

    AudioEngine& engine;
    StimulusRecorder recorder;

    bool passOpen = false;
    SweepSignal sweep;
    int preRoll = 0;
    DeviceFacts passDevice;

    // The averaging series running, if any.
    juce::String averageChannel;
    std::vector<float> averageSum;
    int averagePassesDone = 0;
    bool averageClipped = false;

    LoopbackCalibration loopback;

    JUCE_DECLARE_WEAK_REFERENCEABLE (SweepProcessing)
};
