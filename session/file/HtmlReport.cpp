/*
 * Builds the report as one UTF-8 string in memory and then hands it to DocumentFile::replaceFile.
 * The section functions append to one shared Html buffer in page order, and an optional section
 * returns before its heading when the record has nothing for it. Text taken from the record or a
 * picture's title goes through escaped, while literals and formatted numbers go in raw. Pictures
 * are embedded as base64 PNG data, so the page refers to no image files. Line ends become CRLF in
 * one pass after the last section.
 */
#include "session/file/HtmlReport.h"

#include "core/DocumentFile.h"
#include "core/LevelText.h"
#include "core/Utf8.h"
#include "session/model/ChannelLevels.h"
#include "session/file/TextDocument.h"

namespace
{
    // The style sheet's rule lines, each ending the line it stands on.
    const char* const styleLines[] = {
        "body{font-family:-apple-system,'Malgun Gothic',sans-serif;color:#1d1d1f;margin:0;padding:32px;max-width:1000px;margin:0 auto;line-height:1.6}",
        "h1{font-size:24px;margin:0 0 4px}h2{font-size:17px;margin:28px 0 10px;border-bottom:2px solid #007AFF;padding-bottom:6px}",
        ".meta{color:#6e6e73;font-size:14px;margin-bottom:24px}",
        "table{border-collapse:collapse;width:100%;margin:10px 0;font-size:14px}",
        "th,td{border:1px solid #d2d2d7;padding:7px 10px;text-align:left}",
        "th{background:#f5f5f7;font-weight:600}",
        "td.num{text-align:right;font-variant-numeric:tabular-nums}",
        ".ok{color:#1e7b37;font-weight:600}.bad{color:#b23a2f;font-weight:600}.warn{color:#8a6100;font-weight:600}",
        "img{max-width:100%;border:1px solid #d2d2d7;border-radius:8px;margin:8px 0}",
        ".notes{background:#f5f5f7;border-radius:8px;padding:12px 16px;white-space:pre-wrap}",
        "@media print{body{padding:0} h2{break-after:avoid} img{break-inside:avoid}}",
    };

    // The document grows as UTF-8 bytes with LF line ends; the chart data alone can be megabytes.
    class Html
    {
    public:
        // The bytes are copied unchanged, so a literal may carry markup, and a Korean one passed
        // without u8 must already be UTF-8 in the compiled program.
        Html& operator<< (const char* literal)          { text += literal; return *this; }
        // Appended as UTF-8 with no escaping: only for text made by the program, such as formatted
        // numbers or base64. Names, titles and notes go through escaped instead.
        Html& operator<< (const juce::String& piece)    { text += piece.toStdString(); return *this; }

        // Text from the record or an image title.
        Html& escaped (const juce::String& field)       { return *this << Session::htmlEscape (field); }

        std::string text;
    };

    juce::String fixed (float value, int decimals) { return LevelText::fixed (static_cast<double> (value), decimals); }

    juce::String worst (float percent, float hz)
    {
        return Session::worstReadingText (static_cast<double> (percent), static_cast<double> (hz));
    }

    // The one table written for every record. The offset is shown only when micCalibrated is set,
    // so an uncalibrated microphone never reads as an offset of 0.0 dB.
    void appendReferenceLevels (Html& h, const Session::Data& d)
    {
        h << "<h2>" << u8 ("측정 기준") << "</h2>\n<table>\n"
          << "<tr><th>" << u8 ("출력 기준") << "</th><td>" << fixed (d.outputRefDBFS, 1) << " dBFS</td>"
          << "<th>" << u8 ("목표 음압") << "</th><td>" << fixed (d.targetSPL, 1) << " dB SPL</td></tr>\n"
          << "<tr><th>" << u8 ("입력 목표") << "</th><td>" << fixed (d.inputTargetDBFS, 1) << " dBFS</td>"
          << "<th>" << u8 ("마이크 보정") << "</th><td>"
          << (d.micCalibrated ? fixed (d.micCalOffset, 1) + u8 (" dB 오프셋") : u8 ("없음"));

        // Goes into the cell still open from the chain above, so it has to come before the closing
        // tag. The file name does not depend on micCalibrated and can follow either text.
        if (d.micCalFile.isNotEmpty())
            h.escaped (" / " + d.micCalFile);

        h << "</td></tr>\n</table>\n";
    }

