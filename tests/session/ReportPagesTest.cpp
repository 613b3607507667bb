// The report pages' plan: which section, sheet and chart pages a record gives and what they carry.
// Heights that depend on the typeface come from ReportPages::measureParagraph and wrapLines, so the
// expectations follow the font the pages are laid out in.

#include "tests/session/ReportFixtures.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace reportfixtures;
using ReportPages::RowKind;

namespace
{
    using Chunks = std::vector<std::pair<int, int>>;

    // The rows of a kind, as their first cells.
    juce::StringArray firstCells (const std::vector<ReportPages::SheetRow>& rows, RowKind kind)
    {
        juce::StringArray out;

        // Matches are kept in row order, so callers can compare the whole list or read indexOf as
        // a position among the rows of that kind.
        for (const auto& r : rows)
            if (r.kind == kind)
                out.add (r.cells[0]);

        return out;
    }

    // Finds the first table row whose first cell is the name, or null when there is none. The
    // pointer refers into the caller's vector, so that vector has to outlive it and stay
    // unmodified while the row is read.
    const ReportPages::SheetRow* sheetRowOf (const std::vector<ReportPages::SheetRow>& rows, const juce::String& name)
    {
        for (const auto& r : rows)
            if (r.kind == RowKind::TableRow && r.cells[0] == name)
                return &r;

        return nullptr;
    }

    // Height in points of the block that follows the channel table: the delay note at 1.15 times
    // its measured height, plus 71 for each summary that is present. It follows the font through
    // measureParagraph, so tests compare against this sum and not against a fixed number.
    float extrasHeight (bool distortion = false, bool acoustics = false)
    {
        return 1.15f * ReportPages::measureParagraph (ReportPages::delayNote(), 8.2f) + (distortion ? 71.0f : 0.0f)
             + (acoustics ? 71.0f : 0.0f);
    }
}

TEST (ReportPages, AnEmptySessionIsOnePageWithTheHeaderAndTheReferenceLevels)
{
    const auto d = dated();
    EXPECT_EQ (ReportPages::pageCount (d, {}), 1);
    EXPECT_TRUE (ReportPages::buildSheetRows (d, ReportPages::buildModel (d)).empty());

    const auto page = paintedPage (d, {}, 0);
    EXPECT_TRUE (shows (page, u8 ("차량 오디오 측정 리포트")));
    EXPECT_TRUE (shows (page, u8 ("측정 기준")));
    // Neighbouring cells run together in the page's text without a separator, so one string checks
    // the labels, the values and their order at once.
    EXPECT_TRUE (shows (page, u8 ("출력 기준0.0 dBFS목표 음압0.0 dB SPL")));
    EXPECT_TRUE (shows (page, u8 ("입력 목표0.0 dBFS마이크 보정없음")));
    EXPECT_TRUE (shows (page, "2024-05-01 13:45"));
    EXPECT_FALSE (shows (page, u8 ("채널별 측정 결과")));

    // The footer, right-aligned in the band 808..822.
    EXPECT_EQ (page.textIn ({ 400.0f, 808.0f, 149.0f, 14.0f }), "1/1");
    // textIn gives the text with its blanks removed, which is why the page number just above is
    // expected as "1/1" while other tests look for "1 / 1" through shows.
    EXPECT_EQ (page.textIn ({ 46.0f, 808.0f, 200.0f, 14.0f }), "ZEL-Kelvora");
}

TEST (ReportPages, APageIndexOutsideTheReportPaintsTheNearestPage)
{
    auto d = withChannels (3);
    const ReportPages::ChartList charts { { "A", {} }, { "B", {} }, { "C", {} } };
    const int total = ReportPages::pageCount (d, charts);
    // Three channels fit on one section page and bring one sheet page; three charts at two a page
    // take two more, which makes 4. The cases below depend on this total, so a mismatch ends the
    // test here.
    ASSERT_EQ (total, 4);   // section, sheet, two chart pages

    const struct { int asked, shown; } cases[] = { { -1, 0 }, { -100, 0 }, { total, total - 1 }, { 1000, total - 1 } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.asked);
        const auto asked = paintedPage (d, charts, c.asked), shown = paintedPage (d, charts, c.shown);
        // Comparing the full text shows that the clamped page is painted whole; the footer check
        // after it pins the number to the page shown, not to the index asked for.
        EXPECT_EQ (pageText (asked), pageText (shown));
        EXPECT_TRUE (shows (asked, juce::String (c.shown + 1) + " / " + juce::String (total)));
    }
}

