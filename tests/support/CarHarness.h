#pragma once

// The program's audio engine on the simulated car, in process: what a screen's or the engine's
// end-to-end test stands on (tests/rig/README.md, "A screen's end-to-end test"). The same over a real
// JACK server is in JackHarness.h.
//
//     rig::CarConfig car;                      // what the car does to the sound: the known truth
//     car.calibrator.enabled = true;
//     harness::EngineOnCar rig (car);          // the engine, its device the car, opened as the program opens it
//     SomeScreen screen (rig.engine);
//     ASSERT_TRUE (harness::runDeviceFor (rig.manager(), 0.5));   // half a second of audio, however long it takes
//     EXPECT_NEAR (screen.levelDb(), -26.0, 0.05);

#include "core/AudioEngine.h"
#include "core/StimulusRecorder.h"
#include "tests/rig/VirtualCarDevice.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>
#include <juce_audio_devices/juce_audio_devices.h>

#include <cstddef>
#include <vector>

namespace harness
{
    using testsupport::hangGuardMs;

    // How the car runs, combined with |. By default it runs as fast as the callbacks allow, which
    // makes long measurements quick and is still sample-exact.
    enum CarOptions : int
    {
        unpaced = 0,

        // Paced to the block period, as a sound card is.
        realTime = 1,

        // The framework's own device types (ALSA, JACK) listed beside the car, as the program lists
        // them, with the car chosen among them. Listing them probes for a JACK server.
        withSystemTypes = 2
    };

    // The real audio engine with the in-process car ("Virtual Car") as its device, opened the way the
    // program opens its default device: two inputs (the microphone, then the car's second input) and
    // eight outputs asked for, of which the car opens as many as it has (two unless its config says
    // otherwise), the car's default block of 256 samples, 48 kHz. The settings the engine reads live
    // in a temporary folder (testsupport::useTemporarySettingsFolder). Shut down on destruction.
    class EngineOnCar
    {
    public:
        explicit EngineOnCar (const rig::CarConfig& car, int options = unpaced);
        ~EngineOnCar();

        EngineOnCar (const EngineOnCar&) = delete;
        EngineOnCar& operator= (const EngineOnCar&) = delete;

        juce::AudioDeviceManager& manager() { return engine.getDeviceManager(); }
        juce::AudioIODevice* device() { return manager().getCurrentAudioDevice(); }

        // Another car in the same device: the car is given its new configuration, then the device
        // is closed and opened again with the same setup, as a changed setup reopens it, so that
        // the same device measures a car that has changed (a speaker rewired, an EQ taken out).
        // The engine's and every screen's callbacks stay registered. Fails, saying why, when the
        // device does not run again.
        ::testing::AssertionResult changeCar (const rig::CarConfig& car);

        AudioEngine engine;
    };

    // A device manager whose current device is the car gives the car another configuration and
    // reopens it with the same setup (as EngineOnCar::changeCar). Fails, saying why, when the
    // manager's device is not the car or does not run again.
    ::testing::AssertionResult changeCar (juce::AudioDeviceManager& manager, const rig::CarConfig& car);

    //==============================================================================================
    // A further callback on a device manager for as long as this object lives, as a screen adds its
    // own. Removed even when an assertion ends the test early: the device would otherwise go on
    // calling a destroyed object. Declare it after the callback and the manager.
    class ScopedCallback
    {
    public:
        ScopedCallback (juce::AudioDeviceManager& manager, juce::AudioIODeviceCallback& callback);
        ~ScopedCallback();

        ScopedCallback (const ScopedCallback&) = delete;
        ScopedCallback& operator= (const ScopedCallback&) = delete;

    private:
        juce::AudioDeviceManager& manager;
        juce::AudioIODeviceCallback& callback;
    };

    // The take most tests make: `toPlay` on output 1 from the take's first sample (silence after it,
    // and on every other output), the microphone and input 2 recorded alongside for `length` samples.
    StimulusRecorder::Take takeOnOutput1 (std::size_t length, std::vector<float> toPlay = {});

    // Runs the message loop until the recorder's take has ended. Fails, saying why, unless it
    // completed: failed, cancelled, never started, or still running when the hang guard passed.
    ::testing::AssertionResult waitForTake (StimulusRecorder& recorder);

    // Starts the take and waits for it to end, as waitForTake does.
    ::testing::AssertionResult record (StimulusRecorder& recorder, StimulusRecorder::Take take);

    //==============================================================================================
    // Lets the device of `manager` run `samples` more samples while this (the message) thread runs
    // the message loop, so a screen's timers and posted updates go on meanwhile. The way to "let
    // something happen" in audio: it takes what it takes on a busy machine. Fails, saying why, when
    // no device is open or the hang guard passes.
    ::testing::AssertionResult runDevice (juce::AudioDeviceManager& manager, long long samples);

    // The same in seconds of audio at the device's rate.
    ::testing::AssertionResult runDeviceFor (juce::AudioDeviceManager& manager, double seconds);

    // Reopens the device of `manager` with blocks of `samples` samples (the small blocks that show an
    // allocation on the device thread, or the large ones that a scratch buffer must hold). Fails,
    // saying why, when the device refuses or chooses another size.
    ::testing::AssertionResult useBlockSize (juce::AudioDeviceManager& manager, int samples);

    // Total power of a spectrum in dB: the engine's analysers' bins add up to the frame's mean square.
    double spectrumPowerDb (const std::vector<float>& spectrumDb);
}
