#pragma once

// What the distortion screens' end-to-end tests share, in process and over JACK: the cars (one door
// speaker with the polynomial y = x + 0.05 x^2 + 0.02 x^3, or the same speaker perfectly linear),
// the closed forms the screens must read on them, and the steps of a tone reading and of a sweep.

#include "distortion/DistortionPanel.h"
#include "distortion/THDPanel.h"
#include "tests/distortion/TestCars.h"
#include "tests/rig/CarModel.h"
#include "tests/support/CarHarness.h"
#include "tests/support/UiTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <iostream>

namespace distortiontest
{
    // The polynomial sits before the path's delay and gain, so no level of the path changes the
    // ratios; the noise is far below the third harmonic at the quietest level read.
    inline const char* polyCarJson = R"({
        "paths": [ { "output": 1, "delaySamples": 37, "gainDb": -3, "poly": [0.05, 0.02] } ],
        "noise": { "levelDbfs": -110, "type": "white", "seed": 4 }
    })";

    inline const char* linearCarJson = R"({
        "paths": [ { "output": 1, "delaySamples": 37, "gainDb": -3 } ],
        "noise": { "levelDbfs": -110, "type": "white", "seed": 4 }
    })";

    using testcars::car;

    // Closed forms of the polynomial. A tone A sin: H2 = 0.05 A^2 / 2, H3 = 0.02 A^3 / 4 over the
    // fundamental A + 3 (0.02) A^3 / 4. The IMD pair (A / 1.25) (0.25 sin f1 + sin f2): sidebands at
    // f1 +- f2 of 0.05 a1 a2 each, at f1 +- 2 f2 of 0.02 (3/4) a1 a2^2 each.
    struct ToneTruth
    {
        double thd, h2, h3;
    };

    inline ToneTruth thdTruth (double a)
    {
        const double h1 = a + 0.75 * 0.02 * a * a * a;
        const double h2 = 100.0 * 0.05 * a * a / 2.0 / h1, h3 = 100.0 * 0.02 * a * a * a / 4.0 / h1;
        return { std::hypot (h2, h3), h2, h3 };
    }

    struct ImdTruth
    {
        double imd, im1, im2;
    };

    inline ImdTruth imdTruth (double a)
    {
        const double a1 = 0.25 * a / 1.25, a2 = a / 1.25;
        const double carrier = a1 + 0.02 * (0.75 * a1 * a1 * a1 + 1.5 * a1 * a2 * a2);
        const double im1 = 100.0 * std::sqrt (2.0) * 0.05 * a1 * a2 / carrier;
        const double im2 = 100.0 * std::sqrt (2.0) * 0.02 * 0.75 * a1 * a2 * a2 / carrier;
        return { std::hypot (im1, im2), im1, im2 };
    }

    // Plays the tone at the level box's item for long enough that the newest half second holds
    // only it, and analyses that half second as the timer would.
    inline ::testing::AssertionResult readTone (THDPanel& panel, juce::AudioDeviceManager& manager, int levelItem, int mode)
    {
        panel.levelBox.setSelectedId (levelItem, juce::sendNotificationSync);
        panel.modeBox.setSelectedId (mode + 1, juce::sendNotificationSync);
        if (! panel.isRunning())
        {
            panel.startButton.triggerClick();
            testsupport::runPendingMessages();
        }

        if (! panel.isRunning())
            return ::testing::AssertionFailure() << "the screen did not start";

        if (auto ran = harness::runDeviceFor (manager, 0.8); ! ran)
            return ran;

        // Every half second read now is the new tone's. The device keeps running: should a block
        // have met the timer's copy and restarted the fill, the next half second is waited for.
        const int before = panel.analysesDone();
        if (auto read = testsupport::pumpUntil ([&] {
                panel.analyse();
                return panel.analysesDone() > before;
            }); ! read)
            return read << " (hang guard: no half second in the ring)";
        return ::testing::AssertionSuccess();
    }

    // One sweep at the level and length items on the output item, waited for until its analysis
    // has run (or the run has ended otherwise).
    inline ::testing::AssertionResult sweepOnce (DistortionPanel& panel, int levelItem, int lengthItem, int outputItem = 1)
    {
        panel.levelBox.setSelectedId (levelItem, juce::sendNotificationSync);
        panel.lengthBox.setSelectedId (lengthItem, juce::sendNotificationSync);
        panel.outputBox.setSelectedId (outputItem, juce::sendNotificationSync);
        const int before = panel.analysesDone();
        panel.startButton.triggerClick();
        testsupport::runPendingMessages();
        if (auto done = testsupport::pumpUntil ([&] { return ! panel.isRunning(); }); ! done)
            return done;
        if (panel.analysesDone() != before + 1)
            return ::testing::AssertionFailure() << "the run ended without an analysis: " << panel.statusLabel.getText();
        return ::testing::AssertionSuccess();
    }

    // The table's Rub&Buzz row shows "-" exactly where its THD row does.
    inline void expectRubUnratedWhereThdIs (const juce::StringArray& rows)
    {
        for (int cell = 7; cell + 8 <= rows[1].length(); cell += 8)
            EXPECT_EQ (rows[2].substring (cell, cell + 8).trim() == "-", rows[1].substring (cell, cell + 8).trim() == "-")
                << rows[0].substring (cell, cell + 8).trim() << " Hz:\n" << rows[1] << "\n" << rows[2];
    }

    // The sweep's checks on the polynomial car at "-6 dBFS": THD and H2 from 100 Hz to 4 kHz, the
    // table's cells and the rated worst point.
    inline void expectPolynomialSweep (const DistortionPanel& panel)
    {
        const auto& r = panel.getResult();
        ASSERT_TRUE (r.valid);
        const auto truth = thdTruth (0.5);
        int checked = 0;
        for (size_t i = 0; i < r.freqs.size(); ++i)
            if (r.freqs[i] >= 100.0f && r.freqs[i] <= 4001.0f)
            {
                EXPECT_NEAR (r.thdPct[i], truth.thd, 0.02) << r.freqs[i] << " Hz";
                EXPECT_NEAR (r.h2Pct[i], truth.h2, 0.02) << r.freqs[i] << " Hz";
                ++checked;
            }
        EXPECT_GE (checked, 60);   // 12 per octave from 100 Hz to 4 kHz

        const auto rows = juce::StringArray::fromLines (panel.tableLabel.getText());
        ASSERT_EQ (rows.size(), 3);
        EXPECT_EQ (rows[1].substring (23), juce::String::repeatedString (SweptDistortion::padCell ("1.25"), 6)) << rows[1];
        expectRubUnratedWhereThdIs (rows);
        EXPECT_EQ (rows[2].substring (23), juce::String::repeatedString (SweptDistortion::padCell ("0.00"), 6)) << rows[2];
        EXPECT_GE (r.worstThdPct, 1.25f);
        EXPECT_TRUE (panel.headlineLabel.getText().contains ("%"));
        float lo = 100.0f, hi = 0.0f;
        for (size_t i = 0; i < r.freqs.size(); ++i)
            if (r.freqs[i] >= 100.0f)
            {
                lo = std::min (lo, r.thdPct[i]);
                hi = std::max (hi, r.thdPct[i]);
            }
        std::cout << "[ figures  ] sweep -6 dBFS 2s: THD from 100 Hz to 4 kHz " << lo << " .. " << hi << " % (closed form "
                  << truth.thd << " %); worst " << r.worstThdPct << " % at " << r.worstThdHz << " Hz" << std::endl;
    }

    // A linear path: no distortion anywhere that the screen rates or shows as a number.
    inline void expectNoDistortion (const DistortionPanel& panel)
    {
        const auto& r = panel.getResult();
        ASSERT_TRUE (r.valid);
        EXPECT_EQ (r.worstThdPct, 0.0f);
        EXPECT_EQ (r.worstThdHz, 0.0f);
        EXPECT_EQ (r.worstRubPct, 0.0f);
        EXPECT_EQ (panel.headlineLabel.getText(), SweptDistortion::headlineText ({}));
        const auto rows = juce::StringArray::fromLines (panel.tableLabel.getText());
        ASSERT_EQ (rows.size(), 3);
        for (int row = 1; row < 3; ++row)
            EXPECT_FALSE (rows[row].substring (7).containsAnyOf ("123456789")) << rows[row];
        expectRubUnratedWhereThdIs (rows);

        // Nothing rated above the measurement's limit: no series has a line, and the record holds
        // no reading (0 within the noise, the mark where unrated) for the file and the export.
        const auto& drawn = panel.chart->getDrawn();
        const auto& held = panel.getResult();
        for (const auto series : { &DistortionResult::thdPct, &DistortionResult::h2Pct, &DistortionResult::h3Pct,
                                    &DistortionResult::h4Pct, &DistortionResult::h5Pct, &DistortionResult::rubBuzzPct })
        {
            EXPECT_EQ (std::count_if ((drawn.*series).begin(), (drawn.*series).end(), [] (float v) { return v > 0.0f; }), 0);
            EXPECT_EQ (std::count_if ((held.*series).begin(), (held.*series).end(), [] (float v) { return v > 0.0f; }), 0);
        }
    }
}
