#include "core/LogSweep.h"

#include "core/RealFft.h"
#include "core/VectorClones.h"

#include <juce_dsp/juce_dsp.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <mutex>
#include <new>

namespace
{
    // threadScratch's slot of the deconvolution, which the sweep analyses call from inside theirs.
    constexpr int deconvolutionSlot = 0;

    // peakIndex is 32-bit: RealFft's largest size keeps every index and every 2N-float work
    // buffer addressable with room to spare.
    constexpr int maxFftOrder = RealFft::maxOrder;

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

    double binPower (const float* spectrum, std::size_t bin)
    {
        const auto re = static_cast<double> (spectrum[2 * bin]);
        const auto im = static_cast<double> (spectrum[2 * bin + 1]);
        return re * re + im * im;
    }

    // Forward real transform of count samples zero-padded to 2^order.
    AlignedFloats forwardSpectrum (const float* data, std::size_t count, int order)
    {
        const auto size = std::size_t { 1 } << order;
        const auto used = std::min (count, size);
        AlignedFloats buffer (2 * size);
        std::copy (data, data + used, buffer.get());
        std::fill (buffer.get() + used, buffer.get() + size, 0.0f);
        RealFft::transform (order).forward (buffer.get());
        return buffer;
    }

    [[gnu::always_inline]] inline std::uint32_t magnitudeBits (const float* x) noexcept
    {
        std::uint32_t bits;
        std::memcpy (&bits, x, sizeof bits);
        return bits & 0x7fffffffu;
    }

    // The largest of the magnitudes' bits of x[0 .. n): from infinity's (0x7f800000) up when a
    // value is not finite, else the bits of the largest |x|, as finite magnitudes order as their
    // bits do. On the bits, as a floating-point comparison per sample does not vectorise.
    ZEL_VECTOR_CLONES
    std::uint32_t largestMagnitudeBits (const float* x, std::size_t n)
    {
        std::uint32_t largest = 0;
        for (std::size_t i = 0; i < n; ++i)
            largest = std::max (largest, magnitudeBits (x + i));

        return largest;
    }

    // Index of the first x[i] whose magnitude has these bits (n when none). An early-exit scan for
    // the largest found beforehand replaces a loop whose every step waits on the previous maximum;
    // it runs block by block, each block's test in vector code, as a loop that may leave at any
    // sample is not vectorised.
    ZEL_VECTOR_CLONES
    std::size_t firstWithMagnitudeBits (const float* x, std::size_t n, std::uint32_t bits)
    {
        constexpr std::size_t block = 64;
        std::size_t i = 0;

        for (; i + block <= n; i += block)
        {
            std::uint32_t found = 0;
            for (std::size_t j = 0; j < block; ++j)
                found |= magnitudeBits (x + i + j) == bits ? 1u : 0u;

            if (found != 0)
                break;
        }

        for (; i < n; ++i)
            if (magnitudeBits (x + i) == bits)
                return i;

        return n;
    }

    // Hann-windowed spectrum of the largest power-of-two prefix of a noise stretch.
    struct NoiseSpectrum
    {
        std::size_t size = 0;
        double windowPower = 0.0;   // sum of w[j]^2
        AlignedFloats bins;

        // |X[j]|^2 x N / W: the periodogram scaled so that its mean over all N bins is the
        // stretch's mean square, whatever the window took away.
        double scaledPower (std::size_t j) const { return binPower (bins.get(), j) * static_cast<double> (size) / windowPower; }
    };

    // The symmetric Hann window w_j = 0.5 (1 - cos (2 pi j / (M - 1))) of M = 2^order points and
    // the sum of its squares. Made once per process and size, like the plans: the cosines of a
    // capture's noise window cost a tenth of a millisecond every time.
    struct HannWindow
    {
        std::vector<float> w;
        double power = 0.0;
    };

    const HannWindow& hannWindow (int order)
    {
        static std::mutex lock;
        static std::array<std::unique_ptr<HannWindow>, maxFftOrder + 1> byOrder;

        const std::lock_guard<std::mutex> guard (lock);
        auto& slot = byOrder[static_cast<std::size_t> (order)];

        if (slot == nullptr)
        {
            slot = std::make_unique<HannWindow>();
            const auto size = std::size_t { 1 } << order;
            const auto denominator = static_cast<double> (size - 1);
            slot->w.resize (size);

            for (std::size_t j = 0; j < size; ++j)
            {
                const auto w = static_cast<float> (0.5 * (1.0 - std::cos (2.0 * juce::MathConstants<double>::pi
                                                                          * static_cast<double> (j) / denominator)));
                slot->power += static_cast<double> (w) * static_cast<double> (w);
                slot->w[j] = w;
            }
        }

        return *slot;
    }

