// The delay to enter into the DSP for each channel (core/DspDelays): the latest arrival among the
// records that take part, the first of equals, minus each record's own; and the distance a time
// difference stands for at 343 m/s.
#include "core/DspDelays.h"
#include "core/LevelText.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <vector>

// The suite compiles several test files as one: this file's own names stay in a namespace of its own.
namespace dsp_delays_test
{

namespace
{
    constexpr float notANumber = std::numeric_limits<float>::quiet_NaN();
}

TEST (DspDelays, CountsEveryRecordFromTheFirstOfTheLatestArrivals)
{
    using DspDelays::Arrival;

    struct Case
    {
        const char* what;
        std::vector<Arrival> records;
        std::optional<size_t> furthest;
        std::vector<double> toAdd;
    };

    const Case cases[] = {
        { "no record", {}, std::nullopt, {} },
        { "one channel", { { 3.2f } }, 0, { 0.0 } },
        { "in list order", { { 2.0f }, { 3.05f }, { 3.0f } }, 1, { 1.05, 0.0, 0.05 } },
        { "equal delays: the first is the reference", { { 2.5f }, { 2.5f }, { 1.0f } }, 0, { 0.0, 0.0, 1.5 } },
        { "equal latest after an earlier one", { { 1.0f }, { 3.0f }, { 3.0f } }, 1, { 2.0, 0.0, 0.0 } },
        { "all equal", { { 4.0f }, { 4.0f } }, 0, { 0.0, 0.0 } },
        { "negative arrivals", { { -5.0f }, { -2.5f } }, 1, { 2.5, 0.0 } },
        { "across zero", { { -0.75f }, { 0.5f }, { 0.0f } }, 1, { 1.25, 0.0, 0.5 } },
        { "odd values", { { 1.2f }, { 3.456f }, { 3.452f } }, 1, { 2.256, 0.0, 0.004 } },
        { "an excluded record is neither reference nor delayed", { { 3.0f }, { 9.0f, false }, { 1.0f } }, 0, { 0.0, 0.0, 2.0 } },
        { "an excluded first record", { { 9.0f, false }, { 1.0f }, { 2.0f } }, 2, { 0.0, 1.0, 0.0 } },
        { "every record excluded", { { 1.0f, false }, { 2.0f, false } }, std::nullopt, { 0.0, 0.0 } },
    };

    for (const auto& c : cases)
    {
        const auto furthest = DspDelays::furthestOf (c.records);
        EXPECT_EQ (furthest.index, c.furthest) << c.what;
        EXPECT_EQ (furthest.arrivalMs, c.furthest ? static_cast<double> (c.records[*c.furthest].ms) : DspDelays::noArrivalMs) << c.what;

        const auto toAdd = DspDelays::delaysToAdd (c.records);
        ASSERT_EQ (toAdd.size(), c.toAdd.size()) << c.what;

        for (size_t i = 0; i < toAdd.size(); ++i)
        {
            EXPECT_NEAR (toAdd[i], c.toAdd[i], 1.0e-6) << c.what << ", record " << i;
            EXPECT_GE (toAdd[i], 0.0) << c.what << ", record " << i;
        }

        // The reference's own delay is exactly zero, so no caller reads "-0.00" or "+0.00" for it.
        if (c.furthest)
        {
            EXPECT_EQ (toAdd[*c.furthest], 0.0) << c.what;
        }
    }
}

TEST (DspDelays, ArrivalsAreSubtractedInDoublePrecision)
{
    // The difference of two floats as a double is exact; in single precision 10 - 0.001 rounds to
    // the float grid, about 1e-6 ms apart, enough to move a rounded text at a tie.
    const auto toAdd = DspDelays::delaysToAdd ({ { 10.0f }, { 0.001f } });
    EXPECT_EQ (toAdd[1], 10.0 - static_cast<double> (0.001f));
    EXPECT_NE (toAdd[1], static_cast<double> (10.0f - 0.001f));
}

TEST (DspDelays, AnArrivalThatIsNotANumberNeverBecomesTheReference)
{
    const std::vector<DspDelays::Arrival> records { { notANumber }, { 2.0f }, { 1.0f } };
    const auto furthest = DspDelays::furthestOf (records);
    EXPECT_EQ (furthest.index, std::optional<size_t> (1));

    const auto toAdd = DspDelays::delaysToAdd (records, furthest);
    EXPECT_TRUE (std::isnan (toAdd[0]));
    EXPECT_EQ (toAdd[1], 0.0);
    EXPECT_EQ (toAdd[2], 1.0);

    EXPECT_FALSE (DspDelays::furthestOf ({ { notANumber }, { notANumber } }).index);
}

TEST (DspDelays, ATimeDifferenceIsADistanceAt343MetresPerSecond)
{
    // 0.70 m of path difference at 343 m/s is 0.70 / 343 s.
    EXPECT_NEAR (DspDelays::metresFor (700.0 / 343.0), 0.70, 1.0e-12);
    EXPECT_NEAR (DspDelays::centimetresFor (1.0), 34.3, 1.0e-12);
    EXPECT_NEAR (DspDelays::centimetresFor (1.0) / DspDelays::metresFor (1.0), 100.0, 1.0e-12);
    EXPECT_EQ (DspDelays::metresFor (0.0), 0.0);
}

// An arrival is a distance only when the latency taken off it is the calibration's round trip, to
// within a twentieth of a millisecond; then only inside the car.
TEST (DspDelays, AnArrivalIsADistanceOnlyAgainstTheCalibrationInUse)
{
    using State = DspDelays::Distance::State;
    struct Case { double arrivalMs; std::optional<float> takenOffMs, calibrationMs; State state; };
    const Case cases[] = {
        { 2.0, 5.3f, 5.3f, State::metres },
        { 2.0, 5.349f, 5.3f, State::metres },
        { 2.0, 5.251f, 5.3f, State::metres },
        { 2.0, 5.351f, 5.3f, State::measureAgain },
        { 2.0, 5.249f, 5.3f, State::measureAgain },
        { 2.0, 0.0f, 5.3f, State::measureAgain },
        { 2.0, std::nullopt, 5.3f, State::measureAgain },
        { 2.0, 5.3f, std::nullopt, State::none },
        { 0.0, 5.3f, 5.3f, State::none },
        { 20.0, 5.3f, 5.3f, State::none },
        { static_cast<double> (notANumber), 5.3f, 5.3f, State::none },
        { 2.0, notANumber, 5.3f, State::measureAgain },
    };

    for (const auto& c : cases)
    {
        const auto d = DspDelays::distanceOf (c.arrivalMs, c.takenOffMs, c.calibrationMs);
        EXPECT_EQ (d.state, c.state) << c.arrivalMs << " ms, " << c.takenOffMs.value_or (-1.0f) << " against " << c.calibrationMs.value_or (-1.0f);
        EXPECT_EQ (d.metres, c.state == State::metres ? DspDelays::metresFor (c.arrivalMs) : 0.0);
    }
}

TEST (DspDelays, ADistanceOnAHalfReadsRoundedAwayFromZero)
{
    // Exact decimal products of the delay and 343 m/s that end on a half in the last printed digit.
    struct Case { double ms; const char* centimetres; const char* metres; };
    const Case cases[] = {
        { 9.5, "325.9", "3.26" },     // 325.85 cm, 3.2585 m
        { 3.5, "120.1", "1.20" },     // 120.05 cm
        { 12.5, "428.8", "4.29" },    // 428.75 cm, 4.2875 m
        { 5.0, "171.5", "1.72" },     // 1.715 m
        { 0.5, "17.2", "0.17" },      // 17.15 cm, 0.1715 m
        { 1.0, "34.3", "0.34" },
    };

    for (const auto& c : cases)
    {
        EXPECT_EQ (LevelText::fixed (DspDelays::centimetresFor (c.ms), 1), c.centimetres) << c.ms;
        EXPECT_EQ (LevelText::fixed (DspDelays::metresFor (c.ms), 2), c.metres) << c.ms;
    }

    // Every delay on a grid of a thousandth of a millisecond as a difference of two float arrivals:
    // the tenth of a centimetre is the product with 343 rounded half away, computed in integers.
    for (int k = 0; k <= 20000; ++k)
    {
        const float later = 1.0f + static_cast<float> (k) / 1000.0f;
        const double ms = static_cast<double> (later) - 1.0;
        const double tenths = ms * 343.0;
        const auto expected = static_cast<long long> (std::floor (tenths + 0.5));
        const auto text = LevelText::fixed (DspDelays::centimetresFor (ms), 1);
        ASSERT_EQ (text, LevelText::fixed (static_cast<double> (expected) / 10.0, 1)) << ms;
    }
}

}
