#include "core/FilterSections.h"
#include "tests/core/FilterResponse.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>

using filtertest::omega;
using filtertest::response;
using filtertest::toDb;

namespace
{
    bool sameBits (const Biquad& a, const Biquad& b) { return std::memcmp (&a, &b, sizeof (Biquad)) == 0; }

    Biquad sentinelSection()
    {
        Biquad s;
        s.b0 = 0.25f; s.b1 = -0.5f; s.b2 = 0.125f; s.a1 = -0.75f; s.a2 = 0.0625f;
        s.x1 = 0.1f;  s.x2 = 0.2f;  s.y1 = 0.3f;   s.y2 = 0.4f;
        return s;
    }

    bool hasZeroState (const Biquad& s) { return s.x1 == 0.0f && s.x2 == 0.0f && s.y1 == 0.0f && s.y2 == 0.0f; }

    const double ln2 = std::log (2.0);
}

//==================================================================================================

TEST (FilterSections, IsoCentresAndDisplayGrid)
{
    const auto& centres = isoThirdOctaveCentres();
    ASSERT_EQ (centres.size(), 31u);
    EXPECT_EQ (&centres, &isoThirdOctaveCentres());
    EXPECT_EQ (centres.front(), 20.0f);
    EXPECT_EQ (centres[2], 31.5f);
    EXPECT_EQ (centres[17], 1000.0f);
    EXPECT_EQ (centres.back(), 20000.0f);

    // Nominal centres are a third of an octave apart to within the rounding of the nominal values.
    for (size_t i = 1; i < centres.size(); ++i)
        EXPECT_NEAR (std::log2 (static_cast<double> (centres[i] / centres[i - 1])), 1.0 / 3.0, 0.025) << i;

    EXPECT_EQ (bandFrequencies (31), centres);

    for (const int n : { 2, 3, 100 })
    {
        SCOPED_TRACE (n);
        const auto grid = bandFrequencies (n);
        ASSERT_EQ (grid.size(), static_cast<size_t> (n));
        EXPECT_EQ (grid.front(), 20.0f);
        EXPECT_FLOAT_EQ (grid.back(), 20000.0f);

        const auto step = std::log (1000.0) / static_cast<double> (n - 1);
        for (size_t i = 1; i < grid.size(); ++i)
            EXPECT_NEAR (std::log (static_cast<double> (grid[i] / grid[i - 1])), step, 1e-5) << i;
    }

    EXPECT_EQ (bandFrequencies (1), std::vector<float> { 20.0f });
    EXPECT_TRUE (bandFrequencies (0).empty());
    EXPECT_TRUE (bandFrequencies (-4).empty());
}

TEST (FilterSections, BiquadIsNinePackedFloatsStartingAtUnity)
{
    const Biquad s;
    const float expected[9] = { 1.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f };
    EXPECT_EQ (std::memcmp (&s, expected, sizeof expected), 0);
    EXPECT_TRUE (s.isUnity());
}

TEST (FilterSections, BlockProcessingMatchesPerSampleAcrossBlockBoundaries)
{
    Biquad designed;
    designPeaking (designed, 300.0f, 9.0f, 2.0f, 48000.0);

    std::mt19937 rng (7);
    std::uniform_real_distribution<float> noise (-1.0f, 1.0f);
    std::vector<float> input (1000);
    for (auto& x : input)
        x = noise (rng);

    auto perSample = designed;
    std::vector<float> expected (input.size());
    for (size_t i = 0; i < input.size(); ++i)
        expected[i] = perSample.process (input[i]);

    // Uneven block lengths, including an empty one, must continue the state exactly.
    auto blockwise = designed;
    auto output = input;
    size_t start = 0;
    for (const int length : { 1, 0, 37, 200, 262, 500 })
    {
        blockwise.processBlock (output.data() + start, length);
        start += static_cast<size_t> (length);
    }
    ASSERT_EQ (start, input.size());

    EXPECT_EQ (output, expected);
    EXPECT_TRUE (sameBits (blockwise, perSample));
}

