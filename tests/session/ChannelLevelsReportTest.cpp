// Each channel's level and the gain to enter into the DSP, as the reports and the DSP input sheet
// list them beside the delay: counted once (ChannelLevels), taken from the session model's takes,
// kept by the session file, and "--" (an empty CSV cell) for a take that carries no level.

#include "core/MicCalibration.h"
#include "core/ReferenceLevels.h"
#include "core/Utf8.h"
#include "session/document/SessionDocument.h"
#include "session/file/HtmlReport.h"
#include "session/file/SessionCsv.h"
#include "session/file/SessionFile.h"
#include "session/model/ChannelLevels.h"
#include "session/model/SessionModel.h"
#include "tests/session/ReportFixtures.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <optional>

// The suite compiles several test files as one: this file's own names stay in a namespace of its own.
namespace channel_levels_report_test
{

namespace
{

    // A take whose curve reads 0 dB across the band, so that its band level is its levelDb exactly;
    // none given: a take of an older file, which carries no level.
    Session::Measurement take (const char* id, const char* name, std::optional<float> levelDb)
    {
        Session::Measurement m;
        m.id = id;
        m.name = name;
        m.magDb.assign (1025, 0.0f);
        m.phaseDeg.assign (1025, 0.0f);
        m.ir.assign (64, 0.0f);
        m.sampleRate = 48000.0;
        m.delayMs = 1.0f;
        m.snrDb = 30.0f;
        m.levelDb = levelDb;
        return m;
    }

    std::string str (const juce::String& s) { return s.toStdString(); }

