#include "timealign/sweep/SweepAnalysis.h"

#include "core/FractionalOctaveSmoothing.h"
#include "core/MicCalibration.h"
#include "core/PhaseAnalysis.h"
#include "core/SpectrumPolar.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <algorithm>
#include <cmath>

namespace
{
    constexpr double pi = 3.14159265358979323846;

    // int(seconds * sampleRate) for the window lengths of the analysis.
    int samplesIn (double seconds, double sampleRate)
    {
        return static_cast<int> (seconds * sampleRate);
    }

    int orderOf (std::size_t size)
    {
        int order = 0;
        while ((std::size_t { 1 } << order) < size)
            ++order;
        return order;
    }

    float largestMagnitude (const std::vector<float>& x)
    {
        if (x.empty())
            return 0.0f;

        const auto range = juce::FloatVectorOperations::findMinAndMax (x.data(), static_cast<int> (x.size()));
        return std::max (-range.getStart(), range.getEnd());
    }

    // The channel's part of the result: the window around the peak, its polarity and clarity, and
    // the magnitude and phase of the faded window on the deconvolution's own bins.
    void describeChannel (SweepAnalysis::Result& r, const std::vector<float>& c, double sampleRate)
    {
        const auto size = c.size();
        const auto before = static_cast<std::size_t> (samplesIn (0.005, sampleRate));
        const auto after = static_cast<std::size_t> (samplesIn (0.25, sampleRate));
        const auto w = static_cast<std::size_t> (r.peakIndex);
        const auto start = w > before ? w - before : 0;
        const auto end = std::min (w + after, size);

        r.ir.assign (c.begin() + static_cast<std::ptrdiff_t> (start), c.begin() + static_cast<std::ptrdiff_t> (end));
        const auto n = r.ir.size();
        const auto peak = w - start;

        r.polarityPositive = r.ir[peak] >= 0.0f;
        r.clarity = SweepAnalysis::peakClarity (r.ir, static_cast<int> (peak), sampleRate);

        // w is the largest |c| of the whole deconvolution, so the window's largest magnitude is its
        // peak. Dividing (not multiplying by a reciprocal) makes the peak exactly +-1.
        // A response without any sample (nothing was recorded) is left as it is, scale 1.
        const float scale = std::abs (r.ir[peak]) > 0.0f ? std::abs (r.ir[peak]) : 1.0f;
        for (auto& v : r.ir)
            v /= scale;

        r.peakTimeMs = static_cast<float> ((r.peakPosition - static_cast<double> (start)) * 1000.0 / sampleRate);

        // The window's ends are faded so its own edges do not ripple the spectrum: in over at most
        // the 5 ms before the peak, out over at most a sixteenth of a second.
        const auto order = orderOf (size);
        const AlignedFloats spectrum (2 * size);
        std::copy (r.ir.begin(), r.ir.end(), spectrum.get());

        const auto fadeIn = std::min (n / 8, before);
        for (std::size_t j = 0; j < fadeIn; ++j)
            spectrum[j] *= static_cast<float> (0.5 * (1.0 - std::cos (pi * static_cast<double> (j) / static_cast<double> (fadeIn))));

        const auto fadeOut = std::min (n / 4, after / 4);
        for (std::size_t j = 0; j < fadeOut; ++j)
            spectrum[n - fadeOut + j] *= static_cast<float> (0.5 * (1.0 + std::cos (pi * static_cast<double> (j) / static_cast<double> (fadeOut))));

        forwardRealSpectrum (spectrum.get(), n, order, spectrum.get());

        const auto bins = size / 2 + 1;
        r.magnitudeDb.resize (bins);
        r.phaseDeg.resize (bins);

        levelsAndAngles (spectrum.get(), bins, r.magnitudeDb.data(), r.phaseDeg.data());

        applyDelayToPhase (r.phaseDeg, sampleRate, static_cast<double> (r.peakTimeMs));
        MicCalibration::instance().applyToSpectrum (r.magnitudeDb, sampleRate);

        const auto half = static_cast<double> (std::max<std::size_t> (1, size / 2));
        const auto k1 = static_cast<std::size_t> (std::clamp (std::floor (1000.0 / (sampleRate / 2.0 / half)), 0.0,
                                                               static_cast<double> (size / 2)));
        const float reference = r.magnitudeDb[k1];
        for (auto& v : r.magnitudeDb)
            v -= reference;

        // Both normalisations undone: the 1 kHz level and the window's peak put back give the
        // deconvolved response as recorded. Within the sweep's band that response reads
        // g x A x fs / (4 f1 ln (f2 / f1)) for a path of gain g and a sweep of amplitude A from f1
        // to f2: proportional to the rate (the sweep's energy per hertz grows with fs^2 T, the
        // inverse filter divides by its length fs T), and independent of the sweep's length. Only
        // the rate is referred away, to 48 kHz; measured through a unity path at 44.1, 48 and
        // 96 kHz with 0.5 to 4 s sweeps it read 35.678 dB within 0.001 dB, as the formula gives.
        r.levelDb = static_cast<float> (static_cast<double> (reference) + 20.0 * std::log10 (static_cast<double> (scale))
                                        - 20.0 * std::log10 (sampleRate / 48000.0));
    }
}

