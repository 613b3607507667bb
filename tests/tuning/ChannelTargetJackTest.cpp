// The channel target screen's live case over a real JACK server (dummy backend) with the simulated
// car as a JACK client: the midrange of the in-process proof, scored from its sweep and from the
// screen's own pink noise, at the pace of a real period.

#include "tests/support/JackHarness.h"
#include "tests/tuning/ChannelTargetCarSupport.h"

#include <gtest/gtest.h>

#include <cstdio>

using namespace chtargetcar;
using testsupport::u8;

namespace
{
    using ChannelTargetOverJack = harness::EngineOverJackTest;
}

TEST_F (ChannelTargetOverJack, AMidrangeScoresAlikeFromItsSweepAndFromLiveNoise)
{
    testsupport::TempFolder files;
    const auto fir = files.file ("midrange.wav");
    rigtest::writeWav (fir, midrangeImpulse (false), fs);
    const auto json = R"({ "paths": [ { "output": 1, "delaySamples": 96, "fir": ")" + fir.getFullPathName()
                      + R"(" } ], "noise": { "levelDbfs": -90, "type": "pink", "seed": 3 } })";
    ASSERT_TRUE (startCar (car, json));
    ASSERT_TRUE (openEngineOn (car));
    ASSERT_EQ (engine.getSampleRate(), fs);

    ChannelCatalogue catalogue { juce::File() };
    Screens screens (engine, catalogue);
    auto& panel = screens.panel;
    auto& manager = engine.getDeviceManager();

    const auto sweep = measureSweep (manager);
    ASSERT_TRUE (sweep.has_value());
    panel.getMeasured = [&] { return std::vector<ChTarget::Measured> { *sweep }; };
    panel.refreshMeasured();
    ASSERT_TRUE (scoreLanded (panel));
    ASSERT_TRUE (panel.getResult().valid);
    const auto sweepScore = panel.getResult().score;
    EXPECT_GE (sweepScore, 95.0f);

    panel.getOutputBox().setSelectedId (2, juce::sendNotificationSync);      // "출력: 1"
    ASSERT_TRUE (measureLive (manager, panel));
    ASSERT_TRUE (panel.getOutcome().usingLive);
    ASSERT_TRUE (panel.getResult().valid);
    const auto liveScore = panel.getResult().score;
    std::printf ("[ scores   ] midrange over JACK: sweep %.1f, live %.1f (snr %.1f dB)\n", static_cast<double> (sweepScore),
                 static_cast<double> (liveScore), static_cast<double> (panel.getOutcome().snrDb));
    // What is left of the noise in the averaged live spectrum lowers the live score a little and
    // scatters it: in process 96.0 .. 98.1 over 20 runs (0.55 one sigma), over JACK, whose frames
    // the device paces, 94.7 seen in a Debug build.
    EXPECT_GE (liveScore, 90.0f);
    EXPECT_NEAR (liveScore, sweepScore, 8.0f);
    EXPECT_TRUE (panel.getGauge().hasGaugeValue());
    EXPECT_TRUE (panel.getStatusText().isEmpty()) << panel.getStatusText();

    panel.stopPinkNoise();
    EXPECT_FALSE (panel.isCallbackAdded());
}
