// The decay waterfall's arithmetic (timealign/sweep/WaterfallAnalysis): how a step cuts an impulse response,
// the rows against a naive DFT of each windowed slice, the decay of an exponential tail, the colour
// scale, the texts, and the heat map's view and geometry.
#include "core/Utf8.h"
#include "tests/timealign/WaterfallTestSupport.h"
#include "timealign/sweep/WaterfallAnalysis.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <random>
#include <vector>

namespace
{
    // Gaussian noise under an envelope falling 60 dB in t60 seconds, as a room's tail does.
    std::vector<float> decayingNoise (double fs, double seconds, double t60, unsigned seed)
    {
        std::mt19937 engine (seed);
        std::normal_distribution<float> noise (0.0f, 1.0f);
        std::vector<float> x (static_cast<size_t> (seconds * fs));
        for (size_t k = 0; k < x.size(); ++k)
            x[k] = noise (engine) * static_cast<float> (std::exp (-6.907755 * static_cast<double> (k) / (t60 * fs)));
        return x;
    }

    // The time-alignment screen's impulse window at 48 kHz: 5 ms before the peak, 250 ms after.
    constexpr size_t windowSamples = 12240;

    float largestLevel (const WaterfallAnalysis::Map& map)
    {
        float mx = -1e30f;
        for (const auto& row : map.rows)
            for (const float v : row)
                mx = std::max (mx, v);
        return mx;
    }
}

TEST (WaterfallAnalysis, StepAndLengthCutTheResponse)
{
    struct Case
    {
        double fs;
        float stepMs, lengthMs;
        int hop, slices, fftSize;
        double fMinHz;
    };

    const Case cases[] = {
        { 48000.0, 5.0f, 500.0f, 240, 100, 1024, 93.75 },
        { 48000.0, 10.0f, 500.0f, 480, 50, 2048, 46.875 },
        { 48000.0, 20.0f, 200.0f, 960, 10, 4096, 23.4375 },
        { 48000.0, 50.0f, 2000.0f, 2400, 40, 8192, 20.0 },       // 4 · hop = 9600 is clamped
        { 44100.0, 10.0f, 1000.0f, 441, 100, 2048, 43.06640625 },
        { 96000.0, 5.0f, 200.0f, 480, 40, 2048, 93.75 },
        { 100.0, 5.0f, 200.0f, 0, 40, 1024, 20.0 },               // no whole sample per step
    };

    for (const auto& c : cases)
    {
        const auto p = WaterfallAnalysis::plan (c.stepMs, c.lengthMs, c.fs);
        EXPECT_EQ (p.hop, c.hop) << c.fs << " Hz, " << c.stepMs << " ms";
        EXPECT_EQ (p.sliceCount, c.slices) << c.fs << " Hz, " << c.stepMs << " ms";
        EXPECT_EQ (p.fftSize, c.fftSize) << c.fs << " Hz, " << c.stepMs << " ms";
        EXPECT_DOUBLE_EQ (p.fMinHz, c.fMinHz) << c.fs << " Hz, " << c.stepMs << " ms";
    }

    // The combo ids, with an unknown id read as the start-up choice.
    const float steps[] = { 10.0f, 5.0f, 10.0f, 20.0f, 50.0f, 10.0f };
    const float lengths[] = { 500.0f, 200.0f, 500.0f, 1000.0f, 2000.0f, 500.0f };
    for (int id = 0; id <= 5; ++id)
    {
        EXPECT_EQ (WaterfallAnalysis::stepMsForId (id), steps[id]) << id;
        EXPECT_EQ (WaterfallAnalysis::lengthMsForId (id), lengths[id]) << id;
    }
}

TEST (WaterfallAnalysis, RowFrequenciesRunLogSpacedFromTheLowestToTwentyKilohertz)
{
    const auto f = WaterfallAnalysis::frequencies (46.875);
    ASSERT_EQ (f.size(), 61u);
    EXPECT_FLOAT_EQ (f.front(), 46.875f);
    EXPECT_FLOAT_EQ (f.back(), 20000.0f);

    const double ratio = std::pow (20000.0 / 46.875, 1.0 / 60.0);
    for (size_t j = 1; j < f.size(); ++j)
        EXPECT_NEAR (static_cast<double> (f[j] / f[j - 1]), ratio, 1e-5) << j;
}

