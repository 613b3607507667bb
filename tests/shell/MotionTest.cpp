#include "shell/Motion.h"
#include "tests/shell/ShellTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

// The suite compiles several test files as one: this file's own names stay in a namespace of its own.
namespace motion_test
{

namespace
{
    using shelltest::ScopedAnimations;

    constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
    constexpr float kInf = std::numeric_limits<float>::infinity();
}

TEST (MotionValue, OneStepFollowsTheExponentialApproach)
{
    ScopedAnimations on (true);

    struct Case { float current, target, timeConstant; double dt; };
    const Case cases[] = {
        { 0.0f, 1.0f, 0.18f, 1.0 / 60.0 },   // the gauge's frame: about 8.8 % of the way
        { 1.0f, 0.0f, 0.18f, 1.0 / 60.0 },   // downwards alike
        { -5.0f, 20.0f, 0.5f, 0.1 },
        { 3.0f, -3.0f, 0.05f, 0.02 },
    };

    for (const auto& c : cases)
    {
        Motion::Value v { c.current, c.target, c.timeConstant };
        const double expected = static_cast<double> (c.current)
            + (1.0 - std::exp (-c.dt / static_cast<double> (c.timeConstant)))
                  * static_cast<double> (c.target - c.current);
        EXPECT_TRUE (v.advance (c.dt));
        EXPECT_NEAR (v.current, expected, 1e-5);
        EXPECT_EQ (v.target, c.target);
    }

    Motion::Value gauge { 0.0f, 1.0f, 0.18f };
    gauge.advance (1.0 / 60.0);
    EXPECT_NEAR (gauge.current, 0.088, 0.0005);
}

TEST (MotionValue, ManyFramesMatchTheClosedFormAndFinallySettleOnTheTarget)
{
    ScopedAnimations on (true);
    Motion::Value v { 0.0f, 1.0f, 0.18f };

    for (int i = 0; i < 30; ++i)
        ASSERT_TRUE (v.advance (1.0 / 60.0));

    // After 0.5 s the remaining distance is exp(-0.5 / 0.18).
    EXPECT_NEAR (1.0f - v.current, std::exp (-0.5 / 0.18), 1e-4);

    int frames = 30;
    while (v.advance (1.0 / 60.0))
        ASSERT_LT (++frames, 1000);

    EXPECT_EQ (v.current, 1.0f);
    // Settling needs the distance below 2e-4 (threshold for a target of 1): exp(-t/0.18) < 2e-4.
    EXPECT_NEAR (frames / 60.0, 0.18 * std::log (1.0 / 2e-4), 0.05);
}

TEST (MotionValue, SnapsWhenWithinTheThresholdScaledByTheTarget)
{
    ScopedAnimations on (true);

    // dt 0 leaves the value where it is, so only the snapping rule decides.
    struct Case { float target, offset; bool settles; };
    const Case cases[] = {
        { 1.0f, 0.00019f, true },      // threshold (1 + 1) x 1e-4 = 2e-4
        { 1.0f, 0.00021f, false },
        { 1.0f, -0.00019f, true },
        { 0.0f, 0.000099f, true },     // threshold 1e-4
        { 0.0f, 0.000101f, false },
        { 1000.0f, 0.09f, true },      // threshold 0.1001
        { 1000.0f, 0.11f, false },
        { -1000.0f, 0.09f, true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << "target " << c.target << " offset " << c.offset);
        Motion::Value v { c.target + c.offset, c.target, 0.18f };
        EXPECT_EQ (v.advance (0.0), ! c.settles);
        EXPECT_EQ (v.current, c.settles ? c.target : c.target + c.offset);
    }
}

TEST (MotionValue, JumpsWithoutTimeConstantOrWithAnimationsOff)
{
    {
        ScopedAnimations on (true);
        for (float tc : { 0.0f, -1.0f })
        {
            Motion::Value v { 0.0f, 0.7f, tc };
            EXPECT_FALSE (v.advance (1.0 / 60.0));
            EXPECT_EQ (v.current, 0.7f);
        }
    }

    ScopedAnimations off (false);
    Motion::Value v { 0.0f, 0.7f, 0.18f };
    EXPECT_FALSE (v.advance (1.0 / 60.0));
    EXPECT_EQ (v.current, 0.7f);
}

TEST (MotionValue, BrokenNumbersSettleInsteadOfAnimatingForever)
{
    ScopedAnimations on (true);

    Motion::Value nanTarget { 0.5f, kNaN, 0.18f };
    EXPECT_FALSE (nanTarget.advance (1.0 / 60.0));

    Motion::Value nanCurrent { kNaN, 0.25f, 0.18f };
    EXPECT_FALSE (nanCurrent.advance (1.0 / 60.0));
    EXPECT_EQ (nanCurrent.current, 0.25f);

    Motion::Value infTarget { 0.0f, kInf, 0.18f };
    EXPECT_FALSE (infTarget.advance (1.0 / 60.0));

    // A clock that ran backwards must not push the value away from its target.
    Motion::Value backwards { 0.5f, 1.0f, 0.18f };
    EXPECT_TRUE (backwards.advance (-0.5));
    EXPECT_EQ (backwards.current, 0.5f);
}

//==================================================================================================
namespace
{
    struct MotionTickerFrames : testing::Test
    {
        juce::Component owner;
        std::vector<double> dts;
        bool keepRunning = true;
        Motion::Ticker ticker { owner, [this] (double dt)
                                {
                                    dts.push_back (dt);
                                    return keepRunning;
                                } };
    };
}

TEST_F (MotionTickerFrames, FrameTimesAreMeasuredAndClamped)
{
    EXPECT_TRUE (ticker.isRunning());

    ticker.tickAt (100.0);   // first frame after start: one display period
    ticker.tickAt (100.02);
    ticker.tickAt (100.52);  // 0.5 s stall
    ticker.tickAt (100.50);  // clock went backwards

    ASSERT_EQ (dts.size(), 4u);
    EXPECT_DOUBLE_EQ (dts[0], 1.0 / 60.0);
    EXPECT_NEAR (dts[1], 0.02, 1e-9);
    EXPECT_DOUBLE_EQ (dts[2], 0.1);
    EXPECT_DOUBLE_EQ (dts[3], 0.0);
}

TEST_F (MotionTickerFrames, StopsWhenTheStepSettlesAndRestartsFresh)
{
    ticker.tickAt (10.0);
    keepRunning = false;
    ticker.tickAt (10.05);
    EXPECT_FALSE (ticker.isRunning());

    ticker.tickAt (10.1);  // asleep: the step is not called
    EXPECT_EQ (dts.size(), 2u);

    // A restart forgets the old frame time, otherwise the first frame would report the whole sleep.
    keepRunning = true;
    ticker.start();
    EXPECT_TRUE (ticker.isRunning());
    ticker.tickAt (50.0);
    ASSERT_EQ (dts.size(), 3u);
    EXPECT_DOUBLE_EQ (dts[2], 1.0 / 60.0);

    // A new target while still running starts the frame timing over as well.
    ticker.tickAt (50.01);
    ticker.start();
    ticker.tickAt (50.02);
    ASSERT_EQ (dts.size(), 5u);
    EXPECT_NEAR (dts[3], 0.01, 1e-9);
    EXPECT_DOUBLE_EQ (dts[4], 1.0 / 60.0);
}

TEST_F (MotionTickerFrames, RealClockTickDeliversFrames)
{
    ticker.tick();
    ticker.tick();
    ASSERT_EQ (dts.size(), 2u);
    EXPECT_DOUBLE_EQ (dts[0], 1.0 / 60.0);
    EXPECT_GE (dts[1], 0.0);
    EXPECT_LE (dts[1], 0.1);
}

// A ticker driving a value: the pattern every animated component uses.
TEST (MotionTicker, DrivesAValueUntilItSettles)
{
    ScopedAnimations on (true);
    juce::Component owner;
    Motion::Value v { 0.0f, 1.0f, 0.18f };
    int frames = 0;
    Motion::Ticker ticker (owner, [&] (double dt)
    {
        ++frames;
        return v.advance (dt);
    });

    double now = 1.0;
    while (ticker.isRunning() && frames < 1000)
        ticker.tickAt (now += 1.0 / 60.0);

    EXPECT_FALSE (ticker.isRunning());
    EXPECT_EQ (v.current, 1.0f);
    EXPECT_GT (frames, 60);
}

} // namespace motion_test
