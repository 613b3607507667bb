#pragma once

#include <vector>

// The power-average smoothing of a magnitude curve over FFT bins that every screen with a
// smoothing choice shares: bin k (k >= 1) becomes the mean power of the bins from k * 2^(-b/2) to
// k * 2^(b/2) (indices floored, kept within 1 .. n - 1), as 10 * log10(mean + 1e-20) in dB. A bin
// whose window holds only itself keeps its value, so the lowest bins stay as measured until the
// width spans a whole bin. Every window reads the unsmoothed values. Bins are spaced evenly from
// 0 Hz, so the bin spacing, and with it the sample rate, cancels out.
//
// The screens differ only in bin 0 (0 Hz, never part of a window): some leave it as it was, the
// others give it bin 1's smoothed value so a curve drawn from 0 Hz has no odd first point.
enum class SmoothingBinZero
{
    keep,
    copyBinOne
};

// Nothing happens for a width of 0 or less (or not a number) or fewer than 4 bins. Allocates nothing
// once the same length has been smoothed on the same thread.
void smoothFractionalOctave (std::vector<float>& magnitudeDb, double widthOctaves, SmoothingBinZero binZero);

// The same with the running power sums of magnitudeDb already made by powerPrefixSums, for callers
// that read other sums of the same bins (band levels, a total).
void smoothFractionalOctave (std::vector<float>& magnitudeDb, double widthOctaves, SmoothingBinZero binZero,
                             const std::vector<double>& prefix);

// prefix[0] = 0, prefix[k + 1] = prefix[k] + 10^(magnitudeDb[k] / 10), summed in double (the powers
// from FastConversions, within 4e-7 of the exact ones); resized to magnitudeDb.size() + 1.
void powerPrefixSums (const std::vector<float>& magnitudeDb, std::vector<double>& prefix);
