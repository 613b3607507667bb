#include "core/EqFit.h"

#include "core/EqFitSolver.h"
#include "core/FilterSections.h"
#include "core/OutputFilters.h"
#include "core/TargetMatch.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

namespace
{
    constexpr std::size_t bandCount = static_cast<std::size_t> (numGraphicEqBands);

    // lowHz, lowHz 2^(1/24), ... while f <= highHz x 1.0001. Each point is computed from its index so
    // that no rounding accumulates along the grid. Empty for a range that cannot be stepped.
    std::vector<double> fitGrid (float lowHz, float highHz)
    {
        std::vector<double> grid;
        const auto lo = static_cast<double> (lowHz);
        const auto limit = static_cast<double> (highHz) * 1.0001;

        if (! (lo > 0.0) || ! std::isfinite (lo) || ! std::isfinite (limit))
            return grid;

        for (int j = 0;; ++j)
        {
            const auto f = lo * std::exp2 (static_cast<double> (j) / 24.0);

            if (! (f <= limit))
                break;

            grid.push_back (f);
        }

        return grid;
    }

    double weightedRms (const std::vector<double>& x, const std::vector<double>& w)
    {
        auto sum = 0.0;
        std::size_t count = 0;

        for (std::size_t j = 0; j < x.size(); ++j)
        {
            if (w[j] > 0.0)
            {
                sum += x[j] * x[j];
                ++count;
            }
        }

        return count == 0 ? 0.0 : std::sqrt (sum / static_cast<double> (count));
    }

    // Sum of the 31 band responses at the grid points.
    std::vector<double> eqResponse (const GraphicEqGains& gainsDb, double sampleRate,
                                    const std::vector<EqFit::UnitCirclePoint>& points)
    {
        std::vector<double> sum (points.size(), 0.0), band;

        for (std::size_t k = 0; k < bandCount; ++k)
        {
            EqFit::bandResponse (k, gainsDb[k], sampleRate, points, band);

            for (std::size_t j = 0; j < points.size(); ++j)
                sum[j] += band[j];
        }

        return sum;
    }

    // The loudspeaker's playing range [s, e] and the range without its roll-off slopes [sTrim, eTrim],
    // from the bare system's deviation D.
    struct PlayingRange
    {
        std::size_t s = 0, e = 0, sTrim = 0, eTrim = 0;
    };

    PlayingRange findPlayingRange (const std::vector<double>& bare)
    {
        const auto n = bare.size();
        auto sorted = bare;
        std::sort (sorted.begin(), sorted.end());
        const auto p75 = sorted[static_cast<std::size_t> (0.75 * static_cast<double> (n - 1))];

        // Within 12 dB of the upper quartile; short interior gaps (narrow cancellations) do not split
        // the range.
        std::vector<bool> inRange (n);

        for (std::size_t j = 0; j < n; ++j)
            inRange[j] = bare[j] > p75 - 12.0;

        for (std::size_t j = 0; j < n;)
        {
            if (inRange[j])
            {
                ++j;
                continue;
            }

            const auto gapStart = j;

            while (j < n && ! inRange[j])
                ++j;

            if (gapStart > 0 && j < n && j - gapStart < 8)
                std::fill (inRange.begin() + static_cast<std::ptrdiff_t> (gapStart), inRange.begin() + static_cast<std::ptrdiff_t> (j), true);
        }

        // The longest run (the first of equal ones); the whole grid when nothing is in range.
        PlayingRange range;
        range.e = n - 1;
        std::size_t bestLength = 0;

        for (std::size_t j = 0; j < n;)
        {
            if (! inRange[j])
            {
                ++j;
                continue;
            }

            const auto runStart = j;

            while (j < n && inRange[j])
                ++j;

            if (j - runStart > bestLength)
            {
                bestLength = j - runStart;
                range.s = runStart;
                range.e = j - 1;
            }
        }

        // Boosting on the roll-off slopes would only push the loudspeaker beyond what it can play.
        range.sTrim = range.s;
        range.eTrim = range.e;

        if (range.s < range.e)
        {
            while (range.sTrim < range.e && bare[range.sTrim] < p75 - 6.0)
                ++range.sTrim;

            while (range.eTrim > range.sTrim && bare[range.eTrim] < p75 - 6.0)
                --range.eTrim;
        }

        return range;
    }

    // The median deviation over the trimmed range, from the midrange (where a car's response is most
    // reliable) when it holds enough points. The upper median for an even count.
    float levelOffset (const std::vector<double>& bare, const std::vector<double>& grid, const PlayingRange& range)
    {
        std::vector<double> values;

        for (auto j = range.sTrim; j <= range.eTrim; ++j)
            if (grid[j] >= 200.0 && grid[j] <= 4000.0)
                values.push_back (bare[j]);

        if (values.size() < 12)
            values.assign (bare.begin() + static_cast<std::ptrdiff_t> (range.sTrim),
                           bare.begin() + static_cast<std::ptrdiff_t> (range.eTrim) + 1);

        std::sort (values.begin(), values.end());
        return static_cast<float> (values[values.size() / 2]);
    }

