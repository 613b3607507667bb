/*
 * Turns control ids, a sample rate and a typed trim into the constants the analysis works with.
 * The functions keep no state, so the same arguments give the same result, and analyserSettings
 * gathers the box choices and irPostMs into one struct.
 */
#include "analysis/soundmeter/SoundMeterAnalysis.h"

#include "core/LevelText.h"

#include <algorithm>
#include <cmath>

namespace SoundMeterAnalysis
{
    namespace
    {
        constexpr int levelRingSize = 65536;
        constexpr float ticksPerSecond = 15.0f;
        constexpr float preWindowMs = 5.0f;
    }

    float lpfAlpha (int amountId) noexcept
    {
        // One-pole smoothing, 1 - exp(-2 pi f / 15): amount 2 gives about 0.19, amount 3 about
        // 0.34 and the others about 0.10.
        const float cornerHz = amountId == 2 ? 0.5f : amountId == 3 ? 1.0f : 0.25f;
        // Single precision, as the tick uses it.
        const float alpha = 1.0f - std::exp (-2.0f * juce::MathConstants<float>::pi * cornerHz / ticksPerSecond);
        return std::clamp (alpha, 0.01f, 0.99f);
    }

    int fifoLength (int amountId) noexcept
    {
        return amountId >= 1 && amountId <= 5 ? 4 << (amountId - 1) : 100;
    }

    int levelWindowSamples (double sampleRate) noexcept
    {
        // Caught first, since casting NaN to an integer is undefined.
        if (! std::isfinite (sampleRate) || sampleRate <= 0.0)
            return 1;
        const double n = std::min (sampleRate * 0.05, double (levelRingSize));
        return std::max (1, static_cast<int> (n));
    }

    float irPostMs (int fftOrder, double sampleRate) noexcept
    {
        // Order 12 at 48 kHz: the frame is 85.3 ms, 85 % of it 72.5, and less 5 that leaves 67.5
        // ms.
        const double frameMs = std::ldexp (1.0, fftOrder) * 1000.0 / std::max (sampleRate, 1.0);
        return static_cast<float> (std::clamp (frameMs * 0.85 - double (preWindowMs), 50.0, 3000.0));
    }

    TransferSettings analyserSettings (int fftSizeId, int averagingModeId, int windowId, double sampleRate) noexcept
    {
        TransferSettings s;
        s.fftOrder = fftSizeId + 11;
        s.averaging = averagingModeId == lpf ? 0.96f : averagingModeId == fifo ? 0.78f : 0.65f;
        s.minFrames = 20;
        s.irPreMs = preWindowMs;
        s.irPostMs = irPostMs (s.fftOrder, sampleRate);
        s.windowType = std::clamp (windowId, 1, 4) - 1;
        s.sampleRate = sampleRate;
        return s;
    }

    ReferenceTrim referenceTrim (float requestedDb)
    {
        ReferenceTrim t;
        // std::clamp lets NaN through, so it is tested before.
        t.trimDb = std::isnan (requestedDb) ? 0.0f : std::clamp (requestedDb, -40.0f, 40.0f);
        t.gain = std::pow (10.0f, t.trimDb / 20.0f);
        t.text = LevelText::fixed (t.trimDb, 2, LevelText::NegativeZero::keepMinus) + "dB";
        return t;
    }
}
