#include "timealign/sweep/SweepAnalysis.h"

#include "core/FractionalOctaveSmoothing.h"
#include "core/MicCalibration.h"
#include "core/PhaseAnalysis.h"
#include "core/RealFft.h"
#include "core/SpectrumPolar.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <complex>
#include <cstring>
#include <memory>
#include <mutex>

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

    // cos (pi j / length) for j below length, kept by the calling thread for the next analysis: a
    // channel's fades take the same few lengths pass after pass, and their cosines one by one cost
    // as much as a tenth of a transform. Valid until the thread's next call.
    const double* halfCosines (std::size_t length)
    {
        struct Table
        {
            std::size_t length = 0;
            std::vector<double> values;
        };

        // A pass asks for four lengths at most: the lead and the tail of the phase window and of
        // the level window.
        thread_local std::array<Table, 4> tables;
        thread_local std::size_t replaced = 0;

        for (const auto& table : tables)
            if (table.length == length)
                return table.values.data();

        auto& table = tables[replaced++ % tables.size()];
        table.length = length;
        table.values.resize (length);

        for (std::size_t j = 0; j < length; ++j)
            table.values[j] = std::cos (pi * static_cast<double> (j) / static_cast<double> (length));

        return table.values.data();
    }

    // Hann fades over a window's ends, so its own edges do not ripple the spectrum: in over the
    // fadeIn samples up to the peak, out over the last fadeOut.
    void fadeEnds (float* x, std::size_t n, std::size_t fadeIn, std::size_t fadeOut)
    {
        const double* const in = halfCosines (fadeIn);
        for (std::size_t j = 0; j < fadeIn; ++j)
            x[j] *= static_cast<float> (0.5 * (1.0 - in[j]));

        const double* const out = halfCosines (fadeOut);
        for (std::size_t j = 0; j < fadeOut; ++j)
            x[n - fadeOut + j] *= static_cast<float> (0.5 * (1.0 + out[j]));
    }

    // The slots of threadScratch this analysis takes (the deconvolution has one of its own). The
    // spectra of a channel's description (its phase window's, the path response's, a level
    // window's) are used one after the other, never two at once, and share one slot; so does the
    // unity path's making, which runs between them. The path slot holds the deconvolution's
    // transform of the response until the path response is made of it, then that response.
    enum ScratchSlot { spectrumSlot = 1, pathSlot };

    // Levels (dB) of bins 0 .. N/2 of x[peak - before .. peak + after), x circular of N = 2^order
    // samples, faded in over all of its lead and out over a quarter of its length after the peak,
    // into levels (resized to the bins).
    void windowedLevels (const float* x, std::size_t peak, std::size_t before, std::size_t after, int order,
                         std::vector<float>& levels)
    {
        const auto size = std::size_t { 1 } << order;
        const auto n = before + after;
        float* const spectrum = threadScratch (spectrumSlot, 2 * size);

        for (std::size_t j = 0; j < n; ++j)
            spectrum[j] = x[(peak + size - before + j) & (size - 1)];

        fadeEnds (spectrum, n, before, after / 4);
        forwardRealSpectrum (spectrum, n, order, spectrum);

        const auto bins = size / 2 + 1;
        levels.resize (bins);
        levelsAndAngles (spectrum, bins, levels.data(), nullptr);
    }

    // The fourth-order Butterworth high-pass at the sweep's start frequency, as the analogue filter
    // reads at hz: minimum phase, so its response lies wholly after time zero.
    std::complex<double> causalHighPass (double hz, double cornerHz)
    {
        // s = jx: s^4 = x^4, s^2 + a s + 1 = (1 - x^2) + j a x. The quotient is written out, as
        // std::complex's operator/ guards against overflow with a library call per bin.
        const double x = hz / cornerHz, x2 = x * x;
        const std::complex<double> d1 (1.0 - x2, 0.76536686473017954 * x), d2 (1.0 - x2, 1.84775906502257351 * x);
        const auto d = d1 * d2;
        const double dd = std::norm (d);
        return dd > 0.0 ? std::conj (d) * (x2 * x2 / dd) : std::complex<double> (1.0, 0.0);
    }

    // The sweep's own deconvolved response H (a unity path without delay) rings at its 20 Hz band
    // edge for tens of milliseconds on both sides of its peak: any window that starts shortly
    // before the peak cuts that ringing, and the cut alone read a flat path up to 3 dB low at 20 Hz
    // and half a decibel from 40 to 100 Hz. So the magnitude is not read off the deconvolution c
    // itself but off g = c / H x B, with B the causal high-pass above: the path's own response
    // through a band edge that rings only after the peak, which the channel's window holds whole.
    // B is taken out again by dividing by B's own response windowed alike, so a flat path reads
    // flat whatever the window. The division is regularised 50 dB under the band's level: above
    // endHz, where the sweep fades out, |H| falls 40 dB within half a kilohertz, and an unbounded
    // division would lift the background noise there by as much into the curve's top octave.
    // Within the band |H|^2 stays 27 dB or more above that floor (14 dB under the band at
    // endHz itself), which costs a flat path 0.03 dB at endHz and under 0.001 dB below 19 kHz.
    struct UnityPath
    {
        AlignedFloats toPath;               // conj(H) / (|H|^2 + regularisation) x B, bins 0 .. N/2 as (re, im)
        float levelAt1kDb = 0.0f;           // |H| at the 1 kHz bin
        std::vector<float> windowedLevels;  // B's response, windowed as a channel's g
    };

    // Bins 0 .. N/2 of X x toPath into out: a deconvolution's transform made into the path's own
    // response through the causal band edge.
    void toPathResponse (const UnityPath& unity, const float* x, float* out, std::size_t size)
    {
        multiplyBins (x, unity.toPath.get(), out, size / 2 + 1);
    }

    // The same floats bit for bit: what the unity path was made of is the same when these are.
    bool sameBits (const std::vector<float>& a, const std::vector<float>& b)
    {
        return a.size() == b.size() && (a.empty() || std::memcmp (a.data(), b.data(), a.size() * sizeof (float)) == 0);
    }

    // The unity path for the last sweep and size asked for, kept for the next channel measured with
    // the same sweep; thread-safe.
    class UnityPaths
    {
    public:
        std::shared_ptr<const UnityPath> get (const SweepSignal& sweep, int order, std::size_t before, std::size_t after)
        {
            {
                const std::lock_guard<std::mutex> guard (lock);
                if (order == lastOrder && before == lastBefore && after == lastAfter && sweep.sampleRate == lastRate
                    && sweep.startHz == lastStartHz && sameBits (sweep.inverse, lastInverse) && sameBits (sweep.sweep, lastSweep))
                    return last;
            }

            // A recording of the sweep alone, as long as makes the deconvolution the channel's size;
            // its response peaks at L - 1, which is then moved to index 0.
            const auto size = std::size_t { 1 } << order;
            const auto length = sweep.sweep.size();
            if (size + 1 < 2 * length || ! (sweep.startHz > 0.0))
                return nullptr;

            std::vector<float> recording (size + 1 - length, 0.0f);
            std::copy (sweep.sweep.begin(), sweep.sweep.end(), recording.begin());

            const auto response = computeImpulseResponse (recording, sweep);
            if (! response.valid || response.samples.size() != size)
                return nullptr;

            const AlignedFloats h (2 * size);
            for (std::size_t j = 0; j < size; ++j)
                h[j] = response.samples[(j + length - 1) % size];
            RealFft::transform (order).forward (h.get());

            const auto bins = size / 2 + 1;
            double largest = 0.0;
            for (std::size_t k = 0; k < bins; ++k)
                largest = std::max (largest, std::norm (std::complex<double> (h[2 * k], h[2 * k + 1])));

            auto unity = std::make_shared<UnityPath>();
            unity->toPath = AlignedFloats (2 * size);
            const AlignedFloats edge (2 * size), samples (size);

            for (std::size_t k = 0; k < bins; ++k)
            {
                const std::complex<double> hk (h[2 * k], h[2 * k + 1]);
                const auto b = causalHighPass (static_cast<double> (k) * sweep.sampleRate / static_cast<double> (size), sweep.startHz);
                const auto f = std::conj (hk) * b * (1.0 / (std::norm (hk) + largest * 1e-5));
                unity->toPath[2 * k] = static_cast<float> (f.real());
                unity->toPath[2 * k + 1] = static_cast<float> (f.imag());
                edge[2 * k] = static_cast<float> (b.real());
                edge[2 * k + 1] = static_cast<float> (b.imag());
            }

            const auto k1 = std::min (bins - 1, static_cast<std::size_t> (std::floor (1000.0 * static_cast<double> (size) / sweep.sampleRate)));
            unity->levelAt1kDb = static_cast<float> (10.0 * std::log10 (std::norm (std::complex<double> (h[2 * k1], h[2 * k1 + 1])) + 1e-30));

            RealFft::transform (order).inverse (edge.get(), samples.get());
            windowedLevels (samples.get(), 0, before, after, order, unity->windowedLevels);

            std::shared_ptr<const UnityPath> result = std::move (unity);
            const std::lock_guard<std::mutex> guard (lock);
            lastSweep = sweep.sweep;
            lastInverse = sweep.inverse;
            lastRate = sweep.sampleRate;
            lastStartHz = sweep.startHz;
            lastOrder = order;
            lastBefore = before;
            lastAfter = after;
            last = result;
            return result;
        }

    private:
        std::mutex lock;
        std::vector<float> lastSweep, lastInverse;
        double lastRate = 0.0, lastStartHz = 0.0;
        int lastOrder = -1;
        std::size_t lastBefore = 0, lastAfter = 0;
        std::shared_ptr<const UnityPath> last;
    };

    UnityPaths& unityPaths()
    {
        static UnityPaths paths;
        return paths;
    }

    // 20 log10 (|c[w]| / (1.4826 x median |c|)): how far the peak stands above the noise the
    // deconvolution spread over the response. The median is taken over c[from, to), where the
    // inverse filter overlaps the recording whole (before and after it the noise fades in and out,
    // and past the convolution's end c is zero padding), and is the noise's alone, however loud the
    // few milliseconds of a path's response are. The magnitudes are sorted in the spectrum slot,
    // which is free until the channel's description takes it.
    float peakProminence (const std::vector<float>& c, int w, std::size_t from, std::size_t to)
    {
        to = std::min (to, c.size());

        if (w < 0 || static_cast<std::size_t> (w) >= c.size() || from >= to)
            return 0.0f;

        const auto peak = std::abs (c[static_cast<std::size_t> (w)]);
        if (! (peak > 0.0f))
            return 0.0f;

        const auto count = to - from;
        float* const magnitudes = threadScratch (spectrumSlot, count);
        std::transform (c.begin() + static_cast<std::ptrdiff_t> (from), c.begin() + static_cast<std::ptrdiff_t> (to), magnitudes,
                        [] (float v) { return std::abs (v); });
        const auto middle = magnitudes + count / 2;
        std::nth_element (magnitudes, middle, magnitudes + count);
        const auto noise = 1.4826 * static_cast<double> (*middle);

        if (! (noise > 0.0))
            return 200.0f;

        return static_cast<float> (std::min (200.0, 20.0 * std::log10 (static_cast<double> (peak) / noise)));
    }

    // The channel's part of the result: the window around the peak, its polarity and clarity, the
    // phase of the faded window on the deconvolution's own bins, and the magnitude of the same
    // window on the path's own response (see UnityPath). path: c's transform, bins 0 .. N/2, as the
    // deconvolution made it (the same to rounding as transforming c again, which the analysis
    // skips: it was a sixth of its transforms); overwritten here.
    void describeChannel (SweepAnalysis::Result& r, const std::vector<float>& c, const SweepSignal& sweep, float* path)
    {
        const double sampleRate = sweep.sampleRate;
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

        // The unity path first: making it (once per sweep) takes the spectrum slot, and the
        // magnitude taken from it spares the phase window its levels.
        const auto order = orderOf (size);
        const auto lead = std::min (before, w);
        const auto tail = std::min (after, size - w);
        const auto unity = lead > 0 && tail > 0 ? unityPaths().get (sweep, order, lead, tail) : nullptr;

        // The phase: the window's ends faded in over at most the 5 ms before the peak, out over at
        // most a sixteenth of a second. Referred to the peak, the short lead is all it needs.
        float* const spectrum = threadScratch (spectrumSlot, 2 * size);
        std::copy (r.ir.begin(), r.ir.end(), spectrum);
        fadeEnds (spectrum, n, std::min (n / 8, before), std::min (n / 4, after / 4));
        forwardRealSpectrum (spectrum, n, order, spectrum);

        const auto bins = size / 2 + 1;
        r.magnitudeDb.resize (bins);
        r.phaseDeg.resize (bins);

        levelsAndAngles (spectrum, bins, unity == nullptr ? r.magnitudeDb.data() : nullptr, r.phaseDeg.data());
        applyDelayToPhase (r.phaseDeg, sampleRate, static_cast<double> (r.peakTimeMs));

        const auto half = static_cast<double> (std::max<std::size_t> (1, size / 2));
        const auto k1 = static_cast<std::size_t> (std::clamp (std::floor (1000.0 / (sampleRate / 2.0 / half)), 0.0,
                                                               static_cast<double> (size / 2)));

        // The magnitude: the same window on the path's own response (see UnityPath), in the ratio
        // of the unity path's 1 kHz level so that levelDb still reads the recorded level.
        auto& calibration = MicCalibration::instance();
        float reference = 0.0f;
        bool referred = false;

        if (unity != nullptr)
        {
            float* const g = threadScratch (spectrumSlot, 2 * size);
            toPathResponse (*unity, path, g, size);
            RealFft::transform (order).inverse (g, path);

            // g keeps c's timing: H was moved to peak at index 0.
            windowedLevels (path, w, lead, tail, order, r.magnitudeDb);
            const auto& flat = unity->windowedLevels;
            const float toRecorded = unity->levelAt1kDb - 20.0f * std::log10 (scale);
            float* const m = r.magnitudeDb.data();

            // Without a microphone curve the 1 kHz reference is known before the pass, so the
            // ratio and the reference are taken off in one pass over the bins, with the same
            // operations in the same order as one after the other.
            if (! calibration.hasCurve())
            {
                reference = m[k1] - flat[k1] + toRecorded;
                for (std::size_t k = 0; k < bins; ++k)
                    m[k] = (m[k] - flat[k] + toRecorded) - reference;

                referred = true;
            }
            else
            {
                for (std::size_t k = 0; k < bins; ++k)
                    m[k] = m[k] - flat[k] + toRecorded;
            }
        }

        if (! referred)
        {
            calibration.applyToSpectrum (r.magnitudeDb, sampleRate);

            reference = r.magnitudeDb[k1];
            for (auto& v : r.magnitudeDb)
                v -= reference;
        }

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

    bool hasUsableSignal (const Result& r)
    {
        return r.valid && r.snrDb > badSnrDb && r.peakProminenceDb >= clearPeakDb;
    }

    Result analyse (const std::vector<float>& recording, const SweepSignal& sweep, int preRoll, bool channelResult)
    {
        Result r;
        const auto length = sweep.sweep.size();
        const double sampleRate = sweep.sampleRate;

        if (length == 0 || sweep.inverse.size() != length || preRoll < 0 || ! (sampleRate > 0.0)
            || recording.size() < length + static_cast<std::size_t> (preRoll))
            return r;

        // The channel's description takes the deconvolution's transform of the response. Its blocks
        // for longer transforms than the screen's own go back on every way out.
        const auto size = deconvolutionSize (recording.size(), sweep.inverse.size());
        float* const path = channelResult && size > 0 ? threadScratch (pathSlot, size + 2) : nullptr;

        struct ReleaseLarger
        {
            bool larger;
            ~ReleaseLarger()
            {
                if (larger)
                    for (const auto slot : { spectrumSlot, pathSlot })
                        releaseThreadScratch (slot);
            }
        } const releaseLarger { size > (std::size_t { 1 } << threadScratchKeptOrder) };

        const std::vector<float> noise (recording.begin(), recording.begin() + preRoll);
        auto deconvolution = deconvolveWithSnr (recording, sweep, noise, path);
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
        r.peakProminenceDb = peakProminence (c, ir.peakIndex, length - 1, recording.size());

        r.inputPeak = largestMagnitude (recording);
        r.clipped = r.inputPeak > overloadThreshold;

        // An overload is reported as such; the advice here is only ever to raise a weak output.
        if (const auto advice = recordingLevelAdvice (r.inputPeak, r.snrDb); advice.direction > 0)
            r.advice = advice;

        if (channelResult)
            describeChannel (r, c, sweep, path);

        r.valid = true;
        return r;
    }

    void smoothFractionalOctave (std::vector<float>& magnitudeDb, double widthOctaves)
    {
        ::smoothFractionalOctave (magnitudeDb, widthOctaves, SmoothingBinZero::copyBinOne);
    }
}
