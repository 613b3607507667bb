// The SPL screen inside the main component: the reference-level screen's microphone calibration
// reaches it (the stored one at start-up too), and "곡선 적용" hands it the target curve, which it
// draws and scores from its next tick.

#include "shell/MainComponent.h"

#include "analysis/RTAPanel.h"
#include "core/ReferenceLevels.h"
#include "levels/SPLPanel.h"
#include "setup/ReferenceLevelPanel.h"
#include "shell/Motion.h"
#include "tests/shell/ShellTestSupport.h"
#include "tests/support/UiTestSupport.h"
#include "tuning/TargetCurves.h"
#include "tuning/TargetPanel.h"

#include <gtest/gtest.h>

// The suite compiles several test files as one: this file's own names stay in a namespace of its own.
namespace spl_screen_wiring_test
{

namespace
{
    using testsupport::u8;

    class SPLScreenWiring : public testing::Test
    {
    protected:
        shelltest::ScopedAnimations still { false };
        shelltest::KeptCalibration kept;
    };
}

TEST_F (SPLScreenWiring, CalibrationReachesTheSPLScreenAtStartUpAndOnEveryChange)
{
    kept.levels.micCalOffset.store (117.5f);

    for (const bool stored : { true, false })
    {
        SCOPED_TRACE (stored ? "calibrated" : "not calibrated");
        kept.levels.micCalibrated.store (stored);
        MainComponent mc;
        auto& spl = mc.spl();
        EXPECT_EQ (mc.findPanel ("spl"), &spl);
        EXPECT_EQ (spl.getMicOffsetDb(), stored ? 117.5f : 0.0f);
        EXPECT_EQ (spl.calibrationLabel.getText(), stored ? u8 ("보정 오프셋: 117.5 dB  (기준 레벨)") : u8 ("보정 안 됨"));

        mc.refLevel().onMicCalibrationChanged (121.25f, true);
        EXPECT_EQ (spl.getMicOffsetDb(), 121.25f);
        EXPECT_TRUE (mc.analyser().calibrated);
        mc.refLevel().onMicCalibrationChanged (121.25f, false);
        EXPECT_EQ (spl.getMicOffsetDb(), 0.0f);
        EXPECT_EQ (spl.calibrationLabel.getText(), u8 ("보정 안 됨"));
    }
}

TEST_F (SPLScreenWiring, AppliedTargetReachesTheSPLScreen)
{
    MainComponent mc;
    auto& spl = mc.spl();
    auto& target = mc.target();
    EXPECT_TRUE (spl.targetDb.empty());

    target.presetBox.setSelectedId (TargetCurves::xCurve, juce::sendNotificationSync);
    EXPECT_TRUE (spl.targetDb.empty()) << "nothing applied yet";

    target.applyButton.triggerClick();
    testsupport::runPendingMessages();
    std::vector<float> f, db;
    target.getTarget (f, db);
    EXPECT_EQ (spl.targetFreqs, f);
    EXPECT_EQ (spl.targetDb, db);
    EXPECT_EQ (spl.targetFreqs, TargetCurves::frequencyGrid());
}

} // namespace spl_screen_wiring_test