TEST (FilterSections, UnityCoefficientsPassSamplesUnchanged)
{
    Biquad s;
    s.x1 = 0.5f;
    s.y2 = -0.25f; // stale state must not leak into a unity section's output
    s.setUnityCoefficients();

    std::vector<float> block { 0.1f, -0.7f, 1.0f, 3.0e-39f, -1.0e30f };
    const auto input = block;
    s.processBlock (block.data(), static_cast<int> (block.size()));
    EXPECT_EQ (block, input);
}

//==================================================================================================

TEST (FilterSections, CornerFrequencyLimit)
{
    struct Case { double fs; float hz; float expected; };
    const Case cases[] = {
        { 48000.0, 0.5f, 1.0f },
        { 48000.0, 0.0f, 1.0f },
        { 48000.0, -100.0f, 1.0f },
        { 48000.0, 1.0f, 1.0f },
        { 48000.0, 80.0f, 80.0f },
        { 48000.0, 23519.0f, 23519.0f },
        { 48000.0, 23520.0f, 23520.0f },
        { 48000.0, 30000.0f, 23520.0f },
        { 32000.0, 12500.0f, 12500.0f },
        { 32000.0, 16000.0f, 15680.0f },
        { 32000.0, 20000.0f, 15680.0f },
        { 1.0, 100.0f, 1.0f }, // the limit itself never drops below 1 Hz
    };

    for (const auto& c : cases)
        EXPECT_EQ (limitCornerFrequency (c.hz, c.fs), c.expected) << c.hz << " Hz at " << c.fs;

    EXPECT_EQ (cornerFrequencyLimit (32000.0), 15680.0f);
    EXPECT_EQ (cornerFrequencyLimit (1.0), 1.0f);

    for (const auto hz : isoThirdOctaveCentres())
        EXPECT_EQ (limitCornerFrequency (hz, 44100.0), hz);

    // Designs go through the limit: out-of-range corners design exactly like the limit.
    Biquad a, b;
    designPeaking (a, 20000.0f, 6.0f, 1.41f, 32000.0);
    designPeaking (b, 15680.0f, 6.0f, 1.41f, 32000.0);
    EXPECT_TRUE (sameBits (a, b));
    designSecondOrderCrossover (a, 0.5f, 0.7f, true, 48000.0);
    designSecondOrderCrossover (b, 1.0f, 0.7f, true, 48000.0);
    EXPECT_TRUE (sameBits (a, b));
    designFirstOrderCrossover (a, 40000.0f, false, 48000.0);
    designFirstOrderCrossover (b, 23520.0f, false, 48000.0);
    EXPECT_TRUE (sameBits (a, b));
}

//==================================================================================================

TEST (FilterSections, PeakingGainThresholdAndStateKept)
{
    struct Case { float gainDb; bool unity; };
    const Case cases[] = { { 0.0f, true }, { 0.04f, true }, { -0.04f, true }, { 0.0499f, true },
                           { 0.05f, false }, { -0.05f, false }, { 12.0f, false } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.gainDb);
        auto s = sentinelSection();
        designPeaking (s, 1000.0f, c.gainDb, 1.41f, 48000.0);
        EXPECT_EQ (s.isUnity(), c.unity);

        if (c.unity)
        {
            EXPECT_EQ (s.b2, 0.0f);
            EXPECT_EQ (s.a1, 0.0f);
            EXPECT_EQ (s.a2, 0.0f);
        }
        else
        {
            EXPECT_NEAR (toDb (response (s, omega (1000.0, 48000.0))), static_cast<double> (c.gainDb), 1e-3);
        }

        // Only the five coefficients are written: a running section keeps its memory.
        const auto sentinel = sentinelSection();
        EXPECT_EQ (s.x1, sentinel.x1);
        EXPECT_EQ (s.x2, sentinel.x2);
        EXPECT_EQ (s.y1, sentinel.y1);
        EXPECT_EQ (s.y2, sentinel.y2);
    }
}

