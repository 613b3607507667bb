// The EQ recommendation inside the main component: it reads the sweep screen's results from the
// session model and lists them after every sweep result, reads the target screen's curve and
// keeps a copy of every applied one, hands its gains to the live EQ under the chosen channels' ids,
// and the capture demonstration calculates on the demonstration data.

#include "shell/MainComponent.h"
#include "shell/ScreenShots.h"
#include "shell/DemoSession.h"

#include "core/AudioEngine.h"
#include "core/ChannelCatalogue.h"
#include "tests/shell/ShellTestSupport.h"
#include "tests/support/TestSupport.h"
#include "tests/support/UiTestSupport.h"
#include "timealign/SweepPanel.h"
#include "timealign/WaterfallPanel.h"
#include "tuning/EQRecommendPanel.h"
#include "tuning/LiveEQPanel.h"
#include "tuning/TargetCurves.h"
#include "tuning/TargetPanel.h"

#include <gtest/gtest.h>

// The suite compiles several test files as one: this file's own names stay in a namespace of its own.
namespace eq_recommend_wiring_test
{

namespace
{
    using testsupport::u8;

    class EQRecommendWiring : public testing::Test
    {
    protected:
        EQRecommendWiring() { testsupport::useTemporarySettingsFolder(); }
        shelltest::ScopedAnimations still { false };
    };

    Session::Measurement demo (const juce::String& id, const juce::String& name, float bumpDb)
    {
        auto m = DemoSession::makeMeasurement (name, bumpDb, 1.0f, 0.0f);
        m.id = id;
        return m;
    }
}

TEST_F (EQRecommendWiring, SweepResultsReachTheChoices)
{
    MainComponent mc;
    auto& rec = mc.eqRecommend();
    EXPECT_EQ (mc.findPanel ("eq_recommend"), &rec);

    // Two channels of the catalogue (in the test's own settings folder), so the results carry their names.
    auto& catalogue = ChannelCatalogue::instance();
    const auto left = demo (catalogue.addChannel ("Front L", "Front Left", 2, 0), "Front L", 6.0f);
    const auto right = demo (catalogue.addChannel ("Front R", "Front Right", 2, 1), "Front R", 4.0f);
    mc.sweep().setResults ({ left, right });
    EXPECT_EQ (rec.channelBox.getNumItems(), 0);   // the screen pulls; nothing was pushed

    // A sweep result: the waterfall takes it, and the recommendation lists what the model's results hold.
    mc.sweep().onResult (right.ir, right.sampleRate, right.magDb, right.phaseDeg);
    EXPECT_EQ (mc.waterfall().getMagnitude(), right.magDb);
    EXPECT_EQ (testsupport::itemTexts (rec.channelBox),
               juce::StringArray ("Front L", "Front R", u8 ("Front 좌우 평균"), u8 ("전체 채널 평균 (공통 EQ)")));

    ASSERT_EQ (rec.measured.size(), 2u);
    EXPECT_EQ (rec.measured[0].id, left.id);
    EXPECT_EQ (rec.measured[0].name, "Front L");
    EXPECT_EQ (rec.measured[0].magDb, left.magDb);
    EXPECT_EQ (rec.measured[1].sampleRate, right.sampleRate);

    catalogue.removeChannel (left.id);
    catalogue.removeChannel (right.id);
}

TEST_F (EQRecommendWiring, TargetCurveIsReadAndEveryAppliedOneCopiedFirst)
{
    MainComponent mc;
    auto& rec = mc.eqRecommend();
    auto& target = mc.target();
    EXPECT_TRUE (rec.targetDb.empty());

    std::vector<float> f, db, shown, shownDb;
    ASSERT_EQ (rec.targetBox.getSelectedId(), EqRecommend::currentTarget);
    ASSERT_TRUE (rec.buildTarget (f, db));
    target.getTarget (shown, shownDb);
    EXPECT_EQ (f, shown);
    EXPECT_EQ (db, shownDb);

    // The copy is taken before the analyser hears of the curve.
    bool copiedFirst = false;
    auto original = target.onTargetChanged;
    target.onTargetChanged = [&] (const std::vector<float>& a, const std::vector<float>& b)
    {
        original (a, b);
        copiedFirst = rec.targetDb == b;
    };
    target.presetBox.setSelectedId (TargetCurves::flat, juce::sendNotificationSync);
    target.applyButton.triggerClick();
    testsupport::runPendingMessages();
    target.getTarget (shown, shownDb);
    EXPECT_TRUE (copiedFirst);
    EXPECT_EQ (rec.targetFreqs, shown);
    EXPECT_EQ (rec.targetDb, shownDb);
}

TEST_F (EQRecommendWiring, AppliedGainsReachTheLiveEqUnderTheChannelIds)
{
    MainComponent mc;
    auto& rec = mc.eqRecommend();
    mc.sweep().setResults ({ demo ("test_front_l", "Front L", 6.0f), demo ("test_front_r", "Front R", 6.0f) });

    rec.refreshChannels();
    rec.channelBox.setSelectedId (3, juce::sendNotificationSync);   // "Front 좌우 평균"
    rec.calculate();
    ASSERT_TRUE (rec.hasResult);
    rec.applyToLiveEQ();

    const auto corrections = mc.liveEq().getCorrections();
    EXPECT_EQ (corrections.at ("test_front_l"), rec.result.gainsDb);
    EXPECT_EQ (corrections.at ("test_front_r"), rec.result.gainsDb);
    EXPECT_EQ (mc.liveEq().gains, rec.result.gainsDb);
    EXPECT_TRUE (mc.getEngine().isEQEnabled());
}

TEST_F (EQRecommendWiring, CaptureDemonstrationCalculates)
{
    testsupport::TempFolder folder;
    MainComponent mc;
    const auto report = ScreenShots (mc).write (folder.get(), { "demo" });

    EXPECT_TRUE (report.succeeded());
    auto& rec = mc.eqRecommend();
    EXPECT_TRUE (rec.hasResult);
    EXPECT_EQ (rec.channelBox.getText(), "Front L");
    EXPECT_TRUE (rec.statusLabel.getText().startsWith (u8 ("오차 "))) << rec.statusLabel.getText();
    EXPECT_TRUE (folder.get().getChildFile ("eq_recommend.png").existsAsFile());
}

} // namespace eq_recommend_wiring_test
