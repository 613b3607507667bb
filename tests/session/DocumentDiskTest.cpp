#include "session/file/HtmlReport.h"
#include "session/file/SessionCsv.h"

#include "core/Utf8.h"
#include "tests/session/DocumentFixtures.h"
#include "tests/session/RefusedSave.h"

#include <gtest/gtest.h>

// The suite compiles several test files as one: this file's own names stay in a namespace of its own.
namespace document_disk_test
{

//==============================================================================
// The report and the table are refused by a full or read-only disk the way the session file is:
// false, their own message, the old file as it was and nothing left beside it.

namespace
{
    constexpr juce::int64 writtenAtMillis = 1741912013042;

    std::function<std::string (const juce::File&)> holds (const std::string& bytes)
    {
        return [bytes] (const juce::File& f) { return documentfixtures::bytesOf (f) == bytes ? std::string() : "other bytes"; };
    }

    // Dated, so that every save writes the same bytes; about 12 KB of notes, below the buffer.
    Session::Data reportRecord()
    {
        Session::Data d;
        d.createdAt = "2025-03-14T09:26:53.042+09:00";
        d.notes = juce::String::repeatedString (u8 ("메모 한 줄입니다.\n"), 500);
        return d;
    }

    refusedsave::Document htmlReport()
    {
        refusedsave::Document doc;
        doc.fileName = "report.html";
        doc.save = [] (const juce::File& target, juce::String& error) { return Session::writeHtmlReport (reportRecord(), target, {}, error); };
        doc.newBytes = Session::htmlReportText (reportRecord(), {}, juce::Time (writtenAtMillis));
        doc.refusal = u8 ("리포트를 저장할 수 없습니다. 경로와 쓰기 권한을 확인하세요.");
        doc.fullDiskRefusal = u8 ("디스크 공간이 부족해 리포트를 저장할 수 없습니다. 공간을 비우거나 다른 위치에 저장하세요.");
        doc.readsBack = holds (doc.newBytes);
        return doc;
    }

    // About 12 KB of distortion rows.
    Session::Data csvRecord()
    {
        Session::Data d;
        d.distortion.result.valid = true;

        for (int i = 0; i < 600; ++i)
        {
            d.distortion.result.freqs.push_back (20.0f + static_cast<float> (i));
            d.distortion.result.thdPct.push_back (1.0f);
            d.distortion.result.rubBuzzPct.push_back (0.5f);
        }

        return d;
    }

    refusedsave::Document csvTable()
    {
        refusedsave::Document doc;
        doc.fileName = "ZEL.csv";
        doc.save = [] (const juce::File& target, juce::String& error) { return Session::writeCsv (csvRecord(), target, error); };
        doc.newBytes = Session::csvText (csvRecord());
        doc.refusal = u8 ("CSV를 저장할 수 없습니다.");
        doc.fullDiskRefusal = u8 ("디스크 공간이 부족해 CSV를 저장할 수 없습니다. 공간을 비우거나 다른 위치에 저장하세요.");
        doc.readsBack = holds (doc.newBytes);
        return doc;
    }
}

TEST (DocumentDisk, ARefusedReportLeavesTheOldFileAndNoTemporaryFile)
{
    if (refusedsave::expectBothRefusals (htmlReport) == refusedsave::Outcome::noNamespace)
        GTEST_SKIP() << "no user namespace for a normal user on this system; root runs this test";
}

TEST (DocumentDisk, ARefusedTableLeavesTheOldFileAndNoTemporaryFile)
{
    if (refusedsave::expectBothRefusals (csvTable) == refusedsave::Outcome::noNamespace)
        GTEST_SKIP() << "no user namespace for a normal user on this system; root runs this test";
}

} // namespace document_disk_test
