// The imaging screen's arithmetic: the sweep and capture lengths, the arrival read from a delayed
// recording, the display grid, the smoothing, the biased bands, the verdict and the rules of the
// difference chart and the band list.

#include "levels/imaging/ImagingAnalysis.h"

#include "core/Utf8.h"
#include "shell/Palette.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

// The suite compiles several test files as one: this file's own names stay in a namespace of its own.
namespace imaging_analysis_test
{

namespace
{
    using Imaging::Region;
    using Imaging::SideResult;

    constexpr float unknown = std::numeric_limits<float>::quiet_NaN();

    // A side that is valid with the given curve, as analyseSide leaves one.
    SideResult sideWith (std::vector<float> curve, float arrivalMs = 0.0f)
    {
        SideResult s;
        s.smoothed = std::move (curve);
        s.arrivalMs = arrivalMs;
        s.valid = true;
        return s;
    }

    // The sweep as it reaches the microphone `delay` samples late at `gain`, recorded as long as a
    // side records.
    std::vector<float> delayedRecording (const SweepSignal& sweep, int delay, float gain, double fs)
    {
        std::vector<float> r (static_cast<size_t> (Imaging::captureTarget (static_cast<int> (sweep.sweep.size()), fs)), 0.0f);
        for (size_t i = 0; i < sweep.sweep.size() && i + static_cast<size_t> (delay) < r.size(); ++i)
            r[i + static_cast<size_t> (delay)] = gain * Imaging::sweepAmplitude * sweep.sweep[i];
        return r;
    }
}

TEST (ImagingAnalysis, ASideRecordsTheSweepAndHalfASecondAndMayTakeTwoSecondsMore)
{
    const auto sweep = generateLogSweep (48000.0, 5000, 20.0, 20000.0);
    EXPECT_EQ (sweep.sweep.size(), 240000u);
    EXPECT_EQ (Imaging::captureTarget (240000, 48000.0), 264000);
    EXPECT_EQ (Imaging::captureTarget (88200, 44100.0), 88200 + 22050);
    EXPECT_DOUBLE_EQ (Imaging::passTimeLimitMs (240000, 48000.0), 7500.0);
}

// The arrival comes from the refined peak: 96 samples late at 48 kHz is 2 ms, and a fractional lag
// reads as such. Equal lags on both sides give no arrival difference; levels 2 dB apart give a
// level difference of 2 dB all through the band.
TEST (ImagingAnalysis, ADelayedSweepReadsItsArrivalAndLevel)
{
    constexpr double fs = 48000.0;
    const auto sweep = generateLogSweep (fs, 2000, 20.0, 20000.0);
    const auto grid = Imaging::displayGrid (3);

    const auto louder = Imaging::analyseSide (delayedRecording (sweep, 96, 1.0f, fs), sweep, fs, 3, grid);
    const auto quieter = Imaging::analyseSide (delayedRecording (sweep, 96, std::pow (10.0f, -2.0f / 20.0f), fs), sweep, fs, 3, grid);

    ASSERT_TRUE (louder.valid);
    ASSERT_TRUE (quieter.valid);
    EXPECT_NEAR (louder.arrivalMs, 2.0f, 1e-3f);
    EXPECT_FLOAT_EQ (louder.arrivalMs, quieter.arrivalMs);
    EXPECT_DOUBLE_EQ (louder.binWidth, fs / 16384.0);   // 305 ms of response in 16384 points
    EXPECT_EQ (louder.power.size(), 8192u);
    ASSERT_EQ (louder.smoothed.size(), grid.size());

    for (size_t i = 0; i < grid.size(); ++i)
    {
        if (grid[i] >= 100.0f && grid[i] <= 10000.0f)
        {
            EXPECT_NEAR (louder.smoothed[i] - quieter.smoothed[i], 2.0f, 0.01f) << grid[i] << " Hz";
        }
    }

    const auto v = Imaging::computeVerdict (louder, quieter, grid);
    EXPECT_NEAR (v.position, -0.2f, 1e-3f);
    EXPECT_EQ (v.headline, u8 ("왼쪽으로 치우쳐 있습니다"));
    EXPECT_EQ (v.detail, u8 ("레벨차 2.0 dB (왼쪽이 큼)   ·   도달차 0.00 ms (왼쪽이 빠름)"));

    const auto regions = Imaging::findRegions (louder, quieter, grid);
    ASSERT_EQ (regions.size(), 1u);
    EXPECT_LE (regions[0].fromHz, 100.0f);
    EXPECT_GE (regions[0].toHz, 10000.0f);
    EXPECT_NEAR (regions[0].meanDifferenceDb, 2.0f, 0.05f);
}

TEST (ImagingAnalysis, TooShortARecordingOrNoSweepLeavesTheSideInvalid)
{
    constexpr double fs = 48000.0;
    const auto sweep = generateLogSweep (fs, 2000, 20.0, 20000.0);
    const auto grid = Imaging::displayGrid (3);

    auto shortRecording = delayedRecording (sweep, 0, 1.0f, fs);
    shortRecording.resize (sweep.sweep.size() - 1);
    const auto tooShort = Imaging::analyseSide (shortRecording, sweep, fs, 3, grid);
    EXPECT_FALSE (tooShort.valid);
    EXPECT_TRUE (tooShort.power.empty());
    EXPECT_EQ (tooShort.binWidth, 0.0);

    SweepSignal empty;
    EXPECT_FALSE (Imaging::analyseSide (std::vector<float> (1000, 0.0f), empty, fs, 3, grid).valid);

    const auto v = Imaging::computeVerdict (tooShort, tooShort, grid);
    EXPECT_EQ (v.headline, u8 ("측정 전"));
    EXPECT_TRUE (v.detail.isEmpty());
    EXPECT_EQ (Palette::colourOf (v.tone).getARGB(), 0xff93a0b0u);
    EXPECT_TRUE (Imaging::findRegions (tooShort, sideWith (std::vector<float> (grid.size(), 0.0f)), grid).empty());
}

TEST (ImagingAnalysis, TheGridHasItsPointCountAndEndsShortOf20k)
{
    const struct
    {
        int b;
        size_t points;
        float lastHz;
    } cases[] = { { 3, 30, 16255.0f }, { 6, 60, 18246.0f }, { 12, 120, 19331.0f }, { 24, 240, 19897.0f } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.b);
        const auto grid = Imaging::displayGrid (c.b);
        ASSERT_EQ (grid.size(), c.points);
        EXPECT_EQ (grid.front(), 20.0f);
        EXPECT_NEAR (grid.back(), c.lastHz, 1.0f);
    }
}

