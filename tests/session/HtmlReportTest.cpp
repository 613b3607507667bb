/*
 * Builds HTML reports from small hand-made session records and compares the text with literals,
 * mostly byte for byte. A record goes through reportOf, which renders it at a fixed moment and
 * time zone, then through lf, which turns CR LF into LF so that expectations can be plain
 * literals; between cuts out one section when the rest of the page is not at issue. The report is
 * rendered in memory except in the last test, which saves it in a temporary folder and also tries
 * a path whose folder is missing. Numbers in the records often sit on a rounding boundary, so a
 * change of rounding shows up as a failed comparison.
 */
#include "session/file/HtmlReport.h"

#include "core/Utf8.h"
#include "session/file/TextDocument.h"
#include "tests/session/DocumentFixtures.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <ctime>

// The suite compiles several test files as one: this file's own names stay in a namespace of its own.
namespace html_report_test
{

namespace
{
    using documentfixtures::channel;

    constexpr juce::int64 writtenAtMillis = 1741912013042;   // 2025-03-14 00:26:53 UTC, 09:26 in Seoul

    // The report's text with LF line ends, for expectations written as plain literals.
    std::string reportOf (const Session::Data& d, const Session::ChartImages& images = {})
    {
        // A record without a date prints the time of writing in local time, so the zone is pinned
        // for the call. In a POSIX TZ value the sign counts west of UTC: KST-9 is nine hours
        // ahead, which makes 00:26 UTC print as 09:26. tzset makes the C library take up the
        // changed variable.
        testsupport::ScopedEnv tz ("TZ", "KST-9");
        ::tzset();
        auto text = Session::htmlReportText (d, images, juce::Time (writtenAtMillis));
        ::tzset();
        return text;
    }

    // Drops a CR only when an LF follows, so a stray CR survives and fails the comparison. The
    // number of bytes removed therefore equals the number of CR LF pairs, which the first test
    // uses to check the line ends.
    std::string lf (std::string crlf)
    {
        std::string out;

        for (size_t i = 0; i < crlf.size(); ++i)
            if (! (crlf[i] == '\r' && i + 1 < crlf.size() && crlf[i + 1] == '\n'))
                out += crlf[i];

        return out;
    }

    // Two literals cannot be joined with +, as both are pointers; making the first one a
    // std::string lets the rest of the chain concatenate.
    std::string str (const char* utf8) { return utf8; }

    bool contains (const std::string& text, const std::string& part) { return text.find (part) != std::string::npos; }

    // The part of the text from `from` up to (not including) `to`, or up to the end.
    std::string between (const std::string& text, const std::string& from, const std::string& to)
    {
        // A missing start gives a text that names it instead of an empty string, so the failed
        // comparison tells which heading was not found.
        const auto start = text.find (from);

        if (start == std::string::npos)
            return "(missing: " + from + ")";

        // The search for the end starts behind the opening mark, so a mark that also matches
        // inside the opening, such as "<h2>" for both, does not end the section at once.
        const auto end = text.find (to, start + from.size());
        return text.substr (start, end == std::string::npos ? std::string::npos : end - start);
    }

    juce::Image solid (int w, int h, juce::Colour colour)
    {
        // The pixels are not cleared on creation (false), so the fill below has to cover the whole
        // image; otherwise the PNG bytes could differ between two images of the same size and
        // colour.
        juce::Image image (juce::Image::ARGB, w, h, false);
        image.clear (image.getBounds(), colour);
        return image;
    }

    const char* const head =
        "<!DOCTYPE html>\n<html lang=\"ko\"><head><meta charset=\"utf-8\">\n";