TEST (ReportPages, TheChannelTableRunsOverContinuationPages)
{
    // The counts sit on the page limits. Without a calibration file the first page holds (738 -
    // 215) / 16 = 32 rows, so 32 fills it and 33 spills over; 71 = 32 + 39 fills two pages, 72
    // starts a third, and 111 = 32 + 39 + 39 + 1 needs a fourth. The file adds a 16 pt row above
    // the table, which leaves 31 rows.
    const struct { int channels; bool calibrationFile; } cases[] = {
        { 1, false }, { 32, false }, { 33, false }, { 40, false }, { 40, true }, { 71, false }, { 72, false }, { 111, false }
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.channels) + (c.calibrationFile ? " with a calibration file" : ""));
        auto d = withChannels (c.channels);

        if (c.calibrationFile)
            d.micCalFile = "mic.txt";

        // The first page's rows start below the header, the reference rows and the table's heading
        // and header row; a continuation page's below its heading and header row.
        const int firstRows = (738 - (c.calibrationFile ? 231 : 215)) / 16;
        // A chunk is the first channel's index and a count of rows, unlike the begin and end pairs
        // that paginateRows returns. 40 channels give { 0, 32 } and { 32, 8 }.
        Chunks expected { { 0, std::min (c.channels, firstRows) } };

        // A continuation page's rows start at 102, so it takes (738 - 102) / 16 = 39 of them,
        // rounded down.
        for (int start = expected[0].second; start < c.channels; start += 39)
            expected.push_back ({ start, std::min (39, c.channels - start) });

        const auto model = ReportPages::buildModel (d);
        EXPECT_EQ (model.tableChunks, expected);

        // The bottom edge of the last table row, measured from the row start of the page it is on.
        // With 40 channels the last chunk has 8 rows on a continuation page: 102 + 16 * 8 = 230.
        const float y = expected.size() == 1 ? (c.calibrationFile ? 231.0f : 215.0f) + 16.0f * static_cast<float> (expected[0].second)
                                             : 102.0f + 16.0f * static_cast<float> (expected.back().second);
        const int k = static_cast<int> (expected.size());
        // The extras share the last table page as long as they end at 796 or above; otherwise they
        // get a page of their own. extrasPage is a zero-based index, so sharing means k - 1, and a
        // separate page raises the section page count to k + 1.
        const bool shared = y + extrasHeight() <= 796.0f;
        EXPECT_EQ (model.extrasPage, shared ? k - 1 : k);
        EXPECT_EQ (model.sectionPages, shared ? k : k + 1);
    }
}

TEST (ReportPages, FortyChannelsPutThirtyTwoRowsOnPageOneAndEightUnderTheContinuationHeading)
{
    const auto d = withChannels (40);
    ASSERT_EQ (ReportPages::buildModel (d).tableChunks, (Chunks { { 0, 32 }, { 32, 8 } }));

    const auto first = paintedPage (d, {}, 0), second = paintedPage (d, {}, 1);
    EXPECT_TRUE (shows (first, "CH32"));
    EXPECT_FALSE (shows (first, "CH33"));
    EXPECT_FALSE (shows (first, u8 ("(계속)")));
    // The heading, the header cells and the first row are expected without a gap, which proves
    // that nothing is painted between them. "CH331.32 ms" is the name CH33 followed by its time,
    // 1.32 ms.
    EXPECT_TRUE (shows (second, u8 ("채널별 측정 결과 (계속)채널도달 시간추가할 지연레벨 차DSP 게인SNR극성") + "CH331.32 ms"));
    EXPECT_TRUE (shows (second, "CH40"));
    EXPECT_FALSE (shows (second, u8 ("측정 기준")));

    // The extras follow the last rows on the same page.
    EXPECT_TRUE (shows (second, u8 ("‘추가할 지연’은")));
}

