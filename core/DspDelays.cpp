#include "core/DspDelays.h"

#include <cmath>

namespace DspDelays
{
    Reference furthestOf (const std::vector<Arrival>& records) noexcept
    {
        Reference reference;

        for (std::size_t i = 0; i < records.size(); ++i)
        {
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

        for (const auto& record : records)
            delays.push_back (record.counts ? reference.arrivalMs - static_cast<double> (record.ms) : 0.0);

        return delays;
    }

    std::vector<double> delaysToAdd (const std::vector<Arrival>& records)
    {
        return delaysToAdd (records, furthestOf (records));
    }
}
