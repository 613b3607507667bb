/*
 * Measures how closely a spectrum or curve follows a target, and converts level percents to
 * decibels and display text. Spectra are evenly spaced bins from 0 Hz to half the sample rate,
 * read by bin position; curves are paired frequency and level lists, read through two shared
 * templates that interpolate or average a band. Both comparisons take out the overall level before
 * the RMS, so a recording that is merely louder scores the same. The free functions keep no state,
 * while CurveReader holds on to point powers between calls.
 */
#include "core/TargetMatch.h"

#include "core/SpectrumAnalyser.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace
{
    constexpr float scorePerDb = 8.333333f; // 12 dB RMS takes the score from 100 to 0
    constexpr float thirdOctave = 1.0f / 3.0f;
    constexpr float silenceDb = -100.0f;

    // The first bin is 0 Hz and the last is half the sample rate, so there is one gap fewer than
    // bins: 1025 bins at 48000 Hz are 23.4375 Hz apart. A single bin divides by 1 instead of 0.
    double binWidthHz (size_t numBins, double sampleRate)
    {
        return sampleRate / 2.0 / static_cast<double> (std::max<size_t> (1, numBins - 1));
    }

    bool isUsableCurve (const std::vector<float>& freqsHz, const std::vector<float>& levelsDb)
    {
        return ! freqsHz.empty() && freqsHz.size() == levelsDb.size();
    }

    //==============================================================================================
    // Curve reading, written once for both precisions: float for the free functions, double for
    // CurveReader. Every step runs in Real, so each keeps the rounding its callers have always had.

    double pointPower (float levelDb) { return std::pow (10.0, static_cast<double> (levelDb) / 10.0); }

    // Index of the first frequency not below hz.
    template <typename Real>
    size_t firstNotBelow (const std::vector<float>& freqsHz, Real hz)
    {
        // The binary search relies on frequencies in ascending order; unsorted input would give an
        // arbitrary index. If every frequency is below hz, the result is the list's size.
        const auto it = std::lower_bound (freqsHz.begin(), freqsHz.end(), hz,
                                          [] (float a, Real b) { return static_cast<Real> (a) < b; });
        return static_cast<size_t> (it - freqsHz.begin());
    }

    // Straight line in dB over linear frequency, with the end levels held outside the curve.
    // Between 100 Hz at 0 dB and 200 Hz at 6 dB, 150 Hz has weight 0.5 and reads 3 dB. An empty or
    // mismatched curve reads 0 dB.
    template <typename Real>
    Real interpolateIn (const std::vector<float>& freqsHz, const std::vector<float>& levelsDb, Real hz)
    {
        if (! isUsableCurve (freqsHz, levelsDb))
            return 0;

        if (hz <= static_cast<Real> (freqsHz.front()))
            return static_cast<Real> (levelsDb.front());

        if (hz >= static_cast<Real> (freqsHz.back()))
            return static_cast<Real> (levelsDb.back());

        // hz lies strictly above the first frequency, so the point found has a predecessor.
        const auto upper = firstNotBelow (freqsHz, hz);
        const auto lower = upper - 1;
        const auto f0 = static_cast<Real> (freqsHz[lower]);
        const auto span = static_cast<Real> (freqsHz[upper]) - f0;
        const auto weight = span > 0 ? (hz - f0) / span : Real (0);
        const auto y0 = static_cast<Real> (levelsDb[lower]);

        return y0 + (static_cast<Real> (levelsDb[upper]) - y0) * weight;
    }

    // powerOf (i) is point i's pointPower.
    template <typename Real, typename PowerOf>
    Real averageIn (const std::vector<float>& freqsHz, const std::vector<float>& levelsDb, Real centreHz,
                    Real halfWidthOctaves, PowerOf&& powerOf)
    {
        if (! isUsableCurve (freqsHz, levelsDb))
            return 0;

        // The half width applies on each side in octaves, so 1/12 spans a sixth of an octave in
        // total. Points exactly on either edge are counted.
        const auto loHz = centreHz * std::exp2 (-halfWidthOctaves);
        const auto hiHz = centreHz * std::exp2 (halfWidthOctaves);

        double powerSum = 0.0;
        size_t count = 0;

        for (auto i = firstNotBelow (freqsHz, loHz); i < freqsHz.size() && static_cast<Real> (freqsHz[i]) <= hiHz; ++i)
        {
            powerSum += powerOf (i);
            ++count;
        }

        // A single point would stand for the whole band at its own frequency, not at the centre.
        if (count < 2)
            return interpolateIn (freqsHz, levelsDb, centreHz);

        // The mean is taken over powers, not decibels, so loud points dominate: 0 dB and 10 dB
        // average to 5.5 in power, about 7.4 dB. The floor keeps the logarithm away from zero.
        return static_cast<Real> (10.0 * std::log10 (std::max (powerSum / static_cast<double> (count), 1.0e-30)));
    }

    // Upper median: the element at count/2 in ascending order.
    float upperMedian (std::vector<float> values)
    {
        // For four values the middle is index 2, the third smallest. The list must not be empty,
        // and it is taken by value because the partial sort reorders it.
        const auto middle = values.begin() + static_cast<std::ptrdiff_t> (values.size() / 2);
        std::nth_element (values.begin(), middle, values.end());
        return *middle;
    }

    // One decimal with halves away from zero. A float times ten is exact in double, so a level that
    // is a true binary tie (such as -12.25) rounds up in magnitude, unlike juce::String (x, 1).
    juce::String formatOneDecimal (float value)
    {
        // Working on the magnitude keeps the quotient and remainder non-negative: -3.27 becomes 33
        // tenths, then "-3.3".
        const auto tenths = std::llround (std::abs (static_cast<double> (value)) * 10.0);
        const auto sign = value < 0.0f ? juce::String ("-") : juce::String();
        return sign + juce::String (tenths / 10) + "." + juce::String (tenths % 10);
    }
}

