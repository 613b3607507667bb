#pragma once

#include "core/AudioEngine.h"

#include <atomic>
#include <vector>

// The channel target screen's own pink noise: the engine's recipe at a tenth of its level, on the
// outputs of the selected channels, while a live measurement is past its ambient phase.
//
// Threads: the screen writes running, ambientPhase and outputMask on the message thread; the audio
// thread reads them once per block. The filter, the random source and the scratch block belong to
// the audio thread and to prepare(), which the device manager calls before blocks flow. process()
// allocates nothing and takes no lock.
class ChannelTargetNoise
{
public:
    // The screen's factor on the engine's pink sample: 20 dB below it.
    static constexpr double noiseFactor = 0.1;

    // Outputs from this index on never carry the noise (the mask has 32 bits).
    static constexpr int maxOutputs = 32;

    // A new device start: the filter starts from rest (the random source runs on) and the scratch
    // block takes the longest block the engine is prepared for, or the device's if longer.
    void prepare (double deviceSampleRate, int longestBlock);

    // One block: every output cleared, then the noise on the masked outputs while running and past
    // the ambient phase. A block longer than the scratch is made in pieces.
    void process (float* const* outputs, int numOutputs, int numSamples) noexcept;

    double getSampleRate() const noexcept { return sampleRate.load(); }
    size_t scratchSize() const noexcept { return scratch.size(); }

    std::atomic<bool> running { false };
    std::atomic<bool> ambientPhase { true };
    std::atomic<int> outputMask { -1 };

private:
    std::atomic<double> sampleRate { 48000.0 };
    AudioEngine::PinkNoiseFilter pink;
    juce::Random random;                // seeded from the clock
    std::vector<float> scratch;
};
