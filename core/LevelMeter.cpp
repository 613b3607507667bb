#include "core/LevelMeter.h"

#include <algorithm>
#include <cmath>

void LevelMeter::startWindow (int windowSamples)
{
    window.assign (static_cast<size_t> (std::max (1, windowSamples)), 0.0f);
    writePos = 0;
    filled = 0;
    sumSquares = 0.0;
}

void LevelMeter::reset (int windowSamples)
{
    startWindow (windowSamples);
    levelDb.store (-120.0f, std::memory_order_relaxed);
    peakDb.store (-120.0f, std::memory_order_relaxed);
    clipped.store (false, std::memory_order_relaxed);
}

void LevelMeter::restartWindow (int windowSamples)
{
    startWindow (windowSamples);
}

void LevelMeter::push (const float* samples, int count) noexcept
{
    if (window.empty() || samples == nullptr || count <= 0)
        return;

    const int length = static_cast<int> (window.size());
    float blockPeak = 0.0f;

    for (int i = 0; i < count; ++i)
    {
        // A broken driver or plug-in can deliver NaN, infinities or absurd values. In the running sum
        // one NaN or infinity would stay for good (inf - inf is NaN), and a huge value would leave a
        // rounding residue long after it left the window. So a non-finite sample counts as silence
        // in the window: it carries no level, and the RMS a calibration is taken from is not moved by
        // it. Finite samples are limited to +24 dBFS.
        // For the peak and the clip flag NaN is nothing either, but an infinity is a signal that
        // overflowed somewhere upstream, far beyond full scale: it sets the clip flag, so the user
        // sees that the input chain went wrong, and the held peak takes the +24 dBFS limit, a finite
        // value that falls again like any other instead of staying infinite.
        const float x = samples[i];
        float s = 0.0f;
        float magnitude = 0.0f;

        if (std::isfinite (x))
        {
            s = std::clamp (x, -maxMagnitude, maxMagnitude);
            magnitude = std::abs (s);
        }
        else if (std::isinf (x))
        {
            magnitude = maxMagnitude;
        }

        auto& slot = window[static_cast<size_t> (writePos)];
        const auto sNew = static_cast<double> (s);
        const auto sOld = static_cast<double> (slot);
        sumSquares = sumSquares + sNew * sNew - sOld * sOld;
        slot = s;

        if (++writePos >= length)
            writePos = 0;

        blockPeak = std::max (blockPeak, magnitude);
    }

    filled = count >= length - filled ? length : filled + count;

    const double mean = std::max (sumSquares, 0.0) / static_cast<double> (std::max (filled, 1));
    levelDb.store (static_cast<float> (20.0 * std::log10 (std::sqrt (mean) + 1e-10)), std::memory_order_relaxed);

    // The clip flag stays set until the next reset: a clip is worth seeing even after the input fell
    // back below full scale.
    if (blockPeak >= clipLevel)
        clipped.store (true, std::memory_order_relaxed);

    const auto q = static_cast<float> (20.0 * std::log10 (static_cast<double> (blockPeak) + 1e-10));
    const auto held = peakDb.load (std::memory_order_relaxed);
    peakDb.store (held < q ? q : held - peakFallDb, std::memory_order_relaxed);
}
