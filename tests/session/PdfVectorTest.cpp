/*
 * Checks PdfVector's output against exact text and byte offsets, so a change to object order,
 * spacing or dictionary wording in the writer fails here. The two layout tests paint through
 * pdftest::write, which hands back the success flag, the raw bytes, the streams by object number
 * and a list of problems; objectLine picks single dictionaries out of the raw bytes. The refusal
 * test calls the writer directly because it watches the error string and the folder, and the last
 * test feeds the number formatter alone. Tests that write files use a temporary folder of their
 * own, so they share no state.
 */
#include "tests/session/PdfTestSupport.h"

#include "core/Utf8.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

//==============================================================================
// The file as bytes: header, objects in their numbered order, cross references, trailer. The
// streams are read by python3's zlib, not by the writer's own code.

namespace
{
    juce::Image checkerImage (int w, int h)
    {
        // Every pixel is painted opaque although the format is ARGB; the layout test counts ten
        // objects in all, so the alpha channel must not add one.
        juce::Image image (juce::Image::ARGB, w, h, true);

        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                image.setPixelAt (x, y, ((x + y) % 2) != 0 ? juce::Colours::orange : juce::Colours::navy);

        return image;
    }

    // The text of an object's dictionary line (the line after its header).
    std::string objectLine (const std::string& bytes, int object)
    {
        const auto header = std::to_string (object) + " 0 obj\n";
        // The leading newline ties the match to a whole number: without it, a search for object 1
        // would also match the end of "11 0 obj".
        const auto at = bytes.find ("\n" + header);

        // An absent object gives an empty string, so the caller's comparison fails with a readable
        // message instead of substr throwing.
        if (at == std::string::npos)
            return {};

        const auto start = at + 1 + header.size();
        return bytes.substr (start, bytes.find ('\n', start) - start);
    }
}

TEST (PdfVectorFile, TwoPagesAreLaidOutByteForByte)
{
    testsupport::TempFolder temp;
    // Both pages use the same two letters in opposite order, so a writer that made glyph forms per
    // page would end up with four forms instead of two.
    const auto w = pdftest::write (temp.file ("two.pdf"), 2, [] (juce::Graphics& g, int page)
    {
        g.setFont (20.0f);
        g.drawSingleLineText (page == 0 ? "AB" : "BA", 50, 100);

        if (page == 1)
            g.drawImageAt (checkerImage (8, 4), 10, 10);
    });

    ASSERT_TRUE (w.ok) << w.error;
    ASSERT_TRUE (w.problems.isEmpty()) << w.problems;
    const auto& b = w.bytes;

    EXPECT_EQ (b.substr (0, 15), std::string ("%PDF-1.4\n\x25\xE2\xE3\xCF\xD3\x0A", 15));
    EXPECT_EQ (objectLine (b, 1), "<< /Type /Catalog /Pages 2 0 R >>");
    // Pages and their contents alternate from object 4: page index i is object 4 + 2i and its
    // contents 5 + 2i, so two pages end at 7 and the shared forms start at 8.
    EXPECT_EQ (objectLine (b, 2), "<< /Type /Pages /Count 2 /Kids [ 4 0 R 6 0 R ] >>");
    // Two glyph forms (objects 8, 9) shared by both pages, one image (object 10).
    EXPECT_EQ (objectLine (b, 3), "<< /XObject << /G0 8 0 R /G1 9 0 R /I0 10 0 R >> /ExtGState << /A100 << /ca 1 /CA 1 >> >> >>");
    EXPECT_EQ (objectLine (b, 4), "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] /Resources 3 0 R /Contents 5 0 R >>");
    EXPECT_EQ (objectLine (b, 6), "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] /Resources 3 0 R /Contents 7 0 R >>");
    // rfind with position 0 is a prefix test; the length after it depends on the JPEG encoder and
    // is left open.
    EXPECT_EQ (objectLine (b, 10).rfind ("<< /Type /XObject /Subtype /Image /Width 8 /Height 4 /ColorSpace /DeviceRGB "
                                         "/BitsPerComponent 8 /Filter /DCTDecode /Length ", 0), 0u) << objectLine (b, 10);
    EXPECT_EQ (objectLine (b, 8).rfind ("<< /Type /XObject /Subtype /Form /BBox [", 0), 0u) << objectLine (b, 8);

    // Every stream's data is exactly /Length long (the reader checks), and every page starts flipped.
    EXPECT_EQ (w.streams.size(), 2u + 2u + 1u);
    for (const int page : { 5, 7 })
        EXPECT_EQ (w.streams.at (page).rfind ("1 0 0 -1 0 842 cm\n", 0), 0u) << w.streams.at (page);
    EXPECT_NE (w.pageContent (0).find ("/G0 Do Q"), std::string::npos);
    EXPECT_NE (w.pageContent (1).find ("/G0 Do Q"), std::string::npos);
    EXPECT_EQ (w.streams.at (10).substr (0, 2), "\xFF\xD8");  // a JPEG as it is

    // Cross references: 20-byte entries, each pointing at the first digit of its object's header,
    // the objects in number order, and startxref at "xref".
    const auto startxref = b.rfind ("startxref\n");
    ASSERT_NE (startxref, std::string::npos);
    // stoul stops at the newline after the digits; the next check then compares the whole rest of
    // the file, so nothing may follow the end marker.
    const auto xref = std::stoul (b.substr (startxref + 10));
    EXPECT_EQ (b.substr (startxref + 10), std::to_string (xref) + "\n%%EOF\n");
    const std::string table = "xref\n0 11\n0000000000 65535 f \n";
    ASSERT_EQ (b.substr (xref, table.size()), table);

    size_t previous = 0;
    for (int object = 1; object <= 10; ++object)
    {
        // Object 1's entry follows the free entry of object 0 that closes the table text, hence
        // object - 1. An entry is ten offset digits plus the ten characters checked next.
        const auto entry = b.substr (xref + table.size() + 20 * static_cast<size_t> (object - 1), 20);
        ASSERT_EQ (entry.substr (10), " 00000 n \n") << object;
        const auto offset = std::stoul (entry.substr (0, 10));
        // The 7 is the length of " 0 obj" with its newline, so object 10 compares 9 characters.
        EXPECT_EQ (b.substr (offset, std::to_string (object).size() + 7), std::to_string (object) + " 0 obj\n") << object;
        EXPECT_GT (offset, previous) << object;
        previous = offset;
    }

    // Ten entries of 20 bytes make the 200, which puts the trailer directly after the last entry.
    EXPECT_EQ (b.substr (xref + table.size() + 200, 45), "trailer\n<< /Size 11 /Root 1 0 R >>\nstartxref\n");
}

