// The crossover alignment screen inside the main component: each time it is shown it pulls the
// sweep screen's current results, with every take's recorded level, as the wiring hands them over.

#include "shell/MainComponent.h"
#include "shell/DemoSession.h"

#include "shell/Motion.h"
#include "timealign/SweepPanel.h"
#include "timealign/XoverAlignPanel.h"
#include "tests/support/TestSupport.h"
#include "tests/support/UiTestSupport.h"

#include <gtest/gtest.h>

// The suite compiles several test files as one: this file's own names stay in a namespace of its own.
namespace xover_align_wiring_test
{

namespace
{
    struct ScopedAnimationsOff
    {
        ScopedAnimationsOff() : was (Motion::animationsEnabled.exchange (false)) {}
        ~ScopedAnimationsOff() { Motion::animationsEnabled.store (was); }
        bool was;
    };
}

TEST (XoverAlignWiring, ShownItPullsTheSweepResultsWithTheirLevels)
{
    testsupport::useTemporarySettingsFolder();
    const ScopedAnimationsOff animationsOff;
    MainComponent mc;

    auto mid = DemoSession::makeMeasurement ("mid", 2.0f, 1.5f, 1.2f);
    auto tweeter = DemoSession::makeMeasurement ("tweeter", 7.5f, 4.0f, 0.0f);
    mid.levelDb = 30.0f;
    tweeter.levelDb.reset();                    // an old take
    mc.sweep().setResults ({ tweeter, mid });

    auto& screen = mc.xoverAlign();
    EXPECT_TRUE (screen.measured.empty());      // nothing pulled before it is shown

    mc.showPanel ("xoveralign");
    ASSERT_EQ (mc.getCurrentPanel(), &screen);
    ASSERT_EQ (screen.measured.size(), 2u);
    EXPECT_EQ (screen.measured[0].id, "mid");   // the results' order: by id
    EXPECT_EQ (screen.measured[0].levelDb, std::optional<float> (30.0f));
    EXPECT_FALSE (screen.measured[1].levelDb.has_value());
    EXPECT_EQ (screen.measured[1].magDb, tweeter.magDb);
    EXPECT_EQ (screen.channelACombo.getSelectedId(), 1);
    EXPECT_EQ (screen.channelBCombo.getSelectedId(), 2);
    EXPECT_EQ (screen.chart->getTraces().size(), 4u);
    EXPECT_EQ (screen.levelLabel.getText(), XoverAlignAnalysis::levelNote (false));

    // A new take of the tweeter, with its level, reaches the screen when it is shown again.
    tweeter.levelDb = 26.0f;
    mc.sweep().setResults ({ tweeter, mid });
    mc.showPanel ("sweep");
    mc.showPanel ("xoveralign");
    EXPECT_EQ (screen.measured[1].levelDb, std::optional<float> (26.0f));
    EXPECT_EQ (screen.levelLabel.getText(), XoverAlignAnalysis::levelNote (true));
}

} // namespace xover_align_wiring_test
