#pragma once

#include <juce_core/juce_core.h>

#include <vector>

// The rules of the SPL screen ("spl") that need no widget: its texts, its score and its overlay.
namespace SPLAnalysis
{
    // Below this microphone level (dBFS) the spectrum is mostly the car's own noise: no score.
    constexpr float lowSignalDbfs = -50.0f;

    // "보정" needs a reading of the running measurement above this: below it the microphone hears
    // nothing worth calibrating against, and -120 (no reading yet) would give an offset of 214 dB.
    constexpr float calibrationFloorDbfs = -80.0f;

    // "SPL: 78.7 dBSPL  (-41.3 dBFS)".
    juce::String readoutText (float dbfs, float offsetDb);

    // Without a calibration there is no SPL to show: "마이크: -38.9 dBFS (보정 안 됨)".
    juce::String uncalibratedReadoutText (float dbfs);

    // Whether a reading is scored (-50.0 is, -50.1 is not).
    bool isScored (float dbfs);

    // "Harman 점수: 87 / 100" (the score truncated).
    juce::String scoreText (float score);

    // "신호가 너무 작습니다 (-50.1 dBFS) — 볼륨을 올리세요".
    juce::String lowSignalText (float dbfs);

    // The calibration label after the reference-level screen's offset, and after a "보정" here.
    juce::String micCalibrationText (float offsetDb, bool calibrated);
    juce::String ownCalibrationText (float offsetDb);

    // What a refused "보정" says.
    juce::String calibrationRefusedText (bool running);

    // The smoothing selector: ids 1..5 (clamped) give 1/3, 1/6, 1/12, 1/24 octave or none.
    float smoothingOctavesForId (int id);

    // The output-level slider's gain: 10^(percentToDb / 20), 0 at -100 dB or below.
    float outputGainForPercent (double percent);

    // The built-in target while none was handed over: flat to 2 kHz, then -3 dB per octave.
    float defaultTargetDb (float hz);

    // The score of a spectrum (0 .. fs/2) against the handed-over target, or the built-in one when
    // none was (empty or unequal vectors).
    float harmanScore (const std::vector<float>& spectrumDb, double sampleRate,
                       const std::vector<float>& targetFreqs, const std::vector<float>& targetDb);

    // The target's shape with its 1 kHz point at levelDb; empty without a usable target.
    std::vector<float> targetOverlay (const std::vector<float>& targetFreqs, const std::vector<float>& targetDb, float levelDb);

    // The display level of the third-octave band at 1 kHz ("맞춤"); 0 for an empty spectrum.
    float fitLevelDb (const std::vector<float>& spectrumDb, double sampleRate);

    // Fractional-octave power smoothing with bin 0 kept (nothing for a width <= 0 or < 4 bins).
    void smoothFractionalOctave (std::vector<float>& spectrumDb, double sampleRate, float widthOctaves);
}