// Each point averages the bins within +-1/(2b) octave, never bin 0; an invalid side is all NaN.
TEST (ImagingAnalysis, SmoothingAveragesTheBinsAroundEachPoint)
{
    SideResult s;
    s.valid = true;
    s.binWidth = 1.0;
    s.power.resize (30000);
    for (size_t k = 0; k < s.power.size(); ++k)
        s.power[k] = static_cast<float> (k);
    s.power[0] = 1e9f;

    Imaging::smoothSide (s, 3, { 100.0f, 0.5f });
    // 100 / 2^(1/6) = 89.09 .. 100 x 2^(1/6) = 112.25: bins 90 .. 112, mean 101.
    EXPECT_NEAR (s.smoothed[0], 10.0f * std::log10 (101.0f), 1e-4f);
    // Below the first bin: bin 1 alone.
    EXPECT_NEAR (s.smoothed[1], 0.0f, 1e-4f);

    s.valid = false;
    Imaging::smoothSide (s, 3, { 100.0f, 200.0f });
    ASSERT_EQ (s.smoothed.size(), 2u);
    EXPECT_TRUE (std::isnan (s.smoothed[0]) && std::isnan (s.smoothed[1]));
}

// A run must span a quarter octave: 2, 3, 4 or 7 points at b = 3, 6, 12, 24; one point fewer
// gives nothing.
TEST (ImagingAnalysis, ABiasedBandNeedsAQuarterOctave)
{
    const struct
    {
        int b;
        int needed;
    } cases[] = { { 3, 2 }, { 6, 3 }, { 12, 4 }, { 24, 7 } };

    for (const auto& c : cases)
        for (const int run : { c.needed - 1, c.needed })
        {
            SCOPED_TRACE (juce::String (c.b) + " / " + juce::String (run));
            const auto grid = Imaging::displayGrid (c.b);
            std::vector<float> l (grid.size(), 0.0f), r (grid.size(), 0.0f);
            const size_t first = grid.size() / 2;
            for (size_t i = first; i < first + static_cast<size_t> (run); ++i)
                r[i] = -1.5f;   // exactly the threshold

            const auto regions = Imaging::findRegions (sideWith (l), sideWith (r), grid);
            if (run < c.needed)
            {
                EXPECT_TRUE (regions.empty());
                continue;
            }

            ASSERT_EQ (regions.size(), 1u);
            EXPECT_EQ (regions[0].fromHz, grid[first]);
            EXPECT_EQ (regions[0].toHz, grid[first + static_cast<size_t> (run) - 1]);
            EXPECT_FLOAT_EQ (regions[0].meanDifferenceDb, 1.5f);
            EXPECT_EQ (regions[0].points, run);
        }
}

