#pragma once

#include "core/EqFit.h"

#include <cstddef>
#include <vector>

// Evaluation of the graphic EQ's band sections on a fixed grid of frequencies, shared by the fit and
// its solver. Internal to the EQ fit.

namespace EqFit
{
    // e^-jw and e^-2jw of one frequency, taken once per grid point rather than once per section.
    struct UnitCirclePoint
    {
        double c1 = 1.0, s1 = 0.0, c2 = 1.0, s2 = 0.0;
    };

    // Frequencies above fs/2 are taken at fs/2.
    std::vector<UnitCirclePoint> unitCirclePoints (const std::vector<double>& freqsHz, double sampleRate);

    // peakingBandResponseDb (band, gainDb, f, sampleRate) at every point, into out.
    void bandResponse (std::size_t band, float gainDb, double sampleRate, const std::vector<UnitCirclePoint>& points,
                       std::vector<double>& out);
}