TEST (PdfVectorFile, APageThatDrawsNothingHoldsOnlyTheFlip)
{
    testsupport::TempFolder temp;
    const auto w = pdftest::write (temp.file ("empty.pdf"), 1, [] (juce::Graphics&, int) {});

    ASSERT_TRUE (w.ok) << w.error;
    // With no glyphs, images or alpha states the resource dictionaries are still written, only
    // empty; catalogue, page tree, resources, page and contents make five objects, and Size counts
    // object 0 too.
    EXPECT_EQ (objectLine (w.bytes, 3), "<< /XObject << >> /ExtGState << >> >>");
    EXPECT_EQ (w.streams.at (5), "1 0 0 -1 0 842 cm\n");
    EXPECT_NE (w.bytes.find ("<< /Size 6 /Root 1 0 R >>"), std::string::npos);
}

TEST (PdfVectorFile, RefusalsSayWhyAndTouchNothing)
{
    testsupport::TempFolder temp;
    const auto paint = [] (juce::Graphics& g, int) { g.fillAll (juce::Colours::red); };

    juce::String error = "untouched";
    const auto none = temp.file ("none.pdf");
    EXPECT_FALSE (PdfVector::writePdf (0, 595, 842, paint, none, error));
    EXPECT_EQ (error, u8 ("PDF로 만들 페이지가 없습니다."));
    EXPECT_FALSE (none.exists());

    error = "untouched";
    EXPECT_FALSE (PdfVector::writePdf (1, 595, 842, paint, temp.file ("missing/folder.pdf"), error));
    EXPECT_EQ (error, u8 ("PDF 파일을 저장할 수 없습니다. 경로와 쓰기 권한을 확인하세요."));

    // Success leaves the message as it was, and overwrites an existing file.
    const auto target = temp.file ("old.pdf");
    target.replaceWithText ("old");
    error = "untouched";
    EXPECT_TRUE (PdfVector::writePdf (1, 595, 842, paint, target, error));
    EXPECT_EQ (error, "untouched");
    EXPECT_EQ (documentfixtures::bytesOf (target).substr (0, 8), "%PDF-1.4");
    // The one child is old.pdf: neither refusal left a file or made the "missing" folder, and the
    // successful save left no temporary file.
    EXPECT_EQ (temp.get().getNumberOfChildFiles (juce::File::findFilesAndDirectories, "*"), 1);
}

TEST (PdfVectorFile, NumbersHaveAtMostThreeDecimalsAndNeverAnExponent)
{
    // The cases pin rounding to three decimals, trimming of zeros after the point only (100 keeps
    // its own), no minus sign on a value that rounds to 0, and 0 for NaN and the infinities. The
    // 0.0005001 pair lies just past the halfway point, so it rounds away from zero.
    const struct { double value; const char* text; } cases[] = {
        { 595.0, "595" },
        { 0.5, "0.5" },
        { 1.0 / 255.0, "0.004" },
        { -0.0004, "0" },
        { 12.3456, "12.346" },
        { -12.3456, "-12.346" },
        { 0.0005001, "0.001" },
        { -0.0005001, "-0.001" },
        { -0.0, "0" },
        { 100.0, "100" },
        { 1.0e12, "1000000000000" },
        { 1.0e-9, "0" },
        { std::numeric_limits<double>::quiet_NaN(), "0" },
        { std::numeric_limits<double>::infinity(), "0" },
        { -std::numeric_limits<double>::infinity(), "0" },
    };

    for (const auto& c : cases)
        EXPECT_EQ (PdfVector::formatNumber (c.value), c.text) << c.value;
}
