/*
 * Reduces a set of arrivals to the latest participating one, subtracts each participating arrival
 * from it to get the delays, and separately turns one arrival into a distance once its latency
 * matches the calibration. No state is kept between calls, so a reference passed in must come from
 * the same records for the delays to be non-negative.
 */
#include "core/DspDelays.h"

#include <cmath>

namespace DspDelays
{
    Reference furthestOf (const std::vector<Arrival>& records) noexcept
    {
        Reference reference;

        for (std::size_t i = 0; i < records.size(); ++i)
        {
            // The first participating number is taken whatever its size, even below noArrivalMs;
            // only later ones are compared with arrivalMs.
            const auto ms = static_cast<double> (records[i].ms);

            // Strictly later, so the first of equals stays; a NaN compares false and never wins.
            if (records[i].counts && (reference.index ? ms > reference.arrivalMs : ! std::isnan (ms)))
            {
                reference.index = i;
                reference.arrivalMs = ms;
            }
        }

        return reference;
    }

    std::vector<double> delaysToAdd (const std::vector<Arrival>& records, const Reference& reference)
    {
        std::vector<double> delays;
        delays.reserve (records.size());

        // A participating NaN arrival yields a NaN delay, not 0.
        for (const auto& record : records)
            delays.push_back (record.counts ? reference.arrivalMs - static_cast<double> (record.ms) : 0.0);

        return delays;
    }

    std::vector<double> delaysToAdd (const std::vector<Arrival>& records)
    {
        return delaysToAdd (records, furthestOf (records));
    }

    Distance distanceOf (double arrivalMs, std::optional<float> latencyTakenOffMs,
                         std::optional<float> calibrationMs) noexcept
    {
        if (! calibrationMs.has_value())
            return {};

        // The negated comparison sends a NaN latency here too. With a calibration of 5.00 ms, 5.04
        // passes and 5.06 does not.
        if (! latencyTakenOffMs.has_value()
            || ! (std::abs (static_cast<double> (*latencyTakenOffMs) - static_cast<double> (*calibrationMs))
                  < static_cast<double> (sameLatencyMs)))
            return { Distance::State::measureAgain, 0.0 };

        // Not a number fails both comparisons.
        if (! (arrivalMs > 0.0 && arrivalMs < longestInCarArrivalMs))
            return {};

        // Arrivals of exactly 0 or 20 ms have already returned none; 10 ms gives 10 x 343 / 1000 =
        // 3.43 m.
        return { Distance::State::metres, metresFor (arrivalMs) };
    }
}
