/*
 * Draws the planned pages into a juce::Graphics. paintPage rebuilds the plan, picks the kind of
 * page from the index and calls the block painters, which share one PageGeometry. Headings, table
 * rows and paragraphs are drawn at its cursorY and move it down, so the order of the calls is the
 * order on the page. Sizes are written in points and multiplied by the scale. The cursor moves
 * must add up to the heights the plan counted, because these painters do not check for the bottom
 * of the page. renderPage runs paintPage over a fresh image per page.
 */
#include "session/file/ReportPages.h"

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
        // Takes the height in points and scales it here, so callers pass unscaled font sizes,
        // unlike the y and height they give to paintLine.
        juce::Font fontOf (const PageGeometry& geo, float height, bool bold = false)
        {
            return juce::Font (height * geo.scale, bold ? juce::Font::bold : juce::Font::plain);
        }

        // One line of text with an ellipsis where it is too long, left-aligned and centred vertically.
        void paintLine (juce::Graphics& g, const PageGeometry& geo, const juce::String& text, juce::uint32 colour,
                        juce::Font font, float y, float height, bool ellipsis = true)
        {
            // Leaves the cursor where it is; a caller that stacks lines has to move it afterwards.
            g.setColour (juce::Colour (colour));
            g.setFont (font);
            g.drawText (text, juce::Rectangle<float> (geo.contentX, y, geo.contentWidth, height),
                        juce::Justification::centredLeft, ellipsis);
        }

        void paintHeader (juce::Graphics& g, PageGeometry& geo, const Session::Data& data)
        {
            // From here the cursor moves 28 + 14 + 39 + 2 x 16 = 113 points, from 46 to 159, and
            // 16 more with a calibration file. buildModel starts its table from the same sum, so a
            // line added here must be counted there too.
            const float s = geo.scale;
            const auto title = data.title.isNotEmpty() ? data.title : u8 ("차량 오디오 측정 리포트");
            paintLine (g, geo, title, textColour, fontOf (geo, 19.0f, true), geo.cursorY, 26.0f * s);
            geo.cursorY += 28.0f * s;

            juce::StringArray parts;

            // Empty fields are left out before joining, so no separator stands next to a gap. The
            // date and the application text are added regardless.
            if (data.vehicle.isNotEmpty())
                parts.add (data.vehicle);

            if (data.engineer.isNotEmpty())
                parts.add (u8 ("측정자 ") + data.engineer);

            parts.add (dateText (data.createdAt));
            parts.add ("ZEL " + data.app);
            paintLine (g, geo, parts.joinIntoString (u8 ("   ·   ")), secondaryColour, fontOf (geo, 9.0f),
                       geo.cursorY, 14.0f * s);
            geo.cursorY += 14.0f * s;

            paintSectionHeading (g, geo, u8 ("측정 기준"));
            // Two pairs of label and value share a row: 0.22 + 0.28, twice.
            const std::vector<float> widths { 0.22f, 0.28f, 0.22f, 0.28f };
            paintTableRow (g, geo,
                           { u8 ("출력 기준"), LevelText::fixed (static_cast<double> (data.outputRefDBFS), 1) + " dBFS",
                             u8 ("목표 음압"), LevelText::fixed (static_cast<double> (data.targetSPL), 1) + " dB SPL" },
                           widths, false);
            paintTableRow (g, geo,
                           { u8 ("입력 목표"), LevelText::fixed (static_cast<double> (data.inputTargetDBFS), 1) + " dBFS", u8 ("마이크 보정"),
                             data.micCalibrated ? LevelText::fixed (static_cast<double> (data.micCalOffset), 1) + u8 (" dB 오프셋") : u8 ("없음") },
                           widths, false);

            // The file name takes the rest of the row: a name as the maker ships it (serial number,
            // angle, date) is wider than a value column and would be squeezed or cut there.
            if (data.micCalFile.isNotEmpty())
                paintTableRow (g, geo, { u8 ("보정 파일"), data.micCalFile }, { widths[0], 1.0f - widths[0] }, false);
        }

        void paintChannelTable (juce::Graphics& g, PageGeometry& geo, const Session::Data& data,
                                std::pair<int, int> chunk, bool firstPage)
        {
            // Heading and header row take 39 + 17 = 56 points, on the first page as on a
            // continuation page; buildModel counts on that for both.
            paintSectionHeading (g, geo, firstPage ? u8 ("채널별 측정 결과") : u8 ("채널별 측정 결과 (계속)"));
            const std::vector<float> widths { 0.23f, 0.13f, 0.14f, 0.11f, 0.15f, 0.11f, 0.13f };
            paintTableRow (g, geo, { u8 ("채널"), u8 ("도달 시간"), u8 ("추가할 지연"), u8 ("레벨 차"), u8 ("DSP 게인"), "SNR", u8 ("극성") },
                           widths, true);

            // Computed from the full channel list and not from the chunk: delays and gains are
            // relative to the other channels, so a chunk taken alone could get another reference
            // than the page before it.
            const auto delaysToAdd = Session::delaysToAddMs (data.channels);
            const auto levels = ChannelLevels::entriesOf (data.channels);
            const auto text = juce::Colour (textColour);
            // A chunk is a first row and a count: (32, 18) draws rows 32 to 49. The limits keep
            // the index inside the list even if the chunk reaches beyond it.
            const int end = std::min (chunk.first + chunk.second, static_cast<int> (data.channels.size()));

            for (int i = std::max (0, chunk.first); i < end; ++i)
            {
                const auto& m = data.channels[(size_t) i];
                // Cells, widths and colours match by position, seven of each. The last colour is
                // the one that depends on the reading.
                paintTableRow (g, geo,
                               { m.name, LevelText::fixed (static_cast<double> (m.delayMs), 2) + " ms",
                                 tableDelayText (delaysToAdd[(size_t) i]),
                                 ChannelLevels::aboveQuietestText (levels[(size_t) i].aboveQuietestDb),
                                 ChannelLevels::gainText (levels[(size_t) i].gainDb),
                                 LevelText::fixed (static_cast<double> (m.snrDb), 1) + " dB", polarityText (m) },
                               widths, false, { text, text, text, text, text, text, polarityColour (m) });
            }
        }

        void paintAcoustics (juce::Graphics& g, PageGeometry& geo, const AcousticsResult& ac)
        {
            // The block takes 39 + 2 x 16 = 71 points, and the band rows 17 + 16 = 33 more, the
            // figures buildModel adds to its extras.
            paintSectionHeading (g, geo, u8 ("실내 음향"));
            const std::vector<float> widths { 0.14f, 0.19f, 0.14f, 0.19f, 0.14f, 0.2f };
            // A figure not read is "--", as on the screen: a time or STI of 0, C50 and C80 of a
            // decay that outgrew the window.
            const auto seconds = [] (float ms) { return ms > 0.0f ? LevelText::fixed (static_cast<double> (ms) / 1000.0, 2) + " s" : juce::String ("--"); };
            const auto clarity = [&ac] (float db) { return ac.clarityRead() ? LevelText::fixed (static_cast<double> (db), 1) + " dB" : juce::String ("--"); };
            paintTableRow (g, geo, { "EDT", seconds (ac.edtMs), "T20", seconds (ac.t20Ms), "T30", seconds (ac.t30Ms) },
                           widths, false);
            paintTableRow (g, geo,
                           { "C50", clarity (ac.c50Db), "C80", clarity (ac.c80Db),
                             "STI", ac.sti > 0.0f ? LevelText::fixed (static_cast<double> (ac.sti), 2) : juce::String ("--") },
                           widths, false);

            if (ac.bandCentres.empty())
                return;

            // The columns share 0.84 of the width: eight bands get 0.105 each, six get 0.14. Bands
            // after the eighth are not shown, which keeps the table to one pair of rows.
            const size_t k = std::min<size_t> (8, ac.bandCentres.size());
            std::vector<float> bandWidths { 0.16f };
            juce::StringArray labels { u8 ("밴드") }, values { "T20 (s)" };

            for (size_t j = 0; j < k; ++j)
            {
                bandWidths.push_back (0.84f / static_cast<float> (k));
                labels.add (Session::bandCentreLabel (static_cast<double> (ac.bandCentres[j])));
                // The list of times may be shorter than the list of centres. The length is tested
                // first, so a missing entry reads "-" and is not accessed.
                const bool known = j < ac.bandT20Ms.size() && ac.bandT20Ms[j] > 0.0f;
                values.add (known ? LevelText::fixed (static_cast<double> (ac.bandT20Ms[j]) / 1000.0, 2) : "-");
            }

            paintTableRow (g, geo, labels, bandWidths, true);
            paintTableRow (g, geo, values, bandWidths, false);
        }

        void paintExtras (juce::Graphics& g, PageGeometry& geo, const Session::Data& data, const Model& model)
        {
            // The blocks follow one another on the shared cursor, and their conditions are those
            // under which buildModel counts their heights. A block drawn under another condition
            // would push the memo past the space planned for it.
            if (! data.channels.empty())
                paintParagraph (g, geo, delayNote(), 8.2f);

            if (const auto& d = data.distortion; d.result.valid)
            {
                paintSectionHeading (g, geo, u8 ("왜율"));
                const std::vector<float> widths { 0.24f, 0.26f, 0.24f, 0.26f };
                paintTableRow (g, geo,
                               { u8 ("최대 THD"), Session::worstReadingText (static_cast<double> (d.result.worstThdPct), static_cast<double> (d.result.worstThdHz)),
                                 "Rub & Buzz", Session::worstReadingText (static_cast<double> (d.result.worstRubPct), static_cast<double> (d.result.worstRubHz)) },
                               widths, false);
                paintTableRow (g, geo,
                               { u8 ("측정 한계"), LevelText::percent (static_cast<double> (d.result.noiseFloorPct)) + u8 (" (노이즈 플로어)"),
                                 u8 ("측정 채널"), d.channelName },
                               widths, false);
            }

            if (data.acoustics.valid)
                paintAcoustics (g, geo, data.acoustics);

            // The counterpart of the test in buildSheetRows: when memoFits is false, the memo is
            // already among the sheet rows and must not appear here as well.
            if (data.notes.isNotEmpty() && model.memoFits)
            {
                const float s = geo.scale;
                paintSectionHeading (g, geo, u8 ("메모"));
                // Remembered because the frame can be drawn only after the paragraph, when the
                // cursor shows how tall the text came out.
                const float y0 = geo.cursorY;
                paintParagraph (g, geo, memoText (data), 8.6f);
                g.setColour (juce::Colour (ruleColour));
                // The frame reaches 6 points past the content on either side, starts 3 above y0
                // and ends 1 below the cursor (-3 + 4). With the paragraph's own spacing, the text
                // keeps 8 points above it and 5 below.
                g.drawRect (juce::Rectangle<float> (geo.contentX - 6.0f * s, y0 - 3.0f * s, geo.contentWidth + 12.0f * s,
                                                    geo.cursorY - y0 + 4.0f * s),
                            0.6f * s);
            }
        }

        void paintSheetRow (juce::Graphics& g, PageGeometry& geo, const SheetRow& row)
        {
            // Each case must move the cursor by no more than the height the row was planned with,
            // or the last rows of a full page would run into the lower margin. The first cell has
            // to exist for the kinds that read cells[0].
            switch (row.kind)
            {
                case RowKind::Heading:   paintSectionHeading (g, geo, row.cells[0]); break;
                // 8.2 is the size at which buildSheetRows measured the paragraph. The planned
                // height has 15 percent on top, so the rows below may sit a little higher than
                // planned.
                case RowKind::Paragraph: paintParagraph (g, geo, row.cells[0], 8.2f); break;
                case RowKind::HeaderRow: paintTableRow (g, geo, row.cells, row.widths, true); break;
                case RowKind::TableRow:  paintTableRow (g, geo, row.cells, row.widths, false, row.colours); break;
                case RowKind::TextLine:
                    // The line was already wrapped at this font size, so it is drawn without an
                    // ellipsis. paintLine does not move the cursor, hence the step that follows.
                    paintLine (g, geo, row.cells[0], textColour, fontOf (geo, 8.6f), geo.cursorY, row.height * geo.scale, false);
                    geo.cursorY += row.height * geo.scale;
                    break;
            }
        }

        void paintCharts (juce::Graphics& g, const PageGeometry& geo, const ChartList& charts, int q)
        {
            const float s = geo.scale;
            // Two equal slots, (750 - 30) / 2 = 360 points each at scale 1. Chart pages place
            // their content by slot and do not use the cursor.
            const float slot = (geo.contentHeight - 30.0f * s) / 2.0f;

            for (int i = 0; i < 2; ++i)
            {
                // q counts chart pages from 0, so page q shows charts 2q and 2q + 1; with three
                // charts, page 1 has the third and stops at the bounds test below.
                const auto index = (size_t) (2 * q + i);

                if (index >= charts.size())
                    return;

                const auto& [title, image] = charts[index];
                const float top = geo.contentY + static_cast<float> (i) * slot;
                paintLine (g, geo, title, textColour, fontOf (geo, 11.0f, true), top, 16.0f * s);

                // A chart without a picture keeps its title and its slot, so the other chart does
                // not move.
                if (! image.isValid())
                    continue;

                const float aspect = static_cast<float> (image.getWidth()) / static_cast<float> (std::max (image.getHeight(), 1));
                // The picture starts 20 points below the top of the slot, under the title, and the
                // remaining 6 stay free beneath it: 360 - 26 = 334.
                const float room = slot - 26.0f * s;
                float h = geo.contentWidth / aspect, w = geo.contentWidth;

                // Full width first, then limited by height. A 2:1 picture becomes 503 x 251.5 and
                // fits; a square one would be 503 tall, so it shrinks to 334 x 334 and is centred
                // with 84.5 points on either side.
                if (h > room)
                {
                    h = room;
                    w = room * aspect;
                }

                const juce::Rectangle<float> area (geo.contentX + (geo.contentWidth - w) / 2.0f, top + 20.0f * s, w, h);
                // The area already has the picture's proportions, so stretching to fit does not
                // distort it. The final false draws the image's own pixels instead of filling its
                // alpha with the current colour.
                g.drawImageTransformed (image,
                                        juce::RectanglePlacement (juce::RectanglePlacement::stretchToFit)
                                            .getTransformToFit (image.getBounds().toFloat(), area),
                                        false);
                g.setColour (juce::Colour (ruleColour));
                g.drawRect (area, 0.6f * s);
            }
        }
    }

    //==============================================================================================

    void paintSectionHeading (juce::Graphics& g, PageGeometry& geo, const juce::String& text)
    {
        // The moves of 14, 17 and 8 make up headingHeight in the page plan. The rule is drawn
        // inside the last 8 points and adds no height of its own.
        const float s = geo.scale;
        geo.cursorY += 14.0f * s;
        paintLine (g, geo, text, textColour, fontOf (geo, 12.5f, true), geo.cursorY, 16.0f * s);
        geo.cursorY += 17.0f * s;
        g.setColour (juce::Colour (headingRuleColour));
        g.fillRect (juce::Rectangle<float> (geo.contentX, geo.cursorY, geo.contentWidth, 1.4f * s));
        geo.cursorY += 8.0f * s;
    }

    void paintTableRow (juce::Graphics& g, PageGeometry& geo, const juce::StringArray& cells,
                        const std::vector<float>& widths, bool headerRow, const std::vector<juce::Colour>& colours)
    {
        const float s = geo.scale;
        // The same 17 and 16 as headerRowHeight and rowHeight in the plan; the values have to
        // change together.
        const float r = (headerRow ? 17.0f : 16.0f) * s;

        if (headerRow)
        {
            g.setColour (juce::Colour (headerBackground));
            g.fillRect (juce::Rectangle<float> (geo.contentX, geo.cursorY, geo.contentWidth, 17.0f * s));
        }

        // Drawn after the background, which would otherwise cover the upper half of the rule.
        g.setColour (juce::Colour (ruleColour));
        g.drawLine (geo.contentX, geo.cursorY + r, geo.contentX + geo.contentWidth, geo.cursorY + r, 0.6f * s);

        g.setFont (fontOf (geo, 8.6f, headerRow));
        float x = geo.contentX;

        // Stops at the shorter of widths and cells, so a row with too few of either is drawn as
        // far as both reach. Colours may be fewer or absent; such cells take the default for their
        // kind of row.
        for (size_t i = 0; i < widths.size() && i < (size_t) cells.size(); ++i)
        {
            const float w = widths[i] * geo.contentWidth;
            const auto colour = i < colours.size() ? colours[i] : juce::Colour (headerRow ? secondaryColour : textColour);
            g.setColour (colour);
            // The text gets 4 points of padding on either side and a single line, into which
            // drawFittedText squeezes it before cutting it short. The rectangle needs whole
            // numbers, but x stays a float, so rounding does not add up from column to column.
            g.drawFittedText (cells[(int) i],
                              juce::Rectangle<int> (juce::roundToInt (x + 4.0f * s), juce::roundToInt (geo.cursorY),
                                                    juce::roundToInt (w - 8.0f * s), juce::roundToInt (r)),
                              juce::Justification::centredLeft, 1);
            x += w;
        }

        geo.cursorY += r;
    }

    void paintParagraph (juce::Graphics& g, PageGeometry& geo, const juce::String& text, float fontHeight)
    {
        const float s = geo.scale;
        // These 5 points and the 4 after the text are the 9 that measureParagraph adds.
        geo.cursorY += 5.0f * s;

        juce::AttributedString as;
        as.setJustification (juce::Justification::left);
        as.setWordWrap (juce::AttributedString::byWord);
        // Font and spacing are scaled, and so is the width, which makes the wrapping close to that
        // at scale 1 but not certain to be equal; the plan's 15 percent reserve covers the
        // difference.
        as.setLineSpacing (2.0f * s);
        as.append (text, juce::Font (fontHeight * s), juce::Colour (paragraphColour));

        juce::TextLayout layout;
        layout.createLayout (as, geo.contentWidth);
        layout.draw (g, { geo.contentX, geo.cursorY, geo.contentWidth, layout.getHeight() });
        // Advances by the height actually laid out, not by the planned one, so the next block
        // follows without a gap from the reserve.
        geo.cursorY += layout.getHeight() + 4.0f * s;
    }

    void paintFooter (juce::Graphics& g, PageGeometry& geo, int pageIndex, int total)
    {
        const float s = geo.scale;
        // Runs from 808 to 822 points on the 842 point page, below the end of the content at 796,
        // so it cannot meet the planned blocks.
        const juce::Rectangle<float> band (geo.contentX, geo.pageHeight - 34.0f * s, geo.contentWidth, 14.0f * s);
        g.setColour (juce::Colour (paragraphColour));
        g.setFont (fontOf (geo, 7.6f));
        g.drawText ("ZEL - Kelvora", band, juce::Justification::centredLeft, true);
        g.drawText (juce::String (pageIndex + 1) + " / " + juce::String (total), band, juce::Justification::centredRight, true);
    }

    void paintPage (juce::Graphics& g, const Session::Data& data, const ChartList& charts, int pageIndex, int dpi)
    {
        auto geo = geometryFor (dpi);
        g.setColour (juce::Colours::white);
        g.fillRect (juce::Rectangle<float> (0.0f, 0.0f, geo.pageWidth, geo.pageHeight));

        // One layout serves both the page count and the page.
        const auto model = buildModel (data);
        // Takes the model made just above, so that the memo's place is decided once for the sheet
        // rows and for the extras.
        const auto rows = buildSheetRows (data, model);
        const auto sheetPages = paginateRows (rows);
        const int sheetCount = static_cast<int> (sheetPages.size());
        const int total = pagesOf (model, sheetCount, charts);
        // An index outside the report shows the nearest page, and the footer then gives that
        // page's number. pagesOf returns at least 1, so the range is never empty.
        const int u = juce::jlimit (0, total - 1, pageIndex);

        // Pages run section, sheet, charts. With 2 section pages, 3 sheet pages and 3 charts there
        // are 7: indexes 0-1, 2-4 and 5-6. Subtracting the groups before it gives the position
        // inside a group, so index 6 is chart page 1.
        if (u < model.sectionPages)
        {
            if (u == 0)
                paintHeader (g, geo, data);

            // Without channels the model still holds one empty chunk, so the list of channels is
            // tested as well; otherwise a heading and a header row would be drawn over no rows.
            if (u < static_cast<int> (model.tableChunks.size()) && ! data.channels.empty())
                paintChannelTable (g, geo, data, model.tableChunks[(size_t) u], u == 0);

            // Comes after the table because the extras may share its page and continue from its
            // cursor.
            if (u == model.extrasPage)
                paintExtras (g, geo, data, model);
        }
        else if (u < model.sectionPages + sheetCount)
        {
            // A half-open range of row indexes. The cursor still stands at the top margin, which
            // is where paginateRows began counting for this page.
            const auto [begin, end] = sheetPages[(size_t) (u - model.sectionPages)];

            for (int i = begin; i < end; ++i)
                paintSheetRow (g, geo, rows[(size_t) i]);
        }
        else
        {
            paintCharts (g, geo, charts, u - model.sectionPages - sheetCount);
        }

        paintFooter (g, geo, u, total);
    }

    std::vector<juce::Image> renderPage (const Session::Data& data, const ChartList& charts)
    {
        constexpr int dpi = 150;
        // Rounded up so that the fraction of a pixel at the edge still has a column: 1239.58
        // becomes 1240, and the height of 1754.17 becomes 1755.
        const int width = static_cast<int> (std::ceil (595.0 * dpi / 72.0));
        const int height = static_cast<int> (std::ceil (842.0 * dpi / 72.0));
        const int total = pageCount (data, charts);
        std::vector<juce::Image> pages;
        pages.reserve ((size_t) total);

        for (int i = 0; i < total; ++i)
        {
            // White under the page: the page ends 0.58 of a pixel into the last column (0.17 into the
            // last row), which a black cleared image would show as a dark edge.
            juce::Image image (juce::Image::RGB, width, height, false, juce::NativeImageType());
            image.clear (image.getBounds(), juce::Colours::white);

            {
                // The inner scope ends the Graphics before the image is stored, so drawing is
                // finished by then.
                juce::Graphics g (image);
                paintPage (g, data, charts, i, dpi);
            }

            // Copies of a juce::Image share their pixels, so each page needs the new image made at
            // the top of the loop; one reused image would leave the vector full of the last page.
            pages.push_back (image);
        }

        return pages;
    }
}
