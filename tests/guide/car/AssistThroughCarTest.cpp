// The tuning assistant on what the main component measured on the simulated car in process: two
// mid-woofers swept on the time-alignment screen, the target screen on a flat curve, the response
// analysis screen reading the car's noise with its generator off, no microphone calibration. The
// findings, in order, with their texts and evidence; then the car is mended, measured again, and
// the findings about polarity, arrival and level are gone.

#include "shell/MainComponent.h"
#include "tests/shell/MainAutoContext.h"
#include "guide/AutoMode.h"

#include "guide/assist/Assist.h"
#include "shell/Motion.h"
#include "tests/guide/car/MeasuredCar.h"
#include "tests/shell/ShellTestSupport.h"
#include "tests/support/CarHarness.h"
#include "tests/support/TestSupport.h"
#include "tests/support/UiTestSupport.h"

#include <gtest/gtest.h>

#include <vector>

// The suite compiles several test files as one: this file's own names stay in a namespace of its own.
namespace assist_through_car_test
{

namespace
{
    using measuredcar::measureBoth;
    using measuredcar::midWooferCar;
    using testsupport::u8;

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
        measuredcar::UncalibratedMicrophone microphone;
        shelltest::ScopedAnimations still { false };
    };
}

TEST_F (AssistThroughCar, FindingsFollowWhatTheCarDoesAndGoWhenItIsMended)
{
    MainComponent mc;
    ASSERT_TRUE (measuredcar::measureOn (mc, measuredcar::faultyCar()));

    expectFindings (Assist::evaluate (shelltest::contextOf (mc)),
                    {
                        { "xover_unset", "크로스오버가 없는 채널이 2개 있어요", {} },
                        { "polarity_inverted", "FL Midwoofer 극성이 반대예요",
                          { { "FL Midwoofer · 첫 피크 −", true }, { "도달 2.50 ms", false } } },
                        { "lr_arrival", "FR Midwoofer 소리가 1.00 ms 먼저 도착해요", {} },
                        { "lr_level", "FR Midwoofer가 +2.0 dB 더 커요", {} },
                        { "reference_channel", "FL Midwoofer가 가장 늦게 도착해서 기준이 돼요",
                          { { "기준 FL Midwoofer 2.50 ms", false }, { "FR Midwoofer +1.00 ms", false } } },
                        { "mic_curve", nullptr, {} },
                        { "mic_spl", nullptr, {} },
                        { "quality_ok", nullptr, {} },
                    });

    // Mended: the left speaker's polarity put right, the right one 1.00 ms later and 2 dB quieter.
    ASSERT_TRUE (harness::changeCar (mc.getEngine().getDeviceManager(), midWooferCar (false, 120.0, -3.0)));
    ASSERT_TRUE (measureBoth (mc));

    expectFindings (Assist::evaluate (shelltest::contextOf (mc)),
                    {
                        { "xover_unset", "크로스오버가 없는 채널이 2개 있어요", {} },
                        { "reference_channel", "FL Midwoofer가 가장 늦게 도착해서 기준이 돼요",
                          { { "기준 FL Midwoofer 2.50 ms", false }, { "FR Midwoofer +0.00 ms", false } } },
                        { "mic_curve", nullptr, {} },
                        { "mic_spl", nullptr, {} },
                        { "quality_ok", nullptr, {} },
                    });
}

} // namespace assist_through_car_test
