/*
 * Carries a take from linear bins to the stretches a rule can judge. resampleLog puts it on a
 * logarithmic grid, where a number of points stands for a width in octaves; smoothOctave and
 * findBroadDeviations both count on that spacing. Averages are formed on power and then turned
 * back into dB. The pick functions choose one stretch from a list, and no function keeps anything
 * between calls.
 */
#include "guide/assist/Assist.h"
#include "guide/assist/AssistRules.h"

#include <algorithm>
#include <cmath>

// The curve routines the response rules share: a take on the 1/48-octave grid, its fractional-octave
// smoothing, the search for stretches beyond a threshold, and the rules' choice among them.
namespace Assist
{
    namespace
    {
        // The 1/96 octave in resampleLog is half of this step, written out there, so the two have
        // to change together.
        constexpr double gridStep = 48.0;   // points per octave

        // 10^(db / 10); exp is the faster of the two forms, and this runs once per bin.
        double power (double db) { return std::exp (db * (std::log (10.0) / 10.0)); }
        // The small addend keeps the logarithm finite for zero power, which then reads -300 dB.
        double level (double meanPower) { return 10.0 * std::log10 (meanPower + 1e-30); }

        // An index from a value that may be huge or not finite (a crafted rate), clamped in double
        // first so the conversion is defined.
        size_t clampedIndex (double value, double lowest, double highest)
        {
            // std::clamp would hand a NaN straight through, so it is replaced first.
            const double v = std::isnan (value) ? lowest : std::clamp (value, lowest, highest);
            return static_cast<size_t> (v);
        }
    }

    Curve resampleLog (const Session::Measurement& m, double fmin, double fmax)
    {
        Curve curve;
        const auto n = m.magDb.size();
        const double fs = m.sampleRate;
        // The negated comparisons turn away NaN as well as zero and negative values.
        if (n < 64 || ! (fs > 0.0) || ! (fmin > 0.0))
            return curve;

        const double last = static_cast<double> (n - 1);
        // The bins run evenly from 0 to half the sample rate: 4097 bins at 48 kHz are 5.86 Hz
        // apart.
        const double binHz = fs * 0.5 / std::max (last, 1.0);
        const double fTop = std::min (0.45 * fs, fmax);
        // With an infinite top the loop below would never end.
        if (! std::isfinite (fTop) || fmin > fTop)
            return curve;

        const double halfWindow = std::pow (2.0, 1.0 / 96.0);
        const double step = std::pow (2.0, 1.0 / gridStep);
        for (double f = fmin; f <= fTop; f *= step)
        {
            // Rounding outwards takes in at least one bin even where bins are wider than the
            // window. At 5.86 Hz spacing, 100 Hz averages bins 16 to 18 and 10 kHz bins 1694 to
            // 1720. The lower limit of 1 leaves out the bin at 0 Hz.
            const auto lo = clampedIndex (std::floor (f / halfWindow / binHz), 1.0, last);
            const auto hi = clampedIndex (std::ceil (f * halfWindow / binHz), static_cast<double> (lo), last);
            double sum = 0.0;
            for (auto i = lo; i <= hi; ++i)
                sum += power (static_cast<double> (m.magDb[i]));
            curve.freqs.push_back (f);
            curve.levels.push_back (level (sum / static_cast<double> (hi - lo + 1)));
        }
        return curve;
    }

    std::vector<double> smoothOctave (const std::vector<double>& levels, double widthOct)
    {
        const auto count = levels.size();
        std::vector<double> out (count);
        if (count == 0)
            return out;

        // A third of an octave gives 8 points either side, 17 in all; a negative width gives 0 and
        // so no smoothing.
        const auto half = clampedIndex (std::round (widthOct * gridStep * 0.5), 0.0, static_cast<double> (count));
        std::vector<double> powers (count);
        // Converted once up front, since neighbouring windows share most of their points.
        // Averaging power favours the louder points: 0 and 10 dB give 7.4 dB, not 5.
        std::transform (levels.begin(), levels.end(), powers.begin(), power);
        for (size_t i = 0; i < count; ++i)
        {
            const auto from = i > half ? i - half : 0;
            const auto to = std::min (count - 1, i + half);
            double sum = 0.0;
            for (auto j = from; j <= to; ++j)
                sum += powers[j];
            out[i] = level (sum / static_cast<double> (to - from + 1));
        }
        return out;
    }

    // The frequencies must be ascending. A negative sign flips the residual, so dips are tested
    // against a positive threshold: with -1 and 3, a residual of -5 counts as 5 and passes. A sign
    // of 0 is treated as positive.
    std::vector<Deviation> findBroadDeviations (const Curve& curve, const std::vector<double>& residual,
                                                double fmin, double fmax, double threshold, int sign)
    {
        std::vector<Deviation> found;
        const auto count = std::min ({ curve.freqs.size(), curve.levels.size(), residual.size() });
        const double s = sign < 0 ? -1.0 : 1.0;
        size_t i = 0;
        while (i < count)
        {
            const double f = curve.freqs[i];
            if (! (f >= fmin && f <= fmax && s * residual[i] > threshold))
            {
                ++i;
                continue;
            }
            size_t j = i, extreme = i;
            // The first point has just passed these same tests, so j ends above i and the outer
            // loop moves on.
            while (j < count && curve.freqs[j] <= fmax && s * residual[j] > threshold)
            {
                if (s * residual[j] > s * residual[extreme])
                    extreme = j;
                ++j;
            }
            // The value keeps its own sign, so a dip stays negative. 24 points make a width of 0.5
            // octave.
            found.push_back ({ curve.freqs[extreme], residual[extreme], static_cast<double> (j - i) / gridStep });
            i = j;
        }
        return found;
    }

    namespace Rules
    {
        namespace
        {
            // The first deviation that passes and is most extreme in the given direction.
            template <typename Passes>
            bool pick (const std::vector<Deviation>& deviations, double sign, Passes passes, Deviation& chosen)
            {
                // The strict comparison keeps the earlier of two equal values. When nothing
                // passes, chosen is left as it was.
                const Deviation* best = nullptr;
                for (const auto& d : deviations)
                    if (passes (d) && (best == nullptr || sign * d.deltaDb > sign * best->deltaDb))
                        best = &d;
                if (best != nullptr)
                    chosen = *best;
                return best != nullptr;
            }
        }

        bool pickNarrowDip (const std::vector<Deviation>& deviations, Deviation& chosen)
        {
            // Widths come in steps of 1/48 octave, so 16 points (0.333) pass and 17 (0.354) do
            // not.
            return pick (deviations, -1.0, [] (const Deviation& d) { return d.deltaDb < -5.0 && d.widthOct <= 0.34; }, chosen);
        }

        bool pickBroadPeak (const std::vector<Deviation>& deviations, Deviation& chosen)
        {
            return pick (deviations, 1.0, [] (const Deviation& d) { return d.widthOct >= 0.33; }, chosen);
        }

        bool pickBroadDip (const std::vector<Deviation>& deviations, Deviation& chosen)
        {
            // Only the width is tested here and in pickBroadPeak, so the list has to come from a
            // search with the matching sign.
            return pick (deviations, -1.0, [] (const Deviation& d) { return d.widthOct >= 0.5; }, chosen);
        }
    }
}
