// The channel target screen's live case over a real JACK server (dummy backend) with the simulated
// car as a JACK client: the midrange of the in-process proof, scored from its sweep and from the
// screen's own pink noise, at the pace of a real period; and a flat tweeter, whose live trace and
// score show.

#include "tests/support/JackHarness.h"
#include "tests/tuning/ChannelTargetCarSupport.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <set>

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
    screens.model.setResult (*sweep);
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

// The flat tweeter of the shipped car over JACK: its live pink noise reads no band, the dial shows
// the score and the trace lies on the target.
TEST_F (ChannelTargetOverJack, AFlatTweeterShowsItsLiveTraceAndScore)
{
    const juce::String json = R"({ "paths": [ { "output": 1, "delaySamples": 120, "gainDb": -3, "t60": 0.1, "tailLevelDb": -36, "tailSeed": 1 } ],
                                   "noise": { "levelDbfs": -70, "type": "pink", "seed": 1 } })";
    ASSERT_TRUE (startCar (car, json));
    ASSERT_TRUE (openEngineOn (car));

    ChannelCatalogue catalogue { juce::File() };
    Screens screens (engine, catalogue);
    auto& panel = screens.panel;
    auto& manager = engine.getDeviceManager();

    const auto sweep = measureSweep (manager, "fl_tw");
    ASSERT_TRUE (sweep.has_value());
    screens.model.setResult (*sweep);
    ASSERT_TRUE (scoreLanded (panel));
    ASSERT_EQ (panel.getSelection(), std::set<juce::String> { "fl_tw" });

    panel.getOutputBox().setSelectedId (2, juce::sendNotificationSync);      // "출력: 1"
    ASSERT_TRUE (measureLive (manager, panel));
    ASSERT_TRUE (panel.getOutcome().usingLive);
    EXPECT_TRUE (panel.getInfoText().startsWith (u8 ("핑크노이즈 실시간 · 측정에서 읽은 대역   HPF 없음 · LPF 없음"))) << panel.getInfoText();
    ASSERT_TRUE (panel.getResult().valid);
    EXPECT_TRUE (panel.getGauge().hasGaugeValue());
    EXPECT_LT (traceOffTargetDb (panel), 6.0f);
    std::printf ("[ flat tw  ] over JACK: live %.1f points, trace within %.1f dB of the target\n",
                 static_cast<double> (panel.getResult().score), static_cast<double> (traceOffTargetDb (panel)));
    panel.stopPinkNoise();
}