float targetMatchScore (const std::vector<float>& spectrumDb, double sampleRate,
                        const std::function<float (float)>& targetDbAt)
{
    // Written as a negated comparison so that a rate that is not a number is turned away too. The
    // result equals the worst score.
    if (spectrumDb.empty() || ! (sampleRate > 0.0) || ! targetDbAt)
        return 0.0f;

    const auto binHz = binWidthHz (spectrumDb.size(), sampleRate);
    const auto lastBin = static_cast<double> (spectrumDb.size() - 1);

    // Each curve is later taken relative to its own level at 1 kHz, so only the difference in
    // shape counts.
    const auto measuredAt1k = bandLevelDb (spectrumDb, binHz, 1000.0f, thirdOctave);
    const auto targetAt1k = targetDbAt (1000.0f);

    constexpr int numPoints = 61;
    double sumOfSquares = 0.0;

    for (int i = 0; i < numPoints; ++i)
    {
        // Points are evenly spaced in log frequency from 100 Hz to 10 kHz, 30 intervals per
        // decade, so each octave weighs about the same.
        const auto hz = 100.0f * std::pow (100.0f, static_cast<float> (i) / static_cast<float> (numPoints - 1));
        const auto position = static_cast<double> (hz) / binHz;
        // Above the last bin, k and next are both that bin, so the slope is zero and its level is
        // held however far position runs on.
        const auto k = static_cast<size_t> (std::clamp (position, 0.0, lastBin));
        const auto next = std::min (k + 1, spectrumDb.size() - 1);
        const auto low = static_cast<double> (spectrumDb[k]);
        const auto measured = low + (static_cast<double> (spectrumDb[next]) - low) * (position - static_cast<double> (k));

        const auto difference = (measured - static_cast<double> (measuredAt1k))
                              - static_cast<double> (targetDbAt (hz) - targetAt1k);
        sumOfSquares += difference * difference;
    }

    const auto rms = static_cast<float> (std::sqrt (sumOfSquares / numPoints));
    // An RMS of 3 dB scores 75 and 6 dB scores 50; beyond 12 dB the clamp holds the score at 0.
    return std::clamp (100.0f - scorePerDb * rms, 0.0f, 100.0f);
}

void alignToReferenceLevel (std::vector<float>& spectrumDb, double sampleRate,
                            const std::vector<float>& referenceDb, double referenceSampleRate)
{
    if (spectrumDb.size() < 8 || referenceDb.size() < 8 || ! (sampleRate > 0.0) || ! (referenceSampleRate > 0.0))
        return;

    const auto ownBinHz = binWidthHz (spectrumDb.size(), sampleRate);
    // Each spectrum has its own bin width, so the two may differ in size and sample rate and still
    // be compared at the same frequencies.
    const auto referenceBinHz = binWidthHz (referenceDb.size(), referenceSampleRate);

    constexpr int numPoints = 25;
    double ownSum = 0.0, referenceSum = 0.0;

    for (int i = 0; i < numPoints; ++i)
    {
        // 25 log-spaced points from 200 Hz to 5 kHz; levels outside that range have little or no
        // say in the offset.
        const auto hz = static_cast<float> (200.0 * std::pow (25.0, static_cast<double> (i) / (numPoints - 1)));
        ownSum += static_cast<double> (bandLevelDb (spectrumDb, ownBinHz, hz, thirdOctave));
        referenceSum += static_cast<double> (bandLevelDb (referenceDb, referenceBinHz, hz, thirdOctave));
    }

    // Means of -30 dB here and -20 dB in the reference add 10 dB to every bin, leaving the shape
    // as it was.
    const auto offset = static_cast<float> ((referenceSum - ownSum) / numPoints);

    for (auto& level : spectrumDb)
        level += offset;
}

float interpolateLinear (const std::vector<float>& freqsHz, const std::vector<float>& levelsDb, float hz)
{
    return interpolateIn (freqsHz, levelsDb, hz);
}

float averageLevelInBand (const std::vector<float>& freqsHz, const std::vector<float>& levelsDb,
                          float centreHz, float halfWidthOctaves)
{
    return averageIn (freqsHz, levelsDb, centreHz, halfWidthOctaves,
                      [&levelsDb] (size_t i) { return pointPower (levelsDb[i]); });
}

