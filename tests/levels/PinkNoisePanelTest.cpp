// The pink-noise analyser in process: the slider's square law, the averaging and snapshot rules
// with spectra handed to the engine's analyser, and the proof on the simulated car that doubling the
// slider lifts the averaged spectrum by 12 dB.

#include "levels/PinkNoisePanel.h"

#include "core/TargetMatch.h"

#include "tests/levels/LevelScreens.h"
#include "tests/support/CarHarness.h"
#include "tests/support/HeapWatch.h"
#include "tests/support/UiTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <iostream>
#include <vector>

// The suite compiles several test files as one: this file's own names stay in a namespace of its own.
namespace pink_noise_panel_test
{

namespace
{
    using testsupport::u8;

    // Mean of a dB spectrum over 100 Hz .. 10 kHz.
    double bandMean (const std::vector<float>& db, double rate)
    {
        const double binHz = rate / (2.0 * static_cast<double> (db.size() - 1));
        double sum = 0.0;
        int n = 0;
        for (size_t i = 0; i < db.size(); ++i)
            if (const double f = static_cast<double> (i) * binHz; f >= 100.0 && f <= 10000.0)
            {
                sum += static_cast<double> (db[i]);
                ++n;
            }
        return sum / n;
    }

    using Panel = levelscreens::PinkPanel;
}

TEST (PinkNoiseSettings, SliderGainAndTables)
{
    AudioEngine engine;
    PinkNoisePanel panel (engine);
    EXPECT_EQ (panel.levelSlider.getValue(), 32.0);
    EXPECT_FLOAT_EQ (panel.getGain(), 0.1024f);
    EXPECT_EQ (panel.levelLabel.getText(), formatLevelText (32.0));

    for (const auto& [p, g] : { std::pair { 100.0, 1.0f }, std::pair { 5.0, 0.0025f }, std::pair { 50.0, 0.25f } })
    {
        panel.levelSlider.setValue (p, juce::sendNotificationSync);
        EXPECT_FLOAT_EQ (panel.getGain(), g) << p;
    }

    EXPECT_EQ (PinkNoisePanel::averagingFrames (0), 1);
    EXPECT_EQ (PinkNoisePanel::averagingFrames (1), 1);
    EXPECT_EQ (PinkNoisePanel::averagingFrames (2), 3);
    EXPECT_EQ (PinkNoisePanel::averagingFrames (3), 5);
    EXPECT_EQ (PinkNoisePanel::averagingFrames (4), 10);
    EXPECT_EQ (PinkNoisePanel::averagingFrames (9), 10);
    EXPECT_EQ (panel.averagingBox.getSelectedId(), 2);

    // Snapshots cycle over slots 2..5 in the first four colours; the fifth and sixth are shown.
    const int slots[] = { 2, 3, 4, 5, 2, 3, 4, 5, 2 };
    const juce::uint32 colours[] = { 0xfff87171, 0xfffbbf24, 0xff6bcb77, 0xff60a5fa };
    for (int n = 1; n <= 9; ++n)
    {
        EXPECT_EQ (PinkNoisePanel::snapshotSlot (n), slots[n - 1]) << n;
        EXPECT_EQ (PinkNoisePanel::snapshotColour (n).getARGB(), colours[(n - 1) % 4]) << n;
    }
}

// The callback writes the same noise to every present output, the gain read per block, without
// allocating, for any block length. The noise is seeded from the clock: 16 s of it scatter around
// the long-run level by 0.066 dB (one sigma), so 0.3 dB is between four and five sigma.
TEST (PinkNoiseSettings, CallbackFillsEveryOutput)
{
    AudioEngine engine;
    PinkNoisePanel panel (engine);
    panel.levelSlider.setValue (100.0, juce::sendNotificationSync);

    std::vector<float> a (20000, 1.0f), c (20000, 1.0f);
    float* outs[] = { nullptr, a.data(), nullptr, c.data() };
    long allocations = 0;
    double sum = 0.0;
    long samples = 0;
    std::vector<int> lengths { 64, 333, 17 };
    lengths.insert (lengths.end(), 40, 20000);
    for (const int n : lengths)
    {
        heapwatch::allocations = 0;
        heapwatch::watching = true;
        panel.audioDeviceIOCallbackWithContext (nullptr, 0, outs, 4, n, {});
        heapwatch::watching = false;
        allocations += heapwatch::allocations;
        for (int i = 0; i < n; ++i)
        {
            ASSERT_EQ (a[static_cast<size_t> (i)], c[static_cast<size_t> (i)]);
            sum += static_cast<double> (a[static_cast<size_t> (i)]) * static_cast<double> (a[static_cast<size_t> (i)]);
        }
        samples += n;
    }
    EXPECT_EQ (allocations, 0);
    EXPECT_NEAR (10.0 * std::log10 (sum / static_cast<double> (samples)), static_cast<double> (pinkNoiseReferenceRmsDb()), 0.3);

    float* none[] = { nullptr, nullptr };
    panel.audioDeviceIOCallbackWithContext (nullptr, 0, none, 2, 64, {});   // no outputs: nothing
}

// Averages are dB means over the chosen count, trimmed at once when it shrinks; "즉시" makes both
// traces the same; frames count; a snapshot before any reading does nothing.
TEST (PinkNoiseReadings, AveragesSnapshotsAndStatus)
{
    AudioEngine engine;
    ASSERT_TRUE (testsupport::openSilentStandIn (engine));   // the screen starts on a running device only
    Panel panel (engine);

    panel.takeSnapshot();
    EXPECT_TRUE (panel.getSnapshots().empty());
    EXPECT_TRUE (panel.statusLabel.getText().isEmpty());

    panel.toggleRun();
    EXPECT_EQ (panel.statusLabel.getText(), u8 ("측정 중..."));
    EXPECT_EQ (panel.startButton.getButtonText(), u8 ("중지"));

    auto& analyser = engine.getInputAnalyser();
    std::vector<float> block (static_cast<size_t> (AudioEngine::analyserSize));
    juce::Random r (1);
    auto feed = [&] (float amplitude)
    {
        for (auto& x : block)
            x = amplitude * (2.0f * r.nextFloat() - 1.0f);
        analyser.push (block.data(), static_cast<int> (block.size()));
    };

    // Levels 0.1, 0.2, 0.4 (+6 dB each): a mean of three dB spectra is their middle one's level.
    panel.averagingBox.setSelectedId (2);
    std::vector<double> live;
    for (const float amp : { 0.1f, 0.2f, 0.4f })
    {
        feed (amp);
        panel.tick();
        live.push_back (bandMean (panel.getLastLive(), 48000.0));
    }
    EXPECT_EQ (panel.getFrameCount(), 3);
    EXPECT_EQ (panel.getHistorySize(), 3u);
    EXPECT_NEAR (bandMean (panel.getAverage(), 48000.0), (live[0] + live[1] + live[2]) / 3.0, 1e-3);

    panel.averagingBox.setSelectedId (4);
    for (int i = 0; i < 12; ++i)
    {
        feed (0.1f);
        panel.tick();
    }
    EXPECT_EQ (panel.getHistorySize(), 10u);

    panel.averagingBox.setSelectedId (2);
    feed (0.1f);
    panel.tick();
    EXPECT_EQ (panel.getHistorySize(), 3u);

    panel.averagingBox.setSelectedId (1);
    feed (0.3f);
    panel.tick();
    EXPECT_EQ (panel.getAverage(), panel.getLastLive());
    EXPECT_EQ (panel.getHistorySize(), 0u);
    EXPECT_EQ (panel.chart->getTrace (0)->db, panel.chart->getTrace (1)->db);
    EXPECT_EQ (panel.statusLabel.getText(), u8 ("측정 중... (17 프레임)"));

    for (int n = 1; n <= 6; ++n)
        panel.takeSnapshot();
    EXPECT_EQ (panel.getSnapshots().size(), 6u);
    EXPECT_EQ (panel.statusLabel.getText(), u8 ("스냅샷 6 저장됨"));
    EXPECT_EQ (panel.chart->getTrace (3)->label, u8 ("스냅 6"));
    EXPECT_EQ (panel.chart->getTrace (2)->label, u8 ("스냅 5"));
    EXPECT_EQ (panel.chart->getTrace (2)->colour.getARGB(), 0xfff87171u);
    EXPECT_EQ (panel.chart->getTrace (5)->label, u8 ("스냅 4"));

    panel.deactivate();
    EXPECT_EQ (panel.statusLabel.getText(), u8 ("정지  (17 프레임)"));
    EXPECT_EQ (panel.startButton.getButtonText(), u8 ("시작"));
    panel.toggleRun();
    EXPECT_EQ (panel.getFrameCount(), 0);
    EXPECT_EQ (panel.getSnapshots().size(), 6u);
    panel.deactivate();
}

// On the car (one door speaker, flat path): from 32 to 64 on the slider the averaged spectrum over
// 100 Hz .. 10 kHz rises by 20 log10 (0.4096 / 0.1024) = 12.04 dB.
TEST (PinkNoiseOnCar, DoublingTheSliderAddsTwelveDb)
{
    harness::EngineOnCar rig (levelscreens::doorCar());
    Panel panel (rig.engine);
    panel.averagingBox.setSelectedId (4);

    double means[2] {};
    int k = 0;
    for (const double p : { 32.0, 64.0 })
    {
        panel.levelSlider.setValue (p, juce::sendNotificationSync);
        if (! panel.isRunning())
            panel.toggleRun();
        ASSERT_TRUE (harness::runDeviceFor (rig.manager(), 1.0));   // the analyser's frames hold the new level only
        for (int i = 0; i < 10; ++i)
        {
            ASSERT_TRUE (harness::runDeviceFor (rig.manager(), 0.35));
            panel.tick();
        }
        means[k++] = bandMean (panel.getAverage(), 48000.0);
    }

    std::cout << "[ figures  ] slider 32 -> 64: averaged spectrum " << means[0] << " -> " << means[1] << " dB, rise " << means[1] - means[0] << " dB" << std::endl;
    EXPECT_NEAR (means[1] - means[0], 12.0, 0.2);
    panel.deactivate();
}

} // namespace pink_noise_panel_test
