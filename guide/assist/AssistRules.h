#pragma once

#include "guide/assist/Assist.h"

#include <functional>
#include <utility>
#include <vector>

// The rule table's two halves, and the choices the response rules make among a curve's stretches,
// apart so that their thresholds can be checked on chosen stretches.
namespace Assist::Rules
{
    using Body = std::function<void (const AutoFlow::Context&, const ChannelCatalogue&, std::vector<Item>&)>;
    using Entry = std::pair<const char*, Body>;

    // Rules 1 to 16: setup, measurement quality and arrival times.
    void addSetupRules (std::vector<Entry>& table);

    // Rules 17 to 27: crossover polarity, response, room acoustics and distortion.
    void addResponseRules (std::vector<Entry>& table);

    // The deepest dip below -5 dB at most 0.34 octave wide (rule 18); the highest peak at least
    // 0.33 octave wide (rule 19); the deepest dip at least 0.5 octave wide (rule 20). The first wins
    // among equal values; false when none qualifies.
    bool pickNarrowDip (const std::vector<Deviation>& deviations, Deviation& chosen);
    bool pickBroadPeak (const std::vector<Deviation>& deviations, Deviation& chosen);
    bool pickBroadDip (const std::vector<Deviation>& deviations, Deviation& chosen);
}
