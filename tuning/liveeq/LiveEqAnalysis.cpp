/*
 * Turns spectra in dB per bin into band errors, limited gain steps, a 100-point display curve and
 * a smoothed score. Errors and coherence are averaged over the same window around each band
 * centre, and applySteps turns them into gain changes through stepFor and coherenceWeight. Apart
 * from the display grid, built on first use, nothing is kept between calls: gains, histories and
 * the previous score belong to the caller.
 */
#include "tuning/liveeq/LiveEqAnalysis.h"

#include "core/FilterSections.h"
#include "core/FractionalOctaveSmoothing.h"
#include "core/TargetMatch.h"

#include <algorithm>
#include <cmath>

namespace LiveEq
{
    const std::vector<float>& displayGrid()
    {
        static const std::vector<float> grid = bandFrequencies (displayPoints);
        return grid;
    }

    float defaultShelfDb (float hz)
    {
        // Negated so that NaN ends here too. 8000 Hz lies two octaves above 2 kHz and gives -6 dB.
        if (! (hz > 0.0f))
            return 0.0f;

        return -3.0f * std::log2 (std::max (hz, 2000.0f) / 2000.0f);
    }

    float targetDb (const std::vector<float>& freqs, const std::vector<float>& values, float hz)
    {
        if (! values.empty() && values.size() == freqs.size())
            return interpolateLinear (freqs, values, hz);

        return defaultShelfDb (hz);
    }

    namespace
    {
        // The bins a band reads: centre bin c (within 1 .. n-1) and 8 % of it either side.
        struct BandWindow
        {
            size_t lo, hi;
        };

        // With bins of 5.86 Hz (48 kHz, 8192 points) the 1 kHz centre truncates to bin 170 and 8 %
        // of it to 13, so the band reads bins 157 to 183. Callers must rule out an empty spectrum
        // and a bin width that is not positive.
        BandWindow bandWindow (float centreHz, double binWidthHz, size_t n)
        {
            auto c = static_cast<long long> (static_cast<double> (centreHz) / binWidthHz);
            const auto last = static_cast<long long> (n) - 1;

            if (c <= 0)
                c = 1;
            if (c > last)
                c = last;

            // At least one bin either side, which is what centres up to bin 24 get.
            const auto h = std::max (1LL, static_cast<long long> (0.08 * static_cast<double> (c)));
            return { static_cast<size_t> (std::max (c - h, 0LL)), static_cast<size_t> (std::min (c + h, last)) };
        }
    }

    Gains computeBandErrors (const std::vector<float>& spectrumDb, double binWidthHz, const TargetFunction& target)
    {
        Gains errors {};
        const auto n = spectrumDb.size();

        if (n < 4 || ! (binWidthHz > 0.0))
            return errors;

        const auto& centres = isoThirdOctaveCentres();
        Gains levels {};

        for (int i = 0; i < numBands; ++i)
        {
            const auto w = bandWindow (centres[static_cast<size_t> (i)], binWidthHz, n);
            double sum = 0.0;

            for (auto k = w.lo; k <= w.hi; ++k)
                sum += static_cast<double> (spectrumDb[k]);

            // A mean of the dB values, not of power, so spectra of dB differences can be judged
            // the same way.
            levels[static_cast<size_t> (i)] = static_cast<float> (sum / static_cast<double> (w.hi - w.lo + 1));
        }

        // Relating both sides to 1 kHz makes the overall level drop out and leaves the reference
        // band's own error at 0, so no step moves it. A band 6 dB above 1 kHz, where the target
        // lies 3 dB below its 1 kHz value, has the error 6 - (-3) = 9 dB.
        const auto r = static_cast<size_t> (referenceBand);
        const auto targetAtReference = target ? target (centres[r]) : 0.0f;

        for (size_t i = 0; i < static_cast<size_t> (numBands); ++i)
        {
            const auto targetHere = target ? target (centres[i]) : 0.0f;
            errors[i] = (levels[i] - levels[r]) - (targetHere - targetAtReference);
        }

        return errors;
    }

    Gains bandCoherence (const std::vector<float>& coherence, double binWidthHz)
    {
        Gains rho {};
        const auto n = coherence.size();

        // The zeros returned here become weights of 0 in coherenceWeight, so no band moves.
        if (n < 2 || ! (binWidthHz > 0.0))
            return rho;

        const auto& centres = isoThirdOctaveCentres();

        for (size_t i = 0; i < static_cast<size_t> (numBands); ++i)
        {
            const auto w = bandWindow (centres[i], binWidthHz, n);
            float sum = 0.0f;

            for (auto k = w.lo; k <= w.hi; ++k)
                sum += coherence[k];

            rho[i] = sum / static_cast<float> (w.hi - w.lo + 1);
        }

        return rho;
    }

