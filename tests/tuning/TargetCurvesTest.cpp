// The target curves as tables: the chooser's items, the grid, the presets' levels at known points,
// the tilt, and the hand-drawn curve's interpolation.

#include "core/FilterSections.h"
#include "core/Utf8.h"
#include "tuning/TargetCurves.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace
{
    using namespace TargetCurves;

    // Runs one preset over the full grid with the 31-band layout, checking success and size on the
    // way. The gains default to zero, so a preset can be read without them;
    // CustomCurveIsATriangleInLogFrequency passes its own. The checks are EXPECT rather than
    // ASSERT because a gtest ASSERT can only be used in a function returning void.
    std::vector<float> curve (int preset, float tilt, const std::vector<float>& gains = std::vector<float> (31, 0.0f))
    {
        std::vector<float> values;
        EXPECT_TRUE (computeCurve (preset, tilt, frequencyGrid(), bandFrequencies (31), gains, values));
        EXPECT_EQ (values.size(), 301u);
        return values;
    }
}

TEST (TargetCurves, ChooserListsTheElevenPresetsInItsOwnOrder)
{
    // The first number is the id that computeCurve takes, not the position in the chooser: the
    // second item carries id 8. Code that used the item's index as the preset would pick another
    // curve.
    const std::vector<std::pair<int, const char*>> expected {
        { 1, "Harman 차량용 (기본)" },     { 8, "Harman 차량용 2015" },       { 2, "Harman 차량용 2018" },
        { 3, "평탄" },                      { 9, "하우스 커브 (-1dB/oct)" },   { 4, "저음 강조 (+3dB)" },
        { 10, "V자 (스마일)" },             { 5, "Bruel & Kjaer (1974)" },     { 6, "확산음장 (IEC 60318-4)" },
        { 7, "X 커브 (ISO 2969)" },        { 11, "사용자 지정 (편집 가능)" },
    };

    const auto& items = presets();
    ASSERT_EQ (items.size(), expected.size());
    for (size_t i = 0; i < items.size(); ++i)
    {
        EXPECT_EQ (items[i].id, expected[i].first) << "item " << i;
        EXPECT_EQ (u8 (items[i].label), u8 (expected[i].second)) << "item " << i;
    }
}

TEST (TargetCurves, GridRunsFromTwentyHertzToTwentyKilohertzAtAHundredPointsPerDecade)
{
    const auto grid = frequencyGrid();
    // Three decades of 100 steps plus the closing point make 301. It is an ASSERT because the
    // checks below index up to 300.
    ASSERT_EQ (grid.size(), 301u);

    for (const auto& [index, hz] : std::vector<std::pair<size_t, float>> { { 0, 20.0f }, { 100, 200.0f }, { 200, 2000.0f }, { 300, 20000.0f } })
        EXPECT_NEAR (grid[index], hz, hz * 1.0e-5f) << "index " << index;

    for (size_t i = 1; i < grid.size(); ++i)
    {
        ASSERT_GT (grid[i], grid[i - 1]);
        // 1 kHz would lie at 100 * log10 (1000 / 20) = 169.9, between points 169 (979.6 Hz) and
        // 170 (1002.4 Hz). Levels at exactly 1 kHz therefore have to be asked of the shape
        // functions, not read from a curve.
        EXPECT_NE (grid[i], 1000.0f) << "no grid point falls on 1 kHz";
    }
}

