/*
 * Pairs each channel's baseline take with its current one and scores both against a target curve.
 * buildRows is the main path: it joins takes by id, resamples their spectra onto one logarithmic
 * grid, finds the band in which the reference side plays, then shifts each side to the target and
 * notes its remaining error. The text and tone functions read finished rows and change nothing. No
 * state is kept between calls.
 */
#include "timealign/sweep/CompareAnalysis.h"

#include "core/LevelText.h"
#include "core/TargetMatch.h"
#include "core/Utf8.h"

#include <algorithm>
#include <cmath>

namespace CompareAnalysis
{
    namespace
    {
        constexpr double gridStartHz = 20.0;
        constexpr double gridEndHz = 20000.0;

        // Reads the level at hz from evenly spaced bins: a power mean over a twelfth of an octave
        // to each side, or a straight line between two bins where the window holds too few. At
        // 1000 Hz the window runs from about 944 to 1059 Hz. It needs a spectrum that is not empty
        // and a binHz above zero; responseFromMagnitude turns away spectra of three bins or fewer
        // before calling it.
        float levelAt (const std::vector<float>& magDb, double binHz, double hz)
        {
            const auto n = magDb.size();
            const auto lowEdge = hz * std::exp2 (-1.0 / 12.0);
            const auto highEdge = hz * std::exp2 (1.0 / 12.0);

            // Bins of the sixth of an octave around hz, as a power mean. Near the bottom of the grid
            // the bins are wider than the window, so fewer than two fall inside.
            auto first = static_cast<size_t> (std::max (0.0, std::ceil (lowEdge / binHz)));
            // The division above can round to a neighbouring bin, so these two loops settle first
            // on the lowest bin that passes the same multiplied comparison as the sum below.
            while (first > 0 && static_cast<double> (first - 1) * binHz >= lowEdge)
                --first;
            while (first < n && static_cast<double> (first) * binHz < lowEdge)
                ++first;

            double power = 0.0;
            size_t count = 0;

            for (auto k = first; k < n && static_cast<double> (k) * binHz <= highEdge; ++k)
            {
                // Levels are averaged as power, not as decibels: bins at 0 and -20 dB give about
                // -3 dB, where a mean of the decibel values would give -10.
                power += std::pow (10.0, static_cast<double> (magDb[k]) / 10.0);
                ++count;
            }

            // The lower limit of 1e-30 keeps the logarithm away from zero and stops the result at
            // -300 dB.
            if (count >= 2)
                return static_cast<float> (10.0 * std::log10 (std::max (power / static_cast<double> (count), 1e-30)));

            if (hz <= 0.0)
                return magDb.front();

            // At or above the last bin there is no upper neighbour to interpolate with, so the
            // last level is held.
            if (hz >= static_cast<double> (n - 1) * binHz)
                return magDb.back();

            // With bins 5.86 Hz apart, 20 Hz lies at 3.41 bins, so above is 4, below is 3 and t is
            // 0.41. The clamp keeps both indices inside the spectrum.
            auto above = static_cast<size_t> (std::ceil (hz / binHz));
            above = std::clamp<size_t> (above, 1, n - 1);
            const auto below = above - 1;
            const auto fBelow = static_cast<double> (below) * binHz;
            const auto t = (hz - fBelow) / binHz;

            return static_cast<float> (static_cast<double> (magDb[below])
                                       + t * static_cast<double> (magDb[above] - magDb[below]));
        }

        void align (Band band, const std::vector<float>& freqsHz, std::vector<float>& curveDb, float& errorDb,
                    const std::vector<float>& targetFreqs, const std::vector<float>& targetDb)
        {
            // Without a curve or a usable band, both the curve and errorDb keep the values they
            // came with.
            if (curveDb.empty() || ! band.isUsable())
                return;

            errorDb = alignToTarget (band, freqsHz, curveDb, targetFreqs, targetDb);
        }
    }

    std::vector<Take> takesFrom (const std::vector<Session::Measurement>& records)
    {
        std::vector<Take> takes;
        takes.reserve (records.size());

        // The braces fill Take by position, so this order must follow the order in which its
        // members are declared.
        for (const auto& m : records)
            takes.push_back ({ m.id, m.name, m.colour, m.magDb, m.sampleRate, m.delayMs, m.polarityPositive, m.latencyMs });

        return takes;
    }

