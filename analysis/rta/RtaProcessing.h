#pragma once

#include "core/AudioEngine.h"
#include "core/MicCalibration.h"
#include "core/Tone.h"
#include "core/TransferAnalyser.h"

#include <juce_audio_devices/juce_audio_devices.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <vector>

// The measuring half of the real-time analyser screen ("rta"), without its widgets. The screen
// derives from this class: its 33 ms timer calls analysisTick, its controls call the setters below,
// and it overrides the hooks to hand the data to its chart, spectrogram strip, transfer chart, phase
// strip, labels and gauges. Every value and text the screen shows is a member here, so the tests read
// them without a screen.
//
// Threads: the message thread, except the device callback (zeros its outputs, stores the rate).
class RtaProcessing : public juce::AudioIODeviceCallback
{
public:
    // The correction is the process-wide microphone curve; tests hand in their own.
    explicit RtaProcessing (AudioEngine& engine, MicCalibration& correction = MicCalibration::instance());
    ~RtaProcessing() override;

    RtaProcessing (const RtaProcessing&) = delete;
    RtaProcessing& operator= (const RtaProcessing&) = delete;

    static constexpr int numBands = 8;
    using Bands = std::array<float, numBands>;

    // One row of the noise-criterion table: the rating and its limits for the octave bands 63 Hz to
    // 8 kHz, dB SPL.
    struct NcCurve
    {
        int rating;
        Bands limits;
    };

    static const std::array<NcCurve, 11> ncCurves;
    static const Bands bandCentres;

    // The emphasis the chart puts on the biggest difference from the target.
    struct Highlight
    {
        bool shown = false;
        float frequencyHz = 0.0f;
        float levelDb = 0.0f;
        Tone tone = Tone::warning;
        juce::String label;
    };

    // What one quality gauge shows; cleared when shown is false.
    struct GaugeReading
    {
        bool shown = false;
        float fraction = 0.0f;
        juce::String text;
        Tone tone = Tone::quiet;
    };

    //==============================================================================================
    // Analysis state, under the screen's names

    AudioEngine& engine;

    // Written by the device's start notification (the device thread), read by the tick.
    std::atomic<double> sampleRate { 48000.0 };

    float smoothingOctaves = 1.0f / 6.0f;
    bool transferMode = false;
    float micOffsetDb = 0.0f;
    float totalLevelDb = -120.0f;
    bool calibrated = false;
    std::vector<float> currentSpectrum;
    std::vector<float> displaySpectrum;
    bool running = false;
    bool peakHold = false;
    bool averaging = false;
    bool targetShown = true;

    // The stored frames of "5초". "누적" keeps no frames: it holds their running sum and count
    // (averageSum, averageCount), so its tick costs the same after an hour as after a second, and
    // its mean covers the whole run however long it gets.
    std::deque<std::vector<float>> averageHistory;
    int averageCapacity = 150;
    std::vector<float> averageSpectrum;

    std::vector<float> targetOnGrid;
    float quietestLevelDb = 0.0f;
    bool hasQuietest = false;
    std::deque<float> levelHistory;
    float recentLevelDb = -120.0f;
    int ncRating = -1;
    bool hasDeviation = false;
    float deviationDb = 0.0f;
    bool hasBiggest = false;
    float biggestFrequencyHz = 0.0f;
    float biggestDifferenceDb = 0.0f;
    float biggestWidthOctaves = 0.0f;
    juce::String adviceLabel;
    juce::String guideText, guideLink;

    // Whether the signal stood clear of the background noise at the last frame, by the
    // signal-to-noise gauge's own reading (not red). The deviation from the target, the biggest
    // difference, their gauge, EQ advice, the chart's highlight and the guide's next steps are
    // read only then: the spectrum of the car's noise alone is no response to compare or correct.
    // Kept after a stop with the readings it belongs to.
    bool clearOfNoise = false;
    static constexpr float usableSnrDb = 15.0f;     // the gauge turns from red to yellow
    static constexpr float goodSnrDb = 30.0f;       // and to green

    //==============================================================================================
    // Further state the screen shows

    static constexpr int cumulativeCapacity = 100000;   // averageCapacity of "누적"
    static constexpr int levelHistoryLength = 15;

    Bands bandLevels;                     // the latest RTA frame's octave bands (dB SPL when calibrated)
    int ncBoxId = 1;                      // the NC box: 1 "NC: 끔", 2..12 the curves of ncCurves
    juce::String ncLabelText;             // "측정 NC: --" and the other NC result texts
    Highlight highlight;                  // the chart's highlight as last set
    juce::String guideButtonText;         // empty when there is no link
    GaugeReading snrGauge, inputGauge, deviationGauge;
    juce::String calibrateButtonText;     // "보정" or "보정 지우기"
    juce::String calibrationLabelText;
    Tone calibrationLabelTone = Tone::quiet;
    juce::String unitLabel;               // "dBFS" or "dB SPL"

    // The screen's target provider: fills frequencies and levels and returns true when it has a curve.
    std::function<bool (std::vector<float>&, std::vector<float>&)> getTargetCurve;

    //==============================================================================================
    // Operations

    // One timer tick in the current mode.
    void analysisTick();

    // RTA mode: takes the input analyser's newest spectrum; nothing happens before it has one.
    void rtaTick();

    // Steps 2 to 15 of an RTA tick on a per-bin dB spectrum at sampleRate.
    void processRtaFrame (std::vector<float> spectrumDb);

    // Transfer mode: takes the transfer analyser's fresh result; nothing happens without one.
    void transferTick();

    // A transfer result as the tick handles it; an invalid one changes nothing.
    void processTransferResult (const TransferResult& result);

