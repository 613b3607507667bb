#pragma once

#include "analysis/soundmeter/SavedTraces.h"
#include "analysis/soundmeter/WeightingFilter.h"
#include "core/AudioEngine.h"
#include "core/MicCalibration.h"
#include "core/TransferAnalyser.h"

#include <juce_audio_devices/juce_audio_devices.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <deque>
#include <memory>
#include <vector>

// The measuring half of the response analysis screen ("soundmeter"), without its widgets: its own
// pink-noise reference and its routing, the weighted level of the microphone with the 94 dB
// calibration, the averaged microphone spectrum, and the processed copies of its transfer
// analyser's results. The screen derives from this class: its 66 ms timer calls measurementTick, its
// controls call the operations below, and it reads the texts and vectors here for its labels and
// charts. Every value and text the screen shows is a member here, so tests read them without a
// screen.
//
// Threads: the device callback and audioDeviceAboutToStart run on the audio thread; everything else
// on the message thread. What both read is atomic.
class SoundMeterProcessing : public juce::AudioIODeviceCallback
{
public:
    // The engine must outlive this; the correction is the process-wide microphone curve unless a
    // test hands in its own. Makes the analyser; measuring starts with startMeasuring.
    explicit SoundMeterProcessing (AudioEngine& engine, MicCalibration& correction = MicCalibration::instance());
    ~SoundMeterProcessing() override;   // stops measuring first

    SoundMeterProcessing (const SoundMeterProcessing&) = delete;
    SoundMeterProcessing& operator= (const SoundMeterProcessing&) = delete;

    static constexpr int ringSize = 65536;
    static constexpr float generatorLevel = 0.18f;
    // A reading below this (dBFS, without the offset) is silence: no calibration is taken from it.
    static constexpr float calibrationFloorDbfs = -80.0f;
    // The range a typed magnitude offset is kept in (the microphone offset range of the reference
    // levels).
    static constexpr float minMagnitudeOffsetDb = -60.0f, maxMagnitudeOffsetDb = 200.0f;

    static constexpr juce::uint32 delayIdleText = 0xff60a5fa, delayIdleButton = 0xff0a1828;
    static constexpr juce::uint32 delayHeldText = 0xff34d399, delayHeldButton = 0xff0a2a18;
    static constexpr juce::uint32 quietText = 0xff3d5978;
    static constexpr juce::uint32 levelReadingText = 0xff34d399;

    //==============================================================================================
    // Starting and stopping. startMeasuring clears the spectrum averages, resets and enables the
    // analyser, adds this callback to the engine's device manager and sets running; stopMeasuring
    // disables the analyser and removes the callback. Both are idempotent.
    void startMeasuring();
    void stopMeasuring();
    bool isRunning() const noexcept { return running; }

    // One 66 ms tick: the spectrum average, the level reading and the newest transfer result.
    // The screen then feeds its charts (liveTrace, spectrumDb).
    void measurementTick();

    //==============================================================================================
    // What the controls do. Each returns what the screen needs to update its widgets.

    // The generator toggle. On: resets and enables the analyser.
    void setGeneratorOn (bool on);
    bool isGeneratorOn() const noexcept { return generatorOn.load(); }

    // The output choice: -1 every output, 0..7 that output. An output the device has not got is
    // refused: false, noticeText says why, the previous choice stays and nothing plays on it.
    bool chooseOutput (int channel);
    int getOutputChannel() const noexcept { return outputChannel.load(); }

    // Weighting box: 0 Z, 1 A, 2 C (clamped where used).
    void setWeighting (int index) noexcept { weightingIndex.store (index); }
    int getWeighting() const noexcept { return weightingIndex.load(); }

    void setUseReferenceInput (bool on) noexcept { useReferenceInput.store (on); }
    bool isUsingReferenceInput() const noexcept { return useReferenceInput.load(); }
    void setReferenceChannel (int index) noexcept { referenceChannel.store (index); }
    int getReferenceChannel() const noexcept { return referenceChannel.load(); }

    // The reference trim, clamped to -40..40 dB; referenceTrimText is its label text.
    void setReferenceTrim (float db);