// The levels at the grid's ends with tilt 0, and the few inner points the presets are known by.
TEST (TargetCurves, PresetLevelsAtKnownPoints)
{
    struct Case
    {
        int preset;
        size_t index;
        float db;
    };

    // Levels are written to two decimals, hence the tolerance of 0.006 dB. Example: preset 9 falls
    // 1 dB per octave from 500 Hz, so at 20 kHz it reads -log2 (20000 / 500) = -5.32. Id 11 is
    // absent because its levels come from the gains.
    const Case cases[] = {
        { 1, 0, 3.43f },   { 1, 300, -9.00f },
        { 8, 0, 3.20f },   { 8, 300, -6.64f },
        { 2, 0, 4.25f },   { 2, 300, -12.00f },
        { 10, 0, 9.38f },  { 10, 300, 5.64f },
        { 5, 0, 3.00f },   { 5, 300, -10.00f },
        { 6, 0, 0.00f },   { 6, 300, -3.97f },
        { 7, 0, 0.00f },   { 7, 300, -9.97f },
        { 9, 0, 0.00f },   { 9, 300, -5.32f },
        { 4, 0, 13.40f },  { 4, 300, -9.00f },
        { 3, 0, 0.00f },   { 3, 300, 0.00f },
    };

    for (const auto& c : cases)
        EXPECT_NEAR (curve (c.preset, 0.0f)[c.index], c.db, 0.006f) << "preset " << c.preset << " at index " << c.index;

    // 1 kHz is no grid point; the house curve is known by its level there.
    EXPECT_FLOAT_EQ (presetShape (house, 1000.0f), -1.0f);
    EXPECT_FLOAT_EQ (presetShape (diffuseField, 3000.0f), 7.0f);
}

// Every shape is continuous: just below a breakpoint it reads what the segment above reads there.
TEST (TargetCurves, ShapesAreContinuousAtTheirBreakpoints)
{
    const std::vector<std::pair<int, std::vector<float>>> breakpoints {
        { harman, { 60, 200, 2000, 10000 } },
        { harman2015, { 80, 250, 2000 } },
        { harman2018, { 100, 300, 2000, 12000 } },
        { house, { 500 } },
        { vShape, { 150, 800, 3000, 8000 } },
        { bruelKjaer, { 100, 1000, 3000 } },
        { diffuseField, { 1000, 3000, 8000 } },
        { xCurve, { 2000 } },
    };

    // The factor steps back only about 0.000014 octave, so even a slope of 100 dB per octave would
    // move the level by less than 0.002 dB. A difference above 0.01 dB therefore means a jump
    // between segments.
    for (const auto& [preset, points] : breakpoints)
        for (const float hz : points)
            EXPECT_NEAR (presetShape (preset, hz * 0.99999f), presetShape (preset, hz), 0.01f)
                << "preset " << preset << " at " << hz << " Hz";
}

// The tilt turns every curve about 1 kHz and counts once, also for the bass boost that builds on
// the Harman curve.
TEST (TargetCurves, TiltIsAppliedExactlyOnce)
{
    const auto grid = frequencyGrid();

    // At 20 kHz a tilt of 1 adds log2 (20) = 4.32 dB: -9.00 becomes -4.68. Counted twice it would
    // read -0.36.
    EXPECT_NEAR (curve (harman, 1.0f)[300], -4.68f, 0.006f);
    // At 20 Hz the tilt adds -5.64 dB to 13.40. If the Harman curve underneath brought its own
    // tilt as well, this would read about 2.11.
    EXPECT_NEAR (curve (bassBoost, 1.0f)[0], 7.75f, 0.006f);

    for (const float t : { -3.0f, -1.5f, 0.0f, 0.7f, 3.0f })
    {
        const auto flatTilted = curve (flat, t);
        for (size_t i = 0; i < grid.size(); ++i)
            ASSERT_NEAR (flatTilted[i], t * std::log2 (grid[i] / 1000.0f), 1.0e-5f) << "tilt " << t << " index " << i;

        // The factors -5.64 and 4.32 are rounded, so their error grows with the tilt and the
        // tolerance scales with it; the constant part keeps it above zero at tilt 0.
        EXPECT_NEAR (flatTilted[0], -5.64f * t, 0.005f * std::abs (t) + 1.0e-4f);
        EXPECT_NEAR (flatTilted[300], 4.32f * t, 0.005f * std::abs (t) + 1.0e-4f);

        // Every preset moves by the same tilt term.
        for (const int preset : { 1, 2, 4, 5, 6, 7, 8, 9, 10, 11 })
        {
            const auto untilted = curve (preset, 0.0f);
            const auto tilted = curve (preset, t);
            for (const size_t i : { size_t (0), size_t (150), size_t (300) })
                EXPECT_NEAR (tilted[i] - untilted[i], flatTilted[i], 1.0e-4f) << "preset " << preset << " tilt " << t;
        }
    }

    // Exact equality of floats: harmanCurve has to give bit for bit what computeCurve gives, not
    // merely something close.
    EXPECT_EQ (harmanCurve (grid, 1.0f), curve (harman, 1.0f));
}

