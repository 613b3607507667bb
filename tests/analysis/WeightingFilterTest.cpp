// The level weightings on their own: their gains at the design's known frequencies, read both from
// the stored coefficients and by running a sine through the filter, the flat cases, the limits on
// the sections, and that running them keeps their state and allocates nothing.

#include "analysis/soundmeter/WeightingFilter.h"
#include "tests/support/HeapWatch.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <random>
#include <vector>

namespace
{
    constexpr double pi = 3.14159265358979323846;

    WeightingFilter designed (int type, double sampleRate)
    {
        WeightingFilter filter;
        filter.design (type, sampleRate);
        return filter;
    }

    // The cascade's gain from its coefficients, evaluated independently of the design's own scaling.
    double coefficientGainDb (const WeightingFilter& filter, double frequencyHz, double sampleRate)
    {
        const double w = 2.0 * pi * frequencyHz / sampleRate;
        const auto z1 = std::polar (1.0, -w);
        std::complex<double> h (1.0, 0.0);
        for (int i = 0; i < filter.count; ++i)
        {
            const auto& s = filter.sections[static_cast<std::size_t> (i)];
            h *= (double (s.b0) + double (s.b1) * z1 + double (s.b2) * z1 * z1)
               / (1.0 + double (s.a1) * z1 + double (s.a2) * z1 * z1);
        }
        return 20.0 * std::log10 (std::abs (h));
    }

    // The gain a unit sine meets on its way through the filter, sample by sample in single precision:
    // one second to settle (the lowest poles lie near 20 Hz), then the amplitude by correlation over
    // whole periods.
    double measuredGainDb (WeightingFilter filter, double frequencyHz, double sampleRate)
    {
        const auto settle = static_cast<int> (sampleRate);
        const auto periods = std::max (1.0, std::floor (frequencyHz));
        const auto measure = static_cast<int> (std::lround (periods * sampleRate / frequencyHz));
        double re = 0.0, im = 0.0;
        for (int n = 0; n < settle + measure; ++n)
        {
            const double phase = 2.0 * pi * frequencyHz * n / sampleRate;
            const float y = filter.process (static_cast<float> (std::sin (phase)));
            if (n >= settle)
            {
                re += double (y) * std::sin (phase);
                im += double (y) * std::cos (phase);
            }
        }
        const double amplitude = 2.0 * std::hypot (re, im) / measure;
        return 20.0 * std::log10 (amplitude);
    }

    struct GainCase
    {
        int type;
        double sampleRate;
        double frequencyHz;
        double expectedDb;
    };

    std::vector<float> noise (int n, unsigned seed)
    {
        std::mt19937 random (seed);
        std::uniform_real_distribution<float> uniform (-1.0f, 1.0f);
        std::vector<float> x (static_cast<std::size_t> (n));
        for (auto& v : x)
            v = uniform (random);
        return x;
    }
}

// 0 dB at 1 kHz at every rate; away from it the design's own values (a bilinear design with
// prewarped corners, so not the standard's table to the last tenth).
TEST (WeightingFilter, GainsAtKnownFrequencies)
{
    const GainCase cases[] = {
        { WeightingFilter::a, 44100.0, 1000.0, 0.0 },
        { WeightingFilter::a, 48000.0, 1000.0, 0.0 },
        { WeightingFilter::a, 96000.0, 1000.0, 0.0 },
        { WeightingFilter::c, 44100.0, 1000.0, 0.0 },
        { WeightingFilter::c, 48000.0, 1000.0, 0.0 },
        { WeightingFilter::c, 96000.0, 1000.0, 0.0 },
        { WeightingFilter::a, 48000.0, 100.0, -19.2 },
        { WeightingFilter::a, 48000.0, 4000.0, 1.3 },
        { WeightingFilter::a, 48000.0, 10000.0, -1.9 },
        { WeightingFilter::c, 48000.0, 31.5, -3.1 },
        { WeightingFilter::c, 48000.0, 10000.0, -3.8 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << "type " << c.type << " at " << c.sampleRate << " Hz, " << c.frequencyHz << " Hz");
        const auto filter = designed (c.type, c.sampleRate);
        EXPECT_NEAR (coefficientGainDb (filter, c.frequencyHz, c.sampleRate), c.expectedDb, 0.1) << "from the coefficients";
        EXPECT_NEAR (measuredGainDb (filter, c.frequencyHz, c.sampleRate), c.expectedDb, 0.1) << "through the filter";
    }
}

