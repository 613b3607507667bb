#pragma once

#include "core/AudioEngine.h"
#include "core/LevelMeter.h"

#include <juce_audio_devices/juce_audio_devices.h>

#include <atomic>
#include <cstdint>
#include <optional>
#include <vector>

// The audio half of the level screens that compare speakers (level matching, left/right level): a
// further device callback that plays the screen's own pink noise, 20 dB below the engine's, on one
// output or on all of them while a row plays, and measures the microphone's RMS over the last half
// second whether or not anything plays. A save takes a reading of its own: the microphone's RMS
// integrated over readingSeconds of one row's noise.
//
// Threads: the screen writes outputIndex, playing and playingRow on the message thread; the audio
// thread reads them once per block. The generator, the noise block, the meter's window and the
// running reading belong to the audio thread (and to audioDeviceAboutToStart, which the device
// manager calls before blocks flow). A reading is asked for and collected on the message thread
// through atomics, each reading under a number of its own so that a late answer to one the screen
// has dropped is never taken for the next. The callback allocates nothing, takes no lock and never
// waits.
class LevelNoiseProcessing : public juce::AudioIODeviceCallback
{
public:
    // The level screens' factor on the engine's pink sample.
    static constexpr double noiseFactor = 0.1;

    // The meter's window.
    static constexpr double meterSeconds = 0.5;

    // How long a save integrates. A window of T seconds of the house's pink noise reads its long-run
    // RMS with a standard deviation of 0.274 dB / sqrt (T / 1 s) (in closed form from the generator's
    // response, its spectrum's fourth moment over the square of its second; 4000 s of the generator
    // cut into windows agree: 0.38 dB at the meter's half second, 0.092 dB at 8 s). Its low octaves
    // carry as much power as its high ones but change slowly, so a short window holds few
    // independent stretches of them. A single save reaches 0.1 dB at 7.5 s, but the colour bands
    // judge the difference of two saves, which scatters sqrt (2) times as much and reaches 0.1 dB
    // at 15 s; 20 s leaves a margin: a save scatters by 0.061 dB, a difference by 0.087 dB.
    static constexpr double readingSeconds = 20.0;

    // What a reading leaves out after its row's noise starts (or moves to another output): the
    // device's round trip and the car's delay, so that no silence from before the noise arrived
    // pulls the reading down. The live meter needs as long to fill with the row's noise.
    static constexpr double settleSeconds = meterSeconds;

    // The engine must outlive this.
    explicit LevelNoiseProcessing (AudioEngine& engineToUse) : engine (engineToUse) {}

    void audioDeviceIOCallbackWithContext (const float* const* inputChannelData, int numInputChannels,
                                           float* const* outputChannelData, int numOutputChannels,
                                           int numSamples, const juce::AudioIODeviceCallbackContext& context) override;

    // Takes the device's rate, restarts the meter on an empty half-second window (-120 dB) and sizes
    // the noise block for the longest block the engine is prepared for.
    void audioDeviceAboutToStart (juce::AudioIODevice* device) override;
    void audioDeviceStopped() override {}

    float getMicLevelDb() const noexcept { return micMeter.getLevelDb(); }

    // How long a row's noise plays on one output before the meter's window holds nothing else: the
    // settling time (round trip, the car's delay), then a whole window of it.
    static constexpr double liveSeconds = settleSeconds + meterSeconds;

    // Message thread: whether the meter's level is that of `row`'s noise on `output` alone, its
    // noise having played there without a break for liveSeconds. Until then the level still holds
    // silence, another row or another output, and is no reading of this one.
    bool meterHolds (int row, int output) const noexcept
    {
        return row >= 0 && meterSource.load (std::memory_order_relaxed) == sourceKey (row, output);
    }
    double getSampleRate() const noexcept { return sampleRate.load(); }

    // Message thread. Asks for a reading of the row that plays, integrated over readingSeconds of its
    // noise once it has played for settleSeconds on one output without a break; a stop, another row
    // or another output starts the integration again. A later call drops the earlier reading and
    // starts a new one; cancelReading drops it. A device that starts again starts it again too.
    void startReading() noexcept;
    void cancelReading() noexcept;
    bool isReading() const noexcept { return readingId != 0; }

    // Message thread: the reading's level in dBFS once it has integrated readingSeconds (the meter's
    // scale: -200 for digital silence), else nothing. It stays until the next start or cancel.
    std::optional<float> finishedReading() const noexcept;

    // Message thread: seconds of noise the reading still has to integrate (readingSeconds until the
    // device thread has begun it), 0 without a reading.
    double readingSecondsLeft() const noexcept;

    // The output the noise goes to (0-based), -1 for every output.
    std::atomic<int> outputIndex { -1 };
    std::atomic<bool> playing { false };
    std::atomic<int> playingRow { -1 };

protected:
    AudioEngine& engine;

private:
    // Audio thread: follows what plays, and adds the microphone's block to the reading.
    void integrate (const float* mic, int numSamples, bool rowPlays, int row, int only) noexcept;

    static constexpr int sourceKey (int row, int output) noexcept { return row * 1024 + output + 1; }

    std::atomic<double> sampleRate { 48000.0 };
    std::atomic<int> meterSource { -1 };   // sourceKey of what the meter's window holds, -1: nothing alone

    AudioEngine::PinkNoiseFilter pink;   // never reset: the noise runs on from one row to the next
    juce::Random random;                 // seeded from the clock
    LevelMeter micMeter;
    std::vector<float> noiseBuffer;

    // The reading. The message thread numbers each one it asks for (0: none) and publishes the
    // number in wantedReading; the device thread answers with the finished reading's number in
    // doneReading, stored after its level, and reports progress as (number << 32 | samples) so that
    // a count is never read under the wrong number.
    int readingId = 0;                   // message thread
    int lastReadingId = 0;               // message thread
    std::atomic<int> wantedReading { 0 };
    std::atomic<int> doneReading { 0 };
    std::atomic<float> readingDb { -120.0f };
    std::atomic<std::int64_t> readingProgress { 0 };

    int activeReading = 0;               // the device thread's, from here on
    double readingSum = 0.0;
    std::int64_t readingCount = 0;
    std::int64_t readingTarget = 0;
    std::int64_t heardSamples = 0;       // of the row that plays now, on its present output
    int heardRow = -1;
    int heardOutput = -1;
};
