// The tuning assistant on what the main component measured on the simulated car in process: two
// mid-woofers swept on the time-alignment screen, the target screen on a flat curve, the response
// analysis screen reading the car's noise with its generator off, no microphone calibration. The
// findings, in order, with their texts and evidence; then the car is mended, measured again, and
// the findings about polarity, arrival and level are gone.

#include "shell/MainComponent.h"

#include "analysis/SoundMeterPanel.h"
#include "guide/assist/Assist.h"
#include "setup/ChannelsPanel.h"
#include "shell/Motion.h"
#include "tests/rig/RigTestHelpers.h"
#include "tests/shell/EngineOnCar.h"
#include "tests/shell/ShellTestSupport.h"
#include "tests/support/CarHarness.h"
#include "tests/support/TestSupport.h"
#include "tests/support/UiTestSupport.h"
#include "timealign/SweepPanel.h"
#include "tuning/TargetCurves.h"
#include "tuning/TargetPanel.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <vector>

namespace
{
    using testsupport::pumpUntil;
    using testsupport::u8;

    const juce::String left = "fl_mw", right = "fr_mw";

    // Out 1: 2.50 ms away, 3 dB down, inverted when asked; Out 2: the other speaker as given.
    rig::CarConfig midWooferCar (bool leftInverted, double rightDelaySamples, double rightGainDb)
    {
        rig::CarConfig car;
        car.numOutputs = 2;
        car.paths = { rigtest::speaker (0, 120.0, -3.0, leftInverted), rigtest::speaker (1, rightDelaySamples, rightGainDb) };
        return car;
    }

    ChannelBtn& channelButton (ChannelsPanel& panel, const juce::String& id)
    {
        for (auto* button : panel.getButtons())
            if (button->id == id)
                return *button;

        throw std::runtime_error ("no channel button for " + id.toStdString());
    }

    ::testing::AssertionResult measureBoth (MainComponent& mc)
    {
        auto& sweep = mc.sweep();
        auto& model = mc.getSessionModel();

        for (const auto& id : { left, right })
        {
            const auto* before = model.findResult (id);
            const bool hadOne = before != nullptr;
            const auto previous = hadOne ? before->ir : std::vector<float> {};

            if (! sweep.measureChannel (id))
                return ::testing::AssertionFailure() << "the sweep of " << id << " did not start";

            // Hang guard only: a half-second sweep on the car takes about a second.
            const auto done = pumpUntil ([&]
                                         {
                                             const auto* r = model.findResult (id);
                                             return sweep.isIdle() && r != nullptr && (! hadOne || r->ir != previous);
                                         });
            if (! done)
                return ::testing::AssertionFailure() << "no new result for " << id << ": " << done.message();
        }

        return ::testing::AssertionSuccess();
    }

    struct Expected
    {
        const char* id;
        const char* title;
        std::vector<std::pair<const char*, bool>> evidence;   // checked when not empty
    };

    void expectFindings (const std::vector<Assist::Item>& items, const std::vector<Expected>& expected)
    {
        std::vector<juce::String> ids, wanted;
        for (const auto& item : items)
            ids.push_back (item.id);
        for (const auto& e : expected)
            wanted.push_back (e.id);
        ASSERT_EQ (ids, wanted);

        for (size_t i = 0; i < expected.size(); ++i)
        {
            SCOPED_TRACE (items[i].id);
            if (expected[i].title != nullptr)
            {
                EXPECT_EQ (items[i].title, u8 (expected[i].title));
            }

            if (expected[i].evidence.empty())
                continue;

            ASSERT_EQ (items[i].evidence.size(), expected[i].evidence.size());
            for (size_t k = 0; k < expected[i].evidence.size(); ++k)
            {
                EXPECT_EQ (items[i].evidence[k].text, u8 (expected[i].evidence[k].first)) << k;
                EXPECT_EQ (items[i].evidence[k].alert, expected[i].evidence[k].second) << k;
            }
        }
    }

    class AssistThroughCar : public ::testing::Test
    {
    protected:
        AssistThroughCar() { testsupport::useTemporarySettingsFolder(); }

        shelltest::ScopedAnimations still { false };
        shelltest::KeptCalibration kept;
    };
}

TEST_F (AssistThroughCar, FindingsFollowWhatTheCarDoesAndGoWhenItIsMended)
{
    kept.levels.micCalibrated.store (false);

    MainComponent mc;
    auto& engine = mc.getEngine();
    ASSERT_TRUE (shelltest::putOnCar (engine, midWooferCar (true, 72.0, -1.0)));

    // The response analysis screen reads the car with its generator off from the start.
    auto& meter = mc.soundMeter();
    ASSERT_FALSE (meter.isGeneratorOn());
    meter.start();
    ASSERT_TRUE (pumpUntil ([&] { return mc.getSessionModel().getNoise().valid && mc.getSessionModel().getNoise().generatorOff; }))
        << "hang guard: no noise reading";

    auto& target = mc.target();
    target.presetBox.setSelectedId (TargetCurves::flat, juce::sendNotificationSync);
    ASSERT_EQ (target.presetBox.getText(), u8 ("평탄"));

    testsupport::press (channelButton (mc.channels(), left));
    testsupport::press (channelButton (mc.channels(), right));
    auto& sweep = mc.sweep();
    sweep.cardMenuChosen (left, SweepPanel::firstOutputItem);
    sweep.cardMenuChosen (right, SweepPanel::firstOutputItem + 1);
    sweep.sweepLengthMs = 500;
    ASSERT_TRUE (measureBoth (mc));

    expectFindings (Assist::evaluate (mc.buildAutoContext()),
                    {
                        { "xover_unset", "크로스오버가 없는 채널이 2개 있어요", {} },
                        { "polarity_inverted", "프론트 좌측 미드우퍼 극성이 반대예요",
                          { { "프론트 좌측 미드우퍼 · 첫 피크 −", true }, { "도달 2.50 ms", false } } },
                        { "lr_arrival", "프론트 우측 미드우퍼 소리가 1.00 ms 먼저 도착해요", {} },
                        { "lr_level", "프론트 우측 미드우퍼가 +2.0 dB 더 커요", {} },
                        { "reference_channel", "프론트 좌측 미드우퍼가 가장 늦게 도착해서 기준이 돼요",
                          { { "기준 프론트 좌측 미드우퍼 2.50 ms", false }, { "프론트 우측 미드우퍼 +1.00 ms", false } } },
                        { "mic_curve", nullptr, {} },
                        { "mic_spl", nullptr, {} },
                        { "quality_ok", nullptr, {} },
                    });

    // Mended: the left speaker's polarity put right, the right one 1.00 ms later and 2 dB quieter.
    ASSERT_TRUE (harness::changeCar (engine.getDeviceManager(), midWooferCar (false, 120.0, -3.0)));
    ASSERT_TRUE (measureBoth (mc));

    expectFindings (Assist::evaluate (mc.buildAutoContext()),
                    {
                        { "xover_unset", "크로스오버가 없는 채널이 2개 있어요", {} },
                        { "reference_channel", "프론트 좌측 미드우퍼가 가장 늦게 도착해서 기준이 돼요",
                          { { "기준 프론트 좌측 미드우퍼 2.50 ms", false }, { "프론트 우측 미드우퍼 +0.00 ms", false } } },
                        { "mic_curve", nullptr, {} },
                        { "mic_spl", nullptr, {} },
                        { "quality_ok", nullptr, {} },
                    });
}
