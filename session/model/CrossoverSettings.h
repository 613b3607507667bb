#pragma once

#include "core/CrossoverModel.h"
#include "core/FilterSections.h"

#include <juce_core/juce_core.h>

#include <map>
#include <vector>

// The crossover and parametric settings of one channel. A corner of 0 or less switches that filter
// off; slopes are in dB/oct (6 to 48), types are XoverType values.
struct XoverSettings
{
    float hpfHz = 0.0f;
    int hpfSlope = 24;
    int hpfType = static_cast<int> (XoverType::linkwitzRiley);
    float lpfHz = 0.0f;
    int lpfSlope = 24;
    int lpfType = static_cast<int> (XoverType::linkwitzRiley);
    std::vector<PeqBand> peq; // in the order the user added them
};

using XoverSettingsMap = std::map<juce::String, XoverSettings>;
