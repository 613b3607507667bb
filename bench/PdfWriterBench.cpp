// PdfVector::writePdf of a six-page report with four chart images (the test pages: text with
// Hangul, shapes, and chart images), against painting the same six pages into images at 72 dpi
// with the software renderer in the same run.
//
// Counters, each a ratio to that raster painting: vsRaster, the whole writePdf; jpegVsRaster, JPEG
// encoding of the drawn images (encodeJpeg on each, as writePdf does); deflateVsRaster, compressing
// the file's content and form streams (deflate on their inflated data); paintVsRaster, the rest:
// painting into the drawing context, assembling and writing the file. fileKB: the file's size.

#include "session/file/PdfVector.h"
#include "shell/KoreanFonts.h"
#include "tests/session/PdfSamplePages.h"

#include <benchmark/benchmark.h>

#include <chrono>

namespace
{
    double secondsOf (const std::function<void()>& body, int repeats)
    {
        const auto start = std::chrono::steady_clock::now();

        for (int i = 0; i < repeats; ++i)
            body();

        return std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count() / repeats;
    }

    // The inflated data of every Flate stream of a written file.
    std::vector<std::string> flateStreams (const juce::MemoryBlock& file)
    {
        const std::string bytes (static_cast<const char*> (file.getData()), file.getSize());
        std::vector<std::string> streams;

        for (auto at = bytes.find ("/FlateDecode /Length "); at != std::string::npos; at = bytes.find ("/FlateDecode /Length ", at + 1))
        {
            const auto length = std::stoul (bytes.substr (at + 21));
            const auto start = bytes.find ("stream\n", at) + 7;
            juce::MemoryInputStream compressed (bytes.data() + start, length, false);
            juce::GZIPDecompressorInputStream inflate (&compressed, false, juce::GZIPDecompressorInputStream::zlibFormat);
            juce::MemoryOutputStream data;
            data.writeFromInputStream (inflate, -1);
            streams.push_back (data.toString().toStdString());
        }

        return streams;
    }

    void pdfReport (benchmark::State& state)
    {
        KoreanFonts::installAsDefaults();
        const std::vector<juce::Image> charts { pdfpages::chartImage (1000, 360, 0.0f), pdfpages::chartImage (1000, 360, 0.7f),
                                                pdfpages::chartImage (1000, 360, 1.4f), pdfpages::chartImage (1000, 360, 2.1f) };
        const auto paint = [&charts] (juce::Graphics& g, int page)
        {
            switch (page)
            {
                case 0: case 3: case 5: pdfpages::paintTextPage (g); break;
                case 1: pdfpages::paintShapesPage (g); break;
                case 2: pdfpages::paintImagePage (g, { charts[0], charts[1] }); break;
                default: pdfpages::paintImagePage (g, { charts[2], charts[3] }); break;
            }
        };

        const auto file = juce::File::getSpecialLocation (juce::File::tempDirectory).getNonexistentChildFile ("zel-bench", ".pdf");
        juce::String error;
        const auto write = [&] { PdfVector::writePdf (6, 595, 842, paint, file, error); };
        write();  // every glyph loaded once

        double pdfTime = 0;
        for (auto _ : state)
            pdfTime += secondsOf (write, 1);
        pdfTime /= static_cast<double> (state.iterations());

        juce::MemoryBlock bytes;
        file.loadFileAsData (bytes);
        file.deleteFile();

        const auto streams = flateStreams (bytes);
        const double deflateTime = secondsOf ([&streams] { for (const auto& s : streams) benchmark::DoNotOptimize (PdfVector::deflate (s)); }, 3);

        // The half-transparent square of each image page is drawn too.
        juce::Image halfRed (juce::Image::ARGB, 64, 64, false);
        halfRed.clear (halfRed.getBounds(), juce::Colour (0x80ff0000));
        const double jpegTime = secondsOf ([&]
        {
            PdfVector::Resources r;
            for (const auto& c : charts)
                PdfVector::encodeJpeg (r, c);
            PdfVector::encodeJpeg (r, halfRed);
            PdfVector::encodeJpeg (r, halfRed);
        }, 3);

        const double rasterTime = secondsOf ([&paint]
        {
            for (int page = 0; page < 6; ++page)
            {
                juce::Image image (juce::Image::ARGB, 595, 842, true, juce::SoftwareImageType());
                juce::Graphics g (image);
                paint (g, page);
            }
        }, 5);

        state.counters["vsRaster"] = pdfTime / rasterTime;
        state.counters["paintVsRaster"] = (pdfTime - deflateTime - jpegTime) / rasterTime;
        state.counters["deflateVsRaster"] = deflateTime / rasterTime;
        state.counters["jpegVsRaster"] = jpegTime / rasterTime;
        state.counters["rasterMs"] = rasterTime * 1000.0;
        state.counters["fileKB"] = static_cast<double> (bytes.getSize()) / 1024.0;
    }
}

BENCHMARK (pdfReport)->Unit (benchmark::kMillisecond)->Iterations (5);
