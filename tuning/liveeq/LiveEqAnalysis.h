#pragma once

#include <juce_core/juce_core.h>

#include <array>
#include <functional>
#include <vector>

// The live EQ's arithmetic as pure functions: the target it aims at, the 31 band errors, the
// automatic EQ's steps, the 100-point display and the texts. Spectra are dB per FFT bin, bins
// evenly spaced from 0 Hz to half the sample rate.
namespace LiveEq
{
    constexpr int numBands = 31;
    constexpr int referenceBand = 17;          // 1 kHz, the band every error is relative to
    constexpr float gainLimitDb = 12.0f;
    constexpr float stepThresholdDb = 0.8f;    // a smaller error is left alone
    constexpr float stepFactor = -0.7f;
    constexpr float maxStepDb = 1.5f;
    constexpr float lowLevelDb = -50.0f;       // microphone power below this: no score, no step
    constexpr int displayPoints = 100;

    using Gains = std::array<float, numBands>;
    using TargetFunction = std::function<float (float)>;

    // The 100 display frequencies, 20 Hz to 20 kHz, built once.
    const std::vector<float>& displayGrid();

    // The held target curve when it has values (as many as frequencies), else the default shelf:
    // 0 dB up to 2 kHz and -3 dB per octave above.
    float targetDb (const std::vector<float>& freqs, const std::vector<float>& values, float hz);
    float defaultShelfDb (float hz);

    // Band level minus the 1 kHz band's, less the target's same difference; positive = too loud.
    // All zero for fewer than 4 bins or a bin width that is not positive.
    Gains computeBandErrors (const std::vector<float>& spectrumDb, double binWidthHz, const TargetFunction& target);

    // Mean coherence around each band centre, as the coherence-weighted step reads it.
    Gains bandCoherence (const std::vector<float>& coherence, double binWidthHz);

    // The move for one band's error: none below 0.8 dB, else -0.7 x error within +-1.5 dB.
    float stepFor (float errorDb);

    // How much of the step a band with this mean coherence takes: 0 at 0.3 and below, 1 at 0.7 and up.
    float coherenceWeight (float coherence);

    // Applies the steps to the gains (kept within +-12 dB); weights of null mean full steps.
    // Returns whether any gain changed.
    bool applySteps (Gains& gains, const Gains& errors, const Gains* weights = nullptr);

    // The power-average smoothing the screen draws and scores with; bin 0 keeps its value.
    void smoothFractionalOctave (std::vector<float>& spectrumDb, double widthOctaves);

    // 100 power means over log-frequency windows around the display grid; -200 dB for an empty spectrum.
    std::vector<float> resampleToDisplay (const std::vector<float>& spectrumDb, double sampleRate);

    // Summed power of all bins in dB.
    float totalPowerDb (const std::vector<float>& spectrumDb);

    // The band whose ISO centre is nearest in octaves (the lower on a tie).
    int nearestBand (float hz);

    // "3:07" for 187 s; negative or not finite counts as 0.
    juce::String formatTime (double seconds);

    // The score's running average: the first score taken as it is, then 0.85 old + 0.15 new.
    float smoothScore (float previous, bool previousValid, float score);
}