    // The shared fractional-octave smoothing; bin 0 is never changed.
    static void smoothFractionalOctave (std::vector<float>& spectrumDb, double rate, float widthOctaves);

    // Octave-band power sums of a per-bin spectrum at sampleRate, -120 dB where a band has no bins.
    Bands octaveBandLevels (const std::vector<float>& spectrumDb) const;

    // The first curve of ncCurves no band exceeds (strictly), 99 when every curve is exceeded.
    static int ncRatingFor (const Bands& levelsDbSpl);

    // Appends a display frame to the average and refreshes averageSpectrum (step 13).
    void accumulateAverage (const std::vector<float>& frame);

    // Number of frames the average covers.
    std::int64_t averagedFrames() const noexcept;

    // Target deviation, biggest difference, advice and highlight of a 480-point spectrum; none of
    // them while the signal is not clearOfNoise.
    void updateEqAdvice (const std::vector<float>& spectrum);

    // Forgets every RTA reading (spectrum, levels, NC, deviation, advice, average), as when the
    // screen switches to the transfer function, whose results these are not.
    void clearResults();

    // Slot 0 is A, 1 is B.
    void takeSnapshot (int slot);

    // The averaging selector: 0 "빠름", 1 "5초", 2 "누적". Any choice empties the average.
    void setAveragingChoice (int index);

    // The smoothing selector: 0..4 for 1/3, 1/6, 1/12, 1/24 octave and none ("FFT").
    void setSmoothingChoice (int index);

    void setTargetCurve (const std::vector<float>& frequencies, const std::vector<float>& levelsDb);
    void setMicCalibration (bool isCalibrated, float offsetDb);

    // The calibrate button with the reference slider's level.
    void calibratePressed (float referenceLevelDb);

    // Asks getTargetCurve for a curve while there is no target on the grid.
    void fetchTargetIfMissing();

    // The guide row, its link and button text, and the three gauge readings.
    void updateGuide();

    // Starting and stopping a measurement as far as the engine is concerned: in transfer mode the
    // engine's pink noise and its transfer analyser, in RTA mode this device callback. The screen
    // starts and stops its timer around these.
    void startRunning();
    void stopRunning();

    //==============================================================================================
    // Texts

    static juce::String formatFrequency (float hz);
    static juce::String formatSignedDb (float db);

    //==============================================================================================
    // The device callback: adds silence to the engine's output and reports the device's rate.

    void audioDeviceIOCallbackWithContext (const float* const* inputChannelData, int numInputChannels,
                                           float* const* outputChannelData, int numOutputChannels,
                                           int numSamples, const juce::AudioIODeviceCallbackContext& context) override;
    void audioDeviceAboutToStart (juce::AudioIODevice* device) override;
    void audioDeviceStopped() override {}

protected:
    //==============================================================================================
    // Hooks where the screen updates a widget. They do nothing here.

    virtual void currentChanged (const std::vector<float>& /*display*/) {}                          // RtaChart::setCurrent
    virtual void spectrogramColumn (const std::vector<float>& /*display*/) {}                       // SpectrogramStrip::pushColumn
    virtual void octaveBandsChanged (const std::vector<float>& /*limits*/, const std::vector<float>& /*levels*/) {}   // RtaChart::setOctaveBands
    virtual void averageChanged (const std::vector<float>& /*average*/) {}                          // RtaChart::setAverage
    virtual void highlightChanged (const Highlight& /*highlight*/) {}                               // RtaChart::setHighlight
    virtual void snapshotTaken (int /*slot*/, const std::vector<float>& /*spectrum*/) {}            // RtaChart::setSnapshot
    virtual void targetChanged (const std::vector<float>& /*frequencies*/, const std::vector<float>& /*levelsDb*/) {}   // overlay, RtaChart::setTarget (targetOnGrid)
    virtual void ncLabelChanged() {}                                                                 // ncLabel (ncLabelText)
    virtual void calibrationChanged() {}                                                             // button, label, unit, range, peak hold
    virtual void guideChanged() {}                                                                   // guide button, gauges, cards

    // Transfer mode: SpectrumDisplay::setSampleRate and setSpectrum on slot 0 ("H1 Magnitude").
    virtual void transferMagnitudeChanged (const std::vector<float>& /*magnitudeDb*/, double /*rate*/) {}
    // Transfer mode: PhaseCoherenceStrip::setData.
    virtual void phaseChanged (const std::vector<float>& /*phaseDeg*/, const std::vector<float>& /*coherence*/, double /*rate*/) {}
    // Transfer mode snapshot: slot 3 (A, "Snap A") or 4 (B, "Snap B") of the transfer chart.
    virtual void transferSnapshotTaken (int /*displaySlot*/, const std::vector<float>& /*spectrum*/,
                                        juce::uint32 /*colour*/, const juce::String& /*label*/) {}

private:
    void clearAverage();
    void setHighlight (Highlight h);
    void updateNc (const Bands& levels);
    Bands octaveBandLevels (const std::vector<double>& powerSums, std::size_t bins) const;

    MicCalibration& correction;

    // "누적" only: the sum of every frame's dB values in double (a float sum of a hundred thousand
    // frames would lose the last frames' tenths of a dB), and how many frames went in.
    std::vector<double> averageSum;
    std::int64_t averageCount = 0;
    bool callbackAdded = false;
    std::vector<float> scratch;
    // Transfer mode's frame and its phase, kept between ticks so that a frame maps no fresh memory.
    TransferResult transferResult;
    std::vector<float> transferPhase;
    std::vector<double> powerSums;   // of the frame being processed, kept for the next frame's
};
