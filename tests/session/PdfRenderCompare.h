#pragma once

#include "tests/session/PdfTestSupport.h"

#include <juce_graphics/juce_graphics.h>

#include <cmath>
#include <limits>
#include <vector>

// For the tests that hold a written PDF against what the program painted: the independent readers'
// verdict on the file, poppler's 150-dpi render of its pages, and the comparison of a render with
// the page painted into an image at the preview's 150 dpi.
namespace pdftest
{
    // The most differing pixels a page may show against its own render. Measured on the test pages:
    // the text page 77, the shapes and image pages 0; the text page with a line moved 2 pt 3157,
    // with a word dropped 2713. The limit sits between, a factor of 5 to 7 from either side. The
    // report's own pages stay further below it: the fixture's three pages 7, 3 and 0, the first
    // page of the car's report 4. Light grey text of paragraph size hardly counts here (a missing
    // symbol in it adds some 25 pixels), so such text is held glyph by glyph where it matters.
    constexpr int samePageLimit = 400;

    // The same for a page that carries screen captures as charts. Poppler scales the JPEG of a
    // capture with its own filter, so the sharp edges of dark panels on the white page and the
    // coloured one-pixel curves differ where a plain page's edges do not: measured on the car's
    // report, its two chart pages 1223 and 1188 against the preview, and 38597 and 22171 with the
    // preview's page moved 4 pixels (2 pt). The limit sits a factor of 3 above the one and 5 below
    // the other.
    constexpr int chartPageLimit = 4000;

    // What qpdf and pdfinfo hold against the file: empty when qpdf finds no error and gives no
    // warning, and pdfinfo reads `pages` A4 pages.
    inline juce::String readersComplaints (const juce::File& pdf, int pages)
    {
        juce::String complaints;
        const auto check = run ({ "qpdf", "--check", pdf.getFullPathName() });

        if (check.exitCode != 0 || ! check.output.contains ("No syntax or stream encoding errors found")
            || check.output.containsIgnoreCase ("warning"))
            complaints << "qpdf exited " << check.exitCode << ":\n" << check.output << "\n";

        const auto info = run ({ "pdfinfo", pdf.getFullPathName() });

        if (info.exitCode != 0 || ! info.output.contains ("Pages:           " + juce::String (pages))
            || ! info.output.contains ("595 x 842 pts (A4)"))
            complaints << "pdfinfo exited " << info.exitCode << ", expected " << pages << " A4 pages:\n" << info.output << "\n";

        return complaints;
    }

    // The pages poppler renders at 150 dpi, page 1 first; none when pdftoppm fails.
    inline std::vector<juce::Image> rendered (const juce::File& pdf)
    {
        const auto prefix = pdf.getSiblingFile (pdf.getFileNameWithoutExtension() + "-render");
        const auto r = run ({ "pdftoppm", "-r", "150", "-png", pdf.getFullPathName(), prefix.getFullPathName() });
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
    inline std::vector<float> blurredGrey (const juce::Image& image)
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
    // shifted or missing stroke moves it further. Pictures of different sizes differ everywhere.
    inline int differingPixels (const juce::Image& a, const juce::Image& b)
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
}
