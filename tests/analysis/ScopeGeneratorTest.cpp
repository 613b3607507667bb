// The oscilloscope's generator against its table, computed here from the exact phase in double
// precision (the generator accumulates it in single precision, so the two agree to the phase's
// rounding over a period or two).

#include "analysis/scope/ScopeGenerator.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <vector>

// The suite compiles several test files as one: this file's own names stay in a namespace of its own.
namespace scope_generator_test
{

namespace
{
    constexpr double pi = 3.14159265358979323846;

    // The raw value (peak 1) of each periodic shape at the fraction p of its period.
    double referenceShape (int waveform, double p)
    {
        const auto phi = 2.0 * pi * p;
        switch (waveform)
        {
            case 0: return std::sin (phi);
            case 1: return p < 0.5 ? 1.0 : -1.0;
            case 2: return 2.0 * std::abs (2.0 * p - 1.0) - 1.0;
            case 3: return 1.0 - 2.0 * p;
            case 4: return 2.0 * p - 1.0;
            case 7:
            {
                const double k[] = { 1, 2, 3, 5, 7, 11 }, a[] = { 0.5, 0.3, 0.2, 0.12, 0.07, 0.04 };
                double s = 0.0;
                for (int i = 0; i < 6; ++i)
                    s += a[i] * std::sin (k[i] * phi + k[i] * 0.31415 * pi);
                return s + 0.01 * std::sin (41.3 * phi) + 0.018 * std::sin (23.7 * phi);
            }
            case 8:
            {
                const auto q = std::sin (phi) * std::abs (std::sin (phi));
                return (p > 0.2 && p < 0.45) ? q + 0.25 * std::sin (8.0 * phi + 0.9424779) : q;
            }
            case 9:
            {
                const auto a = p < 0.15 ? p / 0.15 : 0.0;
                const auto d = (p >= 0.15 && p < 0.9) ? std::exp (-4.5 * (p - 0.15) / 0.75) : 0.0;
                const auto t = p >= 0.9 ? 0.08 * std::sin (11.0 * phi + 1.2) : 0.0;
                const auto b = (p > 0.14 && p < 0.22) ? 0.35 * std::sin (6.0 * phi) : 0.0;
                return (d + a + t + b) / 1.5 * 2.0 - 1.0;
            }
            default: return 0.0;
        }
    }

    // Fractions of the period where a shape jumps: a sample that close may fall on either side.
    bool nearAJump (int waveform, double p)
    {
        auto near = [p] (double edge) { return std::abs (p - edge) < 1e-4 || std::abs (p - edge - 1.0) < 1e-4; };
        switch (waveform)
        {
            case 1: return near (0.0) || near (0.5);
            case 3: case 4: return near (0.0);
            case 8: return near (0.2) || near (0.45);
            case 9: return near (0.14) || near (0.15) || near (0.22) || near (0.9) || near (0.0);
            default: return false;
        }
    }