TEST (ReportPages, TheLatestChannelIsTheReferenceAndOneWithinFiveMicrosecondsToo)
{
    auto d = dated();
    // The latest arrival, 3.456 ms, is the reference. Front L needs 3.456 - 1.2 = 2.256 ms, shown
    // as +2.26, and at 343 m/s that is 77.4 cm. Rear is 0.004 ms early, under the 5 microsecond
    // limit, so it reads as a reference too, yet its distance is still worked out: 0.14 cm, shown
    // as 0.1.
    d.channels = { channel ("a", "Front L", 1.2f), channel ("b", "Front R", 3.456f), channel ("c", "Rear", 3.452f) };

    const auto rows = ReportPages::buildSheetRows (d, ReportPages::buildModel (d));
    const struct { const char* name; const char* sheet; const char* distance; } cases[] = {
        { "Front L", "+2.26 ms", "77.4 cm" },
        { "Front R", "0 (기준)", "0.0 cm" },
        { "Rear", "0 (기준)", "0.1 cm" },
    };

    const auto page = paintedPage (d, {}, 0);

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto* row = sheetRowOf (rows, c.name);
        ASSERT_NE (row, nullptr);
        EXPECT_EQ (row->cells[1], u8 (c.sheet));
        EXPECT_EQ (row->cells[2], c.distance);
        EXPECT_EQ (row->colours[2], juce::Colour (0xff515154));
    }

    EXPECT_TRUE (shows (page, "Front L1.20 ms+2.26 ms----42.0 dB" + u8 ("정상")));   // takes without a level
    // The table on the section page words a reference as "기준 (0)", while the sheet rows checked
    // above have "0 (기준)". The two texts are separate and have to be changed separately.
    EXPECT_TRUE (shows (page, "Front R3.46 ms" + u8 ("기준 (0)")));
    EXPECT_TRUE (shows (page, "Rear3.45 ms" + u8 ("기준 (0)")));
}

TEST (ReportPages, ADistanceOnAHalfCentimetreReadsRoundedAwayFromZero)
{
    // 9.5 ms at 343 m/s is 325.85 cm exactly; 3.5 ms is 120.05 cm.
    auto d = dated();
    // These times and their differences from 19.5 are exact in binary floating point, so the
    // differences bring in no rounding error of their own before the conversion to centimetres.
    d.channels = { channel ("a", "A", 10.0f), channel ("b", "B", 16.0f), channel ("c", "C", 19.5f) };
    const auto rows = ReportPages::buildSheetRows (d, ReportPages::buildModel (d));

    EXPECT_EQ (sheetRowOf (rows, "A")->cells[2], "325.9 cm");
    EXPECT_EQ (sheetRowOf (rows, "B")->cells[2], "120.1 cm");
    EXPECT_EQ (sheetRowOf (rows, "C")->cells[2], "0.0 cm");
}

TEST (ReportPages, AnUncertainPolarityIsAmberInTheTableAndAskedToBeCheckedInTheSheet)
{
    auto d = dated();
    // The two flags give three outcomes: true, true reads as normal, true, false as inverted, and
    // a false first flag with a false second one as undecided, not as inverted.
    d.channels = { channel ("a", "A", 1.0f, true, true), channel ("b", "B", 1.0f, true, false),
                   channel ("c", "C", 1.0f, false, false) };
    const auto rows = ReportPages::buildSheetRows (d, ReportPages::buildModel (d));
    const auto page = paintedPage (d, {}, 0);

    // The order has to match that of d.channels, because the loop below finds the table cell by
    // the position i and only the sheet row by name.
    const struct { const char* name; const char* table; const char* sheet; juce::uint32 colour; } cases[] = {
        { "A", "정상", "아니오", 0xff1e7b37 },
        { "B", "역상", "반전", 0xffb23a2f },
        { "C", "판정 불가", "확인 필요", 0xff8a6100 },
    };

    for (size_t i = 0; i < std::size (cases); ++i)
    {
        const auto& c = cases[i];
        SCOPED_TRACE (c.name);

        // The polarity column of table row i: 0.87 of the width in, rows from y = 215.
        const juce::Rectangle<float> cell (46.0f + 0.87f * 503.0f, 215.0f + 16.0f * static_cast<float> (i), 0.13f * 503.0f, 16.0f);
        // The expected text goes through withoutBlanks because textIn returns its text without
        // them; "판정 불가" would not match otherwise.
        EXPECT_EQ (page.textIn (cell), viewpictures::withoutBlanks (u8 (c.table)));
        EXPECT_EQ (page.colourIn (cell), juce::Colour (c.colour));

        const auto* row = sheetRowOf (rows, c.name);
        ASSERT_NE (row, nullptr);
        EXPECT_EQ (row->cells[4], u8 (c.sheet));
        EXPECT_EQ (row->colours[4], juce::Colour (c.colour));
    }
}