// Runs end where the sign changes (the next run starts there), at a point 25 dB under a side's
// maximum, and at an unknown value; the largest |mean| x points comes first.
TEST (ImagingAnalysis, RunsBreakAtSignChangesQuietPointsAndGaps)
{
    const auto grid = Imaging::displayGrid (3);
    std::vector<float> l (grid.size(), 0.0f), r (grid.size(), 0.0f);

    // 2..4 left louder by 2, 5..6 right louder by 4: a sign change.
    for (size_t i = 2; i <= 4; ++i)
        l[i] = 2.0f;
    for (size_t i = 5; i <= 6; ++i)
        r[i] = 4.0f;
    // 10..13 left louder by 3, but at 12 the left lies 25 dB under its own maximum (3): 10..11
    // stays a region, 13 alone does not.
    for (size_t i = 10; i <= 13; ++i)
        l[i] = 3.0f;
    l[12] = 3.0f - 25.0f;
    // 20..23 right louder by 2 with a NaN at 22.
    for (size_t i = 20; i <= 23; ++i)
        r[i] = 2.0f;
    l[22] = unknown;

    const auto regions = Imaging::findRegions (sideWith (l), sideWith (r), grid);
    ASSERT_EQ (regions.size(), 4u);

    // Keys: 3 x 2 = 6 (2..4), 2 x 4 = 8 (5..6), 2 x 3 = 6 (10..11), 2 x 2 = 4 (20..21).
    EXPECT_EQ (regions[0].fromHz, grid[5]);
    EXPECT_EQ (regions[0].toHz, grid[6]);
    EXPECT_FLOAT_EQ (regions[0].meanDifferenceDb, -4.0f);

    const auto has = [&] (size_t from, size_t to, float mean)
    {
        for (const auto& reg : regions)
            if (reg.fromHz == grid[from] && reg.toHz == grid[to] && std::abs (reg.meanDifferenceDb - mean) < 1e-6f)
                return true;
        return false;
    };
    EXPECT_TRUE (has (2, 4, 2.0f));
    EXPECT_TRUE (has (10, 11, 3.0f));
    EXPECT_TRUE (has (20, 21, -2.0f));
    EXPECT_EQ (regions[3].fromHz, grid[20]);
}

