#pragma once

#include <juce_core/juce_core.h>

// Deciding whether the microphone input measured right now may become the microphone's SPL
// calibration, and the offset it gives: dB SPL = dBFS + offset, offset = calibrator level − input RMS.
//
// A stored offset is trusted by every screen that shows absolute SPL, so it is refused rather than
// stored whenever the measurement cannot be the calibrator: nothing measured, the program's own test
// signal on the outputs, an input under the floor, or an offset the settings would not keep.
namespace SplCalibration
{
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
    };

    struct Result
    {
        Outcome outcome = Outcome::monitorOff;
        float offsetDb = 0.0f;        // calibrator − input RMS; meaningful for calibrated and offsetOutOfRange
    };

    // The checks in the order a user would fix them: stop the reference, switch the monitor on, get
    // input flowing, wait for a full window, raise the input, then the range of the result.
    Result evaluate (const Measurement& measurement, float calibratorDbSpl);

    // The status line for the user (Korean).
    juce::String statusText (const Result& result, float calibratorDbSpl);
}