// The 1 kHz scaling is exact to the precision of float coefficients, not merely within a tenth.
TEST (WeightingFilter, OneKilohertzIsUnityToFloatPrecision)
{
    for (const int type : { int (WeightingFilter::a), int (WeightingFilter::c) })
        for (const double rate : { 44100.0, 48000.0, 88200.0, 96000.0, 192000.0 })
        {
            SCOPED_TRACE (testing::Message() << "type " << type << " at " << rate << " Hz");
            const auto filter = designed (type, rate);
            EXPECT_EQ (filter.type, type);
            EXPECT_EQ (filter.count, type == WeightingFilter::a ? 3 : 2);
            EXPECT_NEAR (coefficientGainDb (filter, 1000.0, rate), 0.0, 0.001);
            EXPECT_NEAR (measuredGainDb (filter, 1000.0, rate), 0.0, 0.01);
        }
}

// A weighting falls off at both ends, C less so at the bottom; each passes nothing at DC.
TEST (WeightingFilter, ShapeAtTheEnds)
{
    const auto a = designed (WeightingFilter::a, 48000.0);
    const auto c = designed (WeightingFilter::c, 48000.0);
    EXPECT_LT (coefficientGainDb (a, 20.0, 48000.0), -45.0);
    EXPECT_GT (coefficientGainDb (c, 20.0, 48000.0), -7.0);
    EXPECT_LT (coefficientGainDb (c, 20.0, 48000.0), -5.0);
    EXPECT_LT (coefficientGainDb (a, 1.0, 48000.0), -100.0);
    EXPECT_LT (coefficientGainDb (c, 1.0, 48000.0), -50.0);

    WeightingFilter run = a;
    float last = 0.0f;
    for (int n = 0; n < 48000; ++n)
        last = run.process (1.0f);
    EXPECT_NEAR (last, 0.0f, 1e-4f) << "a constant input must die away";
}

TEST (WeightingFilter, FreshFilterPassesTheSignalUnchanged)
{
    WeightingFilter filter;
    EXPECT_EQ (filter.count, 0);
    for (const auto& s : filter.sections)
    {
        EXPECT_EQ (s.b0, 1.0f);
        for (const float v : { s.b1, s.b2, s.a1, s.a2, s.s1, s.s2, s.s3, s.s4 })
            EXPECT_EQ (v, 0.0f);
    }
    for (const float x : { 0.5f, -1.0f, 1e-20f, 3.0f })
        EXPECT_EQ (filter.process (x), x);
}

// Z, or a rate that is not positive, gives no section, even over an earlier design.
TEST (WeightingFilter, ZOrNoRateIsFlat)
{
    struct Case { int type; double rate; } const cases[] = {
        { WeightingFilter::z, 48000.0 }, { WeightingFilter::z, 0.0 },
        { WeightingFilter::a, 0.0 }, { WeightingFilter::c, 0.0 }, { WeightingFilter::a, -48000.0 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << "type " << c.type << " at " << c.rate << " Hz");
        auto filter = designed (WeightingFilter::a, 48000.0);
        filter.design (c.type, c.rate);
        EXPECT_EQ (filter.count, 0);
        EXPECT_EQ (filter.type, c.type);
        for (const float x : noise (64, 3))
            EXPECT_EQ (filter.process (x), x);
    }
}