TEST (ReportPages, ChartsComeTwoAPageAndAnInvalidImageLeavesItsTitle)
{
    const auto d = dated();
    juce::Image blue (juce::Image::RGB, 400, 200, false);
    blue.clear (blue.getBounds(), juce::Colour (0xff2050c0));

    ReportPages::ChartList charts;

    for (int i = 0; i < 5; ++i)
        charts.push_back ({ "Chart " + juce::String (i + 1), i == 2 ? juce::Image() : blue });

    // No channels means one section page and no sheet; five charts at two a page round up to three
    // pages. Page index 2 therefore holds charts 3 and 4, and index 3 holds chart 5 alone.
    ASSERT_EQ (ReportPages::pageCount (d, charts), 1 + 3);
    // At 72 dpi one point is one pixel, so the same rectangles serve for finding text and for
    // reading pixels. The slot is (750 - 30) / 2 = 360 high, and the lower one starts at 46 + 360
    // = 406.
    const auto geo = ReportPages::geometryFor (72);
    const float slot = (geo.contentHeight - 30.0f) / 2.0f;
    const juce::Rectangle<float> upper (46.0f, 46.0f, 503.0f, slot), lower (46.0f, 46.0f + slot, 503.0f, slot);

    // The chart's pixels: an image 2:1 fills the width, under its title.
    const auto chartBlueIn = [] (const viewpictures::Rendered& r, juce::Rectangle<float> area)
    {
        // A 2:1 image that is 503 wide is 251.5 high, and the title takes the first 20 points. For
        // the upper slot the probed centre lies near x = 297, y = 192.
        const auto centre = area.withTrimmedTop (20.0f).withHeight (251.5f).getCentre().toInt();
        return r.image.getPixelAt (centre.x, centre.y) == juce::Colour (0xff2050c0);
    };

    const auto second = paintedPage (d, charts, 2);   // charts 3 (invalid) and 4
    EXPECT_EQ (second.textIn (upper.withHeight (16.0f)), "Chart3");
    EXPECT_FALSE (chartBlueIn (second, upper));
    // Read from the picture without text, so a glyph cannot disturb the check: the place of the
    // invalid image stays white, with no substitute drawn.
    EXPECT_EQ (second.withoutText.getPixelAt (300, 200), juce::Colour (0xffffffff));
    EXPECT_EQ (second.textIn (lower.withHeight (16.0f)), "Chart4");
    EXPECT_TRUE (chartBlueIn (second, lower));

    const auto last = paintedPage (d, charts, 3);
    EXPECT_EQ (last.textIn (upper.withHeight (16.0f)), "Chart5");
    EXPECT_TRUE (chartBlueIn (last, upper));
    EXPECT_EQ (last.textIn (lower.withHeight (slot - 40.0f)), "");
    EXPECT_FALSE (chartBlueIn (last, lower));
}

