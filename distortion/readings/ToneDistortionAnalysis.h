#pragma once

#include <juce_core/juce_core.h>

#include <vector>

// The tone distortion screen's arithmetic without GUI: the spectrum of the newest half second, the
// band amplitude around a frequency, THD of one tone (harmonics 2 to 10), SMPTE-style IMD of two
// tones (sidebands of orders 1 to 4 around the high tone) and the result line.
namespace ToneDistortion
{
    // A fundamental or carrier below this reads as no signal: its ratios would be noise over zero.
    constexpr float signalFloor = 1.0e-9f;

    enum class Mode : int { thd = 0, imd = 1 };

    // One bar of the display: a harmonic (order 2..10 at its frequency) or an intermodulation order
    // (1..4 at its upper sideband's frequency). Plain record of five 4-byte values.
    struct Bar
    {
        int order = 0;
        float hz = 0.0f;
        float amplitude = 0.0f;     // linear, on the fundamental's scale
        float levelDb = 0.0f;       // relative to the fundamental
        float percent = 0.0f;       // of the fundamental
    };

    // What a measurement found. noSignal: the fundamental (carrier) is below the floor, nothing to
    // compare with. noHarmonic: the tone stands but no harmonic (no sideband) lies inside the band
    // the rate can hold. Both carry 0 % and no bars, and must not read as a perfect result.
    enum class Outcome { measured, noSignal, noHarmonic };

    struct Result
    {
        float percent = 0.0f;
        std::vector<Bar> bars;
        Outcome outcome = Outcome::noSignal;
    };

    // Hann-windowed, zero-padded to the next power of two and transformed; magnitudes scaled by
    // 2 / (samples), so a sine of amplitude a spreads 0.5 a over its bins' root sum of squares.
    struct Spectrum
    {
        std::vector<float> magnitudes;   // bins 0 .. N/2
        int fftSize = 0;                 // N
        float binWidth = 0.0f;           // sample rate / N, in float
    };

    Spectrum computeSpectrum (const std::vector<float>& samples, double sampleRate);

    // Root sum of squares of the bins within 0.5 % of f (at least 2 bins either side of the nearest
    // bin, never bin 0, never past N/2). 0 for an empty band.
    float bandAmplitude (const Spectrum& spectrum, float hz);

    // The band's first and last bin, as bandAmplitude sums it (first > last: empty).
    struct Bins
    {
        int first = 1, last = 0;
    };

    Bins bandBins (const Spectrum& spectrum, float hz);

    Result measureThd (const Spectrum& spectrum, float f1, double sampleRate);
    Result measureImd (const Spectrum& spectrum, float f1, float f2, double sampleRate);

    // Amplitude of the level box's item (clamped to 1..4): 0.5, 0.25, 0.125, 0.063.
    float amplitudeForLevelItem (int item);

    // "THD = 1.252%  |  -38.1 dB" (IMD: "IMD(SMPTE) = ..."), or the Korean text of a result that
    // has no number to show.
    juce::String resultText (Mode mode, const Result& result);

    // The two texts for results without a number.
    juce::String noSignalText();
    juce::String noHarmonicText (Mode mode);
}