    // Written out in full with LF ends and compared as one block in the default-record test: a
    // change to the report's styles, even of a space, needs the same change here.
    const char* const styleSheet =
        "<style>\n"
        "body{font-family:-apple-system,'Malgun Gothic',sans-serif;color:#1d1d1f;margin:0;padding:32px;max-width:1000px;margin:0 auto;line-height:1.6}\n"
        "h1{font-size:24px;margin:0 0 4px}h2{font-size:17px;margin:28px 0 10px;border-bottom:2px solid #007AFF;padding-bottom:6px}\n"
        ".meta{color:#6e6e73;font-size:14px;margin-bottom:24px}\n"
        "table{border-collapse:collapse;width:100%;margin:10px 0;font-size:14px}\n"
        "th,td{border:1px solid #d2d2d7;padding:7px 10px;text-align:left}\n"
        "th{background:#f5f5f7;font-weight:600}\n"
        "td.num{text-align:right;font-variant-numeric:tabular-nums}\n"
        ".ok{color:#1e7b37;font-weight:600}.bad{color:#b23a2f;font-weight:600}.warn{color:#8a6100;font-weight:600}\n"
        "img{max-width:100%;border:1px solid #d2d2d7;border-radius:8px;margin:8px 0}\n"
        ".notes{background:#f5f5f7;border-radius:8px;padding:12px 16px;white-space:pre-wrap}\n"
        "@media print{body{padding:0} h2{break-after:avoid} img{break-inside:avoid}}\n"
        "</style></head><body>\n";

