#pragma once

#include <vector>

// The real-time analyser's display grid: 480 points from 20 Hz to 20 kHz, evenly spaced in log
// frequency. Every trace of the analyser's chart holds one level per grid point, so data is brought
// onto the grid once, when it arrives, and drawing never resamples.
namespace RtaGrid
{
    inline constexpr int numPoints = 480;

    // The frequency of grid point i (0..479), Hz. Computed in single precision, as the traces are.
    float frequency (int i);

    // An FFT spectrum of n bins (bin 0 at 0 Hz, bin n - 1 at half the sample rate) on the grid,
    // linear between neighbouring bins. Empty for fewer than 4 bins or a rate that is not positive.
    std::vector<float> fromBins (const std::vector<float>& binsDb, double sampleRate);

    // A curve sampled at ascending frequencies on the grid, linear in log frequency between its
    // points, its end values held beyond its ends. Empty when it has fewer than two points (the
    // shorter of the two vectors counts).
    std::vector<float> fromCurve (const std::vector<float>& freqsHz, const std::vector<float>& db);
}
