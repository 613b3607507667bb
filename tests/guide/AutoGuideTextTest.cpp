/*
 * Holds the guide texts of the AUTO steps to their content, their layout and their language. The
 * first test looks up each row of the needs table by key and searches that step's text for the
 * listed pieces; the other two walk AutoFlow::steps() directly and need no table. Failures are
 * mostly EXPECTs under a SCOPED_TRACE of the step's key, so one run reports the broken texts
 * together.
 */
#include "guide/flow/AutoFlow.h"

#include "core/Utf8.h"
#include "tests/support/LatinWords.h"

#include <gtest/gtest.h>

// What each guide text must hold for the installer to act on it: the numbers, units and names of
// the steps' instructions. A text rewritten without one of them fails here.

namespace
{
    struct Needs
    {
        // Must equal the step's key exactly, since AutoFlow::indexOf finds the step by it.
        const char* key;
        std::vector<const char*> pieces;
    };

    // One row per step: a step added to the flow needs a row here as well, or the size check below
    // stops the test. Pieces are matched literally, so spacing, quotes and signs such as "−" have
    // to be typed as the guide has them.
    const Needs needs[] {
        { "prep", { "EQ", "0 ms", "게인", "자동", "HPF", "저장" } },
        { "device", { "JACK", "ALSA", "512", "1024", "48 kHz", "48 V", "노트북" } },
        { "reflevel", { "-20 dBFS", "20 dB", "1 kHz", "94 dB SPL", "UMIK-1", "상대" } },
        { "noise", { "40 dB(A)", "50 dB(A)", "60 dB(A)", "A 가중", "'시작'", "지하 주차장" } },
        { "channels", { "3웨이", "트위터", "미드레인지", "미드우퍼", "서브우퍼", "종이" } },
        { "xover", { "2.5~3.5 kHz", "LR 24 dB/oct", "300~500 Hz", "60~80 Hz", "LR 24", "★", "DSP" } },
        { "mic_near", { "30 cm", "돔", "스탠드" } },
        { "polarity", { "반전", "180°", "판정 불가", "+/−" } },
        { "unitcheck", { "THD", "Rub & Buzz", "HPF", "슬로프" } },
        { "mic_seat", { "헤드레스트", "천장", "★", "cm" } },
        { "levelmatch", { "★", "내리고", "헤드룸" } },
        { "chtarget", { "\"핑크노이즈 재생\"", "1초", "85점", "100 Hz", "+3 dB", "출력 칸" } },
        { "timealign", { "0", "핑크노이즈", "※", "EQ" } },
        { "chcenter", { "매치드 필터", "트위터, 미드레인지, 미드우퍼, 우퍼", "다섯째" } },
        { "xoversum", { "서브우퍼 ↔ 미드우퍼", "극성", "※" } },
        { "leftright", { "3 dB", "1/6 옥타브", "6 dB", "(1)", "(2)", "(3)" } },
        { "eq", { "\"목표 곡선\"", "\"자동 추천\"", "\"실시간 보정에 적용\"", "\"실시간 보정\"", "+3 dB", "Q" } },
        { "listen", { "핑크노이즈", "\"실시간 보정\"", "DSP" } },
        { "verify", { "\"전 대역\"", "\"차 전체\"", "\"저장 · 리포트\"", "PDF" } },
    };
}

TEST (AutoGuideTexts, HoldWhatTheInstallerActsOn)
{
    // Equal sizes plus a successful lookup per row cover the whole flow only while no key is
    // listed twice here.
    ASSERT_EQ (std::size (needs), AutoFlow::steps().size());
    for (const auto& n : needs)
    {
        SCOPED_TRACE (n.key);
        const auto index = AutoFlow::indexOf (n.key);
        // An assertion, not an expectation: -1 cast to size_t below would index far outside the
        // table.
        ASSERT_GE (index, 0);
        const auto guide = u8 (AutoFlow::steps()[static_cast<size_t> (index)].guide);
        for (auto* piece : n.pieces)
            EXPECT_TRUE (guide.contains (u8 (piece))) << piece;
    }
}

TEST (AutoGuideTexts, AreParagraphsAndBulletsOnly)
{
    // Paragraphs are separated by one blank line; a line that is a bullet starts with "· ".
    for (const auto& step : AutoFlow::steps())
    {
        SCOPED_TRACE (step.key);
        const auto guide = u8 (step.guide);
        EXPECT_FALSE (guide.contains ("\n\n\n"));
        EXPECT_FALSE (guide.startsWith ("\n") || guide.endsWith ("\n"));
        // Looked for in the whole text, because fromLines also splits at a carriage return and
        // would hide it from the line checks.
        EXPECT_FALSE (guide.contains ("\r"));
        for (const auto& line : juce::StringArray::fromLines (guide))
        {
            EXPECT_FALSE (line.startsWith (" ") || line.startsWith ("-") || line.startsWith (u8 ("•"))) << line;
            if (line.startsWith (u8 ("·")))
            {
                // "·" alone is not enough: "·text" enters this branch and fails for the missing
                // space.
                EXPECT_TRUE (line.startsWith (u8 ("· "))) << line;
            }
        }
    }
}

// What a step says is Korean beside the installer's own names: the screens by their labels, never
// an English name.
TEST (AutoGuideTexts, SpeakKoreanBesideTheInstallersOwnNames)
{
    for (const auto& step : AutoFlow::steps())
    {
        SCOPED_TRACE (step.key);
        EXPECT_EQ (latinwords::unexplainedWords (u8 (step.title)), juce::StringArray()) << step.title;
        for (const auto& line : juce::StringArray::fromLines (u8 (step.guide)))
            EXPECT_EQ (latinwords::unexplainedWords (line), juce::StringArray()) << line;
    }

    // Both ends of the closing message: no states recorded, and a Fail for each step.
    for (const auto& states : { std::vector<int> {}, std::vector<int> (AutoFlow::steps().size(), AutoFlow::Verdict::Fail) })
        EXPECT_EQ (latinwords::unexplainedWords (AutoFlow::completionMessage (states)), juce::StringArray());
}