TEST (ReportPages, TheMemoStaysOnTheExtrasPageWhileItFitsAndOpensTheSheetOtherwise)
{
    // Without channels there is neither a table nor a delay note, so the memo follows the
    // reference rows at 159. With three channels it comes after the table and the extras.
    for (int channels : { 0, 3 })
    {
        // The limit in lines depends on the font, so the loop sweeps from a memo that is sure to
        // be short to one of 70 lines and works out on each pass which side it is on.
        for (int lines = 1; lines <= 70; lines += 3)
        {
            SCOPED_TRACE (juce::String (channels) + " channels, " + juce::String (lines) + " memo lines");
            auto d = withChannels (channels);
            juce::StringArray memo;

            for (int i = 0; i < lines; ++i)
                memo.add (u8 ("메모 줄 ") + juce::String (i + 1) + u8 (": 트렁크 우퍼 박스 고정 확인"));

            d.notes = memo.joinIntoString ("\n");

            // The memo text is scaled by 1.15 like the other paragraphs, and the box around it
            // adds 39 + 8 points.
            const float memoHeight = 1.15f * ReportPages::measureParagraph (d.notes, 8.6f) + 39.0f + 8.0f;
            const float above = channels == 0 ? 159.0f : 215.0f + 16.0f * static_cast<float> (channels) + extrasHeight();
            const bool fits = above + memoHeight <= 796.0f;

            const auto model = ReportPages::buildModel (d);
            ASSERT_EQ (model.memoFits, fits);

            const auto rows = ReportPages::buildSheetRows (d, model);
            const auto headings = firstCells (rows, RowKind::Heading);

            if (fits)
            {
                EXPECT_FALSE (headings.contains (u8 ("메모")));
                // A memo that fits belongs to the extras page, so its absence from the sheet is
                // all there is to check; the rest of the loop body is about a memo that was moved.
                continue;
            }

            // Whole into the sheet flow, ahead of the DSP sheet, as the wrapped lines.
            const auto wrapped = ReportPages::wrapLines (d.notes, 8.6f, 503.0f);
            ASSERT_GE (rows.size(), (size_t) wrapped.lines.size() + 1);
            EXPECT_EQ (rows[0].kind, RowKind::Heading);
            EXPECT_EQ (rows[0].cells[0], u8 ("메모"));
            EXPECT_EQ (firstCells (rows, RowKind::TextLine), wrapped.lines);
            // Each memo line is short enough not to wrap at 503 points, so wrapping has to give
            // back exactly the lines that went in.
            EXPECT_EQ (wrapped.lines.size(), lines);
            EXPECT_EQ (wrapped.lines[lines - 1], memo[lines - 1]);

            for (size_t i = 1; i <= (size_t) wrapped.lines.size(); ++i)
                EXPECT_FLOAT_EQ (rows[i].height, wrapped.lineHeight);

            // The position counts headings only. With three channels the memo comes first and the
            // DSP sheet second, at index 1; without channels or equaliser entries there is no DSP
            // sheet, so the result is -1.
            EXPECT_EQ (headings.indexOf (u8 ("DSP 입력 시트")), channels == 0 ? -1 : 1);

            const auto extras = paintedPage (d, {}, model.extrasPage);
            EXPECT_FALSE (shows (extras, u8 ("메모")));
            // The sheet pages follow the section pages directly, so the section page count is also
            // the index of the first sheet page.
            const auto sheet = paintedPage (d, {}, model.sectionPages);
            EXPECT_TRUE (shows (sheet, u8 ("메모") + memo[0]));
        }
    }
}

TEST (ReportPages, EqualiserTablesFollowTheChannelsThenStrayEntriesThenTheCommonOneLast)
{
    auto d = dated();
    d.channels = { channel ("b", "Front R", 1.0f), channel ("a", "Front L", 1.0f), channel ("q", "Quiet", 1.0f) };
    // The entries are deliberately out of order. Each pair is a band index and its gain; index 17
    // is 1k. A gain counts as active from 0.05 up in either direction, the point where one decimal
    // shows 0.1: -0.05 and 0.06 are listed, while 0.049 and -0.04 are not.
    d.corrections.liveEq = {
        { "", gains ({ { 17, -3.0f } }) },                                   // every channel: listed last
        { "a", gains ({ { 0, 1.5f }, { 17, -2.0f } }) },
        { "zz", gains ({ { 30, 0.05f } }) },                                 // a channel not measured
        { "q", gains ({ { 3, 0.04f }, { 10, -0.04f }, { 20, 0.049f } }) },   // nothing active
        { "b", gains ({ { 18, 6.0f }, { 19, -0.05f }, { 22, 0.06f } }) },
        { "a", gains ({ { 1, 9.0f } }) },                                    // a second entry of "a": not used
    };

    const auto rows = ReportPages::buildSheetRows (d, ReportPages::buildModel (d));
    // Front R comes before Front L because the tables follow the order of d.channels, not that of
    // liveEq. Quiet has no active band and gets no table, and an entry without a measured channel
    // is headed by its id.
    EXPECT_EQ (firstCells (rows, RowKind::Heading),
               (juce::StringArray { u8 ("DSP 입력 시트"), u8 ("Front R — EQ"), u8 ("Front L — EQ"), u8 ("zz — EQ"),
                                    u8 ("모든 채널 공통 — EQ") }));

    const struct { const char* name; const char* bands; } counts[] = { { "Front R", "3개" }, { "Front L", "2개" }, { "Quiet", "없음" } };

    for (const auto& c : counts)
        EXPECT_EQ (sheetRowOf (rows, c.name)->cells[5], u8 (c.bands)) << c.name;

    // Front R's table: 1.25k +6.0, 1.6k -0.1 (rounded from -0.05), 3.15k +0.1.
    const auto at = [&] (const juce::String& heading)
    {
        // A missing heading gives rows.size(), so the ASSERT_LT below stops the test before the
        // rows after it are indexed.
        for (size_t i = 0; i < rows.size(); ++i)
            if (rows[i].kind == RowKind::Heading && rows[i].cells[0] == heading)
                return i;

        return rows.size();
    };

    const auto r = at (u8 ("Front R — EQ"));
    ASSERT_LT (r + 2, rows.size());
    EXPECT_EQ (rows[r + 1].cells, (juce::StringArray { "Hz", "1.25k", "1.6k", "3.15k" }));
    EXPECT_EQ (rows[r + 2].cells, (juce::StringArray { "dB", "+6.0", "-0.1", "+0.1" }));
    // Two gains and no +9.0: the first entry for "a" is used and the later one is neither merged
    // in nor put in its place.
    EXPECT_EQ (rows[at (u8 ("Front L — EQ")) + 2].cells, (juce::StringArray { "dB", "+1.5", "-2.0" }));
    EXPECT_EQ (rows[at (u8 ("모든 채널 공통 — EQ")) + 1].cells, (juce::StringArray { "Hz", "1k" }));
}