CurveReader::CurveReader (const std::vector<float>& freqsHz, const std::vector<float>& levelsDb)
    : freqs (freqsHz), levels (levelsDb)
{
}

double CurveReader::levelAt (double hz) const
{
    return interpolateIn (freqs, levels, hz);
}

double CurveReader::averageLevelInBand (double centreHz, double halfWidthOctaves)
{
    return averageIn (freqs, levels, centreHz, halfWidthOctaves, [this] (size_t i)
    {
        // Powers are worked out on first use and kept, so overlapping bands don't repeat the
        // costly pow. A real power is never negative, which lets -1 mark a point not yet computed.
        // Levels changed after that would not be picked up.
        if (powers.empty())
            powers.assign (levels.size(), -1.0);

        if (powers[i] < 0.0)
            powers[i] = pointPower (levels[i]);

        return powers[i];
    });
}

TargetError measureTargetError (const std::vector<float>& measuredHz, const std::vector<float>& measuredDb,
                                const std::vector<float>& targetHz, const std::vector<float>& targetDb,
                                float loHz, float hiHz)
{
    if (measuredHz.size() < 4 || measuredHz.size() != measuredDb.size())
        return {};

    // A start at or below 0 Hz would never move; an infinite end would never be reached.
    if (! (loHz > 0.0f) || ! std::isfinite (loHz) || ! std::isfinite (hiHz))
        return {};

    const bool useTarget = isUsableCurve (targetHz, targetDb);
    // The small margin keeps the final grid point when rounding puts it just above hiHz. An end
    // below the start gives no points and the default result.
    const auto end = static_cast<double> (hiHz) * 1.0001;

    std::vector<float> differences;
    std::vector<float> midBand;

    for (int step = 0;; ++step)
    {
        // From the start each time, so 240 steps from 20 Hz land on 20 * 2^(k/24) without drift.
        const auto hz = static_cast<double> (loHz) * std::exp2 (static_cast<double> (step) / 24.0);

        if (! (hz <= end))
            break;

        const auto f = static_cast<float> (hz);
        // Without a usable target the curve is compared with a flat 0 dB line.
        const auto target = useTarget ? interpolateLinear (targetHz, targetDb, f) : 0.0f;
        const auto difference = averageLevelInBand (measuredHz, measuredDb, f, 1.0f / 12.0f) - target;

        differences.push_back (difference);

        if (hz >= 200.0 && hz <= 4000.0)
            midBand.push_back (difference);
    }

    if (differences.empty())
        return {};

    // A median lets a narrow peak or dip leave the offset alone. Ranges that miss 200 Hz to 4 kHz
    // use all their points instead.
    const auto offset = upperMedian (midBand.empty() ? differences : midBand);

    double sumOfSquares = 0.0;
    for (const auto d : differences)
    {
        const auto centred = static_cast<double> (d) - static_cast<double> (offset);
        sumOfSquares += centred * centred;
    }

    // The RMS covers the whole range, not just the mid band: differences of 3, 3, 3 and 9 dB have
    // offset 3 and an RMS of 3.
    return { static_cast<float> (std::sqrt (sumOfSquares / static_cast<double> (differences.size()))), offset };
}

float percentToDb (double percent)
{
    // Gain is the square of the fraction: 50 % gives 0.25, about -12 dB. Below roughly 0.32 % the
    // -100 dB floor takes over.
    const auto x = static_cast<float> (std::clamp (percent / 100.0, 0.0, 1.0));
    const auto gain = x * x;

    if (! (gain > 0.0f)) // also a percent that is not a number
        return silenceDb;

    return std::max (20.0f * std::log10 (gain), silenceDb);
}

double gainToPercent (double gain)
{
    // Inverse of the square law in percentToDb, so 0.25 returns 50. Negative gains give 0 and
    // gains above 1 give 100.
    return std::clamp (std::sqrt (std::max (gain, 0.0)) * 100.0, 0.0, 100.0);
}

juce::String formatLevelText (double percent)
{
    const auto level = percentToDb (percent);

    // Slider percents are 0..100; the bound only keeps the conversion defined for wild inputs.
    const auto truncated = std::isnan (percent) ? 0.0 : std::clamp (std::trunc (percent), -1.0e15, 1.0e15);
    const auto whole = juce::String (static_cast<juce::int64> (truncated));

    // The level comes from the untruncated percent, so 0.5 shows "0%" with a level, while about
    // 0.33 and below show mute.
    if (level <= -99.0f)
        return whole + "%  mute";

    return whole + "%  " + formatOneDecimal (level) + " dB";
}

std::vector<float> transferShapeDb (const std::vector<float>& microphoneDb, const std::vector<float>& referenceDb)
{
    // Subtracting decibels divides the magnitudes bin by bin, which needs matching sizes.
    // Otherwise, as with an empty reference, the microphone's levels are returned unchanged.
    if (referenceDb.size() != microphoneDb.size())
        return microphoneDb;

    std::vector<float> shape (microphoneDb.size());
    for (size_t i = 0; i < shape.size(); ++i)
        shape[i] = microphoneDb[i] - referenceDb[i];
    return shape;
}
