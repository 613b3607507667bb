#include "core/LogSweep.h"

#include <juce_dsp/juce_dsp.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <mutex>

namespace
{
    // juce::dsp::FFT takes an int order and peakIndex is 32-bit: 2^30 keeps every index and
    // every 2N-float work buffer addressable with room to spare.
    constexpr int maxFftOrder = 30;

    // trunc() for sample counts derived from user-supplied doubles: NaN gives 0 and the range is
    // clamped so the conversion is always defined.
    std::int64_t truncToInt64 (double x)
    {
        if (std::isnan (x))
            return 0;

        constexpr double limit = 9.0e15;
        return static_cast<std::int64_t> (std::clamp (x, -limit, limit));
    }

    // Smallest power of two not below n (at least minimum), as an FFT order; -1 when too large.
    int orderNotBelow (std::size_t n, std::size_t minimum = 1)
    {
        int order = 0;
        std::size_t size = 1;

        while (size < n || size < minimum)
        {
            if (++order > maxFftOrder)
                return -1;

            size <<= 1;
        }

        return order;
    }

    // Largest power of two not above n (n >= 1), as an FFT order, limited to maxFftOrder.
    int orderNotAbove (std::size_t n)
    {
        int order = 0;

        while (order < maxFftOrder && (std::size_t { 2 } << order) <= n)
            ++order;

        return order;
    }

    // Nearest integer (halves away from zero) to j x to / from, both powers of two; exact.
    std::size_t rescaleBin (std::size_t j, std::size_t to, std::size_t from)
    {
        if (to >= from)
            return j * (to / from);

        const auto ratio = from / to;
        return (j + ratio / 2) / ratio;
    }

    double binPower (const std::vector<float>& spectrum, std::size_t bin)
    {
        const auto re = static_cast<double> (spectrum[2 * bin]);
        const auto im = static_cast<double> (spectrum[2 * bin + 1]);
        return re * re + im * im;
    }

    // Planning a transform costs far more than running it (FFTW builds its twiddle tables per
    // plan: about 27 ms against 2.6 ms per transform at 2^19), so each size is planned once per
    // process and shared. Transforms are const and FFTW's execute is thread-safe, so concurrent
    // callers need no lock beyond the one around the first use of a size. Nothing that depends on
    // an argument is kept.
    class FftPlans
    {
    public:
        static const juce::dsp::FFT& get (int order)
        {
            static FftPlans plans;
            const std::lock_guard<std::mutex> guard (plans.lock);
            auto& slot = plans.byOrder[static_cast<std::size_t> (order)];

            if (slot == nullptr)
                slot = std::make_unique<juce::dsp::FFT> (order);

            return *slot;
        }

    private:
        // Creating one transform here, before this object is complete, makes JUCE's FFTW plan lock
        // and FFT leak counter older than the cache, so they are still alive when it is destroyed.
        FftPlans() { const juce::dsp::FFT first (1); }

        std::mutex lock;
        std::array<std::unique_ptr<juce::dsp::FFT>, maxFftOrder + 1> byOrder;
    };

    // Forward real transform of count samples zero-padded to 2^order. Only bins 0 .. N/2 are ever
    // read, so the mirrored negative frequencies are not filled in (they do not change those bins).
    std::vector<float> forwardSpectrum (const float* data, std::size_t count, int order)
    {
        const auto size = std::size_t { 1 } << order;
        std::vector<float> buffer (2 * size, 0.0f);
        std::copy (data, data + std::min (count, size), buffer.begin());
        FftPlans::get (order).performRealOnlyForwardTransform (buffer.data(), true);
        return buffer;
    }

    // Index of the first largest |x[i]| (x not empty). The SIMD extremes and an early-exit scan
    // replace a loop whose every step waits on the previous maximum: a quarter of a
    // deconvolution's own time at 2^19 points.
    std::size_t firstLargestMagnitude (const std::vector<float>& x)
    {
        const auto range = juce::FloatVectorOperations::findMinAndMax (x.data(), static_cast<int> (x.size()));
        const float largest = std::max (-range.getStart(), range.getEnd());

        for (std::size_t i = 0; i < x.size(); ++i)
            if (std::abs (x[i]) == largest)
                return i;

        // Only with NaNs in the data, which make the SIMD extremes unreliable.
        std::size_t peak = 0;
        for (std::size_t i = 1; i < x.size(); ++i)
            if (std::abs (x[i]) > std::abs (x[peak]))
                peak = i;

        return peak;
    }

    // Hann-windowed spectrum of the largest power-of-two prefix of a noise stretch.
    struct NoiseSpectrum
    {
        std::size_t size = 0;
        double windowPower = 0.0;   // sum of w[j]^2
        std::vector<float> bins;