TEST (ImagingAnalysis, TheVerdictWeighsLevelAndArrival)
{
    const auto grid = Imaging::displayGrid (3);
    const std::vector<float> zero (grid.size(), 0.0f);

    // Left minus right level dB over 100 Hz .. 10 kHz, arrival ms.
    const struct
    {
        float dL, dt;
        float position;
        const char* headline;
        juce::uint32 colour;
    } cases[] = {
        { 2.0f, 0.0f, -0.2f, "왼쪽으로 치우쳐 있습니다", 0xffff9f43 },
        { 0.8f, 0.03f, 0.03f / 0.7f - 0.08f, "중앙 - 대시보드 정중앙에서 들립니다", 0xff3ddc97 },
        { 0.0f, 0.7f, 1.0f, "오른쪽으로 치우쳐 있습니다", 0xffff9f43 },
        { -20.0f, 0.0f, 1.0f, "오른쪽으로 치우쳐 있습니다", 0xffff9f43 },
        { 0.0f, 0.06f, 0.06f / 0.7f, "오른쪽으로 치우쳐 있습니다", 0xffff9f43 },
        { 1.0f, 0.0f, -0.1f, "중앙 - 대시보드 정중앙에서 들립니다", 0xff3ddc97 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.dL) + " dB, " + juce::String (c.dt) + " ms");
        auto l = zero;
        // Outside 100 Hz .. 10 kHz a difference does not count.
        for (size_t i = 0; i < grid.size(); ++i)
            l[i] = (grid[i] >= 100.0f && grid[i] <= 10000.0f) ? c.dL : 30.0f;

        const auto v = Imaging::computeVerdict (sideWith (l, 1.0f + c.dt), sideWith (zero, 1.0f), grid);
        EXPECT_NEAR (v.position, c.position, 1e-5f);
        EXPECT_EQ (v.headline, u8 (c.headline));
        EXPECT_EQ (Palette::colourOf (v.tone).getARGB(), c.colour);
    }

    auto l = zero;
    for (auto& x : l)
        x = -1.25f;
    const auto v = Imaging::computeVerdict (sideWith (l, 0.104f), sideWith (zero, 0.0f), grid);
    EXPECT_EQ (v.detail, u8 ("레벨차 1.3 dB (오른쪽이 큼)   ·   도달차 0.10 ms (오른쪽이 빠름)"));
}

TEST (ImagingAnalysis, TextsOfTheBandListAndTheAudition)
{
    const Region band { 1000.0f, 3000.0f, 2.04f, 5 };
    EXPECT_EQ (Imaging::auditionLabel (&band), u8 ("1.73 kHz 사인파로 듣기"));
    EXPECT_EQ (Imaging::auditionLabel (nullptr), u8 ("목록에서 대역을 고르면 그 주파수를 들려줍니다"));
    EXPECT_NEAR (Imaging::bandCentreHz (band), std::sqrt (3.0e6f), 1e-3f);

    EXPECT_EQ (Imaging::regionRangeText (band), "1 ~ 3 kHz");
    EXPECT_EQ (Imaging::regionRangeText ({ 20.0f, 16000.0f, 1.0f, 3 }), "20 Hz ~ 16 kHz");
    EXPECT_EQ (Imaging::regionRangeText ({ 63.5f, 99.96f, 1.0f, 3 }), "63.5 ~ 100 Hz");
    EXPECT_EQ (Imaging::regionAdviceText (band), u8 ("왼쪽이 2.0 dB 큼  ·  왼쪽을 2.0 dB 내리거나 오른쪽을 그만큼 올리세요"));
    EXPECT_EQ (Imaging::regionAdviceText ({ 100.0f, 200.0f, -1.96f, 3 }),
               u8 ("오른쪽이 2.0 dB 큼  ·  오른쪽을 2.0 dB 내리거나 왼쪽을 그만큼 올리세요"));

}

