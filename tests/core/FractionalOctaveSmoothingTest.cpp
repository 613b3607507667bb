// The shared fractional-octave smoothing against a direct reading of its rule: every bin's window
// summed afresh from the unsmoothed curve, in double, with the window edges found by counting.
#include "core/FractionalOctaveSmoothing.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

namespace
{
    // The rule, bin by bin: the window of bin k holds the bins i (1 <= i < n) with
    // k * 2^(-b/2) < i + 1 and i <= k * 2^(b/2), widened to bin 1 at the bottom.
    std::vector<float> reference (const std::vector<float>& x, double width, bool copyBinOne)
    {
        const auto n = x.size();
        std::vector<float> out (x);

        for (std::size_t k = 1; k < n; ++k)
        {
            const double lower = static_cast<double> (k) * std::pow (2.0, -width / 2.0);
            const double upper = static_cast<double> (k) * std::pow (2.0, width / 2.0);
            std::size_t lo = 0, hi = 0;

            for (std::size_t i = 1; i < n; ++i)
            {
                if (lo == 0 && static_cast<double> (i) + 1.0 > lower)
                    lo = i;
                if (static_cast<double> (i) <= upper)
                    hi = i;
            }

            if (lo < hi)
            {
                double sum = 0.0;
                for (auto i = lo; i <= hi; ++i)
                    sum += std::pow (10.0, static_cast<double> (x[i]) / 10.0);
                out[k] = static_cast<float> (10.0 * std::log10 (sum / static_cast<double> (hi - lo + 1) + 1e-20));
            }
        }

        if (copyBinOne)
            out[0] = out[1];

        return out;
    }

    std::vector<float> roughCurve (std::size_t n, unsigned seed)
    {
        std::mt19937 rng (seed);
        std::uniform_real_distribution<float> level (-60.0f, 20.0f);
        std::vector<float> x (n);
        for (auto& v : x)
            v = level (rng);
        return x;
    }
}

TEST (FractionalOctaveSmoothing, MatchesTheRuleBinByBin)
{
    const auto curve = roughCurve (1025, 5);

    for (const double width : { 1.0 / 48.0, 1.0 / 24.0, 1.0 / 6.0, 1.0 / 3.0, 1.0, 3.0, 40.0 })
    {
        for (const auto binZero : { SmoothingBinZero::keep, SmoothingBinZero::copyBinOne })
        {
            SCOPED_TRACE (testing::Message() << "width " << width << (binZero == SmoothingBinZero::keep ? ", bin 0 kept" : ", bin 0 from bin 1"));
            auto x = curve;
            smoothFractionalOctave (x, width, binZero);
            const auto expected = reference (curve, width, binZero == SmoothingBinZero::copyBinOne);

            ASSERT_EQ (x.size(), expected.size());
            for (std::size_t k = 0; k < x.size(); ++k)
                ASSERT_NEAR (x[k], expected[k], 1e-3f) << "bin " << k;
        }
    }
}

TEST (FractionalOctaveSmoothing, BinZero)
{
    auto curve = roughCurve (100, 9);
    curve[0] = -150.0f;

    auto kept = curve;
    smoothFractionalOctave (kept, 1.0 / 3.0, SmoothingBinZero::keep);
    EXPECT_EQ (kept[0], -150.0f);

    auto copied = curve;
    smoothFractionalOctave (copied, 1.0 / 3.0, SmoothingBinZero::copyBinOne);
    EXPECT_EQ (copied[0], copied[1]);

    // Bin 0 is never inside a window: its -150 dB pulls no other bin down.
    for (std::size_t k = 1; k < curve.size(); ++k)
        EXPECT_EQ (kept[k], copied[k]) << "bin " << k;
}

TEST (FractionalOctaveSmoothing, FlatStaysFlatAndNothingHappensWithoutAWidthOrBins)
{
    std::vector<float> flat (4097, -12.5f);
    smoothFractionalOctave (flat, 1.0 / 6.0, SmoothingBinZero::copyBinOne);
    for (const auto v : flat)
        ASSERT_NEAR (v, -12.5f, 1e-4f);

    const auto curve = roughCurve (64, 2);
    for (const double width : { 0.0, -0.5, std::nan ("") })
    {
        auto x = curve;
        smoothFractionalOctave (x, width, SmoothingBinZero::copyBinOne);
        EXPECT_EQ (x, curve) << "width " << width;
    }

    // Three bins are too few, even for a width that would reach across them.
    std::vector<float> three { 1.0f, 2.0f, 3.0f };
    smoothFractionalOctave (three, 4.0, SmoothingBinZero::copyBinOne);
    EXPECT_EQ (three, (std::vector<float> { 1.0f, 2.0f, 3.0f }));

    // An enormous width averages every bin from 1 up, without overflowing an index.
    std::vector<float> wide { 0.0f, 0.0f, 10.0f, 20.0f };
    smoothFractionalOctave (wide, 1e6, SmoothingBinZero::keep);
    const float mean = static_cast<float> (10.0 * std::log10 ((1.0 + 10.0 + 100.0) / 3.0));
    EXPECT_NEAR (wide[1], mean, 1e-4f);
    EXPECT_NEAR (wide[3], mean, 1e-4f);
    EXPECT_EQ (wide[0], 0.0f);
}