TEST (FilterSections, PeakingMatchesCookbookBandwidth)
{
    // The cookbook peaking section is exactly the bilinear transform of
    //   H(s) = (s^2 + s A/Q + 1) / (s^2 + s/(A Q) + 1),   s = j W,   W = tan(w/2) / tan(w0/2).
    // Setting |H|^2 = A^2 (half the peak gain in dB) gives (1 - W^2)^2 (1 - A^2) = W^2 (1 - A^2) / Q^2,
    // so |1 - W^2| = W / Q for any gain: W = sqrt(1 + 1/(4Q^2)) +- 1/(2Q), the two edges being
    // reciprocal (2 log2 W_hi octaves apart, the cookbook's analogue bandwidth relation
    // 1/Q = 2 sinh(ln2/2 * BW)). Mapped back, w = 2 atan(W tan(w0/2)). DC and Nyquist (W = 0, inf)
    // are at 0 dB. The lowest band is held to a tenth of a dB: there the float coefficients of the
    // section record themselves (not the design) limit the accuracy, by 0.08 dB at 20 Hz and 48 kHz.
    struct Case { float hz; float gainDb; float q; double fs; double toleranceDb = 0.01; };
    const Case cases[] = {
        { 1000.0f, 6.0f, 1.41f, 48000.0 },
        { 20.0f, 6.0f, 1.41f, 48000.0, 0.1 }, // the lowest graphic band
        { 100.0f, -12.0f, 1.41f, 48000.0 },
        { 160.0f, 10.0f, 1.41f, 96000.0 },
        { 10000.0f, 9.0f, 0.7f, 48000.0 },
        { 63.0f, 3.0f, 4.0f, 44100.0, 0.03 }, // narrow and low: float coefficients again
        { 15000.0f, -6.0f, 2.0f, 48000.0 }, // strongly warped near Nyquist
        { 2500.0f, 15.0f, 0.05f, 48000.0 },  // the smallest parametric Q
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (::testing::Message() << c.hz << " Hz, " << c.gainDb << " dB, Q " << c.q << " at " << c.fs);
        Biquad s;
        designPeaking (s, c.hz, c.gainDb, c.q, c.fs);

        const auto gain = static_cast<double> (c.gainDb);
        const auto q = static_cast<double> (c.q);
        const auto w0 = omega (c.hz, c.fs);
        const auto wHi = std::sqrt (1.0 + 1.0 / (4.0 * q * q)) + 1.0 / (2.0 * q);
        const auto edgeLo = 2.0 * std::atan (std::tan (w0 / 2.0) / wHi);
        const auto edgeHi = 2.0 * std::atan (std::tan (w0 / 2.0) * wHi);

        EXPECT_NEAR (2.0 * std::log2 (wHi), 2.0 / ln2 * std::asinh (1.0 / (2.0 * q)), 1e-9);

        EXPECT_NEAR (toDb (response (s, w0)), gain, c.toleranceDb);
        EXPECT_NEAR (toDb (response (s, edgeLo)), gain / 2.0, c.toleranceDb);
        EXPECT_NEAR (toDb (response (s, edgeHi)), gain / 2.0, c.toleranceDb);
        EXPECT_NEAR (toDb (response (s, 0.0)), 0.0, c.toleranceDb);
        EXPECT_NEAR (toDb (response (s, filtertest::pi)), 0.0, c.toleranceDb);

        // The peak really is the extreme, and the edges bound the half-gain region.
        const auto inside = std::abs (toDb (response (s, 0.5 * (w0 + edgeHi))));
        const auto outside = std::abs (toDb (response (s, std::min (filtertest::pi, 1.2 * edgeHi))));
        EXPECT_GT (inside, std::abs (gain) / 2.0);
        EXPECT_LT (outside, std::abs (gain) / 2.0);
    }
}

//==================================================================================================

