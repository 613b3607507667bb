#include "timealign/sweep/DelayCalcAnalysis.h"

#include "core/Utf8.h"
#include "shell/Palette.h"

#include <gtest/gtest.h>

namespace
{
    // The physics, in double precision and metres per second: how long sound takes over a path
    // difference, ms.
    double travelMs (double metres, double temperatureC)
    {
        return metres / (331.3 + 0.606 * temperatureC) * 1000.0;
    }

    juce::String hex (juce::uint32 argb)
    {
        return juce::String::toHexString (static_cast<juce::int64> (argb));
    }

    // The colour the screen gives a delay's tone.
    juce::uint32 delayColour (float delayMs)
    {
        return Palette::colourOf (DelayCalcAnalysis::delayTone (delayMs)).getARGB();
    }
}

//==================================================================================================
// Speed of sound

TEST (DelayCalcAnalysis, SpeedAndTemperatureLinesPrintTheSpeedTheCalculationUses)
{
    struct Case
    {
        float temperatureC;
        const char* speed;
        const char* temperature;
    };

    const Case cases[] = {
        { 20.0f, "음속: 343.42 m/s", "온도: 20.0 C" },
        { 0.0f, "음속: 331.3 m/s", "온도: 0.0 C" },
        { -20.0f, "음속: 319.18 m/s", "온도: -20.0 C" },
        { 20.5f, "음속: 343.723 m/s", "온도: 20.5 C" },
        { 60.0f, "음속: 367.66 m/s", "온도: 60.0 C" },
        { 35.0f, "음속: 352.51 m/s", "온도: 35.0 C" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.temperatureC);
        EXPECT_EQ (DelayCalcAnalysis::speedText (c.temperatureC), u8 (c.speed));
        EXPECT_EQ (DelayCalcAnalysis::temperatureText (c.temperatureC), u8 (c.temperature));
        EXPECT_NEAR (static_cast<double> (DelayCalcAnalysis::speedMetresPerMs (c.temperatureC)) * 1000.0,
                     331.3 + 0.606 * static_cast<double> (c.temperatureC), 1e-3);
    }

    // Before the first calculation the line holds a fixed, rounder text.
    EXPECT_EQ (DelayCalcAnalysis::initialSpeedText(), u8 ("음속: 343 m/s"));
}

//==================================================================================================
// Delays

// The reference at 300 cm, channels at 250 and 400 cm, 20 °C: the nearer channel waits for the
// reference, the farther one would need a negative delay, so the reference is not the farthest.
TEST (DelayCalcAnalysis, ChannelsNearerThanTheReferenceWaitAndFartherOnesGoNegative)
{
    const auto r = DelayCalcAnalysis::calculate ({ 250.0f, 300.0f, 400.0f }, 1, 20.0f);

    ASSERT_EQ (r.delaysMs.size(), 3u);
    EXPECT_NEAR (r.delaysMs[0], travelMs (0.5, 20.0), 1e-4);
    EXPECT_EQ (r.delaysMs[1], 0.0f);
    EXPECT_NEAR (r.delaysMs[2], -travelMs (1.0, 20.0), 1e-4);
    EXPECT_FALSE (r.referenceIsFarthest);

    EXPECT_EQ (DelayCalcAnalysis::delayText (250.0f, r.delaysMs[0]), u8 ("250 cm  |  추가 +1.46 ms"));
    EXPECT_EQ (DelayCalcAnalysis::delayText (300.0f, r.delaysMs[1]), u8 ("300 cm  |  추가 +0.00 ms"));
    EXPECT_EQ (DelayCalcAnalysis::delayText (400.0f, r.delaysMs[2]), u8 ("400 cm  |  추가 -2.91 ms"));

    EXPECT_EQ (hex (delayColour (r.delaysMs[0])), hex (0xffff9f43));
    EXPECT_EQ (hex (delayColour (r.delaysMs[1])), hex (0xff3ddc97));
    EXPECT_EQ (hex (delayColour (r.delaysMs[2])), hex (0xffff9f43));

    // The farthest channel as reference: every delay is zero or positive.
    const auto fromFarthest = DelayCalcAnalysis::calculate ({ 250.0f, 300.0f, 400.0f }, 2, 20.0f);
    EXPECT_TRUE (fromFarthest.referenceIsFarthest);
    EXPECT_NEAR (fromFarthest.delaysMs[0], travelMs (1.5, 20.0), 1e-4);
    EXPECT_NEAR (fromFarthest.delaysMs[1], travelMs (1.0, 20.0), 1e-4);
    EXPECT_EQ (fromFarthest.delaysMs[2], 0.0f);
}

