#include "core/CrossoverModel.h"
#include "tests/core/CrossoverBands.h"
#include "tests/core/TestSignals.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

namespace
{
    using crossovertest::makeBand;
    using testsignals::spectrumFrom;

    // Flat curves: every third-octave and sixth-octave band level is the flat level itself, so the
    // deviations below are known exactly.
    const std::vector<float> flatTargetHz { 10.0f, 30000.0f };

    std::vector<float> flatTargetDb (float db) { return { db, db }; }

    std::vector<float> flatSpectrum (float db) { return std::vector<float> (8193, db); }
}

//==================================================================================================
TEST (TargetDeviation, RejectsUnusableInput)
{
    const auto spectrum = flatSpectrum (0.0f);
    const std::vector<float> hz { 100.0f, 1000.0f }, db { 0.0f, 0.0f }, shortDb { 0.0f };

    const auto expectEmpty = [] (const TargetDeviation& r)
    {
        EXPECT_FALSE (r.valid);
        EXPECT_EQ (r.score, 0.0f);
        EXPECT_EQ (r.rmsDb, 0.0f);
        EXPECT_EQ (r.fromHz, 0.0f);
        EXPECT_EQ (r.toHz, 0.0f);
        EXPECT_TRUE (r.suggestions.empty());
    };

    expectEmpty (analyseTargetDeviation ({}, 48000.0, hz, db, {}));
    expectEmpty (analyseTargetDeviation (spectrum, 48000.0, {}, {}, {}));
    expectEmpty (analyseTargetDeviation (spectrum, 48000.0, hz, shortDb, {}));
    expectEmpty (analyseTargetDeviation (spectrum, 0.0, hz, db, {}));
    expectEmpty (analyseTargetDeviation (spectrum, -44100.0, hz, db, {}));
}

TEST (TargetDeviation, PassbandLiesAThirdOfAnOctaveInsideTheCorners)
{
    struct Case { float hp, lp, from, to; bool valid; };
    const Case cases[] = {
        { 2500.0f, 0.0f, 3149.8025f, 20000.0f, true },
        { 0.0f, 0.0f, 20.0f, 20000.0f, true },
        { 0.0f, 80.0f, 20.0f, 63.496f, true },
        { 10.0f, 30000.0f, 20.0f, 20000.0f, true }, // clamped to the audio band
        { 5000.0f, 8000.0f, 6299.605f, 6349.604f, false },  // too narrow, but both limits are reported
        { 100.0f, 317.0f, 125.9921f, 251.6030f, false },   // just under an octave
        { 100.0f, 318.0f, 125.9921f, 252.3967f, true },    // just over
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << c.hp << ".." << c.lp);
        const auto r = analyseTargetDeviation (flatSpectrum (0.0f), 48000.0, flatTargetHz, flatTargetDb (0.0f), makeBand (c.hp, c.lp));
        EXPECT_NEAR (r.fromHz, c.from, 0.002f);
        EXPECT_NEAR (r.toHz, c.to, 0.002f);
        EXPECT_EQ (r.valid, c.valid);

        if (! c.valid)
        {
            EXPECT_EQ (r.score, 0.0f);
            EXPECT_TRUE (r.suggestions.empty());
        }
    }
}

TEST (TargetDeviation, ScoreFollowsTheRmsDeviation)
{
    // Flat against flat: every evaluated band differs by the same amount.
    struct Case { float measured, target, rms, score; };
    const Case cases[] = {
        { 0.0f, 0.0f, 0.0f, 100.0f },
        { -20.0f, -20.0f, 0.0f, 100.0f },
        { 3.0f, 0.0f, 3.0f, 75.0f },
        { 0.0f, 6.0f, 6.0f, 50.0f },
        { 12.0f, 0.0f, 12.0f, 0.0f },
        { 0.0f, 30.0f, 30.0f, 0.0f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << c.measured << " vs " << c.target);
        const auto r = analyseTargetDeviation (flatSpectrum (c.measured), 48000.0, flatTargetHz, flatTargetDb (c.target), makeBand (100.0f, 8000.0f));
        EXPECT_TRUE (r.valid);
        EXPECT_NEAR (r.rmsDb, c.rms, 1e-4f);
        EXPECT_NEAR (r.score, c.score, 1e-3f);
    }
}

