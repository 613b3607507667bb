// PdfVector::writePdf of a six-page report painted by ReportPages: the section page, three pages
// of the DSP sheet (twelve channels with an EQ each) and two chart pages with four 1230 x 700 chart
// captures; against painting the same six pages into images at 72 dpi with the software renderer
// in the same run, with the Hangul faces as the program's default typeface.
//
// Counters, each a ratio to that raster painting: vsRaster, the whole writePdf; jpegVsRaster,
// encoding the four charts as writePdf does (PdfVector::encodeJpeg: composited onto white, JPEG at
// quality 0.9); deflateVsRaster, compressing the file's content and form streams (deflate on their
// inflated data); paintVsRaster, the rest: painting into the drawing context (the report's layouts
// and glyph outlines included), assembling and writing the file. fileKB: the file's size; pages;
// pdfMs and rasterMs the two times themselves. Times are this thread's processor time, each the
// least of several runs.

#include "BenchFixtures.h"
#include "session/file/PdfVector.h"
#include "session/file/ReportPages.h"
#include "shell/KoreanFonts.h"
#include "tests/session/PdfSamplePages.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <ctime>

namespace
{
    constexpr int channels = 12;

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

    // Chart-like captures (a grid and a curve on a dark ground) at the size the screens capture.
    ReportPages::ChartList captures()
    {
        ReportPages::ChartList charts;
        float phase = 0.0f;

        for (const char* title : { "Time Alignment", "Crossover Align", "Distortion Sweep", "Room Acoustics" })
        {
            charts.push_back ({ title, pdfpages::chartImage (1230, 700, phase) });
            phase += 0.7f;
        }

        return charts;
    }

    void pdfReport (benchmark::State& state)
    {
        const juce::ScopedJuceInitialiser_GUI gui;
        KoreanFonts::installAsDefaults();
        const auto data = BenchFixtures::report (channels);
        const auto charts = captures();
        const int pages = ReportPages::pageCount (data, charts);
        const auto paint = [&] (juce::Graphics& g, int page) { ReportPages::paintPage (g, data, charts, page, 72); };

        const auto file = juce::File::getSpecialLocation (juce::File::tempDirectory).getNonexistentChildFile ("zel-bench", ".pdf");
        juce::String error;
        const auto write = [&]
        {
            if (! PdfVector::writePdf (pages, 595, 842, paint, file, error))
                state.SkipWithError (error.toRawUTF8());
        };
        write();  // every glyph loaded once

        double pdfTime = 1.0e9;
        for (auto _ : state)
            pdfTime = std::min (pdfTime, secondsOf (write, 1));

        juce::MemoryBlock bytes;
        file.loadFileAsData (bytes);
        file.deleteFile();

        const double jpegTime = secondsOf ([&charts]
        {
            PdfVector::Resources resources;

            for (const auto& chart : charts)
                benchmark::DoNotOptimize (PdfVector::encodeJpeg (resources, chart.second));
        }, 5);

        const auto streams = flateStreams (bytes);
        const double deflateTime = secondsOf ([&streams] { for (const auto& s : streams) benchmark::DoNotOptimize (PdfVector::deflate (s)); }, 5);

        const double rasterTime = secondsOf ([&paint, pages]
        {
            for (int page = 0; page < pages; ++page)
            {
                juce::Image image (juce::Image::ARGB, 595, 842, true, juce::SoftwareImageType());
                juce::Graphics g (image);
                paint (g, page);
            }
        }, 5);

        state.counters["pages"] = pages;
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