    NoiseSpectrum hannSpectrum (const std::vector<float>& noise)
    {
        NoiseSpectrum result;
        const int order = orderNotAbove (noise.size());
        result.size = std::size_t { 1 } << order;
        result.bins = AlignedFloats (2 * result.size);

        const auto& window = hannWindow (order);
        result.windowPower = window.power;

        for (std::size_t j = 0; j < result.size; ++j)
            result.bins[j] = noise[j] * window.w[j];

        RealFft::transform (order).forward (result.bins.get());
        return result;
    }

    // A filter's response as the noise estimates read it: bins 0 .. size/2 of its transform of
    // `size` points. They are found every `stride` bins of `bins`: a transform of the same
    // zero-padded filter that is stride times longer holds exactly those values there, so the
    // deconvolution's own transform of the inverse filter serves (stride N / size).
    struct FilterSpectrum
    {
        std::size_t size = 0;
        std::size_t stride = 1;
        const float* bins = nullptr;
        AlignedFloats storage;

        double power (std::size_t bin) const { return binPower (bins, bin * stride); }
    };

    FilterSpectrum filterSpectrum (const std::vector<float>& filter)
    {
        const int order = orderNotBelow (filter.size(), 2);
        if (order < 0)
            return {};

        FilterSpectrum result;
        result.size = std::size_t { 1 } << order;
        result.storage = forwardSpectrum (filter.data(), filter.size(), order);
        result.bins = result.storage.get();
        return result;
    }

    // The same response read off a longer transform: the (re, im) bins 0 .. N/2 of the filter
    // zero-padded to N = transformSize, a power of two not below the filter's length.
    FilterSpectrum filterSpectrumWithin (std::size_t filterLength, const float* transform, std::size_t transformSize)
    {
        const int order = orderNotBelow (filterLength, 2);
        if (order < 0 || (std::size_t { 1 } << order) > transformSize)
            return {};

        FilterSpectrum result;
        result.size = std::size_t { 1 } << order;
        result.stride = transformSize / result.size;
        result.bins = transform;
        return result;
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
            total += g * noise.scaledPower (j) * filter.power (rescaleBin (j, filter.size, noise.size));
        }

        return total;
    }
}

//==============================================================================
AlignedFloats::AlignedFloats (std::size_t count)
{
    const auto bytes = (std::max<std::size_t> (count, 1) * sizeof (float) + alignment - 1) / alignment * alignment;
    data.reset (static_cast<float*> (std::aligned_alloc (alignment, bytes)));

    if (data == nullptr)
        throw std::bad_alloc();
}

void AlignedFloats::Free::operator() (float* p) const noexcept
{
    std::free (p);
}

namespace
{
    struct ScratchSlot
    {
        AlignedFloats floats;
        std::size_t capacity = 0;
    };

    std::array<ScratchSlot, threadScratchSlots>& scratchSlots()
    {
        thread_local std::array<ScratchSlot, threadScratchSlots> slots;
        return slots;
    }

    ScratchSlot& scratchSlot (int slot)
    {
        jassert (slot >= 0 && slot < threadScratchSlots);
        return scratchSlots()[static_cast<std::size_t> (std::clamp (slot, 0, threadScratchSlots - 1))];
    }
}

float* threadScratch (int slot, std::size_t count)
{
    auto& s = scratchSlot (slot);

    if (s.capacity < count)
    {
        s.floats = AlignedFloats();   // the old block goes first: the two need not exist at once
        s.floats = AlignedFloats (count);
        s.capacity = count;
    }

    return s.floats.get();
}

void releaseThreadScratch (int slot)
{
    auto& s = scratchSlot (slot);
    s.floats = AlignedFloats();
    s.capacity = 0;
}

std::size_t threadScratchBytes()
{
    std::size_t bytes = 0;
    for (const auto& s : scratchSlots())
        bytes += s.capacity * sizeof (float);

    return bytes;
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
    if (order < 1 || order > maxFftOrder)
    {
        jassertfalse;
        return;
    }

    const auto size = std::size_t { 1 } << order;
    const auto used = std::min (count, size);
    std::copy (data, data + used, spectrum);
    std::fill (spectrum + used, spectrum + size, 0.0f);
    RealFft::transform (order).forward (spectrum);
}

