#pragma once

// The main component's own engine moved onto the in-process simulated car, paced like a sound card,
// for the tests of screens wired inside the main component.

#include "core/AudioEngine.h"
#include "tests/rig/VirtualCarDevice.h"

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

        if (engine.isDeviceRunning())
            return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << "the car did not start as the engine's device";
    }
}
