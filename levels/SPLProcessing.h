#pragma once

#include "core/AudioEngine.h"
#include "core/LevelMeter.h"
#include "core/MicCalibration.h"
#include "core/Tone.h"
#include "levels/SPLAnalysis.h"
#include "session/model/SessionModel.h"

#include <juce_audio_devices/juce_audio_devices.h>

#include <atomic>
#include <vector>

// The measuring half of the SPL screen, without widgets: the run (the engine's pink noise with the
// graphic EQ and crossover off, restored after), the one-second microphone level, the averaged
// spectrum and its score. The screen derives from this, calls tick() on its 200 ms timer and copies
// the texts and vectors below into its widgets; tests read them without a screen.
//
// The target it scores against and draws is the session model's applied target, read at every
// tick; the score it shows is the model's, written by the tick whenever it changes.
//
// Threads: the device callback and audioDeviceAboutToStart run on the audio thread and touch only
// the level meter and the atomics; everything else belongs to the message thread.
class SPLProcessing : public juce::AudioIODeviceCallback
{
public:
    SPLProcessing (AudioEngine& engine, SessionModel& model, MicCalibration& correction = MicCalibration::instance());
    ~SPLProcessing() override;   // stops a run first

    SPLProcessing (const SPLProcessing&) = delete;
    SPLProcessing& operator= (const SPLProcessing&) = delete;

    static constexpr int tickMs = 200;

    // What a tick changed, so the screen touches only those widgets.
    struct TickResult
    {
        bool readout = false;   // readoutText
        bool spectrum = false;  // displayedDb, statusText, score, overlay
    };

    //==============================================================================================
    // The run. start applies this screen's own output level every time: another screen may have
    // written the engine's gain since. Both are idempotent.
    void startRun();
    void stopRun();
    bool isRunning() const noexcept { return running; }

    TickResult tick();

    //==============================================================================================
    // Settings
    void setOutputLevelPercent (double percent);
    double getOutputLevelPercent() const noexcept { return outputPercent; }

    // While running, acquires or releases the engine's transfer analyser.
    void setTransferMode (bool on);
    bool isTransferMode() const noexcept { return transferMode; }

    void setSmoothingOctaves (float octaves) noexcept { smoothingOctaves = octaves; }
    float getSmoothingOctaves() const noexcept { return smoothingOctaves; }

    // Writes the model's applied target, which every screen drawing it follows.
    void setTargetCurve (const std::vector<float>& freqs, const std::vector<float>& db);
    void setTargetLevelDb (float db) noexcept { targetLevelDb = db; }

    // The reference-level screen's offset (0 when not calibrated); calibrationText follows.
    void applyMicCalibration (float offsetDb, bool calibrated);

    // "보정" against a calibrator of calibratorDb: the offset becomes calibratorDb less the reading.
    // Refused (false, offset kept, noticeText says why) unless running with a reading of this run
    // above the floor.
    bool calibrate (float calibratorDb);

    //==============================================================================================
    // What the screen shows
    float getLastDbfs() const noexcept { return lastDbfs; }
    float getMicOffsetDb() const noexcept { return micOffsetDb; }
    float getScore() const noexcept { return model.getSplScore().score; }
    bool isScoreShown() const noexcept { return model.getSplScore().valid; }
    double getSampleRate() const noexcept { return sampleRate.load(); }

    juce::String readoutText;           // "마이크: -- dBFS" before the first reading
    juce::String calibrationText;       // "보정 안 됨"
    Tone calibrationTone = Tone::quiet;
    juce::String statusText;            // the score or the low-signal warning
    Tone statusTone = Tone::quiet;
    juce::String noticeText;            // the last refusal of "보정"; empty when none

    std::vector<float> displayedDb;           // shown and scored: microphone or transfer magnitude
    std::vector<float> displayedReferenceDb;  // the generator's spectrum, averaged alike (microphone view)
    std::vector<float> overlayFreqs, overlayDb;

    // The target scored and drawn: the model's applied target itself, not a copy.
    const std::vector<float>& targetFreqs;
    const std::vector<float>& targetDb;

    //==============================================================================================
    // juce::AudioIODeviceCallback: records the microphone, plays silence.
    void audioDeviceIOCallbackWithContext (const float* const* inputChannelData, int numInputChannels,
                                           float* const* outputChannelData, int numOutputChannels, int numSamples,
                                           const juce::AudioIODeviceCallbackContext& context) override;
    void audioDeviceAboutToStart (juce::AudioIODevice* device) override;
    void audioDeviceStopped() override {}

protected:
    AudioEngine& engine;
    SessionModel& model;

private:
    bool takeSpectrum (std::vector<float>& spectrum, std::vector<float>& reference);
    void average (std::vector<float>& into, const std::vector<float>& fresh);

    MicCalibration& correction;
    LevelMeter meter;
    std::atomic<double> sampleRate { AudioEngine::defaultSampleRate };
    std::atomic<bool> heardThisRun { false };

    bool running = false;
    bool transferMode = false;
    bool readingThisRun = false;
    bool savedEqEnabled = false, savedCrossoverEnabled = false;
    float smoothingOctaves = 1.0f / 6.0f;
    float micOffsetDb = 0.0f;
    bool micCalibrated = false;   // micOffsetDb came from a calibration (either screen's)
    float lastDbfs = -120.0f;
    float targetLevelDb = -10.0f;
    double outputPercent = 25.0;

    std::vector<float> spectrumScratch, referenceScratch, analyserScratch;
};
