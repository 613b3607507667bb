// The response analysis screen inside the main component: the reference-level screen's microphone
// calibration reaches it after the analyser's, and the stored one reaches it at start-up.

#include "shell/MainComponent.h"

#include "analysis/RTAPanel.h"
#include "analysis/SoundMeterPanel.h"
#include "core/ReferenceLevels.h"
#include "setup/ReferenceLevelPanel.h"
#include "shell/Motion.h"
#include "tests/shell/ShellTestSupport.h"

#include <gtest/gtest.h>

// The suite compiles several test files as one: this file's own names stay in a namespace of its own.
namespace sound_meter_screen_wiring_test
{

namespace
{
    class SoundMeterScreenWiring : public testing::Test
    {
    protected:
        shelltest::ScopedAnimations still { false };
        shelltest::KeptCalibration kept;
    };
}

TEST_F (SoundMeterScreenWiring, StoredCalibrationReachesTheSoundMeterAtStartUp)
{
    kept.levels.micCalOffset.store (117.5f);

    for (const bool stored : { true, false })
    {
        SCOPED_TRACE (stored ? "calibrated" : "not calibrated");
        kept.levels.micCalibrated.store (stored);
        MainComponent mc;
        auto& meter = mc.soundMeter();

        EXPECT_EQ (meter.magnitudeOffsetDb, stored ? 117.5f : 0.0f);
        EXPECT_EQ (meter.calibrationOffsetDb, stored ? 117.5f : 0.0f);
        EXPECT_EQ (meter.magnitudeOffsetLabel.getText(), stored ? "117.50dB" : "0.00dB");
    }
}

TEST_F (SoundMeterScreenWiring, ReferenceLevelCalibrationReachesTheAnalyserAndTheSoundMeter)
{
    kept.levels.micCalibrated.store (false);
    MainComponent mc;
    auto& meter = mc.soundMeter();
    ASSERT_TRUE (mc.refLevel().onMicCalibrationChanged != nullptr);

    mc.refLevel().onMicCalibrationChanged (121.25f, true);
    EXPECT_TRUE (mc.analyser().calibrated);
    EXPECT_EQ (meter.magnitudeOffsetDb, 121.25f);
    EXPECT_EQ (meter.magnitudeOffsetLabel.getText(), "121.25dB");

    mc.refLevel().onMicCalibrationChanged (121.25f, false);
    EXPECT_FALSE (mc.analyser().calibrated);
    EXPECT_EQ (meter.magnitudeOffsetDb, 0.0f);
    EXPECT_EQ (meter.magnitudeOffsetLabel.getText(), "0.00dB");
}

} // namespace sound_meter_screen_wiring_test
