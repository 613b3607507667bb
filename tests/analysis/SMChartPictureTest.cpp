// Pictures of the response analysis chart in each of its seven views, for review: a live trace and
// two saved ones (the impulse view also with a common reference, its peaks labelled by their
// offsets, and without one, its labels stacked at 0 ms), and the spectrogram with a history of
// pink noise and a 1 kHz tone in its middle. The size is one chart of the screen at the main
// window's standard size. The checks say that the selector, the hint and the labels come out as
// real glyphs and that no shape reached the renderer with a coordinate that is no number.

#include "analysis/SMChart.h"
#include "core/Utf8.h"
#include "shell/ZELLookAndFeel.h"
#include "tests/support/ViewPictures.h"

#include <gtest/gtest.h>

#include <cmath>

// The suite compiles several test files as one: this file's own names stay in a namespace of its own.
namespace sm_chart_picture_test
{

namespace
{
    using viewpictures::drewText;

    constexpr int chartWidth = 1100, chartHeight = 240;
    constexpr double rate = 48000.0;
    constexpr size_t bins = 2049;

    double binFrequency (size_t k) { return static_cast<double> (k) * rate / 2.0 / static_cast<double> (bins - 1); }

    template <typename Fn>
    SMTrace perBin (Fn&& valueAt, juce::uint32 colour, const char* label)
    {
        SMTrace t;
        t.sampleRate = rate;
        t.colour = colour;
        t.label = u8 (label);
        t.data.resize (bins);
        for (size_t k = 0; k < bins; ++k)
            t.data[k] = static_cast<float> (valueAt (std::max (1.0, binFrequency (k))));
        return t;
    }

    // A car's response: a bass hump, a dip, a roll-off above 10 kHz; offset per trace.
    double magnitudeAt (double f, double offset)
    {
        const double hump = 7.0 * std::exp (-std::pow (std::log2 (f / 55.0), 2.0));
        const double dip = -9.0 * std::exp (-std::pow (std::log2 (f / 320.0) * 2.5, 2.0));
        const double rollOff = -12.0 * std::log2 (1.0 + std::pow (f / 12000.0, 2.0));
        return -6.0 + offset + hump + dip + rollOff;
    }

    // The phase of a delay of ms milliseconds, wrapped to -180..180 degrees.
    double phaseAt (double f, double ms)
    {
        const double deg = -360.0 * f * ms / 1000.0 + 60.0 * std::exp (-f / 200.0);
        return std::remainder (deg, 360.0);
    }

    SMTrace impulseAt (float peakMs, juce::uint32 colour, double ringHz)
    {
        SMTrace t;
        t.sampleRate = rate;
        t.isImpulse = true;
        t.colour = colour;
        t.peakIndex = 480.0f;
        t.peakMs = peakMs;
        t.data.assign (9600, 0.0f);
        for (size_t k = 0; k < t.data.size(); ++k)
        {
            const double s = (static_cast<double> (k) - 480.0) / rate;
            if (s < -0.0004)
                continue;
            t.data[k] = static_cast<float> (std::exp (-std::abs (s) * 300.0) * std::cos (2.0 * juce::MathConstants<double>::pi * ringHz * s));
        }
        return t;
    }

    struct ViewCase
    {
        SMChartType type;
        const char* item;
        const char* file;
    };

    const ViewCase views[] = {
        { SMChartType::Magnitude, "크기", "smchart-magnitude" },
        { SMChartType::Phase, "위상", "smchart-phase" },
        { SMChartType::Coherence, "코히런스", "smchart-coherence" },
        { SMChartType::GroupDelay, "군지연", "smchart-group-delay" },
        { SMChartType::Spectrum, "스펙트럼", "smchart-spectrum" },
    };

    // The live trace and two saved ones of a frequency view.
    void fill (SMChart& chart, SMChartType type)
    {
        const auto make = [type] (double variant, juce::uint32 colour, const char* label)
        {
            switch (type)
            {
                case SMChartType::Phase:
                    return perBin ([variant] (double f) { return phaseAt (f, 0.3 + 0.2 * variant); }, colour, label);
                case SMChartType::Coherence:
                    return perBin ([variant] (double f) { return 0.97 - 0.3 * std::exp (-f / (40.0 + 30.0 * variant)) - 0.1 * std::pow (f / 20000.0, 2.0); },
                                   colour, label);
                case SMChartType::GroupDelay:
                    return perBin ([variant] (double f) { return 0.3 + 1.5 * variant + 12.0 * std::exp (-f / 80.0); }, colour, label);
                case SMChartType::Spectrum:
                    return perBin ([variant] (double f) { return -24.0 - 3.0 * std::log2 (f / 1000.0) - 6.0 * variant; }, colour, label);
                case SMChartType::Impulse:
                case SMChartType::Magnitude:
                case SMChartType::Spectrogram: break;
            }
            return perBin ([variant] (double f) { return magnitudeAt (f, -3.0 * variant); }, colour, label);
        };

        chart.setLive (make (0.0, 0, ""));
        chart.setTrace (u8 ("저장 1"), make (1.0, 0xfffbbf24, "저장 1"));
        chart.setTrace (u8 ("저장 2"), make (2.0, 0xff34d399, "저장 2"));
    }

