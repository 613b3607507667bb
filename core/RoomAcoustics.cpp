#include "core/RoomAcoustics.h"

#include "core/RealFft.h"

#include <juce_dsp/juce_dsp.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <memory>

namespace
{
    constexpr double pi = 3.14159265358979323846;
    constexpr double sqrt2 = 1.41421356237309504880;

    // 10 / ln 10. One logarithm per sample is most of a decay curve's cost, and the natural one is
    // cheaper than log10.
    constexpr double dbPerNeperOfPower = 4.3429448190325182765;

    constexpr int maxFftOrder = RealFft::maxOrder;

    std::size_t toSize (int count) noexcept { return static_cast<std::size_t> (std::max (0, count)); }

    int fftOrderFor (int count) noexcept
    {
        int order = 0;

        while (order <= maxFftOrder && (std::int64_t { 1 } << order) < static_cast<std::int64_t> (count))
            ++order;

        return order;
    }

    // Magnitudes of the DFT of x at several frequencies in one pass over x. Each recurrence is the
    // same arithmetic in the same order as goertzelMagnitude, so the values are identical; running
    // them side by side lets the independent recurrences overlap instead of each waiting on its own
    // previous step.
    template <std::size_t numFreqs>
    std::array<double, numFreqs> goertzelMagnitudes (const std::vector<double>& x, const std::array<double, numFreqs>& freqs,
                                                     double sampleRate)
    {
        std::array<double, numFreqs> coeff {}, s1 {}, s2 {};

        for (std::size_t f = 0; f < numFreqs; ++f)
            coeff[f] = 2.0 * std::cos (2.0 * pi * freqs[f] / sampleRate);

        for (const auto value : x)
        {
            for (std::size_t f = 0; f < numFreqs; ++f)
            {
                const auto s = value + coeff[f] * s1[f] - s2[f];
                s2[f] = s1[f];
                s1[f] = s;
            }
        }

        std::array<double, numFreqs> magnitudes {};

        for (std::size_t f = 0; f < numFreqs; ++f)
        {
            const auto w = 2.0 * pi * freqs[f] / sampleRate;
            const auto re = s1[f] - std::cos (w) * s2[f];
            const auto im = std::sin (w) * s2[f];
            magnitudes[f] = std::sqrt (re * re + im * im);
        }

        return magnitudes;
    }

    // Two identical constant-peak band-pass sections in cascade, direct form I in double.
    std::vector<float> octaveBandFiltered (const float* samples, std::size_t count, double centreHz, double sampleRate)
    {
        const auto w0 = 2.0 * pi * centreHz / sampleRate;
        const auto alpha = std::sin (w0) / 2.8284;
        const auto a0 = 1.0 + alpha;
        const auto b0 = alpha / a0;
        const auto b2 = -alpha / a0;
        const auto a1 = -2.0 * std::cos (w0) / a0;
        const auto a2 = (1.0 - alpha) / a0;

        double x1 = 0.0, x2 = 0.0, y1 = 0.0, y2 = 0.0; // first section
        double u1 = 0.0, u2 = 0.0, v1 = 0.0, v2 = 0.0; // second section
        std::vector<float> out (count);

        for (std::size_t i = 0; i < count; ++i)
        {
            const auto x = static_cast<double> (samples[i]);
            const auto y = b0 * x + b2 * x2 - a1 * y1 - a2 * y2;
            x2 = x1;
            x1 = x;
            y2 = y1;
            y1 = y;

            const auto v = b0 * y + b2 * u2 - a1 * v1 - a2 * v2;
            u2 = u1;
            u1 = y;
            v2 = v1;
            v1 = v;

            out[i] = static_cast<float> (v);
        }

        return out;
    }
}

//==================================================================================================

std::vector<float> schroederDecayCurve (const float* samples, int count)
{
    const auto n = toSize (count);
    std::vector<float> curve (n, 0.0f);

    if (n == 0)
        return curve;

    // The total is summed in the order of the backward integration, so the first point is exactly
    // 0 dB and a fit starting at 0 dB starts at the first sample.
    auto total = 0.0;

    for (auto i = n; i-- > 0;)
    {
        const auto x = static_cast<double> (samples[i]);
        total += x * x;
    }

    if (total < 1e-30)
        return curve;

    auto remaining = 0.0;

    for (auto i = n; i-- > 0;)
    {
        const auto x = static_cast<double> (samples[i]);
        remaining += x * x;
        curve[i] = static_cast<float> (dbPerNeperOfPower * std::log (remaining / total + 1e-30));
    }

    return curve;
}

