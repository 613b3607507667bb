/*
 * Builds target levels in dB as the sum of a shape, fixed or interpolated from band gains, and a
 * tilt that pivots at 1 kHz. computeCurve checks the preset id, picks the shape and adds the tilt
 * at every grid point. Apart from the constant chooser table no state is kept, so equal arguments
 * give equal curves. Frequencies must be above zero, since the tilt and several shapes take
 * logarithms.
 */
#include "tuning/TargetCurves.h"

#include "core/Utf8.h"

#include <algorithm>
#include <cmath>

namespace TargetCurves
{
    // The table is built once, on the first call, so the returned reference stays valid for later
    // use.
    const std::vector<PresetItem>& presets()
    {
        static const std::vector<PresetItem> items {
            { harman,       "Harman 차량용 (기본)" },
            { harman2015,   "Harman 차량용 2015" },
            { harman2018,   "Harman 차량용 2018" },
            { flat,         "평탄" },
            { house,        "하우스 커브 (-1dB/oct)" },
            { bassBoost,    "저음 강조 (+3dB)" },
            { vShape,       "V자 (스마일)" },
            { bruelKjaer,   "Bruel & Kjaer (1974)" },
            { diffuseField, "확산음장 (IEC 60318-4)" },
            { xCurve,       "X 커브 (ISO 2969)" },
            { custom,       "사용자 지정 (편집 가능)" },
        };

        return items;
    }

    std::vector<float> frequencyGrid()
    {
        std::vector<float> grid (static_cast<size_t> (gridSize));

        // Each point comes from its index, not from the point before, so rounding errors do not
        // add up along the grid. Index 150 gives about 632 Hz.
        for (int i = 0; i < gridSize; ++i)
            grid[static_cast<size_t> (i)] = 20.0f * std::pow (1000.0f, static_cast<float> (i) / 300.0f);

        return grid;
    }

    // Each doubling of frequency adds the tilt once: -1.5 dB/oct gives -3 dB at 4 kHz and +3 dB at
    // 250 Hz.
    float tiltTerm (float tiltDbPerOct, float hz) noexcept
    {
        return tiltDbPerOct * std::log2 (hz / 1000.0f);
    }

    // The tests in a case run upwards in frequency and the first match returns, so their order
    // matters. Neighbouring segments meet at the same level, and a changed constant must keep that
    // on both sides or the curve jumps: harman passes 2 dB at 60 Hz, 0 at 200 Hz and -3 dB at 10
    // kHz.
    float presetShape (int preset, float f) noexcept
    {
        // At a breakpoint the segment above it applies; the house curve and the X curve only start
        // falling strictly above theirs.
        switch (preset)
        {
            case harman:
                if (f < 60.0f)     return 2.0f + 3.0f * std::log10 (60.0f / f);
                if (f < 200.0f)    return 2.0f * (1.0f - (f - 60.0f) / 140.0f);
                if (f < 2000.0f)   return 0.0f;
                if (f < 10000.0f)  return -3.0f * (f - 2000.0f) / 8000.0f;
                return -3.0f - 6.0f * (f - 10000.0f) / 10000.0f;

            case harman2015:
                if (f < 80.0f)     return 2.0f + 2.0f * std::log10 (80.0f / f);
                if (f < 250.0f)    return 2.0f * (1.0f - (f - 80.0f) / 170.0f);
                if (f < 2000.0f)   return 0.0f;
                return -2.0f * std::log2 (f / 2000.0f);

            case harman2018:
                if (f < 100.0f)    return 2.5f + 2.5f * std::log10 (100.0f / f);
                if (f < 300.0f)    return 2.5f * (1.0f - (f - 100.0f) / 200.0f);
                if (f < 2000.0f)   return 0.0f;
                if (f < 12000.0f)  return -4.0f * (f - 2000.0f) / 10000.0f;
                return -4.0f - 8.0f * (f - 12000.0f) / 8000.0f;

            case house:
                return f > 500.0f ? -std::log2 (f / 500.0f) : 0.0f;

            case vShape:
                if (f < 150.0f)    return 5.0f + 5.0f * std::log10 (150.0f / f);
                if (f < 800.0f)    return 5.0f * (1.0f - (f - 150.0f) / 650.0f);
                if (f < 3000.0f)   return -2.0f * (f - 800.0f) / 2200.0f;
                if (f < 8000.0f)   return -2.0f + 5.0f * (f - 3000.0f) / 5000.0f;
                return 3.0f + 2.0f * std::log2 (f / 8000.0f);

            case bruelKjaer:
                if (f < 100.0f)    return 3.0f;
                if (f < 1000.0f)   return 3.0f * (1.0f - (f - 100.0f) / 900.0f);
                if (f < 3000.0f)   return 0.0f;
                return -10.0f * (f - 3000.0f) / 17000.0f;

            case diffuseField:
                if (f < 1000.0f)   return 0.0f;
                if (f < 3000.0f)   return 7.0f * (f - 1000.0f) / 2000.0f;
                if (f < 8000.0f)   return 7.0f - 7.0f * (f - 3000.0f) / 5000.0f;
                return -3.0f * std::log2 (f / 8000.0f);

            case xCurve:
                return f > 2000.0f ? -3.0f * std::log2 (f / 2000.0f) : 0.0f;

            // Flat has no case of its own and gets its 0 dB here.
            default:
                return 0.0f;
        }
    }

