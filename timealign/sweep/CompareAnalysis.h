#pragma once

#include "core/DspDelays.h"
#include "core/Tone.h"
#include "session/model/Measurement.h"

#include <juce_core/juce_core.h>

#include <optional>
#include <vector>

// The before/after comparison of the sweep takes: each channel's first take (the baseline, "보정 전")
// against its latest ("보정 후"), as responses on a common grid, level-aligned to a target, with the
// change in error, arrival delay and polarity. Made from the takes and the target alone, so that
// every row, text and tone can be checked without a screen; ComparePanel only shows them.
namespace CompareAnalysis
{
    // One channel's measurement as the comparison receives it.
    struct Take
    {
        juce::String id;
        juce::String name;
        juce::uint32 colour = 0;          // ARGB
        std::vector<float> magDb;         // dB per bin, bin k at k * (sampleRate / 2) / (n - 1)
        double sampleRate = 48000.0;
        float delayMs = 0.0f;             // arrival delay
        bool polarityPositive = true;
        std::optional<float> latencyMs;   // taken off the arrival; unknown for takes of session files
    };

    // One channel of the table.
    struct Row
    {
        juce::String id;
        juce::String name;
        juce::uint32 colour = 0;
        bool hasBefore = false;
        bool hasAfter = false;
        float beforeErrorDb = 0.0f;       // RMS error against the target
        float afterErrorDb = 0.0f;
        float beforeDelayMs = 0.0f;
        float afterDelayMs = 0.0f;
        bool beforePolarityPositive = true;
        bool afterPolarityPositive = true;
        std::optional<float> beforeLatencyMs, afterLatencyMs;
        std::vector<float> freqsHz;       // grid of both curves
        std::vector<float> beforeDb;      // level-aligned
        std::vector<float> afterDb;
    };

    // The band over which a row's errors are measured.
    struct Band
    {
        float loHz = 0.0f;
        float hiHz = 0.0f;

        // Narrower than a factor 1.5 says too little to score.
        bool isUsable() const noexcept { return hiHz > 1.5f * loHz; }
    };

    // Response grid: from 20 Hz in 1/48-octave steps up to 20 kHz.
    inline constexpr int gridPoints = 479;

    // The band is where the reference curve stays within this of its peak, inside 40 Hz .. 16 kHz.
    inline constexpr float bandDropDb = 15.0f;
    inline constexpr float bandLowestHz = 40.0f;
    inline constexpr float bandHighestHz = 16000.0f;

    // An error change must exceed this to count as better or worse.
    inline constexpr float errorChangeDb = 0.3f;

    // The takes of a list of sweep records, field by field, in order.
    std::vector<Take> takesFrom (const std::vector<Session::Measurement>& records);

    // The take's magnitude on the grid, each point the power mean of the bins within a sixth of an
    // octave around it (interpolated where fewer than two bins fall inside). Both outputs empty for
    // a take of three values or fewer.
    void responseFromMagnitude (const Take& take, std::vector<float>& freqsHz, std::vector<float>& db);

    // The row of the take's channel, appended with the take's id, name and colour when missing.
    Row& findOrAddRow (std::vector<Row>& rows, const Take& take);

    // The band of a reference curve over its grid; empty curves give an unusable band.
    Band findBand (const std::vector<float>& freqsHz, const std::vector<float>& curveDb);

    // Level-aligns the curve to the target over the band (the target's median deviation between
    // 200 Hz and 4 kHz taken off every value) and returns the RMS error that remains. An empty
    // target scores the curve's flatness.
    float alignToTarget (Band band, const std::vector<float>& freqsHz, std::vector<float>& curveDb,
                         const std::vector<float>& targetFreqs, const std::vector<float>& targetDb);

    // The table: a row for every current take in order, then for the channels with only a baseline;
    // errors measured and curves aligned over the band of the baseline curve (the current one where
    // there is no baseline).
    std::vector<Row> buildRows (const std::vector<Take>& baseline, const std::vector<Take>& current,
                                const std::vector<float>& targetFreqs, const std::vector<float>& targetDb);

    //==============================================================================================
    // Texts and tones of a row

    // The value with that many decimals, or "-" when absent.
    juce::String formatOptional (bool present, float value, int decimals);

    // "<before, 1 decimal> → <after> dB": better is good, worse a warning, else plain.
    juce::String errorLine (const Row& row);
    Tone errorTone (const Row& row);

    // The polarity changed between two takes; a side without a take has nothing to change from.
    bool polarityChanged (const Row& row);

    // The latency taken off the arrival changed between the takes (a loopback calibration made, redone
    // or no longer holding) while the arrival as recorded stayed within arrivalSameMs: the delay
    // moved by the calibration alone. Unknown latencies never count.
    inline constexpr float arrivalSameMs = DspDelays::sameLatencyMs;
    bool onlyCalibrationChanged (const Row& row);

    // "<before, 2 decimals> → <after> ms", with " · 극성 바뀜" and a notice when the polarity changed,
    // " · 루프백 보정만 바뀜" and a notice when only the calibration did, else plain.
    juce::String delayLine (const Row& row);
    Tone delayTone (const Row& row);

    // How many channels have both takes, or how the baseline comes about when nothing is measured.
    juce::String summary (const std::vector<Row>& rows);
}