DecayFit fitDecayRate (const std::vector<float>& curve, double sampleRate, float startDb, float endDb,
                       std::int32_t maxPoints)
{
    DecayFit fit;

    if (maxPoints < 0 || ! (sampleRate > 0.0))
        return fit;

    const auto count = std::min (curve.size(), static_cast<std::size_t> (maxPoints));

    if (count < 8)
        return fit;

    std::size_t first = 0;

    while (first < count && ! (curve[first] <= startDb))
        ++first;

    auto last = first;

    while (last < count && ! (curve[last] <= endDb))
        ++last;

    if (first >= count || last >= count || last - first <= 3)
        return fit;

    // Times are taken from the first fitted point: the line is the same, and the sums stay small
    // enough that a fit deep into a long response loses no precision to cancellation.
    const auto n = static_cast<double> (last - first + 1);
    const auto msPerSample = 1000.0 / sampleRate;
    double sumT = 0.0, sumX = 0.0, sumTT = 0.0, sumTX = 0.0, sumXX = 0.0;

    for (auto j = first; j <= last; ++j)
    {
        const auto t = static_cast<double> (j - first) * msPerSample;
        const auto x = static_cast<double> (curve[j]);
        sumT += t;
        sumX += x;
        sumTT += t * t;
        sumTX += t * x;
        sumXX += x * x;
    }

    const auto denominator = n * sumTT - sumT * sumT;

    if (std::abs (denominator) < 1e-9)
        return fit;

    const auto slope = (n * sumTX - sumX * sumT) / denominator;

    if (! (slope < -1e-6))
        return fit;

    const auto intercept = (sumX - slope * sumT) / n;
    auto residual = 0.0;

    for (auto j = first; j <= last; ++j)
    {
        const auto t = static_cast<double> (j - first) * msPerSample;
        const auto error = static_cast<double> (curve[j]) - (slope * t + intercept);
        residual += error * error;
    }

    const auto total = sumXX - sumX * sumX / n;

    fit.rtMs = static_cast<float> (-60.0 / slope);
    fit.r2 = total > 1e-9 ? static_cast<float> (std::clamp (1.0 - residual / total, 0.0, 1.0)) : 0.0f;
    fit.valid = true;
    return fit;
}

ClarityMetrics earlyLateEnergyRatios (const float* samples, int count, double sampleRate)
{
    ClarityMetrics metrics;

    if (count <= 0 || ! (sampleRate > 0.0))
        return metrics;

    const auto n = toSize (count);
    const auto splitAt = [&] (double seconds)
    {
        return static_cast<std::size_t> (std::clamp (std::trunc (seconds * sampleRate), 0.0, static_cast<double> (n)));
    };
    const auto i50 = splitAt (0.05);
    const auto i80 = splitAt (0.08);

    double early50 = 0.0, early80 = 0.0, total = 0.0, weightedTime = 0.0;
    const auto msPerSample = 1000.0 / sampleRate;

    for (std::size_t i = 0; i < n; ++i)
    {
        const auto x = static_cast<double> (samples[i]);
        const auto e = x * x;

        if (i < i50)
            early50 += e;

        if (i < i80)
            early80 += e;

        total += e;
        weightedTime += static_cast<double> (i) * msPerSample * e;
    }

    // The late energies are summed separately rather than taken as total - early, which would
    // cancel to rounding noise when almost all the energy is early.
    double late50 = 0.0, late80 = 0.0;

    for (auto i = i50; i < n; ++i)
        late50 += static_cast<double> (samples[i]) * static_cast<double> (samples[i]);

    for (auto i = i80; i < n; ++i)
        late80 += static_cast<double> (samples[i]) * static_cast<double> (samples[i]);

    metrics.c50Db = static_cast<float> (10.0 * std::log10 ((early50 + 1e-30) / (late50 + 1e-30)));
    metrics.c80Db = static_cast<float> (10.0 * std::log10 ((early80 + 1e-30) / (late80 + 1e-30)));
    metrics.d50Pct = static_cast<float> (early50 * 100.0 / (total + 1e-30));
    metrics.tsMs = static_cast<float> (weightedTime / (total + 1e-30));
    return metrics;
}

double goertzelMagnitude (const double* x, int count, double frequencyHz, double sampleRate) noexcept
{
    const auto w = 2.0 * pi * frequencyHz / sampleRate;
    const auto coeff = 2.0 * std::cos (w);
    double s1 = 0.0, s2 = 0.0;

    for (std::size_t k = 0; k < toSize (count); ++k)
    {
        const auto s = x[k] + coeff * s1 - s2;
        s2 = s1;
        s1 = s;
    }

    const auto re = s1 - std::cos (w) * s2;
    const auto im = std::sin (w) * s2;
    return std::sqrt (re * re + im * im);
}

const char* stiRating (float sti) noexcept
{
    if (sti >= 0.75f) return "Excellent";
    if (sti >= 0.6f)  return "Good";
    if (sti >= 0.45f) return "Fair";
    if (sti >= 0.3f)  return "Poor";
    return "Bad";
}

