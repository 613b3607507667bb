/*
 * Checks the text that names and describes a session: file names built from a title and one fixed
 * time, then the summary lines for saving and loading. The expected strings are written out whole,
 * so a changed space or separator fails a case. The tests only compare paths and never write a
 * file.
 */
#include "session/ReportNames.h"
#include "session/SessionSummary.h"
#include "tests/session/ReportFixtures.h"
#include "tests/support/UiTestSupport.h"

#include <gtest/gtest.h>

using testsupport::u8;

namespace
{
    // juce::Time counts months from 0, so 2 is March and the names read 20250314; the seconds and
    // milliseconds show up in no name.
    const juce::Time morning (2025, 2, 14, 9, 26, 53, 42, true);   // 14 March 2025, 09:26 local
}

TEST (ReportNames, TitlesBecomePlainNamesInTheFolder)
{
    struct Case { juce::String title, stem, session; };
    const Case cases[] = {
        { "", "ZEL report 20250314", "ZEL measurement 20250314-0926.zel" },
        { u8 ("김 고객 시공 후"), u8 ("김 고객 시공 후 20250314"), u8 ("김 고객 시공 후 20250314-0926.zel") },
        { "a/b", "a_b 20250314", "a_b 20250314-0926.zel" },
        { "../../x", ".._.._x 20250314", ".._.._x 20250314-0926.zel" },
        { "tab\there\nline", "tab_here_line 20250314", "tab_here_line 20250314-0926.zel" },
        { "Kim, 09:30 $(x) \"q\"", "Kim, 09:30 $(x) \"q\" 20250314", "Kim, 09:30 $(x) \"q\" 20250314-0926.zel" },
    };
    // A title must not steer the file elsewhere: with its slashes kept, "../../x" would climb from
    // /home/user/Documents to /home. With each slash turned into an underscore, the name stays a
    // single path component and its parent is still the folder.
    const auto folder = juce::File ("/home/user/Documents");
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.title);
        EXPECT_EQ (ReportNames::reportStem (c.title, morning), c.stem);
        EXPECT_EQ (ReportNames::sessionFileName (c.title, morning), c.session);
        EXPECT_EQ (folder.getChildFile (ReportNames::reportStem (c.title, morning) + ".pdf").getParentDirectory(), folder);
        EXPECT_EQ (folder.getChildFile (ReportNames::sessionFileName (c.title, morning)).getParentDirectory(), folder);
    }
}

TEST (ReportNames, TheActionsExtensionIsAppendedOrReplacedButKeptInOtherCase)
{
    // The dot in the folder a.b is no extension of the file, so .pdf is appended there.
    const std::pair<const char*, const char*> cases[] = {
        { "/t/report", "/t/report.pdf" },       { "/t/report.txt", "/t/report.pdf" },
        { "/t/report.PDF", "/t/report.PDF" },   { "/t/report.pdf", "/t/report.pdf" },
        { "/t/a.b/report", "/t/a.b/report.pdf" },
    };
    for (const auto& [chosen, expected] : cases)
        EXPECT_EQ (ReportNames::withExtension (juce::File (chosen), "pdf").getFullPathName(), juce::String (expected)) << chosen;
}

TEST (SessionSummary, ChannelLineListsSixNamesThenTheRest)
{
    const std::pair<int, const char*> cases[] = {
        { 0, "· 측정된 채널: 0개" },
        { 6, "· 측정된 채널: 6개  (CH1, CH2, CH3, CH4, CH5, CH6)" },
        { 8, "· 측정된 채널: 8개  (CH1, CH2, CH3, CH4, CH5, CH6 외 2)" },
    };
    // Index 0 is the heading and 1 the channel line; eight channels give six names and 8 - 6 = 2
    // left over.
    for (const auto& [n, line] : cases)
        EXPECT_EQ (juce::StringArray::fromLines (SessionSummary::text (reportfixtures::withChannels (n)))[1], u8 (line)) << n;
}

TEST (SessionSummary, WholeTextAndTheReferenceLine)
{
    Session::Data d;
    d.outputRefDBFS = -20.0f;
    EXPECT_EQ (SessionSummary::text (d), u8 ("저장 대상\n· 측정된 채널: 0개\n· 왜율 측정: 없음\n· 실내 음향: 없음\n"
                                             "· 측정 기준: 출력 -20.0 dBFS · 마이크 보정 없음"));

    d.micCalibrated = true;
    // 94.25 is exact in binary, a true tie at one decimal; the text must round it up to 94.3, not
    // to the even 94.2.
    d.micCalOffset = 94.25f;
    d.distortion.result.valid = true;
    d.acoustics.valid = true;
    const auto lines = juce::StringArray::fromLines (SessionSummary::text (d));
    EXPECT_EQ (lines[2], u8 ("· 왜율 측정: 있음"));
    EXPECT_EQ (lines[3], u8 ("· 실내 음향: 있음"));
    EXPECT_EQ (lines[4], u8 ("· 측정 기준: 출력 -20.0 dBFS · 마이크 보정 94.3 dB"));
}

TEST (SessionSummary, LoadedTextCarriesTheDateAsStoredAndTheFormatOneNote)
{
    auto d = reportfixtures::withChannels (2);
    const juce::File file ("/t/work/run.zel");
    const auto base = u8 ("불러왔습니다: run.zel   측정 채널 2개   (측정일 2024-05-01T13:45:10.000+09:00)");
    d.loadedFormat = 2;
    EXPECT_EQ (SessionSummary::loadedText (d, file), base);
    d.loadedFormat = 1;
    EXPECT_EQ (SessionSummary::loadedText (d, file), base + u8 ("   · 1.x 파일: 보정 설정이 없어 이 측정을 '보정 전'으로 둡니다"));
    d.loadedFormat = 2;
    d.createdAt = {};
    EXPECT_TRUE (SessionSummary::loadedText (d, file).endsWith (u8 ("   (측정일 )")));
}
