// The noise reading AUTO and the assistant judge, in the main component on the simulated car in
// process: a fresh window takes none however long the car plays, opening the response analysis
// screen takes none either, the user's "시작" there takes one, and leaving the screen stops it and
// keeps the reading as it was taken.

#include "shell/MainComponent.h"

#include "analysis/SoundMeterPanel.h"
#include "guide/assist/Assist.h"
#include "tests/guide/car/MeasuredCar.h"
#include "tests/shell/EngineOnCar.h"
#include "tests/shell/MainAutoContext.h"
#include "tests/shell/ShellTestSupport.h"
#include "tests/support/CarHarness.h"
#include "tests/support/UiTestSupport.h"

#include <gtest/gtest.h>

// The suite compiles several test files as one: this file's own names stay in a namespace of its own.
namespace noise_reading_through_car_test
{

namespace
{
    using testsupport::pumpUntil;

    // A quiet car: pink background noise at -70 dBFS on the microphone and nothing else.
    rig::CarConfig quietCar()
    {
        rig::CarConfig car;
        car.noiseDbfs = -70.0;
        return car;
    }

    // The assistant's "절대 음압 기준이 아직 없어요": it may only come from a level actually taken.
    bool asksForAnAbsoluteLevel (MainComponent& mc)
    {
        for (const auto& item : Assist::evaluate (shelltest::contextOf (mc)))
            if (item.id == "mic_spl")
                return true;

        return false;
    }

    ::testing::AssertionResult letTheCarPlay (MainComponent& mc, double seconds)
    {
        auto ran = harness::runDeviceFor (mc.getEngine().getDeviceManager(), seconds);
        testsupport::runPendingMessages();
        return ran;
    }

    class NoiseReadingThroughCar : public ::testing::Test
    {
    protected:
        measuredcar::UncalibratedMicrophone microphone;
        shelltest::ScopedAnimations still { false };
    };
}

TEST_F (NoiseReadingThroughCar, OnlyTheUsersStartTakesOneAndLeavingTheScreenStopsIt)
{
    MainComponent mc;
    ASSERT_TRUE (shelltest::putOnCar (mc.getEngine(), quietCar()));
    auto& meter = mc.soundMeter();
    auto& model = mc.getSessionModel();

    int readings = 0;
    const auto counting = model.subscribe ({ SessionModel::Part::noise }, [&readings] (SessionModel::Part) { ++readings; });

    // A fresh window: the screen is made hidden and stopped while the car plays on.
    ASSERT_TRUE (letTheCarPlay (mc, 0.5));
    EXPECT_FALSE (meter.isRunning());
    EXPECT_FALSE (meter.isTimerRunning());
    EXPECT_EQ (readings, 0);
    EXPECT_FALSE (model.getNoise().valid);
    EXPECT_FALSE (shelltest::contextOf (mc).noiseMeasured);
    EXPECT_FALSE (asksForAnAbsoluteLevel (mc)) << "no level was ever taken";

    // Opening the screen is no start.
    mc.showPanel ("soundmeter");
    ASSERT_TRUE (letTheCarPlay (mc, 0.3));
    EXPECT_FALSE (meter.isRunning());
    EXPECT_EQ (meter.startButton.getButtonText(), testsupport::u8 ("시작"));
    EXPECT_EQ (readings, 0);
    EXPECT_FALSE (shelltest::contextOf (mc).noiseMeasured);

    // The user's "시작": a reading of the quiet car, which the assistant now judges.
    testsupport::click (meter.startButton);
    ASSERT_TRUE (meter.isRunning());
    ASSERT_TRUE (pumpUntil ([&] { return model.getNoise().valid; })) << "hang guard: no reading";
    const auto context = shelltest::contextOf (mc);
    EXPECT_TRUE (context.noiseMeasured);
    EXPECT_EQ (context.noiseDb, model.getNoise().levelDb);
    EXPECT_LT (context.noiseDb, -60.0f) << "the car's -70 dBFS, weighted";
    EXPECT_GT (context.noiseDb, -90.0f);
    EXPECT_TRUE (asksForAnAbsoluteLevel (mc)) << "a level in dBFS was taken with no microphone calibration";

    // Leaving stops it; the reading stays as it was taken and no other comes.
    mc.showPanel ("device");
    EXPECT_FALSE (meter.isRunning());
    EXPECT_FALSE (meter.isTimerRunning());
    const int atLeaving = readings;
    const auto kept = model.getNoise();
    ASSERT_TRUE (letTheCarPlay (mc, 0.3));
    EXPECT_EQ (readings, atLeaving);
    EXPECT_EQ (model.getNoise().levelDb, kept.levelDb);
    EXPECT_TRUE (shelltest::contextOf (mc).noiseMeasured);
}

} // namespace noise_reading_through_car_test
