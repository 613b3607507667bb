#pragma once

#include <juce_core/juce_core.h>

#include <vector>

// The target curves: the fixed preset shapes, the hand-drawn curve and the tilt about 1 kHz, on the
// one frequency grid every receiver of a target shares. Pure functions of their arguments, without
// GUI, so the target screen is a thin view over them and the shapes are checked as tables.
namespace TargetCurves
{
    // Item ids of the preset chooser. The ids are what the rest of the program stores and compares;
    // the chooser lists them in another order (presets()).
    enum Preset : int
    {
        harman = 1,
        harman2018 = 2,
        flat = 3,
        bassBoost = 4,
        bruelKjaer = 5,
        diffuseField = 6,
        xCurve = 7,
        harman2015 = 8,
        house = 9,
        vShape = 10,
        custom = 11,
    };

    struct PresetItem
    {
        int id;
        const char* label; // UTF-8
    };

    // The chooser's items, in the order it lists them.
    const std::vector<PresetItem>& presets();

    // 301 points, 20 x 1000^(i/300) Hz: 20 Hz to 20 kHz with 100 points per decade, in single
    // precision as every receiver gets it.
    constexpr int gridSize = 301;
    std::vector<float> frequencyGrid();

    // The level of a fixed preset at a frequency, without tilt. The bass boost (4) and the custom
    // curve (11) are not single shapes and answer 0 here; an unknown id answers 0 too.
    float presetShape (int preset, float hz) noexcept;

    // The tilt term: t dB per octave, 0 at 1 kHz.
    float tiltTerm (float tiltDbPerOct, float hz) noexcept;

    // The Harman in-car curve (preset 1) over the grid, tilt included. The bass boost builds on it.
    std::vector<float> harmanCurve (const std::vector<float>& grid, float tiltDbPerOct);

    // The hand-drawn curve at a frequency: the band gains joined linearly in log frequency, held
    // flat beyond the first and last band.
    float customShape (const std::vector<float>& bandHz, const std::vector<float>& gainsDb, float hz) noexcept;

    // The target of a preset over the grid with the tilt applied once. False, with values untouched,
    // for an id outside 1..11 (nothing chosen).
    bool computeCurve (int preset, float tiltDbPerOct, const std::vector<float>& grid,
                       const std::vector<float>& bandHz, const std::vector<float>& gainsDb,
                       std::vector<float>& values);

    // "기울기: -1.5 dB/oct".
    juce::String tiltText (double tiltDbPerOct);
}