    // The opening of this paragraph, up to "margin-top", also serves the section tests as the end
    // mark for between. The note under the channel table starts with another style, so it stays
    // inside its section.
    const char* const footer =
        "<p style=\"margin-top:36px;color:#86868b;font-size:12px\">ZEL - Kelvora</p>\n</body></html>\n";
}

// With nothing filled in, the report falls back to its standard title, the time of writing and the
// one table of reference values; the channel, distortion, acoustics and notes sections are left
// out.
TEST (HtmlReport, TheDefaultRecordIsTheFrameAndTheReferenceTable)
{
    const auto text = reportOf (Session::Data {});

    EXPECT_EQ (text.substr (0, 3), "<!D") << "no byte-order mark";
    const auto lines = static_cast<size_t> (std::count (text.begin(), text.end(), '\n'));
    // Two lines of head, one title, thirteen of style sheet, two of heading and date, five of the
    // reference table and two of footer make 25.
    EXPECT_EQ (lines, 25u);
    EXPECT_EQ (text.size() - lf (text).size(), lines) << "every line ends in CR LF";
    EXPECT_EQ (text.substr (text.size() - 2), "\r\n");

    // The space before the closing div belongs to the text: the program's name is followed by a
    // space and the version, and this record has no version.
    const std::string expected = str (head)
        + "<title>ZEL 측정 리포트</title>\n" + styleSheet
        + "<h1>차량 오디오 측정 리포트</h1>\n"
        + "<div class=\"meta\">2025-03-14 09:26 &middot; ZEL </div>\n"
        + "<h2>측정 기준</h2>\n<table>\n"
        + "<tr><th>출력 기준</th><td>0.0 dBFS</td><th>목표 음압</th><td>0.0 dB SPL</td></tr>\n"
        + "<tr><th>입력 목표</th><td>0.0 dBFS</td><th>마이크 보정</th><td>없음</td></tr>\n</table>\n"
        + footer;
    EXPECT_EQ (lf (text), expected);
}

TEST (HtmlReport, JobFieldsAreEscapedWhereverTheyAppear)
{
    // The title, vehicle, engineer, calibration file and notes each carry characters that need
    // escaping, so a field written without it shows up in one of the lines below.
    Session::Data d;
    d.title = u8 ("<b>&\"x\"</b>");
    d.vehicle = u8 ("K5 '22");
    d.engineer = u8 ("김<민>");
    d.createdAt = "2024-05-01T13:45:10.000+09:00";
    d.app = "2.0.0";
    d.micCalibrated = true;
    // Exactly representable, hence a true tie at one decimal: it prints as -3.3, away from zero.
    // The -12.05f below is no tie, as the nearest float lies slightly beyond it, and prints as
    // -12.1.
    d.micCalOffset = -3.25f;
    d.micCalFile = u8 ("umik&1.txt");
    d.outputRefDBFS = -20.0f;
    d.targetSPL = 94.25f;
    d.inputTargetDBFS = -12.05f;
    // One bare LF and one CR LF: both must come out as a single CR LF in the raw text.
    d.notes = u8 ("첫 줄\n<둘째> 줄\r\n끝");

    const auto text = lf (reportOf (d));
    const std::string title = "&lt;b&gt;&amp;&quot;x&quot;&lt;/b&gt;";

    EXPECT_TRUE (contains (text, "<title>" + title + "</title>\n"));
    EXPECT_TRUE (contains (text, "<h1>" + title + "</h1>\n"));
    EXPECT_TRUE (contains (text, str ("<div class=\"meta\">K5 '22 &middot; 측정자 김&lt;민&gt; &middot; 2024-05-01T13:45:10.000+09:00 &middot; ZEL 2.0.0</div>\n")));
    EXPECT_TRUE (contains (text, str ("<tr><th>출력 기준</th><td>-20.0 dBFS</td><th>목표 음압</th><td>94.3 dB SPL</td></tr>\n")))
        << "94.25 is a binary tie: away from zero";
    EXPECT_TRUE (contains (text, str ("<tr><th>입력 목표</th><td>-12.1 dBFS</td><th>마이크 보정</th><td>-3.3 dB 오프셋 / umik&amp;1.txt</td></tr>\n")));
    EXPECT_TRUE (contains (text, str ("<h2>메모</h2>\n<div class=\"notes\">첫 줄\n&lt;둘째&gt; 줄\n끝</div>\n") + footer));

    const auto raw = reportOf (d);
    EXPECT_TRUE (contains (raw, str ("첫 줄\r\n&lt;둘째&gt; 줄\r\n끝"))) << "a typed CR LF is not doubled";
}

TEST (HtmlReport, ChannelRowsCountTheDelayToAddFromTheLatestArrival)
{
    Session::Data d;
    // The latest arrival, R at 3.456 ms, is the reference. The first channel needs 3.456 - 1.2 =
    // 2.256, printed as +2.26 ms. C is only 0.004 ms early, which would round to 0.00, so it is
    // shown as a reference too. No levels are set, hence the dashes in both level columns.
    d.channels = { channel ("앞 <L>", 1.2f, 42.25f), channel ("R", 3.456f, -3.0f), channel ("C", 3.452f) };
    d.channels.edit (0).polarityPositive = false;
    // An uncertain polarity gets its own wording and the warn class, whereas the certain but
    // negative one above is marked bad.
    d.channels.edit (2).polarityCertain = false;

    const auto text = lf (reportOf (d));
    const std::string expected = str ("<h2>채널별 측정 결과</h2>\n<table>\n")
        + "<tr><th>채널</th><th>도달 시간</th><th>추가할 지연</th><th>레벨 차</th><th>DSP 게인</th><th>SNR</th><th>극성</th></tr>\n"
        + "<tr><td>앞 &lt;L&gt;</td><td class=\"num\">1.20 ms</td><td class=\"num\">+2.26 ms</td><td class=\"num\">--</td><td class=\"num\">--</td><td class=\"num\">42.3 dB</td><td class=\"bad\">역상</td></tr>\n"
        + "<tr><td>R</td><td class=\"num\">3.46 ms</td><td class=\"num\">기준 (0)</td><td class=\"num\">--</td><td class=\"num\">--</td><td class=\"num\">-3.0 dB</td><td class=\"ok\">정상</td></tr>\n"
        + "<tr><td>C</td><td class=\"num\">3.45 ms</td><td class=\"num\">기준 (0)</td><td class=\"num\">--</td><td class=\"num\">--</td><td class=\"num\">30.0 dB</td><td class=\"warn\">판정 불가</td></tr>\n"
        + "</table>\n<p style=\"font-size:13px;color:#6e6e73\">‘추가할 지연’은 가장 늦게 도착하는 채널에 맞추기 위해 각 채널에 넣어야 할 DSP 지연값입니다. "
        + Session::levelNote().toStdString() + "</p>\n";
    EXPECT_EQ (between (text, "<h2>채널별", "<p style=\"margin-top"), expected);
}

TEST (HtmlReport, DistortionAndAcousticsSummaries)
{
    Session::Data d;
    auto& r = d.distortion.result;
    r.valid = true;
    r.freqs = { 100.0f, 1000.0f };   // the curves are not listed
    // 0.125 is a tie and prints as 0.13%, while 1250.7 Hz is shown in kHz with two decimals. The
    // Rub & Buzz figure is left unset, and the report then says that it lies below the measuring
    // limit instead of printing a zero.
    r.worstThdPct = 0.125f;
    r.worstThdHz = 1250.7f;
    r.noiseFloorPct = 0.0123f;
    auto& a = d.acoustics;
    a.valid = true;
    a.edtMs = 412.0f;
    a.t20Ms = 455.0f;
    // A zero time means that there is no result and prints as dashes; the other times turn from
    // milliseconds into seconds, 412 ms becoming 0.41 s.
    a.t30Ms = 0.0f;
    // The nearest float lies just under 3.05, so this prints as 3.0, while the exact tie -1.25
    // goes away from zero to -1.3.
    a.c50Db = 3.05f;
    a.c80Db = -1.25f;
    a.sti = 0.625f;
    a.bandCentres = { 62.5f, 125.0f, 1000.0f, 8000.0f };
    // Five times for four centres: the row prints each time it is given, so 999 ms appears as 1.00
    // in a cell that has no heading above it.
    a.bandT20Ms = { 510.0f, 480.0f, 400.0f, 350.0f, 999.0f };

    const auto text = lf (reportOf (d));
    EXPECT_EQ (between (text, str ("<h2>왜율"), str ("<h2>실내")),
               str ("<h2>왜율</h2>\n<table>\n<tr><th>최대 THD</th><td>0.13% @ 1.25 kHz</td><th>Rub &amp; Buzz</th><td>측정 한계 아래</td></tr>\n")
               + "<tr><th>측정 한계</th><td colspan=\"3\">0.01% (노이즈 플로어)</td></tr>\n</table>\n");
    EXPECT_EQ (between (text, str ("<h2>실내"), "<p style=\"margin-top"),
               str ("<h2>실내 음향</h2>\n<table>\n")
               + "<tr><th>EDT</th><td class=\"num\">0.41 s</td><th>T20</th><td class=\"num\">0.46 s</td><th>T30</th><td class=\"num\">--</td></tr>\n"
               + "<tr><th>C50</th><td class=\"num\">3.0 dB</td><th>C80</th><td class=\"num\">-1.3 dB</td><th>STI</th><td class=\"num\">0.63</td></tr>\n</table>\n"
               + "<table>\n<tr><th>밴드 (Hz)</th><th>62.5</th><th>125</th><th>1k</th><th>8k</th></tr>\n"
               + "<tr><td>T20 (s)</td><td class=\"num\">0.51</td><td class=\"num\">0.48</td><td class=\"num\">0.40</td><td class=\"num\">0.35</td><td class=\"num\">1.00</td></tr>\n</table>\n");

    // A decay that outgrew the window: every figure read from it is withheld, never a number, the
    // STI not yet computed and a band without its time too.
    auto outgrown = d;
    // Starts from an empty block so that none of the figures set above carry over; only the flag,
    // the centres and the zero times remain.
    outgrown.acoustics = {};
    outgrown.acoustics.valid = true;
    outgrown.acoustics.windowOutgrown = true;
    outgrown.acoustics.bandCentres = { 125.0f, 1000.0f };
    outgrown.acoustics.bandT20Ms = { 0.0f, 0.0f };
    EXPECT_EQ (between (lf (reportOf (outgrown)), str ("<h2>실내"), "<p style=\"margin-top"),
               str ("<h2>실내 음향</h2>\n<table>\n")
               + "<tr><th>EDT</th><td class=\"num\">--</td><th>T20</th><td class=\"num\">--</td><th>T30</th><td class=\"num\">--</td></tr>\n"
               + "<tr><th>C50</th><td class=\"num\">--</td><th>C80</th><td class=\"num\">--</td><th>STI</th><td class=\"num\">--</td></tr>\n</table>\n"
               + "<table>\n<tr><th>밴드 (Hz)</th><th>125</th><th>1k</th></tr>\n"
               + "<tr><td>T20 (s)</td><td class=\"num\">-</td><td class=\"num\">-</td></tr>\n</table>\n");

    // An empty centre list leaves the band table out, T20 values or not; invalid blocks leave their sections out.
    d.acoustics.bandCentres.clear();
    EXPECT_FALSE (contains (reportOf (d), str ("밴드 (Hz)")));
    d.acoustics.valid = false;
    d.distortion.result.valid = false;
    const auto none = reportOf (d);
    EXPECT_FALSE (contains (none, str ("<h2>왜율")));
    EXPECT_FALSE (contains (none, str ("<h2>실내")));
}

TEST (HtmlReport, ChartsAreEscapedDataUrisAndANullImageIsLeftOut)
{
    const auto red = solid (3, 2, juce::Colours::red);
    const Session::ChartImages images = {
        { "Time <Alignment> & \"more\"", red },
        { "Nothing", juce::Image() },
        { u8 ("실내 음향"), solid (1, 1, juce::Colours::blue) },
    };

    const auto text = lf (reportOf (Session::Data {}, images));
    const auto data = Session::pngBase64 (red).toStdString();
    // The trailing <h2> is the heading of the third chart: the null image between them leaves
    // neither a heading nor an empty picture.
    EXPECT_TRUE (contains (text, "<h2>Time &lt;Alignment&gt; &amp; &quot;more&quot;</h2>\n<img alt=\"Time &lt;Alignment&gt; &amp; &quot;more&quot;\" src=\"data:image/png;base64," + data + "\">\n<h2>"));
    EXPECT_FALSE (contains (text, "Nothing"));
    EXPECT_TRUE (contains (text, str ("<h2>실내 음향</h2>\n<img alt=\"실내 음향\" src=\"data:image/png;base64,")));

    // The data URI is the PNG of the picture itself.
    juce::MemoryOutputStream png;
    ASSERT_TRUE (juce::Base64::convertFromBase64 (png, juce::String (data)));
    const auto back = juce::ImageFileFormat::loadFrom (png.getData(), png.getDataSize());
    ASSERT_TRUE (back.isValid());
    EXPECT_EQ (back.getWidth(), 3);
    // The far corner of the 3 by 2 picture, so the whole image has to survive the round trip.
    EXPECT_EQ (back.getPixelAt (2, 1).getARGB(), juce::Colours::red.getARGB());
    EXPECT_EQ (data.find_first_not_of ("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/="), std::string::npos);
    // Standard Base64 comes in groups of four characters, padded with =, and here without line
    // breaks inside the data URI.
    EXPECT_EQ (data.size() % 4, 0u);
    EXPECT_EQ (Session::pngBase64 (juce::Image()), "");
}

TEST (HtmlReport, EscapingReplacesFourCharactersAndKeepsTheApostrophe)
{
    const struct { const char* in; const char* out; } cases[] = {
        { "a&b", "a&amp;b" },
        { "&lt;", "&amp;lt;" },               // the ampersand first, so entities typed in stay visible
        { "<b>\"'x'\"</b>", "&lt;b&gt;&quot;'x'&quot;&lt;/b&gt;" },
        { "", "" },
        { "한글 그대로", "한글 그대로" },
    };

    for (const auto& c : cases)
        EXPECT_EQ (Session::htmlEscape (u8 (c.in)), u8 (c.out)) << c.in;
}

TEST (HtmlReport, TheFileHoldsTheTextAndAnUnwritablePathIsRefused)
{
    testsupport::TempFolder temp;
    const auto target = temp.file ("report.html");
    ASSERT_TRUE (target.replaceWithText ("old"));

    Session::Data d;
    d.createdAt = "2024-05-01T13:45:10.000+09:00";   // dated: the text does not depend on the time of writing
    d.notes = u8 ("한 줄\n두 줄");

    // A successful save must leave the caller's message alone; only the refusal further down
    // replaces it.
    juce::String error = "untouched";
    ASSERT_TRUE (Session::writeHtmlReport (d, target, { { "chart", solid (2, 2, juce::Colours::green) } }, error));
    EXPECT_EQ (error, "untouched");
    juce::MemoryBlock bytes;
    ASSERT_TRUE (target.loadFileAsData (bytes));
    EXPECT_EQ (bytes.toString().toStdString(), Session::htmlReportText (d, { { "chart", solid (2, 2, juce::Colours::green) } }, juce::Time()));

    const auto nowhere = temp.file ("missing").getChildFile ("report.html");
    EXPECT_FALSE (Session::writeHtmlReport (d, nowhere, {}, error));
    EXPECT_EQ (error, u8 ("리포트를 저장할 수 없습니다. 경로와 쓰기 권한을 확인하세요."));
    // The refused save must not have created the missing folder on its way.
    EXPECT_FALSE (nowhere.getParentDirectory().exists());
}

} // namespace html_report_test
