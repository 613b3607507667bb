#pragma once

#include <vector>

// Test-side measurement of one acoustic path, deliberately independent of the program's own
// analysers: the rig must be able to prove the program right, so it cannot share its code.
namespace rig
{
    // Exponential sine sweep from f1 to f2 Hz, with short raised-cosine fades at both ends so the
    // start and stop do not splatter energy outside the band.
    std::vector<float> makeLogSweep (double fs, double seconds, double f1, double f2, float amplitude);

    struct PathEstimate
    {
        double delaySamples = 0.0;  // response relative to reference, fractional
        double gainDb = 0.0;        // mean |H| over the band
        bool inverted = false;      // polarity
        bool valid = false;         // false when there was nothing to measure (empty or silent input)
    };

    // Transfer function H = R·conj(X) / |X|² between a reference (what went in) and a response
    // (what came out), both starting at the same instant. The delay is a weighted least-squares fit
    // of H's unwrapped phase over [fLo, fHi] Hz after removing the integer delay of the
    // cross-correlation peak; gain and polarity are read over the same band.
    PathEstimate estimatePath (const std::vector<float>& reference, const std::vector<float>& response,
                               double fs, double fLo, double fHi);
}
