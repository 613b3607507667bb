// The level-matching screen end to end over a real JACK server (dummy backend, 48 kHz, period 256)
// with the simulated car as a JACK client: two channels on outputs 1 and 2, whose paths to the
// microphone are -3 and -9 dB. The screen's noise is 20 dB below the engine's pink, whose long-run
// RMS is -14.25 dBFS, so the rows must read -37.25 and -43.25 dBFS.

#include "levels/LevelMatchPanel.h"

#include "core/LevelText.h"

#include "tests/support/CarHarness.h"
#include "tests/support/JackHarness.h"
#include "tests/support/UiTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <iostream>
#include <numeric>

// The suite compiles several test files as one: this file's own names stay in a namespace of its own.
namespace level_match_jack_test
{

namespace
{
    using testsupport::pumpUntil;
    using testsupport::u8;

    class CountingPanel : public LevelMatchPanel
    {
    public:
        using LevelMatchPanel::LevelMatchPanel;

        int ticks = 0;

        void timerCallback() override
        {
            LevelMatchPanel::timerCallback();
            ++ticks;
        }
    };

    using LevelMatchOverJack = harness::EngineOverJackTest;

    const char* twoDoorCar = R"({
        "paths": [ { "output": 1, "gainDb": -3 }, { "output": 2, "gainDb": -9 } ],
        "noise": { "levelDbfs": -90, "type": "pink", "seed": 3 }
    })";
}

TEST_F (LevelMatchOverJack, TwoChannelsReadTheirPathsAndDifferBySixDb)
{
    ASSERT_TRUE (startCar (car, twoDoorCar));
    ASSERT_TRUE (openEngineOn (car));

    ChannelCatalogue catalogue { juce::File() };
    catalogue.channels = ChannelCatalogue::defaultChannels();
    SessionModel model;
    CountingPanel panel (engine, model, catalogue);
    panel.setSize (1100, 700);
    panel.setEnabledChannels ({ catalogue.channels[0].id, catalogue.channels[1].id });
    ASSERT_EQ (panel.getRows().size(), 2u);

    const double reference = static_cast<double> (pinkNoiseReferenceRmsDb());
    const double expected[] = { reference - 20.0 - 3.0, reference - 20.0 - 9.0 };

    for (int row = 0; row < 2; ++row)
    {
        SCOPED_TRACE (row);
        panel.stopPlayback();   // the output is locked while a row plays
        panel.outputBox.setSelectedId (row + 2, juce::sendNotificationSync);   // "출력: 1", "출력: 2"
        panel.getRows()[static_cast<size_t> (row)].playButton->triggerClick();
        ASSERT_TRUE (pumpUntil ([&] { return panel.isMicRunning() && panel.playingRow.load() == row; }));
        EXPECT_EQ (panel.getRows()[static_cast<size_t> (row)].playButton->getButtonText(), u8 ("중지"));

        // A meter window of the previous row first. Then 20 half-second windows of the clock-seeded
        // noise, whose mean scatters by 0.085 dB (one sigma): 0.45 dB is five sigma.
        ASSERT_TRUE (harness::runDeviceFor (engine.getDeviceManager(), 0.6));

        std::vector<double> readings;
        while (readings.size() < 20)
        {
            ASSERT_TRUE (harness::runDeviceFor (engine.getDeviceManager(), 0.5));
            const int until = panel.ticks + 1;
            ASSERT_TRUE (pumpUntil ([&] { return panel.ticks >= until; }));
            readings.push_back (static_cast<double> (panel.getRows()[static_cast<size_t> (row)].currentDb));
        }

        const double mean = std::accumulate (readings.begin(), readings.end(), 0.0) / static_cast<double> (readings.size());
        const auto [lo, hi] = std::minmax_element (readings.begin(), readings.end());
        double var = 0.0;
        for (auto r : readings)
            var += (r - mean) * (r - mean);
        std::cout << "[ figures  ] row " << row + 1 << ": mean of 20 readings " << mean << " dBFS (expected " << expected[row]
                  << "), single readings " << *lo << " .. " << *hi << ", sd " << std::sqrt (var / 19.0) << " dB" << std::endl;
        EXPECT_NEAR (mean, expected[row], 0.45);

        // The save integrates LevelNoiseProcessing::readingSeconds of the row's noise in real time; the wait
        // is a hang guard only.
        panel.getRows()[static_cast<size_t> (row)].saveButton->triggerClick();
        ASSERT_TRUE (pumpUntil ([&] { return panel.getRows()[static_cast<size_t> (row)].hasSaved; }));
        EXPECT_TRUE (panel.getRows()[static_cast<size_t> (row)].hasSaved);
    }

    panel.getRows()[0].referenceButton->triggerClick();
    testsupport::runPendingMessages();
    const auto d = panel.differenceText (1);
    const float difference = panel.getRows()[1].savedDb - panel.getRows()[0].savedDb;
    std::cout << "[ figures  ] saved pair differs by " << difference << " dB, shown " << d.text << std::endl;
    // Each saved level integrates LevelNoiseProcessing::readingSeconds of clock-seeded pink noise: their
    // difference scatters by about 0.1 dB (one sigma), well inside the bound.
    EXPECT_NEAR (difference, -6.0f, 3.0f);
    EXPECT_EQ (d.colour.getARGB(), 0xffff5d6cu);
    EXPECT_EQ (d.text, LevelText::oneDecimal (difference));
    EXPECT_EQ (panel.differenceText (0).text, u8 ("저장됨"));

    panel.deactivate();
    EXPECT_FALSE (panel.isMicRunning());
}

} // namespace level_match_jack_test
