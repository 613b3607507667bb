/*
 * Pins the step table to a written-out copy, then tests the key lookup, the default verdict and
 * the two figures the checks compute from takes: the band level and the delay spread. The copy
 * leaves out the guide texts, which only have to exist here. Changing a step's order, key or flags
 * means changing expectedSteps with it. The numeric tests use small synthetic takes whose results
 * can be worked out by hand.
 */
#include "guide/flow/AutoFlow.h"

#include "core/Utf8.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace
{
    // The expected fields of one step. An empty screen means the step names none, while back is
    // null where the step has no such key; in this table only "unitcheck" has one.
    struct Row
    {
        const char* key;
        const char* title;
        const char* screen;
        bool required;
        int check;
        int figure;
        bool showFigure;
        const char* back;
    };

    // The sequence the installer walks, as the guide window, the step list and the saved progress
    // rely on it.
    const Row expectedSteps[] {
        { "prep", "시작 전 — DSP를 백지 상태로", "", true, 12, 0, false, nullptr },
        { "device", "마이크와 인터페이스 선택", "device", true, 1, 0, true, nullptr },
        { "reflevel", "기준 레벨 정하기", "reflevel", true, 3, 3, true, nullptr },
        { "noise", "차 안 소음 확인", "soundmeter", false, 2, 3, false, nullptr },
        { "channels", "시스템 구성 선택", "channels", true, 4, 2, false, nullptr },
        { "xover", "크로스오버 먼저 걸기", "xover", true, 5, 5, true, nullptr },
        { "mic_near", "마이크를 유닛 앞으로", "", false, 0, 7, true, nullptr },
        { "polarity", "채널별 극성 확인", "sweep", true, 6, 6, false, nullptr },
        { "unitcheck", "유닛별 소리 확인", "distortion", true, 11, 5, false, "xover" },
        { "mic_seat", "마이크를 청취 위치로", "", false, 0, 2, true, nullptr },
        { "levelmatch", "채널별 레벨 측정과 매칭", "levelmatch", true, 8, 3, false, nullptr },
        { "chtarget", "채널별 목표 맞추기", "channel_target", false, 10, 4, true, nullptr },
        { "timealign", "타임 얼라인먼트", "sweep", true, 7, 6, true, nullptr },
        { "chcenter", "채널별 좌우 센터 확인", "channelcenter", false, 0, 6, true, nullptr },
        { "xoversum", "크로스오버 합 확인", "xoveralign", false, 0, 5, true, nullptr },
        { "leftright", "좌/우 비교", "rta", false, 9, 4, true, nullptr },
        { "eq", "EQ 보정", "eq_recommend", true, 0, 4, false, nullptr },
        { "listen", "핑크노이즈로 청감 확인", "liveeq", false, 0, 4, false, nullptr },
        { "verify", "최종 검증과 리포트", "session", false, 0, 1, false, nullptr },
    };

    // Compares contents instead of the addresses EXPECT_EQ would compare for const char*, and
    // gives null a text of its own so that it differs from an empty string.
    juce::String text (const char* s) { return s == nullptr ? juce::String ("<null>") : u8 (s); }
}

TEST (AutoStepTable, HoldsTheNineteenStepsInOrderAsOneObject)
{
    const auto& table = AutoFlow::steps();
    // The same object on each call, so callers may keep references to a step.
    EXPECT_EQ (&table, &AutoFlow::steps());
    // Stops here on a different size, since the loop indexes expectedSteps by the table's length.
    ASSERT_EQ (table.size(), std::size (expectedSteps));

    for (size_t i = 0; i < table.size(); ++i)
    {
        const auto& s = table[i];
        const auto& e = expectedSteps[i];
        SCOPED_TRACE (e.key);
        EXPECT_EQ (text (s.key), text (e.key));
        EXPECT_EQ (text (s.title), text (e.title));
        // Steps without a screen carry "", not null, so code may read the field without a null
        // test.
        ASSERT_NE (s.screen, nullptr);
        EXPECT_EQ (text (s.screen), text (e.screen));
        ASSERT_NE (s.guide, nullptr);
        EXPECT_EQ (s.required, e.required);
        EXPECT_EQ (s.check, e.check);
        EXPECT_EQ (s.figure, e.figure);
        EXPECT_EQ (s.showFigure, e.showFigure);
        EXPECT_EQ (text (s.back), text (e.back));
        // As each key has to lead back to its own index, this also proves that no two steps share
        // a key.
        EXPECT_EQ (AutoFlow::indexOf (s.key), static_cast<int> (i));
    }
}

TEST (AutoStepTable, FindsStepsByExactKeyOnly)
{
    // Neither case nor a trailing space is forgiven, and an empty key finds nothing even though
    // some steps have an empty screen.
    const std::pair<const char*, int> cases[] {
        { "prep", 0 }, { "verify", 18 }, { "xover", 5 }, { "", -1 }, { "XOVER", -1 }, { "Prep", -1 }, { "xover ", -1 }, { "unknown", -1 },
    };
    for (const auto& [key, index] : cases)
        EXPECT_EQ (AutoFlow::indexOf (key), index) << key;
}

