// The saved levels of the two screens that compare speakers (level matching, left/right level) on
// the simulated car: a dry car with a reference speaker on output 1 and three more on outputs 2, 3
// and 4, 3, 6 and 4 dB below it. Each row is played on its own output and saved 20 times through its
// "저장" button, the first save pressed as soon as the row plays.
//
// The noise is seeded from the clock, so the bounds are statistical. A save integrates
// LevelNoiseProcessing::readingSeconds (20 s) of the screen's pink noise and scatters by 0.061 dB (one sigma,
// see there). Pooled over the four rows, 80 saves leave 76 degrees of freedom: their standard
// deviation passes 0.1 dB with a chance of 2e-13. The mean of a row's 20 saves reads off by
// 0.014 dB (one sigma), so its level is held to 0.1 dB of the truth (seven sigma) and its
// difference to the reference row's mean (0.019 dB, one sigma) to 0.2 dB. A single difference of
// two saves scatters by 0.087 dB: the first saves' differences are held to 0.5 dB, the width of the
// screen's colour band and almost six sigma.

#include "tests/levels/LevelScreens.h"

#include "tests/support/CarHarness.h"
#include "tests/support/UiTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <iostream>
#include <numeric>
#include <vector>

// The suite compiles several test files as one: this file's own names stay in a namespace of its own.
namespace level_saves_on_car_test
{

namespace
{
    using testsupport::u8;

    constexpr int rowCount = 4;
    constexpr int savesPerRow = 20;
    const double pathGainsDb[rowCount] = { 0.0, -3.0, -6.0, -4.0 };

    // The four speakers, each a little further from the microphone than the one before (1.25 to
    // 3.75 ms), over a quiet cabin.
    rig::CarConfig fourSpeakerCar()
    {
        rig::CarConfig car;
        car.numOutputs = rowCount;
        for (int i = 0; i < rowCount; ++i)
        {
            rig::PathConfig path;
            path.output = i;
            path.gainDb = pathGainsDb[i];
            path.delaySamples = 60.0 + 40.0 * i;
            car.paths.push_back (path);
        }
        car.noiseDbfs = -100.0;
        return car;
    }

    double mean (const std::vector<double>& x)
    {
        return std::accumulate (x.begin(), x.end(), 0.0) / static_cast<double> (x.size());
    }

