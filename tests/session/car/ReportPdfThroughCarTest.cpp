// The report of two channels measured on the simulated car, written as the customer's PDF: its
// first page, as poppler renders it at 150 dpi, is the preview's, and the preview's channel table
// reads the delays and polarities the car was built with. The render is kept for review.

#include "tests/session/PdfRenderCompare.h"
#include "tests/session/ReportFixtures.h"
#include "tests/timealign/MeasuredOnCar.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

TEST (ReportPdfThroughCar, PageOneRendersAsThePreviewWithTheDelaysAndPolaritiesOfTheCar)
{
    auto session = reportfixtures::dated();
    ASSERT_TRUE (carsession::measure (session));
    ASSERT_EQ (session.channels.size(), 2u);

    // The channel table as the glyph recorder reads it: rows of 16 pt from 215 pt, in the order
    // measured; name, arrival, delay to add, level, gain, SNR and polarity at 0, 0.23, 0.36, 0.5,
    // 0.61, 0.76 and 0.87 of the width. Out 1 arrives 48 samples (1 ms) after Out 2 and inverted.
    const auto page = reportfixtures::paintedPage (session, {}, 0);
    const struct { const char* id; const char* delay; const char* polarity; } expected[] = {
        { "fl_mw", "기준 (0)", "역상" },
        { "fr_mw", "+1.00 ms", "정상" },
    };

    for (const auto& e : expected)
    {
        SCOPED_TRACE (e.id);
        const auto found = std::find_if (session.channels.begin(), session.channels.end(),
                                         [&e] (const Session::Measurement& m) { return m.id == e.id; });
        ASSERT_NE (found, session.channels.end());
        const float top = 215.0f + 16.0f * static_cast<float> (found - session.channels.begin());
        const auto cell = [top] (float from, float width) { return juce::Rectangle<float> (46.0f + from * 503.0f, top, width * 503.0f, 16.0f); };

        EXPECT_EQ (page.textIn (cell (0.0f, 0.23f)), viewpictures::withoutBlanks (found->name));
        EXPECT_EQ (page.textIn (cell (0.36f, 0.14f)), viewpictures::withoutBlanks (u8 (e.delay)));
        EXPECT_EQ (page.textIn (cell (0.87f, 0.13f)), viewpictures::withoutBlanks (u8 (e.polarity)));
    }

    testsupport::TempFolder temp;
    const auto file = temp.file ("car-report.pdf");
    juce::String error;
    ASSERT_TRUE (reportfixtures::writePdf (session, {}, file, error)) << error;
    EXPECT_EQ (pdftest::readersComplaints (file, ReportPages::pageCount (session, {})), "");

    const auto renders = pdftest::rendered (file);
    ASSERT_FALSE (renders.empty());
    EXPECT_TRUE (viewpictures::savePicture (renders[0], "report-car-pdf-page-1"));

    const auto differing = pdftest::differingPixels (renders[0], ReportPages::renderPage (session, {})[0]);
    std::printf ("[ measured ] car report page 1: %d differing pixels\n", differing);
    EXPECT_LE (differing, pdftest::samePageLimit);
}