TEST (DelayCalcAnalysis, WhichReferenceCountsAsTheFarthest)
{
    struct Case
    {
        const char* what;
        std::vector<float> distances;
        int reference;
        bool farthest;
    };

    const Case cases[] = {
        { "two channels share the largest distance: the first", { 300.0f, 420.0f, 420.0f }, 1, true },
        { "two channels share the largest distance: the second", { 300.0f, 420.0f, 420.0f }, 2, true },
        { "a hundredth of a centimetre short still counts", { 420.0f, 420.01f }, 0, true },
        { "a tenth short does not", { 420.0f, 420.1f }, 0, false },
        { "one channel alone", { 0.0f }, 0, true },
        { "no selection reads as the first channel, here the nearest", { 100.0f, 105.0f }, -1, false },
        { "an index past the rows reads as the first channel", { 500.0f, 105.0f }, 7, true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto r = DelayCalcAnalysis::calculate (c.distances, c.reference, 20.0f);
        EXPECT_EQ (r.referenceIsFarthest, c.farthest);
        ASSERT_EQ (r.delaysMs.size(), c.distances.size());
    }

    // An index outside the rows measures from the first row.
    const auto r = DelayCalcAnalysis::calculate ({ 200.0f, 300.0f }, 5, 20.0f);
    EXPECT_EQ (r.delaysMs[0], 0.0f);
    EXPECT_NEAR (r.delaysMs[1], -travelMs (1.0, 20.0), 1e-4);

    EXPECT_TRUE (DelayCalcAnalysis::calculate ({}, 0, 20.0f).delaysMs.empty());
}

// Warmer air carries sound faster: every delay shrinks by the ratio of the speeds.
TEST (DelayCalcAnalysis, WarmerAirShrinksEveryDelayByTheRatioOfTheSpeeds)
{
    const std::vector<float> distances { 250.0f, 300.0f, 400.0f, 120.0f };
    const auto at20 = DelayCalcAnalysis::calculate (distances, 1, 20.0f);
    const auto at35 = DelayCalcAnalysis::calculate (distances, 1, 35.0f);

    for (size_t i = 0; i < distances.size(); ++i)
    {
        if (i == 1)
            continue;  // the reference: zero at both temperatures
        EXPECT_NEAR (at35.delaysMs[i] / at20.delaysMs[i], 343.42 / 352.51, 1e-5) << i;
    }
}

// The colour judges the magnitude; both limits are strict, so exactly 0.5 ms is already orange
// and exactly 3 ms already red.
TEST (DelayCalcAnalysis, DelayColourLimitsAreStrict)
{
    struct Case
    {
        float delayMs;
        juce::uint32 colour;
    };

    const Case cases[] = {
        { 0.0f, 0xff3ddc97 },  { 0.49f, 0xff3ddc97 }, { -0.49f, 0xff3ddc97 },
        { 0.5f, 0xffff9f43 },  { -0.5f, 0xffff9f43 }, { 2.99f, 0xffff9f43 },
        { 3.0f, 0xffff5d6c },  { -3.0f, 0xffff5d6c }, { 14.6f, 0xffff5d6c },
    };

    for (const auto& c : cases)
        EXPECT_EQ (hex (delayColour (c.delayMs)), hex (c.colour)) << c.delayMs;
}

TEST (DelayCalcAnalysis, RowTextPrintsTheDistanceAsAGeneralNumberAndTheDelayWithItsSign)
{
    struct Case
    {
        float distanceCm;
        float delayMs;
        const char* text;
    };

    const Case cases[] = {
        { 0.0f, 14.56f, "0 cm  |  추가 +14.56 ms" },
        { 500.0f, -11.648f, "500 cm  |  추가 -11.65 ms" },
        { 105.0f, 0.0f, "105 cm  |  추가 +0.00 ms" },
        { 101.0f, -0.004f, "101 cm  |  추가 -0.00 ms" },  // a negative delay keeps its sign
        { 100.0f, 0.125f, "100 cm  |  추가 +0.13 ms" },   // a half rounds away from zero
    };

    for (const auto& c : cases)
        EXPECT_EQ (DelayCalcAnalysis::delayText (c.distanceCm, c.delayMs), u8 (c.text)) << c.text;

    EXPECT_EQ (DelayCalcAnalysis::defaultDistanceCm (0), 100.0f);
    EXPECT_EQ (DelayCalcAnalysis::defaultDistanceCm (18), 190.0f);
}

//==================================================================================================
// The copied table

TEST (DelayCalcAnalysis, TableIsTheHeaderAndOneLineFeedEndedLinePerRow)
{
    const auto r = DelayCalcAnalysis::calculate ({ 250.0f, 300.0f, 400.0f }, 1, 20.0f);
    const auto text = DelayCalcAnalysis::csv ({ { "FL Tweeter", 250.0f, r.delaysMs[0] },
                                        { u8 ("센터 우퍼"), 300.0f, r.delaysMs[1] },
                                        { "Sub Left", 400.0f, r.delaysMs[2] } });

    EXPECT_EQ (text, u8 ("Channel,Distance(cm),DelayToAdd(ms)\n"
                         "FL Tweeter,250,1.456\n"
                         "센터 우퍼,300,0.000\n"
                         "Sub Left,400,-2.912\n"));
    EXPECT_FALSE (text.containsChar ('\r'));

    // Nothing to list: the header line alone.
    EXPECT_EQ (DelayCalcAnalysis::csv ({}), "Channel,Distance(cm),DelayToAdd(ms)\n");
}

// A name that would end its field or its line early is quoted as RFC 4180 says; every other name is
// written as it is, so the common case reads exactly as before.
TEST (DelayCalcAnalysis, NamesThatWouldBreakTheTableAreQuoted)
{
    struct Case
    {
        const char* name;
        const char* field;
    };

    const Case cases[] = {
        { "FL Tweeter", "FL Tweeter" },
        { "프론트 좌측 트위터", "프론트 좌측 트위터" },
        { "", "" },
        { "Door; low\tpass 'A'", "Door; low\tpass 'A'" },
        { "Door, left", "\"Door, left\"" },
        { "6.5\" mid", "\"6.5\"\" mid\"" },
        { "\"", "\"\"\"\"" },
        { "two\nlines", "\"two\nlines\"" },
        { "two\r\nlines", "\"two\r\nlines\"" },
        { "carriage\rreturn", "\"carriage\rreturn\"" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        EXPECT_EQ (DelayCalcAnalysis::csvField (u8 (c.name)), u8 (c.field));
        EXPECT_EQ (DelayCalcAnalysis::csv ({ { u8 (c.name), 100.0f, 0.25f } }),
                   "Channel,Distance(cm),DelayToAdd(ms)\n" + u8 (c.field) + ",100,0.250\n");
    }
}