    // The magnitude offset: a step of +-0.5 dB or a typed text ("dB" removed, a non-number reads 0),
    // kept within minMagnitudeOffsetDb..maxMagnitudeOffsetDb. magnitudeOffsetText is the label's
    // text after a step; after typing, the label keeps what was typed unless it was clamped.
    void stepMagnitudeOffset (float stepDb);
    // True when the typed value was clamped (the label then shows the clamped value).
    bool setMagnitudeOffsetFromText (const juce::String& text);

    // The 94 dB calibration: both offsets become 94 minus the last reading without offset. Refused,
    // offsets kept and noticeText set, while stopped or when that reading is below the floor.
    bool calibrate();

    // The reference-level screen's calibration: both offsets take the offset (0 when not calibrated).
    void setMicCalibration (float offsetDb, bool calibrated);

    // Whether the offset the level carries is a calibration (the reference-level screen's, or the
    // 94 dB one here), so that the level is in dB SPL.
    bool isOffsetCalibrated() const noexcept { return offsetCalibrated; }

    // The delay button: captures the current delay as the reference, or clears a held one. Returns
    // the reference time the impulse charts take (-1 for none).
    float toggleReferenceDelay();

    // The averaging boxes, the smoothing box, the FFT-size and window boxes (item ids as in the
    // screen). The analyser's settings are written only when these or the device's rate change.
    void setAveraging (int modeId, int amountId);
    void setSmoothing (int smoothingId) noexcept { smoothingBoxId = smoothingId; }
    void setAnalysisSettings (int fftSizeId, int windowId);

    //==============================================================================================
    // What the screen shows

    // The latest level (dB with the calibration offset); kept while stopped; 0 before the first tick.
    float getLevelDb() const noexcept { return levelDb; }
    // Whether the latest level reading is one of the car's own noise: taken while measuring, over a
    // whole window of samples that this run recorded with the generator silent, some of them new
    // since the reading before. Not after a start until a window has come in, not while the
    // generator plays nor until a window has passed since it stopped, not again from a device that
    // has stopped delivering, and never while stopped.
    bool isNoiseReading() const noexcept { return noiseReading; }

    // What the level shows before its first reading: no number (94 dB is the calibrator's level,
    // not a reading).
    static constexpr const char* noLevelText = "--";
    juce::String levelText;                // "-3.0 dB(A)"; noLevelText until the first tick
    juce::String delayButtonText;          // "---.--ms" until a valid result; "---" when untrustworthy
    juce::uint32 delayButtonColour = delayIdleButton, delayButtonTextColour = delayIdleText;
    juce::String delayDifferenceText;      // "---" without a held reference
    juce::uint32 delayDifferenceColour = quietText;
    juce::String magnitudeOffsetText, referenceTrimText;   // "0.00dB"
    juce::String noticeText;               // the last refusal, empty when none

    // The processed copies of the latest transfer result and the averaged microphone spectrum.
    std::vector<float> impulse, magnitudeDb, phaseDeg, coherence, groupDelayMs, spectrumDb;
    float delayMs = 0.0f;
    float peakIndex = 0.0f;
    bool delayTrusted = false;             // the latest result's delay may be shown
    float calibrationOffsetDb = 0.0f;
    float magnitudeOffsetDb = 0.0f;
    float referenceTrimDb = 0.0f;
    float referenceDelayMs = -1.0f;

    // The live trace of a chart of this view, from the vectors above: false while its vector is
    // empty and for the spectrogram view (which takes spectrumDb as a history column).
    bool liveTrace (SMChartType type, SMTrace& trace) const;
    // Counts the changes of the data a chart of the type shows (the transfer's curves with every
    // result taken, the spectrum with every microphone spectrum): a chart whose count has not moved
    // since it was fed would only be repainted with what it shows already.
    std::uint64_t liveGeneration (SMChartType type) const noexcept;

    // The current measurement, for a save.
    SavedTraces::Measurement currentMeasurement() const;

    double getSampleRate() const noexcept { return sampleRate.load(); }
    TransferAnalyser& getAnalyser() noexcept { return *analyser; }

    // Blocks of samples handed to the analyser so far (audio thread count, any thread reads it): how
    // the screen and the tests see that the analyser is being fed.
    std::uint64_t getAnalyserFeedCount() const noexcept { return analyserFeedCount.load (std::memory_order_relaxed); }

