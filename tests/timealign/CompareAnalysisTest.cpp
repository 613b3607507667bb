// The before/after comparison without a screen: the response grid of a take, the band and the
// level alignment of each row, the order of the rows, and every text and colour of the table.

#include "core/TargetMatch.h"
#include "core/Utf8.h"
#include "tests/timealign/CompareColours.h"
#include "timealign/sweep/CompareAnalysis.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <optional>
#include <vector>

// The suite compiles several test files as one: this file's own names stay in a namespace of its own.
namespace compare_analysis_test
{

namespace
{
    using CompareAnalysis::Row;
    using CompareAnalysis::Take;

    constexpr double rate = 48000.0;

    // A take whose magnitude follows a function of frequency over bins 0..n-1 spanning 0 .. fs/2.
    Take takeOf (const juce::String& id, const std::function<float (double hz)>& levelAt, size_t bins = 4097,
                 float delayMs = 1.0f, bool positive = true)
    {
        Take t;
        t.id = id;
        t.name = "name of " + id;
        t.colour = 0xff102030;
        t.sampleRate = rate;
        t.delayMs = delayMs;
        t.polarityPositive = positive;

        const auto binHz = rate * 0.5 / static_cast<double> (bins - 1);
        for (size_t k = 0; k < bins; ++k)
            t.magDb.push_back (levelAt (static_cast<double> (k) * binHz));

        return t;
    }

    float flat (double) { return 0.0f; }

    // A response that stays within 15 dB of its peak only between 30 and 50 Hz.
    float onlyThirtyToFifty (double hz) { return hz >= 30.0 && hz <= 50.0 ? 0.0f : -40.0f; }

    // A bump of 6 dB at 1 kHz, an octave wide on either side.
    float bumpAt1k (double hz)
    {
        const auto octaves = hz > 0.0 ? std::log2 (hz / 1000.0) : -20.0;
        return static_cast<float> (6.0 * std::exp (-octaves * octaves * 2.0));
    }

