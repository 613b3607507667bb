#include "session/file/PdfVector.h"

#include "core/Utf8.h"
#include "tests/session/DocumentFixtures.h"
#include "tests/session/RefusedSave.h"

#include <gtest/gtest.h>

//==============================================================================
// The PDF writer is refused by a full or read-only disk the way the other documents are: false,
// its message, the old file as it was and nothing left beside it.

namespace
{
    // A page with a picture of noise, which JPEG cannot shrink: about 12 KB of file, below the
    // stream's buffer.
    void paintNoise (juce::Graphics& g, int)
    {
        juce::Image noise (juce::Image::RGB, 100, 100, false);
        juce::Random random (42);

        for (int y = 0; y < noise.getHeight(); ++y)
            for (int x = 0; x < noise.getWidth(); ++x)
                noise.setPixelAt (x, y, juce::Colour (static_cast<juce::uint32> (random.nextInt()) | 0xff000000u));

        g.drawImageAt (noise, 40, 40);
    }

    bool savePdf (const juce::File& target, juce::String& error)
    {
        return PdfVector::writePdf (1, 595, 842, paintNoise, target, error);
    }

    refusedsave::Document pdfReport()
    {
        refusedsave::Document doc;
        doc.fileName = "report.pdf";
        doc.save = savePdf;

        const juce::TemporaryFile scratch (".pdf");
        juce::String ignored;
        savePdf (scratch.getFile(), ignored);
        doc.newBytes = documentfixtures::bytesOf (scratch.getFile());

        doc.refusal = u8 ("PDF 파일을 저장할 수 없습니다. 경로와 쓰기 권한을 확인하세요.");
        doc.fullDiskRefusal = u8 ("디스크 공간이 부족해 PDF 파일을 저장할 수 없습니다. 공간을 비우거나 다른 위치에 저장하세요.");
        doc.readsBack = [bytes = doc.newBytes] (const juce::File& f) { return documentfixtures::bytesOf (f) == bytes ? std::string() : "other bytes"; };
        return doc;
    }
}

TEST (PdfVectorDisk, ARefusedPdfLeavesTheOldFileAndNoTemporaryFile)
{
    if (refusedsave::expectBothRefusals (pdfReport) == refusedsave::Outcome::noNamespace)
        GTEST_SKIP() << "no user namespace for a normal user on this system; root runs this test";
}
