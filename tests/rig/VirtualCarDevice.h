#pragma once

#include "tests/rig/CarModel.h"

#include <juce_audio_devices/juce_audio_devices.h>

#include <atomic>
#include <memory>
#include <mutex>

// The simulated car as an in-process audio device, so the program's real audio engine can be
// driven through a juce::AudioDeviceManager exactly as it is with a sound card:
//
//     auto type = std::make_unique<rig::VirtualCarDeviceType> (config);
//     type->setRealTime (false);                     // as fast as possible, for tests
//     manager.addAudioDeviceType (std::move (type));
//     manager.setCurrentAudioDeviceType ("Virtual Car", true);
//     manager.initialise (2, 8, nullptr, true);      // as the program asks: it gets the car's outputs
//
// Channels: outputs "Out 1" .. "Out N" for a car of N outputs (CarConfig::numOutputs), inputs "Mic"
// and "Input 2". Asked for more than that, it opens what it has, as a sound card does.
//
// Timing: each cycle the device hands the callback the input block the car made from the previous
// cycle's outputs, then runs the callback's new outputs through the car to make the next input
// block. The loop therefore adds exactly one block (the buffer size) of latency on top of the car's
// configured delays, like a real interface or a JACK client in the graph. The first input block
// after start is silence (plus the car's noise).
namespace rig
{
    class VirtualCarDeviceType final : public juce::AudioIODeviceType
    {
    public:
        static constexpr const char* typeName = "Virtual Car";
        static constexpr const char* deviceName = "Virtual Car";

        explicit VirtualCarDeviceType (CarConfig config, bool realTime = true);
        ~VirtualCarDeviceType() override;

        // Real time (the default) sleeps each cycle to the block period; off runs the loop as fast
        // as the callback allows, which makes long measurements quick and still sample-exact.
        // Read every cycle, so it also switches a running device.
        void setRealTime (bool shouldPace) noexcept { realTime->store (shouldPace); }
        bool isRealTime() const noexcept { return realTime->load(); }

        // The car that devices of this type build when they open.
        CarConfig getCarConfig() const;

        // Another car from the next open on: a device already open keeps playing the car it opened
        // with until it is closed and opened again (as the program does when its setup changes),
        // so a test can change the car between two measurements of the same device. Message thread.
        void setCarConfig (CarConfig newConfig);

        void scanForDevices() override {}
        juce::StringArray getDeviceNames (bool wantInputNames = false) const override;
        int getDefaultDeviceIndex (bool forInput) const override;
        int getIndexOfDevice (juce::AudioIODevice* device, bool asInput) const override;
        bool hasSeparateInputsAndOutputs() const override { return false; }
        juce::AudioIODevice* createDevice (const juce::String& outputDeviceName,
                                           const juce::String& inputDeviceName) override;

        // The car shared with the devices this type creates, read by each when it opens.
        struct CarSlot
        {
            mutable std::mutex lock;
            CarConfig config;
        };

    private:
        // Shared with the devices this type creates, which may outlive a setter call but not the type.
        std::shared_ptr<CarSlot> car;
        std::shared_ptr<std::atomic<bool>> realTime;

        JUCE_DECLARE_NON_COPYABLE (VirtualCarDeviceType)
    };
}
