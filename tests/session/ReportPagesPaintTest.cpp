// The report pages as pixels and glyphs: the preview's 150 dpi images, the heading rule where the
// geometry puts it, and the Korean texts drawn as real Hangul glyphs of the font. The pages of the
// fixture are kept as pictures for review.

#include "tests/session/ReportFixtures.h"

#include <gtest/gtest.h>

#include <cmath>

// The suite compiles several test files as one: this file's own names stay in a namespace of its own.
namespace report_pages_paint_test
{

using namespace reportfixtures;

namespace
{
    constexpr float s = 150.0f / 72.0f;

    juce::Rectangle<float> at150 (float x, float y, float w, float h)
    {
        return { x * s, y * s, w * s, h * s };
    }
}

TEST (ReportPagesPaint, ThePreviewGetsOneA4ImageAt150DpiPerPage)
{
    const auto d = fullSession();
    const auto pages = ReportPages::renderPage (d, solidCharts());
    ASSERT_EQ ((int) pages.size(), ReportPages::pageCount (d, solidCharts()));
    ASSERT_EQ (pages.size(), 3u);   // sections with extras, DSP sheet, charts

    for (size_t i = 0; i < pages.size(); ++i)
    {
        EXPECT_EQ (pages[i].getWidth(), 1240);
        EXPECT_EQ (pages[i].getHeight(), 1755);
        EXPECT_TRUE (viewpictures::savePicture (pages[i], "report-page-" + juce::String ((int) i + 1)));
    }

    const auto& first = pages[0];

    for (auto [x, y] : { std::pair { 0, 0 }, { 1239, 1754 }, { 600, 30 }, { 20, 900 } })
        EXPECT_EQ (first.getPixelAt (x, y), juce::Colours::white) << x << "," << y;

    // The rule under "측정 기준": 119 to 120.4 pt down, 46 to 549 pt across.
    const juce::Colour blue (0xff007aff);

    for (int y : { 248, 249 })
        for (int x : { 96, 400, 1000, 1142 })
            EXPECT_EQ (first.getPixelAt (x, y), blue) << x << "," << y;

    const auto bluish = [&] (int x, int y)
    {
        const auto c = first.getPixelAt (x, y);
        return c.getBlue() > 240 && c.getRed() < 80;
    };

    EXPECT_TRUE (bluish (600, 250));     // 0.83 of the row
    EXPECT_TRUE (bluish (1143, 249));    // 0.75 of the column
    EXPECT_FALSE (bluish (600, 247));
    EXPECT_FALSE (bluish (600, 251));
    EXPECT_EQ (first.getPixelAt (94, 249), juce::Colours::white);
    EXPECT_EQ (first.getPixelAt (1145, 249), juce::Colours::white);

    // The chart page: the first chart fills the width under its title.
    const auto chartCentre = at150 (46.0f, 46.0f + 20.0f, 503.0f, 503.0f * 700.0f / 1230.0f).getCentre().toInt();
    EXPECT_EQ (pages[2].getPixelAt (chartCentre.x, chartCentre.y), juce::Colour (0xff3060d0));
}

TEST (ReportPagesPaint, TheKoreanTextsAreRealHangulGlyphs)
{
    const auto d = fullSession();
    const auto page = paintedPage (d, solidCharts(), 0, 150);
    EXPECT_EQ (page.nonFiniteShapes, 0);

    EXPECT_TRUE (viewpictures::drewText (page, d.title, at150 (46.0f, 46.0f, 503.0f, 26.0f)));
    EXPECT_TRUE (viewpictures::drewText (page, u8 ("기아 쏘렌토 2023"), at150 (46.0f, 74.0f, 503.0f, 14.0f)));

    // The channel table: header row at 198 pt, rows of 16 pt from 215 pt.
    const struct { const char* text; float x, y, w, h; } cells[] = {
        { "채널", 46.0f, 198.0f, 0.23f * 503.0f, 17.0f },
        { "추가할 지연", 46.0f + 0.36f * 503.0f, 198.0f, 0.14f * 503.0f, 17.0f },
        { "레벨 차", 46.0f + 0.5f * 503.0f, 198.0f, 0.11f * 503.0f, 17.0f },
        { "DSP 게인", 46.0f + 0.61f * 503.0f, 198.0f, 0.15f * 503.0f, 17.0f },
        { "프론트 좌", 46.0f, 215.0f, 0.23f * 503.0f, 16.0f },
        { "역상", 46.0f + 0.87f * 503.0f, 231.0f, 0.13f * 503.0f, 16.0f },
        { "서브우퍼", 46.0f, 247.0f, 0.23f * 503.0f, 16.0f },
        { "판정 불가", 46.0f + 0.87f * 503.0f, 247.0f, 0.13f * 503.0f, 16.0f },
    };

    for (const auto& c : cells)
        EXPECT_TRUE (viewpictures::drewText (page, u8 (c.text), at150 (c.x, c.y, c.w, c.h))) << c.text;

    // The memo in its box below the extras.
    EXPECT_TRUE (viewpictures::drewText (page, u8 ("서브 위상 재확인 필요"), at150 (40.0f, 263.0f, 515.0f, 533.0f)));
    EXPECT_TRUE (viewpictures::drewText (page, u8 ("마이크 보정"), at150 (46.0f, 127.0f, 503.0f, 32.0f)));
    EXPECT_TRUE (shows (page, "94.3 dB"));   // 94.25 rounds away from zero
}

// The room-acoustics rows as the screen shows its labels: a figure not read is "--", never a number.
// A decay that outgrew the window withholds C50 and C80 (whose 0 is a reading) besides the times
// and the STI; read, C50 of 0 is a number like any other.
TEST (ReportPagesPaint, AcousticsFiguresNotReadAreDashes)
{
    auto d = fullSession();
    const auto read = pageText (paintedPage (d, solidCharts(), 0));
    EXPECT_TRUE (read.contains ("EDT--T200.18sT30--")) << read;
    EXPECT_TRUE (read.contains ("C500.0dBC800.0dBSTI--")) << read;

    d.acoustics = {};
    d.acoustics.valid = true;
    d.acoustics.windowOutgrown = true;
    d.acoustics.bandCentres = { 125.0f, 250.0f };
    d.acoustics.bandT20Ms = { 0.0f, 0.0f };
    const auto outgrown = pageText (paintedPage (d, solidCharts(), 0));
    EXPECT_TRUE (outgrown.contains ("EDT--T20--T30--")) << outgrown;
    EXPECT_TRUE (outgrown.contains ("C50--C80--STI--")) << outgrown;
    EXPECT_TRUE (outgrown.contains ("T20(s)--")) << outgrown;
}

TEST (ReportPagesPaint, EveryPageDrawsOnlyFiniteShapes)
{
    auto d = fullSession();
    d.channels.push_back (channel ("nan", "NaN", std::nanf ("")));
    d.channels.edit (d.channels.size() - 1).snrDb = INFINITY;
    d.acoustics.bandCentres.push_back (std::nanf (""));
    d.notes = juce::String::repeatedString (u8 ("긴 메모 줄\n"), 80);
    auto list = solidCharts();
    list.push_back ({ "Empty", juce::Image() });
    list.push_back ({ "Thin", solid (1, 900, juce::Colours::black) });

    const int total = ReportPages::pageCount (d, list);
    ASSERT_GE (total, 4);

    for (int i = 0; i < total; ++i)
    {
        const auto page = paintedPage (d, list, i, 150);
        EXPECT_EQ (page.nonFiniteShapes, 0) << i;
        EXPECT_TRUE (viewpictures::savePicture (page.image, "report-long-memo-page-" + juce::String (i + 1)));
        EXPECT_TRUE (shows (page, juce::String (i + 1) + " / " + juce::String (total))) << i;
    }
}

} // namespace report_pages_paint_test