    // Narrow deep dips are cancellations: boosting into them wastes amplifier power and barely moves
    // the response. Each one found is listed; it and two points either side leave the fit (weight 0)
    // and are marked, so that no band near them boosts.
    std::vector<bool> findDips (const std::vector<double>& grid, const std::vector<double>& fineDeviation,
                                std::vector<double>& weights, std::vector<EqFitResult::Dip>& dips)
    {
        const auto n = grid.size();
        std::vector<bool> marked (n, false);

        for (std::size_t j = 0; j < n;)
        {
            if (! (fineDeviation[j] <= -6.0 && weights[j] > 0.0))
            {
                ++j;
                continue;
            }

            const auto a = j;
            auto deepest = j;

            while (j < n && fineDeviation[j] <= -6.0)
            {
                if (fineDeviation[j] < fineDeviation[deepest])
                    deepest = j;

                ++j;
            }

            const auto b = j;
            const auto width = std::log2 (grid[b - 1] / grid[a]) + 1.0 / 24.0;

            // A dip that touches either end of the grid may be the edge of the range, not a notch.
            if (width < 1.0 / 3.0 && a > 0 && b < n)
            {
                dips.push_back ({ static_cast<float> (grid[deepest]), static_cast<float> (-fineDeviation[deepest]),
                                  static_cast<float> (width) });

                for (auto p = a >= 2 ? a - 2 : 0; p < std::min (b + 2, n); ++p)
                {
                    weights[p] = 0.0;
                    marked[p] = true;
                }
            }
        }

        return marked;
    }

    // Cut and boost limits of every ISO band, and the bands left out of the fit.
    void setBandLimits (EqGainSolverState& state, const EQFitSettings& settings, const EqFitResult& result,
                        const PlayingRange& range, const std::vector<bool>& nearDip)
    {
        const auto& grid = state.freqsHz;
        const auto thirdOctave = std::exp2 (1.0 / 3.0);
        const auto sixthOctave = std::exp2 (1.0 / 6.0);
        const auto maxCut = std::max (0.0, static_cast<double> (settings.maxCutDb));
        const auto maxBoost = std::max (0.0, static_cast<double> (settings.maxBoostDb));
        const auto& centres = isoThirdOctaveCentres();

        for (std::size_t k = 0; k < bandCount; ++k)
        {
            const auto c = static_cast<double> (centres[k]);
            state.lower[k] = -maxCut;

            auto boost = maxBoost;

            if (c < grid[range.sTrim] * thirdOctave || c > grid[range.eTrim] / thirdOctave)
                boost = 0.0;

            for (std::size_t p = 0; p < grid.size() && boost > 0.0; ++p)
                if (nearDip[p] && std::abs (std::log2 (grid[p] / c)) < 1.0 / 6.0)
                    boost = 0.0;

            state.upper[k] = boost;
            state.excluded[k] = c < static_cast<double> (settings.lowHz) / sixthOctave
                             || c > static_cast<double> (settings.highHz) * sixthOctave
                             || c < static_cast<double> (result.fromHz) / sixthOctave
                             || c > static_cast<double> (result.toHz) * sixthOctave;
        }
    }

    // Drops corrections too small to be worth a DSP band, then the weakest band, until no more than
    // the allowed number remain, refitting the others after every change. Returns the bands in use.
    int pruneBands (EqGainSolverState& state, const EQFitSettings& settings)
    {
        const auto minCorrection = static_cast<double> (settings.minCorrectionDb);
        const auto allowedBands = std::max (0, settings.bandCount);

        for (;;)
        {
            auto droppedSmall = false;
            auto weakest = bandCount;
            auto used = 0;

            for (std::size_t k = 0; k < bandCount; ++k)
            {
                const auto magnitude = std::abs (state.gains[k]);

                if (state.excluded[k] || magnitude < static_cast<double> (peakingUnityThresholdDb))
                    continue;

                if (magnitude < minCorrection)
                {
                    state.excluded[k] = true;
                    droppedSmall = true;
                    continue;
                }

                ++used;

                if (weakest == bandCount || magnitude < std::abs (state.gains[weakest]))
                    weakest = k;
            }

            if (! droppedSmall)
            {
                if (used <= allowedBands)
                    return used;

                state.excluded[weakest] = true;
            }

            for (std::size_t k = 0; k < bandCount; ++k)
                if (state.excluded[k])
                    state.gains[k] = 0.0;

            refineEqGains (state);
        }
    }