StiResult computeSti (const float* samples, int count, double sampleRate)
{
    StiResult result;

    if (count < 64 || ! (sampleRate > 0.0))
        return result;

    // The band filter is a brick wall applied to a circular spectrum, so each band response has an
    // acausal half (the ringing before t = 0) that wraps round to the end of the buffer. At only the
    // next power of two above count, that ringing lands inside the analysed samples whenever count is
    // at or just below a power of two: a lone impulse of 65536 samples then reads 0.61 instead of
    // 0.99, because the squared response has energy at both ends. With at least count samples of zero
    // padding it falls in the padding, which is not analysed; for other lengths the value moves by
    // less than 0.001.
    const auto order = fftOrderFor (count) + 1;

    if (order > maxFftOrder)
        return result;

    const auto n = toSize (count);
    const auto size = std::size_t { 1 } << order;
    const auto halfSize = size / 2;
    const auto binWidth = sampleRate / static_cast<double> (size);
    const auto& fft = RealFft::transform (order);

    // The transforms take buffers of 2N floats, but the forward one reads only the first N and the
    // inverse one only bins 0..N/2 (the first N + 2 floats). The rest is left uninitialised: a page
    // never touched costs nothing, and zeroing megabytes of fresh memory per call took a third of the
    // time. Bins 0..N/2 are also all the inverse transform needs of the spectrum, so the negative
    // frequencies are not filled in.
    const auto spectrum = std::unique_ptr<float[]> (new float[2 * size]);
    std::copy (samples, samples + n, spectrum.get());
    std::fill (spectrum.get() + n, spectrum.get() + size, 0.0f);
    fft.forward (spectrum.get());

    const auto band = std::unique_ptr<float[]> (new float[2 * size]);
    const auto bandResponse = std::unique_ptr<float[]> (new float[size]);
    std::vector<double> energy (n);
    auto bandSum = 0.0;
    auto bandsCounted = 0;

    for (const auto centre : stiOctaveBands)
    {
        if (centre * sqrt2 > sampleRate / 2.0)
            continue;

        const auto binLimit = static_cast<double> (halfSize);
        const auto lo = static_cast<std::size_t> (std::clamp (std::floor (centre / sqrt2 / binWidth), 0.0, binLimit));
        const auto hi = static_cast<std::size_t> (std::clamp (std::ceil (centre * sqrt2 / binWidth), 0.0, binLimit));

        std::fill_n (band.get(), 2 * halfSize + 2, 0.0f);
        std::copy (spectrum.get() + 2 * lo, spectrum.get() + 2 * hi + 2, band.get() + 2 * lo);
        fft.inverse (band.get(), bandResponse.get());

        auto power = 0.0;

        for (std::size_t i = 0; i < n; ++i)
        {
            const auto x = static_cast<double> (bandResponse[i]);
            energy[i] = x * x;
            power += energy[i];
        }

        if (power < 1e-20)
            continue;

        const auto magnitudes = goertzelMagnitudes (energy, stiModulationFrequencies, sampleRate);
        auto snrSum = 0.0;

        for (const auto magnitude : magnitudes)
        {
            const auto m = std::clamp (magnitude / power, 1e-6, 1.0);
            snrSum += std::clamp (10.0 * std::log10 (m / (1.0 - m + 1e-9)), -15.0, 15.0);
        }

        const auto numFreqs = static_cast<double> (stiModulationFrequencies.size());
        bandSum += std::clamp ((snrSum / numFreqs + 15.0) / 30.0, 0.0, 1.0);
        ++bandsCounted;
    }

    if (bandsCounted == 0)
        return result;

    result.sti = static_cast<float> (bandSum / static_cast<double> (bandsCounted));
    result.rating = stiRating (result.sti);
    return result;
}

std::vector<BandDecay> octaveBandDecayTimes (const float* samples, int count, double sampleRate, std::int32_t maxPoints)
{
    std::vector<BandDecay> bands;

    if (count < 32 || ! (sampleRate > 0.0))
        return bands;

    const auto n = toSize (count);

    for (const auto centre : bandDecayCentres)
    {
        if (static_cast<double> (centre) > 0.45 * sampleRate)
            break;

        const auto filtered = octaveBandFiltered (samples, n, static_cast<double> (centre), sampleRate);
        const auto curve = schroederDecayCurve (filtered.data(), count);
        const auto t20 = fitDecayRate (curve, sampleRate, -5.0f, -25.0f, maxPoints);
        const auto t30 = fitDecayRate (curve, sampleRate, -5.0f, -35.0f, maxPoints);
        bands.push_back ({ centre, t20.rtMs, t30.rtMs, t20.valid, t30.valid });
    }

    return bands;
}