TEST (TargetCurves, CustomCurveIsATriangleInLogFrequency)
{
    const auto grid = frequencyGrid();
    const auto bands = bandFrequencies (31);

    EXPECT_EQ (curve (custom, 0.0f), std::vector<float> (301, 0.0f));

    std::vector<float> gains (31, 0.0f);
    gains[17] = 15.0f; // 1 kHz
    const auto raised = curve (custom, 0.0f, gains);

    // The grid point nearest 1 kHz, 1002.4 Hz, on the way down to 1250 Hz.
    EXPECT_NEAR (grid[170], 1002.4f, 0.05f);
    // 1002.4 Hz is 1.06 % of the way from 1000 to 1250 Hz on a log axis, so 15 * (1 - 0.0106) =
    // 14.84.
    EXPECT_NEAR (raised[170], 14.84f, 0.005f);
    EXPECT_FLOAT_EQ (customShape (bands, gains, 1000.0f), 15.0f);
    EXPECT_FLOAT_EQ (customShape (bands, gains, 800.0f), 0.0f);
    EXPECT_FLOAT_EQ (customShape (bands, gains, 1250.0f), 0.0f);
    // The geometric mean, 894.4 Hz, is halfway in log frequency and so gets half the gain.
    // Interpolating in plain hertz would give about 7.08.
    EXPECT_NEAR (customShape (bands, gains, std::sqrt (800.0f * 1000.0f)), 7.5f, 1.0e-4f);

    for (size_t i = 0; i < grid.size(); ++i)
    {
        // One raised band reaches exactly to its neighbours' centres: precisely zero from there
        // outwards, and no gap inside.
        if (grid[i] <= 800.0f || grid[i] >= 1250.0f)
            ASSERT_EQ (raised[i], 0.0f) << grid[i] << " Hz";
        else
            ASSERT_GT (raised[i], 0.0f) << grid[i] << " Hz";
    }

    // The end bands hold beyond themselves and move the ends by their full amount.
    std::vector<float> ends (31, 0.0f);
    ends[0] = -6.0f;
    ends[30] = 4.5f;
    const auto endCurve = curve (custom, 0.0f, ends);
    EXPECT_FLOAT_EQ (endCurve[0], -6.0f);
    EXPECT_FLOAT_EQ (endCurve[300], 4.5f);
    // Outside the bands the end gain is held, not extrapolated: continuing the line from 25 Hz
    // through 20 Hz would give about -43 dB at 5 Hz.
    EXPECT_FLOAT_EQ (customShape (bands, ends, 5.0f), -6.0f);
    EXPECT_FLOAT_EQ (customShape (bands, ends, 30000.0f), 4.5f);
}

TEST (TargetCurves, NoPresetChosenLeavesTheValues)
{
    // Filled beforehand with a size unlike the grid's, so that clearing, resizing or overwriting
    // would show. Ids 0 and 12 sit just outside the valid 1 to 11.
    std::vector<float> values { 1.0f, 2.0f };
    for (const int id : { 0, -1, 12 })
    {
        EXPECT_FALSE (computeCurve (id, 1.0f, frequencyGrid(), bandFrequencies (31), std::vector<float> (31, 0.0f), values));
        EXPECT_EQ (values, (std::vector<float> { 1.0f, 2.0f }));
    }
}

TEST (TargetCurves, TiltTextHasOneDecimal)
{
    // A tiny negative tilt must not read "-0.0", and the double just above 0.3, as 0.1 + 0.2
    // yields, must still show one decimal.
    const std::vector<std::pair<double, const char*>> cases {
        { 0.0, "기울기: 0.0 dB/oct" },   { 1.0, "기울기: 1.0 dB/oct" },    { -1.5, "기울기: -1.5 dB/oct" },
        { 3.0, "기울기: 3.0 dB/oct" },   { -3.0, "기울기: -3.0 dB/oct" },  { -1.0e-9, "기울기: 0.0 dB/oct" },
        { 0.30000000000000004, "기울기: 0.3 dB/oct" },
    };

    for (const auto& [tilt, text] : cases)
        EXPECT_EQ (tiltText (tilt), u8 (text)) << tilt;
}