    float stepFor (float errorDb)
    {
        // NaN fails the comparison too and gives no step. A loud band moves down: +2 dB gives -1.4
        // dB, while +3 dB would give -2.1 dB and is held at -1.5 dB.
        if (! (std::abs (errorDb) >= stepThresholdDb))
            return 0.0f;

        return std::clamp (stepFactor * errorDb, -maxStepDb, maxStepDb);
    }

    float coherenceWeight (float coherence)
    {
        return std::clamp ((coherence - 0.3f) / 0.4f, 0.0f, 1.0f);
    }

    bool applySteps (Gains& gains, const Gains& errors, const Gains* weights)
    {
        bool changed = false;

        for (size_t i = 0; i < gains.size(); ++i)
        {
            auto step = stepFor (errors[i]);

            // The weight scales the step after its limit: an error of +3 dB at coherence 0.5 moves
            // the band by -0.75 dB.
            if (weights != nullptr)
                step *= coherenceWeight ((*weights)[i]);

            if (step == 0.0f)
                continue;

            const auto updated = std::clamp (gains[i] + step, -gainLimitDb, gainLimitDb);

            // A band already at its limit and pushed further does not count as changed.
            if (updated != gains[i])
            {
                gains[i] = updated;
                changed = true;
            }
        }

        return changed;
    }

    void smoothFractionalOctave (std::vector<float>& spectrumDb, double widthOctaves)
    {
        ::smoothFractionalOctave (spectrumDb, widthOctaves, SmoothingBinZero::keep);
    }

    std::vector<float> resampleToDisplay (const std::vector<float>& spectrumDb, double sampleRate)
    {
        std::vector<float> out (static_cast<size_t> (displayPoints), -200.0f);
        const auto n = spectrumDb.size();

        if (n == 0)
            return out;

        const auto& grid = displayGrid();
        const auto w = (sampleRate / 2.0) / static_cast<double> (std::max<size_t> (n - 1, 1));
        const auto last = static_cast<long long> (n) - 1;
        const auto lnAt = [&grid] (size_t i) { return std::log (static_cast<double> (grid[i])); };
        const auto points = static_cast<size_t> (displayPoints);

        // Edges above half the sample rate fall on the last bin, so each display point has
        // something to read.
        const auto edgeBin = [&] (double lnEdge)
        {
            const auto bin = static_cast<long long> (std::exp (lnEdge) / w);
            return std::clamp (bin, 0LL, last);
        };

        for (size_t i = 0; i < points; ++i)
        {
            const auto here = lnAt (i);
            // The edges lie halfway to the neighbours in log frequency. The two end points have
            // one neighbour only and reach a full step outwards.
            const auto lower = i == 0 ? here - (lnAt (1) - here) : 0.5 * (lnAt (i - 1) + here);
            const auto upper = i + 1 == points ? here + (here - lnAt (i - 1)) : 0.5 * (here + lnAt (i + 1));

            auto a = edgeBin (lower);
            auto b = edgeBin (upper);

            if (a > b)
                std::swap (a, b);

            double power = 0.0;

            for (auto k = a; k <= b; ++k)
                power += std::pow (10.0, static_cast<double> (spectrumDb[static_cast<size_t> (k)]) / 10.0);

            // The 1e-20 keeps the logarithm finite and sets the floor at -200 dB, the same value
            // an empty spectrum gets.
            out[i] = static_cast<float> (10.0 * std::log10 (power / static_cast<double> (b - a + 1) + 1e-20));
        }

        return out;
    }

    float totalPowerDb (const std::vector<float>& spectrumDb)
    {
        double power = 0.0;

        for (auto v : spectrumDb)
            power += std::pow (10.0, static_cast<double> (v) / 10.0);

        return static_cast<float> (10.0 * std::log10 (power + 1e-20));
    }

    int nearestBand (float hz)
    {
        if (! (hz > 0.0f))
            return 0;

        const auto& centres = isoThirdOctaveCentres();
        int best = 0;
        auto bestDistance = std::abs (std::log2 (centres[0] / hz));

        // 1100 Hz is 0.14 octaves from 1 kHz and 0.18 from 1.25 kHz, so it belongs to the 1 kHz
        // band.
        for (size_t i = 1; i < centres.size(); ++i)
        {
            const auto distance = std::abs (std::log2 (centres[i] / hz));

            if (distance < bestDistance)
            {
                best = static_cast<int> (i);
                bestDistance = distance;
            }
        }

        return best;
    }

    juce::String formatTime (double seconds)
    {
        if (! std::isfinite (seconds) || seconds < 0.0)
            seconds = 0.0;

        // The cap keeps the cast within range. Fractions are cut off: 59.9 s shows as 0:59.
        const auto whole = static_cast<long long> (std::min (seconds, 1.0e15));
        return juce::String (whole / 60) + ":" + juce::String (whole % 60).paddedLeft ('0', 2);
    }

    float smoothScore (float previous, bool previousValid, float score)
    {
        // After 80, a new score of 60 gives 68 + 9 = 77.
        return previousValid ? 0.85f * previous + 0.15f * score : score;
    }
}
