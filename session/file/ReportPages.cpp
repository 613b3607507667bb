/*
 * Plans the report's pages before anything is painted. buildModel stacks block heights, in points
 * at scale 1, to split the channel table over the section pages and to place the extras;
 * buildSheetRows then turns the data into rows of known height, and paginateRows cuts those into
 * pages. They run in that order, because the rows depend on the model's memo decision. The heights
 * mirror the cursor moves of the drawing code, so a change on one side needs the same change on
 * the other. The remaining functions supply texts and colours for the pages.
 */
#include "session/file/ReportPages.h"

#include "core/DspDelays.h"
#include "core/FilterSections.h"
#include "core/LevelText.h"
#include "core/Utf8.h"
#include "session/model/ChannelLevels.h"
#include "session/file/ReportPagesLayout.h"
#include "session/file/TextDocument.h"

#include <algorithm>
#include <cmath>

namespace ReportPages
{
    namespace
    {
        // The page height less the lower margin, 842 - 46. A block may end exactly here: the
        // checks use <= or a strict >.
        constexpr float bottom = 796.0f;            // end of the content area
        // The sum of the cursor moves in paintSectionHeading: 14 above the text, 17 for its line,
        // 8 for the rule and the gap below.
        constexpr float headingHeight = 39.0f;
        // This height and the next repeat the row heights written out in paintTableRow.
        constexpr float headerRowHeight = 17.0f;
        constexpr float rowHeight = 16.0f;

        // Lays text out without drawing it, so that heights and line breaks can be read off.
        // Justification and wrap mode have to stay those of paintParagraph, or measured and drawn
        // paragraphs would differ.
        juce::TextLayout layoutOf (const juce::String& text, float fontHeight, juce::Colour colour,
                                   float lineSpacing, float width)
        {
            juce::AttributedString as;
            as.setJustification (juce::Justification::left);
            as.setWordWrap (juce::AttributedString::byWord);
            as.setLineSpacing (lineSpacing);
            as.append (text, juce::Font (fontHeight), colour);

            juce::TextLayout layout;
            layout.createLayout (as, width);
            return layout;
        }

        // The channel's first live-EQ entry, if any.
        const Session::LiveEqEntry* eqEntryOf (const Session::Data& data, const juce::String& channelId)
        {
            for (const auto& e : data.corrections.liveEq)
                if (e.channel == channelId)
                    return &e;

            return nullptr;
        }

        // Pagination looks at height and keepWithNext and never at the cells, so a wrong height
        // here shifts the page breaks after it.
        SheetRow row (RowKind kind, juce::StringArray cells, float height, bool keepWithNext,
                      std::vector<float> widths = {}, std::vector<juce::Colour> colours = {})
        {
            SheetRow r;
            r.kind = kind;
            r.cells = std::move (cells);
            r.widths = std::move (widths);
            r.colours = std::move (colours);
            r.keepWithNext = keepWithNext;
            r.height = height;
            return r;
        }

        juce::String gainText (float gain)
        {
            return (gain > 0.0f ? "+" : "") + LevelText::fixed (static_cast<double> (gain), 1);
        }

        // Lists the active bands in blocks of eight: twenty of them give blocks of 8, 8 and 4
        // under one heading. Callers check countActiveBands first, as without an active band the
        // heading would stand alone.
        void appendEqTable (std::vector<SheetRow>& rows, const juce::String& label, const Session::LiveEqEntry& entry)
        {
            const auto& centres = isoThirdOctaveCentres();
            // The shorter list bounds the index, so gains of another length than the centres are
            // not read past their end.
            const auto n = std::min<size_t> (centres.size(), entry.gains.size());
            juce::StringArray labels, values;

            for (size_t i = 0; i < n; ++i)
            {
                // Written as a negated >= so that a NaN gain, for which the comparison is false,
                // is skipped too.
                if (! (std::abs (entry.gains[i]) >= activeGainDb))
                    continue;

                labels.add (frequencyLabel (centres[i]));
                values.add (gainText (entry.gains[i]));
            }

            rows.push_back (row (RowKind::Heading, { label + u8 (" — EQ") }, headingHeight, true));

            for (int start = 0; start < labels.size(); start += 8)
            {
                const int count = std::min (8, labels.size() - start);
                juce::StringArray header { "Hz" }, gains { "dB" };
                // 0.12 for the unit and 8 x 0.11 fill the width. A shorter last block keeps the
                // 0.11 columns, so they line up with the block above.
                std::vector<float> widths { 0.12f };

                for (int i = start; i < start + count; ++i)
                {
                    header.add (labels[i]);
                    gains.add (values[i]);
                    widths.push_back (0.11f);
                }

                // The heading holds on to this header and the header to its gains, so a table
                // starts low on a page only if 39 + 17 + 16 = 72 points are free.
                rows.push_back (row (RowKind::HeaderRow, header, headerRowHeight, true, widths));
                rows.push_back (row (RowKind::TableRow, gains, rowHeight, false, widths));
            }
        }
    }

