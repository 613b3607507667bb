#include "tests/session/PdfSamplePages.h"
#include "tests/session/PdfTestSupport.h"

#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <limits>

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
        juce::Image image (juce::Image::RGB, 1240, 1755, true);
        juce::Graphics g (image);
        g.fillAll (juce::Colours::white);
        g.addTransform (juce::AffineTransform::scale (previewScale));
        paint (g);
        return image;
    }

    // The pages poppler renders at 150 dpi, page 1 first.
    std::vector<juce::Image> rendered (const juce::File& pdf)
    {
        const auto prefix = pdf.getSiblingFile (pdf.getFileNameWithoutExtension() + "-render");
        const auto r = pdftest::run ({ "pdftoppm", "-r", "150", "-png", pdf.getFullPathName(), prefix.getFullPathName() });
        std::vector<juce::Image> pages;

        if (r.exitCode != 0)
            return pages;

        auto files = pdf.getParentDirectory().findChildFiles (juce::File::findFiles, false, prefix.getFileName() + "-*.png");
        files.sort();

        for (const auto& f : files)
            pages.push_back (juce::ImageFileFormat::loadFrom (f));

        return pages;
    }

    // Grey levels of the picture, each the mean of the 3 x 3 pixels around it: anti-aliasing shades
    // an edge differently but keeps its ink, which the mean keeps too.
    std::vector<float> blurredGrey (const juce::Image& image)
    {
        const juce::Image::BitmapData d (image, juce::Image::BitmapData::readOnly);
        const int w = image.getWidth(), h = image.getHeight();
        std::vector<float> grey (static_cast<size_t> (w * h)), blurred (grey.size());

        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
            {
                const auto c = d.getPixelColour (x, y);
                grey[static_cast<size_t> (y * w + x)] = 0.299f * c.getRed() + 0.587f * c.getGreen() + 0.114f * c.getBlue();
            }

        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
            {
                float sum = 0;

                for (int dy = -1; dy <= 1; ++dy)
                    for (int dx = -1; dx <= 1; ++dx)
                        sum += grey[static_cast<size_t> (juce::jlimit (0, h - 1, y + dy) * w + juce::jlimit (0, w - 1, x + dx))];

                blurred[static_cast<size_t> (y * w + x)] = sum / 9.0f;
            }

        return blurred;
    }

    // Pixels of the blurred pictures that find no pixel within 40 grey levels in the other one
    // within one pixel, in either direction. Anti-aliasing moves an edge by less than a pixel; a
    // shifted or missing stroke moves it further.
    int differingPixels (const juce::Image& a, const juce::Image& b)
    {
        if (a.getBounds() != b.getBounds())
            return std::numeric_limits<int>::max();

        const auto ga = blurredGrey (a), gb = blurredGrey (b);
        const int w = a.getWidth(), h = a.getHeight();

        const auto unmatched = [w, h] (const std::vector<float>& from, const std::vector<float>& to, int x, int y)
        {
            const float v = from[static_cast<size_t> (y * w + x)];

            for (int dy = -1; dy <= 1; ++dy)
                for (int dx = -1; dx <= 1; ++dx)
                    if (std::abs (to[static_cast<size_t> (juce::jlimit (0, h - 1, y + dy) * w + juce::jlimit (0, w - 1, x + dx))] - v) <= 40.0f)
                        return false;

            return true;
        };

        int count = 0;

        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                if (unmatched (ga, gb, x, y) || unmatched (gb, ga, x, y))
                    ++count;

        return count;
    }

    struct SamplePage
    {
        const char* name;
        Painter paint;
    };

    std::vector<SamplePage> samplePages()
    {
        const std::vector<juce::Image> charts { pdfpages::chartImage (800, 300, 0.0f), pdfpages::chartImage (800, 300, 1.3f) };
        return {
            { "text with Hangul, minus and check mark", [] (juce::Graphics& g) { pdfpages::paintTextPage (g); } },
            { "shapes, gradient, clip, transparency", [] (juce::Graphics& g) { pdfpages::paintShapesPage (g); } },
            { "chart images and a half-transparent image", [charts] (juce::Graphics& g) { pdfpages::paintImagePage (g, charts); } },
        };
    }

    // The most differing pixels a page may show against its own render. Measured: the text page 77,
    // the shapes and image pages 0; the text page with a line moved 2 pt 3157, with a word dropped
    // 2713. The limit sits between, a factor of 5 to 7 from either side.
    constexpr int samePageLimit = 400;
}

TEST (PdfVectorReaders, QpdfAndPopplerReadEveryKindOfPage)
{
    const auto charts = std::vector<juce::Image> { pdfpages::chartImage (400, 150, 0.5f) };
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

        const auto check = pdftest::run ({ "qpdf", "--check", file.getFullPathName() });
        EXPECT_EQ (check.exitCode, 0) << check.output;
        EXPECT_TRUE (check.output.contains ("No syntax or stream encoding errors found")) << check.output;
        EXPECT_FALSE (check.output.containsIgnoreCase ("warning")) << check.output;

        const auto info = pdftest::run ({ "pdfinfo", file.getFullPathName() });
        EXPECT_EQ (info.exitCode, 0) << info.output;
        EXPECT_TRUE (info.output.contains ("Pages:           " + juce::String (c.pages))) << info.output;
        EXPECT_TRUE (info.output.contains ("595 x 842 pts (A4)")) << info.output;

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

    for (const auto& f : faults)
    {
        SCOPED_TRACE (f.name);
        const auto differing = differingPixels (renders[0], paintedAt150 (f.paint));
        std::printf ("[ measured ] %s: %d differing pixels\n", f.name, differing);
        EXPECT_GT (differing, samePageLimit);
    }

    // JPEG has no alpha: the half-transparent red shows the white page through it, as painted.
    const auto inside = renders[2].getPixelAt (juce::roundToInt ((pdfpages::margin + 80) * previewScale), juce::roundToInt (720 * previewScale));
    EXPECT_GT (inside.getRed(), 240);
    EXPECT_NEAR (inside.getGreen(), 127, 12);
    EXPECT_NEAR (inside.getBlue(), 127, 12);
}
