#pragma once

#include "core/LevelMeter.h"

#include <juce_core/juce_core.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

// The reference-level screen's measurement of the microphone input: its level over half a second
// with the held peak and the clip flag, and whether input is really arriving, which a calibration
// needs to know besides the level.
//
// Threads: prepare() and push() run on the audio device thread (prepare() from the device's
// about-to-start call, before any push); clear() on the message thread while no callback can push.
// The readings may be taken on any thread.
class MicInputProcessing
{
public:
    static constexpr double windowSeconds = 0.5;

    // A new empty window of half a second at this rate (at least one sample). A device that starts
    // again under a running measurement keeps the held peak and the clip flag.
    void prepare (double sampleRate);

    // Whether prepare() has run since construction: before it there is no window to push into.
    bool isPrepared() const noexcept { return windowSamples.load() > 0; }

    // Audio thread, once per block: allocation-free.
    void push (const float* samples, int count) noexcept;

    // Back to nothing measured, keeping the window's length.
    void clear();

    const LevelMeter& getMeter() const noexcept { return meter; }

    // An input block arrived within SplCalibrationAnalysis::staleInputMs.
    bool isInputArriving() const;

    // The window holds a whole window of input since the measurement started.
    bool isWindowFull() const;

    // Message thread: the samples of the window the level is measured over, oldest first (fewer
    // while the window is still filling), and the rate they were taken at. A calibration checks
    // them for the calibrator's steady tone.
    std::vector<float> recentSamples() const;
    double getSampleRate() const noexcept { return sampleRate.load(); }

private:
    LevelMeter meter;

    // Samples in the window (capped at its length), the window's length (0 until prepared), and when
    // the last block arrived (millisecond counter). Written by the audio thread, read by the
    // calibration.
    std::atomic<int> measuredSamples { 0 };
    std::atomic<int> windowSamples { 0 };
    std::atomic<juce::uint32> lastInputMs { 0 };
    std::atomic<bool> anyInput { false };
    std::atomic<double> sampleRate { 0.0 };

    // The latest input, for recentSamples(): a ring the audio thread writes and the message thread
    // copies from without a lock. Its size is fixed up front, so no device start reallocates it under
    // a reader; a window longer than half of it (rates above 262 kHz) is checked over its newest
    // half. written counts every sample pushed since the last clear; writing runs ahead of it by the
    // block being stored, and a copy the writer may have overtaken meanwhile is taken again.
    static constexpr std::size_t ringSize = std::size_t { 1 } << 18;
    std::unique_ptr<std::atomic<float>[]> ring { new std::atomic<float>[ringSize] };
    std::atomic<std::uint64_t> written { 0 };
    std::atomic<std::uint64_t> writing { 0 };
};
