// The report as the customer keeps it: the fixture's pages written by the PDF writer, read by qpdf
// and poppler, and poppler's 150-dpi render of every page held against the preview's image of it.
// The renders are kept as pictures for review.

#include "tests/session/PdfRenderCompare.h"
#include "tests/session/ReportFixtures.h"

#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

using namespace reportfixtures;

namespace
{
    // The darkness of the picture summed over the area: 255 less the grey level of every pixel.
    double inkIn (const juce::Image& image, juce::Rectangle<int> area)
    {
        double ink = 0.0;
        const auto inside = area.getIntersection (image.getBounds());

        for (int y = inside.getY(); y < inside.getBottom(); ++y)
            for (int x = inside.getX(); x < inside.getRight(); ++x)
            {
                const auto c = image.getPixelAt (x, y);
                ink += 255.0 - (0.299 * c.getRed() + 0.587 * c.getGreen() + 0.114 * c.getBlue());
            }

        return ink;
    }

    // The glyphs of the page that spell the text (blanks left out) where it was drawn first; none
    // when the page did not draw it.
    std::vector<viewpictures::DrawnGlyph> glyphsOf (const viewpictures::Rendered& page, const juce::String& text)
    {
        const auto wanted = text.removeCharacters (" \n");
        const auto n = static_cast<size_t> (wanted.length());

        for (size_t start = 0; start + n <= page.glyphs.size(); ++start)
        {
            juce::String spelt;

            for (size_t j = 0; j < n; ++j)
                spelt += static_cast<juce::juce_wchar> (page.glyphs[start + j].glyph);

            if (spelt == wanted)
                return { page.glyphs.begin() + static_cast<std::ptrdiff_t> (start), page.glyphs.begin() + static_cast<std::ptrdiff_t> (start + n) };
        }

        return {};
    }

    // The characters among the glyphs whose cells hold twice the ink in one picture that they hold
    // in the other. The page comparison's 40 grey levels after the 3 x 3 mean hardly see the
    // memo's light grey 9-point text (a missing "✓" adds 24 differing pixels); glyph by glyph, a
    // missing symbol leaves no ink at all. Measured between the fixture's render and preview: at
    // most a quarter apart (the minus sign).
    juce::String otherwiseInked (const std::vector<viewpictures::DrawnGlyph>& glyphs, const juce::Image& a, const juce::Image& b)
    {
        juce::String differing;

        for (const auto& g : glyphs)
        {
            const auto c = static_cast<juce::juce_wchar> (g.glyph);
            const float advance = g.font.getStringWidthFloat (juce::String::charToString (c));
            const auto cell = juce::Rectangle<float> (g.origin.x, g.origin.y - g.font.getAscent(), advance, g.font.getHeight())
                                  .expanded (1.0f).getSmallestIntegerContainer();
            const double inkA = inkIn (a, cell), inkB = inkIn (b, cell);

            if (std::abs (inkA - inkB) > std::max (inkA, inkB) / 2.0)
                differing += c;
        }

        return differing;
    }
}

TEST (ReportPdf, TheFixtureReportReadsCleanlyAndEveryPageRendersAsThePreview)
{
    const auto d = fullSession();
    const auto charts = solidCharts();
    const int total = ReportPages::pageCount (d, charts);
    ASSERT_EQ (total, 3);

    testsupport::TempFolder temp;
    const auto file = temp.file ("report.pdf");
    juce::String error;
    ASSERT_TRUE (writePdf (d, charts, file, error)) << error;
    EXPECT_EQ (pdftest::readersComplaints (file, total), "");

    const auto renders = pdftest::rendered (file);
    const auto previews = ReportPages::renderPage (d, charts);
    ASSERT_EQ (renders.size(), previews.size());

    for (size_t k = 0; k < renders.size(); ++k)
    {
        SCOPED_TRACE ("page " + std::to_string (k + 1));
        EXPECT_TRUE (viewpictures::savePicture (renders[k], "report-pdf-page-" + juce::String ((int) k + 1)));
        const auto differing = pdftest::differingPixels (renders[k], previews[k]);
        std::printf ("[ measured ] report page %d: %d differing pixels\n", (int) k + 1, differing);
        EXPECT_LE (differing, pdftest::samePageLimit);
    }

    // Page 1 holds Hangul next to the symbols the Nanum faces lack, in the memo: the preview draws
    // them as real glyphs, and the render shows each of them with the preview's ink.
    const auto first = paintedPage (d, charts, 0, 150);
    const auto page = first.image.getBounds().toFloat();
    EXPECT_TRUE (viewpictures::drewText (first, u8 ("도어 트림 잡음 확인 ✓"), page));
    EXPECT_TRUE (viewpictures::drewText (first, u8 ("리어 레벨 −2.5 dB 낮춤"), page));

    const auto memo = glyphsOf (first, d.notes);
    ASSERT_FALSE (memo.empty());
    EXPECT_EQ (otherwiseInked (memo, renders[0], previews[0]), "");

    // What the glyph check is there for: the render held against a preview without the check mark.
    auto withoutCheckMark = d;
    withoutCheckMark.notes = d.notes.replace (u8 (" ✓"), "");
    EXPECT_EQ (otherwiseInked (memo, renders[0], ReportPages::renderPage (withoutCheckMark, charts)[0]), u8 ("✓"));
}
