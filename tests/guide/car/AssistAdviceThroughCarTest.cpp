// The assistant's advice on what it knows through the simulated car, in process: a woofer and a
// tweeter of one side measured with opposite polarities quote a crossover frequency only once the
// installer has set their crossovers; a cabin whose decay outgrows the room-acoustics screen's window
// at the defaults is called long, with the least the window tells of it.

#include "shell/MainComponent.h"
#include "tests/shell/MainAutoContext.h"

#include "distortion/AcousticsPanel.h"
#include "guide/assist/Assist.h"
#include "shell/Motion.h"
#include "tests/guide/car/MeasuredCar.h"
#include "tests/shell/EngineOnCar.h"
#include "tests/shell/ShellTestSupport.h"
#include "tests/support/TestSupport.h"
#include "tests/support/UiTestSupport.h"
#include "tuning/XoverPanel.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

// The suite compiles several test files as one: this file's own names stay in a namespace of its own.
namespace assist_advice_through_car_test
{

namespace
{
    using testsupport::u8;

    const Assist::Item* findItem (const std::vector<Assist::Item>& items, const char* id)
    {
        for (const auto& item : items)
            if (item.id == id)
                return &item;
        return nullptr;
    }

    juce::StringArray evidenceOf (const Assist::Item& item)
    {
        juce::StringArray lines;
        for (const auto& line : item.evidence)
            lines.add (line.text);
        return lines;
    }

    class AssistAdviceThroughCar : public ::testing::Test
    {
    protected:
        measuredcar::UncalibratedMicrophone microphone;
        shelltest::ScopedAnimations still { false };
    };
}

// The driver types' default bands (a woofer's low-pass at 2 kHz, a tweeter's high-pass at 2.5 kHz)
// say which units meet, but until the installer sets the crossovers there is no frequency to quote:
// the assistant once read "2.2 kHz" off those defaults beside "크로스오버가 없는 채널이 2개 있어요".
TEST_F (AssistAdviceThroughCar, ACrossoverFrequencyIsQuotedOnlyOnceSet)
{
    MainComponent mc;
    rig::CarConfig car;
    car.numOutputs = 2;
    car.paths = { rigtest::speaker (0, 120.0, -3.0, true), rigtest::speaker (1, 96.0, -3.0) };
    ASSERT_TRUE (measuredcar::measureOn (mc, car, "fl_wf", "fl_tw"));

    auto items = Assist::evaluate (shelltest::contextOf (mc));
    const auto* unset = findItem (items, "xover_unset");
    ASSERT_NE (unset, nullptr);
    EXPECT_EQ (unset->title, u8 ("크로스오버가 없는 채널이 2개 있어요"));
    const auto* cancelling = findItem (items, "xover_polarity");
    ASSERT_NE (cancelling, nullptr);
    EXPECT_EQ (cancelling->title, u8 ("FL Woofer와 FL Tweeter가 만나는 대역에서 상쇄돼요"));
    EXPECT_EQ (evidenceOf (*cancelling), juce::StringArray (u8 ("FL Woofer 반대"), u8 ("FL Tweeter 정상"), u8 ("크로스오버 미설정")));

    // The installer sets them on the crossover screen: now they meet where their corners say.
    auto& xover = mc.xover();
    auto woofer = xover.channelSettings.at ("fl_wf");
    woofer.hpfHz = 50.0f;
    woofer.lpfHz = 2000.0f;
    xover.setSettings ("fl_wf", woofer);
    auto tweeter = xover.channelSettings.at ("fl_tw");
    tweeter.hpfHz = 2500.0f;
    xover.setSettings ("fl_tw", tweeter);

    items = Assist::evaluate (shelltest::contextOf (mc));
    EXPECT_EQ (findItem (items, "xover_unset"), nullptr);
    cancelling = findItem (items, "xover_polarity");
    ASSERT_NE (cancelling, nullptr);
    EXPECT_EQ (cancelling->title, u8 ("FL Woofer와 FL Tweeter가 2.24 kHz 부근에서 상쇄돼요"));
    EXPECT_EQ (evidenceOf (*cancelling), juce::StringArray (u8 ("FL Woofer 반대"), u8 ("FL Tweeter 정상"), u8 ("크로스오버 2.24 kHz")));
}

// A 1.2 s cabin outgrows the room-acoustics screen's window at the defaults: no T20 is read, but the
// window holds decays up to 0.45 of its 1.37 s frame, so the room is longer than that, far beyond
// what a car should ring. The assistant once said nothing about it.
TEST_F (AssistAdviceThroughCar, ARoomThatOutgrowsTheWindowIsCalledLong)
{
    MainComponent mc;
    rig::CarConfig car;
    rig::PathConfig path;
    path.output = 0;
    path.delaySamples = 24.0;
    path.t60Seconds = 1.2;
    path.tailLevelDb = -20.0;
    path.tailSeed = 3;
    car.paths = { path };
    car.noiseDbfs = -300.0;
    ASSERT_TRUE (shelltest::putOnCar (mc.getEngine(), car));

    auto& acoustics = mc.acoustics();
    acoustics.startStop();
    ASSERT_TRUE (acoustics.isRunning());
    auto* analyser = acoustics.getAnalyser();
    const auto& model = mc.getSessionModel();
    // A hang guard only: the analyser averages its minimum frames twice over, then the record says
    // the decay outgrew the window.
    const auto outgrown = testsupport::pumpUntil ([&]
    {
        return analyser->getFramesAveraged() >= 2 * acoustics.getConfig().minFrames && model.getAcoustics().valid
            && model.getAcoustics().windowOutgrown;
    }, 5 * testsupport::hangGuardMs);
    acoustics.deactivate();
    ASSERT_TRUE (outgrown);

    const auto& record = model.getAcoustics();
    EXPECT_EQ (record.t20Ms, 0.0f);
    // The window's own limit: 0.45 of the frame, the usable part of the window being longer.
    const double frameMs = std::ldexp (1.0, acoustics.getConfig().fftOrder) * 1000.0 / mc.getEngine().getSampleRate();
    EXPECT_NEAR (record.t20AboveMs, 0.45 * frameMs, 1.0);

    const auto items = Assist::evaluate (shelltest::contextOf (mc));
    const auto* reverb = findItem (items, "reverb_long");
    ASSERT_NE (reverb, nullptr);
    EXPECT_EQ (reverb->title, u8 ("잔향이 차 안치고 길어요"));
    EXPECT_EQ (reverb->level, 2);
    EXPECT_EQ (evidenceOf (*reverb), juce::StringArray ("T20 " + Assist::formatNumber (record.t20AboveMs, 0) + u8 (" ms 이상"),
                                                        u8 ("잔향이 창보다 깁니다 — 창 길이를 늘리세요")));
    EXPECT_EQ (findItem (items, "clarity_low"), nullptr);   // C50 was not read
}

} // namespace assist_advice_through_car_test
