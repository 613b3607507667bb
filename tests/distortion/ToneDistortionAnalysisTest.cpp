// The tone THD and IMD arithmetic against closed forms: bands at 48 kHz, harmonics and sidebands
// that exist or are left out, the level table, and the result line, including the results that must
// never read as a perfect 0 %.

#include "distortion/readings/ToneDistortionAnalysis.h"

#include "core/Utf8.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using namespace ToneDistortion;

namespace
{
    constexpr double fs = 48000.0;
    constexpr int n = 24000;   // half a second, as the screen analyses

    // Sines of the given (frequency, amplitude) pairs, half a second at 48 kHz, computed in double.
    std::vector<float> tones (std::initializer_list<std::pair<double, double>> parts)
    {
        std::vector<float> x (static_cast<size_t> (n), 0.0f);
        for (int i = 0; i < n; ++i)
        {
            double v = 0.0;
            for (const auto& [f, a] : parts)
                v += a * std::sin (2.0 * juce::MathConstants<double>::pi * f * i / fs);
            x[static_cast<size_t> (i)] = static_cast<float> (v);
        }
        return x;
    }

    std::vector<float> polynomial (std::vector<float> x, double c2, double c3)
    {
        for (auto& v : x)
        {
            const double d = v;
            v = static_cast<float> (d + c2 * d * d + c3 * d * d * d);
        }
        return x;
    }
}

TEST (ToneSpectrum, BandsAt48kHzSitWhereTheBinWidthPutsThem)
{
    const auto spectrum = computeSpectrum (tones ({ { 1000.0, 0.5 } }), fs);
    EXPECT_EQ (spectrum.fftSize, 32768);
    EXPECT_EQ (spectrum.binWidth, 1.46484375f);
    EXPECT_EQ (spectrum.magnitudes.size(), 16385u);

    struct Case { float hz; int first, last; };
    const Case cases[] {
        { 1000.0f, 679, 687 },   // centre 683, half-width 4
        { 2000.0f, 1358, 1372 }, // centre 1365, half-width 7
        { 20.0f, 12, 16 },       // centre 14: the minimum half-width of 2
        { 1.0f, 1, 3 },          // never bin 0
        { 24000.0f, 16302, 16384 },   // never past N/2
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.hz);
        const auto bins = bandBins (spectrum, c.hz);
        EXPECT_EQ (bins.first, c.first);
        EXPECT_EQ (bins.last, c.last);
    }

    // A Hann-windowed sine of amplitude a, zero-padded from n to N, sums to a sqrt(3 N / (8 n)) over
    // its band (Parseval: the band holds all but a trace of the tone's energy) ...
    EXPECT_NEAR (bandAmplitude (spectrum, 1000.0f), 0.5 * std::sqrt (3.0 * 32768.0 / (8.0 * n)), 1e-4);
    // ... and an empty spectrum has nothing anywhere.
    EXPECT_EQ (bandAmplitude (Spectrum {}, 1000.0f), 0.0f);
}

TEST (ToneThd, ThePolynomialReadsItsClosedForm)
{
    // y = x + 0.05 x^2 + 0.02 x^3 on A sin: H2 = 0.05 A^2 / 2, H3 = 0.02 A^3 / 4, fundamental A + 3 (0.02) A^3 / 4.
    struct Case { double a; double thd, h2, h3; };
    const Case cases[] { { 0.5, 1.2515, 1.2453, 0.12453 }, { 0.25, 0.6250, 0.6245, 0.03121 } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.a);
        const auto x = polynomial (tones ({ { 1000.0, c.a } }), 0.05, 0.02);
        const auto r = measureThd (computeSpectrum (x, fs), 1000.0f, fs);

        ASSERT_EQ (r.outcome, Outcome::measured);
        ASSERT_EQ (r.bars.size(), 9u);
        EXPECT_NEAR (r.percent, c.thd, 0.002);
        EXPECT_NEAR (r.bars[0].percent, c.h2, 0.002);
        EXPECT_NEAR (r.bars[1].percent, c.h3, 0.002);
        EXPECT_EQ (r.bars[0].order, 2);
        EXPECT_EQ (r.bars[0].hz, 2000.0f);
        EXPECT_NEAR (r.bars[0].levelDb, 20.0 * std::log10 (c.h2 / 100.0), 0.01);
        for (size_t k = 2; k < 9; ++k)
            EXPECT_LT (r.bars[k].percent, 1e-3) << "H" << k + 2;
    }
}

TEST (ToneThd, HarmonicsStopAtHalfTheRate)
{
    struct Case { float f1; size_t bars; Outcome outcome; float lastHz; };
    const Case cases[] {
        { 2400.0f, 9, Outcome::measured, 24000.0f },    // the 10th exactly at half the rate is still measured
        { 5000.0f, 3, Outcome::measured, 20000.0f },
        { 12000.0f, 1, Outcome::measured, 24000.0f },
        { 12001.0f, 0, Outcome::noHarmonic, 0.0f },      // above a quarter of the rate: nothing to measure
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.f1);
        const auto r = measureThd (computeSpectrum (tones ({ { c.f1, 0.25 } }), fs), c.f1, fs);
        EXPECT_EQ (r.outcome, c.outcome);
        ASSERT_EQ (r.bars.size(), c.bars);
        if (c.bars > 0)
        {
            EXPECT_EQ (r.bars.back().hz, c.lastHz);
        }
    }
}