// Every cell against a naive DFT of its own slice: Hann over the samples the slice has (the last
// ones run off the end of the response), zero-padded, read at the bin under the frequency. The map
// is relative to its strongest cell, so differences between cells are compared.
TEST (WaterfallAnalysis, EveryCellIsTheLevelOfItsWindowedSliceAtTheBinUnderItsFrequency)
{
    const double fs = 48000.0;
    std::mt19937 engine (7);
    std::uniform_real_distribution<float> uniform (-1.0f, 1.0f);
    std::vector<float> ir (3000);
    for (auto& v : ir)
        v = uniform (engine);

    const auto map = WaterfallAnalysis::compute (ir, fs, 10.0f, 500.0f);
    const auto plan = map.plan;
    ASSERT_EQ (plan.fftSize, 2048);
    ASSERT_EQ (map.rows.size(), 7u);    // slices start at 0, 480, .., 2880 < 3000

    std::vector<std::vector<double>> naive;
    for (size_t s = 0; s < map.rows.size(); ++s)
    {
        const size_t start = s * static_cast<size_t> (plan.hop);
        const size_t n = std::min (ir.size() - start, static_cast<size_t> (plan.fftSize));
        std::vector<double> row;

        for (const float f : map.frequencies)
        {
            const int bin = std::clamp (static_cast<int> (static_cast<double> (f) / (fs / plan.fftSize)), 1, plan.fftSize / 2);
            std::complex<double> sum;
            for (size_t k = 0; k < n; ++k)
            {
                const double w = 0.5 * (1.0 - std::cos (2.0 * M_PI * static_cast<double> (k) / static_cast<double> (n)));
                sum += static_cast<double> (ir[start + k]) * w * std::polar (1.0, -2.0 * M_PI * bin * static_cast<double> (k) / plan.fftSize);
            }
            row.push_back (20.0 * std::log10 (std::max (1e-10, std::abs (sum))));
        }
        naive.push_back (row);
    }

    double naiveMax = -1e30;
    for (const auto& row : naive)
        for (const double v : row)
            naiveMax = std::max (naiveMax, v);

    for (size_t s = 0; s < map.rows.size(); ++s)
    {
        ASSERT_EQ (map.rows[s].size(), 61u);
        for (size_t i = 0; i < 61; ++i)
            ASSERT_NEAR (static_cast<double> (map.rows[s][i]), naive[s][i] - naiveMax, 1e-3) << "row " << s << ", " << map.frequencies[i] << " Hz";
    }
}

TEST (WaterfallAnalysis, RowsStopAtTheLengthOrTheEndOfTheResponseAndPeakAtZero)
{
    const auto ir = decayingNoise (48000.0, static_cast<double> (windowSamples) / 48000.0, 0.3, 1);

    struct Case
    {
        float stepMs, lengthMs;
        size_t rows;
    };

    // The 255 ms window: 26 rows at 10 ms whatever the length beyond it, ceil (255 / step) at most.
    const Case cases[] = { { 10.0f, 500.0f, 26 }, { 10.0f, 2000.0f, 26 }, { 10.0f, 200.0f, 20 },
                           { 5.0f, 2000.0f, 51 }, { 20.0f, 1000.0f, 13 }, { 50.0f, 500.0f, 6 } };

    for (const auto& c : cases)
    {
        const auto map = WaterfallAnalysis::compute (ir, 48000.0, c.stepMs, c.lengthMs);
        EXPECT_EQ (map.rows.size(), c.rows) << c.stepMs << " ms, " << c.lengthMs << " ms";
        EXPECT_EQ (largestLevel (map), 0.0f) << c.stepMs << " ms";
    }

    EXPECT_TRUE (WaterfallAnalysis::compute ({}, 48000.0, 10.0f, 500.0f).rows.empty());

    // A silent response: every cell sits on the level floor, which becomes 0 dB like any maximum.
    const auto silent = WaterfallAnalysis::compute (std::vector<float> (4800, 0.0f), 48000.0, 10.0f, 500.0f);
    ASSERT_EQ (silent.rows.size(), 10u);
    EXPECT_EQ (largestLevel (silent), 0.0f);
}

