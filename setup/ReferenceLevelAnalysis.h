#pragma once

#include "core/Tone.h"

#include <juce_core/juce_core.h>

// What the reference-level screen tells the user, decided from plain values: the input readout, how
// to set the audio interface's input gain, how far to turn the head unit while the reference plays,
// and the screen's smaller rules (the reference gain, the clipping warning, the calibrator choice,
// the calibration and correction-file lines). No GUI and no device: the screen's cards only show
// what these return.
namespace ReferenceLevelAnalysis
{
    // How a line is coloured; the screen maps it onto its palette.
    using Tone = ::Tone;

    struct Line
    {
        juce::String text;
        Tone tone = Tone::quiet;
    };

    // The audio device as the screen finds it.
    enum class Device
    {
        running,
        none,      // no device open (none chosen, none could be opened)
        stopped    // the device stopped or failed by itself
    };

    // The measurement input at one moment.
    struct Input
    {
        bool measuring = false;   // the screen's audio callback is registered
        float rmsDb = -120.0f;    // half-second RMS, dBFS
        float peakDb = -120.0f;   // held block peak, dBFS
        bool clipped = false;     // full scale reached since the measurement started
        Device device = Device::running;

        // Whether the numbers are a reading at all: on a device that is gone they are the last ones
        // it delivered, which must not pass for the present.
        bool hasReading() const noexcept { return measuring && device == Device::running; }
    };

    // Why the reference signal or the microphone monitor cannot start on this device; empty when
    // they can. Nothing would play or be measured, and a screen that looked as if it did would be
    // believed.
    juce::String startRefusal (Device device);

    // The microphone's SPL calibration: dB SPL = dBFS + offsetDb once calibrated.
    struct Calibration
    {
        bool calibrated = false;
        float offsetDb = 0.0f;
    };

    //==============================================================================================
    // The readout beside the monitor button: RMS and held peak, the level in dB SPL once calibrated,
    // and the clipping mark.
    Line inputLevel (const Input& input, const Calibration& calibration);

    // Setting the interface's input gain so that the microphone records at the target level. The
    // checks run in the order a user fixes them: switch the monitor on, get a signal at all, stop the
    // clipping, then move towards the target.
    enum class GainAdvice
    {
        monitorOff,
        noDevice,   // measuring, but the device is gone (Input::hasReading)
        noSignal,   // under SplCalibrationAnalysis::inputFloorDb (or not a number)
        clipping,
        onTarget,   // within gainToleranceDb of the target
        raise,
        lower
    };

    constexpr float gainToleranceDb = 1.5f;

    GainAdvice adviseInputGain (const Input& input, float targetDb);
    Line inputGainText (GainAdvice advice, const Input& input, float targetDb);

    // Turning the head unit's volume while the pink reference plays until the microphone measures the
    // target SPL at the listening position. That needs a calibrated microphone and a signal on it.
    enum class VolumeAdvice
    {
        referenceNotPlayed,   // not played yet on this visit: nothing was stopped
        referenceStopped,
        noDevice,   // playing, but the device is gone
        uncalibrated,
        noSignal,   // under SplCalibrationAnalysis::inputFloorDb (or not a number)
        onTarget,   // within volumeToleranceDb of the target
        raise,
        lower
    };

    constexpr float volumeToleranceDb = 1.0f;

    VolumeAdvice adviseVolume (bool referencePlaying, const Input& input, const Calibration& calibration,
                               float targetSpl);
    Line volumeText (VolumeAdvice advice, double outputRefDb, const Input& input, const Calibration& calibration,
                     float targetSpl);

    //==============================================================================================
    // The engine gain that plays the pink reference at outputRefDb RMS, given the generator's own RMS
    // at gain 1; silence for a difference of -100 dB or less.
    float referenceGain (double outputRefDb, float pinkRmsDb);

    // Pink noise peaks about 12 dB over its RMS: above -12 dBFS its peaks may clip.
    bool peakMayClip (double outputRefDb);

    // The calibrator choice for a level: 1 for 94 dB SPL, 2 for 114 (each within 0.01), else 3 ("직접
    // 입력", a level typed by hand).
    int calibratorItem (double calibratorDbSpl);

    // The calibration line under the calibrate button.
    Line calibrationStatus (const Calibration& calibration);

    // What the correction file gave, as the correction reports it.
    struct CorrectionFile
    {
        bool loaded = false;
        juce::String fileName;
        juce::String rangeText;   // point count and frequency range
        bool hasSensitivity = false;
        float sensitivityDb = 0.0f;
    };

    // The line beside the correction file's buttons.
    Line correctionFileInfo (const CorrectionFile& file);
}