    void responseFromMagnitude (const Take& take, std::vector<float>& freqsHz, std::vector<float>& db)
    {
        freqsHz.clear();
        db.clear();

        const auto n = take.magDb.size();
        // Both outputs are already cleared here, so a spectrum this short yields an empty curve,
        // which buildRows and findBand read as nothing to score.
        if (n <= 3)
            return;

        // The bins run evenly from 0 Hz to half the sample rate, with the last one exactly there:
        // 4097 bins at 48 kHz are 24000 / 4096 = 5.86 Hz apart.
        const auto binHz = take.sampleRate * 0.5 / static_cast<double> (std::max<size_t> (1, n - 1));
        const auto step = std::exp2 (1.0 / 48.0);

        freqsHz.reserve (gridPoints);
        db.reserve (gridPoints);

        // Steps of a 48th of an octave from 20 Hz give 479 points, the last near 19.9 kHz. The
        // grid does not depend on the take, so curves from takes with different rates or bin
        // counts can be compared point by point.
        for (double hz = gridStartHz; hz <= gridEndHz; hz *= step)
        {
            freqsHz.push_back (static_cast<float> (hz));
            db.push_back (levelAt (take.magDb, binHz, hz));
        }
    }

    Row& findOrAddRow (std::vector<Row>& rows, const Take& take)
    {
        // The returned reference points into rows and holds until another row is added. Name and
        // colour come from the take that creates the row; a later take with the same id does not
        // change them.
        for (auto& row : rows)
            if (row.id == take.id)
                return row;

        Row row;
        row.id = take.id;
        row.name = take.name;
        row.colour = take.colour;
        rows.push_back (std::move (row));
        return rows.back();
    }

    Band findBand (const std::vector<float>& freqsHz, const std::vector<float>& curveDb)
    {
        if (curveDb.empty() || freqsHz.size() != curveDb.size())
            return {};

        // The band reaches from the first to the last point that lies no more than bandDropDb
        // below the peak. Both scans work inwards from the ends, so a deep dip in the middle does
        // not split it. The first loop needs no bounds check as long as bandDropDb is not
        // negative, because it stops at the peak at the latest.
        const auto floor = *std::max_element (curveDb.begin(), curveDb.end()) - bandDropDb;

        size_t first = 0;
        while (curveDb[first] < floor)
            ++first;

        auto last = curveDb.size() - 1;
        while (last > first && curveDb[last] < floor)
            --last;

        // Clipping to the fixed limits can leave the low end above the high end, so align asks
        // isUsable before it scores anything.
        return { std::max (freqsHz[first], bandLowestHz), std::min (freqsHz[last], bandHighestHz) };
    }

    float alignToTarget (Band band, const std::vector<float>& freqsHz, std::vector<float>& curveDb,
                         const std::vector<float>& targetFreqs, const std::vector<float>& targetDb)
    {
        const auto result = measureTargetError (freqsHz, curveDb, targetFreqs, targetDb, band.loHz, band.hiHz);

        // The offset is measured over the band but taken off the whole curve, so its shape is kept
        // outside the band too.
        for (auto& v : curveDb)
            v -= result.offsetDb;

        return result.rmsDb;
    }

    std::vector<Row> buildRows (const std::vector<Take>& baseline, const std::vector<Take>& current,
                                const std::vector<float>& targetFreqs, const std::vector<float>& targetDb)
    {
        std::vector<Row> rows;

        // Current takes go first, so they set the order of the rows and supply name and colour;
        // channels found only in the baseline follow at the end.
        for (const auto& take : current)
        {
            auto& row = findOrAddRow (rows, take);
            row.hasAfter = true;
            row.afterDelayMs = take.delayMs;
            row.afterPolarityPositive = take.polarityPositive;
            row.afterLatencyMs = take.latencyMs;
            responseFromMagnitude (take, row.freqsHz, row.afterDb);
        }

        for (const auto& take : baseline)
        {
            auto& row = findOrAddRow (rows, take);
            row.hasBefore = true;
            row.beforeDelayMs = take.delayMs;
            row.beforePolarityPositive = take.polarityPositive;
            row.beforeLatencyMs = take.latencyMs;

            // The baseline's frequencies go into a local list, as the row may already have one
            // from its current take. Both lists come from the same grid, so one per row is enough.
            std::vector<float> freqs;
            responseFromMagnitude (take, freqs, row.beforeDb);
            if (row.freqsHz.empty())
                row.freqsHz = std::move (freqs);
        }

        // Scoring waits until both lists are in, because the band comes from the baseline whenever
        // there is one.
        for (auto& row : rows)
        {
            // Both sides are scored over the baseline's band, so an improvement is not a band that moved.
            const auto& reference = row.hasBefore ? row.beforeDb : row.afterDb;
            if (reference.empty())
                continue;

            // Found before either side is shifted, then used for both, since align changes the
            // curves in place.
            const auto band = findBand (row.freqsHz, reference);

            if (row.hasBefore)
                align (band, row.freqsHz, row.beforeDb, row.beforeErrorDb, targetFreqs, targetDb);
            if (row.hasAfter)
                align (band, row.freqsHz, row.afterDb, row.afterErrorDb, targetFreqs, targetDb);
        }

        return rows;
    }

