#include "core/SpectrumAnalyser.h"

#include <algorithm>
#include <cmath>

namespace
{
    constexpr float placeholderDb = -120.0f;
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

SpectrumAnalyser::SpectrumAnalyser (int requestedSize)
    : size (frameSizeFor (requestedSize)),
      ring (1, size),
      window (static_cast<size_t> (size)),
      fft (orderOf (size)),
      spectra (Published { std::vector<float> (static_cast<size_t> (size / 2 + 1), placeholderDb), 0, false })
{
    ring.clear();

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
    // The ring belongs to the pushing thread: other threads only raise the request count, which
    // the next push acts on and getLatest checks published spectra against.
    resetRequests.fetch_add (1);
}

void SpectrumAnalyser::applyPendingReset() noexcept
{
    const auto requested = resetRequests.load();

    if (requested == appliedResets)
        return;

    appliedResets = requested;
    ring.clear();
    writePosition = 0;
    filled = 0;
}

void SpectrumAnalyser::push (const float* samples, int n) noexcept
{
    applyPendingReset();

    if (samples == nullptr || n <= 0)
        return;

    const int count = std::min (size, n);
    const float* source = samples + (n - count);
    float* ringData = ring.getWritePointer (0);

    const int untilWrap = std::min (count, size - writePosition);
    std::copy (source, source + untilWrap, ringData + writePosition);
    std::copy (source + untilWrap, source + count, ringData);

    writePosition = (writePosition + count) & (size - 1);
    filled = std::min (size, filled + count);

    if (filled < size)
        return;

    // The oldest sample sits at the write position: window the two runs of the ring in order.
    const int oldestRun = size - writePosition;
    float* frame = fft.input();
    juce::FloatVectorOperations::multiply (frame, ringData + writePosition, window.data(), oldestRun);
    juce::FloatVectorOperations::multiply (frame + oldestRun, ringData, window.data() + oldestRun, writePosition);

    process();
}

void SpectrumAnalyser::process() noexcept
{
    fft.perform();
    const float* data = fft.output();

    // Levels from the power, without a square root per bin: 10 log10(p) = (20 log10(2) / 2) log2(p).
    const float scale = normalisation / (static_cast<float> (size) * 0.5f);
    const float powerScale = scale * scale;
    constexpr float powerFloor = amplitudeFloor * amplitudeFloor;
    constexpr float dbPerPowerOctave = 0.5f * dbPerOctave;

    auto& slot = spectra.writeSlot();
    float* db = slot.db.data();
    const int bins = getNumBins();

    for (int k = 0; k < bins; ++k)
    {
        const float re = data[2 * k];
        const float im = data[2 * k + 1];
        const float power = (re * re + im * im) * powerScale;
        db[k] = dbPerPowerOctave * std::log2 (std::max (powerFloor, power));
    }

    slot.resetGeneration = appliedResets;
    slot.valid = true;
    spectra.publish();
}

bool SpectrumAnalyser::getLatest (std::vector<float>& dest) const
{
    const std::lock_guard<std::mutex> lock (readerLock);

    spectra.acquireNewest();
    const auto& slot = spectra.readSlot();

    // Read after taking the slot: a reset that returned before this call makes every spectrum
    // computed under an earlier count stale, including one that landed after the reset.
    if (! slot.valid || slot.resetGeneration != resetRequests.load())
        return false;

    dest.assign (slot.db.begin(), slot.db.end());
    return true;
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