TEST (AutoStepTable, DefaultVerdictIsUnknownAndEmpty)
{
    const AutoFlow::Verdict v;
    // The number itself is fixed because states also travel as plain ints, as in the vector that
    // completionMessage takes.
    EXPECT_EQ (static_cast<int> (v.state), 3);
    EXPECT_TRUE (v.headline.isEmpty());
    EXPECT_TRUE (v.lines.isEmpty());
}

//==================================================================================================
// The level a check compares: 200 Hz .. 4 kHz of the curve, power mean, at the take's true level.

namespace
{
    // A flat 0 dB curve with the given bins and rate; std::nullopt makes a take that carries no
    // level.
    Session::Measurement curve (size_t bins, double rate, std::optional<float> levelDb = 0.0f)
    {
        Session::Measurement m;
        m.magDb.assign (bins, 0.0f);
        m.sampleRate = rate;
        m.levelDb = levelDb;
        return m;
    }
}

TEST (AutoBandLevel, IsThePowerMeanOfBins68To1365PlusTheTakesLevel)
{
    // 8193 bins at 48 kHz: 2.9296875 Hz a bin. Two levels inside the band, a loud region outside it
    // on either side that must not count.
    auto m = curve (8193, 48000.0, 5.0f);
    // 200 / 2.93 = 68.3 and 4000 / 2.93 = 1365.3 give the band's ends, bins 68 and 1365, both
    // included.
    for (size_t i = 0; i < m.magDb.size(); ++i)
        m.magDb[i] = i < 68 || i > 1365 ? 30.0f : (i < 700 ? -10.0f : -20.0f);

    // A value no correct result comes near, so an output left unwritten cannot pass.
    float level = 123.0f;
    ASSERT_TRUE (AutoFlow::bandLevel (m, level));
    // 632 bins (68 to 699) at -10 dB have power 0.1 and 666 bins (700 to 1365) at -20 dB have
    // 0.01. The mean over 1298 bins is 0.0538, or -12.69 dB, and the take's 5 dB bring it to
    // -7.69. Averaging the decibels instead would give a lower figure.
    const double expected = 10.0 * std::log10 ((632 * 0.1 + 666 * 0.01) / 1298.0) + 5.0;
    EXPECT_NEAR (level, expected, 1e-4);

    // One bin either side of the band moved into it would shift the mean by far more than that.
    m.magDb[67] = -10.0f;
    m.magDb[1366] = -20.0f;
    ASSERT_TRUE (AutoFlow::bandLevel (m, level));
    EXPECT_NEAR (level, expected, 1e-4);
}

TEST (AutoBandLevel, FailsWhereNoLevelCanBeComputedAndLeavesTheLevelAlone)
{
    // NaN needs a case of its own: comparisons such as rate <= 0 are false for it, so a test for
    // positive rates written that way lets it through.
    const std::pair<const char*, Session::Measurement> cases[] {
        { "7 bins", curve (7, 48000.0) },
        { "rate 0", curve (8193, 0.0) },
        { "negative rate", curve (8193, -48000.0) },
        { "rate NaN", curve (8193, std::numeric_limits<double>::quiet_NaN()) },
        { "rate infinite", curve (8193, std::numeric_limits<double>::infinity()) },
        { "8 bins at 48 kHz: 200 Hz and 4 kHz in one bin", curve (8, 48000.0) },
        { "no level of its own (older file)", curve (8193, 48000.0, std::nullopt) },
    };
    for (const auto& [what, m] : cases)
    {
        // Set anew for each case, to show that a failed call leaves the caller's variable
        // untouched.
        float level = 42.0f;
        EXPECT_FALSE (AutoFlow::bandLevel (m, level)) << what;
        EXPECT_EQ (level, 42.0f) << what;
    }
}

TEST (AutoDelaySpread, IsLargestMinusSmallestOfTwoOrMore)
{
    const auto take = [] (float ms)
    {
        Session::Measurement m;
        m.delayMs = ms;
        return m;
    };
    // The extremes are neither first nor last in order: 1.55 - 0.95 = 0.60, within a tolerance
    // because these values are not exact in float.
    EXPECT_NEAR (AutoFlow::delaySpread ({ take (1.20f), take (0.95f), take (1.55f) }), 0.60f, 1e-6f);
    // One take, or none, has nothing to be compared with, so the spread is 0.
    EXPECT_EQ (AutoFlow::delaySpread ({ take (1.20f) }), 0.0f);
    EXPECT_EQ (AutoFlow::delaySpread ({}), 0.0f);
    // Negative times count by value, not by size: -2.0 - (-3.5) = 1.5, exact in float.
    EXPECT_EQ (AutoFlow::delaySpread ({ take (-2.0f), take (-3.5f) }), 1.5f);
}
