#include "core/SpectrumAnalyser.h"

#include <algorithm>
#include <cmath>

namespace
{
    // A reader whose copies keep being overwritten gives up after this many (see getLatest).
    constexpr int maxCopyAttempts = 3;
    constexpr float amplitudeFloor = 1.0e-10f;   // -200 dB: digital silence

    // 20 * log10(x) as 20 * log10(2) * log2(x): glibc's log2f is the newer, table-driven one and
    // runs about twice as fast as its log10f; the two agree to a few millionths of a dB.
    constexpr float dbPerOctave = 6.0205999132796239f;

    int frameSizeFor (int requested) noexcept
    {
        int n = SpectrumAnalyser::minSize;
        while (n < requested && n < SpectrumAnalyser::maxSize)
            n *= 2;
        return n;
    }

    int orderOf (int powerOfTwo) noexcept
    {
        int order = 0;
        while ((1 << order) < powerOfTwo)
            ++order;
        return order;
    }

    // trunc(x) clamped to [0, last]. Clamping happens before the conversion, so an infinite or NaN
    // position (a zero bin width, say) cannot turn into an out-of-range int.
    int clampedBin (double x, int last) noexcept
    {
        if (! (x > 0.0))
            return 0;
        if (x >= static_cast<double> (last))
            return last;
        return static_cast<int> (x);
    }
}

SpectrumAnalyser::SpectrumAnalyser (int requestedSize, int streams)
    : size (frameSizeFor (requestedSize)),
      ringSize (ringFrames * size),
      numStreams (std::clamp (streams, 1, maxStreams)),
      ring (std::make_unique<std::atomic<float>[]> (static_cast<size_t> (numStreams * ringSize))),
      window (static_cast<size_t> (size)),
      fft (orderOf (size))
{
    for (int stream = 0; stream < numStreams; ++stream)
        spectra[static_cast<size_t> (stream)].assign (static_cast<size_t> (size / 2 + 1), 0.0f);

    static_assert ((ringFrames & (ringFrames - 1)) == 0, "the ring is indexed with a mask");
    static_assert (std::atomic<float>::is_always_lock_free && std::atomic<std::uint64_t>::is_always_lock_free);

    // Touched here, so the audio thread's first pass over the ring takes no page faults.
    for (int i = 0; i < numStreams * ringSize; ++i)
        ring[static_cast<size_t> (i)].store (0.0f, std::memory_order_relaxed);

    const double denominator = static_cast<double> (size - 1);
    double sumOfSquares = 0.0;

    for (int i = 0; i < size; ++i)
    {
        const auto w = static_cast<float> (0.5 * (1.0 - std::cos (juce::MathConstants<double>::twoPi * static_cast<double> (i) / denominator)));
        window[static_cast<size_t> (i)] = w;
        sumOfSquares += static_cast<double> (w) * static_cast<double> (w);
    }

    normalisation = static_cast<float> (1.0 / std::sqrt (2.0 * sumOfSquares / static_cast<double> (size)));
}

void SpectrumAnalyser::reset() noexcept
{
    // The sample count belongs to the pushing thread: other threads only raise the request count,
    // which the next push acts on and getLatest checks frames against.
    resetRequests.fetch_add (1);
}

void SpectrumAnalyser::applyPendingReset() noexcept
{
    const auto requested = resetRequests.load();

    if (requested == appliedResets)
        return;

    appliedResets = requested;
    origin = written;
}

void SpectrumAnalyser::push (const float* samples, const float* second, int n) noexcept
{
    applyPendingReset();

    if (samples == nullptr || n <= 0)
        return;

    const int count = std::min (size, n);
    const float* source = samples + (n - count);
    const auto mask = static_cast<std::uint64_t> (ringSize - 1);

    // Announced before the samples land, and each sample stored with release: a reader whose
    // acquiring load caught any of them finds this limit or a later one (copyFrame). On x86 these
    // are plain stores; ThreadSanitizer follows them, where it cannot follow fences.
    writeLimit.store (written + static_cast<std::uint64_t> (count), std::memory_order_relaxed);

    for (int i = 0; i < count; ++i)
        ring[(written + static_cast<std::uint64_t> (i)) & mask].store (source[i], std::memory_order_release);

    if (numStreams > 1)
    {
        // Under the same limit and the same mark as the first stream: a reader takes both of one frame.
        auto* pair = ring.get() + ringSize;
        const float* other = second != nullptr ? second + (n - count) : nullptr;

        for (int i = 0; i < count; ++i)
            pair[(written + static_cast<std::uint64_t> (i)) & mask].store (other != nullptr ? other[i] : 0.0f, std::memory_order_release);
    }

    written += static_cast<std::uint64_t> (count);

    auto& mark = marks.writeSlot();
    mark.end = written;
    mark.resetGeneration = appliedResets;
    mark.complete = written - origin >= static_cast<std::uint64_t> (size);
    marks.publish();
}

