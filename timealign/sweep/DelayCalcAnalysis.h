#pragma once

#include "core/Tone.h"

#include <juce_core/juce_core.h>

#include <vector>

// The arithmetic and texts of the delay calculator ("delay_calc"): the delay each channel needs,
// worked out from its loudspeaker's distance to the listening position and from the air
// temperature instead of from a measurement. Free of GUI so that every number, text and colour the
// screen shows, and the table it copies, can be checked without it.
namespace DelayCalcAnalysis
{
    // The temperature slider, °C.
    inline constexpr double minTemperatureC = -20.0;
    inline constexpr double maxTemperatureC = 60.0;
    inline constexpr double temperatureStepC = 0.5;
    inline constexpr double defaultTemperatureC = 20.0;

    // The distance sliders, cm.
    inline constexpr double maxDistanceCm = 500.0;

    // A delay text before the first calculation.
    inline constexpr Tone pendingTone = Tone::accent;

    // c = 331.3 + 0.606 T m/s, in metres per millisecond. Single precision on purpose: the texts
    // print this very value (times 1000), so 20 °C reads 343.42 and 20.5 °C 343.723.
    float speedMetresPerMs (float temperatureC) noexcept;

    // "온도: 20.0 C".
    juce::String temperatureText (float temperatureC);

    // "음속: 343.42 m/s", the speed in the general format.
    juce::String speedText (float temperatureC);

    // "음속: 343 m/s": what the speed line shows before anything was calculated.
    juce::String initialSpeedText();

    // Appended to the speed line while the reference is not the farthest channel: a DSP cannot
    // apply the negative delays the others then get.
    juce::String notFarthestHint();

    // Where a channel without a remembered distance starts: 100 + 5 × its catalogue position, cm.
    float defaultDistanceCm (int position) noexcept;

    struct Result
    {
        std::vector<float> delaysMs;       // one per distance, in the same order
        bool referenceIsFarthest = true;
    };

    // The delay to add to each channel so that its sound arrives with the reference channel's:
    // (reference distance − own distance) / c. A reference index outside the list means the first
    // channel. No distances give no delays.
    Result calculate (const std::vector<float>& distancesCm, int referenceIndex, float temperatureC);

    // A row's delay text: "250 cm  |  추가 +1.46 ms" (distance in the general format, the delay with
    // two decimals, a plus sign from zero up).
    juce::String delayText (float distanceCm, float delayMs);

    // Good below 0.5 ms, a warning below 3 ms, bad from there, by magnitude (both limits strict).
    Tone delayTone (float delayMs) noexcept;

    //==============================================================================================
    // The copied table

    struct CsvRow
    {
        juce::String name;
        float distanceCm = 0.0f;
        float delayMs = 0.0f;
    };

    // "Channel,Distance(cm),DelayToAdd(ms)".
    juce::String csvHeader();

    // The header and one line per row, each ended by a line feed alone: name, distance in the
    // general format, delay with three decimals (a minus sign only).
    juce::String csv (const std::vector<CsvRow>& rows);

    // A name as one CSV field: as it is, unless it holds a comma, a double quote, a carriage return
    // or a line feed, which would end the field or the line early; such a name is put in double
    // quotes with each quote doubled (RFC 4180).
    juce::String csvField (const juce::String& name);
}
