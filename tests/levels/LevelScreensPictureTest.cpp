// Pictures of the three level screens after runs on the simulated car, kept for review: level
// matching with two channels measured and saved, one of them the reference; left/right level with
// front left and front right kept; the pink-noise analyser with two snapshots. Each is painted at the
// size the main window gives a screen at its standard size, with the program's look and feel, and
// the checks say that its texts come out as real glyphs where its controls are and that nothing was
// drawn from a value that is not a number.

#include "tests/levels/LevelScreens.h"

#include "tests/support/CarHarness.h"
#include "tests/support/UiTestSupport.h"
#include "tests/support/ViewPictures.h"

#include <gtest/gtest.h>

#include <iostream>

// The suite compiles several test files as one: this file's own names stay in a namespace of its own.
namespace level_screens_picture_test
{

namespace
{
    using testsupport::pumpUntil;
    using testsupport::u8;
    using viewpictures::area;
    using viewpictures::drewText;
    using viewpictures::screenHeight;
    using viewpictures::screenWidth;

    // Runs the car for a second and waits for a timer tick after it, so the screen reads that second.
    template <typename Screen>
    ::testing::AssertionResult settle (harness::EngineOnCar& rig, Screen& screen)
    {
        if (auto ran = harness::runDeviceFor (rig.manager(), 1.0); ! ran)
            return ran;
        const int until = screen.ticks + 1;
        if (! pumpUntil ([&] { return screen.ticks >= until; }))
            return ::testing::AssertionFailure() << "hang guard: the screen's timer never ticked";
        return ::testing::AssertionSuccess();
    }