    float roundToTenth (double gainDb) noexcept
    {
        const auto rounded = std::round (gainDb * 10.0) / 10.0;
        return rounded == 0.0 ? 0.0f : static_cast<float> (rounded); // no -0.0 in a table the user reads
    }
}

//==================================================================================================

EqFitResult fitEqToTarget (const std::vector<float>& measuredHz, const std::vector<float>& measuredDb,
                           const std::vector<float>& targetHz, const std::vector<float>& targetDb,
                           const EQFitSettings& settings, const GraphicEqGains* previousGainsDb)
{
    EqFitResult result;

    if (measuredHz.size() < 4 || measuredHz.size() != measuredDb.size())
        return result;

    auto grid = fitGrid (settings.lowHz, settings.highHz);
    const auto n = grid.size();

    if (n < 8)
        return result;

    // A rate the engine could not have reported falls back to the one it runs at without one.
    const auto fs = settings.sampleRate > 0.0 && std::isfinite (settings.sampleRate) ? settings.sampleRate
                                                                                      : OutputFilters::defaultSampleRate;
    const auto points = EqFit::unitCirclePoints (grid, fs);

    // The curves on the grid: the measurement over +-1/12 and +-1/48 octave, the target, the
    // previous EQ, and the deviation of the bare system (the measurement without the previous EQ).
    // A measured curve may hold one point per FFT bin: its reader takes each point's power once per
    // fit rather than once per band that contains it.
    CurveReader measured (measuredHz, measuredDb);
    const CurveReader target (targetHz, targetDb);
    const auto previous = previousGainsDb != nullptr ? eqResponse (*previousGainsDb, fs, points) : std::vector<double> (n, 0.0);
    std::vector<double> wide (n), fine (n), targetOnGrid (n), bare (n);

    for (std::size_t j = 0; j < n; ++j)
    {
        // Levels are read at single-precision frequencies, as the curves themselves are stored.
        const auto f = static_cast<double> (static_cast<float> (grid[j]));
        wide[j] = measured.averageLevelInBand (f, 1.0 / 12.0);
        fine[j] = measured.averageLevelInBand (f, 1.0 / 48.0);
        targetOnGrid[j] = target.levelAt (f);
        bare[j] = wide[j] - previous[j] - targetOnGrid[j];
    }

    const auto range = findPlayingRange (bare);
    result.fromHz = static_cast<float> (grid[range.s]);
    result.toHz = static_cast<float> (grid[range.e]);
    result.levelOffsetDb = levelOffset (bare, grid, range);

    // Deviations as measured (the previous EQ in place), level removed.
    const auto offset = static_cast<double> (result.levelOffsetDb);
    std::vector<double> weights (n, 0.0), deviation (n), fineDeviation (n);

    for (std::size_t j = 0; j < n; ++j)
    {
        weights[j] = (j >= range.s && j <= range.e) ? 1.0 : 0.0;
        deviation[j] = wide[j] - offset - targetOnGrid[j];
        fineDeviation[j] = fine[j] - offset - targetOnGrid[j];
    }

    const auto nearDip = findDips (grid, fineDeviation, weights, result.dips);
    result.errorBeforeDb = static_cast<float> (weightedRms (deviation, weights));

    // The EQ response wanted: the previous EQ minus what is still wrong with it in place.
    std::vector<double> desired (n);

    for (std::size_t j = 0; j < n; ++j)
        desired[j] = previous[j] - deviation[j];

    EqGainSolverState state;
    state.sampleRate = fs;
    state.desiredDb = std::move (desired);
    state.freqsHz = std::move (grid);
    state.weights = std::move (weights);
    setBandLimits (state, settings, result, range, nearDip);

    for (std::size_t k = 0; k < bandCount; ++k)
    {
        const auto start = previousGainsDb != nullptr ? static_cast<double> ((*previousGainsDb)[k]) : 0.0;
        state.gains[k] = state.excluded[k] ? 0.0 : std::clamp (start, state.lower[k], state.upper[k]);
    }

    refineEqGains (state);
    result.bandsUsed = pruneBands (state, settings);

    for (std::size_t k = 0; k < bandCount; ++k)
        if (state.pinned[k] && state.upper[k] > 0.0 && state.gains[k] >= state.upper[k] - 0.001)
            result.boostLimited = true;

    // The DSP takes 0.1 dB steps: the prediction is made with exactly the gains the user will enter.
    for (std::size_t k = 0; k < bandCount; ++k)
        result.gainsDb[k] = roundToTenth (state.gains[k]);

    auto after = eqResponse (result.gainsDb, fs, points);

    for (std::size_t j = 0; j < n; ++j)
        after[j] += deviation[j] - previous[j];

    result.errorAfterDb = static_cast<float> (weightedRms (after, state.weights));
    return result;
}