        // |X[j]|^2 x N / W: the periodogram scaled so that its mean over all N bins is the
        // stretch's mean square, whatever the window took away.
        double scaledPower (std::size_t j) const { return binPower (bins, j) * static_cast<double> (size) / windowPower; }
    };

    NoiseSpectrum hannSpectrum (const std::vector<float>& noise)
    {
        NoiseSpectrum result;
        const int order = orderNotAbove (noise.size());
        result.size = std::size_t { 1 } << order;
        result.bins.assign (2 * result.size, 0.0f);

        const auto denominator = static_cast<double> (result.size - 1);

        for (std::size_t j = 0; j < result.size; ++j)
        {
            const auto w = static_cast<float> (0.5 * (1.0 - std::cos (2.0 * juce::MathConstants<double>::pi
                                                                      * static_cast<double> (j) / denominator)));
            result.windowPower += static_cast<double> (w) * static_cast<double> (w);
            result.bins[j] = noise[j] * w;
        }

        FftPlans::get (order).performRealOnlyForwardTransform (result.bins.data(), true);
        return result;
    }

    struct FilterSpectrum
    {
        std::size_t size = 0;
        std::vector<float> bins;
    };

    FilterSpectrum filterSpectrum (const std::vector<float>& filter)
    {
        const int order = orderNotBelow (filter.size(), 2);
        if (order < 0)
            return {};

        return { std::size_t { 1 } << order, forwardSpectrum (filter.data(), filter.size(), order) };
    }

    // Sum over noise bins [first, last] of g x scaled noise power x |H[r]|^2 (g = 2 or 1, see below).
    double filteredNoisePower (const NoiseSpectrum& noise, const FilterSpectrum& filter,
                               std::size_t first, std::size_t last, bool halveEdges)
    {
        const auto half = noise.size / 2;
        double total = 0.0;

        for (std::size_t j = first; j <= last; ++j)
        {
            const double g = (halveEdges && (j == 0 || j == half)) ? 1.0 : 2.0;
            total += g * noise.scaledPower (j) * binPower (filter.bins, rescaleBin (j, filter.size, noise.size));
        }

        return total;
    }
}

//==============================================================================
SweepSignal generateLogSweep (double sampleRate, std::int32_t durationMs, double startHz, double endHz)
{
    SweepSignal s;
    s.sampleRate = sampleRate;
    s.durationSeconds = static_cast<double> (durationMs) / 1000.0;
    s.startHz = startHz;
    s.endHz = endHz;

    const auto count = s.durationSeconds * sampleRate;
    const auto n = static_cast<std::size_t> (std::clamp<std::int64_t> (truncToInt64 (count), 16, std::int64_t { 1 } << maxFftOrder));
    const double timeConstant = s.durationSeconds / std::log (endHz / startHz);
    const double twoPi = 2.0 * juce::MathConstants<double>::pi;

    // A zero duration or a frequency range that is not rising and positive has no sweep: the formula
    // would fill the vectors with NaN, which must never reach an output. Empty vectors make every
    // later step report the record as unusable.
    if (! (timeConstant > 0.0) || ! std::isfinite (timeConstant) || ! (sampleRate > 0.0) || ! (startHz > 0.0))
        return s;

    s.sweep.resize (n);
    s.inverse.resize (n);

    // Cut off mid-cycle, the sweep would end in a step, and the inverse filter starts with that step
    // at its loudest. Deconvolution spreads the step into a chirp that lies wherever harmonic order
    // k shows endHz / k, so a perfectly linear system read about 1 % of distortion around
    // endHz / k^2 (800, 1250, 2200 Hz) and in Rub&Buzz from 190 to 560 Hz. A raised-cosine fade
    // over the last half millisecond removes the step and touches only the top 35 Hz (2 s sweep)
    // to 140 Hz (0.5 s) of a 20 Hz to 20 kHz range. It never reaches zero, so the last sample still
    // shows the inverse filter's scaling. The start is left alone: it is already at zero phase, and
    // a fade-in long enough to matter there would reach into the lowest analysed frequencies.
    const auto fadeLength = std::min (static_cast<std::size_t> (truncToInt64 (0.0005 * sampleRate)), n / 2);

    // The inverse filter at index n - 1 - i replays sweep sample i (t = i / sampleRate), scaled by
    // exp(t / L) / n: one exp and one sin per index serve both vectors with unchanged arithmetic.
    for (std::size_t i = 0; i < n; ++i)
    {
        const double e = std::exp (static_cast<double> (i) / sampleRate / timeConstant);
        double value = std::sin (twoPi * startHz * timeConstant * (e - 1.0));

        if (const auto fromEnd = n - 1 - i; fromEnd < fadeLength)
        {
            const double x = static_cast<double> (fromEnd + 1) / static_cast<double> (fadeLength + 1);
            value *= 0.5 * (1.0 - std::cos (juce::MathConstants<double>::pi * x));
        }

        s.sweep[i] = static_cast<float> (value);
        s.inverse[n - 1 - i] = static_cast<float> (value * e / static_cast<double> (n));
    }

    return s;
}