    //==============================================================================================

    juce::String memoText (const Session::Data& data)
    {
        // Half a point to spare: the pages measure at scale 1 and lay out at dpi / 72.
        const juce::Font font (8.6f);
        const float width = 503.0f - 0.5f;
        juce::String out, word;

        // Moves the collected word to the output, cut where it is too wide, and empties it for the
        // next. An empty word, as between two spaces, adds nothing.
        const auto flush = [&]
        {
            if (font.getStringWidthFloat (word) <= width)
            {
                out << word;
            }
            else
            {
                juce::String piece;
                for (auto p = word.getCharPointer(); ! p.isEmpty();)
                {
                    const auto c = juce::String::charToString (p.getAndAdvance());
                    // The test for a non-empty piece gives each piece at least one character;
                    // without it, a character wider than the line would put a blank line before
                    // itself.
                    if (piece.isNotEmpty() && font.getStringWidthFloat (piece + c) > width)
                    {
                        out << piece << "\n";
                        piece.clear();
                    }
                    piece << c;
                }
                // No line break after the last piece: the whitespace that ended the word follows
                // it unchanged.
                out << piece;
            }
            word.clear();
        };

        for (auto p = data.notes.getCharPointer(); ! p.isEmpty();)
        {
            const auto c = p.getAndAdvance();
            if (juce::CharacterFunctions::isWhitespace (c))
            {
                flush();
                out << juce::String::charToString (c);
            }
            else
            {
                word << juce::String::charToString (c);
            }
        }

        // Notes that end without whitespace leave their last word still waiting in the buffer.
        flush();
        return out;
    }

    PageGeometry geometryFor (int dpi)
    {
        PageGeometry geo;
        // 72 dpi gives scale 1; 150 dpi gives 2.083 and a page of about 1239.6 x 1754.2. The lower
        // limit keeps the scale above zero.
        const float s = static_cast<float> (std::max (1, dpi)) / 72.0f;
        geo.scale = s;
        geo.pageWidth = 595.0f * s;
        geo.pageHeight = 842.0f * s;
        geo.contentX = geo.contentY = 46.0f * s;
        geo.contentWidth = std::max (0.0f, geo.pageWidth - 2.0f * 46.0f * s);
        geo.contentHeight = std::max (0.0f, geo.pageHeight - 2.0f * 46.0f * s);
        geo.cursorY = geo.contentY;
        return geo;
    }

    float measureParagraph (const juce::String& text, float fontHeight)
    {
        // The line spacing of 2 is paintParagraph's; the 9 is its 5 points before the text and 4
        // after.
        return layoutOf (text, fontHeight, juce::Colour (paragraphColour), 2.0f, 503.0f).getHeight() + 9.0f;
    }

    WrappedLines wrapLines (const juce::String& text, float fontHeight, float width)
    {
        // No line spacing here: each line becomes a row of its own, and lineHeight carries the
        // gap.
        const auto layout = layoutOf (text, fontHeight, juce::Colour (textColour), 0.0f, width);
        WrappedLines out;
        out.lineHeight = 1.45f * fontHeight;

        for (int i = 0; i < layout.getNumLines(); ++i)
        {
            const auto& line = layout.getLine (i);
            out.lines.add (text.substring (line.stringRange.getStart(), line.stringRange.getEnd()).trimEnd());
            // The tallest line sets the height for all, so the rows stay evenly spaced. For 8.6
            // point text the floor is 12.47 points.
            out.lineHeight = std::max (out.lineHeight, line.ascent + line.descent + line.leading + 2.0f);
        }

        return out;
    }