namespace SweepAnalysis
{
    int preRollSamples (double sampleRate)
    {
        return samplesIn (preRollSeconds, sampleRate);
    }

    int captureLength (double sampleRate, int durationMs)
    {
        return samplesIn (static_cast<double> (durationMs) / 1000.0 + tailSeconds, sampleRate) + preRollSamples (sampleRate);
    }

    double refinedPeakPosition (const std::vector<float>& c, int peakIndex)
    {
        const auto w = static_cast<std::size_t> (peakIndex);
        if (peakIndex <= 0 || w + 1 >= c.size())
            return static_cast<double> (peakIndex);

        const auto a = static_cast<double> (std::abs (c[w - 1]));
        const auto b = static_cast<double> (std::abs (c[w]));
        const auto e = static_cast<double> (std::abs (c[w + 1]));
        const auto d = a - 2.0 * b + e;

        return std::abs (d) > 1e-12 ? static_cast<double> (peakIndex) + 0.5 * (a - e) / d : static_cast<double> (peakIndex);
    }

    float peakClarity (const std::vector<float>& ir, int peakIndex, double sampleRate)
    {
        if (peakIndex < 0 || static_cast<std::size_t> (peakIndex) >= ir.size())
            return 0.0f;

        const float q = ir[static_cast<std::size_t> (peakIndex)];
        const auto first = static_cast<std::size_t> (std::max (0, peakIndex - samplesIn (0.001, sampleRate)));
        const auto last = std::min (static_cast<std::size_t> (peakIndex + samplesIn (0.002, sampleRate)), ir.size());

        float opposite = 0.0f;
        for (auto i = first; i < last; ++i)
        {
            const float v = ir[i];
            if (q > 0.0f ? v <= 0.0f : v > 0.0f)
                opposite = std::max (opposite, std::abs (v));
        }

        const float magnitude = std::abs (q);
        return static_cast<double> (magnitude) > 1e-12 ? 1.0f - opposite / magnitude : 0.0f;
    }

    Result analyse (const std::vector<float>& recording, const SweepSignal& sweep, int preRoll, bool channelResult)
    {
        Result r;
        const auto length = sweep.sweep.size();
        const double sampleRate = sweep.sampleRate;

        if (length == 0 || sweep.inverse.size() != length || preRoll < 0 || ! (sampleRate > 0.0)
            || recording.size() < length + static_cast<std::size_t> (preRoll))
            return r;

        const std::vector<float> noise (recording.begin(), recording.begin() + preRoll);
        auto deconvolution = deconvolveWithSnr (recording, sweep, noise);
        const auto& ir = deconvolution.response;
        if (! ir.valid)
            return r;

        const auto& c = ir.samples;
        r.fftSize = static_cast<int> (c.size());
        r.peakIndex = ir.peakIndex;
        r.peakPosition = refinedPeakPosition (c, ir.peakIndex);

        const auto last = length >= 2 ? static_cast<double> (length - 1) : 0.0;
        r.rawDelayMs = static_cast<float> ((r.peakPosition - last - static_cast<double> (preRoll)) * 1000.0 / sampleRate);

        r.snrDb = deconvolution.snrDb;
        r.bandSnrDb = std::move (deconvolution.bandSnrDb);

        r.inputPeak = largestMagnitude (recording);
        r.clipped = r.inputPeak > overloadThreshold;

        // An overload is reported as such; the advice here is only ever to raise a weak output.
        if (const auto advice = recordingLevelAdvice (r.inputPeak, r.snrDb); advice.direction > 0)
            r.advice = advice;

        if (channelResult)
            describeChannel (r, c, sampleRate);

        r.valid = true;
        return r;
    }

    void smoothFractionalOctave (std::vector<float>& magnitudeDb, double widthOctaves)
    {
        ::smoothFractionalOctave (magnitudeDb, widthOctaves, SmoothingBinZero::copyBinOne);
    }
}
