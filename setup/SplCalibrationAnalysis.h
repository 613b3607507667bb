#pragma once

#include <juce_core/juce_core.h>

#include <cstddef>
#include <optional>

// Deciding whether the microphone input measured right now may become the microphone's SPL
// calibration, and the offset it gives: dB SPL = dBFS + offset, offset = calibrator level − input RMS.
//
// A stored offset is trusted by every screen that shows absolute SPL, so it is refused rather than
// stored whenever the measurement cannot be the calibrator: nothing measured, the program's own test
// signal on the outputs, an input under the floor, an input that is no calibrator's steady tone, or
// an offset the settings would not keep.
namespace SplCalibrationAnalysis
{
    //==============================================================================================
    // Whether the measured input is a calibrator at all. A calibrator is one steady tone. Background
    // noise, speech or music is not, and an offset taken from it is tens of dB wrong with nothing to
    // show it (a quiet car's noise at -70 dBFS, taken for 94 dB SPL, would store +164 dB).

    // At least this share of the input's energy lies in the third of an octave around its strongest
    // frequency. A calibrator 15 dB over the background passes; noise alone, or a tone under it,
    // does not.
    constexpr double minToneShare = 0.9;

    // The levels of the window's slices of toneSliceSeconds lie within this of each other. A
    // calibrator holds its level to about a tenth of a dB once it runs; a level that steps within
    // the window (the calibrator pushed on or switched on while it was measured, a tone fading) is
    // not one level to calibrate to.
    constexpr double maxToneSpreadDb = 1.0;
    constexpr double toneSliceSeconds = 0.05;

    // The strongest frequency is sought from here up. Calibrators sound at 250 Hz or 1 kHz; below
    // this lie only an interface's DC offset and drift, which are no tone.
    constexpr double minToneHz = 20.0;

    enum class Tone
    {
        steady,     // one steady tone: a calibrator
        none,       // the energy is not in one narrow band (noise, several tones, nothing at all)
        unsteady    // one tone, but its level moves
    };

    struct ToneCheck
    {
        Tone tone = Tone::none;
        double frequencyHz = 0.0;     // the strongest frequency
        double bandShare = 0.0;       // share of the energy within a third of an octave around it, 0..1
        double levelSpreadDb = 0.0;   // loudest slice minus quietest slice
    };

    // samples: the window whose RMS is the input level to calibrate with, in time order (oldest
    // first), recorded at sampleRate. Fewer than two slices cannot show a steady level: Tone::none.
    ToneCheck checkCalibratorTone (const float* samples, std::size_t numSamples, double sampleRate);

    //==============================================================================================
    // An input under this RMS (dBFS) is the interface's own noise, not a calibrator.
    constexpr float inputFloorDb = -80.0f;

    // Exactly the range ReferenceLevels clamps micCalOffset to when it reads its file: an offset
    // outside it would silently become another one at the next start.
    constexpr float minOffsetDb = -60.0f;
    constexpr float maxOffsetDb = 200.0f;

    // Input that stops arriving for longer than this no longer describes what the microphone hears
    // (a device that stopped or went away).
    constexpr juce::uint32 staleInputMs = 500;

    enum class Outcome
    {
        calibrated,
        referencePlaying,   // the pink reference is on the outputs: the microphone would measure it
        monitorOff,         // the screen does not measure the input at all
        noInput,            // measuring, but no input block arrived lately (no device, no input, stopped)
        stillMeasuring,     // less than the whole RMS window measured since the measurement started
        inputTooLow,        // under inputFloorDb (or not a number)
        noCalibratorTone,   // the input is not one tone (Tone::none)
        calibratorUnsteady, // one tone whose level moves (Tone::unsteady)
        offsetOutOfRange    // the offset would not survive the settings' reading range
    };

    // What the screen knows at the moment the user asks to calibrate.
    struct Measurement
    {
        bool callbackActive = false;
        bool referencePlaying = false;
        bool inputArriving = false;   // an input block arrived within staleInputMs
        bool windowFull = false;      // the RMS window holds a whole window of input
        float inputRmsDb = -120.0f;

        // checkCalibratorTone over the same window. Left empty by a caller that keeps no samples,
        // which skips the check.
        std::optional<ToneCheck> tone;
    };

    struct Result
    {
        Outcome outcome = Outcome::monitorOff;
        float offsetDb = 0.0f;        // calibrator − input RMS; meaningful for calibrated and offsetOutOfRange
        ToneCheck tone;               // the measurement's tone check, when it had one
    };

    // The checks in the order a user would fix them: stop the reference, switch the monitor on, get
    // input flowing, wait for a full window, raise the input, put the calibrator on and let it
    // settle, then the range of the result.
    Result evaluate (const Measurement& measurement, float calibratorDbSpl);

    // The status line for the user (Korean).
    juce::String statusText (const Result& result, float calibratorDbSpl);
}