// A tail falling 60 dB in 0.3 s falls 2 dB in every 10 ms row. Each cell scatters by several dB
// (the level of noise in one bin), so the line goes through many cells and over eight tails: the
// slope of one tail still scatters by about 3.5 %.
TEST (WaterfallAnalysis, AnExponentialTailFallsAtItsDecayRatePerRow)
{
    struct Case
    {
        double t60;
        float stepMs;
        size_t lastRow;     // the last slice that still holds a whole window of the tail
    };

    for (const auto& c : { Case { 0.3, 10.0f, 18 }, Case { 0.3, 5.0f, 36 }, Case { 0.5, 20.0f, 8 } })
    {
        double slope = 0.0;
        constexpr unsigned tails = 8;

        for (unsigned seed = 1; seed <= tails; ++seed)
        {
            const auto map = WaterfallAnalysis::compute (decayingNoise (48000.0, 0.255, c.t60, seed), 48000.0, c.stepMs, 500.0f);
            slope += waterfalltest::decayPerRow (map.rows, map.frequencies, 1, c.lastRow, 500.0f, 4000.0f) / tails;
        }

        const double expected = -60.0 * static_cast<double> (c.stepMs) / (c.t60 * 1000.0);
        EXPECT_NEAR (slope, expected, 0.05 * std::abs (expected)) << "T60 " << c.t60 << " s, step " << c.stepMs << " ms";
    }
}

TEST (WaterfallAnalysis, ColourScaleRunsFromVioletToGreen)
{
    struct Case
    {
        float a;
        juce::uint8 r, g, b;
    };

    const Case cases[] = { { 0.0f, 68, 1, 83 }, { 1.0f, 69, 243, 127 }, { -0.5f, 68, 1, 83 }, { 3.0f, 69, 243, 127 } };
    for (const auto& c : cases)
    {
        const auto colour = WaterfallAnalysis::levelColour (c.a);
        EXPECT_EQ (colour.getRed(), c.r) << c.a;
        EXPECT_EQ (colour.getGreen(), c.g) << c.a;
        EXPECT_EQ (colour.getBlue(), c.b) << c.a;
        EXPECT_EQ (colour.getAlpha(), 255) << c.a;
    }

    // The strongest cell takes the top of the scale; -60 dB and below the bottom.
    EXPECT_EQ (WaterfallAnalysis::levelFraction (0.0f), 1.0f);
    EXPECT_EQ (WaterfallAnalysis::levelFraction (-30.0f), 0.5f);
    EXPECT_EQ (WaterfallAnalysis::levelFraction (-60.0f), 0.0f);
    EXPECT_EQ (WaterfallAnalysis::levelFraction (-200.0f), 0.0f);

    // Brighter all the way up: the scale never folds back on itself in green.
    for (int k = 1; k <= 100; ++k)
        EXPECT_GE (WaterfallAnalysis::levelColour (static_cast<float> (k) / 100.0f).getGreen(), WaterfallAnalysis::levelColour (static_cast<float> (k - 1) / 100.0f).getGreen()) << k;
}

TEST (WaterfallAnalysis, InfoAndDelayTexts)
{
    const auto ir = decayingNoise (48000.0, static_cast<double> (windowSamples) / 48000.0, 0.3, 1);

    struct InfoCase
    {
        float stepMs, lengthMs;
        const char* text;
    };

    const InfoCase info[] = {
        { 10.0f, 500.0f, "26개 구간  |  10 ms/구간  |  2048점 창 (46.9 Hz 최소)" },
        { 5.0f, 500.0f, "51개 구간  |  5 ms/구간  |  1024점 창 (93.8 Hz 최소)" },
        { 50.0f, 500.0f, "6개 구간  |  50 ms/구간  |  8192점 창 (20 Hz 최소)" },
        { 20.0f, 200.0f, "10개 구간  |  20 ms/구간  |  4096점 창 (23.4 Hz 최소)" },
    };

    for (const auto& c : info)
        EXPECT_EQ (WaterfallAnalysis::infoText (WaterfallAnalysis::compute (ir, 48000.0, c.stepMs, c.lengthMs)), u8 (c.text));

    struct DelayCase
    {
        double ms;
        const char* text;
    };

    const DelayCase delays[] = {
        { -0.25, "지연 보정 -0.250 ms" },
        { 0.25, "지연 보정 +0.250 ms" },
        { 0.0, "지연 보정 +0.000 ms" },
        { -0.0, "지연 보정 +0.000 ms" },        // a zero is not negative, whatever its sign bit
        { -0.0002, "지연 보정 -0.000 ms" },     // a negative delay keeps its sign when it rounds away
        { 12.3456, "지연 보정 +12.346 ms" },
    };

    for (const auto& c : delays)
        EXPECT_EQ (WaterfallAnalysis::delayText (c.ms), u8 (c.text)) << c.ms;
}

//==================================================================================================
// The heat map's view