    juce::String delayNote()
    {
        return u8 ("‘추가할 지연’은 가장 늦게 도착하는 채널에 맞추기 위해 각 채널에 넣어야 할 DSP 지연값입니다. ")
               + Session::levelNote() + u8 (" 극성이 ‘역상’인 채널은 스피커 배선(+/-)을 확인하세요.");
    }

    juce::String sheetIntro()
    {
        return u8 ("차량 DSP에 그대로 옮겨 넣을 값입니다. 지연은 가장 늦게 도착하는 채널을 기준(0)으로 한 추가값, "
                   "거리 환산은 음속 343 m/s 기준, 게인은 가장 작은 채널에 맞춰 내리는 값(0.3 dB 안쪽은 그대로), "
                   "EQ는 피킹(PEQ) 필터이며 Q는 모두 1.41입니다.");
    }

    //==============================================================================================

    Model buildModel (const Session::Data& data)
    {
        Model model;
        // Where paintHeader stops: 46 margin + 28 title + 14 information line + 39 heading + 2 x
        // 16 rows = 159, and one row more for a calibration file name.
        const float a = 159.0f + (data.micCalFile.isNotEmpty() ? rowHeight : 0.0f);
        // The text is laid out again at the page's scale, where it can wrap differently; the 15
        // percent is the reserve for that. The 8 leaves room for the frame around the memo.
        const float memo = data.notes.isNotEmpty()
                               ? 1.15f * measureParagraph (memoText (data), 8.6f) + headingHeight + 8.0f
                               : 0.0f;
        const int n = static_cast<int> (data.channels.size());
        const bool distortion = data.distortion.result.valid;
        const bool acoustics = data.acoustics.valid;

        // Without channels there is neither a table nor a delay note, so the model's defaults
        // stand: one section page, which also carries the extras.
        if (n == 0)
        {
            model.memoFits = a + (distortion ? 71.0f : 0.0f) + (acoustics ? 103.0f : 0.0f) + memo <= bottom;
            return model;
        }

        const float c = a + 56.0f;
        // Without a calibration file c is 215, and (738 - 215) / 16 = 32.7 gives 32 rows; with one
        // it is 31. Of 50 channels, 32 go here and 18 to the next page.
        const int first = std::min (n, std::max (1, static_cast<int> (std::floor ((738.0f - c) / rowHeight))));
        model.tableChunks = { { 0, first } };
        float y = c + rowHeight * static_cast<float> (first);

        for (int start = first; start < n;)
        {
            const int count = std::min (n - start, continuationRows);
            model.tableChunks.push_back ({ start, count });
            start += count;
            // Starts again from the top of a continuation page, 46 + 39 + 17 = 102, so after the
            // loop y is the end of the last chunk: 18 rows end at 390.
            y = 102.0f + rowHeight * static_cast<float> (count);
        }

        // These sums follow paintExtras: 71 is a heading with two rows, 33 the header and value
        // rows of the bands.
        float extras = 1.15f * measureParagraph (delayNote(), 8.2f);
        extras += distortion ? 71.0f : 0.0f;
        extras += acoustics ? 71.0f : 0.0f;
        extras += acoustics && ! data.acoustics.bandCentres.empty() ? 33.0f : 0.0f;

        const int k = static_cast<int> (model.tableChunks.size());

        // The memo has no say in this choice. If the extras fit without it they stay on the last
        // table page, and a memo that no longer fits there goes to the sheet rows.
        if (y + extras <= bottom)
        {
            model.extrasPage = k - 1;
            model.sectionPages = k;
        }
        else
        {
            // Index k lies past the last chunk, so paintPage draws no table there and the extras
            // begin at the top margin.
            model.extrasPage = k;
            model.sectionPages = k + 1;
            y = 46.0f;
        }

        model.memoFits = y + extras + memo <= bottom;
        return model;
    }

