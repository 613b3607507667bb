#pragma once

// The oscilloscope's capture as the tests drive it: a stand-in for the screen that counts what the
// hooks were told, and blocks fed to the device callback by hand.

#include "analysis/scope/OscilloscopeCapture.h"
#include "tests/rig/CarModel.h"

#include <juce_audio_devices/juce_audio_devices.h>

#include <mutex>
#include <vector>

namespace scopetest
{
    // The car of the oscilloscope's tests: output 1 reaches the microphone 48 samples late.
    inline rig::CarConfig carWithPath (double gainDb)
    {
        rig::CarConfig car;
        rig::PathConfig path;
        path.output = 0;
        path.delaySamples = 48.0;
        path.gainDb = gainDb;
        car.paths.push_back (path);
        return car;
    }

    // The device's first count inputs active, the others off; true once the device runs so.
    inline bool setInputs (juce::AudioDeviceManager& manager, int count)
    {
        auto setup = manager.getAudioDeviceSetup();
        setup.useDefaultInputChannels = false;
        setup.inputChannels.clear();
        if (count > 0)
            setup.inputChannels.setRange (0, count, true);
        return manager.setAudioDeviceSetup (setup, true).isEmpty() && manager.getCurrentAudioDevice() != nullptr
            && manager.getCurrentAudioDevice()->getActiveInputChannels().countNumberOfSetBits() == count;
    }

    class Capture : public OscilloscopeCapture
    {
    public:
        using OscilloscopeCapture::OscilloscopeCapture;
        ~Capture() override { deactivate(); }

        int windowsHandedOver = 0;
        int readoutsChanged = 0;
        int stops = 0;

        std::mutex& mutexOfTheRings() { return ringMutex; }
        std::size_t ringSize() const { return ringCh1.size(); }

        // One device block: the inputs given (each at least offset + n long), and as many outputs.
        void feed (const std::vector<std::vector<float>>& inputs, std::size_t offset, int n, std::vector<float*> outputs = {})
        {
            std::vector<const float*> in;
            for (auto& channel : inputs)
                in.push_back (channel.data() + offset);

            audioDeviceIOCallbackWithContext (in.data(), static_cast<int> (in.size()), outputs.data(), static_cast<int> (outputs.size()),
                                              n, {});
        }

        // Whole blocks of the inputs' samples [from, to), or of nothing when there are no inputs.
        void feedRange (const std::vector<std::vector<float>>& inputs, std::size_t from, std::size_t to, int block = 256)
        {
            for (auto p = from; p < to; p += static_cast<std::size_t> (block))
                feed (inputs, p, static_cast<int> (std::min (to - p, static_cast<std::size_t> (block))));
        }

    protected:
        void windowsCaptured (const std::vector<float>&, const std::vector<float>&) override { ++windowsHandedOver; }
        void readoutChanged() override { ++readoutsChanged; }
        void captureStopped() override { ++stops; }
    };

    // A 1 kHz sine of peak 0.5 at 48 kHz: the generator's default, 48 samples a period.
    inline std::vector<float> sine (std::size_t n, float amplitude = 0.5f)
    {
        std::vector<float> x (n);
        for (std::size_t i = 0; i < n; ++i)
            x[i] = amplitude * static_cast<float> (std::sin (2.0 * 3.14159265358979323846 * static_cast<double> (i % 48) / 48.0));
        return x;
    }
}