TEST (WeightingFilter, AddSectionIgnoresAFifthAndAVanishingA0)
{
    auto filter = designed (WeightingFilter::a, 48000.0);
    ASSERT_EQ (filter.count, 3);
    const auto before = filter.sections;

    // a0 below 1e-30 either way is skipped; just above it is taken, and then the cascade is full.
    filter.addSection (1.0, 0.0, 0.0, 1e-31, 0.0, 0.0);
    filter.addSection (1.0, 0.0, 0.0, -1e-31, 0.0, 0.0);
    filter.addSection (1.0, 0.0, 0.0, 0.0, 0.0, 0.0);
    EXPECT_EQ (filter.count, 3);

    filter.addSection (2.0, 4.0, 6.0, 2.0, 1.0, 0.5);
    ASSERT_EQ (filter.count, 4);
    const auto& fourth = filter.sections[3];
    EXPECT_FLOAT_EQ (fourth.b0, 1.0f);
    EXPECT_FLOAT_EQ (fourth.b1, 2.0f);
    EXPECT_FLOAT_EQ (fourth.b2, 3.0f);
    EXPECT_FLOAT_EQ (fourth.a1, 0.5f);
    EXPECT_FLOAT_EQ (fourth.a2, 0.25f);

    filter.addSection (5.0, 5.0, 5.0, 1.0, 0.1, 0.1);
    EXPECT_EQ (filter.count, 4);
    EXPECT_FLOAT_EQ (filter.sections[3].b0, 1.0f) << "the fifth must not overwrite the fourth";
    for (std::size_t i = 0; i < 3; ++i)
        EXPECT_EQ (filter.sections[i].b0, before[i].b0);
    for (const float x : noise (256, 5))
        EXPECT_TRUE (std::isfinite (filter.process (x)));

    // A lone section whose a0 vanishes leaves the filter flat rather than infinite.
    WeightingFilter lone;
    lone.addSection (1.0, 1.0, 1.0, 1e-40, 1.0, 1.0);
    EXPECT_EQ (lone.count, 0);
    EXPECT_EQ (lone.process (0.25f), 0.25f);
}

// The audio thread runs the filter block by block: the states carry on across the blocks, so any
// cut gives the same samples as one run; a new design starts from rest.
TEST (WeightingFilter, StateRunsOnAcrossBlocksAndADesignClearsIt)
{
    const auto input = noise (4800, 11);
    for (const int type : { int (WeightingFilter::a), int (WeightingFilter::c) })
    {
        SCOPED_TRACE (testing::Message() << "type " << type);
        auto whole = designed (type, 48000.0);
        std::vector<float> expected;
        for (const float x : input)
            expected.push_back (whole.process (x));

        auto blocks = designed (type, 48000.0);
        std::vector<float> got;
        const std::size_t sizes[] = { 1, 63, 64, 256, 17 };
        for (std::size_t at = 0, b = 0; at < input.size(); ++b)
        {
            const auto end = std::min (input.size(), at + sizes[b % std::size (sizes)]);
            for (; at < end; ++at)
                got.push_back (blocks.process (input[at]));
        }
        ASSERT_EQ (got.size(), expected.size());
        for (std::size_t i = 0; i < got.size(); ++i)
            ASSERT_EQ (got[i], expected[i]) << "sample " << i;

        // Designed again at once, it answers the same input as a fresh design does.
        blocks.design (type, 48000.0);
        auto fresh = designed (type, 48000.0);
        for (std::size_t i = 0; i < 256; ++i)
            ASSERT_EQ (blocks.process (input[i]), fresh.process (input[i])) << "sample " << i;
    }
}

TEST (WeightingFilter, ProcessingAllocatesNothing)
{
    auto filter = designed (WeightingFilter::a, 48000.0);
    const auto input = noise (64, 7);
    float sink = 0.0f;

    heapwatch::allocations = 0;
    heapwatch::watching = true;
    for (int block = 0; block < 100; ++block)
        for (const float x : input)
            sink += filter.process (x);
    heapwatch::watching = false;

    EXPECT_EQ (heapwatch::allocations, 0);
    EXPECT_TRUE (std::isfinite (sink));
}