    void appendChannels (Html& h, const Session::Takes& channels)
    {
        if (channels.empty())
            return;

        // Both lists compare the channels with each other, so they are made from the whole set
        // before the loop. The rows read them by the channel's index: they need one entry per
        // channel, in the same order.
        const auto delaysToAdd = Session::delaysToAddMs (channels);
        const auto levels = ChannelLevels::entriesOf (channels);

        h << "<h2>" << u8 ("채널별 측정 결과") << "</h2>\n<table>\n<tr><th>" << u8 ("채널") << "</th><th>"
          << u8 ("도달 시간") << "</th><th>" << u8 ("추가할 지연") << "</th><th>" << u8 ("레벨 차") << "</th><th>"
          << u8 ("DSP 게인") << "</th><th>SNR</th><th>" << u8 ("극성") << "</th></tr>\n";

        for (size_t i = 0; i < channels.size(); ++i)
        {
            const auto& m = channels[i];
            // Certainty is tested first: with polarityCertain false the cell is "warn" even if
            // polarityPositive is true. The wording below repeats the same order of tests, so
            // colour and word always agree; change both together.
            const char* polarityClass = ! m.polarityCertain ? "warn" : m.polarityPositive ? "ok" : "bad";
            const char* polarity = ! m.polarityCertain ? "판정 불가" : m.polarityPositive ? "정상" : "역상";

            h << "<tr><td>";
            h.escaped (m.name);
            h << "</td><td class=\"num\">" << fixed (m.delayMs, 2) << " ms</td>"
              << "<td class=\"num\">" << Session::delayToAddText (delaysToAdd[i]) << "</td>"
              << "<td class=\"num\">" << ChannelLevels::aboveQuietestText (levels[i].aboveQuietestDb) << "</td>"
              << "<td class=\"num\">" << ChannelLevels::gainText (levels[i].gainDb) << "</td>"
              << "<td class=\"num\">" << fixed (m.snrDb, 1) << " dB</td>"
              << "<td class=\"" << polarityClass << "\">" << polarity << "</td></tr>\n";
        }

        h << "</table>\n<p style=\"font-size:13px;color:#6e6e73\">"
          << u8 ("‘추가할 지연’은 가장 늦게 도착하는 채널에 맞추기 위해 각 채널에 넣어야 할 DSP 지연값입니다. ")
          << Session::levelNote()
          << "</p>\n";
    }

    // The limit's value spans three columns to fill the row, as the row above has four cells. The
    // ampersand in the heading is written as an entity because literals are not escaped.
    void appendDistortion (Html& h, const DistortionResult& r)
    {
        if (! r.valid)
            return;

        h << "<h2>" << u8 ("왜율") << "</h2>\n<table>\n"
          << "<tr><th>" << u8 ("최대 THD") << "</th><td>" << worst (r.worstThdPct, r.worstThdHz) << "</td>"
          << "<th>Rub &amp; Buzz</th><td>" << worst (r.worstRubPct, r.worstRubHz) << "</td></tr>\n"
          << "<tr><th>" << u8 ("측정 한계") << "</th><td colspan=\"3\">" << LevelText::percent (static_cast<double> (r.noiseFloorPct))
          << u8 (" (노이즈 플로어)") << "</td></tr>\n</table>\n";
    }

