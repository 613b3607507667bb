// The oscilloscope screen over a real JACK server (dummy backend), driven through its own controls:
// the simulated car runs as a JACK client whose only path leads output 1 to the microphone (0 dB,
// 48 samples: a whole period of the 1 kHz sine), and whose second input is the loopback copy of
// output 1. The screen's own timer is stopped once it has started, so each window is taken when
// the test says.

#include "analysis/OscilloscopePanel.h"
#include "tests/support/CarHarness.h"
#include "tests/support/JackHarness.h"
#include "tests/support/UiTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>

// The suite compiles several test files as one: this file's own names stay in a namespace of its own.
namespace scope_screen_jack_test
{

namespace
{
    using ScopeScreenOverJack = harness::EngineOverJackTest;
    using testsupport::u8;

    const juce::String carWithOnePath = R"({ "paths": [ { "output": 1, "delaySamples": 48, "gainDb": 0 } ], "secondInput": "loopback" })";

    using testsupport::click;

    float largestDifference (const std::vector<float>& a, const std::vector<float>& b)
    {
        float d = a.size() == b.size() ? 0.0f : 1e9f;
        for (std::size_t i = 0; i < std::min (a.size(), b.size()); ++i)
            d = std::max (d, std::abs (a[i] - b[i]));
        return d;
    }
}

TEST_F (ScopeScreenOverJack, StartReadsTheSineOnTheLabelTriggersAndStopsOnLeaving)
{
    ASSERT_TRUE (startCar (car, carWithOnePath));
    ASSERT_TRUE (openEngineOn (car));

    OscilloscopePanel panel (engine);
    auto& display = panel.getDisplay();

    click (panel.generatorButton);
    click (panel.startButton);
    ASSERT_TRUE (panel.isRunning());
    ASSERT_TRUE (panel.isCallbackRegistered());
    panel.stopTimer();

    ASSERT_TRUE (harness::runDeviceFor (engine.getDeviceManager(), 0.3));
    panel.timerCallback();
    EXPECT_EQ (panel.readoutLabel.getText(), "CH1: Vpp=1.000  RMS=0.354  10.0ms/div");

    // CH2 is output 1 itself and the microphone hears it a whole period later: the same trace.
    ASSERT_FALSE (display.getCh2History().empty());
    EXPECT_LT (largestDifference (display.getCh2History().back(), display.getCh1History().back()), 1e-3f);

    // The slider's 0.25: the windows start on a rising crossing and stand still.
    panel.triggerLevelSlider.setValue (0.25, juce::sendNotificationSync);
    ASSERT_TRUE (harness::runDeviceFor (engine.getDeviceManager(), 0.05));
    panel.timerCallback();
    const auto first = display.getCh1History().back();
    for (int take = 0; take < 3; ++take)
    {
        ASSERT_TRUE (harness::runDeviceFor (engine.getDeviceManager(), 0.05 + 0.013 * take));
        panel.timerCallback();
        const auto& w = display.getCh1History().back();
        EXPECT_GE (w[0], 0.25f);
        EXPECT_LT (w[47], 0.25f);
        EXPECT_LT (largestDifference (w, first), 1e-3f) << take;
    }

    // SINGLE through the selector, after emptying the histories: one window, then nothing.
    click (panel.persistenceButton);
    click (panel.persistenceButton);
    panel.triggerModeBox.setSelectedId (3, juce::sendNotificationSync);
    for (int tick = 0; tick < 3; ++tick)
    {
        ASSERT_TRUE (harness::runDeviceFor (engine.getDeviceManager(), 0.03));
        panel.timerCallback();
    }
    EXPECT_EQ (display.getCh1History().size(), 1u);

    // AUTO, then SINGLE: exactly one more.
    panel.triggerModeBox.setSelectedId (1, juce::sendNotificationSync);
    panel.triggerModeBox.setSelectedId (3, juce::sendNotificationSync);
    for (int tick = 0; tick < 3; ++tick)
    {
        ASSERT_TRUE (harness::runDeviceFor (engine.getDeviceManager(), 0.03));
        panel.timerCallback();
    }
    EXPECT_EQ (display.getCh1History().size(), 2u);

    // Leaving: generator and capture off, the callback off the device, the histories empty; the
    // snapshot stays.
    click (panel.snapshotButton);
    panel.deactivate();
    EXPECT_FALSE (panel.isRunning());
    EXPECT_FALSE (panel.isGeneratorOn());
    EXPECT_FALSE (panel.isCallbackRegistered());
    EXPECT_TRUE (display.getCh1History().empty());
    EXPECT_TRUE (display.getCh2History().empty());
    EXPECT_EQ (display.getSnapshots().size(), 1u);
    EXPECT_EQ (panel.startButton.getButtonText(), u8 ("시작"));
    EXPECT_EQ (panel.generatorButton.getButtonText(), u8 ("발생기: 끔"));
}

} // namespace scope_screen_jack_test
