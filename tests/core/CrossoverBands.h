#pragma once

#include "core/CrossoverModel.h"

// Crossover bands for the tests of the crossover model and of the target deviation.
namespace crossovertest
{
    constexpr int lr = static_cast<int> (XoverType::linkwitzRiley);

    inline ChannelTarget::Band makeBand (float hpHz, float lpHz, int hpSlope = 24, int lpSlope = 24, int hpType = lr,
                                         int lpType = lr)
    {
        ChannelTarget::Band b;
        b.hpHz = hpHz;
        b.lpHz = lpHz;
        b.hpSlope = hpSlope;
        b.lpSlope = lpSlope;
        b.hpType = hpType;
        b.lpType = lpType;
        return b;
    }
}