TEST (ReportPages, TwelveActiveBandsMakeRowsOfEightAndFour)
{
    auto d = dated();
    std::vector<float> g (31, 0.0f);

    // Sets the bands 1, 3, 5 up to 23 to +1 and -1 in turn. The eighth active band is index 15, so
    // the second pair of rows opens with the ninth, index 17, which is 1k and again +1.0.
    for (int i = 0; i < 12; ++i)
        g[(size_t) (2 * i + 1)] = i % 2 == 0 ? 1.0f : -1.0f;

    d.corrections.liveEq = { { "", g } };
    const auto rows = ReportPages::buildSheetRows (d, ReportPages::buildModel (d));
    ASSERT_EQ (rows.size(), 2u + 1u + 4u);   // sheet heading and intro; the EQ heading and two row pairs

    const struct { size_t row; RowKind kind; int bands; const char* first; } cases[] = {
        { 3, RowKind::HeaderRow, 8, "25" }, { 4, RowKind::TableRow, 8, "+1.0" },
        { 5, RowKind::HeaderRow, 4, "1k" }, { 6, RowKind::TableRow, 4, "+1.0" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.row);
        const auto& row = rows[c.row];
        EXPECT_EQ (row.kind, c.kind);
        EXPECT_EQ (row.cells.size(), c.bands + 1);
        EXPECT_EQ (row.cells[1], c.first);
        EXPECT_FLOAT_EQ (row.height, c.kind == RowKind::HeaderRow ? 17.0f : 16.0f);
        // The frequency row is chained to its gains, so pagination cannot put a page break between
        // the two.
        EXPECT_EQ (row.keepWithNext, c.kind == RowKind::HeaderRow);
        EXPECT_TRUE (row.colours.empty());
        ASSERT_EQ (row.widths.size(), (size_t) c.bands + 1);
        // 0.12 + 8 * 0.11 = 1, so a full row of eight bands takes the whole width. The row of four
        // keeps the same fractions instead of stretching, so its columns line up with those above.
        EXPECT_FLOAT_EQ (row.widths[0], 0.12f);

        for (size_t i = 1; i < row.widths.size(); ++i)
            EXPECT_FLOAT_EQ (row.widths[i], 0.11f);
    }

    EXPECT_EQ (rows[6].cells, (juce::StringArray { "dB", "+1.0", "-1.0", "+1.0", "-1.0" }));
}

TEST (ReportPages, OnlyEqualiserEntriesGiveTheSheetWithoutAChannelTable)
{
    auto d = dated();
    d.corrections.liveEq = { { "sub", gains ({ { 2, -4.0f } }) } };
    const auto rows = ReportPages::buildSheetRows (d, ReportPages::buildModel (d));

    // The sheet heading, its intro, the heading for "sub", and one pair of frequency and gain
    // rows. There is no channel table, since no channel was measured.
    ASSERT_EQ (rows.size(), 5u);
    EXPECT_EQ (rows[0].cells[0], u8 ("DSP 입력 시트"));
    EXPECT_EQ (rows[1].kind, RowKind::Paragraph);
    EXPECT_EQ (rows[1].cells[0], ReportPages::sheetIntro());
    EXPECT_FLOAT_EQ (rows[1].height, 1.15f * ReportPages::measureParagraph (ReportPages::sheetIntro(), 8.2f));
    EXPECT_EQ (rows[2].cells[0], u8 ("sub — EQ"));
    EXPECT_EQ (rows[3].cells, (juce::StringArray { "Hz", "31.5" }));
    EXPECT_EQ (rows[4].cells, (juce::StringArray { "dB", "-4.0" }));

    EXPECT_EQ (ReportPages::pageCount (d, {}), 2);
    const auto sheet = paintedPage (d, {}, 1);
    EXPECT_TRUE (shows (sheet, u8 ("DSP 입력 시트차량 DSP에")));
    EXPECT_FALSE (shows (sheet, u8 ("추가할 지연")));
}