    // The model must come from the same data: memoFits decides whether the memo is printed here or
    // under the extras, and a model of other data could print it twice or drop it.
    std::vector<SheetRow> buildSheetRows (const Session::Data& data, const Model& model)
    {
        std::vector<SheetRow> rows;

        if (data.notes.isNotEmpty() && ! model.memoFits)
        {
            rows.push_back (row (RowKind::Heading, { u8 ("메모") }, headingHeight, true));
            // Font size and width have to agree with the TextLine case of paintSheetRow, which
            // draws a line as it comes and does not wrap it again.
            const auto wrapped = wrapLines (memoText (data), 8.6f, 503.0f);

            for (const auto& line : wrapped.lines)
                rows.push_back (row (RowKind::TextLine, { line }, wrapped.lineHeight, false));
        }

        // The guided checks left failed, before the values to type in: a required step failed
        // means some of them are not to be trusted yet.
        if (const auto failed = Session::failedRequiredSteps (data.autoProgress); ! failed.isEmpty())
        {
            const std::vector<float> widths { 0.8f, 0.2f };
            rows.push_back (row (RowKind::Heading, { u8 ("AUTO 점검 — 통과하지 못한 필수 단계") }, headingHeight, true));

            for (const auto& name : failed)
                rows.push_back (row (RowKind::TableRow, { name, u8 ("실패") }, rowHeight, false, widths,
                                     { juce::Colour (textColour), juce::Colour (0xffb23a2f) }));
        }

        const auto& liveEq = data.corrections.liveEq;

        if (data.channels.empty() && liveEq.empty())
            return rows;

        rows.push_back (row (RowKind::Heading, { u8 ("DSP 입력 시트") }, headingHeight, true));
        rows.push_back (row (RowKind::Paragraph, { sheetIntro() }, 1.15f * measureParagraph (sheetIntro(), 8.2f), true));

        if (! data.channels.empty())
        {
            const std::vector<float> widths { 0.25f, 0.16f, 0.14f, 0.17f, 0.14f, 0.14f };
            rows.push_back (row (RowKind::HeaderRow,
                                 { u8 ("채널"), u8 ("추가할 지연"), u8 ("거리 환산"), u8 ("DSP 게인"), u8 ("극성 반전"), u8 ("EQ 밴드") },
                                 headerRowHeight, true, widths));
            const auto delaysToAdd = Session::delaysToAddMs (data.channels);
            const auto levels = ChannelLevels::entriesOf (data.channels);

            for (size_t i = 0; i < data.channels.size(); ++i)
            {
                const auto& m = data.channels[i];
                const double diff = delaysToAdd[i];
                const auto* eq = eqEntryOf (data, m.id);
                const int bands = eq != nullptr ? countActiveBands (eq->gains) : 0;
                // Certainty is tested first, so polarityPositive is not consulted for an uncertain
                // reading. The column says what to set: a positive channel needs no inversion.
                const auto polarity = ! m.polarityCertain ? u8 ("확인 필요")
                                    : m.polarityPositive  ? u8 ("아니오")
                                                          : u8 ("반전");

                rows.push_back (row (RowKind::TableRow,
                                     { m.name, sheetDelayText (diff), LevelText::fixed (DspDelays::centimetresFor (diff), 1) + " cm",
                                       ChannelLevels::gainText (levels[i].gainDb), polarity,
                                       bands > 0 ? juce::String (bands) + u8 ("개") : u8 ("없음") },
                                     rowHeight, false, widths,
                                     { juce::Colour (textColour), juce::Colour (textColour), juce::Colour (secondaryColour),
                                       juce::Colour (textColour), polarityColour (m), juce::Colour (textColour) }));
            }
        }

        // EQ tables come in three groups: the session's channels in table order, then entries
        // whose id no channel has, then the entry with an empty id, headed as common to all
        // channels.
        for (const auto& m : data.channels)
            if (const auto* eq = eqEntryOf (data, m.id); eq != nullptr && countActiveBands (eq->gains) > 0)
                appendEqTable (rows, m.name, *eq);

        for (const auto& e : liveEq)
        {
            const bool ofChannel = std::any_of (data.channels.begin(), data.channels.end(),
                                                [&] (const Session::Measurement& m) { return m.id == e.channel; });

            if (e.channel.isNotEmpty() && ! ofChannel && countActiveBands (e.gains) > 0)
                appendEqTable (rows, e.channel, e);
        }

        if (const auto* common = eqEntryOf (data, {}); common != nullptr && countActiveBands (common->gains) > 0)
            appendEqTable (rows, u8 ("모든 채널 공통"), *common);

        return rows;
    }

