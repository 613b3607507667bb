#pragma once

// Shared by the tests that run the audio engine through the simulated car, in process
// (EngineThroughCarTest) and over JACK (engine/EngineThroughJackTest).

#include <juce_audio_devices/juce_audio_devices.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <vector>

namespace enginetest
{
    // A further callback on the engine's device manager, as a measuring screen adds one: records the
    // first two inputs into preallocated buffers and plays nothing.
    class InputRecorder final : public juce::AudioIODeviceCallback
    {
    public:
        explicit InputRecorder (size_t length) : mic (length), second (length) {}

        void audioDeviceIOCallbackWithContext (const float* const* inputs, int numInputs, float* const* outputs,
                                               int numOutputs, int numSamples,
                                               const juce::AudioIODeviceCallbackContext&) override
        {
            for (int c = 0; c < numOutputs; ++c)
                std::fill (outputs[c], outputs[c] + numSamples, 0.0f);

            const auto start = position.load();
            const auto count = std::min (static_cast<size_t> (numSamples), mic.size() - start);

            if (numInputs > 0)
                std::copy_n (inputs[0], count, mic.begin() + static_cast<long> (start));
            if (numInputs > 1)
                std::copy_n (inputs[1], count, second.begin() + static_cast<long> (start));

            position.store (start + count);
        }

        void audioDeviceAboutToStart (juce::AudioIODevice*) override {}
        void audioDeviceStopped() override {}

        bool full() const { return position.load() >= mic.size(); }

        std::vector<float> mic, second;

    private:
        std::atomic<size_t> position { 0 };
    };

    // Total power of a spectrum in dB: the input analyser's bins add up to the frame's mean square.
    inline double spectrumPowerDb (const std::vector<float>& spectrumDb)
    {
        double power = 0.0;
        for (const auto db : spectrumDb)
            power += std::pow (10.0, static_cast<double> (db) / 10.0);
        return 10.0 * std::log10 (power);
    }
}