    const ReportPages::SheetRow* sheetRowOf (const std::vector<ReportPages::SheetRow>& rows, const juce::String& name)
    {
        for (const auto& r : rows)
            if (r.kind == ReportPages::RowKind::TableRow && r.cells[0] == name)
                return &r;

        return nullptr;
    }
}

TEST (ChannelLevels, TheQuietestStaysAndEveryOtherComesDownToIt)
{
    using Levels = std::vector<std::optional<float>>;
    const struct
    {
        const char* what;
        Levels levels;
        std::vector<const char*> above, gains;
    } cases[] = {
        { "three levels", { 33.0f, 30.0f, 30.2f }, { "+3.0 dB", "0.0 dB", "+0.2 dB" }, { "-3.0 dB", "그대로 (기준)", "그대로 (기준)" } },
        { "half a decibel is a change", { 30.5f, 30.0f }, { "+0.5 dB", "0.0 dB" }, { "-0.5 dB", "그대로 (기준)" } },
        { "a quarter is none", { 30.25f, 30.0f }, { "+0.3 dB", "0.0 dB" }, { "그대로 (기준)", "그대로 (기준)" } },
        { "a take without a level", { 36.0f, std::nullopt, 30.0f }, { "+6.0 dB", "--", "0.0 dB" }, { "-6.0 dB", "--", "그대로 (기준)" } },
        { "one level matches nothing", { 30.0f, std::nullopt }, { "--", "--" }, { "--", "--" } },
        { "no take", {}, {}, {} },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto entries = ChannelLevels::entriesFor (c.levels);
        ASSERT_EQ (entries.size(), c.levels.size());

        for (size_t i = 0; i < entries.size(); ++i)
        {
            EXPECT_EQ (ChannelLevels::aboveQuietestText (entries[i].aboveQuietestDb), u8 (c.above[i])) << i;
            EXPECT_EQ (ChannelLevels::gainText (entries[i].gainDb), u8 (c.gains[i])) << i;
        }
    }
}

TEST (ChannelLevels, TheBandLevelIsThePowerMeanOverTwoHundredHertzToFourKilohertzPlusTheTakesLevel)
{
    // Half the band at 0 dB and half at -100 dB: the power mean is half the power, -3.01 dB.
    auto m = take ("fl", "FL", 40.0f);
    const double binHz = 24000.0 / 1024.0;
    const auto lo = static_cast<size_t> (200.0 / binHz), hi = static_cast<size_t> (4000.0 / binHz);
    const auto mid = lo + (hi - lo + 1) / 2;

    for (size_t i = mid; i <= hi; ++i)
        m.magDb[i] = -100.0f;

    const double share = static_cast<double> (mid - lo) / static_cast<double> (hi - lo + 1);
    ASSERT_TRUE (ChannelLevels::bandLevel (m).has_value());
    EXPECT_NEAR (*ChannelLevels::bandLevel (m), 40.0 + 10.0 * std::log10 (share), 1e-3);

    // Outside the band nothing counts.
    m.magDb[lo - 1] = 50.0f;
    m.magDb[hi + 1] = 50.0f;
    EXPECT_NEAR (*ChannelLevels::bandLevel (m), 40.0 + 10.0 * std::log10 (share), 1e-3);

    const struct { const char* what; std::function<void (Session::Measurement&)> spoil; } none[] = {
        { "no level", [] (Session::Measurement& t) { t.levelDb.reset(); } },
        { "seven bins", [] (Session::Measurement& t) { t.magDb.resize (7); } },
        { "no rate", [] (Session::Measurement& t) { t.sampleRate = 0.0; } },
        { "a rate that is no number", [] (Session::Measurement& t) { t.sampleRate = std::nan (""); } },
    };

    for (const auto& c : none)
    {
        auto t = take ("fl", "FL", 40.0f);
        c.spoil (t);
        EXPECT_FALSE (ChannelLevels::bandLevel (t).has_value()) << c.what;
    }
}

// From the model's takes through the snapshot to the HTML report, the CSV table, the report pages
// and the DSP input sheet; the session file keeps the levels, so a loaded session lists the same.
TEST (ChannelLevelsReport, EveryDocumentListsTheLevelAndTheGainBesideTheDelay)
{
    SessionModel model;
    model.setResults ({ take ("fl", "FL", 33.0f), take ("fr", "FR", 30.0f), take ("rl", "RL", std::nullopt), take ("sub", "SUB", 30.2f) });
    auto data = Session::snapshot (model, ReferenceLevels::instance(), MicCalibration::instance());
    data.createdAt = "2024-05-01T13:45:10.000+09:00";
    ASSERT_EQ (data.channels.size(), 4u);

    const auto html = Session::htmlReportText (data, {}, juce::Time (0));
    const auto cells = [] (const char* name, const char* above, const char* gain)
    {
        return str (u8 ("<tr><td>") + name + u8 ("</td><td class=\"num\">1.00 ms</td><td class=\"num\">기준 (0)</td><td class=\"num\">") + u8 (above)
                    + "</td><td class=\"num\">" + u8 (gain) + "</td>");
    };
    EXPECT_NE (html.find (str (u8 ("<th>추가할 지연</th><th>레벨 차</th><th>DSP 게인</th><th>SNR</th>"))), std::string::npos);
    EXPECT_NE (html.find (cells ("FL", "+3.0 dB", "-3.0 dB")), std::string::npos);
    EXPECT_NE (html.find (cells ("FR", "0.0 dB", "그대로 (기준)")), std::string::npos);
    EXPECT_NE (html.find (cells ("RL", "--", "--")), std::string::npos) << "no level, and no 0 standing in for one";
    EXPECT_NE (html.find (cells ("SUB", "+0.2 dB", "그대로 (기준)")), std::string::npos);

    const auto csv = Session::csvText (data);
    const std::string csvRows = str (u8 ("채널,도달시간(ms),추가지연(ms),레벨차(dB),DSP게인(dB),SNR(dB),극성\r\n"
                                         "\"FL\",1.00,0.00,3.0,-3.0,30.0,정상\r\n"
                                         "\"FR\",1.00,0.00,0.0,0.0,30.0,정상\r\n"
                                         "\"RL\",1.00,0.00,,,30.0,정상\r\n"
                                         "\"SUB\",1.00,0.00,0.2,-0.2,30.0,정상\r\n"));
    EXPECT_EQ (csv, "\xEF\xBB\xBF" + csvRows);

    const auto page = reportfixtures::paintedPage (data, {}, 0, 150);
    EXPECT_TRUE (viewpictures::savePicture (page.image, "report-levels-page-1"));
    EXPECT_TRUE (reportfixtures::shows (page, u8 ("채널도달 시간추가할 지연레벨 차DSP 게인SNR극성")));
    EXPECT_TRUE (reportfixtures::shows (page, u8 ("FL1.00 ms기준 (0)+3.0 dB-3.0 dB30.0 dB정상")));
    EXPECT_TRUE (reportfixtures::shows (page, u8 ("RL1.00 ms기준 (0)----30.0 dB정상")));

    const auto rows = ReportPages::buildSheetRows (data, ReportPages::buildModel (data));
    const struct { const char* name; const char* gain; } sheet[] = { { "FL", "-3.0 dB" }, { "FR", "그대로 (기준)" }, { "RL", "--" }, { "SUB", "그대로 (기준)" } };

    for (const auto& c : sheet)
    {
        const auto* row = sheetRowOf (rows, c.name);
        ASSERT_NE (row, nullptr) << c.name;
        EXPECT_EQ (row->cells.joinIntoString ("|"), juce::String (c.name) + u8 ("|0 (기준)|0.0 cm|") + u8 (c.gain) + u8 ("|아니오|없음"));
    }

    testsupport::TempFolder folder;
    const auto file = folder.file ("levels.zel");
    juce::String error;
    ASSERT_TRUE (Session::save (data, file, error)) << error;
    Session::Data loaded;
    ASSERT_TRUE (Session::load (loaded, file, error)) << error;
    EXPECT_EQ (Session::csvText (loaded), Session::csvText (data));
}

} // namespace channel_levels_report_test
