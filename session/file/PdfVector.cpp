/*
 * Paints every page first and only then lays out the PDF, because the glyph forms, images and
 * opacity levels gathered in one shared Resources decide how many objects the file has and which
 * numbers they get. Each page's operators collect in a string of their own. writeFile then emits
 * the objects in number order while the Writer notes where each one starts, and those notes become
 * the cross-reference table at the end. The target file is touched last, once all the bytes are in
 * memory.
 */
#include "session/file/PdfVector.h"

#include "core/DocumentFile.h"
#include "core/Utf8.h"
#include "session/file/PdfVectorContext.h"
#include "session/file/TextDocument.h"

#include <charconv>
#include <cmath>

namespace PdfVector
{
    void appendNumber (std::string& out, double value)
    {
        // Caught before the conversion, which would write "nan" or "inf" for such values and
        // "-0.000" for a tiny negative one.
        if (! std::isfinite (value) || std::abs (value) < 0.0005)
        {
            out += '0';
            return;
        }

        // The largest double has 309 digits before the point; with a sign, the point and 3
        // decimals that makes 314 characters, so the conversion cannot run out of room.
        char text[400];
        const auto result = std::to_chars (text, text + sizeof (text), value, std::chars_format::fixed, 3);
        auto* end = result.ptr;

        // The conversion above writes a point and 3 decimals for any value, so the point stops
        // this loop before it reaches zeros of the whole part: "100.000" becomes "100." here and
        // "100" after the next step.
        while (end[-1] == '0')
            --end;

        if (end[-1] == '.')
            --end;

        if (end - text == 2 && text[0] == '-' && text[1] == '0')
            out += '0';
        else
            out.append (text, end);
    }

    juce::String formatNumber (double value)
    {
        std::string text;
        appendNumber (text, value);
        return text;
    }

    juce::MemoryBlock deflate (const std::string& text)
    {
        juce::MemoryOutputStream compressed;
        {
            // The inner block ends the compressor's life before the buffer is read, so no pending
            // bytes are missing from the result. Positive window bits give the zlib header that
            // /FlateDecode expects.
            juce::GZIPCompressorOutputStream zlib (compressed, 9, 15);
            zlib.write (text.data(), text.size());
            zlib.flush();
        }
        return compressed.getMemoryBlock();
    }

    int encodeJpeg (Resources& resources, const juce::Image& image)
    {
        if (! image.isValid())
            return -1;

        // JPEG has no alpha: what shows through a transparent pixel on the page is the white paper.
        juce::Image rgb (juce::Image::RGB, image.getWidth(), image.getHeight(), false, juce::SoftwareImageType());
        {
            // The new image was created uncleared, so the white fill has to come before the
            // drawing. The block ends the drawing before the encoder reads the pixels.
            juce::Graphics g (rgb);
            g.fillAll (juce::Colours::white);
            g.drawImageAt (image, 0, 0);
        }

        juce::MemoryOutputStream bytes;
        juce::JPEGImageFormat jpeg;
        jpeg.setQuality (0.9f);

        if (! jpeg.writeImageToStream (rgb, bytes))
            return -1;

        // The index returned below is the number in the image's /I name and decides its object
        // number, so entries must keep their positions. Earlier entries are not searched: an image
        // drawn twice is stored twice.
        resources.images.push_back ({ bytes.getMemoryBlock(), image.getWidth(), image.getHeight() });
        return static_cast<int> (resources.images.size()) - 1;
    }

    // Grows the table as needed, so objects may be begun in any order. The position is taken
    // before the header is written, because a cross-reference entry must point at the object
    // number itself.
    void Writer::beginObject (int n)
    {
        if (offsets.size() < static_cast<size_t> (n))
            offsets.resize (static_cast<size_t> (n), 0);

        offsets[static_cast<size_t> (n) - 1] = out.getPosition();
        out << juce::String (n) << " 0 obj\n";
    }

    void Writer::writeStreamObject (const juce::String& entries, const void* data, size_t size)
    {
        // /Length counts the data alone; the line break before "endstream" is not part of it.
        out << "<< " << entries << " /Length " << juce::String (static_cast<juce::int64> (size)) << " >>\nstream\n";
        out.write (data, size);
        out << "\nendstream\nendobj\n";
    }

    namespace
    {
        juce::String num (double v) { return formatNumber (v); }

        juce::String formBox (const FormXObject& f)
        {
            // A form without area, such as that of a blank glyph, still becomes an object, and a
            // form needs a bounding box.
            if (f.width <= 0 || f.height <= 0)
                return "0 0 1 1";

            // Viewers clip a form to its box, and the numbers are rounded to 3 decimals, so 0.01
            // is added on each side to keep the outline's edges. With x 0.1 and width 0.5 the box
            // runs from 0.09 to 0.61.
            const double x0 = static_cast<double> (f.x) - 0.01, y0 = static_cast<double> (f.y) - 0.01;
            const double x1 = x0 + std::max (static_cast<double> (f.width) + 0.02, 0.0);
            const double y1 = y0 + std::max (static_cast<double> (f.height) + 0.02, 0.0);
            return num (x0) + " " + num (y0) + " " + num (x1) + " " + num (y1);
        }