namespace
{
    // (ar + j ai)(br + j bi), written as ar br + (-ai) bi and ai br + ar bi: the same values bit
    // for bit as ar br - ai bi and ar bi + ai br, but not the shape GCC's vectoriser recognises as
    // a complex product, which it turns into fused multiply-adds (vfmaddsub) in AVX-512 code even
    // with contraction off, and those round differently from the default build's.
    [[gnu::always_inline]] inline void binProduct (float ar, float ai, float br, float bi, float& re, float& im) noexcept
    {
        re = ar * br + (-ai) * bi;
        im = ai * br + ar * bi;
    }
}

// The spectra are megabytes: the vector builds take them in half the time of the default's pairs.
// core builds without fused multiply-adds, so every build gives the same bits.
ZEL_VECTOR_CLONES
void multiplyBins (const float* a, const float* b, float* out, std::size_t count, float* copy)
{
    if (copy == nullptr)
    {
        for (std::size_t k = 0; k < count; ++k)
            binProduct (a[2 * k], a[2 * k + 1], b[2 * k], b[2 * k + 1], out[2 * k], out[2 * k + 1]);

        return;
    }

    for (std::size_t k = 0; k < count; ++k)
    {
        float re, im;
        binProduct (a[2 * k], a[2 * k + 1], b[2 * k], b[2 * k + 1], re, im);
        out[2 * k] = re;
        out[2 * k + 1] = im;
        copy[2 * k] = re;
        copy[2 * k + 1] = im;
    }
}

namespace
{
    // The transform of the inverse filter last deconvolved with. A screen measures channel after
    // channel, pass after pass, with the same sweep: its filter's transform, a third of a
    // deconvolution's work, is then made once instead of every time. One entry, found by the
    // filter's exact bits and the transform size, and handed out shared, so a caller keeps its
    // transform while another caller replaces the entry. Thread-safe.
    class InverseFilterSpectra
    {
    public:
        std::shared_ptr<const AlignedFloats> get (const std::vector<float>& inverse, int order)
        {
            std::shared_ptr<AlignedFloats> spectrum;

            {
                const std::lock_guard<std::mutex> guard (lock);
                if (order == lastOrder && sameBits (inverse, lastFilter))
                    return lastSpectrum;

                // The entry's memory is taken over when nobody else holds it and the size is the
                // same: megabytes allocated and freed anew on every change of sweep came back as
                // page faults, which cost more than the transform itself. Nobody can take a new
                // hold without this lock; the fence orders the last holder's reads before the
                // writes below. ThreadSanitizer does not model fences, so its builds always take
                // fresh memory: the reuse only saves page faults.
               #if ! defined (__SANITIZE_THREAD__)
                if (order == lastOrder && lastSpectrum.use_count() == 1)
                {
                    std::atomic_thread_fence (std::memory_order_acquire);
                    spectrum = std::move (lastSpectrum);
                    lastOrder = -1;
                }
               #endif
            }

            const auto size = std::size_t { 1 } << order;
            if (spectrum == nullptr)
                spectrum = std::make_shared<AlignedFloats> (2 * size);

            std::copy (inverse.begin(), inverse.end(), spectrum->get());
            std::fill (spectrum->get() + inverse.size(), spectrum->get() + size, 0.0f);
            RealFft::transform (order).forward (spectrum->get());

            const std::lock_guard<std::mutex> guard (lock);
            lastFilter = inverse;
            lastOrder = order;
            lastSpectrum = spectrum;
            return spectrum;
        }

    private:
        static bool sameBits (const std::vector<float>& a, const std::vector<float>& b)
        {
            return a.size() == b.size() && (a.empty() || std::memcmp (a.data(), b.data(), a.size() * sizeof (float)) == 0);
        }

        std::mutex lock;
        std::vector<float> lastFilter;
        int lastOrder = -1;
        std::shared_ptr<AlignedFloats> lastSpectrum;     // handed out as const
    };

    InverseFilterSpectra& inverseFilterSpectra()
    {
        static InverseFilterSpectra spectra;
        return spectra;
    }
}

namespace
{
    // Band edges as bin ranges of a transform of the given size; empty when first > last.
    void bandBins (double sampleRate, std::size_t size, double lo, double hi, std::size_t& first, std::size_t& last)
    {
        const auto n = static_cast<double> (size);
        first = static_cast<std::size_t> (std::max<std::int64_t> (1, truncToInt64 (std::ceil (n * lo / sampleRate))));
        last = static_cast<std::size_t> (std::clamp<std::int64_t> (truncToInt64 (std::floor (n * hi / sampleRate)),
                                                                    0, static_cast<std::int64_t> (size / 2)));
    }

