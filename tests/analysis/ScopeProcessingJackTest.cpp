// The oscilloscope's capture over a real JACK server (dummy backend): the simulated car runs as a
// JACK client whose only path leads output 1 to the microphone (48 samples, a whole period of the
// 1 kHz sine), and whose second input is the loopback copy of output 1. The capture is driven as
// the screen drives it; its tick is called here rather than by its timer, so each window is taken
// when the test says.

#include "tests/analysis/ScopeTestSupport.h"
#include "tests/support/CarHarness.h"
#include "tests/support/JackHarness.h"

#include <gtest/gtest.h>

#include <cmath>

// The suite compiles several test files as one: this file's own names stay in a namespace of its own.
namespace scope_processing_jack_test
{

using scopetest::Capture;

namespace
{
    using ScopeOverJack = harness::EngineOverJackTest;

    juce::String carWithPath (double gainDb)
    {
        return R"({ "paths": [ { "output": 1, "delaySamples": 48, "gainDb": )" + juce::String (gainDb)
             + R"( } ], "secondInput": "loopback" })";
    }

    float largestDifference (const std::vector<float>& a, const std::vector<float>& b)
    {
        float d = a.size() == b.size() ? 0.0f : 1e9f;
        for (std::size_t i = 0; i < std::min (a.size(), b.size()); ++i)
            d = std::max (d, std::abs (a[i] - b[i]));
        return d;
    }

    // Audio enough for the rings to hold the car's answer well beyond ten divisions.
    ::testing::AssertionResult letItPlay (AudioEngine& engine, double seconds = 0.3)
    {
        return harness::runDeviceFor (engine.getDeviceManager(), seconds);
    }
}

TEST_F (ScopeOverJack, TheGeneratorsSineReadsItsLevelOnBothChannels)
{
    ASSERT_TRUE (startCar (car, carWithPath (0.0)));
    ASSERT_TRUE (openEngineOn (car));

    Capture capture (engine);
    capture.setGeneratorOn (true);
    capture.startClicked();
    ASSERT_TRUE (capture.isCallbackRegistered());
    ASSERT_TRUE (letItPlay (engine));
    capture.timerCallback();

    EXPECT_EQ (capture.getReadout(), "CH1: Vpp=1.000  RMS=0.354  10.0ms/div");
    ASSERT_EQ (capture.getLastCh1().size(), 4800u);
    // The loopback is output 1 itself and the microphone hears it a whole period later: the same trace.
    EXPECT_LT (largestDifference (capture.getLastCh2(), capture.getLastCh1()), 1e-3f);

    // Leaving the screen stops generator and capture together and takes the callback off the device.
    capture.deactivate();
    EXPECT_FALSE (capture.isRunning());
    EXPECT_FALSE (capture.isGeneratorOn());
    EXPECT_FALSE (capture.isCallbackRegistered());
    EXPECT_EQ (capture.stops, 1);
}

TEST_F (ScopeOverJack, APath6dBDownHalvesTheReadout)
{
    ASSERT_TRUE (startCar (car, carWithPath (-6.0)));
    ASSERT_TRUE (openEngineOn (car));

    Capture capture (engine);
    capture.setGeneratorOn (true);
    capture.startClicked();
    ASSERT_TRUE (letItPlay (engine));
    capture.timerCallback();

    EXPECT_EQ (capture.getReadout(), "CH1: Vpp=0.501  RMS=0.177  10.0ms/div");
}

TEST_F (ScopeOverJack, TheTriggerHoldsThePictureStillAndSingleFreezesIt)
{
    ASSERT_TRUE (startCar (car, carWithPath (0.0)));
    ASSERT_TRUE (openEngineOn (car));

    Capture capture (engine);
    capture.setGeneratorOn (true);
    capture.setTriggerLevel (0.25f);
    capture.startClicked();
    ASSERT_TRUE (letItPlay (engine));

    // 0.25: every window starts on a rising crossing (the sample a period on is the one before the
    // next crossing), and successive windows agree.
    capture.timerCallback();
    const auto first = capture.getLastCh1();
    ASSERT_EQ (first.size(), 4800u);
    for (int take = 0; take < 5; ++take)
    {
        ASSERT_TRUE (letItPlay (engine, 0.05 + 0.013 * take));
        capture.timerCallback();
        const auto& w = capture.getLastCh1();
        EXPECT_TRUE (capture.wasLastWindowTriggered());
        EXPECT_GE (w[0], 0.25f);
        EXPECT_LT (w[47], 0.25f);
        EXPECT_LT (largestDifference (w, first), 1e-3f) << take;
    }

    // 0.8 is never reached: the windows are the newest samples, not a crossing.
    capture.setTriggerLevel (0.8f);
    ASSERT_TRUE (letItPlay (engine, 0.05));
    capture.timerCallback();
    EXPECT_FALSE (capture.wasLastWindowTriggered());
    EXPECT_EQ (capture.getLastCh1().size(), 4800u);

    // SINGLE: one window, then nothing however long the device plays.
    capture.setTriggerLevel (0.25f);
    capture.setTriggerMode (OscilloscopeProcessing::singleMode);
    const auto before = capture.windowsHandedOver;
    capture.timerCallback();
    EXPECT_EQ (capture.windowsHandedOver, before + 1);
    for (int tick = 0; tick < 4; ++tick)
    {
        ASSERT_TRUE (letItPlay (engine, 0.03));
        capture.timerCallback();
    }
    EXPECT_EQ (capture.windowsHandedOver, before + 1);

    // AUTO, then SINGLE: exactly one more.
    capture.setTriggerMode (OscilloscopeProcessing::autoMode);
    capture.setTriggerMode (OscilloscopeProcessing::singleMode);
    for (int tick = 0; tick < 4; ++tick)
    {
        ASSERT_TRUE (letItPlay (engine, 0.03));
        capture.timerCallback();
    }
    EXPECT_EQ (capture.windowsHandedOver, before + 2);
}

} // namespace scope_processing_jack_test
