#include "guide/AutoMode.h"

#include "guide/AutoProgressFile.h"
#include "guide/AutoStatusBar.h"
#include "session/model/SessionModel.h"
#include "tests/support/TestSupport.h"
#include "tests/support/UiTestSupport.h"

#include <gtest/gtest.h>

// The suite compiles several test files as one: this file's own names stay in a namespace of its own.
namespace auto_mode_test
{

// AUTO mode on a frame of its own, off screen (so no window opens): what it asks of the frame, the
// checks judged on its worker and recorded when they land, and a verdict for a step the installer
// has left dropped.

namespace
{
    using State = AutoFlow::Verdict::State;
    using testsupport::pumpUntil;

    int indexOf (const char* key) { return AutoFlow::indexOf (key); }

    struct FakeFrame : AutoMode::Frame
    {
        juce::Component parent;   // never on screen
        SessionModel model;
        juce::StringArray shown;
        int barSpaceChanges = 0, progressChanges = 0;

        juce::Component& autoParent() override { return parent; }
        SessionModel& autoModel() override { return model; }
        void showAutoScreen (const juce::String& key) override { shown.add (key); }
        juce::String currentAutoScreen() const override { return shown.isEmpty() ? juce::String() : shown[shown.size() - 1]; }
        void autoBarSpaceChanged() override { ++barSpaceChanges; }
        void autoProgressChanged() override { ++progressChanges; }
        AutoFlow::DeviceInfo autoDevice() const override { return device; }

        AutoFlow::DeviceInfo device;
    };

    class AutoModeOffScreen : public ::testing::Test
    {
    protected:
        AutoModeOffScreen()
        {
            testsupport::useTemporarySettingsFolder();
            AutoProgressFile::location().deleteFile();
        }

        int stateOf (const char* key) const
        {
            return frame.model.getAutoProgress().states.at (static_cast<size_t> (indexOf (key)));
        }

        // Every check submitted has ended and what it posted has run (or was dropped).
        ::testing::AssertionResult judged()
        {
            // Hang guard only: one check on an empty model takes milliseconds.
            auto r = pumpUntil ([this] { return ! mode.isJudging() && ! mode.isCheckRunning(); });
            testsupport::runPendingMessages();
            return r;
        }

        FakeFrame frame;
        AutoMode mode { frame };
    };
}

TEST_F (AutoModeOffScreen, StartShowsTheStepsScreenAndTheBarTakesItsSpace)
{
    EXPECT_EQ (mode.getBar(), nullptr);
    mode.start (indexOf ("channels"));

    EXPECT_TRUE (mode.isActive());
    EXPECT_TRUE (frame.model.getAutoProgress().active);
    EXPECT_EQ (mode.getStep(), indexOf ("channels"));
    EXPECT_EQ (frame.shown, juce::StringArray ("channels"));
    EXPECT_GE (frame.barSpaceChanges, 1);
    EXPECT_GE (frame.progressChanges, 1);
    EXPECT_EQ (mode.badgeText(), "AUTO " + juce::String (indexOf ("channels") + 1) + "/19");

    ASSERT_NE (mode.getBar(), nullptr);
    EXPECT_EQ (mode.getBar()->getParentComponent(), &frame.parent);
    mode.layoutBar ({ 98, 110, 1320, 624 });
    EXPECT_EQ (mode.getBar()->getBounds(), juce::Rectangle<int> (98, 742, 1320, 56));

    const auto saved = AutoProgressFile::read (mode.progressFile());
    EXPECT_EQ (saved.step, indexOf ("channels"));
}

TEST_F (AutoModeOffScreen, AConfirmedCheckIsJudgedOnTheWorkerAndRecordedWhenItLands)
{
    mode.start (indexOf ("device"));
    mode.confirm();

    // Nothing is recorded before the verdict lands on the message thread.
    EXPECT_TRUE (mode.isJudging());
    EXPECT_EQ (stateOf ("device"), State::Unknown);

    ASSERT_TRUE (judged());
    EXPECT_EQ (stateOf ("device"), State::Fail);   // no device is open
    EXPECT_EQ (mode.getBar()->getState(), State::Fail);
    EXPECT_EQ (AutoProgressFile::read (mode.progressFile()).states.at (static_cast<size_t> (indexOf ("device"))), State::Fail);
    EXPECT_EQ (mode.getStep(), indexOf ("device"));   // a verdict is read before the flow goes on

    // The frame's device is read when the installer confirms.
    frame.device = { true, 2, "UMC", 48000.0 };
    mode.confirm();
    ASSERT_TRUE (judged());
    EXPECT_EQ (stateOf ("device"), State::Pass);

    // A step without a check goes on at once when its (unknown) verdict lands.
    mode.goToStep (indexOf ("mic_near"));
    mode.confirm();
    ASSERT_TRUE (judged());
    EXPECT_EQ (mode.getStep(), indexOf ("mic_near") + 1);
}

TEST_F (AutoModeOffScreen, AVerdictForAStepLeftOrAModeEndedIsDropped)
{
    struct Case
    {
        const char* what;
        std::function<void (AutoMode&)> meanwhile;
    };

    auto& model = frame.model;
    const Case cases[] = {
        { "moved on", [] (AutoMode& m) { m.goToStep (indexOf ("reflevel")); } },
        { "moved back to the same step", [] (AutoMode& m) { m.goToStep (indexOf ("device")); } },
        { "left the mode", [] (AutoMode& m) { m.setActive (false); } },
        { "a loaded session moved the step", [&model] (AutoMode&)
          {
              auto p = model.getAutoProgress();
              p.step = indexOf ("reflevel");
              model.setAutoProgress (p);
          } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        mode.start (indexOf ("device"));
        mode.confirm();
        c.meanwhile (mode);

        ASSERT_TRUE (judged());
        EXPECT_EQ (stateOf ("device"), State::Unknown);
        EXPECT_EQ (mode.getBar()->getState(), State::Unknown);
    }
}

TEST_F (AutoModeOffScreen, ThePreparationChecklistIsNotJudgedWhereNoWindowCanShowIt)
{
    mode.start (indexOf ("prep"));
    EXPECT_FALSE (mode.isJudging());
    EXPECT_EQ (mode.getStep(), indexOf ("prep"));
}

TEST_F (AutoModeOffScreen, FinishingForgetsTheFileAndEndsTheModeWithoutAnAlert)
{
    mode.start (indexOf ("verify"));
    mode.goToStep (19);

    EXPECT_FALSE (mode.isActive());
    EXPECT_EQ (mode.getStep(), 18);
    EXPECT_EQ (mode.badgeText(), "");
    EXPECT_EQ (mode.getCompletionAlert(), nullptr);
    EXPECT_EQ (AutoProgressFile::read (mode.progressFile()).step, -1);
}

TEST_F (AutoModeOffScreen, AModeGoingWhileAVerdictIsOnItsWayLeavesNothingBehind)
{
    auto other = std::make_unique<AutoMode> (frame);
    other->start (indexOf ("device"));
    other->confirm();
    other.reset();   // waits for a check already running

    testsupport::runPendingMessages();
    EXPECT_EQ (stateOf ("device"), State::Unknown);
}

} // namespace auto_mode_test
