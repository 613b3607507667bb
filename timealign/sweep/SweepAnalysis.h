#pragma once

#include "core/LogSweep.h"

#include <vector>

// What one sweep capture says: the impulse response by deconvolution, its arrival time, its
// signal-to-noise ratio overall and per octave, the level advice and, for a channel (not for the
// loopback calibration), the windowed impulse, polarity and clarity, and the magnitude and phase
// that are stored. Pure computation on the caller's thread; the interface's latency is the
// caller's to take off (rawDelayMs is the whole path).
namespace SweepAnalysis
{
    // Fixed values of the measurement.
    inline constexpr double startHz = 20.0;
    inline constexpr double endHz = 20000.0;
    inline constexpr float playbackAmplitude = 0.7f;
    inline constexpr double preRollSeconds = 0.3;
    inline constexpr double tailSeconds = 0.5;
    inline constexpr float overloadThreshold = 0.891f;     // about -1 dBFS, on the absolute sample
    inline constexpr float noisyBandSnrDb = 15.0f;          // a band below this is named in the hint

    // A take with no usable signal is refused: an SNR at or below badSnrDb (the SNR gauge's red
    // range), or a peak that does not stand clearPeakDb above the deconvolution's noise. Noise alone
    // (a silent path, a dead input) still reads an SNR of about 21 dB, since the SNR sums the
    // energy of 2.5 ms around the largest sample; but that sample is only the largest of a noise
    // that spreads over the whole response, about 14 dB above its level for any sweep length,
    // where a path no louder than the noise stands some 30 dB above it (what the sweep gains).
    inline constexpr float badSnrDb = 5.0f;
    inline constexpr float clearPeakDb = 20.0f;

    // int(0.3 * sampleRate): silence before the sweep, and the noise the SNR is measured against.
    int preRollSamples (double sampleRate);

    // int((durationMs / 1000 + 0.5) * sampleRate) + int(0.3 * sampleRate).
    int captureLength (double sampleRate, int durationMs);

    struct Result
    {
        // False when the recording is shorter than the pre-roll plus the sweep, or cannot be
        // deconvolved (empty sweep, values that are not finite); nothing else is set then.
        bool valid = false;

        int fftSize = 0;                    // N: smallest power of two >= sweep + recording - 1
        int peakIndex = 0;                  // w: first largest |c| of the deconvolution
        double peakPosition = 0.0;          // p: w refined by a parabola through |c|
        float rawDelayMs = 0.0f;            // (p - (L - 1) - preRoll) / sampleRate, ms
        float snrDb = 0.0f;                 // -20 .. 120
        std::vector<float> bandSnrDb;       // one per snrBandCentres
        float inputPeak = 0.0f;             // largest absolute recorded sample
        bool clipped = false;               // inputPeak above overloadThreshold
        LevelAdvice advice;                 // direction +1 only: the output is too low (never when clipped)
        // |c| at the peak over the deconvolution's noise level, dB: 1.4826 x the median |c| (a
        // normal noise's level) where the inverse filter overlaps the recording whole. 0 for a
        // response of nothing but zeros, 200 for a peak over a noise of exactly zero.
        float peakProminenceDb = 0.0f;

        // Set only when the channel result is asked for.
        std::vector<float> ir;              // window, largest |sample| scaled to 1
        float peakTimeMs = 0.0f;            // (p - window start) / sampleRate, ms
        bool polarityPositive = true;
        float clarity = 0.0f;
        std::vector<float> magnitudeDb;     // N/2 + 1 bins, microphone correction applied, 0 dB at 1 kHz
        std::vector<float> phaseDeg;        // N/2 + 1 bins, referred to the peak
        // What the normalisations took away (the 1 kHz level and the window's peak), referred to
        // 48 kHz: magnitudeDb + levelDb is the response as recorded, the same for the same path at
        // any rate and sweep length, and a path 6 dB quieter reads 6 dB less. A unity path (the
        // sweep at the playback amplitude straight into the input) reads
        // 20 log10 (0.7 x 48000 / (4 x 20 Hz x ln 1000)) = 35.68 dB. Exported as
        // Session::Measurement::levelDb.
        float levelDb = 0.0f;
    };

    // Whether the take carries a signal to measure: an SNR above badSnrDb and a peak at least
    // clearPeakDb clear of the noise. A valid result only.
    bool hasUsableSignal (const Result& r);

    // recording: the capture (pre-roll, sweep, tail) as recorded; sweep: what was played, before the
    // playback amplitude; preRoll: samples of silence before the sweep. With channelResult false
    // (the loopback calibration) only the delay, the SNRs, the peak and the advice are computed.
    Result analyse (const std::vector<float>& recording, const SweepSignal& sweep, int preRoll, bool channelResult);

    // The peak's sub-sample position: the index moved to the vertex of the parabola through |c|
    // there and at its two neighbours; the index itself at either end of c or when the three lie
    // on a line.
    double refinedPeakPosition (const std::vector<float>& c, int peakIndex);

    // 1 - (largest opposite-sign sample from 1 ms before to 2 ms after the peak) / |peak sample|;
    // samples of value 0 count as opposite to a positive peak. 0 for a peak of (nearly) zero or an
    // index outside the response. The polarity counts as certain above 0.25.
    float peakClarity (const std::vector<float>& ir, int peakIndex, double sampleRate);

    // The shared fractional-octave smoothing of a magnitude over FFT bins (width in octaves; bin 0
    // takes bin 1's value).
    void smoothFractionalOctave (std::vector<float>& magnitudeDb, double widthOctaves);
}