    using LevelScreensPicture = viewpictures::ScreenPicture;
}

// Two front speakers 6 dB apart, each played on its own output and saved, the first the reference:
// the second row, still playing, shows about -6 dB in the difference column.
TEST_F (LevelScreensPicture, LevelMatchingWithTwoSavedChannels)
{
    ChannelCatalogue catalogue { juce::File() };
    catalogue.channels = ChannelCatalogue::defaultChannels();
    harness::EngineOnCar rig (levelscreens::frontPairCar());

    SessionModel model;
    levelscreens::MatchPanel panel (rig.engine, model, catalogue);
    panel.setLookAndFeel (&lookAndFeel);
    panel.setSize (screenWidth(), screenHeight());
    panel.setEnabledChannels ({ catalogue.channels[0].id, catalogue.channels[2].id });
    ASSERT_EQ (panel.getRows().size(), 2u);

    for (int i = 0; i < 2; ++i)
    {
        // The output is chosen between rows: it is locked while one plays.
        panel.stopPlayback();
        panel.outputBox.setSelectedId (i + 2, juce::sendNotificationSync);   // "출력: 1", "출력: 2"
        panel.playRow (panel.row (i).id);
        testsupport::runPendingMessages();
        ASSERT_TRUE (settle (rig, panel));
        panel.saveRow (panel.row (i).id);

        // The save's countdown, read from the driver's seat: the whole text in the row's difference
        // column, as large as the levels beside it (bold 14 against their 16) and bright, not hinted.
        if (i == 1)
        {
            ASSERT_TRUE (panel.differenceText (1).isCountdown);
            const auto picture = viewpictures::render (panel);
            EXPECT_TRUE (viewpictures::savePicture (picture.image, "levelmatch-saving"));
            const auto l = LevelMatchPanel::rowLayout ({ 0, LevelMatchPanel::rowPitch, panel.list->getWidth(), LevelMatchPanel::rowHeight });
            const auto column = l.differenceText.toFloat() + area (*panel.list, panel).getTopLeft();

            // The car runs on while the picture is painted, so the seconds left are whatever they
            // were then.
            const auto drawn = picture.textIn (column);
            EXPECT_TRUE (drawn.startsWith (viewpictures::withoutBlanks (u8 ("측정 중..."))) && drawn.endsWith (u8 ("초"))) << drawn;
            EXPECT_TRUE (drewText (picture, drawn, column));
            EXPECT_EQ (picture.colourIn (column), Palette::brightText);

            for (const auto& glyph : picture.glyphsIn (column))
                EXPECT_GE (glyph.font.getHeight(), 14.0f);
        }

        ASSERT_TRUE (levelscreens::waitForSave (panel));
        if (i == 0)
            panel.referenceRowClicked (panel.row (0).id);
    }
    panel.stopTimer();   // the second row still playing, its saved level shown

    // Each saved level integrates LevelNoiseProcessing::readingSeconds of clock-seeded pink noise; their
    // difference scatters by about 0.1 dB (one sigma), well inside the bound.
    const auto difference = panel.differenceText (1);
    std::cout << "[ figures  ] picture: " << panel.getRows()[0].savedDb << " and " << panel.getRows()[1].savedDb
              << " dBFS saved, difference " << difference.text << ", " << panel.referenceLabel.getText() << std::endl;
    EXPECT_NEAR (panel.getRows()[1].savedDb - panel.getRows()[0].savedDb, -6.0f, 3.0f);
    EXPECT_TRUE (difference.isDifference);

    // The session holds the saved levels as the rows show them, each with the output it played on.
    const auto& rows = panel.getRows();
    EXPECT_TRUE (levelscreens::holdsReadings (model.getLevelMatch(), { { rows[0].id, rows[0].name, 0, rows[0].savedDb },
                                                                       { rows[1].id, rows[1].name, 1, rows[1].savedDb } }));

    const auto r = viewpictures::render (panel);
    EXPECT_TRUE (viewpictures::savePicture (r.image, "levelmatch-two-saved"));
    panel.deactivate();
    panel.setLookAndFeel (nullptr);

    EXPECT_EQ (r.nonFiniteShapes, 0);
    EXPECT_TRUE (drewText (r, u8 ("마이크 중지"), area (panel.micButton, panel)));
    EXPECT_TRUE (drewText (r, u8 ("지우기"), area (panel.clearButton, panel)));
    EXPECT_TRUE (drewText (r, u8 ("출력: 2"), area (panel.outputBox, panel)));
    EXPECT_TRUE (drewText (r, panel.referenceLabel.getText(), area (panel.referenceLabel, panel)));
    for (int i = 0; i < 2; ++i)
    {
        SCOPED_TRACE (i);
        const auto& row = panel.getRows()[static_cast<size_t> (i)];
        EXPECT_TRUE (drewText (r, i == 1 ? u8 ("중지") : u8 ("재생"), area (*row.playButton, panel)));
        EXPECT_TRUE (drewText (r, u8 ("저장"), area (*row.saveButton, panel)));
        EXPECT_TRUE (drewText (r, u8 ("기준"), area (*row.referenceButton, panel)));

        const auto l = LevelMatchPanel::rowLayout ({ 0, LevelMatchPanel::rowPitch * i, panel.list->getWidth(), LevelMatchPanel::rowHeight });
        const auto inList = [&] (juce::Rectangle<int> a) { return a.toFloat() + area (*panel.list, panel).getTopLeft(); };
        EXPECT_TRUE (drewText (r, row.name, inList (l.name)));
        EXPECT_TRUE (drewText (r, LevelMatchPanel::levelText (row.savedDb), inList (l.levelText)));
        EXPECT_TRUE (drewText (r, i == 0 ? u8 ("저장됨") : difference.text, inList (l.differenceText)));
        if (i == 0)
        {
            EXPECT_TRUE (drewText (r, u8 ("기준"), inList (l.card.withLeft (l.name.getX()).withRight (l.name.getRight()))))
                << "the reference mark under the name";
        }
    }
}

// Front left and front right played on outputs 1 and 2 and kept: their rows show the kept levels and
// outputs; the other four read "--".
TEST_F (LevelScreensPicture, LeftRightWithTheFrontPairKept)
{
    harness::EngineOnCar rig (levelscreens::frontPairCar());
    SessionModel model;
    levelscreens::LRPanel panel (rig.engine, model);
    panel.setLookAndFeel (&lookAndFeel);
    panel.setSize (screenWidth(), screenHeight());

    for (int i = 0; i < 2; ++i)
    {
        const auto& id = panel.getSpeakers()[static_cast<size_t> (i)].id;
        panel.playSpeaker (id);
        panel.outputBox.setSelectedId (i + 2, juce::sendNotificationSync);   // "출력: 1", "출력: 2"
        ASSERT_TRUE (pumpUntil ([&] { return panel.isMicOn(); })) << "hang guard: the microphone never started";
        ASSERT_TRUE (settle (rig, panel));
        panel.saveLevel (id);
        ASSERT_TRUE (levelscreens::waitForSave (panel));
    }
    panel.playSpeaker (panel.getSpeakers()[1].id);   // the noise off again
    ASSERT_TRUE (settle (rig, panel));
    panel.stopTimer();

    std::cout << "[ figures  ] picture: front left " << panel.getSpeakers()[0].valueLabel->getText() << ", front right "
              << panel.getSpeakers()[1].valueLabel->getText() << ", status " << panel.statusLabel.getText() << std::endl;

    const auto r = viewpictures::render (panel);
    EXPECT_TRUE (viewpictures::savePicture (r.image, "lrlevel-front-pair-kept"));
    panel.deactivate();
    panel.setLookAndFeel (nullptr);

    EXPECT_EQ (r.nonFiniteShapes, 0);
    EXPECT_TRUE (drewText (r, u8 ("마이크 중지"), area (panel.micButton, panel)));
    EXPECT_TRUE (drewText (r, u8 ("지우기"), area (panel.clearButton, panel)));
    if (panel.statusLabel.getText().isNotEmpty())
    {
        EXPECT_TRUE (drewText (r, panel.statusLabel.getText(), area (panel.statusLabel, panel)));
    }
    for (size_t i = 0; i < panel.getSpeakers().size(); ++i)
    {
        SCOPED_TRACE (i);
        const auto& s = panel.getSpeakers()[i];
        EXPECT_TRUE (drewText (r, s.playButton->getButtonText(), area (*s.playButton, panel)));
        EXPECT_TRUE (drewText (r, s.saveButton->getButtonText(), area (*s.saveButton, panel)));
        EXPECT_EQ (s.valueLabel->getText(), i < 2 ? LRLevelPanel::valueText (s.savedDb) : juce::String ("--"));
        EXPECT_TRUE (drewText (r, s.valueLabel->getText(), area (*s.valueLabel, panel)));
        if (i < 2)
        {
            // Under the level, inside the row's card (which ends 8 px below the label's box).
            const auto label = area (*s.valueLabel, panel);
            const auto cardColumn = label.withTop (label.getY() - 8.0f).withHeight (50.0f);
            EXPECT_TRUE (drewText (r, LRLevelPanel::keptText (static_cast<int> (i)), cardColumn.withTop (label.getCentreY())));
        }
    }
}

// The analyser run at slider 32, a snapshot, then at 64 and another, then on at 45: two snapshots
// 12 dB apart with the live and averaged traces between them. The chart draws no legend, so the
// snapshots' names are checked on its traces.
TEST_F (LevelScreensPicture, PinkNoiseWithTwoSnapshots)
{
    harness::EngineOnCar rig (levelscreens::doorCar());
    levelscreens::PinkPanel panel (rig.engine);
    panel.setLookAndFeel (&lookAndFeel);
    panel.setSize (screenWidth(), screenHeight());
    panel.averagingBox.setSelectedId (3);

    for (const double p : { 32.0, 64.0 })
    {
        panel.levelSlider.setValue (p, juce::sendNotificationSync);
        if (! panel.isRunning())
            panel.toggleRun();
        ASSERT_TRUE (harness::runDeviceFor (rig.manager(), 1.0));
        for (int i = 0; i < 5; ++i)
        {
            ASSERT_TRUE (harness::runDeviceFor (rig.manager(), 0.35));
            panel.tick();
        }
        panel.takeSnapshot();
    }
    ASSERT_EQ (panel.getSnapshots().size(), 2u);

    // On at 45 after them, so that the average lies between the snapshots instead of on the second.
    panel.levelSlider.setValue (45.0, juce::sendNotificationSync);
    ASSERT_TRUE (harness::runDeviceFor (rig.manager(), 1.0));
    for (int i = 0; i < 5; ++i)
    {
        ASSERT_TRUE (harness::runDeviceFor (rig.manager(), 0.35));
        panel.tick();
    }
    testsupport::runPendingMessages();

    std::cout << "[ figures  ] picture: " << panel.statusLabel.getText() << ", level " << panel.levelLabel.getText() << std::endl;

    const auto r = viewpictures::render (panel);
    const auto status = panel.statusLabel.getText();
    EXPECT_TRUE (viewpictures::savePicture (r.image, "pinknoise-two-snapshots"));
    panel.deactivate();
    panel.setLookAndFeel (nullptr);

    EXPECT_EQ (r.nonFiniteShapes, 0);
    EXPECT_TRUE (drewText (r, u8 ("중지"), area (panel.startButton, panel)));
    EXPECT_TRUE (drewText (r, panel.levelLabel.getText(), area (panel.levelLabel, panel)));
    EXPECT_TRUE (drewText (r, panel.averagingBox.getText(), area (panel.averagingBox, panel)));
    EXPECT_TRUE (drewText (r, panel.snapshotButton.getButtonText(), area (panel.snapshotButton, panel)));
    EXPECT_TRUE (drewText (r, status, area (panel.statusLabel, panel)));
    EXPECT_EQ (panel.chart->getTrace (2)->label, u8 ("스냅 1"));
    EXPECT_EQ (panel.chart->getTrace (3)->label, u8 ("스냅 2"));
}

} // namespace level_screens_picture_test