TEST (WaterfallView, DragPansBothAxesByThePlot)
{
    const auto plot = WaterfallAnalysis::plotArea (600.0f, 336.0f);
    EXPECT_EQ (plot, juce::Rectangle<float> (50.0f, 8.0f, 500.0f, 300.0f));
    EXPECT_EQ (WaterfallAnalysis::plotArea (60.0f, 20.0f), juce::Rectangle<float> (50.0f, 8.0f, 0.0f, 0.0f));

    const WaterfallAnalysis::View v { 100.0f, 1000.0f, 0.0f, 200.0f };

    // Right by the whole width: one decade lower. Down by the whole height: one range earlier.
    auto moved = WaterfallAnalysis::dragged (v, 500.0f, 0.0f, plot);
    EXPECT_NEAR (moved.loHz, 10.0f, 1e-3f);
    EXPECT_NEAR (moved.hiHz, 100.0f, 1e-2f);
    EXPECT_EQ (moved.startMs, 0.0f);
    EXPECT_EQ (moved.endMs, 200.0f);

    moved = WaterfallAnalysis::dragged (v, 0.0f, 300.0f, plot);
    EXPECT_NEAR (moved.startMs, -200.0f, 1e-3f);
    EXPECT_NEAR (moved.endMs, 0.0f, 1e-3f);
    EXPECT_FLOAT_EQ (moved.loHz, 100.0f);

    // Against the limits: the left edge stops at 10 Hz and 19 kHz, the right edge at 24 kHz and
    // never closer than 1.05 times the left.
    moved = WaterfallAnalysis::dragged (v, 2000.0f, 0.0f, plot);
    EXPECT_EQ (moved.loHz, 10.0f);
    EXPECT_FLOAT_EQ (moved.hiHz, 10.5f);

    moved = WaterfallAnalysis::dragged (v, -2000.0f, 0.0f, plot);
    EXPECT_EQ (moved.loHz, 19000.0f);
    EXPECT_EQ (moved.hiHz, 24000.0f);

    // A plot too small to drag on leaves the view alone.
    EXPECT_EQ (WaterfallAnalysis::dragged (v, 100.0f, 100.0f, { 50.0f, 8.0f, 1.0f, 300.0f }), v);
}

TEST (WaterfallView, ZoomsKeepTheirCentreAndLimits)
{
    const auto plot = WaterfallAnalysis::plotArea (600.0f, 336.0f);
    const WaterfallAnalysis::View v { 100.0f, 1000.0f, 0.0f, 200.0f };

    // Buttons: frequency about the geometric centre, time about the middle.
    auto z = WaterfallAnalysis::zoomedFrequency (v, 0.8f);
    EXPECT_NEAR (std::sqrt (z.loHz * z.hiHz), std::sqrt (100.0f * 1000.0f), 0.05f);
    EXPECT_NEAR (std::log10 (z.hiHz / z.loHz), 0.8f, 1e-5f);

    z = WaterfallAnalysis::zoomedTime (v, 0.8f, 200.0f);
    EXPECT_FLOAT_EQ (z.startMs, 20.0f);
    EXPECT_FLOAT_EQ (z.endMs, 180.0f);

    // Zooming out without end stays within -0.25 .. 1.5 spans and 10 Hz .. 24 kHz; zooming in
    // without end keeps a millisecond and 1.05 times the left edge.
    z = v;
    for (int k = 0; k < 50; ++k)
        z = WaterfallAnalysis::zoomedFrequency (WaterfallAnalysis::zoomedTime (z, 1.25f, 200.0f), 1.25f);
    EXPECT_EQ (z.startMs, -50.0f);
    EXPECT_EQ (z.endMs, 300.0f);
    EXPECT_EQ (z.loHz, 10.0f);
    EXPECT_EQ (z.hiHz, 24000.0f);

    for (int k = 0; k < 200; ++k)
        z = WaterfallAnalysis::zoomedFrequency (WaterfallAnalysis::zoomedTime (z, 0.8f, 200.0f), 0.8f);
    EXPECT_GE (z.endMs - z.startMs, 1.0f - 1e-4f);
    EXPECT_GE (z.hiHz, 1.05f * z.loHz * (1.0f - 1e-6f));

    // The wheel keeps what lies under the pointer where it is.
    const float x = 200.0f, y = 80.0f;
    const auto fBefore = v.loHz * std::pow (v.hiHz / v.loHz, (x - 50.0f) / 500.0f);
    const auto w = WaterfallAnalysis::wheelFrequency (v, x, plot, 0.8f);
    EXPECT_NEAR (WaterfallAnalysis::xForFrequency (w, plot, fBefore), x, 1e-2f);
    EXPECT_EQ (w.startMs, v.startMs);

    const auto tBefore = v.startMs + (y - 8.0f) / 300.0f * (v.endMs - v.startMs);
    const auto t = WaterfallAnalysis::wheelTime (v, y, plot, 1.25f);
    EXPECT_NEAR (WaterfallAnalysis::yForTime (t, plot, tBefore), y, 1e-3f);
    EXPECT_NEAR (t.endMs - t.startMs, 250.0f, 1e-3f);
    EXPECT_EQ (t.loHz, v.loHz);
}

