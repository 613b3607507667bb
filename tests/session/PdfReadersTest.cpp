/*
 * These tests write small PDFs with PdfVector::writePdf and have outside programs judge the
 * result. The first test runs a table of page kinds through the structure check and the text
 * extraction, and looks at no pixels. The second writes the three sample pages into one file,
 * renders it, and compares each render with the same painter run on a bitmap. It then compares the
 * text render with two deliberately altered pages, so the pixel limit is tested from both sides.
 */
#include "tests/session/PdfSamplePages.h"
#include "tests/session/PdfRenderCompare.h"

#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <limits>

using pdftest::differingPixels;
using pdftest::rendered;
using pdftest::samePageLimit;

//==============================================================================
// Independent readers of the written files: qpdf checks the structure, poppler counts the pages,
// finds no text (glyphs are outlines) and renders them; the render is compared with the same
// routine painted into an image at the preview's 150 dpi.

namespace
{
    constexpr float previewScale = 150.0f / 72.0f;

    using Painter = std::function<void (juce::Graphics&)>;

    juce::Image paintedAt150 (const Painter& paint)
    {
        // An A4 page of 595 x 842 points is 1239.6 x 1754.2 pixels at this scale, rounded up to
        // whole pixels. The size must equal that of the render, because differingPixels gives the
        // largest int for unequal bounds.
        juce::Image image (juce::Image::RGB, 1240, 1755, true);
        juce::Graphics g (image);
        g.fillAll (juce::Colours::white);
        g.addTransform (juce::AffineTransform::scale (previewScale));
        paint (g);
        return image;
    }

    struct SamplePage
    {
        const char* name;
        Painter paint;
    };

    // The order matters: the second test takes index 0 as the text page and index 2 as the image
    // page.
    std::vector<SamplePage> samplePages()
    {
        // The painter captures this vector by value, since it runs after this function has
        // returned.
        const std::vector<juce::Image> charts { pdfpages::chartImage (800, 300, 0.0f), pdfpages::chartImage (800, 300, 1.3f) };
        return {
            { "text with Hangul, minus and check mark", [] (juce::Graphics& g) { pdfpages::paintTextPage (g); } },
            { "shapes, gradient, clip, transparency", [] (juce::Graphics& g) { pdfpages::paintShapesPage (g); } },
            { "chart images and a half-transparent image", [charts] (juce::Graphics& g) { pdfpages::paintImagePage (g, charts); } },
        };
    }
}

TEST (PdfVectorReaders, QpdfAndPopplerReadEveryKindOfPage)
{
    const auto charts = std::vector<juce::Image> { pdfpages::chartImage (400, 150, 0.5f) };
    // Painters get a page index that starts at 0, so the text case drops its word on the second,
    // fourth and every other page after.
    const struct { const char* name; int pages; PdfVector::PagePainter paint; } cases[] = {
        { "an empty page", 1, [] (juce::Graphics&, int) {} },
        { "many pages of text", 12, [] (juce::Graphics& g, int page) { pdfpages::paintTextPage (g, page % 2 == 1); } },
        { "images, clips and transparency", 3, [&charts] (juce::Graphics& g, int page)
          {
              if (page == 0) pdfpages::paintShapesPage (g);
              else pdfpages::paintImagePage (g, charts);
          } },
        { "a page that tries numbers that are no numbers", 1, [] (juce::Graphics& g, int)
          {
              const float nan = std::numeric_limits<float>::quiet_NaN();
              g.fillRect (juce::Rectangle<float> (nan, 10, 10, 10));
              g.addTransform (juce::AffineTransform::scale (std::numeric_limits<float>::infinity()));
              g.drawSingleLineText ("AB", 10, 10);
              g.fillEllipse (0, 0, 10, 10);
          } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        testsupport::TempFolder temp;
        const auto file = temp.file ("report.pdf");
        juce::String error;
        ASSERT_TRUE (PdfVector::writePdf (c.pages, 595, 842, c.paint, file, error)) << error;

        EXPECT_EQ (pdftest::readersComplaints (file, c.pages), "");

        // The output holds standard error too, so a warning from pdftotext also fails the
        // emptiness check below. Form feeds are removed there because pdftotext ends each page
        // with one.
        const auto text = pdftest::run ({ "pdftotext", file.getFullPathName(), "-" });
        EXPECT_EQ (text.exitCode, 0) << text.output;
        EXPECT_TRUE (text.output.trim().removeCharacters ("\f").isEmpty()) << text.output;
    }
}

TEST (PdfVectorReaders, TheRenderShowsWhatThePagePaintedShows)
{
    testsupport::TempFolder temp;
    const auto pages = samplePages();
    const auto file = temp.file ("pages.pdf");
    juce::String error;
    ASSERT_TRUE (PdfVector::writePdf (static_cast<int> (pages.size()), 595, 842,
                                      [&pages] (juce::Graphics& g, int k) { pages[static_cast<size_t> (k)].paint (g); }, file, error)) << error;

    const auto renders = rendered (file);
    // rendered() returns nothing when pdftoppm fails; stopping here keeps the indexing below in
    // range.
    ASSERT_EQ (renders.size(), pages.size());

    for (size_t k = 0; k < pages.size(); ++k)
    {
        SCOPED_TRACE (pages[k].name);
        ASSERT_EQ (renders[k].getBounds(), juce::Rectangle<int> (0, 0, 1240, 1755));
        const auto differing = differingPixels (renders[k], paintedAt150 (pages[k].paint));
        std::printf ("[ measured ] %s: %d differing pixels\n", pages[k].name, differing);
        EXPECT_LE (differing, samePageLimit);
    }

    // The faults the comparison is there for: a line moved by 2 points, a word left out.
    const struct { const char* name; Painter paint; } faults[] = {
        { "a line moved 2 pt", [] (juce::Graphics& g) { pdfpages::paintTextPage (g, false, 2.0f); } },
        { "a word dropped", [] (juce::Graphics& g) { pdfpages::paintTextPage (g, true); } },
    };

    // The fault is painted into the reference, not the PDF. Two points are about 4.2 pixels,
    // beyond the one-pixel search of differingPixels.
    for (const auto& f : faults)
    {
        SCOPED_TRACE (f.name);
        const auto differing = differingPixels (renders[0], paintedAt150 (f.paint));
        std::printf ("[ measured ] %s: %d differing pixels\n", f.name, differing);
        EXPECT_GT (differing, samePageLimit);
    }

    // JPEG has no alpha: the half-transparent red shows the white page through it, as painted.
    const auto inside = renders[2].getPixelAt (juce::roundToInt ((pdfpages::margin + 80) * previewScale), juce::roundToInt (720 * previewScale));
    // The sampled point, 126 by 720 points, is the centre of the red square. Alpha 0x80 is 128 of
    // 255, so white leaves 255 - 128 = 127 in green and blue while red stays full.
    EXPECT_GT (inside.getRed(), 240);
    EXPECT_NEAR (inside.getGreen(), 127, 12);
    EXPECT_NEAR (inside.getBlue(), 127, 12);
}
