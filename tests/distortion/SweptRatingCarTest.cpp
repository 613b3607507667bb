// What the swept distortion screen rates, through the simulated car: a linear car shows and exports
// no reading; a memoryless one is rated from the first octave above the sweep's start without a
// gap; and a take saved and loaded rates on a fresh screen exactly as it did live.

#include "tests/distortion/DistortionSteps.h"

#include "session/file/SessionCsv.h"
#include "session/file/SessionFile.h"

#include <gtest/gtest.h>

#include <cmath>
#include <iostream>

namespace SweptRatingCarTest_test
{
using namespace distortiontest;

// The distortion table of the CSV: its rows after the header, as lines of "Hz,THD,Rub".
juce::StringArray csvDistortionRows (const Session::SweptDistortion& record)
{
    Session::Data data;
    data.distortion = record;
    auto lines = juce::StringArray::fromLines (juce::String::fromUTF8 (Session::csvText (data).c_str()));
    lines.removeEmptyStrings();
    const int header = lines.indexOf (u8 ("주파수(Hz),THD(%),Rub & Buzz(%)"));
    juce::StringArray rows;
    for (int i = header + 1; header >= 0 && i < lines.size(); ++i)
        rows.add (lines[i]);
    return rows;
}

// The series as drawn, NaN equal to NaN.
void expectSameDrawing (const DistortionResult& a, const DistortionResult& b)
{
    for (const auto series : { &DistortionResult::thdPct, &DistortionResult::h2Pct, &DistortionResult::h3Pct,
                               &DistortionResult::h4Pct, &DistortionResult::h5Pct, &DistortionResult::rubBuzzPct })
    {
        ASSERT_EQ ((a.*series).size(), (b.*series).size());
        for (size_t i = 0; i < (a.*series).size(); ++i)
            if (! (std::isnan ((a.*series)[i]) && std::isnan ((b.*series)[i])))
            {
                EXPECT_EQ ((a.*series)[i], (b.*series)[i]) << a.freqs[i] << " Hz";
            }
    }
}

// A linear car with a cabin tail and pink noise: the headline says the limit, and neither the
// chart, the record nor the CSV carries a reading anywhere.
TEST (SweptRatingCar, ALinearCarShowsAndExportsNoReading)
{
    harness::EngineOnCar rig (car (R"({
        "paths": [ { "output": 1, "delaySamples": 120, "gainDb": -3, "t60": 0.1, "tailLevelDb": -36, "tailSeed": 1 } ],
        "noise": { "levelDbfs": -70, "type": "pink", "seed": 1 } })"));
    SessionModel model;
    DistortionPanel panel (rig.engine, model);
    panel.setSize (1230, 700);
    ASSERT_TRUE (sweepOnce (panel, 2, 2));

    expectNoDistortion (panel);
    EXPECT_FALSE (panel.headlineLabel.getText().contains ("@ 0 Hz"));

    const auto rows = csvDistortionRows (model.getDistortion());
    ASSERT_EQ (rows.size(), static_cast<int> (panel.getResult().freqs.size()));
    int empty = 0;
    for (const auto& row : rows)
    {
        const auto cells = juce::StringArray::fromTokens (row, ",", {});
        ASSERT_EQ (cells.size(), 3) << row;
        for (int c = 1; c < 3; ++c)
        {
            EXPECT_TRUE (cells[c].isEmpty() || cells[c] == "0.000") << row;
            empty += cells[c].isEmpty() ? 1 : 0;
        }
    }
    EXPECT_GT (empty, 0);   // the sweep's start is exported as no value, not as its reading
}

// y = x + 0.02 x^2 at -12 dBFS reads 0.25 % at every frequency. Every point from the octave above
// where the sweep's start ends (the floor's resolvedFromHz) to 4 kHz is rated, and within 5 % of it,
// for the 2 s and the 4 s sweep.
TEST (SweptRatingCar, AMemorylessCarIsRatedWithoutGapsFromItsFirstReliableOctave)
{
    constexpr double truthPct = 100.0 * 0.02 * 0.25 / 2.0;
    for (const int lengthItem : { 2, 3 })
    {
        SCOPED_TRACE (lengthItem);
        harness::EngineOnCar rig (car (R"({
            "paths": [ { "output": 1, "delaySamples": 37, "gainDb": -3, "poly": [0.02] } ],
            "noise": { "levelDbfs": -110, "type": "white", "seed": 4 } })"));
        SessionModel model;
        DistortionPanel panel (rig.engine, model);
        panel.setSize (1230, 700);
        ASSERT_TRUE (sweepOnce (panel, 2, lengthItem));

        const auto& r = panel.getResult();
        const auto& floor = panel.getFloor();
        ASSERT_TRUE (r.valid);
        ASSERT_GT (floor.resolvedFromHz, 0.0f);
        const float from = 2.0f * floor.resolvedFromHz;

        int rated = 0;
        float firstRated = 0.0f;
        for (size_t i = 0; i < r.freqs.size(); ++i)
        {
            const float stated = SweptDistortion::ratedThdAt (r, floor, i);
            if (! std::isnan (stated) && firstRated <= 0.0f)
                firstRated = r.freqs[i];
            if (r.freqs[i] < from)
                continue;

            ++rated;
            EXPECT_NEAR (stated, truthPct, 0.05 * truthPct) << r.freqs[i] << " Hz";
            EXPECT_NEAR (panel.chart->getDrawn().thdPct[i], truthPct, 0.05 * truthPct) << r.freqs[i] << " Hz";
        }
        EXPECT_GE (rated, 69);   // 12 per octave from about 72 Hz to 4 kHz
        EXPECT_NEAR (r.worstThdPct, truthPct, 0.05 * truthPct);

        const auto rows = juce::StringArray::fromLines (panel.tableLabel.getText());
        EXPECT_EQ (rows[1].substring (23), juce::String::repeatedString (SweptDistortion::padCell ("0.25"), 6)) << rows[1];
        expectRubUnratedWhereThdIs (rows);
        std::cout << "[ figures  ] " << SweptDistortion::lengthMsForItem (lengthItem) << " ms sweep: first rated point "
                  << firstRated << " Hz, gap-free from " << from << " Hz; worst " << r.worstThdPct << " % at " << r.worstThdHz << " Hz\n";
    }
}

// A take saved to a session file and loaded into a fresh model shows on a fresh screen what the
// live screen showed: the same table, headline and lines, and the same CSV. The polynomial car's
// 31 Hz point, where the sweep's start is, stays unrated.
TEST (SweptRatingCar, ASavedAndLoadedTakeRatesAsTheLiveScreen)
{
    harness::EngineOnCar rig (car (polyCarJson));
    SessionModel model;
    DistortionPanel live (rig.engine, model);
    live.setSize (1230, 700);
    ASSERT_TRUE (sweepOnce (live, 3, 2));
    const auto liveRows = juce::StringArray::fromLines (live.tableLabel.getText());
    ASSERT_EQ (liveRows[1].substring (7, 15).trim(), "-");

    Session::Data saved;
    saved.distortion = model.getDistortion();
    juce::MemoryOutputStream out;
    ASSERT_TRUE (Session::write (saved, out, juce::Time::getCurrentTime()));
    Session::Data loaded;
    juce::String error;
    ASSERT_TRUE (Session::parse (out.getData(), out.getDataSize(), loaded, error)) << error;
    EXPECT_EQ (loaded.distortion.sampleRate, 48000.0);
    EXPECT_EQ (loaded.distortion.sweepLengthMs, 2000);

    SessionModel fresh;
    fresh.setDistortion (loaded.distortion);
    DistortionPanel shown (rig.engine, fresh);
    shown.setSize (1230, 700);
    EXPECT_EQ (shown.tableLabel.getText(), live.tableLabel.getText());
    EXPECT_EQ (shown.headlineLabel.getText(), live.headlineLabel.getText());
    EXPECT_EQ (shown.statusLabel.getText(), live.statusLabel.getText());
    expectSameDrawing (shown.chart->getDrawn(), live.chart->getDrawn());
    EXPECT_EQ (csvDistortionRows (loaded.distortion), csvDistortionRows (model.getDistortion()));

    // A file that does not name its sweep (an earlier version's) still loads and shows its result.
    saved.distortion.sampleRate = 0.0;
    saved.distortion.sweepLengthMs = 0;
    juce::MemoryOutputStream older;
    ASSERT_TRUE (Session::write (saved, older, juce::Time::getCurrentTime()));
    Session::Data old;
    ASSERT_TRUE (Session::parse (older.getData(), older.getDataSize(), old, error)) << error;
    EXPECT_TRUE (old.distortion.result.valid);
    EXPECT_FALSE (old.distortion.knowsSweep());
    fresh.setDistortion (old.distortion);
    EXPECT_EQ (shown.headlineLabel.getText(), live.headlineLabel.getText());
    EXPECT_EQ (juce::StringArray::fromLines (shown.tableLabel.getText())[1].substring (7, 15).trim(), "-");
}
}
