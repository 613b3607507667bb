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
    bool writeReport (const Session::Data& d, const ReportPages::ChartList& charts, const juce::File& file, juce::String& error)
    {
        return PdfVector::writePdf (ReportPages::pageCount (d, charts), 595.0f, 842.0f,
                                    [&] (juce::Graphics& g, int page) { ReportPages::paintPage (g, d, charts, page, 72); },
                                    file, error);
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
    ASSERT_TRUE (writeReport (d, charts, file, error)) << error;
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

    // Page 1 is the one with Hangul next to the symbols the Nanum faces lack: the memo draws them
    // (the glyph recorder proves it), and the comparison above holds its render to the preview.
    const auto first = paintedPage (d, charts, 0, 150);
    const auto memo = juce::Rectangle<float> (40.0f, 263.0f, 515.0f, 533.0f) * (150.0f / 72.0f);
    EXPECT_TRUE (viewpictures::drewText (first, u8 ("도어 트림 잡음 확인 ✓"), memo));
    EXPECT_TRUE (viewpictures::drewText (first, u8 ("리어 레벨 −2.5 dB 낮춤"), memo));
}