    Row rowWith (bool hasBefore, float beforeError, bool hasAfter, float afterError)
    {
        Row r;
        r.hasBefore = hasBefore;
        r.hasAfter = hasAfter;
        r.beforeErrorDb = beforeError;
        r.afterErrorDb = afterError;
        return r;
    }
}

//==================================================================================================
TEST (CompareResponse, RunsOnThe479PointGridAsPowerMeansAndInterpolatesWhereBinsAreSparse)
{
    std::vector<float> freqs, db;
    CompareAnalysis::responseFromMagnitude (takeOf ("a", flat), freqs, db);

    ASSERT_EQ (freqs.size(), static_cast<size_t> (CompareAnalysis::gridPoints));
    ASSERT_EQ (db.size(), freqs.size());
    EXPECT_FLOAT_EQ (freqs.front(), 20.0f);
    EXPECT_NEAR (freqs.back(), 20.0 * std::exp2 (478.0 / 48.0), 0.01);
    EXPECT_NEAR (freqs[48], 40.0, 1e-3);
    for (const auto v : db)
        EXPECT_NEAR (v, 0.0f, 1e-4);

    // The power mean, not the mean of the dB values: half the bins at 0 dB and half at -100 dB average
    // to -3 dB, where a mean of dB values would read -50.
    auto alternating = takeOf ("b", flat);
    for (size_t k = 1; k < alternating.magDb.size(); k += 2)
        alternating.magDb[k] = -100.0f;
    CompareAnalysis::responseFromMagnitude (alternating, freqs, db);
    EXPECT_NEAR (db[400], 10.0 * std::log10 (0.5), 0.3);

    // 17 bins of 1500 Hz: the low grid sees no two bins in its window and reads the straight line
    // between bin 0 and bin 1; beyond the last bin's frequency nothing is extrapolated.
    const auto coarse = takeOf ("c", [] (double hz) { return static_cast<float> (hz / 100.0); }, 17);
    CompareAnalysis::responseFromMagnitude (coarse, freqs, db);
    ASSERT_EQ (freqs.size(), static_cast<size_t> (CompareAnalysis::gridPoints));
    EXPECT_NEAR (db[0], 0.2f, 1e-4);
    EXPECT_NEAR (db[100], freqs[100] / 100.0f, 1e-3);

    auto ending = takeOf ("d", [] (double hz) { return static_cast<float> (hz / 1000.0); }, 9);
    ending.sampleRate = 20000.0;  // the last bin at 10 kHz, the grid going on to about 19.9 kHz
    CompareAnalysis::responseFromMagnitude (ending, freqs, db);
    EXPECT_EQ (db.back(), ending.magDb.back());

    // Three values or fewer say nothing about a response.
    const auto tooShort = takeOf ("e", flat, 3);
    CompareAnalysis::responseFromMagnitude (tooShort, freqs, db);
    EXPECT_TRUE (freqs.empty());
    EXPECT_TRUE (db.empty());
}

TEST (CompareRows, CurrentTakesComeFirstAndARowKeepsTheNameAndColourOfItsFirstTake)
{
    auto baselineOnly = takeOf ("z", flat);
    auto firstSeen = takeOf ("m", flat, 4097, 2.0f);
    auto laterName = takeOf ("m", flat, 4097, 1.5f, false);
    laterName.name = "renamed";
    laterName.colour = 0xffabcdef;

    const auto rows = CompareAnalysis::buildRows ({ baselineOnly, laterName }, { takeOf ("b", flat), firstSeen }, {}, {});

    ASSERT_EQ (rows.size(), 3u);
    EXPECT_EQ (rows[0].id, "b");
    EXPECT_EQ (rows[1].id, "m");
    EXPECT_EQ (rows[2].id, "z");

    EXPECT_EQ (rows[1].name, "name of m");
    EXPECT_EQ (rows[1].colour, 0xff102030u);
    EXPECT_TRUE (rows[1].hasBefore && rows[1].hasAfter);
    EXPECT_FLOAT_EQ (rows[1].beforeDelayMs, 1.5f);
    EXPECT_FLOAT_EQ (rows[1].afterDelayMs, 2.0f);
    EXPECT_FALSE (rows[1].beforePolarityPositive);
    EXPECT_TRUE (rows[1].afterPolarityPositive);

    EXPECT_FALSE (rows[0].hasBefore);
    EXPECT_FALSE (rows[2].hasAfter);
    EXPECT_EQ (rows[2].freqsHz.size(), static_cast<size_t> (CompareAnalysis::gridPoints));   // from the baseline
    EXPECT_TRUE (rows[2].afterDb.empty());
}

TEST (CompareRows, ScoreBothSidesOverTheBaselinesBandAndAlignThemToTheTarget)
{
    // Without a target the error is the curve's flatness: the bump scores, the flat take does not,
    // and each curve sits at its own median level (the bump's flanks at 0 dB).
    const auto rows = CompareAnalysis::buildRows ({ takeOf ("a", bumpAt1k) }, { takeOf ("a", flat) }, {}, {});
    ASSERT_EQ (rows.size(), 1u);
    EXPECT_GT (rows[0].beforeErrorDb, 1.0f);
    EXPECT_NEAR (rows[0].afterErrorDb, 0.0f, 1e-3);

    // The same takes against a target that is the bump: now the baseline matches and the flat take
    // misses by the same amount. Both are level-aligned to the target, not to themselves.
    std::vector<float> targetHz, targetDb;
    for (int i = 0; i <= 300; ++i)
    {
        targetHz.push_back (static_cast<float> (20.0 * std::pow (1000.0, i / 300.0)));
        targetDb.push_back (bumpAt1k (static_cast<double> (targetHz.back())) - 3.0f);
    }

    const auto scored = CompareAnalysis::buildRows ({ takeOf ("a", bumpAt1k) }, { takeOf ("a", flat) }, targetHz, targetDb);
    ASSERT_EQ (scored.size(), 1u);
    EXPECT_LT (scored[0].beforeErrorDb, 0.1f);
    EXPECT_NEAR (scored[0].afterErrorDb, rows[0].beforeErrorDb, 0.1f);

    const auto& r = scored[0];
    const auto at1k = static_cast<size_t> (std::lround (48.0 * std::log2 (1000.0 / 20.0)));
    EXPECT_NEAR (r.beforeDb[at1k], 6.0f - 3.0f, 0.3f);

    // The band comes from the baseline: a baseline that lives only between 30 and 50 Hz leaves
    // 40 .. 50 Hz, too narrow to score, so neither side is scored or moved, however flat the current take.
    const auto narrow = CompareAnalysis::buildRows ({ takeOf ("n", onlyThirtyToFifty) }, { takeOf ("n", flat) }, {}, {});
    ASSERT_EQ (narrow.size(), 1u);
    const auto band = CompareAnalysis::findBand (narrow[0].freqsHz, narrow[0].beforeDb);
    EXPECT_FLOAT_EQ (band.loHz, 40.0f);
    EXPECT_NEAR (band.hiHz, 50.0f, 4.0f);   // the sixth-octave windows reach a little past 50 Hz
    EXPECT_FALSE (band.isUsable());
    EXPECT_EQ (narrow[0].beforeErrorDb, 0.0f);
    EXPECT_EQ (narrow[0].afterErrorDb, 0.0f);
    EXPECT_EQ (CompareAnalysis::errorLine (narrow[0]), u8 ("0.0 → 0.0 dB"));
    EXPECT_EQ (narrow[0].afterDb, std::vector<float> (CompareAnalysis::gridPoints, 0.0f));

    // A take too short for a response: its row is there, with nothing to score.
    const auto empty = CompareAnalysis::buildRows ({ takeOf ("s", flat, 3) }, { takeOf ("s", flat, 3) }, {}, {});
    ASSERT_EQ (empty.size(), 1u);
    EXPECT_TRUE (empty[0].freqsHz.empty());
    EXPECT_EQ (CompareAnalysis::errorLine (empty[0]), u8 ("0.0 → 0.0 dB"));
}

TEST (CompareTexts, LinesAndColoursOfARow)
{
    // formatOptional: fixed decimals, a minus kept on a value that rounds to zero, "-" when absent.
    EXPECT_EQ (CompareAnalysis::formatOptional (true, 2.5f, 2), "2.50");
    EXPECT_EQ (CompareAnalysis::formatOptional (true, 1.25f, 1), "1.3");
    EXPECT_EQ (CompareAnalysis::formatOptional (true, -0.001f, 2), "-0.00");
    EXPECT_EQ (CompareAnalysis::formatOptional (false, 2.5f, 2), "-");

    struct ErrorCase
    {
        const char* what;
        Row row;
        const char* text;
        juce::uint32 colour;
    };

    const ErrorCase errorCases[] = {
        { "better by more than 0.3", rowWith (true, 2.0f, true, 1.6f), "2.0 → 1.6 dB", comparetest::betterColour },
        { "worse by more than 0.3", rowWith (true, 1.0f, true, 1.4f), "1.0 → 1.4 dB", comparetest::worseColour },
        { "better by exactly 0.3", rowWith (true, 1.3f, true, 1.0f), "1.3 → 1.0 dB", comparetest::neutralColour },
        { "worse by exactly 0.3", rowWith (true, 2.2f, true, 2.5f), "2.2 → 2.5 dB", comparetest::neutralColour },
        { "only a baseline", rowWith (true, 3.0f, false, 0.0f), "3.0 → - dB", comparetest::neutralColour },
        { "only a current take", rowWith (false, 0.0f, true, 0.5f), "- → 0.5 dB", comparetest::neutralColour },
    };

    for (const auto& c : errorCases)
    {
        EXPECT_EQ (CompareAnalysis::errorLine (c.row), u8 (c.text)) << c.what;
        EXPECT_EQ (comparetest::errorColour (c.row), c.colour) << c.what;
    }

    const auto delayRow = [] (bool hasBefore, float before, bool beforePositive, bool hasAfter, float after, bool afterPositive)
    {
        Row r;
        r.hasBefore = hasBefore;
        r.beforeDelayMs = before;
        r.beforePolarityPositive = beforePositive;
        r.hasAfter = hasAfter;
        r.afterDelayMs = after;
        r.afterPolarityPositive = afterPositive;
        return r;
    };

    struct DelayCase
    {
        const char* what;
        Row row;
        const char* text;
        juce::uint32 colour;
    };

    // A polarity changes only between two takes: a side without a take is no "positive" to compare with.
    const DelayCase delayCases[] = {
        { "same polarity", delayRow (true, 2.5f, true, true, 3.0f, true), "2.50 → 3.00 ms", comparetest::neutralColour },
        { "polarity turned", delayRow (true, 2.5f, true, true, 3.0f, false), "2.50 → 3.00 ms · 극성 바뀜", comparetest::polarityColour },
        { "turned back", delayRow (true, 1.0f, false, true, 1.0f, true), "1.00 → 1.00 ms · 극성 바뀜", comparetest::polarityColour },
        { "inverted, no baseline", delayRow (false, 0.0f, true, true, 1.2f, false), "- → 1.20 ms", comparetest::neutralColour },
        { "inverted baseline only", delayRow (true, 0.8f, false, false, 0.0f, true), "0.80 → - ms", comparetest::neutralColour },
    };

    for (const auto& c : delayCases)
    {
        EXPECT_EQ (CompareAnalysis::delayLine (c.row), u8 (c.text)) << c.what;
        EXPECT_EQ (comparetest::delayColour (c.row), c.colour) << c.what;
    }

    EXPECT_EQ (CompareAnalysis::summary ({}), u8 ("타임 얼라인먼트에서 측정하면, 각 채널의 첫 측정이 '보정 전'으로 저장됩니다."));
    EXPECT_EQ (CompareAnalysis::summary ({ rowWith (true, 0, true, 0), rowWith (false, 0, true, 0), rowWith (true, 0, true, 0) }),
               u8 ("2개 채널 비교 가능 · 보정 후 다시 측정하면 '보정 후'가 갱신됩니다"));
    EXPECT_EQ (CompareAnalysis::summary ({ rowWith (true, 0, false, 0) }),
               u8 ("0개 채널 비교 가능 · 보정 후 다시 측정하면 '보정 후'가 갱신됩니다"));
}

TEST (CompareTakes, AreTheSweepRecordsFieldByField)
{
    Session::Measurement m;
    m.id = "fl_tw";
    m.name = "Tweeter";
    m.colour = 0xff00ff00;
    m.magDb = { 1.0f, 2.0f, 3.0f, 4.0f };
    m.phaseDeg = { 0.0f, 0.0f, 0.0f, 0.0f };
    m.sampleRate = 44100.0;
    m.delayMs = 2.25f;
    m.polarityPositive = false;
    m.clipped = true;

    auto other = m;
    other.id = "sub_l";

    const auto takes = CompareAnalysis::takesFrom ({ m, other });
    ASSERT_EQ (takes.size(), 2u);
    EXPECT_EQ (takes[0].id, "fl_tw");
    EXPECT_EQ (takes[0].name, "Tweeter");
    EXPECT_EQ (takes[0].colour, 0xff00ff00u);
    EXPECT_EQ (takes[0].magDb, m.magDb);
    EXPECT_EQ (takes[0].sampleRate, 44100.0);
    EXPECT_EQ (takes[0].delayMs, 2.25f);
    EXPECT_FALSE (takes[0].polarityPositive);
    EXPECT_EQ (takes[1].id, "sub_l");
}

// A delay that moved only because the latency taken off it changed (a loopback calibration made
// between the takes: 6.13 → 0.80 ms with the arrival as recorded unchanged) says so; a delay that
// moved as well, an unchanged calibration and a take of unknown latency (read from a session file)
// say nothing of it. Made through the records, as the screen makes them.
TEST (CompareTexts, ADelayMovedByTheCalibrationAloneSaysSo)
{
    struct Case
    {
        const char* what;
        std::optional<float> beforeLatency, afterLatency;
        float beforeDelay, afterDelay;
        const char* text;
        juce::uint32 colour;
    };
    const Case cases[] = {
        { "calibration alone", 1.0f, 6.33f, 6.13f, 0.80f, "6.13 → 0.80 ms · 루프백 보정만 바뀜", comparetest::polarityColour },
        { "calibration, arrival 0.04 ms later", 1.0f, 6.33f, 6.13f, 0.84f, "6.13 → 0.84 ms · 루프백 보정만 바뀜", comparetest::polarityColour },
        { "calibration and a delay change", 1.0f, 6.33f, 6.13f, 1.80f, "6.13 → 1.80 ms", comparetest::neutralColour },
        { "same calibration", 6.33f, 6.33f, 0.80f, 0.80f, "0.80 → 0.80 ms", comparetest::neutralColour },
        { "baseline from a session file", std::nullopt, 6.33f, 6.13f, 0.80f, "6.13 → 0.80 ms", comparetest::neutralColour },
    };

    for (const auto& c : cases)
    {
        Session::Measurement before;
        before.id = "fl_tw";
        before.delayMs = c.beforeDelay;
        before.latencyMs = c.beforeLatency;
        auto after = before;
        after.delayMs = c.afterDelay;
        after.latencyMs = c.afterLatency;

        const auto rows = CompareAnalysis::buildRows (CompareAnalysis::takesFrom ({ before }), CompareAnalysis::takesFrom ({ after }), {}, {});
        ASSERT_EQ (rows.size(), 1u);
        EXPECT_EQ (CompareAnalysis::delayLine (rows[0]), u8 (c.text)) << c.what;
        EXPECT_EQ (comparetest::delayColour (rows[0]), c.colour) << c.what;
    }
}

} // namespace compare_analysis_test