TEST (ToneImd, SidebandsOfTheTwoToneSignal)
{
    // The screen's signal at -12 dBFS through y = x + 0.05 x^2 + 0.02 x^3: carrier 0.05 at 1 kHz,
    // 0.2 at 60 Hz. Sidebands k = 1 from x^2 (0.05 * 0.05 * 0.2 each side), k = 2 from x^3.
    const double a1 = 0.25 * 0.25 / 1.25, a2 = 0.25 / 1.25;
    const auto x = polynomial (tones ({ { 1000.0, a1 }, { 60.0, a2 } }), 0.05, 0.02);
    const auto r = measureImd (computeSpectrum (x, fs), 1000.0f, 60.0f, fs);

    const double carrier = a1 + 0.02 * (0.75 * a1 * a1 * a1 + 1.5 * a1 * a2 * a2);
    const double im1 = 100.0 * std::sqrt (2.0) * 0.05 * a1 * a2 / carrier;
    const double im2 = 100.0 * std::sqrt (2.0) * 0.02 * 0.75 * a1 * a2 * a2 / carrier;

    ASSERT_EQ (r.outcome, Outcome::measured);
    ASSERT_EQ (r.bars.size(), 4u);
    EXPECT_NEAR (r.bars[0].percent, im1, 0.002);
    EXPECT_NEAR (r.bars[1].percent, im2, 0.002);
    EXPECT_NEAR (r.percent, std::hypot (im1, im2), 0.002);
    EXPECT_NEAR (im1, 1.412, 0.001);
    EXPECT_NEAR (im2, 0.085, 0.001);

    const float upper[] { 1060.0f, 1120.0f, 1180.0f, 1240.0f };
    for (int k = 0; k < 4; ++k)
    {
        EXPECT_EQ (r.bars[static_cast<size_t> (k)].order, k + 1);
        EXPECT_EQ (r.bars[static_cast<size_t> (k)].hz, upper[k]);
    }
}

TEST (ToneImd, OnlySidebandsInsideTheBandCount)
{
    // 200/60 Hz: lower sidebands 140 and 80 Hz; 20 Hz (k = 3) and below are left out. Each lower
    // sideband planted at 1 % of the carrier, each upper one at 2 %.
    const auto x = tones ({ { 200.0, 0.1 }, { 140.0, 0.001 }, { 80.0, 0.001 }, { 20.0, 0.001 },
                            { 260.0, 0.002 }, { 320.0, 0.002 }, { 380.0, 0.002 }, { 440.0, 0.002 } });
    const auto r = measureImd (computeSpectrum (x, fs), 200.0f, 60.0f, fs);

    ASSERT_EQ (r.bars.size(), 4u);
    EXPECT_NEAR (r.bars[0].percent, std::sqrt (5.0), 0.01);
    EXPECT_NEAR (r.bars[1].percent, std::sqrt (5.0), 0.01);
    EXPECT_NEAR (r.bars[2].percent, 2.0, 0.01);   // 20 Hz is not above 20 Hz
    EXPECT_NEAR (r.bars[3].percent, 2.0, 0.01);

    // Every sideband outside the band (upper ones above half the rate, lower ones at or below
    // 20 Hz): nothing to measure, not 0 %.
    const auto none = measureImd (computeSpectrum (tones ({ { 23990.0, 0.1 } }), fs), 23990.0f, 23980.0f, fs);
    EXPECT_EQ (none.outcome, Outcome::noHarmonic);
    EXPECT_TRUE (none.bars.empty());
}

TEST (ToneResult, SilenceAndUnmeasurableTonesNeverReadAsAPerfectResult)
{
    const std::vector<float> silence (static_cast<size_t> (n), 0.0f);
    const auto thd = measureThd (computeSpectrum (silence, fs), 1000.0f, fs);
    const auto imd = measureImd (computeSpectrum (silence, fs), 1000.0f, 60.0f, fs);
    const auto high = measureThd (computeSpectrum (tones ({ { 15000.0, 0.25 } }), fs), 15000.0f, fs);

    EXPECT_EQ (thd.outcome, Outcome::noSignal);
    EXPECT_EQ (imd.outcome, Outcome::noSignal);
    EXPECT_EQ (high.outcome, Outcome::noHarmonic);

    for (const auto& [mode, r] : { std::pair { Mode::thd, thd }, std::pair { Mode::imd, imd }, std::pair { Mode::thd, high } })
    {
        const auto text = resultText (mode, r);
        EXPECT_TRUE (r.bars.empty());
        EXPECT_FALSE (text.contains ("%")) << text;
        EXPECT_FALSE (text.contains ("dB")) << text;
    }

    EXPECT_EQ (resultText (Mode::thd, thd), noSignalText());
    EXPECT_EQ (resultText (Mode::imd, imd), noSignalText());
    EXPECT_EQ (resultText (Mode::thd, high), noHarmonicText (Mode::thd));
}

TEST (ToneResult, ResultLineAndLevelTable)
{
    Result r;
    r.outcome = Outcome::measured;
    r.percent = 1.2515f;
    EXPECT_EQ (resultText (Mode::thd, r), "THD = 1.25%  |  -38.1 dB");
    r.percent = 1.416f;
    EXPECT_EQ (resultText (Mode::imd, r), "IMD(SMPTE) = 1.42%  |  -37.0 dB");
    r.percent = 0.0f;   // a measured zero (harmonics exactly 0) is still a number
    EXPECT_EQ (resultText (Mode::thd, r), "THD = 0.00%  |  -240.0 dB");

    const std::pair<int, float> levels[] { { 0, 0.5f }, { 1, 0.5f }, { 2, 0.25f }, { 3, 0.125f }, { 4, 0.063f }, { 9, 0.063f } };
    for (const auto& [item, amplitude] : levels)
        EXPECT_EQ (amplitudeForLevelItem (item), amplitude) << item;
}
