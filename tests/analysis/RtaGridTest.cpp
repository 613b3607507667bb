#include "analysis/rta/RtaGrid.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

TEST (RtaGrid, RunsFrom20HzTo20kHzEvenlyInLogFrequency)
{
    EXPECT_NEAR (RtaGrid::frequency (0), 20.0f, 1e-3f);
    EXPECT_NEAR (RtaGrid::frequency (RtaGrid::numPoints - 1), 20000.0f, 0.05f);

    // Equal ratios between neighbours: three decades over 479 steps.
    const auto ratio = std::pow (1000.0, 1.0 / 479.0);
    for (int i : { 1, 100, 240, 479 })
        EXPECT_NEAR (RtaGrid::frequency (i) / RtaGrid::frequency (i - 1), ratio, 1e-5) << i;
}

TEST (RtaGrid, BinsAreInterpolatedLinearlyBetweenNeighbours)
{
    // A ramp in dB over the bins stays a ramp at every grid frequency: value = frequency / spacing.
    const double rate = 48000.0;
    const int n = 8193;
    std::vector<float> bins (n);
    for (int j = 0; j < n; ++j)
        bins[static_cast<size_t> (j)] = static_cast<float> (j);

    const auto grid = RtaGrid::fromBins (bins, rate);
    ASSERT_EQ (grid.size(), static_cast<size_t> (RtaGrid::numPoints));

    const auto spacing = rate * 0.5 / (n - 1);
    for (int i : { 0, 1, 57, 240, 479 })
        EXPECT_NEAR (grid[static_cast<size_t> (i)], static_cast<double> (RtaGrid::frequency (i)) / spacing, 1e-3) << i;
}

TEST (RtaGrid, BeyondTheLastBinTheLastPairIsHeld)
{
    // Four bins at 8 kHz: half the rate is 4 kHz, so everything above it takes the last bin.
    const auto grid = RtaGrid::fromBins ({ 0.0f, 1.0f, 2.0f, 5.0f }, 8000.0);
    ASSERT_EQ (grid.size(), static_cast<size_t> (RtaGrid::numPoints));
    EXPECT_FLOAT_EQ (grid.back(), 5.0f);
}

TEST (RtaGrid, TooLittleDataGivesNoTrace)
{
    EXPECT_TRUE (RtaGrid::fromBins ({ 0.0f, 1.0f, 2.0f }, 48000.0).empty());
    EXPECT_TRUE (RtaGrid::fromBins (std::vector<float> (16, 0.0f), 0.0).empty());
    EXPECT_TRUE (RtaGrid::fromBins (std::vector<float> (16, 0.0f), std::nan ("")).empty());
    EXPECT_TRUE (RtaGrid::fromCurve ({ 1000.0f }, { 3.0f }).empty());
    EXPECT_TRUE (RtaGrid::fromCurve ({ 100.0f, 1000.0f }, { 3.0f }).empty());
}

TEST (RtaGrid, CurvesAreLinearInLogFrequencyAndHeldBeyondTheirEnds)
{
    // 0 dB at 100 Hz rising to 10 dB at 10 kHz: 5 dB at 1 kHz, held outside.
    const auto grid = RtaGrid::fromCurve ({ 100.0f, 10000.0f }, { 0.0f, 10.0f });
    ASSERT_EQ (grid.size(), static_cast<size_t> (RtaGrid::numPoints));

    for (int i = 0; i < RtaGrid::numPoints; ++i)
    {
        const auto f = RtaGrid::frequency (i);
        const auto expected = f <= 100.0f ? 0.0f : f >= 10000.0f ? 10.0f : 5.0f * std::log10 (f / 100.0f);
        EXPECT_NEAR (grid[static_cast<size_t> (i)], expected, 1e-4f) << f;
    }

    // Several segments, each one its own line; the shorter vector decides the length.
    const auto bent = RtaGrid::fromCurve ({ 20.0f, 1000.0f, 20000.0f, 30000.0f }, { 0.0f, 6.0f, 0.0f });
    ASSERT_EQ (bent.size(), static_cast<size_t> (RtaGrid::numPoints));
    EXPECT_NEAR (bent.front(), 0.0f, 1e-4f);
    EXPECT_NEAR (bent.back(), 0.0f, 1e-3f);
    const auto peak = *std::max_element (bent.begin(), bent.end());
    EXPECT_NEAR (peak, 6.0f, 0.05f);
}
