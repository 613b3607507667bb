#include "session/file/HtmlReport.h"

#include "core/Utf8.h"
#include "tests/session/DocumentFixtures.h"
#include "tests/session/browser/HeadlessChromium.h"
#include "tests/support/TestSupport.h"
#include "tests/support/ViewPictures.h"

#include <gtest/gtest.h>

#include <set>

// The suite compiles several test files as one: this file's own names stay in a namespace of its own.
namespace report_in_browser_test
{

//==============================================================================
// The report as a customer's browser shows it: Debian's Chromium, headless, reads the file the
// writer wrote (the DOM's tables, notes and images) and paints it (Hangul glyphs, a chart's pixels).

namespace
{
    const juce::Colour chartColour (0xff1592c8);

    Session::Measurement channel (const char* name, float delayMs, float snrDb, bool positive, bool certain)
    {
        auto m = documentfixtures::channel (name, delayMs, snrDb);
        m.polarityPositive = positive;
        m.polarityCertain = certain;
        return m;
    }

    Session::Data customerRecord()
    {
        Session::Data d;
        d.title = u8 ("차량 오디오 측정 리포트");
        d.vehicle = u8 ("쏘나타 DN8");
        d.engineer = u8 ("김하늘");
        d.createdAt = "2025-03-14T09:26:53.042+09:00";
        d.app = "2.0.0";
        d.outputRefDBFS = -20.0f;
        d.targetSPL = 85.0f;
        d.inputTargetDBFS = -12.0f;
        d.channels = { channel ("좌 트위터", 1.2f, 42.5f, true, true),
                       channel ("우 트위터", 3.456f, 38.0f, false, true),
                       channel ("서브우퍼 \"A\"", 2.0f, 25.25f, true, false) };

        auto& r = d.distortion.result;
        r.valid = true;
        r.worstThdPct = 0.35f;
        r.worstThdHz = 1250.0f;
        r.noiseFloorPct = 0.012f;

        auto& a = d.acoustics;
        a.valid = true;
        a.edtMs = 410.0f;
        a.t20Ms = 455.0f;
        a.t30Ms = 470.0f;
        a.c50Db = 3.0f;
        a.c80Db = 6.5f;
        a.sti = 0.62f;
        a.bandCentres = { 125.0f, 1000.0f, 8000.0f };
        a.bandT20Ms = { 520.0f, 450.0f, 300.0f };

        d.notes = u8 ("첫 줄 메모\n둘째 줄\r\n\n넷째 줄");
        return d;
    }

    Session::ChartImages charts()
    {
        juce::Image solid (juce::Image::RGB, 1230, 700, false);
        solid.clear (solid.getBounds(), chartColour);

        juce::Image drawn (juce::Image::ARGB, 400, 200, true);
        {
            juce::Graphics g (drawn);
            g.fillAll (juce::Colours::white);
            g.setColour (juce::Colours::darkred);
            g.drawLine (0.0f, 180.0f, 400.0f, 20.0f, 3.0f);
        }

        return { { u8 ("타임 얼라인먼트"), solid }, { u8 ("실내 음향 <RT60>"), drawn } };
    }

    // The value of the first `src="data:image/png;base64,..."` in the DOM, decoded.
    juce::Image firstDataImage (const std::string& dom)
    {
        const std::string marker = "src=\"data:image/png;base64,";
        const auto at = dom.find (marker);

        if (at == std::string::npos)
            return {};

        const auto start = at + marker.size();
        juce::MemoryOutputStream png;

        if (! juce::Base64::convertFromBase64 (png, juce::String (dom.substr (start, dom.find ('"', start) - start))))
            return {};

        return juce::ImageFileFormat::loadFrom (png.getData(), png.getDataSize());
    }

    bool isInk (juce::Colour c) { return c.getPerceivedBrightness() < 0.5f; }

    // How many different shapes the ink of one text line holds: the line is cut into pieces at the
    // blank columns, and a piece's shape is its width and the ink count of every column. Hangul
    // syllables give many shapes; missing glyphs, drawn as one box each, give one.
    size_t distinctShapes (const juce::Image& image, int top, int bottom, int& pieces)
    {
        std::set<std::vector<int>> shapes;
        std::vector<int> shape;
        pieces = 0;

        for (int x = 0; x <= image.getWidth(); ++x)
        {
            int ink = 0;

            for (int y = top; x < image.getWidth() && y < bottom; ++y)
                ink += isInk (image.getPixelAt (x, y)) ? 1 : 0;

            if (ink > 0)
            {
                shape.push_back (ink);
            }
            else if (! shape.empty())
            {
                shapes.insert (shape);
                shape.clear();
                ++pieces;
            }
        }

        return shapes.size();
    }

    // The rows of the first line of ink from the top: [top, bottom).
    std::pair<int, int> firstInkLine (const juce::Image& image)
    {
        const auto rowHasInk = [&image] (int y)
        {
            for (int x = 0; x < image.getWidth(); ++x)
                if (isInk (image.getPixelAt (x, y)))
                    return true;

            return false;
        };

        int top = 0;

        while (top < image.getHeight() && ! rowHasInk (top))
            ++top;

        int bottom = top;

        while (bottom < image.getHeight() && rowHasInk (bottom))
            ++bottom;

        return { top, bottom };
    }

    int pixelsOf (const juce::Image& image, juce::Colour colour)
    {
        int n = 0;
        const juce::Image::BitmapData pixels (image, juce::Image::BitmapData::readOnly);

        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = 0; x < image.getWidth(); ++x)
            {
                const auto c = pixels.getPixelColour (x, y);
                n += std::abs (c.getRed() - colour.getRed()) <= 2 && std::abs (c.getGreen() - colour.getGreen()) <= 2
                     && std::abs (c.getBlue() - colour.getBlue()) <= 2 ? 1 : 0;
            }

