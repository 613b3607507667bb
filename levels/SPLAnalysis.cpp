/*
 * Holds the SPL screen's calculations and wording as functions without state, so each result
 * depends on its arguments alone. Spectra are dB values in evenly spaced bins from 0 Hz to half
 * the sample rate, while a target curve is a pair of equally long frequency and dB vectors.
 * Scoring and overlay apply the same test for a usable target, but the score falls back to a
 * built-in curve where the overlay stays empty.
 */
#include "levels/SPLAnalysis.h"

#include "core/FractionalOctaveSmoothing.h"
#include "core/LevelText.h"
#include "core/SpectrumAnalyser.h"
#include "core/TargetMatch.h"
#include "core/Utf8.h"

#include <algorithm>
#include <cmath>

namespace
{
    // N bins have N - 1 steps between 0 Hz and half the rate: 16385 bins at 48000 Hz are 24000 /
    // 16384, about 1.46 Hz, apart. Counting at least 2 bins avoids a division by zero.
    double binHzOf (size_t numBins, double sampleRate)
    {
        return sampleRate * 0.5 / static_cast<double> (std::max<size_t> (numBins, 2) - 1);
    }

    bool usableCurve (const std::vector<float>& freqs, const std::vector<float>& db)
    {
        return ! db.empty() && db.size() == freqs.size();
    }
}

juce::String SPLAnalysis::readoutText (float dbfs, float offsetDb)
{
    return "SPL: " + LevelText::oneDecimal (dbfs + offsetDb) + " dBSPL  (" + LevelText::oneDecimal (dbfs) + " dBFS)";
}

juce::String SPLAnalysis::uncalibratedReadoutText (float dbfs)
{
    return u8 ("마이크: ") + LevelText::oneDecimal (dbfs) + u8 (" dBFS (보정 안 됨)");
}

bool SPLAnalysis::isScored (float dbfs)
{
    // Compared as shown: a reading that prints as -50.0 is scored.
    return ! (dbfs < lowSignalDbfs);
}

juce::String SPLAnalysis::scoreText (float score)
{
    return u8 ("Harman 점수: ") + juce::String (static_cast<int> (score)) + " / 100";
}

juce::String SPLAnalysis::lowSignalText (float dbfs)
{
    return u8 ("신호가 너무 작습니다 (") + LevelText::oneDecimal (dbfs) + u8 (" dBFS) — 볼륨을 올리세요");
}

juce::String SPLAnalysis::micCalibrationText (float offsetDb, bool calibrated)
{
    return calibrated ? u8 ("보정 오프셋: ") + LevelText::oneDecimal (offsetDb) + u8 (" dB  (기준 레벨)")
                      : u8 ("보정 안 됨");
}

juce::String SPLAnalysis::ownCalibrationText (float offsetDb)
{
    return u8 ("보정 오프셋: ") + LevelText::oneDecimal (offsetDb) + " dB";
}

juce::String SPLAnalysis::calibrationRefusedText (bool running)
{
    return running ? u8 ("마이크 신호가 없습니다 (-80 dBFS 이하) — 보정 오프셋을 그대로 둡니다")
                   : u8 ("측정 중에만 보정할 수 있습니다 — 먼저 시작하세요 (보정 오프셋은 그대로입니다)");
}

float SPLAnalysis::smoothingOctavesForId (int id)
{
    // Id 5 is the width 0, which stands for no smoothing. An id of 0, a box without a selection,
    // is clamped to the first entry.
    constexpr float widths[] = { 1.0f / 3.0f, 1.0f / 6.0f, 1.0f / 12.0f, 1.0f / 24.0f, 0.0f };
    return widths[std::clamp (id, 1, 5) - 1];
}

float SPLAnalysis::outputGainForPercent (double percent)
{
    const auto db = percentToDb (percent);
    // The bottom of the scale becomes exact silence; the formula alone would still give 0.00001 at
    // -100 dB. At -20 dB it gives 0.1.
    return db <= -100.0f ? 0.0f : std::pow (10.0f, db / 20.0f);
}

float SPLAnalysis::defaultTargetDb (float hz)
{
    // This branch also takes 0 Hz, so the logarithm never sees it. Above it, 4 kHz gives -3 dB and
    // 8 kHz gives -6 dB.
    if (hz <= 2000.0f)
        return 0.0f;
    return -3.0f * std::log2 (hz / 2000.0f);
}

float SPLAnalysis::harmanScore (const std::vector<float>& spectrumDb, double sampleRate,
                                const std::vector<float>& targetFreqs, const std::vector<float>& targetDb)
{
    if (usableCurve (targetFreqs, targetDb))
        return targetMatchScore (spectrumDb, sampleRate,
                                 [&] (float hz) { return interpolateLinear (targetFreqs, targetDb, hz); });
    return targetMatchScore (spectrumDb, sampleRate, defaultTargetDb);
}

std::vector<float> SPLAnalysis::targetOverlay (const std::vector<float>& targetFreqs, const std::vector<float>& targetDb,
                                               float levelDb)
{
    if (! usableCurve (targetFreqs, targetDb))
        return {};

    // Subtracting the curve's own 1 kHz value before adding levelDb moves the shape without
    // bending it: with 2 dB at 1 kHz and a level of -10, a point at 5 dB is drawn at -7. The
    // result has one value per entry of targetFreqs and must be drawn against those.
    const auto at1k = interpolateLinear (targetFreqs, targetDb, 1000.0f);
    std::vector<float> overlay (targetDb.size());
    for (size_t i = 0; i < overlay.size(); ++i)
        overlay[i] = targetDb[i] - at1k + levelDb;
    return overlay;
}

float SPLAnalysis::fitLevelDb (const std::vector<float>& spectrumDb, double sampleRate)
{
    if (spectrumDb.empty())
        return 0.0f;
    // Measures a band instead of the single bin nearest 1 kHz, so one narrow peak or dip does not
    // decide the level.
    return bandLevelDb (spectrumDb, binHzOf (spectrumDb.size(), sampleRate), 1000.0f, 1.0f / 3.0f);
}

// The leading :: in the body selects the global function rather than this one of the same name.
// The unnamed double is the sample rate, accepted but unused.
void SPLAnalysis::smoothFractionalOctave (std::vector<float>& spectrumDb, double, float widthOctaves)
{
    // The bin spacing cancels out of the window bounds, so the rate is not needed.
    ::smoothFractionalOctave (spectrumDb, static_cast<double> (widthOctaves), SmoothingBinZero::keep);
}
