#pragma once

#include "session/model/DistortionResult.h"
#include "core/LogSweep.h"

#include <cstdint>
#include <vector>

// Harmonic distortion over frequency from one exponential-sweep measurement. Deconvolution puts
// the response of harmonic order k L ln(k) seconds ahead of the linear response (L the sweep's
// time constant, durationSeconds / ln(endHz / startHz)); a Hann window around the linear response
// and around each harmonic response (orders 2 to 10) is transformed, and harmonic k at k f is
// compared with the fundamental at f, twelve frequencies per octave. Free functions without state,
// called on the message thread; every buffer is allocated per call.

// Distortion of the measured system per analysis frequency. The all-zero record when the input
// cannot be analysed: an invalid or empty response; a sweep record whose rate, duration or
// frequencies do not describe a rising sweep; a peak with no response around it; a sweep too
// narrow for its 5th harmonic; or a response so large or so broken (NaN, infinity) that its spectra
// are not finite. When the analysis ran but kept four frequencies or fewer, valid is false and
// tooFewPoints true, with the kept points in the series.
DistortionResult analyseHarmonicDistortion (const ImpulseResponse& response, const SweepSignal& sweep);

// Unnormalised magnitude spectrum (fftSize / 2 + 1 bins) of the Hann-windowed piece
// [max(0, centre - halfWidth), min(centre + halfWidth, length)) of the samples, zero-padded to the
// transform size 2^round(log2 fftSize). Empty when the piece has 8 samples or fewer, or fftSize is
// below 2 or above 2^24. Bins a transform smaller than fftSize cannot produce are 0.
std::vector<float> segmentSpectrum (const std::vector<float>& samples, std::int32_t centre, std::int32_t halfWidth,
                                    std::int32_t fftSize);

// The larger of the two bins bracketing frequency (bin trunc(frequency / binWidth) and the next);
// 0 when that pair is not inside the spectrum, below bin 1, or binWidth is not positive.
float magnitudeAtFrequency (const std::vector<float>& spectrum, double frequency, double binWidth);