void forwardRealSpectrum (const float* data, std::size_t count, std::int32_t order, float* spectrum)
{
    jassert (order >= 1 && order <= maxFftOrder);
    const auto size = std::size_t { 1 } << order;
    const auto used = std::min (count, size);
    std::copy (data, data + used, spectrum);
    std::fill (spectrum + used, spectrum + size, 0.0f);
    FftPlans::get (order).performRealOnlyForwardTransform (spectrum, true);
}

ImpulseResponse computeImpulseResponse (const std::vector<float>& recording, const SweepSignal& sweep)
{
    ImpulseResponse result;
    result.sampleRate = sweep.sampleRate;

    const auto recordingLength = recording.size();
    const auto inverseLength = sweep.inverse.size();

    if (recordingLength < sweep.sweep.size() || inverseLength == 0)
        return result;

    const int order = orderNotBelow (recordingLength + inverseLength - 1);
    if (order < 0)
        return result;

    const auto size = std::size_t { 1 } << order;
    const auto half = size / 2;
    const auto& fft = FftPlans::get (order);

    // Each transform gets the 2N floats it may use, but no engine reads past the first N before
    // writing, so only the padding up to N is cleared. Both share one allocation: with a block per
    // spectrum, glibc returned the pages to the system after every call and faulted them in again
    // on the next, which cost several times the transforms themselves.
    juce::HeapBlock<float> work (4 * size);
    float* const spectrum = work.get();
    float* const filter = work.get() + 2 * size;

    const auto transformPadded = [&fft, size] (const std::vector<float>& input, float* buffer)
    {
        std::copy (input.begin(), input.end(), buffer);
        std::fill (buffer + input.size(), buffer + size, 0.0f);
        fft.performRealOnlyForwardTransform (buffer, true);
    };

    transformPadded (recording, spectrum);
    transformPadded (sweep.inverse, filter);

    // Plain float arithmetic: std::complex's operator* adds NaN recovery that costs a call per bin.
    for (std::size_t k = 0; k < half; ++k)
    {
        const float ar = spectrum[2 * k], ai = spectrum[2 * k + 1];
        const float br = filter[2 * k], bi = filter[2 * k + 1];
        spectrum[2 * k] = ar * br - ai * bi;
        spectrum[2 * k + 1] = ar * bi + ai * br;
    }

    spectrum[2 * half] = 0.0f;
    spectrum[2 * half + 1] = 0.0f;

    fft.performRealOnlyInverseTransform (spectrum);

    // A NaN or infinity in either input, or values so large that the transforms overflow, spreads
    // through the whole output: such a recording cannot be deconvolved. One pass over the output
    // costs about 0.2 ms of the 9 ms a 2^19-point deconvolution takes.
    bool finite = true;
    for (std::size_t i = 0; i < size; ++i)
        finite &= std::abs (spectrum[i]) <= std::numeric_limits<float>::max();

    if (! finite)
        return result;

    result.samples.assign (spectrum, spectrum + size);

    const auto& x = result.samples;
    const auto peak = firstLargestMagnitude (x);
    const float largest = std::abs (x[peak]);

    result.peakIndex = static_cast<std::int32_t> (peak);
    result.peakPosition = static_cast<float> (peak);

    if (peak > 0 && peak + 1 < size)
    {
        const float a = std::abs (x[peak - 1]), b = largest, c = std::abs (x[peak + 1]);
        const float m = a - 2.0f * b + c;

        if (static_cast<double> (std::abs (m)) > 1e-12)
            result.peakPosition = static_cast<float> (peak) + 0.5f * (a - c) / m;
    }

    result.valid = true;
    return result;
}

double peakWindowEnergy (const std::vector<float>& impulseResponse, std::int32_t peakIndex, double sampleRate)
{
    const auto length = static_cast<std::int64_t> (impulseResponse.size());
    const auto begin = std::max<std::int64_t> (0, peakIndex - truncToInt64 (0.0005 * sampleRate));
    const auto end = std::min<std::int64_t> (length, peakIndex + truncToInt64 (0.002 * sampleRate) + 1);

    double sum = 0.0;

    for (auto i = begin; i < end; ++i)
    {
        const auto v = static_cast<double> (impulseResponse[static_cast<std::size_t> (i)]);
        sum += v * v;
    }

    // Squares of floats cannot overflow a double, so only a NaN or infinite sample gets here; it
    // measures nothing rather than giving a number that looks like energy.
    return std::isfinite (sum) ? std::sqrt (sum) : 0.0;
}

