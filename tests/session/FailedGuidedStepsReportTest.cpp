#include "session/file/HtmlReport.h"
#include "session/file/ReportPages.h"
#include "session/file/SessionCsv.h"
#include "session/file/TextDocument.h"
#include "core/Utf8.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

// The suite compiles several test files as one: this file's own names stay in a namespace of its own.
namespace FailedGuidedStepsReportTest_test
{

// The reports list the required guided steps whose last check failed (a step postponed with
// "나중에 (필수 단계)" and never passed), and only those: a warning, an optional step's failure and
// a record that does not know its steps' titles list nothing.


namespace
{
    // A snapshot's progress: entries in step order, as the program writes them.
    Session::Data withProgress (std::vector<Session::AutoStepState> states)
    {
        Session::Data d;
        d.autoProgress.step = static_cast<int> (states.size()) - 1;
        d.autoProgress.states = std::move (states);
        return d;
    }

    Session::Data postponedPolarity()
    {
        return withProgress ({ { "prep", 0, u8 ("시작 전 — DSP를 백지 상태로"), true },
                               { "device", 1, u8 ("마이크와 인터페이스 선택"), true },
                               { "noise", 2, u8 ("차 안 소음 확인"), false },
                               { "polarity", 2, u8 ("채널별 극성 확인"), true },
                               { "levelmatch", 3, u8 ("채널별 레벨 측정과 매칭"), true } });
    }

    // The sheet rows' first cells, in order.
    juce::StringArray sheetTexts (const Session::Data& d)
    {
        juce::StringArray texts;
        for (const auto& row : ReportPages::buildSheetRows (d, ReportPages::buildModel (d)))
            texts.add (row.cells[0]);
        return texts;
    }
}

TEST (FailedGuidedStepsReport, HtmlCsvAndPdfListTheRequiredStepsLeftFailed)
{
    const auto d = postponedPolarity();
    EXPECT_EQ (Session::failedRequiredSteps (d.autoProgress), juce::StringArray (u8 ("4. 채널별 극성 확인")));

    const auto html = juce::String::fromUTF8 (Session::htmlReportText (d, {}, juce::Time (2026, 0, 1, 12, 0)).c_str());
    EXPECT_TRUE (html.contains (u8 ("<h2>AUTO 점검</h2>\r\n<p class=\"bad\">통과하지 못한 필수 단계가 있습니다. 고친 뒤 다시 확인하세요.</p>\r\n"
                                    "<ul>\r\n<li>4. 채널별 극성 확인</li>\r\n</ul>\r\n")))
        << html;
    EXPECT_FALSE (html.contains (u8 ("차 안 소음 확인"))) << "an optional step is not listed";

    const auto csv = Session::csvText (d);
    EXPECT_TRUE (juce::String::fromUTF8 (csv.c_str()).endsWith (u8 ("\r\n\r\nAUTO 필수 단계,판정\r\n\"4. 채널별 극성 확인\",실패\r\n")))
        << csv;

    // The report pages: the section before the DSP sheet, with the sheet itself following when
    // there are channels; the pages count the rows.
    EXPECT_EQ (sheetTexts (d), juce::StringArray (u8 ("AUTO 점검 — 통과하지 못한 필수 단계"), u8 ("4. 채널별 극성 확인")));
    EXPECT_EQ (ReportPages::pageCount (d, {}), 2);

    auto withChannel = d;
    Session::Measurement m;
    m.id = "fl_tw";
    m.name = u8 ("프론트 좌측 트위터");
    withChannel.channels.push_back (m);
    const auto texts = sheetTexts (withChannel);
    ASSERT_GE (texts.size(), 3);
    EXPECT_EQ (texts[1], u8 ("4. 채널별 극성 확인"));
    EXPECT_EQ (texts[2], u8 ("DSP 입력 시트"));
}

TEST (FailedGuidedStepsReport, NothingIsListedWithoutARequiredFailureTheReportKnows)
{
    struct Case
    {
        const char* what;
        Session::Data data;
    };

    const Case cases[] = {
        { "no progress", Session::Data {} },
        { "warnings and an optional failure", withProgress ({ { "device", 1, u8 ("마이크와 인터페이스 선택"), true },
                                                              { "noise", 2, u8 ("차 안 소음 확인"), false } }) },
        { "read from a file: keys and states only", withProgress ({ { "polarity", 2 } }) },
    };

    const auto empty = Session::Data {};
    const auto plainHtml = Session::htmlReportText (empty, {}, juce::Time (2026, 0, 1, 12, 0));

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        EXPECT_TRUE (Session::failedRequiredSteps (c.data.autoProgress).isEmpty());
        EXPECT_EQ (Session::htmlReportText (c.data, {}, juce::Time (2026, 0, 1, 12, 0)), plainHtml);
        EXPECT_EQ (Session::csvText (c.data), Session::csvText (empty));
        EXPECT_TRUE (sheetTexts (c.data).isEmpty());
        EXPECT_EQ (ReportPages::pageCount (c.data, {}), 1);
    }
}

} // namespace FailedGuidedStepsReportTest_test