    std::vector<std::pair<int, int>> paginateRows (const std::vector<SheetRow>& rows)
    {
        std::vector<std::pair<int, int>> pages;
        const int n = static_cast<int> (rows.size());
        float y = 46.0f;
        int b = 0;

        for (int i = 0; i < n; ++i)
        {
            float group = rows[(size_t) i].height;

            // Adds up the chain that starts at row i: a row that keeps with the next pulls in the
            // next one's height, up to and including the first row that does not.
            for (int j = i; j + 1 < n && rows[(size_t) j].keepWithNext; ++j)
                group += rows[(size_t) j + 1].height;

            // At y = 740 a chain of 72 would end at 812, past 796, so it opens a new page. The b <
            // i test keeps a chain taller than a page from producing empty pages; such a chain is
            // split at a later row.
            if (y + group > bottom && b < i)
            {
                pages.push_back ({ b, i });
                b = i;
                y = 46.0f;
            }

            y += rows[(size_t) i].height;
        }

        // Closes the last page. No rows give no pages, and the sheet then adds nothing to the page
        // count.
        if (b < n)
            pages.push_back ({ b, n });

        return pages;
    }

    int pageCount (const Session::Data& data, const ChartList& charts)
    {
        const auto model = buildModel (data);
        return pagesOf (model, static_cast<int> (paginateRows (buildSheetRows (data, model)).size()), charts);
    }

    int pagesOf (const Model& model, int sheetPages, const ChartList& charts)
    {
        const auto chartPages = static_cast<int> ((charts.size() + 1) / 2);
        // At least one page, because paintPage clamps its index to the range 0 to total - 1. Chart
        // pages round up: 3 charts take 2.
        return std::max (1, model.sectionPages + sheetPages + chartPages);
    }

    //==============================================================================================

    juce::String dateText (const juce::String& createdAt)
    {
        // Without a stored time the text follows the clock at each call.
        if (createdAt.isEmpty())
            return Session::minuteText (juce::Time::getCurrentTime());

        const int t = createdAt.indexOfChar ('T');
        const auto date = t < 0 ? createdAt : createdAt.substring (0, t);
        const auto time = t < 0 ? juce::String() : createdAt.substring (t + 1);

        // Checks lengths, not digits. A bare date has no 'T', so its time is empty and it is
        // returned as it came.
        if (date.length() == 10 && time.length() >= 5)
            return date + " " + time.substring (0, 5);

        return createdAt;
    }

    juce::String polarityText (const Session::Measurement& m)
    {
        if (! m.polarityCertain)
            return u8 ("판정 불가");

        return m.polarityPositive ? u8 ("정상") : u8 ("역상");
    }

    juce::Colour polarityColour (const Session::Measurement& m)
    {
        // The same order of tests as in polarityText, so word and colour agree.
        if (! m.polarityCertain)
            return juce::Colour (0xff8a6100);

        return juce::Colour (m.polarityPositive ? 0xff1e7b37 : 0xffb23a2f);
    }

    juce::String frequencyLabel (float hz) { return LevelText::hertzShort (static_cast<double> (hz)); }

    int countActiveBands (const std::vector<float>& gains)
    {
        return static_cast<int> (std::count_if (gains.begin(), gains.end(),
                                                [] (float g) { return std::abs (g) >= activeGainDb; }));
    }

    juce::String sheetDelayText (double differenceMs)
    {
        // Has to come before the comparison below: a NaN would fail it and read as the reference
        // channel.
        if (! std::isfinite (differenceMs))
            return "--";

        // Less than half of the last decimal counts as zero: 0.004 gives the reference text, 2.26
        // gives "+2.26 ms".
        return differenceMs > 0.005 ? "+" + LevelText::fixed (differenceMs, 2) + " ms" : u8 ("0 (기준)");
    }

    juce::String tableDelayText (double differenceMs)
    {
        if (! std::isfinite (differenceMs))
            return "--";

        return Session::delayToAddText (differenceMs);
    }
}
