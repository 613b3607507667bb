#pragma once

#include <juce_core/juce_core.h>

#include <functional>
#include <vector>

// Comparing a measured curve with a target or with another measurement, and the output-level slider
// taper. Pure functions, called on the message thread.
//
// A spectrum is one level in dB per FFT bin, bins spanning 0 Hz to fs/2 evenly. A curve is a pair
// of equally long vectors: frequencies in Hz in ascending order, and levels in dB.

struct TargetError
{
    float rmsDb = 0.0f;    // RMS of the differences once the offset is removed
    float offsetDb = 0.0f; // median difference between 200 Hz and 4 kHz
};

// 0 to 100: the spectrum against the target at 61 points from 100 Hz to 10 kHz, both referenced to
// their own level at 1 kHz (so neither the playback level nor a calibration offset changes it).
// 12 dB RMS or more scores 0, 6 dB scores 50. An empty spectrum, a sample rate that is not positive
// or a missing target function scores 0.
float targetMatchScore (const std::vector<float>& spectrumDb, double sampleRate,
                        const std::function<float (float)>& targetDbAt);

// Shifts the whole spectrum by the mean third-octave level difference to the reference between
// 200 Hz and 5 kHz. Each spectrum is read with its own sample rate. Nothing happens when either has
// fewer than 8 bins or either rate is not positive.
void alignToReferenceLevel (std::vector<float>& spectrumDb, double sampleRate,
                            const std::vector<float>& referenceDb, double referenceSampleRate);

// The shape of what the car does to the played signal, from two spectra of the same bins: the
// microphone less the reference (the generated signal, smoothed and averaged the same way), bin by
// bin. Pink noise falls 3 dB per octave in every bin, and a score of the microphone alone would take
// that slope for the car's. Without a reference of the same length there is nothing to remove: the
// microphone is returned unchanged.
std::vector<float> transferShapeDb (const std::vector<float>& microphoneDb, const std::vector<float>& referenceDb);

// Level error of a measured curve against a target between lo and hi, after removing their median
// level difference (in 1/24-octave steps, the measured curve power-averaged over 1/6 octave).
// An empty target counts as 0 dB everywhere. {0, 0} when the measured curve has fewer than 4 points
// or unequal vectors, or when there is nothing to step (lo > hi, lo not positive, a bound not finite).
TargetError measureTargetError (const std::vector<float>& measuredHz, const std::vector<float>& measuredDb,
                                const std::vector<float>& targetHz, const std::vector<float>& targetDb,
                                float loHz, float hiHz);

// Power mean of the curve's points within f * 2^(+-halfWidthOctaves) (the band spans twice the
// half-width). With fewer than two points in the band the curve is interpolated at f instead.
// 0 for an empty curve or unequal vectors.
float averageLevelInBand (const std::vector<float>& freqsHz, const std::vector<float>& levelsDb,
                          float centreHz, float halfWidthOctaves);

// The curve's level at f: linear between neighbours, the end values outside. 0 for an empty curve
// or unequal vectors.
float interpolateLinear (const std::vector<float>& freqsHz, const std::vector<float>& levelsDb, float hz);

// Reads one curve many times by the rules of interpolateLinear and averageLevelInBand, in double
// precision: for a fit that reads a measured curve (often one point per FFT bin) on a grid of bands.
// Each point's power 10^(dB/10) is computed once, when a band first reaches it, however many bands
// contain it. The reader refers to the vectors, which must outlive it.
class CurveReader
{
public:
    CurveReader (const std::vector<float>& freqsHz, const std::vector<float>& levelsDb);

    // As interpolateLinear.
    double levelAt (double hz) const;

    // As averageLevelInBand.
    double averageLevelInBand (double centreHz, double halfWidthOctaves);

private:
    const std::vector<float>& freqs;
    const std::vector<float>& levels;
    std::vector<double> powers; // filled on first use; -1 = not yet
};

// Level slider taper: percent p stands for the linear gain (p/100)^2. Never below -100 dB; percents
// outside 0..100 are clamped.
float percentToDb (double percent);

// Inverse of the taper, clamped to 0..100.
double gainToPercent (double gain);

// "50%  -12.0 dB", or "0%  mute" when the level is -99 dB or lower. The percent is truncated; the
// level has one decimal, halves rounded away from zero.
juce::String formatLevelText (double percent);
