// The report preview's opening paint: every page of a report with 19 channels, an EQ table of 12
// bands for each, a memo and four 1230 x 700 chart captures, at 150 dpi into 1240 x 1755 images
// (ReportPages::renderPage, which asks pageCount once and paints each page), with the Hangul faces
// as the program's default typeface and their glyphs loaded.
//
// Counters: pages, P; ms, one whole preview; vsFill, that time over creating and filling P images
// of 1240 x 1755 (the least any preview costs); layoutsVsFill, the share of the repeated layouts
// (model, sheet rows and pagination built P + 1 times, as pageCount and every paintPage build them)
// over the same filling; layoutShare, the layouts' part of the whole preview; textPagesMs and
// chartPagesMs, one paint of the section and sheet pages and of the chart pages, after the runs.

#include "BenchFixtures.h"
#include "session/file/ReportPages.h"
#include "shell/KoreanFonts.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <vector>

namespace
{
    double seconds (std::chrono::steady_clock::time_point from)
    {
        return std::chrono::duration<double> (std::chrono::steady_clock::now() - from).count();
    }

    ReportPages::ChartList captures()
    {
        ReportPages::ChartList charts;

        for (const char* title : { "Time Alignment", "Crossover Align", "Distortion Sweep", "Room Acoustics" })
        {
            juce::Image image (juce::Image::RGB, 1230, 700, true);
            juce::Graphics g (image);
            g.setGradientFill (juce::ColourGradient (juce::Colour (0xff070a0e), 0.0f, 0.0f, juce::Colour (0xff1592c8), 1230.0f, 700.0f, false));
            g.fillAll();
            charts.push_back ({ title, image });
        }

        return charts;
    }

    void reportPreview (benchmark::State& state)
    {
        const juce::ScopedJuceInitialiser_GUI gui;
        KoreanFonts::installAsDefaults();
        const auto data = BenchFixtures::report (19);
        const auto charts = captures();
        ReportPages::renderPage (data, charts);   // loads the glyphs, as a preview after the first would find them

        const int pages = ReportPages::pageCount (data, charts);
        double whole = 0.0, layouts = 0.0, fill = 0.0;

        for (auto _ : state)
        {
            auto start = std::chrono::steady_clock::now();
            benchmark::DoNotOptimize (ReportPages::renderPage (data, charts));
            whole += seconds (start);

            start = std::chrono::steady_clock::now();

            for (int i = 0; i <= pages; ++i)
            {
                const auto model = ReportPages::buildModel (data);
                benchmark::DoNotOptimize (ReportPages::paginateRows (ReportPages::buildSheetRows (data, model)));
            }

            layouts += seconds (start);

            start = std::chrono::steady_clock::now();

            {
                // Kept until all are filled, as the preview keeps its pages.
                std::vector<juce::Image> filled;

                for (int i = 0; i < pages; ++i)
                {
                    juce::Image image (juce::Image::RGB, 1240, 1755, false, juce::NativeImageType());
                    image.clear (image.getBounds(), juce::Colours::white);
                    filled.push_back (image);
                }

                benchmark::DoNotOptimize (filled);
            }

            fill += seconds (start);
        }

        // Where the time goes: the text pages and the two chart pages, each painted once more.
        double textPages = 0.0, chartPages = 0.0;
        const int firstChartPage = pages - static_cast<int> ((charts.size() + 1) / 2);

        for (int i = 0; i < pages; ++i)
        {
            juce::Image image (juce::Image::RGB, 1240, 1755, true, juce::NativeImageType());
            juce::Graphics g (image);
            const auto start = std::chrono::steady_clock::now();
            ReportPages::paintPage (g, data, charts, i, 150);
            (i < firstChartPage ? textPages : chartPages) += seconds (start);
        }

        state.counters["textPagesMs"] = 1000.0 * textPages;
        state.counters["chartPagesMs"] = 1000.0 * chartPages;

        const auto n = static_cast<double> (state.iterations());
        state.counters["pages"] = pages;
        state.counters["ms"] = 1000.0 * whole / n;
        state.counters["vsFill"] = whole / fill;
        state.counters["layoutsVsFill"] = layouts / fill;
        state.counters["layoutShare"] = layouts / whole;
    }
}

BENCHMARK (reportPreview)->Unit (benchmark::kMillisecond)->UseRealTime();