    viewpictures::Rendered renderAndSave (SMChart& chart, const char* file)
    {
        auto r = viewpictures::render (chart);
        EXPECT_TRUE (viewpictures::savePicture (r.image, file));
        EXPECT_EQ (r.nonFiniteShapes, 0) << file;
        return r;
    }

    const juce::Rectangle<float> hintArea { 92.0f, 29.0f, 280.0f, 11.0f };

    juce::Rectangle<float> selectorArea (SMChart& chart) { return chart.getViewSelector().getBounds().toFloat(); }
}

TEST (SMChartPicture, EveryViewWithALiveAndTwoSavedTraces)
{
    ZELLookAndFeel lookAndFeel;

    for (const auto& v : views)
    {
        SMChart chart (v.type);
        chart.setLookAndFeel (&lookAndFeel);
        chart.setSize (chartWidth, chartHeight);
        fill (chart, v.type);

        const auto r = renderAndSave (chart, v.file);
        EXPECT_TRUE (drewText (r, u8 (v.item), selectorArea (chart))) << v.file;
        // The hint is meant to be faint (too little ink for drewText); its glyphs are there.
        EXPECT_EQ (r.textIn (hintArea), viewpictures::withoutBlanks (u8 ("휠: 확대  Ctrl+휠: Y  끌기: 이동  더블클릭: 초기화"))) << v.file;
        EXPECT_TRUE (drewText (r, "1k", { 0.0f, 0.0f, static_cast<float> (chartWidth), static_cast<float> (chartHeight) })) << v.file;
        EXPECT_TRUE (drewText (r, "20k", { 0.0f, 0.0f, static_cast<float> (chartWidth), static_cast<float> (chartHeight) })) << v.file;
        chart.setLookAndFeel (nullptr);
    }
}

TEST (SMChartPicture, ImpulseWithAndWithoutAReference)
{
    ZELLookAndFeel lookAndFeel;
    SMChart chart (SMChartType::Impulse);
    chart.setLookAndFeel (&lookAndFeel);
    chart.setSize (chartWidth, chartHeight);
    chart.setView ({ -3.0f, 12.0f, -1.2f, 1.2f });

    chart.setLive (impulseAt (7.83f, 0, 900.0));
    chart.setTrace (u8 ("저장 1"), impulseAt (7.58f, 0xfffbbf24, 1300.0));
    chart.setTrace (u8 ("저장 2"), impulseAt (8.13f, 0xff34d399, 600.0));
    chart.setReference (7.83f);

    auto r = renderAndSave (chart, "smchart-impulse-reference");
    EXPECT_TRUE (drewText (r, u8 ("임펄스"), selectorArea (chart)));
    for (const auto* text : { "+0.00 ms", "-0.25 ms", "+0.30 ms" })
        EXPECT_TRUE (drewText (r, text, { 0.0f, 26.0f, static_cast<float> (chartWidth), 80.0f })) << text;

    chart.setReference (-1.0f);
    r = renderAndSave (chart, "smchart-impulse-own-peaks");
    for (const auto* text : { "7.83 ms", "7.58 ms", "8.13 ms" })
        EXPECT_TRUE (drewText (r, text, { 0.0f, 26.0f, static_cast<float> (chartWidth), 80.0f })) << text;
    chart.setLookAndFeel (nullptr);
}

TEST (SMChartPicture, SpectrogramOfPinkNoiseWithAToneInTheMiddle)
{
    ZELLookAndFeel lookAndFeel;
    SMChart chart (SMChartType::Spectrogram);
    chart.setLookAndFeel (&lookAndFeel);
    chart.setSize (chartWidth, chartHeight);

    for (int column = 0; column < 400; ++column)
    {
        std::vector<float> spectrum (bins);
        for (size_t k = 0; k < bins; ++k)
        {
            const double f = std::max (10.0, binFrequency (k));
            spectrum[k] = static_cast<float> (-50.0 - 3.0 * std::log2 (f / 1000.0) + 4.0 * std::sin (static_cast<double> (k * 7 + static_cast<size_t> (column) * 13)));
        }
        if (column >= 130 && column < 270)
            spectrum[85] = spectrum[86] = -3.0f;     // 1 kHz lies between these two bins
        chart.pushHistory (spectrum, rate);
    }

    const auto r = renderAndSave (chart, "smchart-spectrogram");
    const auto plot = SMChart::plotAreaFor (SMChartType::Spectrogram, chartWidth, chartHeight).toFloat();
    EXPECT_TRUE (drewText (r, "0dB", { plot.getRight(), plot.getY(), chartWidth - plot.getRight(), 12.0f }));
    EXPECT_TRUE (drewText (r, "-90dB", { plot.getRight(), plot.getBottom() - 12.0f, chartWidth - plot.getRight(), 12.0f }));
    EXPECT_TRUE (drewText (r, "1k", { 0.0f, plot.getY(), 44.0f, plot.getHeight() }));
    chart.setLookAndFeel (nullptr);
}

} // namespace sm_chart_picture_test