    //==============================================================================================
    juce::String formatOptional (bool present, float value, int decimals)
    {
        if (! present)
            return "-";

        return LevelText::fixed (static_cast<double> (value), decimals, LevelText::NegativeZero::keepMinus);
    }

    juce::String errorLine (const Row& row)
    {
        return formatOptional (row.hasBefore, row.beforeErrorDb, 1) + u8 (" → ")
             + formatOptional (row.hasAfter, row.afterErrorDb, 1) + " dB";
    }

    Tone errorTone (const Row& row)
    {
        if (! row.hasBefore || ! row.hasAfter)
            return Tone::plain;

        // The errors are floats: a change that reads exactly 0.3 dB must not tip either way on the
        // last bit of its representation.
        constexpr double slack = 1e-4;
        constexpr auto threshold = static_cast<double> (errorChangeDb) + slack;
        // Negative means the error became smaller. With a limit of 0.3 dB, going from 2.0 to 1.6
        // is good, 2.0 to 1.7 stays plain and 2.0 to 2.4 is a warning.
        const auto change = static_cast<double> (row.afterErrorDb) - static_cast<double> (row.beforeErrorDb);

        if (change < -threshold)
            return Tone::good;
        if (change > threshold)
            return Tone::warning;
        return Tone::plain;
    }

    bool polarityChanged (const Row& row)
    {
        return row.hasBefore && row.hasAfter && row.beforePolarityPositive != row.afterPolarityPositive;
    }

    bool onlyCalibrationChanged (const Row& row)
    {
        // Without a latency on both sides there is nothing to compare, so the answer is no.
        if (! row.hasBefore || ! row.hasAfter || ! row.beforeLatencyMs.has_value() || ! row.afterLatencyMs.has_value())
            return false;

        const auto before = static_cast<double> (*row.beforeLatencyMs);
        const auto after = static_cast<double> (*row.afterLatencyMs);
        // Delay plus latency gives the arrival before the loopback correction. A delay of 5 ms
        // with a latency of 2 and one of 4 with a latency of 3 both arrive at 7 ms: the correction
        // moved, not the speaker's sound.
        const auto arrivalBefore = static_cast<double> (row.beforeDelayMs) + before;
        const auto arrivalAfter = static_cast<double> (row.afterDelayMs) + after;

        return std::abs (after - before) >= static_cast<double> (arrivalSameMs)
            && std::abs (arrivalAfter - arrivalBefore) < static_cast<double> (arrivalSameMs);
    }

    juce::String delayLine (const Row& row)
    {
        auto text = formatOptional (row.hasBefore, row.beforeDelayMs, 2) + u8 (" → ")
                  + formatOptional (row.hasAfter, row.afterDelayMs, 2) + " ms";

        // The two notes are independent, so one line can carry both.
        if (polarityChanged (row))
            text << u8 (" · 극성 바뀜");
        if (onlyCalibrationChanged (row))
            text << u8 (" · 루프백 보정만 바뀜");

        return text;
    }

    Tone delayTone (const Row& row)
    {
        // Uses the same two tests that add notes in delayLine, so the tone and the text agree.
        return polarityChanged (row) || onlyCalibrationChanged (row) ? Tone::notice : Tone::plain;
    }

    juce::String summary (const std::vector<Row>& rows)
    {
        if (rows.empty())
            return u8 ("타임 얼라인먼트에서 측정하면, 각 채널의 첫 측정이 '보정 전'으로 저장됩니다.");

        // Counts rows that have a take on both sides, whether or not their curves could be scored.
        const auto comparable = std::count_if (rows.begin(), rows.end(), [] (const Row& r) { return r.hasBefore && r.hasAfter; });
        return juce::String (static_cast<int> (comparable)) + u8 ("개 채널 비교 가능 · 보정 후 다시 측정하면 '보정 후'가 갱신됩니다");
    }
}
