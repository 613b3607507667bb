#pragma once

#include <atomic>
#include <vector>

// The level of one input as the level screens show it: the RMS over a sliding window, the largest
// sample of each block held and falling slowly, and whether the input ever reached full scale.
//
// Threads: push() runs on the audio thread and owns the window, its write position, its count and
// its running sum. Only the level, the held peak and the clip flag are shared, as atomics that any
// thread may read. The owner resets the meter (or restarts its window) before audio starts flowing,
// or from the device's about-to-start call, never while push() may run.
class LevelMeter
{
public:
    // At or above this magnitude a sample counts as clipped: the converter's last code.
    static constexpr float clipLevel = 0.999f;

    // How far the held peak falls per push(), that is per audio block.
    static constexpr float peakFallDb = 0.5f;

    // The largest magnitude a sample is counted with (+24 dBFS), see push().
    static constexpr float maxMagnitude = 16.0f;

    LevelMeter() = default;

    // A window of max(1, windowSamples) zeros; the level and the held peak read -120 dBFS again and
    // the clip flag is off.
    void reset (int windowSamples);

    // A new empty window of max(1, windowSamples) samples, for a device that starts again under a
    // running measurement: the level, the held peak and the clip flag stay as they were, so a clip
    // the user has not yet seen is not forgotten.
    void restartWindow (int windowSamples);

    // Audio thread, once per block: allocation-free, no lock, constant work per sample (the running
    // sum is corrected by each new and each overwritten sample, never summed over the window again).
    // Nothing happens before the first reset, for a null pointer or for count <= 0.
    void push (const float* samples, int count) noexcept;

    // RMS of the window in dBFS (0 dBFS = RMS 1.0): -120 after a reset, -200 for digital silence.
    // The mean divides by the samples received so far, so a meter that was just reset reads the
    // true level at once instead of rising over a whole window.
    float getLevelDb() const noexcept { return levelDb.load (std::memory_order_relaxed); }

    // The held block peak in dBFS: -120 after a reset; a louder block replaces it, otherwise it falls
    // by peakFallDb per block.
    float getPeakDb() const noexcept { return peakDb.load (std::memory_order_relaxed); }

    // Whether a sample reached clipLevel since the last reset.
    bool isClipped() const noexcept { return clipped.load (std::memory_order_relaxed); }

    // The audio thread's own state: read it there, or while no audio flows.
    int getWindowLength() const noexcept { return static_cast<int> (window.size()); }
    int getFilled() const noexcept { return filled; }

private:
    void startWindow (int windowSamples);

    std::vector<float> window;
    int writePos = 0;
    int filled = 0;
    double sumSquares = 0.0;

    std::atomic<float> levelDb { -120.0f };
    std::atomic<float> peakDb { -120.0f };
    std::atomic<bool> clipped { false };
};