TEST (ImagingAnalysis, ChartRules)
{
    // dB grid: every 3 dB at 12 (12 itself is not half a dB inside), every 6 dB after one zoom-out.
    EXPECT_EQ (Imaging::dbGridLines (12.0f), (std::vector<int> { -9, -6, -3, 0, 3, 6, 9 }));
    const float zoomedOut = Imaging::zoomDbRange (12.0f, 1.25f);
    EXPECT_EQ (zoomedOut, 15.0f);
    EXPECT_EQ (Imaging::dbGridLines (zoomedOut), (std::vector<int> { -12, -6, 0, 6, 12 }));
    EXPECT_EQ (Imaging::zoomDbRange (40.0f, 1.25f), 48.0f);
    EXPECT_EQ (Imaging::zoomDbRange (1.1f, 0.8f), 1.0f);

    // Frequency: zooming out stops at 10 Hz and 24 kHz; zooming in keeps the log centre.
    Imaging::FrequencyView view;
    for (int i = 0; i < 10; ++i)
        view = Imaging::zoomFrequency (view, 1.25f);
    EXPECT_NEAR (view.lowHz, 10.0f, 1e-3f);
    EXPECT_NEAR (view.highHz, 24000.0f, 0.1f);

    Imaging::FrequencyView in;
    const double centre = std::log10 (20.0 * 20000.0) / 2.0;
    for (int i = 0; i < 5; ++i)
    {
        in = Imaging::zoomFrequency (in, 0.8f);
        EXPECT_NEAR ((std::log10 (static_cast<double> (in.lowHz)) + std::log10 (static_cast<double> (in.highHz))) / 2.0, centre, 1e-5);
    }
    EXPECT_NEAR (std::log10 (static_cast<double> (in.highHz / in.lowHz)), 3.0 * std::pow (0.8, 5.0), 1e-4);

    // Read-out box: up and right of the point, flipped left near the right edge, below near the top.
    const struct
    {
        float x, y;
        float boxX, boxY;
    } points[] = { { 100.0f, 200.0f, 110.0f, 142.0f }, { 480.0f, 200.0f, 352.0f, 142.0f },
                   { 100.0f, 60.0f, 110.0f, 70.0f }, { 490.0f, 30.0f, 362.0f, 40.0f } };
    for (const auto& p : points)
    {
        const auto c = Imaging::readoutBoxCorner (p.x, p.y, 20.0f, 600.0f);
        EXPECT_EQ (c.x, p.boxX) << p.x << ", " << p.y;
        EXPECT_EQ (c.y, p.boxY) << p.x << ", " << p.y;
    }

    // Deviation colours: exactly 1 dB is orange, exactly 3 dB red.
    EXPECT_EQ (Palette::colourOf (Imaging::deviationTone (0.99f)).getARGB(), 0xff3ddc97u);
    EXPECT_EQ (Palette::colourOf (Imaging::deviationTone (-1.0f)).getARGB(), 0xffff9f43u);
    EXPECT_EQ (Palette::colourOf (Imaging::deviationTone (3.0f)).getARGB(), 0xffff5d6cu);
}

TEST (ImagingAnalysis, BandListClicksHitRowsBelowTheTitleStrip)
{
    // A list 300 high: the title strip ends at 36, rows of 38 follow.
    EXPECT_EQ (Imaging::regionRowAt (10, 300, 3), -1);
    EXPECT_EQ (Imaging::regionRowAt (35, 300, 3), -1);
    EXPECT_EQ (Imaging::regionRowAt (36, 300, 3), 0);
    EXPECT_EQ (Imaging::regionRowAt (36 + 38, 300, 3), 1);
    EXPECT_EQ (Imaging::regionRowAt (36 + 3 * 38, 300, 3), -1);   // below the last row
    EXPECT_EQ (Imaging::regionRowAt (40, 300, 0), -1);
    // A list too short for its title: the strip shrinks with it.
    EXPECT_EQ (Imaging::regionRowAt (20, 30, 1), 0);
}

} // namespace imaging_analysis_test