    // The last level reading without the calibration offset (dBFS), what calibrate takes; -200
    // before the first tick.
    float getUncalibratedLevelDb() const noexcept { return uncalibratedLevelDb; }

    //==============================================================================================
    // Steps of the tick, public for the tests.

    // The spectrum average of one new microphone spectrum (dB per bin, calibrated) in the mode read
    // at the start of the tick.
    void averageSpectrum (const std::vector<float>& newSpectrumDb, int modeId, int amountId);
    // RMS of the last 50 ms of the weighted ring plus the offset, and whether it is a noise reading.
    void readLevel();
    // A transfer result as the tick handles it; an invalid one changes nothing.
    void processTransferResult (const TransferResult& result);

    //==============================================================================================
    void audioDeviceIOCallbackWithContext (const float* const* inputChannelData, int numInputChannels,
                                           float* const* outputChannelData, int numOutputChannels,
                                           int numSamples, const juce::AudioIODeviceCallbackContext& context) override;
    void audioDeviceAboutToStart (juce::AudioIODevice* device) override;
    void audioDeviceStopped() override {}

protected:
    AudioEngine& engine;

private:
    void writeAnalyserSettings();
    void updateDelayTexts();
    void generateReference (int numSamples) noexcept;

    MicCalibration& correction;

    // Reference generator: audio thread only (the random state and the pink filter persist from
    // block to block for the life of the object).
    juce::Random random;
    AudioEngine::PinkNoiseFilter pink;
    std::vector<float> scratch, scaledReference;

    // Routing and weighting, set on the message thread, read by the audio thread.
    std::atomic<bool> generatorOn { false };
    std::atomic<int> outputChannel { -1 };
    std::atomic<bool> useReferenceInput { false };
    std::atomic<int> referenceChannel { 1 };
    std::atomic<float> referenceGain { 1.0f };
    // A (the screen's weighting box starts on it).
    std::atomic<int> weightingIndex { 1 };

    // Designed by audioDeviceAboutToStart and run by the callback, both on the device's thread.
    std::array<WeightingFilter, 3> weightingFilters {};

    // The weighted microphone: written by the audio thread only, the tick reads the window behind
    // the write position. Relaxed atomics cost the writer nothing over plain stores on the targets
    // we run on, and keep the overlapping read defined.
    struct alignas (32) LevelRing
    {
        std::array<std::atomic<float>, ringSize> samples;
    };
    static_assert (std::atomic<float>::is_always_lock_free);
    std::unique_ptr<LevelRing> levelRing;
    // Samples written into the ring since construction (the write position is this modulo the ring's
    // size), and that count at the end of the latest block written while the generator played. The
    // callback stores the latter before it releases the former, so a tick that acquires the count
    // sees at least the generator's mark of every block in its window.
    std::atomic<std::uint64_t> levelRingWritten { 0 };
    std::atomic<std::uint64_t> generatorHeardUntil { 0 };
    std::atomic<std::uint64_t> analyserFeedCount { 0 };

    // Message thread.
    std::unique_ptr<TransferAnalyser> analyser;
    std::atomic<double> sampleRate { 48000.0 };
    bool running = false;
    // The ring's count when this run started and when the latest reading was taken (isNoiseReading).
    std::uint64_t measuringFrom = 0, levelReadAt = 0;
    bool noiseReading = false;
    float levelDb = 0.0f;
    float uncalibratedLevelDb = -200.0f;
    bool offsetCalibrated = false;
    std::vector<float> lpfState, tickSpectrum;
    TransferResult transferResult;   // the analyser's latest, its buffers reused from tick to tick
    std::uint64_t transferGeneration = 0, spectrumGeneration = 0;   // see liveGeneration
    std::deque<std::vector<float>> fifoHistory;

    int averagingModeId = 1, averagingAmountId = 1;
    int smoothingBoxId = 3;
    int fftSizeId = 3, windowId = 1;
    // What the analyser's fields were last set to: they are written again only when a control or the
    // device's rate gives something else (its worker re-reads them every frame and restarts its
    // average on a new frame length).
    TransferSettings writtenSettings;
    bool settingsWritten = false;
};
