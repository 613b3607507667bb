// The two screens that compare speakers (level matching, left/right level) read a row's level on the
// output the row plays on and on no other, on the simulated car: front left on output 1 behind -3 dB,
// front right on output 2 behind -9 dB, 6 dB apart, so a level of the wrong speaker, or a window
// that mixes the two, is plain to see. A save that is dropped says so; with no device no row plays
// or saves.

#include "core/DeviceCheck.h"
#include "tests/levels/LevelScreens.h"
#include "tests/support/CarHarness.h"
#include "tests/support/UiTestSupport.h"
#include "tests/support/ViewPictures.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <iostream>
#include <vector>

// The suite compiles several test files as one: this file's own names stay in a namespace of its own.
namespace level_rows_output_test
{

namespace
{
    using testsupport::pumpUntil;
    using testsupport::u8;

    // The car's levels as the screens' noise reads them (20 dB below the engine's pink).
    double frontLeftDb()  { return static_cast<double> (pinkNoiseReferenceRmsDb()) - 23.0; }
    double frontRightDb() { return static_cast<double> (pinkNoiseReferenceRmsDb()) - 29.0; }

    // A half-second window of the clock-seeded noise scatters by 0.38 dB (one sigma): 1.5 dB is four
    // sigma, while a window holding any of the other speaker's noise, 6 dB louder, reads beyond it.
    constexpr double liveTolerance = 1.5;

    template <typename Screen>
    ::testing::AssertionResult nextTick (Screen& screen)
    {
        const int until = screen.ticks + 1;
        if (pumpUntil ([&] { return screen.ticks >= until; }))
            return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << "hang guard: the screen's timer never ticked";
    }

