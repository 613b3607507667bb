// The comparison screen inside the main component: it pulls the time-alignment screen's baseline and
// latest takes each time it is shown, scores them against the target screen's curve, and its
// baseline button resets the time-alignment screen's baseline.

#include "shell/MainComponent.h"
#include "shell/DemoSession.h"

#include "shell/Motion.h"
#include "timealign/ComparePanel.h"
#include "timealign/SweepPanel.h"
#include "tuning/TargetPanel.h"
#include "tests/support/TestSupport.h"
#include "tests/support/UiTestSupport.h"

#include <gtest/gtest.h>

#include <vector>

// The suite compiles several test files as one: this file's own names stay in a namespace of its own.
namespace compare_screen_wiring_test
{

namespace
{
    using testsupport::u8;

    template <typename ScreenType>
    ScreenType& realScreen (const MainComponent& mc, const juce::String& key)
    {
        return testsupport::deref (dynamic_cast<ScreenType*> (mc.findPanel (key)));
    }

    class CompareScreenInMainComponent : public ::testing::Test
    {
    protected:
        void SetUp() override { testsupport::useTemporarySettingsFolder(); }

        struct AnimationsOff
        {
            AnimationsOff() : was (Motion::animationsEnabled.exchange (false)) {}
            ~AnimationsOff() { Motion::animationsEnabled.store (was); }
            bool was;
        } animationsOff;
    };
}

TEST_F (CompareScreenInMainComponent, PullsTheSweepScreensTakesWhenShownAndResetsItsBaseline)
{
    MainComponent mc;
    auto& sweep = realScreen<SweepPanel> (mc, "sweep");
    auto& compare = realScreen<ComparePanel> (mc, "compare");
    EXPECT_EQ (&mc.compare(), &compare);

    auto left = DemoSession::makeMeasurement ("Front L", 2.0f, 1.5f, 1.2f);
    left.polarityPositive = false;
    sweep.setResults ({ left, DemoSession::makeMeasurement ("Front R", 2.5f, 1.0f, 0.0f) });
    sweep.setBaseline ({ DemoSession::makeMeasurement ("Front L", 7.0f, 5.0f, 0.4f),
                         DemoSession::makeMeasurement ("Rear L", 1.0f, 1.0f, 2.0f) });

    mc.showPanel ("compare");
    ASSERT_EQ (compare.rows.size(), 3u);
    EXPECT_EQ (compare.rows[0].id, "Front L");
    EXPECT_EQ (compare.rows[1].id, "Front R");
    EXPECT_EQ (compare.rows[2].id, "Rear L");
    EXPECT_EQ (CompareAnalysis::delayLine (compare.rows[0]), u8 ("0.40 → 1.20 ms · 극성 바뀜"));
    EXPECT_EQ (CompareAnalysis::delayLine (compare.rows[1]), u8 ("- → 0.00 ms"));
    EXPECT_EQ (CompareAnalysis::delayLine (compare.rows[2]), u8 ("2.00 → - ms"));
    EXPECT_LT (compare.rows[0].afterErrorDb, compare.rows[0].beforeErrorDb);

    // The target screen's curve, applied or not, is the comparison's target and its overlay.
    std::vector<float> targetFreqs, targetDb;
    mc.target().getTarget (targetFreqs, targetDb);
    EXPECT_EQ (compare.targetFreqs, targetFreqs);
    EXPECT_EQ (compare.targetDb, targetDb);
    EXPECT_TRUE (compare.chart->hasOverlay());
    EXPECT_EQ (compare.chart->getOverlayDb(), targetDb);

    // A new measurement does not reach the open screen; coming back to it does.
    sweep.setResults ({ DemoSession::makeMeasurement ("Front L", 2.0f, 1.5f, 0.9f) });
    EXPECT_EQ (compare.rows.size(), 3u);
    mc.showPanel ("sweep");
    mc.showPanel ("compare");
    ASSERT_EQ (compare.rows.size(), 2u);
    EXPECT_EQ (CompareAnalysis::delayLine (compare.rows[0]), u8 ("0.40 → 0.90 ms"));

    // The button: the sweep screen's baseline becomes its results, and the table shows it.
    compare.baselineButton.triggerClick();
    testsupport::runPendingMessages();
    const auto baseline = sweep.getBaseline();
    ASSERT_EQ (baseline.size(), 1u);
    EXPECT_EQ (baseline[0].id, "Front L");
    EXPECT_EQ (baseline[0].delayMs, 0.9f);
    ASSERT_EQ (compare.rows.size(), 1u);
    EXPECT_EQ (CompareAnalysis::delayLine (compare.rows[0]), u8 ("0.90 → 0.90 ms"));
    EXPECT_EQ (compare.summaryLabel.getText(), u8 ("1개 채널 비교 가능 · 보정 후 다시 측정하면 '보정 후'가 갱신됩니다"));

    // The takes are the records field by field, in the records' order.
    const auto takes = CompareAnalysis::takesFrom (sweep.getResults());
    ASSERT_EQ (takes.size(), 1u);
    EXPECT_EQ (takes[0].magDb, sweep.getResults()[0].magDb);
    EXPECT_EQ (takes[0].sampleRate, sweep.getResults()[0].sampleRate);
}

} // namespace compare_screen_wiring_test