TEST (ReportPages, PaginationKeepsChainedRowsTogetherUnlessThePageIsEmpty)
{
    using Row = ReportPages::SheetRow;
    // Pagination is tested on bare rows that set only a height and the chain flag.
    const auto rowOf = [] (float height, bool keep) { Row r; r.height = height; r.keepWithNext = keep; return r; };

    // The pairs are the first row and the one past the last. A page holds 750 points, and 375 +
    // 375 still fits. The heading moves because 700 + 39 + 16 = 755, and the chain of three
    // because 600 + 39 + 17 + 100 = 756; the last row of 10 then joins it on the new page. A row
    // of 900 gets a page to itself, and a chain of 1000 starts on a fresh page and is broken
    // there, since no page could hold it.
    const struct { const char* name; std::vector<Row> rows; Chunks pages; } cases[] = {
        { "no rows", {}, {} },
        { "exactly full", { rowOf (375, false), rowOf (375, false), rowOf (1, false) }, { { 0, 2 }, { 2, 3 } } },
        { "a heading moves with its row", { rowOf (700, false), rowOf (39, true), rowOf (16, false) }, { { 0, 1 }, { 1, 3 } } },
        { "a chain of three", { rowOf (600, false), rowOf (39, true), rowOf (17, true), rowOf (100, false), rowOf (10, false) },
          { { 0, 1 }, { 1, 5 } } },
        { "too tall for any page", { rowOf (900, false), rowOf (10, false) }, { { 0, 1 }, { 1, 2 } } },
        { "a chain taller than a page", { rowOf (10, false), rowOf (500, true), rowOf (500, false) },
          { { 0, 1 }, { 1, 2 }, { 2, 3 } } },
    };

    for (const auto& c : cases)
        EXPECT_EQ (ReportPages::paginateRows (c.rows), c.pages) << c.name;
}

TEST (ReportPages, FrequencyLabels)
{
    // From 1000 Hz up the label is in thousands with trailing zeros dropped, so 1250 becomes 1.25k
    // and 20000 becomes 20k. Values that are not finite give dashes.
    const struct { float hz; const char* text; } cases[] = {
        { 1000.0f, "1k" }, { 1250.0f, "1.25k" }, { 1600.0f, "1.6k" }, { 3150.0f, "3.15k" }, { 12500.0f, "12.5k" },
        { 20000.0f, "20k" }, { 10000.0f, "10k" }, { 63.0f, "63" }, { 800.0f, "800" }, { 31.5f, "31.5" }, { 20.0f, "20" },
        { std::nanf (""), "--" }, { INFINITY, "--" },
    };

    for (const auto& c : cases)
        EXPECT_EQ (ReportPages::frequencyLabel (c.hz), c.text) << c.hz;
}

TEST (ReportPages, DateTexts)
{
    // Only a text with the full date, a T and a two-digit hour and minute in their fixed places is
    // shortened; anything else comes back unchanged. The offset is cut off and not applied, so
    // 13:45 with +09:00 stays 13:45.
    const struct { const char* in; const char* out; } cases[] = {
        { "2024-05-01T13:45:10.000+09:00", "2024-05-01 13:45" },
        { "2024-05-01T13:45", "2024-05-01 13:45" },
        { "2024-05-01T13:4", "2024-05-01T13:4" },
        { "2024-5-01T13:45:10", "2024-5-01T13:45:10" },
        { "2024-05-01", "2024-05-01" },
        { "어제 저녁", "어제 저녁" },
    };

    for (const auto& c : cases)
        EXPECT_EQ (ReportPages::dateText (u8 (c.in)), u8 (c.out)) << c.in;

    // Empty: the time of painting, to the minute (read on both sides of the call: a minute may turn).
    const auto before = juce::Time::getCurrentTime().formatted ("%Y-%m-%d %H:%M");
    const auto now = ReportPages::dateText ({});
    const auto after = juce::Time::getCurrentTime().formatted ("%Y-%m-%d %H:%M");
    EXPECT_TRUE (now == before || now == after) << now;
}

