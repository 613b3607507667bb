#pragma once

// The main component's own engine moved onto the in-process simulated car, paced like a sound card,
// for the tests of screens wired inside the main component.

#include "core/AudioEngine.h"
#include "tests/rig/VirtualCarDevice.h"
#include "tests/support/UiTestSupport.h"

#include <gtest/gtest.h>

#include <memory>

namespace shelltest
{
    inline ::testing::AssertionResult putOnCar (AudioEngine& engine, const rig::CarConfig& car)
    {
        auto& manager = engine.getDeviceManager();
        manager.addAudioDeviceType (std::make_unique<rig::VirtualCarDeviceType> (car, true));
        manager.setCurrentAudioDeviceType (rig::VirtualCarDeviceType::typeName, true);
        engine.reinitialiseDevice();

        // Screens answer the change of device through the message loop (the device screen sets the
        // engine's microphone input to the stored choice): the car is the device once they have.
        testsupport::runPendingMessages();

        if (engine.isDeviceRunning())
            return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << "the car did not start as the engine's device";
    }
}