double filteredRms (const std::vector<float>& signal, const std::vector<float>& filter)
{
    if (signal.size() < 256 || filter.empty())
        return 0.0;

    const auto noise = hannSpectrum (signal);
    const auto response = filterSpectrum (filter);
    if (response.size == 0)
        return 0.0;

    const auto total = filteredNoisePower (noise, response, 0, noise.size / 2, true);
    const auto n = static_cast<double> (noise.size);
    const auto rms = std::sqrt (total / (n * n));

    // NaN or infinity in either input, or a single-precision transform that overflowed: no estimate.
    return std::isfinite (rms) ? rms : 0.0;
}

float impulseSnrDb (const std::vector<float>& impulseResponse, std::int32_t peakIndex, double sampleRate,
                    const std::vector<float>& noise, const std::vector<float>& inverseFilter)
{
    const double a = peakWindowEnergy (impulseResponse, peakIndex, sampleRate);
    const double b = filteredRms (noise, inverseFilter);

    if (a <= 0.0)
        return -20.0f;

    if (b <= a * 1e-6)
        return 120.0f;

    return static_cast<float> (std::clamp (20.0 * std::log10 (a / b), -20.0, 120.0));
}

std::vector<float> bandSnrDb (const std::vector<float>& impulseResponse, std::int32_t peakIndex, double sampleRate,
                              const std::vector<float>& noise, const std::vector<float>& inverseFilter)
{
    std::vector<float> result (snrBandCentres.size(), 0.0f);

    if (impulseResponse.empty() || noise.size() < 256 || inverseFilter.empty() || ! (sampleRate > 0.0))
        return result;

    const auto length = static_cast<std::int64_t> (impulseResponse.size());
    const auto start = std::max<std::int64_t> (0, peakIndex - truncToInt64 (0.002 * sampleRate));
    const auto segmentLength = std::min (truncToInt64 (0.05 * sampleRate), length - start);

    if (segmentLength < 64)
        return result;

    const auto segmentSize = static_cast<std::size_t> (segmentLength);
    const int segmentOrder = orderNotBelow (segmentSize, 4);
    if (segmentOrder < 0)
        return result;

    const auto segment = forwardSpectrum (impulseResponse.data() + start, segmentSize, segmentOrder);
    const auto ns = std::size_t { 1 } << segmentOrder;
    const auto noiseSpectrum = hannSpectrum (noise);
    const auto response = filterSpectrum (inverseFilter);
    if (response.size == 0)
        return result;

    // Band edges as bin ranges of a transform of the given size; empty when first > last.
    const auto bandBins = [sampleRate] (std::size_t size, double lo, double hi, std::size_t& first, std::size_t& last)
    {
        const auto n = static_cast<double> (size);
        first = static_cast<std::size_t> (std::max<std::int64_t> (1, truncToInt64 (std::ceil (n * lo / sampleRate))));
        last = static_cast<std::size_t> (std::clamp<std::int64_t> (truncToInt64 (std::floor (n * hi / sampleRate)),
                                                                    0, static_cast<std::int64_t> (size / 2)));
    };

    const auto nn = static_cast<double> (noiseSpectrum.size);

    for (std::size_t band = 0; band < snrBandCentres.size(); ++band)
    {
        const double lo = snrBandCentres[band] / std::sqrt (2.0);
        const double hi = snrBandCentres[band] * std::sqrt (2.0);

        std::size_t first = 0, last = 0;
        bandBins (ns, lo, hi, first, last);

        double signalEnergy = 0.0;
        for (auto k = first; k <= last; ++k)
            signalEnergy += 2.0 * binPower (segment, k);

        signalEnergy /= static_cast<double> (ns);

        bandBins (noiseSpectrum.size, lo, hi, first, last);
        const double noisePower = first <= last ? filteredNoisePower (noiseSpectrum, response, first, last, false) / (nn * nn)
                                                : 0.0;

        const double value = 10.0 * std::log10 ((signalEnergy + 1e-30)
                                                / (static_cast<double> (segmentLength) * noisePower + 1e-30));

        // NaN in the response or the noise, or both overflowing: nothing was measured.
        if (std::isnan (value))
            return std::vector<float> (snrBandCentres.size(), 0.0f);

        result[band] = static_cast<float> (std::clamp (value, -20.0, 120.0));
    }

    return result;
}

LevelAdvice recordingLevelAdvice (float inputPeak, float snrDb)
{
    const double peak = static_cast<double> (inputPeak);
    // Limited above as well, so an infinite peak still gives a finite (if drastic) change.
    const double level = 20.0 * std::log10 (std::clamp (peak, 1e-6, static_cast<double> (std::numeric_limits<float>::max())));

    if (peak > 0.891)
        return { -1, static_cast<float> (std::min (-12.0 - level, -6.0)) };

    if (static_cast<double> (snrDb) < 30.0 && level < -24.0)
        return { 1, static_cast<float> (std::min (-12.0 - level, 20.0)) };

    return {};
}
