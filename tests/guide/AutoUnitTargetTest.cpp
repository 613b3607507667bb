/*
 * Tests the tone score of each channel at two levels. Hand-made scores go straight into
 * AutoFlow::unitTargetVerdict to pin the state, headline and lines. Synthetic sweep records go
 * into a Context and through AutoFlow::evaluate by way of unitTarget, so measuring, filtering and
 * scoring are covered together. The records are built from the predicted response itself, which
 * makes the right answer known in advance. A Context needs its applied target set before
 * followingPrediction is called, because the record is derived from it.
 */
#include "guide/flow/AutoFlow.h"

#include "core/Utf8.h"
#include "tuning/chtarget/ChannelTargetAnalysis.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <tuple>

// The suite compiles several test files as one: this file's own names stay in a namespace of its own.
namespace auto_unit_target_test
{

// The per-unit tone check: its verdict on chosen scores, and its scoring on curves whose answer is
// known, judged as the channel target screen judges them.

namespace
{
    using State = AutoFlow::Verdict::State;

    // Builds a score entry by hand. Leaving freqHz at 0 means the unit has no correction to
    // suggest, which the verdict prints as nothing to touch.
    AutoFlow::UnitScore unit (const char* name, float score, float freqHz = 0.0f, float gainDb = 0.0f)
    {
        AutoFlow::UnitScore u;
        u.name = u8 (name);
        u.score = score;
        if (freqHz > 0.0f)
        {
            TargetDeviation::Suggestion s;
            s.freqHz = freqHz;
            s.gainDb = gainDb;
            // The correction undoes the deviation, so the two carry opposite signs: a suggested
            // +3.5 dB belongs to a curve lying 3.5 dB too low.
            s.deviationDb = -gainDb;
            u.firstCorrection = s;
        }
        return u;
    }

