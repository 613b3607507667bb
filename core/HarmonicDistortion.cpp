#include "core/HarmonicDistortion.h"

#include "core/RealFft.h"

#include <juce_dsp/juce_dsp.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <map>

namespace
{
    constexpr int firstOrder = 2;
    constexpr int lastOrder = 10;
    constexpr int noiseOrder = 12;           // where a 12th harmonic would lie: beyond the analysed orders
    constexpr int maxSegmentFftOrder = 24;   // segmentSpectrum refuses larger transforms

    // Conversions from doubles that come from caller-supplied records: NaN gives 0 and the range is
    // clamped so every later int64 sum stays defined.
    constexpr double int64Limit = 9.0e15;

    std::int64_t truncToInt64 (double x)
    {
        return std::isnan (x) ? 0 : static_cast<std::int64_t> (std::clamp (x, -int64Limit, int64Limit));
    }

    // Nearest integer, halves away from zero.
    std::int64_t roundToInt64 (double x)
    {
        return truncToInt64 (std::round (x));
    }

    // Percentages are ratios of magnitudes that each fit a float, so a tiny fundamental under a
    // large harmonic can exceed the float range; the record holds the largest float instead of inf.
    float saturate (double x)
    {
        return static_cast<float> (std::min (x, static_cast<double> (std::numeric_limits<float>::max())));
    }

    float saturate (float x)
    {
        return std::isfinite (x) ? x : std::numeric_limits<float>::max();
    }

    bool allFinite (const std::vector<float>& x)
    {
        return std::all_of (x.begin(), x.end(), [] (float v) { return std::isfinite (v); });
    }

    // The noise's expected power around a frequency: its spectrum is one draw, so one bin says little
    // about what the same noise put into a harmonic window; the mean square over a twelfth of an
    // octave (at least three bins each side) does. Doubled: a reading takes the larger of two
    // neighbouring bins, which for noise is worth about twice one bin's mean power.
    double noisePowerAround (const std::vector<float>& spectrum, double frequency, double binWidth)
    {
        const double centre = frequency / binWidth;
        const double top = static_cast<double> (spectrum.size()) - 1.0;
        if (! (centre >= 1.0 && centre <= top))   // NaN too: no position ever becomes an index
            return 0.0;

        const double reach = std::max (3.0, centre * 0.029);
        const auto first = static_cast<std::size_t> (std::max (1.0, std::floor (centre - reach)));
        const auto last = static_cast<std::size_t> (std::min (top, std::ceil (centre + reach)));
        if (first > last)
            return 0.0;

        double sum = 0.0;
        for (auto k = first; k <= last; ++k)
            sum += static_cast<double> (spectrum[k]) * static_cast<double> (spectrum[k]);

        return 2.0 * sum / static_cast<double> (last - first + 1);
    }

    int nearestOrder (std::int64_t fftSize)
    {
        return static_cast<int> (std::lround (std::log2 (static_cast<double> (fftSize))));
    }

    // segmentSpectrum with the transform supplied, so that one analysis looks its size up once.
    std::vector<float> windowedSpectrum (const std::vector<float>& samples, std::int64_t centre, std::int64_t halfWidth,
                                         std::int64_t fftSize, const RealFft::Transform& fft)
    {
        const auto length = static_cast<std::int64_t> (samples.size());
        const auto begin = std::max<std::int64_t> (0, centre - halfWidth);
        const auto end = std::min (centre + halfWidth, length);
        const auto d = end - begin;

        if (d <= 8)
            return {};

        const auto transformSize = static_cast<std::int64_t> (fft.getSize());
        const auto windowed = std::min ({ fftSize, d, transformSize });

        // The buffer and the windows of every span are kept per thread for the next window and
        // the next analysis, which meet the same spans: a cosine per sample cost about as much as
        // the transform.
        thread_local std::vector<float> buffer;
        thread_local std::map<std::int64_t, std::vector<float>> windows;
        buffer.assign (2 * static_cast<std::size_t> (transformSize), 0.0f);

        if (windows.size() > 64)   // many different spans: start over rather than grow
            windows.clear();

        auto& window = windows[d];
        if (static_cast<std::int64_t> (window.size()) < windowed)
        {
            const float step = 2.0f * juce::MathConstants<float>::pi / static_cast<float> (d - 1);
            for (auto i = static_cast<std::int64_t> (window.size()); i < windowed; ++i)
                window.push_back (0.5f * (1.0f - std::cos (static_cast<float> (i) * step)));
        }

        juce::FloatVectorOperations::multiply (buffer.data(), samples.data() + begin, window.data(), static_cast<int> (windowed));

        fft.forward (buffer.data());

        const auto bins = static_cast<std::size_t> (fftSize / 2 + 1);
        const auto produced = static_cast<std::size_t> (transformSize / 2 + 1);
        std::vector<float> magnitude (bins, 0.0f);

        // Squared in double: a float square overflows from 1.8e19, far below what a float holds.
        for (std::size_t k = 0; k < std::min (bins, produced); ++k)
        {
            const auto re = static_cast<double> (buffer[2 * k]), im = static_cast<double> (buffer[2 * k + 1]);
            magnitude[k] = static_cast<float> (std::sqrt (re * re + im * im));
        }

        return magnitude;
    }
}