    // Times are kept in milliseconds and shown in seconds with two decimals, so 350 ms reads "0.35
    // s".
    void appendAcoustics (Html& h, const AcousticsResult& a)
    {
        if (! a.valid)
            return;

        // A figure not read is "--", as on the screen: a time or STI of 0, C50 and C80 of a decay
        // that outgrew the window.
        const auto seconds = [] (float ms) { return ms > 0.0f ? LevelText::fixed (static_cast<double> (ms) / 1000.0, 2) + " s" : juce::String ("--"); };
        // Asks the record, not the value: a clarity of 0 dB or below can be a real reading, so no
        // number could mark a missing one.
        const auto clarity = [&a] (float db) { return a.clarityRead() ? fixed (db, 1) + " dB" : juce::String ("--"); };

        h << "<h2>" << u8 ("실내 음향") << "</h2>\n<table>\n"
          << "<tr><th>EDT</th><td class=\"num\">" << seconds (a.edtMs) << "</td>"
          << "<th>T20</th><td class=\"num\">" << seconds (a.t20Ms) << "</td>"
          << "<th>T30</th><td class=\"num\">" << seconds (a.t30Ms) << "</td></tr>\n"
          << "<tr><th>C50</th><td class=\"num\">" << clarity (a.c50Db) << "</td>"
          << "<th>C80</th><td class=\"num\">" << clarity (a.c80Db) << "</td>"
          << "<th>STI</th><td class=\"num\">" << (a.sti > 0.0f ? fixed (a.sti, 2) : juce::String ("--")) << "</td></tr>\n</table>\n";

        // Without bands the section ends after the table of single figures, which is already
        // closed.
        if (a.bandCentres.empty())
            return;

        h << "<table>\n<tr><th>" << u8 ("밴드 (Hz)") << "</th>";

        // Centres and times are matched by position alone: value k of the next row stands under
        // centre k, after one label cell in each row.
        for (auto hz : a.bandCentres)
            h << "<th>" << Session::bandCentreLabel (static_cast<double> (hz)) << "</th>";

        h << "</tr>\n<tr><td>T20 (s)</td>";

        // A band whose fit failed or was withheld reads "-", as in the PDF and the screen's strip.
        for (auto ms : a.bandT20Ms)
            h << "<td class=\"num\">" << (ms > 0.0f ? LevelText::fixed (static_cast<double> (ms) / 1000.0, 2) : juce::String ("-")) << "</td>";

        h << "</tr>\n</table>\n";
    }

    // The guided checks that were left failed: a required step postponed to the end stays listed
    // until a later check of it passes.
    void appendFailedSteps (Html& h, const Session::SavedAutoProgress& progress)
    {
        const auto failed = Session::failedRequiredSteps (progress);

        if (failed.isEmpty())
            return;

        h << "<h2>" << u8 ("AUTO 점검") << "</h2>\n<p class=\"bad\">" << u8 ("통과하지 못한 필수 단계가 있습니다. 고친 뒤 다시 확인하세요.")
          << "</p>\n<ul>\n";

        for (const auto& name : failed)
        {
            h << "<li>";
            // The step names come from the saved progress, so they are escaped like other record
            // text.
            h.escaped (name) << "</li>\n";
        }

        h << "</ul>\n";
    }

    void appendCharts (Html& h, const Session::ChartImages& images)
    {
        for (const auto& [title, image] : images)
        {
            // Encoded before the heading is written, so a picture that gives no data leaves out
            // its title too and no heading stands over an empty place.
            const auto data = Session::pngBase64 (image);

            if (data.isEmpty())
                continue;

            h << "<h2>";
            h.escaped (title);
            h << "</h2>\n<img alt=\"";
            // Here the title stands inside a double-quoted attribute, where an unescaped quote
            // would end the value early.
            h.escaped (title);
            h << "\" src=\"data:image/png;base64," << data << "\">\n";
        }
    }
}

