#include "analysis/SMChart.h"
#include "bench/BenchTiming.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

// One paint of the response analysis chart's spectrogram view at 1200 x 300 with a full history
// (512 columns of 239 rows), as the screen's timer asks for one every 66 ms: the picture is built
// anew on every paint, one colour look-up per pixel. "of_frame" is the paint's share of that period.
static void smChartSpectrogramPaint (benchmark::State& state)
{
    const juce::ScopedJuceInitialiser_GUI gui;
    SMChart chart (SMChartType::Spectrogram);
    chart.setSize (1200, 300);

    std::vector<float> spectrum (4097);
    for (int column = 0; column < SMChart::maxHistoryColumns; ++column)
    {
        for (size_t k = 0; k < spectrum.size(); ++k)
            spectrum[k] = static_cast<float> (-40.0 - 10.0 * std::log10 (1.0 + static_cast<double> (k)) + 5.0 * std::sin (static_cast<double> (k + static_cast<size_t> (column))));
        chart.pushHistory (spectrum, 48000.0);
    }

    juce::Image image (juce::Image::ARGB, 1200, 300, true);
    juce::Graphics g (image);

    benchtiming::timeAgainstPeriod (state, "of_frame", 0.066, [&]
    {
        chart.paint (g);
        benchmark::DoNotOptimize (image.getPixelAt (600, 150));
    });
}
BENCHMARK (smChartSpectrogramPaint)->Unit (benchmark::kMillisecond);