        return n;
    }

    class ReportInBrowser : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            juce::String error;
            ASSERT_TRUE (Session::writeHtmlReport (customerRecord(), report, charts(), error)) << error;
        }

        testsupport::TempFolder temp;
        juce::File report = temp.file (u8 ("리포트.html"));
    };
}

TEST_F (ReportInBrowser, TheDomHoldsTheTablesTheNotesAndBothCharts)
{
    const auto run = headlesschromium::dumpDom (report);
    ASSERT_FALSE (run.notInstalled()) << "chromium is not installed (scripts/setup installs it)";
    ASSERT_TRUE (run.exitCode.has_value()) << "hang guard: chromium did not end and was killed";
    ASSERT_EQ (*run.exitCode, 0) << run.err;
    const auto& dom = run.out;

    EXPECT_EQ (headlesschromium::elementTexts (dom, "title"), std::vector<std::string> { u8 ("차량 오디오 측정 리포트").toStdString() });
    EXPECT_EQ (headlesschromium::elementTexts (dom, "h2"), (std::vector<std::string> {
        "측정 기준", "채널별 측정 결과", "왜율", "실내 음향", "타임 얼라인먼트", "실내 음향 &lt;RT60&gt;", "메모" }));

    const std::vector<std::string> cells {
        // reference levels
        "-20.0 dBFS", "85.0 dB SPL", "-12.0 dBFS", "없음",
        // channels (no take has a level: neither level nor gain is stated)
        "좌 트위터", "1.20 ms", "+2.26 ms", "--", "--", "42.5 dB", "정상",
        "우 트위터", "3.46 ms", "기준 (0)", "--", "--", "38.0 dB", "역상",
        "서브우퍼 \"A\"", "2.00 ms", "+1.46 ms", "--", "--", "25.3 dB", "판정 불가",
        // distortion: the rub-and-buzz summary was rated clean
        "0.35% @ 1.25 kHz", "측정 한계 아래", "0.01% (노이즈 플로어)",
        // acoustics and its bands
        "0.41 s", "0.46 s", "0.47 s", "3.0 dB", "6.5 dB", "0.62",
        "T20 (s)", "0.52", "0.45", "0.30",
    };
    EXPECT_EQ (headlesschromium::elementTexts (dom, "td"), cells);
    EXPECT_EQ (headlesschromium::elementTexts (dom, "th").size(), 4u + 7u + 3u + 6u + 4u);

    const auto notes = dom.find ("<div class=\"notes\">");
    ASSERT_NE (notes, std::string::npos);
    EXPECT_EQ (dom.substr (notes, dom.find ("</div>", notes) - notes), "<div class=\"notes\">첫 줄 메모\n둘째 줄\n\n넷째 줄");

    size_t images = 0;

    for (auto at = dom.find ("<img "); at != std::string::npos; at = dom.find ("<img ", at + 1))
        ++images;

    EXPECT_EQ (images, 2u);
    EXPECT_NE (dom.find ("<img alt=\"실내 음향 &lt;RT60&gt;\" src=\"data:image/png;base64,"), std::string::npos);

    const auto chart = firstDataImage (dom);
    ASSERT_TRUE (chart.isValid());
    EXPECT_EQ (chart.getWidth(), 1230);
    EXPECT_EQ (chart.getPixelAt (600, 350).getARGB(), chartColour.getARGB());
}

TEST_F (ReportInBrowser, TheScreenshotShowsHangulAndTheChartsPixels)
{
    const auto png = temp.file ("screenshot.png");
    const auto run = headlesschromium::screenshot (report, png, 1100, 3000);
    ASSERT_FALSE (run.notInstalled()) << "chromium is not installed (scripts/setup installs it)";
    ASSERT_TRUE (run.exitCode.has_value()) << "hang guard: chromium did not end and was killed";
    ASSERT_EQ (*run.exitCode, 0) << run.err;

    const auto shot = juce::ImageFileFormat::loadFrom (png);
    ASSERT_TRUE (shot.isValid()) << run.err;
    EXPECT_TRUE (viewpictures::savePicture (shot, "html-report-in-chromium"));

    // The heading is the first line of ink: "차량 오디오 측정 리포트" in real glyphs.
    const auto [top, bottom] = firstInkLine (shot);
    ASSERT_GT (bottom - top, 12) << "no heading at the top";
    int pieces = 0;
    const auto shapes = distinctShapes (shot, top, bottom, pieces);
    EXPECT_GE (pieces, 10);
    EXPECT_GE (shapes, 8u) << pieces << " pieces";

    // The same measure on a line of missing-glyph boxes, as a browser without a Hangul font draws them.
    juce::Image boxes (juce::Image::RGB, 400, 40, true);
    {
        juce::Graphics g (boxes);
        g.fillAll (juce::Colours::white);
        g.setColour (juce::Colours::black);

        for (int i = 0; i < 10; ++i)
            g.drawRect (8 + i * 26, 8, 20, 24, 2);
    }
    int boxPieces = 0;
    EXPECT_EQ (distinctShapes (boxes, 0, 40, boxPieces), 1u);
    EXPECT_EQ (boxPieces, 10);

    // The solid chart, 1230 x 700 scaled into the page's width (about 936 x 533), in its own colour.
    EXPECT_GT (pixelsOf (shot, chartColour), 900 * 500);
}

} // namespace report_in_browser_test