namespace Session
{
    // The ampersand must be replaced first. "<" becomes "&lt;" and stays so; with the ampersand
    // last it would turn into "&amp;lt;" and show as code. Single quotes are left alone, so an
    // attribute holding this text must use double quotes.
    juce::String htmlEscape (const juce::String& text)
    {
        return text.replace ("&", "&amp;").replace ("<", "&lt;").replace (">", "&gt;").replace ("\"", "&quot;");
    }

    // Every failure (an invalid image, a refused write, no bytes) gives an empty string, which
    // appendCharts takes as "skip this picture". Base64 makes four characters of three bytes, so a
    // 300,000 byte PNG adds 400,000 characters to the page.
    juce::String pngBase64 (const juce::Image& image)
    {
        if (! image.isValid())
            return {};

        juce::MemoryOutputStream png;
        juce::PNGImageFormat format;

        if (! format.writeImageToStream (image, png) || png.getDataSize() == 0)
            return {};

        return juce::Base64::toBase64 (png.getData(), png.getDataSize());
    }

    // writtenAt is used only when the record has no creation time of its own.
    std::string htmlReportText (const Data& d, const ChartImages& images, juce::Time writtenAt)
    {
        Html h;
        h << "<!DOCTYPE html>\n<html lang=\"ko\"><head><meta charset=\"utf-8\">\n<title>";
        h.escaped (d.title.isNotEmpty() ? d.title : u8 ("ZEL 측정 리포트"));
        h << "</title>\n<style>\n";

        for (auto* line : styleLines)
            h << line << "\n";

        h << "</style></head><body>\n<h1>";
        h.escaped (d.title.isNotEmpty() ? d.title : u8 ("차량 오디오 측정 리포트"));
        h << "</h1>\n<div class=\"meta\">";

        // Each optional field brings its own separator after it, so a missing vehicle or engineer
        // leaves no stray dot before the time.
        if (d.vehicle.isNotEmpty())
            h.escaped (d.vehicle) << " &middot; ";

        if (d.engineer.isNotEmpty())
            h.escaped (u8 ("측정자 ") + d.engineer) << " &middot; ";

        h.escaped (d.createdAt.isNotEmpty() ? d.createdAt : minuteText (writtenAt)) << " &middot; ZEL ";
        h.escaped (d.app) << "</div>\n";

        appendReferenceLevels (h, d);
        appendChannels (h, d.channels);
        appendFailedSteps (h, d.autoProgress);
        appendDistortion (h, d.distortion.result);
        appendAcoustics (h, d.acoustics);
        appendCharts (h, images);

        if (d.notes.isNotEmpty())
        {
            h << "<h2>" << u8 ("메모") << "</h2>\n<div class=\"notes\">";
            // The line breaks in the notes are kept by the pre-wrap rule of the notes style, so
            // they need no markup here.
            h.escaped (d.notes) << "</div>\n";
        }

        h << "<p style=\"margin-top:36px;color:#86868b;font-size:12px\">ZEL - Kelvora</p>\n</body></html>\n";
        // Converts the finished text in one go, which is why the sections end their lines with a
        // plain LF.
        return withCrLf (h.text);
    }

    // The whole text is built before the target is opened for replacing. error is set only on
    // failure; after a success it still holds what the caller put in.
    bool writeHtmlReport (const Data& data, const juce::File& target, const ChartImages& images, juce::String& error)
    {
        const auto text = htmlReportText (data, images, juce::Time::getCurrentTime());
        const auto outcome = DocumentFile::replaceFile (target, [&text] (juce::FileOutputStream& out)
        {
            // The size is in bytes, not characters, as Korean text takes several bytes a letter.
            // The result is returned so that replaceFile learns of a failed write.
            return out.write (text.data(), text.size());
        });

        if (outcome != DocumentFile::Outcome::written)
            error = refusalText (outcome, u8 ("리포트를"), u8 ("리포트를 저장할 수 없습니다. 경로와 쓰기 권한을 확인하세요."));

        return outcome == DocumentFile::Outcome::written;
    }
}