TEST (WaterfallView, CellsTileThePlotAndSkipWhatLiesOutside)
{
    const auto plot = WaterfallAnalysis::plotArea (600.0f, 336.0f);
    const auto freqs = WaterfallAnalysis::frequencies (46.875);
    const WaterfallAnalysis::View all { freqs.front(), freqs.back(), 0.0f, 260.0f };

    // 26 rows of 10 ms fill the height; the 60 cells of a row fill the width, a pixel over each.
    const auto first = WaterfallAnalysis::cellArea (all, plot, freqs, 0, 0, 10.0f);
    const auto last = WaterfallAnalysis::cellArea (all, plot, freqs, 59, 25, 10.0f);
    ASSERT_TRUE (first && last);
    EXPECT_FLOAT_EQ (first->getX(), 50.0f);
    EXPECT_FLOAT_EQ (first->getY(), 8.0f);
    EXPECT_NEAR (last->getRight(), 551.0f, 1e-3f);
    EXPECT_NEAR (last->getBottom(), 309.0f, 1e-3f);

    for (size_t i = 1; i < 60; ++i)
        EXPECT_NEAR (WaterfallAnalysis::cellArea (all, plot, freqs, i, 0, 10.0f)->getX() + 1.0f,
                     WaterfallAnalysis::cellArea (all, plot, freqs, i - 1, 0, 10.0f)->getRight(), 1e-3f) << i;

    // The last frequency starts no cell; rows and frequencies outside the view draw nothing.
    EXPECT_FALSE (WaterfallAnalysis::cellArea (all, plot, freqs, 60, 0, 10.0f));
    const WaterfallAnalysis::View zoomed { 1000.0f, 2000.0f, 100.0f, 150.0f };
    EXPECT_FALSE (WaterfallAnalysis::cellArea (zoomed, plot, freqs, 0, 12, 10.0f));     // 46 Hz
    EXPECT_FALSE (WaterfallAnalysis::cellArea (zoomed, plot, freqs, 34, 2, 10.0f));     // 20 .. 30 ms
    EXPECT_FALSE (WaterfallAnalysis::cellArea (zoomed, plot, freqs, 50, 12, 10.0f));    // 6.6 kHz
    EXPECT_TRUE (WaterfallAnalysis::cellArea (zoomed, plot, freqs, 34, 12, 10.0f));     // 1.5 kHz, 120 ms
}

TEST (WaterfallView, AxisLabels)
{
    auto texts = [] (const std::vector<WaterfallAnalysis::AxisLabel>& labels)
    {
        juce::StringArray out;
        for (const auto& l : labels)
            out.add (l.text);
        return out.joinIntoString (" ");
    };

    EXPECT_EQ (texts (WaterfallAnalysis::frequencyLabels ({ 46.875f, 20000.0f, 0.0f, 260.0f })), "50 100 200 500 1k 2k 5k 10k 20k");
    EXPECT_EQ (texts (WaterfallAnalysis::frequencyLabels ({ 10.0f, 24000.0f, 0.0f, 260.0f })), "10 20 50 100 200 500 1k 2k 5k 10k 20k");
    EXPECT_EQ (texts (WaterfallAnalysis::frequencyLabels ({ 600.0f, 900.0f, 0.0f, 260.0f })), "");

    struct Case
    {
        float start, end;
        const char* text;
    };

    const Case cases[] = {
        { 0.0f, 260.0f, "0ms 20ms 40ms 60ms 80ms 100ms 120ms 140ms 160ms 180ms 200ms 220ms 240ms 260ms" },
        { 0.0f, 1.0f, "0.0ms 0.1ms 0.2ms 0.3ms 0.4ms 0.5ms 0.6ms 0.7ms 0.8ms 0.9ms 1.0ms" },
        { -65.0f, 30.0f, "-60ms -50ms -40ms -30ms -20ms -10ms 0ms 10ms 20ms 30ms" },
        { 12.0f, 52.0f, "15ms 20ms 25ms 30ms 35ms 40ms 45ms 50ms" },
    };

    for (const auto& c : cases)
        EXPECT_EQ (texts (WaterfallAnalysis::timeLabels ({ 20.0f, 20000.0f, c.start, c.end })), c.text) << c.start << ".." << c.end;
}