TEST (ReportPages, NumbersThatAreNoNumbersPrintDashes)
{
    auto d = dated();
    d.outputRefDBFS = std::nanf ("");
    d.channels = { channel ("a", "A", std::nanf ("")), channel ("b", "B", 2.0f) };
    d.channels.edit (1).snrDb = INFINITY;
    d.distortion.result.valid = true;
    d.distortion.result.worstThdPct = std::nanf ("");
    // This figure is finite but far beyond any audio frequency, and it is expected as dashes just
    // like the NaN beside it.
    d.distortion.result.worstThdHz = 1.0e30f;
    d.acoustics.valid = true;
    d.acoustics.t20Ms = -INFINITY;
    d.acoustics.bandCentres = { 125.0f, std::nanf ("") };
    d.acoustics.bandT20Ms = { std::nanf (""), 300.0f };

    const auto rows = ReportPages::buildSheetRows (d, ReportPages::buildModel (d));
    EXPECT_EQ (sheetRowOf (rows, "A")->cells[1], "--");
    EXPECT_EQ (sheetRowOf (rows, "A")->cells[2], "-- cm");
    // The NaN arrival of A must not take part in finding the latest one, or B would lose its place
    // as the reference.
    EXPECT_EQ (sheetRowOf (rows, "B")->cells[1], u8 ("0 (기준)"));

    const auto page = paintedPage (d, {}, 0);
    EXPECT_EQ (page.nonFiniteShapes, 0);
    EXPECT_TRUE (shows (page, u8 ("출력 기준-- dBFS")));
    // The arrival time keeps its unit behind the dashes, while the delay cell after it is bare.
    EXPECT_TRUE (shows (page, "A-- ms--"));
    EXPECT_TRUE (shows (page, "B2.00 ms" + u8 ("기준 (0)") + "------ dB"));   // no level, no gain, an SNR that is no number
    EXPECT_TRUE (shows (page, u8 ("최대 THD-- @ --")));
    EXPECT_TRUE (shows (page, "T20--T30--"));   // a time not read carries no unit, as on the screen
    // The band header prints an unreadable centre as "--", but a decay cell without a reading is a
    // single "-". The end of the text is therefore one dash for 125 Hz and then 300 ms as 0.30 s.
    EXPECT_TRUE (shows (page, u8 ("밴드125--T20 (s)-0.30")));
}

TEST (ReportPages, ACleanDistortionSummaryReadsBelowTheMeasuringLimit)
{
    auto d = dated();
    // worstThdPct is left unset, and the THD cell then reads as below the measuring limit instead
    // of showing a percentage. Rub & Buzz has a figure, so it prints with its frequency, 1250.7 Hz
    // shortened to 1.25 kHz.
    d.distortion.result.valid = true;
    d.distortion.result.worstRubPct = 0.35f;
    d.distortion.result.worstRubHz = 1250.7f;
    d.distortion.result.noiseFloorPct = 0.0125f;
    d.distortion.channelName = u8 ("출력: 전체");

    const auto page = paintedPage (d, {}, 0);
    EXPECT_TRUE (shows (page, u8 ("왜율최대 THD측정 한계 아래Rub & Buzz0.35% @ 1.25 kHz")));
    EXPECT_TRUE (shows (page, u8 ("측정 한계0.01% (노이즈 플로어)측정 채널출력: 전체")));
}

TEST (ReportPages, AResolutionBelowOneDotPerInchCountsAsOne)
{
    // Zero and a negative value both end up as 1 dpi, which gives a scale of 1 / 72 and keeps the
    // page sizes positive.
    for (int dpi : { 0, -72 })
    {
        const auto geo = ReportPages::geometryFor (dpi);
        EXPECT_FLOAT_EQ (geo.scale, 1.0f / 72.0f) << dpi;
        EXPECT_FLOAT_EQ (geo.contentWidth, 503.0f / 72.0f) << dpi;
    }

    const auto geo = ReportPages::geometryFor (150);
    // Geometry sizes are not rounded to pixels: 595 * 150 / 72 is about 1239.58, and the content
    // height comes to 1562.5.
    EXPECT_FLOAT_EQ (geo.pageWidth, 595.0f * 150.0f / 72.0f);
    EXPECT_FLOAT_EQ (geo.contentHeight, 750.0f * 150.0f / 72.0f);
}