TEST (FilterSections, CrossoverSectionsHaveTheirQAtTheCornerAndClearState)
{
    // A cookbook second-order low-pass or high-pass has |H| = Q exactly at its corner; a bilinear
    // first-order section has 1/sqrt(2) there. The pass band is at unity, the stop band edge at zero.
    struct Case { float hz; float q; double fs; };
    const Case cases[] = { { 80.0f, 0.5f, 48000.0 }, { 1000.0f, 0.70710677f, 48000.0 },
                           { 3000.0f, 1.3066f, 44100.0 }, { 15000.0f, 2.5629f, 48000.0 } };

    for (const auto& c : cases)
    {
        for (const bool highPass : { false, true })
        {
            SCOPED_TRACE (::testing::Message() << c.hz << " Hz, Q " << c.q << (highPass ? " HP" : " LP"));
            const auto w0 = omega (c.hz, c.fs);
            const auto pass = highPass ? filtertest::pi : 0.0;
            const auto stop = highPass ? 0.0 : filtertest::pi;

            auto second = sentinelSection();
            designSecondOrderCrossover (second, c.hz, c.q, highPass, c.fs);
            EXPECT_TRUE (hasZeroState (second));
            EXPECT_NEAR (toDb (response (second, w0)), toDb (static_cast<double> (c.q)), 0.005);
            EXPECT_NEAR (toDb (response (second, pass)), 0.0, 0.01);
            EXPECT_NEAR (std::abs (response (second, stop)), 0.0, 1e-6);

            auto first = sentinelSection();
            designFirstOrderCrossover (first, c.hz, highPass, c.fs);
            EXPECT_TRUE (hasZeroState (first));
            EXPECT_EQ (first.b2, 0.0f);
            EXPECT_EQ (first.a2, 0.0f);
            EXPECT_NEAR (toDb (response (first, w0)), toDb (std::sqrt (0.5)), 0.005);
            EXPECT_NEAR (toDb (response (first, pass)), 0.0, 0.01);
            EXPECT_NEAR (std::abs (response (first, stop)), 0.0, 1e-6);
        }
    }
}

