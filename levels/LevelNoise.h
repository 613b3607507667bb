#pragma once

#include "core/AudioEngine.h"
#include "core/LevelMeter.h"

#include <juce_audio_devices/juce_audio_devices.h>

#include <atomic>
#include <vector>

// The audio half of the level screens that compare speakers (level matching, left/right level): a
// further device callback that plays the screen's own pink noise, 20 dB below the engine's, on one
// output or on all of them while a row plays, and measures the microphone's RMS over the last half
// second whether or not anything plays.
//
// Threads: the screen writes outputIndex, playing and playingRow on the message thread; the audio
// thread reads them once per block. The generator, the noise block and the meter's window belong to
// the audio thread (and to audioDeviceAboutToStart, which the device manager calls before blocks
// flow). The callback allocates nothing, takes no lock and never waits.
class LevelNoise : public juce::AudioIODeviceCallback
{
public:
    // The level screens' factor on the engine's pink sample.
    static constexpr double noiseFactor = 0.1;

    // The meter's window.
    static constexpr double meterSeconds = 0.5;

    // The engine must outlive this.
    explicit LevelNoise (AudioEngine& engineToUse) : engine (engineToUse) {}

    void audioDeviceIOCallbackWithContext (const float* const* inputChannelData, int numInputChannels,
                                           float* const* outputChannelData, int numOutputChannels,
                                           int numSamples, const juce::AudioIODeviceCallbackContext& context) override;

    // Takes the device's rate, restarts the meter on an empty half-second window (-120 dB) and sizes
    // the noise block for the longest block the engine is prepared for.
    void audioDeviceAboutToStart (juce::AudioIODevice* device) override;
    void audioDeviceStopped() override {}

    float getMicLevelDb() const noexcept { return micMeter.getLevelDb(); }
    double getSampleRate() const noexcept { return sampleRate.load(); }

    // The output the noise goes to (0-based), -1 for every output.
    std::atomic<int> outputIndex { -1 };
    std::atomic<bool> playing { false };
    std::atomic<int> playingRow { -1 };

protected:
    AudioEngine& engine;

private:
    std::atomic<double> sampleRate { 48000.0 };

    AudioEngine::PinkNoiseFilter pink;   // never reset: the noise runs on from one row to the next
    juce::Random random;                 // seeded from the clock
    LevelMeter micMeter;
    std::vector<float> noiseBuffer;
};