TEST (TargetDeviation, SuggestionsCorrectThirdOctaveDeviations)
{
    // The measured level is 0 dB; the target sets the deviation. Flat, so every ISO centre in the
    // passband (100 Hz..12.6 kHz here gives 125 Hz..12.5 kHz) sees the same deviation.
    struct Case { float deviation; bool suggested; float gain; };
    const Case cases[] = {
        { 1.0f, true, -1.0f },     // exactly 1 dB is enough
        { 0.99f, false, 0.0f },
        { -0.99f, false, 0.0f },
        { -1.0f, true, 1.0f },
        { 2.25f, true, -2.5f },    // halves away from zero
        { -2.25f, true, 2.5f },
        { 2.2f, true, -2.0f },
        { 2.3f, true, -2.5f },
        { 0.75f, false, 0.0f },
        { 1.25f, true, -1.5f },
        { -7.6f, true, 7.5f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.deviation);
        const auto r = analyseTargetDeviation (flatSpectrum (0.0f), 48000.0, flatTargetHz, flatTargetDb (-c.deviation),
                                               makeBand (100.0f / 1.259921f, 12600.0f * 1.259921f));
        ASSERT_TRUE (r.valid);

        if (! c.suggested)
        {
            EXPECT_TRUE (r.suggestions.empty());
            continue;
        }

        ASSERT_EQ (r.suggestions.size(), 5u);
        for (const auto& s : r.suggestions)
        {
            EXPECT_EQ (s.deviationDb, c.deviation);
            EXPECT_EQ (s.gainDb, c.gain);
            EXPECT_GE (s.freqHz, 100.0f);
            EXPECT_LE (s.freqHz, 12600.0f);
        }
    }
}

TEST (TargetDeviation, SuggestionsAreTheLargestFiveInThePassband)
{
    // Every other ISO centre from 200 Hz gets its own level over a region wider than its third-octave
    // band, so each centre's deviation is exactly its level; the centres between stay at 0 dB.
    struct Bump { float centre; float level; };
    const Bump bumps[] = {
        { 200.0f, 2.0f }, { 315.0f, -6.0f }, { 500.0f, 4.0f }, { 800.0f, -1.5f },
        { 1250.0f, 8.0f }, { 2000.0f, -3.0f }, { 3150.0f, 5.0f }, { 5000.0f, -0.5f },
    };

    const double fs = 48000.0;
    const auto spectrum = spectrumFrom ([&] (double f)
    {
        for (const auto& b : bumps)
            if (std::abs (std::log2 (f / static_cast<double> (b.centre))) < 0.19)
                return static_cast<double> (b.level);
        return 0.0;
    }, 16385, fs);

    const auto r = analyseTargetDeviation (spectrum, fs, flatTargetHz, flatTargetDb (0.0f), makeBand (150.0f, 8000.0f));
    ASSERT_TRUE (r.valid);
    ASSERT_EQ (r.suggestions.size(), 5u);

    const Bump expected[] = { { 1250.0f, 8.0f }, { 315.0f, -6.0f }, { 3150.0f, 5.0f }, { 500.0f, 4.0f }, { 2000.0f, -3.0f } };
    for (size_t i = 0; i < 5; ++i)
    {
        EXPECT_EQ (r.suggestions[i].freqHz, expected[i].centre) << i;
        EXPECT_NEAR (r.suggestions[i].deviationDb, expected[i].level, 1e-5f) << i;
        EXPECT_EQ (r.suggestions[i].gainDb, -expected[i].level) << i;
    }

    // Narrow the passband to 189..794 Hz: only 200, 315 and 500 Hz remain (800 Hz is outside).
    const auto narrow = analyseTargetDeviation (spectrum, fs, flatTargetHz, flatTargetDb (0.0f), makeBand (150.0f, 1000.0f));
    ASSERT_TRUE (narrow.valid);
    ASSERT_EQ (narrow.suggestions.size(), 3u);
    EXPECT_EQ (narrow.suggestions[0].freqHz, 315.0f);
    EXPECT_EQ (narrow.suggestions[1].freqHz, 500.0f);
    EXPECT_EQ (narrow.suggestions[2].freqHz, 200.0f);
}

TEST (TargetDeviation, TargetIsHeldAtItsEnds)
{
    // A target ramp from 0 dB at 1 kHz to 6 dB at 2 kHz: a passband wholly above it is scored against
    // 6 dB, one wholly below it against 0 dB.
    const std::vector<float> hz { 1000.0f, 2000.0f }, db { 0.0f, 6.0f };

    const auto above = analyseTargetDeviation (flatSpectrum (6.0f), 48000.0, hz, db, makeBand (2000.0f, 0.0f));
    ASSERT_TRUE (above.valid);
    EXPECT_NEAR (above.rmsDb, 0.0f, 1e-5f);
    EXPECT_TRUE (above.suggestions.empty());

    const auto below = analyseTargetDeviation (flatSpectrum (0.0f), 48000.0, hz, db, makeBand (0.0f, 1000.0f));
    ASSERT_TRUE (below.valid);
    EXPECT_NEAR (below.rmsDb, 0.0f, 1e-5f);
    EXPECT_TRUE (below.suggestions.empty());
}