    // One row of the verdict table. The texts are plain char pointers and go through u8 only when
    // they are compared.
    struct VerdictCase
    {
        const char* what;
        std::vector<AutoFlow::UnitScore> scores;
        int excluded;
        State state;
        const char* headline;
        std::vector<const char*> lines;
    };
}

TEST (AutoUnitTarget, VerdictFromScores)
{
    // The expected texts show that limits apply to the raw score and rounding only to the display:
    // 64.6 prints as 65 yet fails. Lines run from the lowest score up, so A comes before B
    // although B is passed first. Averages are rounded too: (80 + 95.5) / 2 = 87.75 reads as 88.
    const VerdictCase cases[] {
        { "nothing scored", {}, 0, State::Warn, "채점할 측정 데이터가 없습니다 — 타임 얼라인먼트에서 채널을 먼저 재세요.", {} },
        { "everything too quiet", {}, 2, State::Warn, "측정이 너무 조용해서 채점할 수 없습니다 — 출력을 올리고 다시 재세요.", {} },
        { "64.6 fails although it reads 65", { unit ("B", 90.0f), unit ("A", 64.6f, 1250.0f, 3.5f) }, 0, State::Fail,
          "가장 낮은 채널이 65점입니다. 아래 값을 DSP에 넣고 다시 측정해 주세요.", { "A : 65점  → 먼저 1.25 kHz +3.5 dB", "B : 90점  (손댈 곳 없음)" } },
        { "notes read as every frequency does, negative gains carry their sign; equal scores keep list order",
          { unit ("C", 70.0f, 800.0f, -2.0f), unit ("D", 88.0f), unit ("E", 70.0f, 31.5f, 6.0f) }, 1, State::Warn,
          "평균 76점, 가장 낮은 채널 70점. 아래 값을 넣으면 더 좋아집니다.",
          { "1개 채널은 소음 대비 신호가 작아 채점에서 뺐습니다 — 출력을 올려 다시 재세요.", "C : 70점  → 먼저 800 Hz -2.0 dB", "E : 70점  → 먼저 31.5 Hz +6.0 dB",
            "D : 88점  (손댈 곳 없음)" } },
        { "all at 80 or above", { unit ("F", 80.0f), unit ("G", 95.5f, 12500.0f, -0.5f) }, 0, State::Pass, "평균 88점. 유닛별 음색은 맞았습니다.",
          { "F : 80점  (손댈 곳 없음)", "G : 96점  → 먼저 12.5 kHz -0.5 dB" } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto v = AutoFlow::unitTargetVerdict (c.scores, c.excluded);
        // Compared as integers so that a mismatch prints as plain numbers.
        EXPECT_EQ (static_cast<int> (v.state), static_cast<int> (c.state));
        EXPECT_EQ (v.headline, u8 (c.headline));
        juce::StringArray expected;
        for (auto* l : c.lines)
            expected.add (u8 (l));
        EXPECT_EQ (v.lines, expected);
    }
}

TEST (AutoUnitTarget, ValuesThatAreNotFiniteReadAsDashesNotAsIntegers)
{
    // A session file can carry anything; converting such a value to an integer would be undefined
    // (on this machine it prints -9223372036854775808).
    auto a = unit ("A", std::numeric_limits<float>::infinity());
    TargetDeviation::Suggestion s;
    s.freqHz = std::numeric_limits<float>::quiet_NaN();
    s.gainDb = 2.0f;
    a.firstCorrection = s;

    // The infinite score is not below any limit, so the state text is that of a pass, while the
    // score and the frequency each print as dashes. The finite gain next to them must still print
    // normally.
    const auto v = AutoFlow::unitTargetVerdict ({ a }, 0);
    EXPECT_EQ (v.headline, u8 ("평균 --점. 유닛별 음색은 맞았습니다."));
    ASSERT_EQ (v.lines.size(), 1);
    EXPECT_EQ (v.lines[0], u8 ("A : --점  → 먼저 -- +2.0 dB"));
}

namespace
{
    // Built on first use from an empty file path and shared by the tests here, which only read it.
    const ChannelCatalogue& catalogue()
    {
        static const ChannelCatalogue defaults { juce::File() };
        return defaults;
    }

    // Looks the step up by its key and runs the general evaluation, so a test sees the verdict the
    // guide would get, including which channels are left out.
    AutoFlow::Verdict unitTarget (const AutoFlow::Context& c)
    {
        const auto& steps = AutoFlow::steps();
        return AutoFlow::evaluate (steps[static_cast<size_t> (AutoFlow::indexOf ("chtarget"))], c, catalogue());
    }

    // A sweep record (8193 bins at 48 kHz) that follows the channel's predicted response plus
    // offsetDb and a ripple, read off the 240-point grid between its points in log frequency.
    Session::Measurement followingPrediction (const char* id, const AutoFlow::Context& c, const ChannelTarget::Band& band,
                                              float offsetDb, float rippleDb, float snrDb = 40.0f)
    {
        std::vector<float> hzF, dbF;
        predictChannelResponse (c.appliedTargetFreqs, c.appliedTargetDb, band, 0.0f, 0.0f, 48000.0, hzF, dbF);
        const std::vector<double> hz (hzF.begin(), hzF.end()), db (dbF.begin(), dbF.end());

        Session::Measurement m;
        m.id = id;
        m.sampleRate = 48000.0;
        m.snrDb = snrDb;
        m.levelDb = 0.0f;
        m.magDb.resize (8193);
        for (size_t k = 0; k < m.magDb.size(); ++k)
        {
            // The bins lie 24000 / 8192, about 2.93 Hz, apart. Bin 0 would be 0 Hz, whose
            // logarithm is not finite, so it is read as 1 Hz.
            const double f = std::max (1.0, static_cast<double> (k) * 24000.0 / 8192.0);
            const auto it = std::lower_bound (hz.begin(), hz.end(), f);
            double level;
            // Outside the grid the nearest end value is held. This also keeps i - 1 below from
            // running under the first point.
            if (it == hz.begin())
                level = db.front();
            else if (it == hz.end())
                level = db.back();
            else
            {
                const auto i = static_cast<size_t> (it - hz.begin());
                // The share of the way between two grid points, measured in log frequency. Between
                // 100 and 200 Hz, 141.4 Hz gives t = 0.5, where a linear reading would give 0.41.
                const double t = std::log (f / hz[i - 1]) / std::log (hz[i] / hz[i - 1]);
                level = db[i - 1] + t * (db[i] - db[i - 1]);
            }
            // The ripple makes one full cycle per octave: it is zero at 1024 and 2048 Hz and peaks
            // a quarter octave above each. The offset shifts every bin alike and so leaves the
            // shape unchanged.
            m.magDb[k] = static_cast<float> (level + static_cast<double> (offsetDb) + static_cast<double> (rippleDb) * std::sin (std::log2 (f) * 2.0 * juce::MathConstants<double>::pi));
        }
        return m;
    }
}

TEST (AutoUnitTarget, JudgesToneNotLevel)
{
    // A tweeter whose band lies far from 1 kHz: its curve, 15 dB above its prediction, matches the
    // target's shape exactly. Judged on level as well it would score near 0.
    AutoFlow::Context c;
    const ChannelTarget::Band tweeter { 3000.0f, 0.0f, 24, 24, 0, 0 };
    c.crossovers["fl_tw"] = tweeter;
    const auto m = followingPrediction ("fl_tw", c, tweeter, 15.0f, 0.0f);
    c.session.channels = { m };

    std::vector<float> hz, db;
    predictChannelResponse ({}, {}, tweeter, 0.0f, 0.0f, 48000.0, hz, db);
    // The control half of the test: scored without removing the level, the same record must do
    // badly. Otherwise the full score below would not prove that the step ignores level.
    EXPECT_LT (analyseTargetDeviation (m.magDb, 48000.0, hz, db, tweeter).score, 10.0f);

    const auto v = unitTarget (c);
    EXPECT_EQ (v.state, State::Pass);
    EXPECT_EQ (v.headline, u8 ("평균 100점. 유닛별 음색은 맞았습니다."));
    EXPECT_EQ (v.lines, juce::StringArray (u8 ("FL Tweeter : 100점  (손댈 곳 없음)")));
}

TEST (AutoUnitTarget, LeavesOutQuietTakesButScoresUnknownSnr)
{
    AutoFlow::Context c;
    const ChannelTarget::Band mid { 80.0f, 400.0f, 24, 24, 0, 0 };
    c.crossovers["fl_mw"] = mid;
    c.crossovers["fr_mw"] = mid;
    // The left channel's 8 dB is a known poor ratio and is dropped. The right channel's 0 stands
    // for an unknown ratio and is scored, although as a number it is lower.
    c.session.channels = { followingPrediction ("fl_mw", c, mid, 0.0f, 0.0f, 8.0f), followingPrediction ("fr_mw", c, mid, -3.0f, 0.0f, 0.0f) };

    const auto v = unitTarget (c);
    EXPECT_EQ (v.state, State::Pass);
    ASSERT_EQ (v.lines.size(), 2);
    EXPECT_EQ (v.lines[0], u8 ("1개 채널은 소음 대비 신호가 작아 채점에서 뺐습니다 — 출력을 올려 다시 재세요."));
    EXPECT_TRUE (v.lines[1].startsWith (u8 ("FR Midwoofer : "))) << v.lines[1];

    // Only the quiet left channel remains, so nothing is scored but one channel is excluded. That
    // must give the too-quiet headline and not the one for missing data.
    c.session.channels.pop_back();
    EXPECT_EQ (unitTarget (c).headline, u8 ("측정이 너무 조용해서 채점할 수 없습니다 — 출력을 올리고 다시 재세요."));
}

TEST (AutoUnitTarget, ScoresAsTheChannelTargetScreenDoes)
{
    // The same record, band and target through the screen's unit average (level and tilt 0):
    // a rippled midwoofer with the crossover screen's band, and a tweeter whose band is read off
    // its own curve.
    AutoFlow::Context c;
    c.appliedTargetFreqs = { 20.0f, 100.0f, 1000.0f, 10000.0f, 20000.0f };
    c.appliedTargetDb = { 6.0f, 4.0f, 0.0f, -2.0f, -4.0f };
    const ChannelTarget::Band mid { 70.0f, 450.0f, 24, 24, 0, 0 };
    const ChannelTarget::Band tweeter { 2800.0f, 0.0f, 24, 24, 0, 0 };
    // Only the midwoofer gets a crossover entry. The tweeter's lookup fails on both paths, so both
    // have to find its band from the curve.
    c.crossovers["fl_mw"] = mid;

    for (const auto& [id, band, ripple] : { std::tuple { "fl_mw", mid, 2.5f }, std::tuple { "fl_tw", tweeter, 1.5f } })
    {
        SCOPED_TRACE (id);
        const auto m = followingPrediction (id, c, band, -7.0f, ripple);
        c.session.channels = { m };

        const auto measured = ChTarget::measuredFrom (c.session.channels.copies());
        const std::vector<ChTarget::ChannelEntry> entries { { m.id, {}, 0xff4fd1ff, -1 } };
        const std::set<juce::String> selection;
        std::map<juce::String, ChTarget::LiveEntry> live;
        const std::map<juce::String, ChTarget::TargetAdjust> adjustments;
        // Returning false leaves b untouched and tells the scoring that no band is set for the
        // channel.
        const ChTarget::CrossoverProvider crossover = [&] (const juce::String& channel, ChannelTarget::Band& b)
        {
            const auto it = c.crossovers.find (channel);
            if (it == c.crossovers.end())
                return false;
            b = it->second;
            return true;
        };
        ChTarget::PinkSlope pink;
        ChTarget::ScoreInputs in { entries, selection, measured, c.appliedTargetFreqs, c.appliedTargetDb, live, adjustments, crossover, pink };
        ChTarget::ScoreOutcome out;
        ChTarget::unitAverage (in, out);
        // With a single unit the average is that unit's own score, which is what makes it
        // comparable to the one line of the verdict.
        ASSERT_EQ (out.unitCount, 1);

        const auto v = unitTarget (c);
        ASSERT_EQ (v.lines.size(), 1);
        // Cuts the number out of the line, so "FL Midwoofer : 87점 ..." yields "87". The screen's
        // score is rounded before comparing because the line shows whole points.
        const auto score = v.lines[0].fromFirstOccurrenceOf (" : ", false, false).upToFirstOccurrenceOf (u8 ("점"), false, false);
        EXPECT_EQ (score, juce::String (juce::roundToInt (out.unitAverage))) << v.lines[0];
        // 99.5 is the limit below which a score no longer rounds to 100. Two paths that both
        // answered 100 would agree without showing anything.
        EXPECT_LT (out.unitAverage, 99.5f) << "the ripple must cost points, or the comparison shows nothing";
    }
}

} // namespace auto_unit_target_test