//==============================================================================
std::vector<float> segmentSpectrum (const std::vector<float>& samples, std::int32_t centre, std::int32_t halfWidth,
                                    std::int32_t fftSize)
{
    if (fftSize < 2 || fftSize > (std::int32_t { 1 } << maxSegmentFftOrder))
        return {};

    const auto& fft = RealFft::transform (nearestOrder (fftSize));
    return windowedSpectrum (samples, centre, halfWidth, fftSize, fft);
}

float magnitudeAtFrequency (const std::vector<float>& spectrum, double frequency, double binWidth)
{
    if (spectrum.size() < 2 || ! (binWidth > 0.0))
        return 0.0f;

    // Compared before truncating: NaN, negative and out-of-range positions never become an index.
    const double position = frequency / binWidth;
    if (! (position >= 1.0) || position >= static_cast<double> (spectrum.size() - 1))
        return 0.0f;

    const auto k = static_cast<std::size_t> (position);
    return std::max (spectrum[k], spectrum[k + 1]);
}

DistortionResult analyseHarmonicDistortion (const ImpulseResponse& response, const SweepSignal& sweep)
{
    DistortionResult result;

    if (! response.valid || response.samples.empty())
        return result;

    const double fs = sweep.sampleRate;
    const double timeConstant = sweep.durationSeconds / std::log (sweep.endHz / sweep.startHz);

    // A record that describes no rising sweep has no harmonic layout to look for; every quantity
    // below is then finite, positive and its integer conversions defined.
    if (! (std::isfinite (fs) && fs > 0.0 && std::isfinite (sweep.startHz) && sweep.startHz > 0.0
           && std::isfinite (sweep.endHz) && std::isfinite (timeConstant) && timeConstant > 0.0))
        return result;

    const double halfWidthSeconds = std::clamp (0.45 * timeConstant * std::log (1.5), 0.002, 0.03);
    const auto q = truncToInt64 (halfWidthSeconds * fs);

    std::int64_t n = 2048;
    if (4 * q > 1)
    {
        n = 1;
        while (n < 4 * q && n < 32768)
            n <<= 1;

        n = std::max<std::int64_t> (n, 2048);
    }

    const auto& fft = RealFft::transform (nearestOrder (n));
    const auto& samples = response.samples;
    const std::int64_t peak = response.peakIndex;

    // A response too large for single precision, or with NaN in a window, gives spectra that are
    // not finite; no ratio read from them would mean anything.
    const auto fundamental = windowedSpectrum (samples, peak, q, n, fft);
    if (fundamental.empty() || ! allFinite (fundamental))
        return result;

    std::array<std::vector<float>, lastOrder + 1> harmonic;   // by order; empty where not available
    for (int k = firstOrder; k <= lastOrder; ++k)
    {
        const auto offset = roundToInt64 (std::log (static_cast<double> (k)) * timeConstant * fs);
        if (peak - offset - q < 0)
            break;

        auto& spectrum = harmonic[static_cast<std::size_t> (k)];
        spectrum = windowedSpectrum (samples, peak - offset, q, n, fft);
        if (! allFinite (spectrum))
            return result;
    }

    const auto noiseCentre = std::max (q, peak - roundToInt64 (std::log (static_cast<double> (noiseOrder)) * timeConstant * fs));
    const auto noise = windowedSpectrum (samples, noiseCentre, q, n, fft);
    if (! allFinite (noise))
        return result;

    const double binWidth = fs / static_cast<double> (n);
    const double lo = std::max (20.0, 1.2 * sweep.startHz);

    float strongest = 0.0f;
    {
        const double ratio = std::min (fs / 2.0, sweep.endHz) / lo;
        for (int i = 0; i <= 200; ++i)
            strongest = std::max (strongest, magnitudeAtFrequency (fundamental, lo * std::pow (ratio, i / 200.0), binWidth));
    }

    // The 5th harmonic of the highest analysis frequency must still lie inside the sweep.
    const double hi = std::min (fs / 10.0, sweep.endHz / 5.0);
    if (lo * 1.05 >= hi)
        return result;

    const auto steps = std::max<std::int64_t> (8, truncToInt64 (12.0 * std::log2 (hi / lo)));
    const double fmax = static_cast<double> (strongest);
    double noiseSum = 0.0;
    int noiseCount = 0;

    for (std::int64_t s = 0; s <= steps; ++s)
    {
        const double f = lo * std::pow (hi / lo, static_cast<double> (s) / static_cast<double> (steps));
        const float g = magnitudeAtFrequency (fundamental, f, binWidth);
        const double gd = static_cast<double> (g);

        if (gd <= 1e-9 || gd < 0.0178 * fmax)
            continue;

        // The fundamental must stand 12 dB above the noise at the same frequency.
        if (! noise.empty() && 4.0 * static_cast<double> (magnitudeAtFrequency (noise, f, binWidth)) > gd)
            continue;

        std::array<float, lastOrder + 1> h {};
        for (int k = firstOrder; k <= lastOrder; ++k)
        {
            const auto& spectrum = harmonic[static_cast<std::size_t> (k)];
            if (! spectrum.empty())
                h[static_cast<std::size_t> (k)] = saturate (static_cast<double> (magnitudeAtFrequency (spectrum, k * f, binWidth))
                                                            / gd * 100.0);
        }

        const float thd = saturate (std::sqrt (h[2] * h[2] + h[3] * h[3] + h[4] * h[4] + h[5] * h[5]));
        const float rub = saturate (std::sqrt (h[6] * h[6] + h[7] * h[7] + h[8] * h[8] + h[9] * h[9] + h[10] * h[10]));

        double noiseThd = 0.0, noiseRub = 0.0;
        for (int k = firstOrder; k <= lastOrder && ! noise.empty(); ++k)
            if (! harmonic[static_cast<std::size_t> (k)].empty())
                (k <= 5 ? noiseThd : noiseRub) += noisePowerAround (noise, k * f, binWidth);

        result.noiseThdPct.push_back (saturate (std::sqrt (noiseThd) / gd * 100.0));
        result.noiseRubPct.push_back (saturate (std::sqrt (noiseRub) / gd * 100.0));

        if (! noise.empty())
        {
            noiseSum += static_cast<double> (magnitudeAtFrequency (noise, 3.0 * f, binWidth)) / gd * 100.0;
            ++noiseCount;
        }

        const auto hz = static_cast<float> (f);
        if (result.firstHz <= 0.0f)
            result.firstHz = hz;

        result.lastHz = hz;
        result.freqs.push_back (hz);
        result.h2Pct.push_back (h[2]);
        result.h3Pct.push_back (h[3]);
        result.h4Pct.push_back (h[4]);
        result.h5Pct.push_back (h[5]);
        result.thdPct.push_back (thd);
        result.rubBuzzPct.push_back (rub);

        // Rated points only: within 10 dB of the strongest fundamental. Readings above 100 % are
        // kept in the series but are not believable as the worst value.
        if (gd >= 0.3162 * fmax)
        {
            if (result.displayFromHz <= 0.0f)
                result.displayFromHz = hz;

            if (thd > result.worstThdPct && thd <= 100.0f)
            {
                result.worstThdPct = thd;
                result.worstThdHz = hz;
            }

            if (rub > result.worstRubPct && rub <= 100.0f)
            {
                result.worstRubPct = rub;
                result.worstRubHz = hz;
            }
        }
    }

    if (noiseCount >= 1)
        result.noiseFloorPct = saturate (noiseSum / noiseCount);

    result.tooFewPoints = result.freqs.size() <= 4;
    result.valid = ! result.tooFewPoints;
    return result;
}
