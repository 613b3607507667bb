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

    Session::Data report()
    {
        Session::Data d;
        d.title = juce::String::fromUTF8 ("한빛 카오디오 쏘렌토 튜닝");
        d.vehicle = juce::String::fromUTF8 ("기아 쏘렌토 2023");
        d.engineer = juce::String::fromUTF8 ("김서준");
        d.createdAt = "2024-05-01T13:45:10.000+09:00";
        d.app = "2.0.0";
        d.notes = juce::String::fromUTF8 ("도어 트림 잡음 확인\n서브 위상 재확인 필요\n트렁크 우퍼 박스 고정 상태 양호");
        d.micCalibrated = true;
        d.micCalOffset = 94.0f;

        for (int c = 0; c < 19; ++c)
        {
            Session::Measurement m;
            m.id = "ch" + juce::String (c).paddedLeft ('0', 2);
            m.name = juce::String::fromUTF8 ("채널 ") + juce::String (c + 1);
            m.delayMs = 1.0f + 0.137f * static_cast<float> (c);
            m.snrDb = 45.0f;
            m.polarityCertain = c % 7 != 3;
            m.polarityPositive = c % 5 != 2;
            d.channels.push_back (m);

            std::vector<float> gains (31, 0.0f);

            for (int b = 0; b < 12; ++b)
                gains[(size_t) (4 + 2 * b)] = (b % 2 == 0 ? 1.0f : -1.5f) * static_cast<float> (1 + c % 4);

            d.corrections.liveEq.push_back ({ m.id, gains });
        }

        d.distortion.result.valid = true;
        d.distortion.result.worstThdPct = 0.42f;
        d.distortion.result.worstThdHz = 80.0f;
        d.distortion.channelName = juce::String::fromUTF8 ("출력: 전체");
        d.acoustics.valid = true;
        d.acoustics.t20Ms = 180.0f;
        d.acoustics.bandCentres = { 125.0f, 250.0f, 500.0f, 1000.0f, 2000.0f, 4000.0f };
        d.acoustics.bandT20Ms = { 220.0f, 190.0f, 160.0f, 140.0f, 120.0f, 100.0f };
        return d;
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
        const auto data = report();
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