    // Holds the saves of the four rows (saves[row][k]) to the bounds above; prints the figures.
    void checkSaves (const std::vector<std::vector<double>>& saves)
    {
        ASSERT_EQ (saves.size(), static_cast<size_t> (rowCount));

        double squares = 0.0;
        int freedom = 0;
        for (const auto& row : saves)
        {
            ASSERT_EQ (row.size(), static_cast<size_t> (savesPerRow));
            const double m = mean (row);
            for (const auto v : row)
                squares += (v - m) * (v - m);
            freedom += savesPerRow - 1;
        }
        const double scatter = std::sqrt (squares / freedom);

        const double reference = static_cast<double> (pinkNoiseReferenceRmsDb()) - 20.0;
        double worstSingle = 0.0;
        for (int r = 0; r < rowCount; ++r)
        {
            SCOPED_TRACE (r);
            const auto& row = saves[static_cast<size_t> (r)];
            const auto [lo, hi] = std::minmax_element (row.begin(), row.end());
            std::cout << "[ figures  ] row " << r + 1 << " (" << pathGainsDb[r] << " dB): mean of " << savesPerRow << " saves "
                      << mean (row) << " dBFS (truth " << reference + pathGainsDb[r] << "), saves " << *lo << " .. " << *hi << std::endl;
            EXPECT_NEAR (mean (row), reference + pathGainsDb[r], 0.1);

            if (r == 0)
                continue;

            const double meanDifference = mean (row) - mean (saves[0]);
            const double firstDifference = row[0] - saves[0][0];
            for (int k = 0; k < savesPerRow; ++k)
                worstSingle = std::max (worstSingle, std::abs (row[static_cast<size_t> (k)] - saves[0][static_cast<size_t> (k)] - pathGainsDb[r]));

            std::cout << "[ figures  ] difference to row 1: first saves " << firstDifference << " dB, means " << meanDifference
                      << " dB (truth " << pathGainsDb[r] << ")" << std::endl;
            EXPECT_NEAR (meanDifference, pathGainsDb[r], 0.2);
            EXPECT_NEAR (firstDifference, pathGainsDb[r], 0.5);
        }

        std::cout << "[ figures  ] scatter of a save " << scatter << " dB (pooled over " << rowCount * savesPerRow
                  << " saves), worst difference of two saves " << worstSingle << " dB off its truth" << std::endl;
        EXPECT_LT (scatter, 0.1);
    }
}

TEST (LevelSavesOnCar, LevelMatchingSavesAreSteady)
{
    ChannelCatalogue catalogue { juce::File() };
    catalogue.channels = ChannelCatalogue::defaultChannels();
    harness::EngineOnCar rig (fourSpeakerCar());
    SessionModel model;
    levelscreens::MatchPanel panel (rig.engine, model, catalogue);
    panel.setSize (1100, 800);

    std::set<juce::String> enabled;
    for (int r = 0; r < rowCount; ++r)
        enabled.insert (catalogue.channels[static_cast<size_t> (r)].id);
    panel.setEnabledChannels (enabled);
    ASSERT_EQ (panel.getRows().size(), static_cast<size_t> (rowCount));

    std::vector<std::vector<double>> saves (rowCount);
    for (int r = 0; r < rowCount; ++r)
    {
        SCOPED_TRACE (r);
        panel.stopPlayback();   // the output is locked while a row plays
        panel.outputBox.setSelectedId (r + 2, juce::sendNotificationSync);   // "출력: 1" .. "출력: 4"
        panel.playRow (panel.row (r).id);
        ASSERT_TRUE (testsupport::pumpUntil ([&] { return panel.isMicRunning(); })) << "hang guard: the microphone never started";

        for (int k = 0; k < savesPerRow; ++k)
        {
            panel.row (r).saveButton->triggerClick();
            testsupport::runPendingMessages();
            ASSERT_EQ (panel.getSavingRow(), r);
            EXPECT_TRUE (panel.differenceText (r).text.startsWith (u8 ("측정 중... ")));
            ASSERT_TRUE (levelscreens::waitForSave (panel));
            ASSERT_TRUE (panel.row (r).hasSaved);
            saves[static_cast<size_t> (r)].push_back (static_cast<double> (panel.row (r).savedDb));
        }
    }

    panel.referenceRowClicked (panel.row (0).id);
    for (int r = 1; r < rowCount; ++r)
        EXPECT_TRUE (panel.differenceText (r).isDifference);

    std::vector<Session::LevelReading> expected;
    for (int r = 0; r < rowCount; ++r)
        expected.push_back ({ panel.row (r).id, panel.row (r).name, r, panel.row (r).savedDb });
    EXPECT_TRUE (levelscreens::holdsReadings (model.getLevelMatch(), expected));

    panel.deactivate();
    checkSaves (saves);
}

TEST (LevelSavesOnCar, LeftRightSavesAreSteady)
{
    harness::EngineOnCar rig (fourSpeakerCar());
    SessionModel model;
    levelscreens::LRPanel panel (rig.engine, model);
    panel.setSize (1100, 800);

    std::vector<std::vector<double>> saves (rowCount);
    for (int r = 0; r < rowCount; ++r)
    {
        SCOPED_TRACE (r);
        panel.playSpeaker (panel.row (r).id);
        panel.outputBox.setSelectedId (r + 2, juce::sendNotificationSync);   // "출력: 1" .. "출력: 4"
        ASSERT_TRUE (testsupport::pumpUntil ([&] { return panel.isMicOn(); })) << "hang guard: the microphone never started";

        for (int k = 0; k < savesPerRow; ++k)
        {
            panel.row (r).saveButton->triggerClick();
            testsupport::runPendingMessages();
            ASSERT_EQ (panel.getSavingRow(), r);
            EXPECT_TRUE (panel.statusLabel.getText().startsWith (u8 ("측정 중... ")));
            ASSERT_TRUE (levelscreens::waitForSave (panel));
            EXPECT_TRUE (panel.statusLabel.getText().isEmpty());
            ASSERT_TRUE (panel.row (r).hasSaved);
            saves[static_cast<size_t> (r)].push_back (static_cast<double> (panel.row (r).savedDb));
        }
    }

    std::vector<Session::LevelReading> expected;
    for (int r = 0; r < rowCount; ++r)
        expected.push_back ({ panel.row (r).id, panel.row (r).name, r, panel.row (r).savedDb });
    EXPECT_TRUE (levelscreens::holdsReadings (model.getLrLevel(), expected));

    panel.deactivate();
    checkSaves (saves);
}

} // namespace level_saves_on_car_test
