// PdfVector::writePdf of a six-page report with four chart images (the test pages: text with
// Hangul, shapes, and chart images), against painting the same six pages into images at 72 dpi
// with the software renderer in the same run.
//
// Counters, each a ratio to that raster painting: vsRaster, the whole writePdf; jpegVsRaster, what
// the four charts add to it (writePdf with them less writePdf without them: their JPEG encoding);
// deflateVsRaster, compressing the file's content and form streams (deflate on their inflated
// data); paintVsRaster, the rest: painting into the drawing context, assembling and writing the
// file. fileKB: the file's size; pdfMs and rasterMs the two times themselves.
// Times are this thread's processor time, each the least of several runs.

#include "session/file/PdfVector.h"
#include "shell/KoreanFonts.h"
#include "tests/session/PdfSamplePages.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <ctime>

namespace
{
    double threadSeconds()
    {
        timespec t {};
        clock_gettime (CLOCK_THREAD_CPUTIME_ID, &t);
        return static_cast<double> (t.tv_sec) + 1.0e-9 * static_cast<double> (t.tv_nsec);
    }

    // The least processor time of this thread (everything here runs on it) over the runs, so that
    // other work on a shared machine, and the first touch of freshly mapped memory, do not count.
    double secondsOf (const std::function<void()>& body, int repeats)
    {
        double least = 1.0e9;

        for (int i = 0; i < repeats; ++i)
        {
            const auto start = threadSeconds();
            body();
            least = std::min (least, threadSeconds() - start);
        }

        return least;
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
        // With withCharts false the image pages leave their charts out: what the charts add to
        // writePdf is their JPEG encoding (and a few placement operators).
        bool withCharts = true;
        const auto paint = [&charts, &withCharts] (juce::Graphics& g, int page)
        {
            const std::vector<juce::Image> none;

            switch (page)
            {
                case 0: case 3: case 5: pdfpages::paintTextPage (g); break;
                case 1: pdfpages::paintShapesPage (g); break;
                case 2: pdfpages::paintImagePage (g, withCharts ? std::vector<juce::Image> { charts[0], charts[1] } : none); break;
                default: pdfpages::paintImagePage (g, withCharts ? std::vector<juce::Image> { charts[2], charts[3] } : none); break;
            }
        };

        const auto file = juce::File::getSpecialLocation (juce::File::tempDirectory).getNonexistentChildFile ("zel-bench", ".pdf");
        juce::String error;
        const auto write = [&]
        {
            if (! PdfVector::writePdf (6, 595, 842, paint, file, error))
                state.SkipWithError (error.toRawUTF8());
        };
        write();  // every glyph loaded once

        double pdfTime = 1.0e9;
        for (auto _ : state)
            pdfTime = std::min (pdfTime, secondsOf (write, 1));

        juce::MemoryBlock bytes;
        file.loadFileAsData (bytes);

        withCharts = false;
        const double withoutChartsTime = secondsOf (write, 5);
        const double jpegTime = pdfTime - withoutChartsTime;
        withCharts = true;
        file.deleteFile();

        const auto streams = flateStreams (bytes);
        const double deflateTime = secondsOf ([&streams] { for (const auto& s : streams) benchmark::DoNotOptimize (PdfVector::deflate (s)); }, 5);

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
        state.counters["pdfMs"] = pdfTime * 1000.0;
        state.counters["fileKB"] = static_cast<double> (bytes.getSize()) / 1024.0;
    }
}

BENCHMARK (pdfReport)->Unit (benchmark::kMillisecond)->Iterations (5);