TEST (FilterSections, CascadePlanPerSlopeAndType)
{
    struct Case { int slope; int type; std::vector<float> q; bool firstOrder; };
    const float r = 0.70710677f;
    const std::vector<Case> cases {
        // Linkwitz-Riley: Butterworth of half the order squared for even orders.
        { 0, 0, {}, true }, { 6, 0, {}, true }, { -12, 0, {}, true },
        { 12, 0, { 0.5f }, false },
        { 18, 0, { r }, true },
        { 24, 0, { r, r }, false },
        { 30, 0, { r, r }, true },
        { 36, 0, { 1.0f, 1.0f, 0.5f }, false },
        { 42, 0, { r, r, r }, true },
        { 48, 0, { 1.306563f, 1.306563f, 0.541196f, 0.541196f }, false },
        { 54, 0, { 1.306563f, 1.306563f, 0.541196f, 0.541196f }, false },
        { 60, 0, { 1.306563f, 1.306563f, 0.541196f, 0.541196f }, false },
        // Butterworth.
        { 0, 1, {}, true }, { 6, 1, {}, true },
        { 12, 1, { r }, false },
        { 18, 1, { 1.0f }, true },
        { 24, 1, { 1.306563f, 0.541196f }, false },
        { 36, 1, { 1.931852f, r, 0.517638f }, false },
        { 42, 1, { 2.246980f, 0.801938f, 0.554958f }, true },
        { 48, 1, { 2.562915f, 0.899976f, 0.601345f, 0.509796f }, false },
        { 60, 1, { 2.562915f, 0.899976f, 0.601345f, 0.509796f }, false },
        // Bessel, and any other type designed as Bessel.
        { 0, 2, {}, true }, { 6, 2, {}, true },
        { 12, 2, { 0.5774f }, false },
        { 18, 2, { 0.691f }, true },
        { 24, 2, { 0.5219f, 0.8055f }, false },
        { 30, 2, { 0.5635f, 0.9165f }, true },
        { 36, 2, { 0.5103f, 0.6112f, 1.0233f }, false },
        { 42, 2, { 0.5324f, 0.6608f, 1.1262f }, true },
        { 48, 2, { 0.506f, 0.5596f, 0.7109f, 1.2258f }, false },
        { 60, 2, { 0.506f, 0.5596f, 0.7109f, 1.2258f }, false },
        { 24, 5, { 0.5219f, 0.8055f }, false },
        { 48, 5, { 0.506f, 0.5596f, 0.7109f, 1.2258f }, false },
        { 18, -1, { 0.691f }, true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (::testing::Message() << c.slope << " dB/oct, type " << c.type);
        const auto plan = cascadePlan (c.slope, c.type);
        ASSERT_EQ (plan.numSecondOrder, static_cast<int> (c.q.size()));
        EXPECT_EQ (plan.firstOrder, c.firstOrder);
        EXPECT_EQ (plan.numSections(), static_cast<int> (c.q.size()) + (c.firstOrder ? 1 : 0));

        for (size_t k = 0; k < c.q.size(); ++k)
            EXPECT_NEAR (plan.q[k], c.q[k], 2e-6f) << "section " << k;
    }

    EXPECT_EQ (cascadeOrder (0), 1);
    EXPECT_EQ (cascadeOrder (11), 1);
    EXPECT_EQ (cascadeOrder (17), 2);
    EXPECT_EQ (cascadeOrder (60), 10);
}

TEST (FilterSections, CascadeDesignFollowsThePlan)
{
    const double fs = 48000.0;
    const auto w0 = omega (250.0, fs);

    for (const int type : { 0, 1, 2, 5 })
    {
        for (const int slope : { 0, 6, 12, 18, 24, 36, 42, 48, 60 })
        {
            for (const bool highPass : { true, false })
            {
                SCOPED_TRACE (::testing::Message() << slope << " dB/oct, type " << type << (highPass ? " HP" : " LP"));
                CascadeSections sections;
                sections.fill (sentinelSection());

                const auto plan = cascadePlan (slope, type);
                const auto count = designCascade (sections, 250.0f, slope, type, highPass, fs);
                ASSERT_EQ (count, plan.numSections());

                for (int k = 0; k < count; ++k)
                {
                    const auto& s = sections[static_cast<size_t> (k)];
                    EXPECT_TRUE (hasZeroState (s)) << k;

                    // Every section shares the corner; its magnitude there identifies its Q.
                    const auto expectedAtCorner = k < plan.numSecondOrder ? static_cast<double> (plan.q[static_cast<size_t> (k)])
                                                                         : std::sqrt (0.5);
                    EXPECT_NEAR (std::abs (response (s, w0)), expectedAtCorner, 1e-4) << k;
                    EXPECT_NEAR (std::abs (response (s, highPass ? 0.0 : filtertest::pi)), 0.0, 1e-6) << k;
                }

                if (plan.firstOrder)
                {
                    EXPECT_EQ (sections[static_cast<size_t> (count - 1)].a2, 0.0f);
                }

                for (size_t k = static_cast<size_t> (count); k < sections.size(); ++k)
                    EXPECT_TRUE (sameBits (sections[k], sentinelSection())) << "unused section " << k << " was written";
            }
        }
    }

    // A corner of 0 or less switches the cascade off and writes nothing.
    for (const float hz : { 0.0f, -80.0f })
    {
        CascadeSections sections;
        sections.fill (sentinelSection());
        EXPECT_EQ (designCascade (sections, hz, 24, 1, true, fs), 0);
        for (const auto& s : sections)
            EXPECT_TRUE (sameBits (s, sentinelSection()));
    }

    // Type 5 is Bessel, bit for bit.
    CascadeSections bessel, other;
    ASSERT_EQ (designCascade (bessel, 700.0f, 42, 2, false, fs), designCascade (other, 700.0f, 42, 5, false, fs));
    for (size_t k = 0; k < 4; ++k)
        EXPECT_TRUE (sameBits (bessel[k], other[k])) << k;
}

//==================================================================================================

TEST (FilterSections, CascadeLevelAtTheCorner)
{
    // Butterworth is -3.01 dB at its corner at every order; Linkwitz-Riley -6.02 dB at every even order.
    // Low corners are included on purpose: designed with float sin/cos of a tiny w0, a 20 Hz corner
    // misses by 0.3 dB at 48 kHz and 0.9 dB at 96 kHz.
    struct Case { int type; int slope; double expectedDb; };
    const Case cases[] = {
        { 1, 6, -3.0103 }, { 1, 12, -3.0103 }, { 1, 18, -3.0103 }, { 1, 24, -3.0103 },
        { 1, 36, -3.0103 }, { 1, 42, -3.0103 }, { 1, 48, -3.0103 },
        { 0, 12, -6.0206 }, { 0, 24, -6.0206 }, { 0, 36, -6.0206 }, { 0, 48, -6.0206 }, { 0, 60, -6.0206 },
    };
    struct Corner { double fs; float hz; };
    const Corner corners[] = { { 44100.0, 80.0f }, { 44100.0, 1000.0f }, { 44100.0, 3000.0f }, { 44100.0, 16000.0f },
                               { 48000.0, 20.0f }, { 48000.0, 80.0f }, { 48000.0, 1000.0f }, { 48000.0, 3000.0f },
                               { 48000.0, 12000.0f }, { 96000.0, 20.0f }, { 96000.0, 40.0f }, { 96000.0, 200.0f },
                               { 96000.0, 3000.0f }, { 96000.0, 30000.0f } };

    for (const auto& corner : corners)
    {
        for (const auto& c : cases)
        {
            for (const bool highPass : { true, false })
            {
                SCOPED_TRACE (::testing::Message() << "type " << c.type << ", " << c.slope << " dB/oct at " << corner.hz
                                                   << " Hz, fs " << corner.fs << (highPass ? " HP" : " LP"));
                CascadeSections sections;
                const auto count = designCascade (sections, corner.hz, c.slope, c.type, highPass, corner.fs);
                EXPECT_NEAR (toDb (response (sections, count, omega (corner.hz, corner.fs))), c.expectedDb, 0.02);
            }
        }
    }
}

TEST (FilterSections, LinkwitzRileySidesSumFlat)
{
    // Both sides of an order-2m Linkwitz-Riley pair sum to an all-pass: in phase for even m
    // (24, 48 dB/oct), with one side inverted for odd m (12, 36 dB/oct).
    struct Case { int slope; double lowPassSign; };
    const Case cases[] = { { 12, -1.0 }, { 24, 1.0 }, { 36, -1.0 }, { 48, 1.0 } };
    const double fs = 48000.0;

    for (const auto& c : cases)
    {
        for (const float corner : { 80.0f, 1000.0f, 3000.0f })
        {
            SCOPED_TRACE (::testing::Message() << c.slope << " dB/oct at " << corner << " Hz");
            CascadeSections hp, lp;
            const auto hpCount = designCascade (hp, corner, c.slope, static_cast<int> (XoverType::linkwitzRiley), true, fs);
            const auto lpCount = designCascade (lp, corner, c.slope, static_cast<int> (XoverType::linkwitzRiley), false, fs);

            double worst = 0.0;
            for (int i = 0; i <= 300; ++i)
            {
                const auto hz = 20.0 * std::pow (1000.0, i / 300.0);
                const auto w = omega (hz, fs);
                const auto sum = response (hp, hpCount, w) + c.lowPassSign * response (lp, lpCount, w);
                worst = std::max (worst, std::abs (toDb (sum)));
            }
            EXPECT_LT (worst, 0.1);

            // Summed the wrong way round, the pair cancels at the corner.
            const auto w0 = omega (corner, fs);
            EXPECT_LT (toDb (response (hp, hpCount, w0) - c.lowPassSign * response (lp, lpCount, w0)), -40.0);
        }
    }
}