    double bandLow (std::size_t band)  { return snrBandCentres[band] / std::sqrt (2.0); }
    double bandHigh (std::size_t band) { return snrBandCentres[band] * std::sqrt (2.0); }

    // What the background noise becomes through the inverse filter: its RMS, and its power in
    // each band as the band estimate sums it. Everything the noise estimates need of the noise
    // and the filter, so each is transformed once per capture.
    struct NoiseFloor
    {
        bool usable = false;    // at least 256 noise samples and a filter
        double rms = 0.0;
        std::array<double, snrBandCentres.size()> bandPower {};
    };

    // Bands only with a positive sample rate.
    NoiseFloor noiseFloor (const std::vector<float>& noise, const FilterSpectrum& filter, double sampleRate)
    {
        NoiseFloor result;

        if (noise.size() < 256 || filter.size == 0)
            return result;

        const auto spectrum = hannSpectrum (noise);
        const auto n = static_cast<double> (spectrum.size);

        const auto rms = std::sqrt (filteredNoisePower (spectrum, filter, 0, spectrum.size / 2, true) / (n * n));
        // NaN or infinity in either input, or a single-precision transform that overflowed: no estimate.
        result.rms = std::isfinite (rms) ? rms : 0.0;

        if (sampleRate > 0.0)
        {
            for (std::size_t band = 0; band < snrBandCentres.size(); ++band)
            {
                std::size_t first = 0, last = 0;
                bandBins (sampleRate, spectrum.size, bandLow (band), bandHigh (band), first, last);
                result.bandPower[band] = first <= last ? filteredNoisePower (spectrum, filter, first, last, false) / (n * n) : 0.0;
            }
        }

        result.usable = true;
        return result;
    }

    NoiseFloor noiseFloor (const std::vector<float>& noise, const std::vector<float>& filter, double sampleRate)
    {
        if (noise.size() < 256 || filter.empty())
            return {};

        return noiseFloor (noise, filterSpectrum (filter), sampleRate);
    }

    float impulseSnrOf (const std::vector<float>& impulseResponse, std::int32_t peakIndex, double sampleRate,
                        const NoiseFloor& floor)
    {
        const double a = peakWindowEnergy (impulseResponse, peakIndex, sampleRate);
        const double b = floor.rms;

        if (a <= 0.0)
            return -20.0f;

        if (b <= a * 1e-6)
            return 120.0f;

        return static_cast<float> (std::clamp (20.0 * std::log10 (a / b), -20.0, 120.0));
    }

    std::vector<float> bandSnrOf (const std::vector<float>& impulseResponse, std::int32_t peakIndex, double sampleRate,
                                  const NoiseFloor& floor)
    {
        std::vector<float> result (snrBandCentres.size(), 0.0f);

        if (impulseResponse.empty() || ! floor.usable || ! (sampleRate > 0.0))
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

        for (std::size_t band = 0; band < snrBandCentres.size(); ++band)
        {
            std::size_t first = 0, last = 0;
            bandBins (sampleRate, ns, bandLow (band), bandHigh (band), first, last);

            double signalEnergy = 0.0;
            for (auto k = first; k <= last; ++k)
                signalEnergy += 2.0 * binPower (segment.get(), k);

            signalEnergy /= static_cast<double> (ns);

            const double value = 10.0 * std::log10 ((signalEnergy + 1e-30)
                                                    / (static_cast<double> (segmentLength) * floor.bandPower[band] + 1e-30));

            // NaN in the response or the noise, or both overflowing: nothing was measured.
            if (std::isnan (value))
                return std::vector<float> (snrBandCentres.size(), 0.0f);

            result[band] = static_cast<float> (std::clamp (value, -20.0, 120.0));
        }

        return result;
    }

