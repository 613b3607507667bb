#pragma once

#include <cstddef>
#include <vector>

// Preparing phase curves of measured transfer functions for display: adding the linear phase of a
// delay, fractional-octave smoothing on the unit circle, and splitting a phase into its minimum-phase
// part (from the magnitude, through the cepstrum) and the excess part, whose slope is an excess group
// delay. Pure functions, called on the message thread.
//
// Phase curves are degrees per FFT bin, bins spanning 0 Hz to fs/2 evenly (n values: spacing
// (fs/2)/(n - 1)), wrapped to [-180, 180).

struct PhaseSplit
{
    std::vector<float> minimumPhaseDeg; // wrapped
    std::vector<float> excessPhaseDeg;  // measured minus minimum, wrapped
    std::vector<float> excessDelayMs;   // group delay of the excess phase per bin
    float medianExcessDelayMs = 0.0f;   // over 200 Hz..5 kHz; 0 when no bin lies there
    bool valid = false;
};

// Wraps to [-180, 180); 180 itself becomes -180.
float wrapPhaseDegrees (float degrees);

// Adds the phase lead of a delay, 360 * f * delay, to every bin and wraps. A positive delay cancels
// the lag of an arrival that late; a negative one puts it back. Nothing happens with fewer than two
// values or a rate that is not positive.
void applyDelayToPhase (std::vector<float>& phaseDeg, double sampleRate, double delayMs);

// Smooths over widthOctaves (for example 1/6) by averaging unit phasors, so curves are averaged
// across the +-180 seam rather than through zero. With a coherence curve each bin it covers is
// weighted by its coherence clamped to 0..1 (bins it does not cover weigh 1); a bin whose
// neighbourhood has no weight at all keeps its value. Nothing happens for a width of 0 or less,
// fewer than 4 values or a rate that is not positive.
void smoothPhaseFractionalOctave (std::vector<float>& phaseDeg, double sampleRate, float widthOctaves,
                                  const std::vector<float>& coherence = {});

// Builds, for the calling thread, the tables that smoothing a transfer of this many bins at this
// width keeps between calls (smoothFractionalOctave's of the level at widthOctaves, the phase
// smoothing's above at the same width in float). A
// screen calls it where it is made, on the thread that will smooth: its first result then costs what
// later ones do, not the millisecond and more of building them.
void prepareTransferSmoothing (std::size_t bins, double widthOctaves);

// Minimum phase in radians per bin for a magnitude curve in dB (same bin layout). Levels more than
// 320 dB below the maximum, and levels that are not finite, count as that floor. Empty for three
// bins or fewer, or when no level is finite.
std::vector<float> minimumPhaseFromMagnitude (const std::vector<float>& magnitudeDb);

// Not valid (all empty) with fewer than 8 bins, curves of different length, a rate that is not
// positive, or a magnitude without a finite level.
PhaseSplit splitMinimumExcessPhase (const std::vector<float>& magnitudeDb, const std::vector<float>& phaseDeg,
                                    double sampleRate);
