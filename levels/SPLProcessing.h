#pragma once

#include "core/AudioEngine.h"
#include "core/LevelMeter.h"
#include "core/MicCalibration.h"
#include "core/Tone.h"
#include "session/model/SessionModel.h"

#include <juce_audio_devices/juce_audio_devices.h>

#include <atomic>
#include <vector>

// The rules of the SPL screen ("spl") that need no widget: its texts, its score and its overlay.
namespace SPLAnalysis
{
    // Below this microphone level (dBFS) the spectrum is mostly the car's own noise: no score.
    constexpr float lowSignalDbfs = -50.0f;

    // "보정" needs a reading of the running measurement above this: below it the microphone hears
    // nothing worth calibrating against, and -120 (no reading yet) would give an offset of 214 dB.
    constexpr float calibrationFloorDbfs = -80.0f;

    // "SPL: 78.7 dBSPL  (-41.3 dBFS)".
    juce::String readoutText (float dbfs, float offsetDb);

    // Without a calibration there is no SPL to show: "마이크: -38.9 dBFS (보정 안 됨)".
    juce::String uncalibratedReadoutText (float dbfs);

    // Whether a reading is scored (-50.0 is, -50.1 is not).
    bool isScored (float dbfs);

    // "Harman 점수: 87 / 100" (the score truncated).
    juce::String scoreText (float score);

    // "신호가 너무 작습니다 (-50.1 dBFS) — 볼륨을 올리세요".
    juce::String lowSignalText (float dbfs);

    // The calibration label after the reference-level screen's offset, and after a "보정" here.
    juce::String micCalibrationText (float offsetDb, bool calibrated);
    juce::String ownCalibrationText (float offsetDb);

    // What a refused "보정" says.
    juce::String calibrationRefusedText (bool running);

    // The smoothing selector: ids 1..5 (clamped) give 1/3, 1/6, 1/12, 1/24 octave or none.
    float smoothingOctavesForId (int id);

    // The output-level slider's gain: 10^(percentToDb / 20), 0 at -100 dB or below.
    float outputGainForPercent (double percent);

    // The built-in target while none was handed over: flat to 2 kHz, then -3 dB per octave.
    float defaultTargetDb (float hz);

    // The score of a spectrum (0 .. fs/2) against the handed-over target, or the built-in one when
    // none was (empty or unequal vectors).
    float harmanScore (const std::vector<float>& spectrumDb, double sampleRate,
                       const std::vector<float>& targetFreqs, const std::vector<float>& targetDb);

    // The target's shape with its 1 kHz point at levelDb; empty without a usable target.
    std::vector<float> targetOverlay (const std::vector<float>& targetFreqs, const std::vector<float>& targetDb, float levelDb);

    // The display level of the third-octave band at 1 kHz ("맞춤"); 0 for an empty spectrum.
    float fitLevelDb (const std::vector<float>& spectrumDb, double sampleRate);

    // Fractional-octave power smoothing with bin 0 kept (nothing for a width <= 0 or < 4 bins).
    void smoothFractionalOctave (std::vector<float>& spectrumDb, double sampleRate, float widthOctaves);
}

//==================================================================================================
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