    // With noise given, floor receives the noise floor the capture's deconvolution leaves,
    // read through the deconvolution's own transform of the inverse filter.
    ImpulseResponse deconvolve (const std::vector<float>& recording, const SweepSignal& sweep,
                                const std::vector<float>* noise, NoiseFloor* floor, float* responseSpectrum)
    {
        ImpulseResponse result;
        result.sampleRate = sweep.sampleRate;

        const auto recordingLength = recording.size();
        const auto inverseLength = sweep.inverse.size();

        if (recordingLength < sweep.sweep.size() || inverseLength == 0)
            return result;

        const auto size = deconvolutionSize (recordingLength, inverseLength);
        if (size == 0)
            return result;

        const int order = orderNotBelow (size);
        const auto half = size / 2;
        const auto& fft = RealFft::transform (order);

        // The recording's transform gets the 2N floats it may use, but no engine reads past the
        // first N before writing, so only the padding up to N is cleared. The response (N floats)
        // shares the block, which the thread keeps: fresh blocks were returned to the system after
        // every call and faulted in again on the next, which cost several times the transforms.
        float* const spectrum = threadScratch (deconvolutionSlot, 3 * size);
        float* const response = spectrum + 2 * size;

        // A block for a longer transform than the screens' own goes back on every way out.
        struct ReleaseLarger
        {
            bool larger;
            ~ReleaseLarger() { if (larger) releaseThreadScratch (deconvolutionSlot); }
        } const releaseLarger { order > threadScratchKeptOrder };

        std::copy (recording.begin(), recording.end(), spectrum);
        std::fill (spectrum + recordingLength, spectrum + size, 0.0f);
        fft.forward (spectrum);

        const auto inverseSpectrum = inverseFilterSpectra().get (sweep.inverse, order);
        const float* const filter = inverseSpectrum->get();

        if (noise != nullptr && floor != nullptr)
            *floor = noiseFloor (*noise, filterSpectrumWithin (inverseLength, filter, size), sweep.sampleRate);

        // The inverse overwrites its bins, so the caller's copy is written beside them.
        multiplyBins (spectrum, filter, spectrum, half, responseSpectrum);

        spectrum[2 * half] = 0.0f;
        spectrum[2 * half + 1] = 0.0f;

        if (responseSpectrum != nullptr)
        {
            responseSpectrum[2 * half] = 0.0f;
            responseSpectrum[2 * half + 1] = 0.0f;
        }

        fft.inverse (spectrum, response);

        // A NaN or infinity in either input, or values so large that the transforms overflow,
        // spreads through the whole output: such a recording cannot be deconvolved.
        const auto largestBits = largestMagnitudeBits (response, size);
        if (largestBits >= 0x7f800000u)
            return result;

        result.samples.assign (response, response + size);

        float largest;
        std::memcpy (&largest, &largestBits, sizeof largest);

        const auto& x = result.samples;
        const auto peak = firstWithMagnitudeBits (response, size, largestBits);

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
}

ImpulseResponse computeImpulseResponse (const std::vector<float>& recording, const SweepSignal& sweep)
{
    return deconvolve (recording, sweep, nullptr, nullptr, nullptr);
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
    return noiseFloor (signal, filter, 0.0).rms;
}

float impulseSnrDb (const std::vector<float>& impulseResponse, std::int32_t peakIndex, double sampleRate,
                    const std::vector<float>& noise, const std::vector<float>& inverseFilter)
{
    return impulseSnrOf (impulseResponse, peakIndex, sampleRate, noiseFloor (noise, inverseFilter, 0.0));
}

std::vector<float> bandSnrDb (const std::vector<float>& impulseResponse, std::int32_t peakIndex, double sampleRate,
                              const std::vector<float>& noise, const std::vector<float>& inverseFilter)
{
    return bandSnrOf (impulseResponse, peakIndex, sampleRate, noiseFloor (noise, inverseFilter, sampleRate));
}

SweepDeconvolution deconvolveWithSnr (const std::vector<float>& recording, const SweepSignal& sweep,
                                      const std::vector<float>& noise, float* responseSpectrum)
{
    SweepDeconvolution result;
    NoiseFloor floor;
    result.response = deconvolve (recording, sweep, &noise, &floor, responseSpectrum);

    if (result.response.valid)
    {
        const auto& c = result.response.samples;
        const auto peak = result.response.peakIndex;
        result.snrDb = impulseSnrOf (c, peak, sweep.sampleRate, floor);
        result.bandSnrDb = bandSnrOf (c, peak, sweep.sampleRate, floor);
    }

    return result;
}

std::size_t deconvolutionSize (std::size_t recordingLength, std::size_t inverseLength)
{
    if (inverseLength == 0)
        return 0;

    // At least two points: the shared transforms start at 2, and a one-point buffer would be
    // transformed as two, past its end.
    const int order = orderNotBelow (recordingLength + inverseLength - 1, 2);
    return order < 0 ? 0 : std::size_t { 1 } << order;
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