    // Every tick while the device runs `seconds` more: what `level` shows is either no level or the
    // front right speaker's. Fails on the first tick that shows anything else, and when it never
    // showed the front right's at all.
    template <typename Screen>
    ::testing::AssertionResult showsOnlyFrontRight (harness::EngineOnCar& rig, Screen& screen, double seconds,
                                                    const std::function<float()>& level)
    {
        bool read = false;
        for (double t = 0.0; t < seconds; t += 0.1)
        {
            if (auto ran = harness::runDeviceFor (rig.manager(), 0.1); ! ran)
                return ran;
            if (auto ticked = nextTick (screen); ! ticked)
                return ticked;

            const auto v = static_cast<double> (level());
            if (v <= -119.0)
                continue;
            if (std::abs (v - frontRightDb()) > liveTolerance)
                return ::testing::AssertionFailure() << "a tick showed " << v << " dBFS; front right reads " << frontRightDb()
                                                     << ", front left " << frontLeftDb();
            read = true;
        }
        if (! read)
            return ::testing::AssertionFailure() << "front right's level never showed";
        return ::testing::AssertionSuccess();
    }
}

//==================================================================================================
// Level matching: the output box is locked while a row plays. Changed anyway during a save, the
// noise stays on the row's output, the top bar says why, and the save completes with the row's own
// speaker, recorded on its output. Played again on another output, the row shows no level until it
// has read one there.
TEST (LevelMatchOutput, TheOutputStaysWithTheRowWhileItPlaysAndSaves)
{
    harness::EngineOnCar rig (levelscreens::frontPairCar());
    ChannelCatalogue catalogue { juce::File() };
    catalogue.channels = ChannelCatalogue::defaultChannels();
    SessionModel model;
    levelscreens::MatchPanel panel (rig.engine, model, catalogue);
    panel.setSize (1100, 800);
    panel.setEnabledChannels ({ catalogue.channels[0].id, catalogue.channels[2].id });

    EXPECT_TRUE (panel.outputBox.isEnabled());
    panel.outputBox.setSelectedId (2, juce::sendNotificationSync);   // "출력: 1"
    panel.playRow (panel.row (0).id);
    EXPECT_FALSE (panel.outputBox.isEnabled());
    ASSERT_TRUE (pumpUntil ([&] { return panel.isMicRunning(); })) << "hang guard: the microphone never started";
    ASSERT_TRUE (pumpUntil ([&] { return panel.row (0).currentDb > -60.0f; })) << "hang guard: no level came";

    panel.saveRow (panel.row (0).id);
    ASSERT_EQ (panel.getSavingRow(), 0);
    panel.outputBox.setSelectedId (3, juce::sendNotificationSync);   // "출력: 2", while it saves
    EXPECT_EQ (panel.outputIndex.load(), 0);
    EXPECT_EQ (panel.outputBox.getSelectedId(), 2);
    const auto locked = u8 ("재생 중에는 출력을 바꿀 수 없습니다 — 먼저 중지하세요.");
    EXPECT_EQ (panel.getNotice(), locked);
    ASSERT_TRUE (nextTick (panel));
    EXPECT_EQ (panel.referenceLabel.getText(), locked);

    ASSERT_TRUE (levelscreens::waitForSave (panel));
    ASSERT_TRUE (panel.row (0).hasSaved);
    std::cout << "[ figures  ] saved " << panel.row (0).savedDb << " dBFS on output " << panel.row (0).savedOutput + 1
              << " (front left " << frontLeftDb() << ")" << std::endl;
    // A save scatters by 0.061 dB (one sigma).
    EXPECT_NEAR (panel.row (0).savedDb, frontLeftDb(), 0.3);
    EXPECT_EQ (panel.row (0).savedOutput, 0);
    EXPECT_TRUE (levelscreens::holdsReadings (model.getLevelMatch(), { { panel.row (0).id, panel.row (0).name, 0, panel.row (0).savedDb } }));

    // Stopped, the box is free; the row on output 2 starts from no level and reads front right.
    panel.stopPlayback();
    EXPECT_TRUE (panel.outputBox.isEnabled());
    panel.outputBox.setSelectedId (3, juce::sendNotificationSync);
    EXPECT_EQ (panel.outputIndex.load(), 1);
    panel.playRow (panel.row (0).id);
    EXPECT_FLOAT_EQ (panel.row (0).currentDb, -120.0f);
    ASSERT_TRUE (pumpUntil ([&] { return panel.row (0).currentDb > -60.0f; })) << "hang guard: no level came";
    EXPECT_NEAR (panel.row (0).currentDb, frontRightDb(), liveTolerance);
    EXPECT_EQ (panel.row (0).currentOutput, 1);

    // A save dropped by its row stopping says so, and keeps saying so on the ticks after.
    panel.saveRow (panel.row (0).id);
    panel.playRow (panel.row (0).id);
    ASSERT_TRUE (nextTick (panel));
    ASSERT_TRUE (nextTick (panel));
    EXPECT_EQ (panel.getSavingRow(), -1);
    EXPECT_EQ (panel.referenceLabel.getText(), LevelRowsPanel::droppedSaveText (u8 ("재생이 멈췄습니다")));
    EXPECT_FLOAT_EQ (panel.row (0).savedDb, model.getLevelMatch().at (0).levelDb);
    panel.deactivate();
}

// Paced as a sound card is, so that the screens' ticks see the meter's window while it still holds
// the speaker before: from one row to the next (level matching) and from one output to the next
// under the same row (left/right), every tick shows no level or the new speaker's, never a window
// that holds the other's.
TEST (LevelRowsOutput, ARowShowsNoLevelReadOnAnotherOutput)
{
    {
        SCOPED_TRACE ("level matching, the next row on the next output");
        harness::EngineOnCar rig (levelscreens::frontPairCar(), harness::realTime);
        ChannelCatalogue catalogue { juce::File() };
        catalogue.channels = ChannelCatalogue::defaultChannels();
        SessionModel model;
        levelscreens::MatchPanel panel (rig.engine, model, catalogue);
        panel.setSize (1100, 800);
        panel.setEnabledChannels ({ catalogue.channels[0].id, catalogue.channels[2].id });

        panel.outputBox.setSelectedId (2, juce::sendNotificationSync);
        panel.playRow (panel.row (0).id);
        ASSERT_TRUE (pumpUntil ([&] { return panel.row (0).currentDb > -60.0f; })) << "hang guard: no level came";

        panel.stopPlayback();
        panel.outputBox.setSelectedId (3, juce::sendNotificationSync);
        panel.playRow (panel.row (1).id);
        EXPECT_TRUE (showsOnlyFrontRight (rig, panel, 1.6, [&] { return panel.row (1).currentDb; }));
        EXPECT_NEAR (panel.row (0).currentDb, frontLeftDb(), liveTolerance);
        panel.deactivate();
    }
    {
        SCOPED_TRACE ("left/right, front left kept on output 1, then played on output 2");
        harness::EngineOnCar rig (levelscreens::frontPairCar(), harness::realTime);
        SessionModel model;
        levelscreens::LRPanel panel (rig.engine, model);
        panel.setSize (1100, 800);

        panel.playSpeaker ("fl");
        panel.outputBox.setSelectedId (2, juce::sendNotificationSync);
        ASSERT_TRUE (pumpUntil ([&] { return panel.row (0).levelDb > -60.0f; })) << "hang guard: no level came";
        EXPECT_EQ (panel.captionText (0), LRLevelPanel::liveText (0));
        panel.stopSpeaker();
        panel.saveLevel ("fl");
        ASSERT_TRUE (panel.row (0).hasSaved);
        EXPECT_EQ (panel.captionText (0), LRLevelPanel::keptText (0));

        panel.playSpeaker ("fl");
        panel.outputBox.setSelectedId (3, juce::sendNotificationSync);
        EXPECT_EQ (LRLevelPanel::valueText (panel.displayedLevel (0)), "--");
        EXPECT_TRUE (showsOnlyFrontRight (rig, panel, 1.6, [&] { return panel.displayedLevel (0); }));

        // The value is the live reading on output 2, and its caption says so, not the kept one's.
        EXPECT_EQ (panel.captionText (0), LRLevelPanel::liveText (1));
        const auto r = viewpictures::render (panel);
        const auto label = viewpictures::area (*panel.row (0).valueLabel, panel);
        const auto caption = label.withTop (label.getCentreY()).withHeight (42.0f);
        EXPECT_TRUE (viewpictures::drewText (r, LRLevelPanel::liveText (1), caption));
        EXPECT_FALSE (viewpictures::drewText (r, LRLevelPanel::keptText (0), caption));

        // A save under way dropped by another output says so in the status line.
        panel.saveLevel ("fl");
        ASSERT_EQ (panel.getSavingRow(), 0);
        panel.outputBox.setSelectedId (2, juce::sendNotificationSync);
        ASSERT_TRUE (nextTick (panel));
        ASSERT_TRUE (nextTick (panel));
        EXPECT_EQ (panel.getSavingRow(), -1);
        EXPECT_EQ (panel.statusLabel.getText(), LevelRowsPanel::droppedSaveText (u8 ("출력이 바뀌었습니다")));

        // Stopped, the kept level and its output show again.
        panel.stopSpeaker();
        EXPECT_EQ (panel.captionText (0), LRLevelPanel::keptText (0));
        EXPECT_FLOAT_EQ (panel.displayedLevel (0), panel.row (0).savedDb);
        panel.deactivate();
    }
}

//==================================================================================================
// With no device open, "재생" and "저장" on either screen leave every row idle and unsaved, the
// session's lists empty, and the top bar says why; nothing starts later either.
TEST (LevelRowsWithNoDevice, NoRowPlaysOrSaves)
{
    AudioEngine engine;
    ASSERT_TRUE (DeviceCheck::refusal (engine).isNotEmpty());

    ChannelCatalogue catalogue { juce::File() };
    catalogue.channels = ChannelCatalogue::defaultChannels();

    {
        SCOPED_TRACE ("level matching");
        SessionModel model;
        levelscreens::MatchPanel panel (engine, model, catalogue);
        panel.setSize (1100, 800);
        panel.row (0).playButton->triggerClick();
        panel.row (0).saveButton->triggerClick();
        testsupport::runPendingMessages();

        EXPECT_FALSE (panel.playing.load());
        EXPECT_EQ (panel.playingRow.load(), -1);
        EXPECT_FALSE (panel.isMicRunning());
        EXPECT_EQ (panel.row (0).playButton->getButtonText(), u8 ("재생"));
        EXPECT_FALSE (panel.row (0).playButton->getToggleState());
        EXPECT_FALSE (panel.row (0).hasSaved);
        EXPECT_TRUE (panel.differenceText (0).text.isEmpty());
        EXPECT_TRUE (model.getLevelMatch().empty());
        EXPECT_EQ (panel.referenceLabel.getText(), DeviceCheck::refusal (engine));
    }
    {
        SCOPED_TRACE ("left/right");
        SessionModel model;
        levelscreens::LRPanel panel (engine, model);
        panel.setSize (1100, 800);
        panel.row (0).playButton->triggerClick();
        panel.row (0).saveButton->triggerClick();
        testsupport::runPendingMessages();

        EXPECT_FALSE (panel.playing.load());
        EXPECT_EQ (panel.playingRow.load(), -1);
        EXPECT_FALSE (panel.isMicOn());
        EXPECT_EQ (panel.row (0).playButton->getButtonText(), u8 ("재생 ") + panel.row (0).name);
        EXPECT_FALSE (panel.row (0).playButton->getToggleState());
        EXPECT_FALSE (panel.row (0).hasSaved);
        EXPECT_TRUE (panel.captionText (0).isEmpty());
        EXPECT_EQ (panel.row (0).valueLabel->getText(), "--");
        EXPECT_TRUE (model.getLrLevel().empty());
        EXPECT_EQ (panel.statusLabel.getText(), DeviceCheck::refusal (engine));
    }
}

} // namespace level_rows_output_test
