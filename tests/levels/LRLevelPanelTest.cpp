// The left/right level screen in process: its six rows, texts and bars as tables, the per-row output
// memory, and the proof on the simulated car: front left and front right routed by the output combo
// to paths of -3 and -9 dB read -37.25 and -43.25 dBFS.

#include "levels/LRLevelPanel.h"

#include "tests/levels/LevelScreens.h"
#include "tests/support/CarHarness.h"
#include "tests/support/UiTestSupport.h"
#include "tests/support/ViewPictures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <iostream>
#include <numeric>

// The suite compiles several test files as one: this file's own names stay in a namespace of its own.
namespace lr_level_panel_test
{

namespace
{
    using testsupport::u8;
    using Panel = levelscreens::LRPanel;
}

TEST (LRLevelRows, TheSixPositions)
{
    AudioEngine engine;
    SessionModel model;
    LRLevelPanel panel (engine, model);

    struct Row { const char* id; const char* name; juce::uint32 colour; };
    const Row expected[] = { { "fl", "앞 왼쪽", 0xff5eead4 }, { "fr", "앞 오른쪽", 0xfffbbf24 }, { "rl", "뒤 왼쪽", 0xffa78bfa },
                             { "rr", "뒤 오른쪽", 0xfff87171 }, { "ce", "센터", 0xff34d399 }, { "sub", "서브우퍼", 0xff60a5fa } };

    ASSERT_EQ (panel.getSpeakers().size(), 6u);
    for (size_t i = 0; i < 6; ++i)
    {
        const auto& s = panel.getSpeakers()[i];
        EXPECT_EQ (s.id, expected[i].id);
        EXPECT_EQ (s.name, u8 (expected[i].name));
        EXPECT_EQ (s.colour, expected[i].colour);
        EXPECT_EQ (s.output, -1);
        EXPECT_EQ (s.playButton->getButtonText(), u8 ("재생 ") + u8 (expected[i].name));
        EXPECT_EQ (s.valueLabel->getText(), "--");
        EXPECT_EQ (s.valueLabel->findColour (juce::Label::textColourId).getARGB(), expected[i].colour);
    }
    EXPECT_EQ (panel.outputBox.getNumItems(), 9);
    EXPECT_EQ (panel.outputBox.getItemText (3), u8 ("출력: 3"));
}

TEST (LRLevelRows, ValueTextsBarsAndKeptTexts)
{
    struct Case { float db; const char* text; float bar; };
    for (const auto& c : { Case { -120.0f, "--", 0.0f }, Case { -119.5f, "--", 0.0f }, Case { -119.0f, "--", 0.0f },
                           Case { -60.0f, "-60.0 dB", 0.0f }, Case { -59.95f, "-60.0 dB", 0.0f }, Case { -59.9f, "-59.9 dB", 18.0f },
                           Case { -23.4f, "-23.4 dB", 400.0f * (36.6f / 60.0f) }, Case { -20.0f, "-20.0 dB", 400.0f * 2.0f / 3.0f },
                           Case { 0.0f, "0.0 dB", 400.0f }, Case { 4.0f, "4.0 dB", 400.0f } })
    {
        SCOPED_TRACE (c.db);
        EXPECT_EQ (LRLevelPanel::valueText (c.db), u8 (c.text));
        EXPECT_NEAR (LRLevelPanel::barWidth (c.db, 400.0f), c.bar, 1e-3f);
    }

    EXPECT_EQ (LRLevelPanel::keptText (-1), u8 ("저장됨  출력 전체"));
    EXPECT_EQ (LRLevelPanel::keptText (2), u8 ("저장됨  출력 3"));
}

// Saved front left keeps showing its kept level while front right plays live; the playing row again
// stops the noise and keeps its last live value; "출력: 3" while front left plays is remembered and
// shown again the next time it plays; "지우기" resets every row.
TEST (LRLevelRows, KeptLevelsAndOutputsPerRow)
{
    AudioEngine engine;
    ASSERT_TRUE (testsupport::openSilentStandIn (engine));   // the rows play on a running device only
    SessionModel model;
    Panel panel (engine, model);

    panel.row (0).levelDb = -30.0f;
    panel.saveLevel ("fl");
    EXPECT_TRUE (panel.row (0).hasSaved);
    EXPECT_FLOAT_EQ (panel.row (0).savedDb, -30.0f);

    panel.playSpeaker ("fr");
    EXPECT_EQ (panel.playingRow.load(), 1);
    EXPECT_EQ (panel.row (1).playButton->getButtonText(), u8 ("중지 ") + panel.row (1).name);
    panel.row (1).levelDb = -36.0f;
    panel.row (0).levelDb = -50.0f;   // whatever it read later, the kept level shows
    EXPECT_FLOAT_EQ (panel.displayedLevel (0), -30.0f);
    EXPECT_FLOAT_EQ (panel.displayedLevel (1), -36.0f);
    EXPECT_FLOAT_EQ (panel.displayedLevel (7), -120.0f);

    panel.playSpeaker ("fr");
    EXPECT_FALSE (panel.playing.load());
    EXPECT_FLOAT_EQ (panel.row (1).levelDb, -36.0f);

    panel.playSpeaker ("fl");
    panel.outputBox.setSelectedId (4, juce::sendNotificationSync);   // "출력: 3"
    EXPECT_EQ (panel.outputIndex.load(), 2);
    EXPECT_EQ (panel.row (0).output, 2);
    EXPECT_FLOAT_EQ (panel.row (0).levelDb, -120.0f);   // what it read on every output is no level on output 3
    panel.row (0).levelDb = -50.0f;                     // as read there

    panel.playSpeaker ("fr");
    EXPECT_EQ (panel.outputBox.getSelectedId(), 1);
    EXPECT_EQ (panel.outputIndex.load(), -1);
    panel.playSpeaker ("fl");
    EXPECT_EQ (panel.outputBox.getSelectedId(), 4);
    EXPECT_EQ (panel.outputIndex.load(), 2);

    panel.playSpeaker ("nope");
    EXPECT_EQ (panel.playingRow.load(), 0);

    // Every save rewrites the session's list with what is kept now; "지우기" empties it.
    panel.saveLevel ("fl");
    panel.saveLevel ("nope");
    EXPECT_TRUE (levelscreens::holdsReadings (model.getLrLevel(), { { "fl", panel.row (0).name, 2, -50.0f } }));

    panel.clearLevels();
    for (const auto& s : panel.getSpeakers())
    {
        EXPECT_FALSE (s.hasSaved);
        EXPECT_FLOAT_EQ (s.levelDb, -120.0f);
        EXPECT_EQ (s.valueLabel->getText(), "--");
    }
    EXPECT_TRUE (model.getLrLevel().empty());
    testsupport::runPendingMessages();   // the posted microphone click
    panel.deactivate();
}

// A level kept on "출력: 3" stays captioned and recorded on output 3 after its row is played on
// "출력: 2" and another row is saved (which rewrites the session's list): the caption names the
// output the level was measured on, not the one the row plays on now.
TEST (LRLevelRows, AKeptLevelKeepsTheOutputItWasMeasuredOn)
{
    AudioEngine engine;
    ASSERT_TRUE (testsupport::openSilentStandIn (engine));
    SessionModel model;
    Panel panel (engine, model);
    panel.setSize (1100, 800);

    panel.playSpeaker ("fl");
    panel.outputBox.setSelectedId (4, juce::sendNotificationSync);   // "출력: 3"
    panel.playSpeaker ("fl");                                         // stopped: saved at once
    panel.row (0).levelDb = -30.0f;
    panel.saveLevel ("fl");

    panel.playSpeaker ("fl");
    panel.outputBox.setSelectedId (3, juce::sendNotificationSync);   // "출력: 2" while it plays
    panel.playSpeaker ("fl");
    EXPECT_EQ (panel.row (0).output, 1);
    panel.row (1).levelDb = -40.0f;
    panel.saveLevel ("fr");

    EXPECT_TRUE (levelscreens::holdsReadings (model.getLrLevel(), { { "fl", panel.row (0).name, 2, -30.0f },
                                                                    { "fr", panel.row (1).name, -1, -40.0f } }));

    const auto r = viewpictures::render (panel);
    const auto label = viewpictures::area (*panel.row (0).valueLabel, panel);
    const auto caption = label.withTop (label.getCentreY()).withHeight (42.0f);
    EXPECT_TRUE (viewpictures::drewText (r, LRLevelPanel::keptText (2), caption));
    EXPECT_FALSE (viewpictures::drewText (r, LRLevelPanel::keptText (1), caption));

    testsupport::runPendingMessages();   // the posted microphone click
    panel.deactivate();
}

// The screen's sizes from the smallest window's to the standard one's: the spectrum keeps at least
// three level labels, every row's card stays on the screen, and "저장" is as tall as the row's
// play button.
TEST (LRLevelRows, TheSpectrumStaysReadableAndTheRowsStayOnScreen)
{
    AudioEngine engine;
    SessionModel model;
    for (const int height : { 540, 600, 740 })
    {
        SCOPED_TRACE (height);
        Panel panel (engine, model);
        panel.setSize (1024, height);

        EXPECT_GE (panel.chart->getPlotBounds().getHeight(), 74) << "plot";
        EXPECT_GE (panel.chart->levelTexts().size(), 3u);
        const auto last = static_cast<int> (panel.getSpeakers().size()) - 1;
        EXPECT_LE (panel.rowTop (last) - 8 + 50, height - 12) << "the last card";
        EXPECT_GE (panel.rowTop (0) - 8, panel.chart->getBottom()) << "the first card";
        for (const auto& s : panel.getSpeakers())
            EXPECT_EQ (s.saveButton->getHeight(), s.playButton->getHeight());
    }
}

// The proof: front left on output 1 (-3 dB path), front right on output 2 (-9 dB path), each routed
// with the combo while it plays; 20 readings half a second apart each. A half-second window of the
// clock-seeded noise reads off its long-run level by 0.38 dB (one sigma), the mean of 20 by 0.085 dB:
// 0.45 dB is five sigma.
TEST (LRLevelOnCar, FrontLeftAndRightReadTheirPaths)
{
    harness::EngineOnCar rig (levelscreens::frontPairCar());
    SessionModel model;
    Panel panel (rig.engine, model);
    panel.setSize (1100, 800);

    const double reference = static_cast<double> (pinkNoiseReferenceRmsDb());
    struct Case { const char* id; int item; double expected; };
    double means[2] {};
    int k = 0;

    for (const auto& c : { Case { "fl", 2, reference - 23.0 }, Case { "fr", 3, reference - 29.0 } })
    {
        SCOPED_TRACE (c.id);
        panel.playSpeaker (c.id);
        panel.outputBox.setSelectedId (c.item, juce::sendNotificationSync);
        ASSERT_TRUE (testsupport::pumpUntil ([&] { return panel.isMicOn(); }));
        ASSERT_TRUE (harness::runDeviceFor (rig.manager(), 0.6));

        std::vector<double> readings;
        while (readings.size() < 20)
        {
            ASSERT_TRUE (harness::runDeviceFor (rig.manager(), 0.5));
            const int until = panel.ticks + 1;
            ASSERT_TRUE (testsupport::pumpUntil ([&] { return panel.ticks >= until; }));
            readings.push_back (static_cast<double> (panel.row (k).levelDb));
        }

        means[k] = std::accumulate (readings.begin(), readings.end(), 0.0) / 20.0;
        const auto [lo, hi] = std::minmax_element (readings.begin(), readings.end());
        std::cout << "[ figures  ] " << c.id << ": mean of 20 readings " << means[k] << " dBFS (expected " << c.expected
                  << "), single readings " << *lo << " .. " << *hi << std::endl;
        EXPECT_NEAR (means[k], c.expected, 0.45);
        EXPECT_EQ (panel.row (k).output, c.item - 2);
        panel.saveLevel (c.id);
        ASSERT_TRUE (levelscreens::waitForSave (panel));
        ++k;
    }

    const float difference = panel.row (1).savedDb - panel.row (0).savedDb;
    std::cout << "[ figures  ] saved pair differs by " << difference << " dB" << std::endl;
    // Each saved level integrates LevelNoiseProcessing::readingSeconds of clock-seeded pink noise: their
    // difference scatters by about 0.1 dB (one sigma), well inside the bound (LevelReadingsOnCar
    // holds saves to their scatter).
    EXPECT_NEAR (difference, -6.0f, 3.0f);
    EXPECT_EQ (panel.row (0).valueLabel->getText(), LRLevelPanel::valueText (panel.row (0).savedDb));

    // The session holds the kept pair as the rows show it, each with the output it played on.
    EXPECT_TRUE (levelscreens::holdsReadings (model.getLrLevel(), { { "fl", panel.row (0).name, 0, panel.row (0).savedDb },
                                                                    { "fr", panel.row (1).name, 1, panel.row (1).savedDb } }));

    panel.deactivate();
    EXPECT_FALSE (panel.isMicOn());
    EXPECT_EQ (panel.micButton.getButtonText(), u8 ("마이크 시작"));
}

} // namespace lr_level_panel_test