    std::vector<float> harmanCurve (const std::vector<float>& grid, float tiltDbPerOct)
    {
        std::vector<float> values;
        values.reserve (grid.size());

        for (const float f : grid)
            values.push_back (tiltTerm (tiltDbPerOct, f) + presetShape (harman, f));

        return values;
    }

    float customShape (const std::vector<float>& bandHz, const std::vector<float>& gainsDb, float f) noexcept
    {
        const size_t n = std::min (bandHz.size(), gainsDb.size());

        if (n == 0)
            return 0.0f;

        if (f <= bandHz.front())
            return gainsDb.front();

        if (f >= bandHz[n - 1])
            return gainsDb[n - 1];

        // The end checks leave only frequencies between the first and last band, so the search
        // stops at the first band not below f. Bands must be in ascending order.
        size_t j = 1;
        while (j < n - 1 && f > bandHz[j])
            ++j;

        const float a = std::log (bandHz[j - 1]);
        const float b = std::log (bandHz[j]);
        // The guard avoids dividing by zero when two bands share a frequency. With 0 dB at 100 Hz
        // and 6 dB at 400 Hz, 200 Hz is halfway in log frequency and gets 3 dB.
        const float u = b - a > 1.0e-6f ? (std::log (f) - a) / (b - a) : 0.0f;
        return gainsDb[j - 1] + (gainsDb[j] - gainsDb[j - 1]) * u;
    }

    bool computeCurve (int preset, float tiltDbPerOct, const std::vector<float>& grid,
                       const std::vector<float>& bandHz, const std::vector<float>& gainsDb,
                       std::vector<float>& values)
    {
        // This relies on the ids being contiguous, with harman lowest and custom highest. A combo
        // box without a selection reports 0 and stops here.
        if (preset < harman || preset > custom)
            return false;

        if (preset == bassBoost)
        {
            // The Harman curve with its tilt, and the bass shelf on top: the tilt counts once.
            values = harmanCurve (grid, tiltDbPerOct);

            // The shelf grows by 3 dB per octave below 200 Hz: 3 dB at 100 Hz, about 10 dB at 20
            // Hz.
            for (size_t i = 0; i < grid.size(); ++i)
                if (grid[i] < 200.0f)
                    values[i] += 3.0f * std::log2 (200.0f / grid[i]);

            return true;
        }

        std::vector<float> next;
        next.reserve (grid.size());

        for (const float f : grid)
        {
            const float shape = preset == custom ? customShape (bandHz, gainsDb, f) : presetShape (preset, f);
            next.push_back (tiltTerm (tiltDbPerOct, f) + shape);
        }

        values = std::move (next);
        return true;
    }

    juce::String tiltText (double tiltDbPerOct)
    {
        // A slider step can land a hair below zero; "-0.0" would read as a tilt.
        auto tenths = std::round (tiltDbPerOct * 10.0) / 10.0;
        // Negative zero compares equal to zero, so the assignment swaps it for a positive one:
        // -0.04 rounds to -0.0 and is shown as 0.0.
        if (tenths == 0.0)
            tenths = 0.0;

        return u8 ("기울기: ") + juce::String (tenths, 1) + " dB/oct";
    }
}