    std::vector<float> render (ScopeGenerator& generator, int n, ScopeGenerator::Settings settings)
    {
        std::vector<float> out (static_cast<size_t> (n));
        generator.render (out.data(), n, settings);
        return out;
    }
}

TEST (ScopeGenerator, PeriodicWaveformsFollowTheirTableSampleForSample)
{
    // 1 kHz at 44.1 kHz: 44.1 samples a period, so two periods visit many fractions of it.
    ScopeGenerator::Settings settings;
    settings.frequency = 1000.0f;
    settings.sampleRate = 44100.0;

    for (int waveform : { 0, 1, 2, 3, 4, 7, 8, 9 })
    {
        settings.waveform = waveform;
        ScopeGenerator generator;
        const auto out = render (generator, 89, settings);

        for (size_t i = 0; i < out.size(); ++i)
        {
            const auto cycles = static_cast<double> (i) * 1000.0 / 44100.0;
            const auto p = cycles - std::floor (cycles);
            if (nearAJump (waveform, p))
                continue;
            EXPECT_NEAR (out[i], 0.5 * referenceShape (waveform, p), 2e-4) << "waveform " << waveform << ", sample " << i;
        }
    }
}

TEST (ScopeGenerator, SquareAndRampsStartEachPeriodWhereTheirNamesSay)
{
    // 48 samples a period: the square is +0.5 for its first 24 samples and -0.5 for the rest (the
    // half-way sample may fall either side as the phase rounds), the rising label's ramp starts at
    // +0.5 and falls, the falling label's starts at -0.5 and rises, the triangle starts at +0.5 and
    // reaches -0.5 half-way.
    ScopeGenerator::Settings settings;
    for (int waveform : { 1, 2, 3, 4 })
    {
        settings.waveform = waveform;
        ScopeGenerator generator;
        const auto out = render (generator, 96, settings);

        for (int period = 0; period < 2; ++period)
        {
            const auto* x = out.data() + period * 48;
            switch (waveform)
            {
                case 1:
                    for (int i = 1; i < 24; ++i) EXPECT_EQ (x[i], 0.5f) << i;
                    for (int i = 25; i < 48; ++i) EXPECT_EQ (x[i], -0.5f) << i;
                    EXPECT_EQ (x[0], 0.5f);
                    break;
                case 2:
                    EXPECT_NEAR (x[0], 0.5f, 1e-4f);
                    EXPECT_NEAR (x[24], -0.5f, 1e-4f);
                    break;
                case 3:
                    EXPECT_NEAR (x[0], 0.5f, 1e-4f);
                    for (int i = 1; i < 48; ++i) EXPECT_LT (x[i], x[i - 1]) << i;
                    break;
                case 4:
                    EXPECT_NEAR (x[0], -0.5f, 1e-4f);
                    for (int i = 1; i < 48; ++i) EXPECT_GT (x[i], x[i - 1]) << i;
                    break;
                default: break;
            }
        }
    }
}

TEST (ScopeGenerator, NoiseDrawsOneWhiteValuePerSampleAndPinkStartsAtTheFilterSum)
{
    constexpr juce::int64 seed = 4711;
    auto white = [] (juce::Random& r) { return 2.0 * static_cast<double> (static_cast<juce::uint32> (r.nextInt())) / 4294967296.0 - 1.0; };

    ScopeGenerator::Settings settings;
    settings.waveform = ScopeGenerator::whiteNoise;
    {
        ScopeGenerator generator;
        generator.setSeed (seed);
        const auto out = render (generator, 1000, settings);

        juce::Random reference (seed);
        for (size_t i = 0; i < out.size(); ++i)
            ASSERT_EQ (out[i], static_cast<float> (white (reference)) * 0.5f) << i;
    }

    settings.waveform = ScopeGenerator::pinkNoise;
    {
        ScopeGenerator generator;
        generator.setSeed (seed);
        const auto out = render (generator, 2, settings);

        juce::Random reference (seed);
        const auto w = white (reference);
        const auto first = 0.11 * (0.0555179 + 0.0750759 + 0.153852 + 0.3104856 + 0.5329522 - 0.016898 + 0.5362) * w * 0.5;
        EXPECT_NEAR (out[0], first, 1e-7);
        EXPECT_NE (out[1], 0.0f);
    }

    // The phase advances under noise as under any other shape: a sine taken up afterwards continues
    // where one period's worth of noise left it.
    {
        ScopeGenerator generator;
        render (generator, 48, settings);
        EXPECT_NEAR (std::fmod (generator.phase + 0.01f, 6.2831853f), 0.01f, 1e-4f);
    }
}

TEST (ScopeGenerator, VibratoSwingsBetween995And1005HzFiveTimesASecond)
{
    // The instantaneous frequency from the intervals between rising zero crossings (interpolated),
    // over one second of the sine at 1 kHz.
    ScopeGenerator::Settings settings;
    settings.vibratoOn = true;
    ScopeGenerator generator;
    const auto out = render (generator, 48000, settings);

    std::vector<double> crossings;
    for (size_t i = 1; i < out.size(); ++i)
        if (out[i - 1] < 0.0f && out[i] >= 0.0f)
            crossings.push_back (static_cast<double> (i - 1) + static_cast<double> (out[i - 1] / (out[i - 1] - out[i])));

    std::vector<double> hz;
    for (size_t k = 1; k < crossings.size(); ++k)
        hz.push_back (48000.0 / (crossings[k] - crossings[k - 1]));

    ASSERT_GT (hz.size(), 990u);
    EXPECT_NEAR (*std::min_element (hz.begin(), hz.end()), 995.0, 0.05);
    EXPECT_NEAR (*std::max_element (hz.begin(), hz.end()), 1005.0, 0.05);

    // Five swings: five separate stretches above 1004 Hz.
    int swings = 0;
    for (size_t k = 0; k < hz.size(); ++k)
        if (hz[k] > 1004.0 && (k == 0 || hz[k - 1] <= 1004.0))
            ++swings;
    EXPECT_EQ (swings, 5);

    // Without vibrato every period is 48 samples.
    settings.vibratoOn = false;
    ScopeGenerator steady;
    const auto flat = render (steady, 4800, settings);
    for (size_t i = 48; i < flat.size(); i += 97)
        EXPECT_NEAR (flat[i], flat[i - 48], 2e-5f) << i;
}

} // namespace scope_generator_test
