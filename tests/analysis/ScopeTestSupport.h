#pragma once

// The oscilloscope's capture as the tests drive it: a stand-in for the screen that counts what the
// hooks were told, blocks fed to the device callback by hand, and a device held still for a reading.

#include "analysis/scope/OscilloscopeProcessing.h"
#include "tests/rig/CarModel.h"
#include "tests/support/UiTestSupport.h"

#include <gtest/gtest.h>
#include <juce_audio_devices/juce_audio_devices.h>

#include <algorithm>
#include <atomic>
#include <cmath>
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

    class Capture : public OscilloscopeProcessing
    {
    public:
        using OscilloscopeProcessing::OscilloscopeProcessing;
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

    // Lets the device run `seconds` of audio and then holds its thread at the end of the block that
    // got there until this object goes, so that a tick reads rings that end where the run ended.
    //
    // Without the hold the unpaced car plays on while the test thread waits for its turn: seconds of
    // audio on a busy machine (runs of 15 s were seen behind a wait for 0.5 s). The generator's phase
    // accumulates in single precision and walks off the 1 kHz sine's sample grid by about 2.9 mrad
    // a second, so after some 11 s the peak sample is below 0.49975 and CH1 honestly reads "Vpp=0.999";
    // half a second in it is 0.5 to within 1e-6.
    //
    // Declare it after the capture or screen: removing a device callback waits for the held block,
    // so whatever removes one must go after this has let the device go.
    class HeldDevice final : public juce::AudioIODeviceCallback
    {
    public:
        HeldDevice (juce::AudioDeviceManager& m, double seconds) : manager (m)
        {
            if (auto* device = manager.getCurrentAudioDevice())
                target = std::llround (seconds * device->getCurrentSampleRate());
            manager.addAudioCallback (this);
        }

        ~HeldDevice() override
        {
            released.signal();
            manager.removeAudioCallback (this);
        }

        HeldDevice (const HeldDevice&) = delete;
        HeldDevice& operator= (const HeldDevice&) = delete;

        // Runs the message loop (a screen's timers go on) until the device has come to the hold.
        ::testing::AssertionResult waitUntilHeld()
        {
            if (manager.getCurrentAudioDevice() == nullptr)
                return ::testing::AssertionFailure() << "no audio device is open to run";

            return testsupport::pumpUntil ([this] { return held.load(); });
        }

        void audioDeviceIOCallbackWithContext (const float* const*, int, float* const* outputs, int numOutputs,
                                               int numSamples, const juce::AudioIODeviceCallbackContext&) override
        {
            for (int c = 0; c < numOutputs; ++c)
                if (outputs[c] != nullptr)
                    std::fill (outputs[c], outputs[c] + numSamples, 0.0f);

            ran += numSamples;
            if (ran >= target)
            {
                held.store (true);
                // The bound is only a hang guard for a test that fails before it lets go.
                released.wait (testsupport::hangGuardMs);
            }
        }

        void audioDeviceAboutToStart (juce::AudioIODevice*) override {}
        void audioDeviceStopped() override {}

    private:
        juce::AudioDeviceManager& manager;
        long long target = 0;
        long long ran = 0;      // the device thread's own
        std::atomic<bool> held { false };
        juce::WaitableEvent released { true };
    };
}