bool SpectrumAnalyser::copyFrame (std::uint64_t end, int stream) const
{
    const auto first = end - static_cast<std::uint64_t> (size);
    const auto mask = static_cast<std::uint64_t> (ringSize - 1);
    const auto* source = ring.get() + static_cast<size_t> (stream) * static_cast<size_t> (ringSize);
    float* frame = fft.input();

    for (int i = 0; i < size; ++i)
        frame[i] = source[(first + static_cast<std::uint64_t> (i)) & mask].load (std::memory_order_acquire);

    if (onFrameCopied)
        onFrameCopied();

    // Seqlock-style check: a sample of a later push, if read above, makes that push's limit visible
    // here. The copy holds the frame unless push reached the oldest sample's slot of the next lap.
    return writeLimit.load (std::memory_order_relaxed) - first <= static_cast<std::uint64_t> (ringSize);
}

void SpectrumAnalyser::transform (int stream) const noexcept
{
    float* frame = fft.input();
    juce::FloatVectorOperations::multiply (frame, window.data(), size);
    fft.perform();
    const float* data = fft.output();

    // Levels from the power, without a square root per bin: 10 log10(p) = (20 log10(2) / 2) log2(p).
    const float scale = normalisation / (static_cast<float> (size) * 0.5f);
    const float powerScale = scale * scale;
    constexpr float powerFloor = amplitudeFloor * amplitudeFloor;
    constexpr float dbPerPowerOctave = 0.5f * dbPerOctave;

    float* db = spectra[static_cast<size_t> (stream)].data();
    const int bins = getNumBins();

    for (int k = 0; k < bins; ++k)
    {
        const float re = data[2 * k];
        const float im = data[2 * k + 1];
        const float power = (re * re + im * im) * powerScale;
        db[k] = dbPerPowerOctave * std::log2 (std::max (powerFloor, power));
    }
}

bool SpectrumAnalyser::getLatest (std::vector<float>& dest) const
{
    return read (&dest, nullptr);
}

bool SpectrumAnalyser::getLatestPair (std::vector<float>& first, std::vector<float>& second) const
{
    return numStreams > 1 && read (&first, &second);
}

bool SpectrumAnalyser::read (std::vector<float>* first, std::vector<float>* second) const
{
    const std::lock_guard<std::mutex> lock (readerLock);
    const size_t wanted = second != nullptr ? 2 : 1;

    const auto handOut = [&]
    {
        first->assign (spectra[0].begin(), spectra[0].end());
        if (second != nullptr)
            second->assign (spectra[1].begin(), spectra[1].end());
        return true;
    };

    for (int attempt = 0; attempt < maxCopyAttempts; ++attempt)
    {
        marks.acquireNewest();
        const auto mark = marks.readSlot();

        // Read after taking the mark: a reset that returned before this call makes every frame
        // pushed under an earlier count stale, including one that landed after the reset.
        if (! mark.complete || mark.resetGeneration != resetRequests.load())
            return false;

        bool overwritten = false;

        for (size_t stream = 0; stream < wanted && ! overwritten; ++stream)
        {
            const bool alreadyTransformed = haveSpectrum[stream] && transformed[stream].end == mark.end
                                            && transformed[stream].resetGeneration == mark.resetGeneration;

            if (alreadyTransformed)
                continue;

            if (! copyFrame (mark.end, static_cast<int> (stream)))
            {
                overwritten = true;   // the newest mark is a frame further on: both streams again
                break;
            }

            haveSpectrum[stream] = false;
            transform (static_cast<int> (stream));
            transformed[stream] = mark;
            haveSpectrum[stream] = true;
        }

        if (overwritten)
            continue;

        // A reset that returned while this read copied or transformed hides what it made.
        if (mark.resetGeneration != resetRequests.load())
            return false;

        return handOut();
    }

    // Starved for so long that every attempt was overwritten: the last spectra, while still current
    // and, for a pair, of one frame.
    for (size_t stream = 0; stream < wanted; ++stream)
        if (! haveSpectrum[stream] || transformed[stream].resetGeneration != resetRequests.load())
            return false;

    if (second != nullptr && transformed[0].end != transformed[1].end)
        return false;

    return handOut();
}

float bandLevelDb (const std::vector<float>& spectrumDb, double binWidthHz, float centreHz, float widthOctaves)
{
    if (spectrumDb.empty())
        return 0.0f;

    const int last = static_cast<int> (spectrumDb.size()) - 1;
    const double halfWidth = static_cast<double> (widthOctaves) / 2.0;
    const double f = static_cast<double> (centreHz);

    int lo = clampedBin (std::exp2 (-halfWidth) * f / binWidthHz, last);
    int hi = clampedBin (std::exp2 (halfWidth) * f / binWidthHz, last);

    if (hi < lo)
        std::swap (lo, hi);

    double sum = 0.0;
    for (int k = lo; k <= hi; ++k)
        sum += std::pow (10.0, static_cast<double> (spectrumDb[static_cast<size_t> (k)]) / 10.0);

    const double mean = sum / static_cast<double> (hi - lo + 1);
    return static_cast<float> (10.0 * std::log10 (mean + 1.0e-20));
}