        void writeFile (Writer& w, const Resources& res, const std::vector<std::string>& pages, float width, float height)
        {
            const int n = static_cast<int> (pages.size());
            const int f = static_cast<int> (res.forms.size());
            // Objects 1 to 3 are the catalog, the page tree and the resources; page k is 4 + 2k
            // and its content 5 + 2k, then come the forms and the images. With 2 pages, 3 forms
            // and 1 image, the forms are 8 to 10, the image is 11 and the total is 11. The
            // references below rely on these numbers before their objects are written.
            const int firstForm = 4 + 2 * n, firstImage = firstForm + f;
            const int objects = 3 + 2 * n + f + static_cast<int> (res.images.size());
            auto& out = w.out;

            out << "%PDF-1.4\n";
            const unsigned char marker[] = { 0x25, 0xE2, 0xE3, 0xCF, 0xD3, 0x0A };
            out.write (marker, sizeof (marker));

            w.beginObject (1);
            out << "<< /Type /Catalog /Pages 2 0 R >>\nendobj\n";

            w.beginObject (2);
            out << "<< /Type /Pages /Count " << juce::String (n) << " /Kids [";
            for (int k = 0; k < n; ++k)
                out << " " << juce::String (4 + 2 * k) << " 0 R";
            out << " ] >>\nendobj\n";

            // All pages refer to this one dictionary, so the /G, /I and /A names written while
            // painting mean the same thing on every page.
            w.beginObject (3);
            out << "<< /XObject <<";
            for (int i = 0; i < f; ++i)
                out << " /G" << juce::String (i) << " " << juce::String (firstForm + i) << " 0 R";
            for (size_t i = 0; i < res.images.size(); ++i)
                out << " /I" << juce::String (static_cast<int> (i)) << " " << juce::String (firstImage + static_cast<int> (i)) << " 0 R";
            out << " >> /ExtGState <<";
            for (const int a : res.alphaLevels)
                out << " /A" << juce::String (a) << " << /ca " << num (a / 100.0) << " /CA " << num (a / 100.0) << " >>";
            out << " >> >>\nendobj\n";

            for (int k = 0; k < n; ++k)
            {
                w.beginObject (4 + 2 * k);
                out << "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 " << num (static_cast<double> (width)) << " " << num (static_cast<double> (height)) << "]"
                    << " /Resources 3 0 R /Contents " << juce::String (5 + 2 * k) << " 0 R >>\nendobj\n";

                w.beginObject (5 + 2 * k);
                const auto data = deflate (pages[static_cast<size_t> (k)]);
                w.writeStreamObject ("/Filter /FlateDecode", data.getData(), data.getSize());
            }

            for (int i = 0; i < f; ++i)
            {
                const auto& form = res.forms[static_cast<size_t> (i)];
                w.beginObject (firstForm + i);
                const auto data = deflate (form.content);
                w.writeStreamObject ("/Type /XObject /Subtype /Form /BBox [" + formBox (form) + "] /Filter /FlateDecode",
                                     data.getData(), data.getSize());
            }

            for (size_t i = 0; i < res.images.size(); ++i)
            {
                const auto& image = res.images[i];
                w.beginObject (firstImage + static_cast<int> (i));
                w.writeStreamObject ("/Type /XObject /Subtype /Image /Width " + juce::String (image.width) + " /Height "
                                         + juce::String (image.height) + " /ColorSpace /DeviceRGB /BitsPerComponent 8 /Filter /DCTDecode",
                                     image.jpeg.getData(), image.jpeg.getSize());
            }

            // Readers find entries by arithmetic, so each must be exactly 20 bytes: 10 digits, a
            // space, 5 digits, a space, the letter, a space and the line feed. The size is one
            // more than the object count because of the free entry 0.
            const auto xref = out.getPosition();
            out << "xref\n0 " << juce::String (objects + 1) << "\n0000000000 65535 f \n";
            for (const auto offset : w.offsets)
                out << juce::String (offset).paddedLeft ('0', 10) << " 00000 n \n";
            out << "trailer\n<< /Size " << juce::String (objects + 1) << " /Root 1 0 R >>\nstartxref\n"
                << juce::String (static_cast<juce::int64> (xref)) << "\n%%EOF\n";
        }
    }

    bool writePdf (int pageCount, float width, float height, const PagePainter& paintPage,
                   const juce::File& target, juce::String& error)
    {
        if (pageCount < 1)
        {
            error = u8 ("PDF로 만들 페이지가 없습니다.");
            return false;
        }

        Resources resources;
        std::vector<std::string> pages;

        for (int k = 0; k < pageCount; ++k)
        {
            std::string painted;
            {
                // The context writes into `painted` by reference, so it and the Graphics end with
                // this block, before the text is used.
                Context context (resources, painted, { 0.0f, 0.0f, width, height });
                juce::Graphics g (context);
                paintPage (g, k);
            }
            // PDF's y axis points up, so this matrix turns y into height - y: on a page 842 high,
            // y 10 lands at 832.
            pages.push_back ("1 0 0 -1 0 " + formatNumber (static_cast<double> (height)).toStdString() + " cm\n" + painted);
        }

        Writer writer;
        writeFile (writer, resources, pages, width, height);

        const auto outcome = DocumentFile::replaceFile (target, [&writer] (juce::FileOutputStream& stream)
        {
            return stream.write (writer.out.getData(), writer.out.getDataSize());
        });

        if (outcome != DocumentFile::Outcome::written)
        {
            error = Session::refusalText (outcome, u8 ("PDF 파일을"), u8 ("PDF 파일을 저장할 수 없습니다. 경로와 쓰기 권한을 확인하세요."));
            return false;
        }

        return true;
    }
}
