#pragma once

#include "tests/rig/CarModel.h"

#include <cstddef>
#include <vector>

namespace rig
{
    // The truth of a path: what the car makes of a unit impulse on that path's output, as the
    // microphone (input 1) receives it, with that path alone (no other path, noise or calibrator).
    // `length` samples from the impulse on. Throws as CarModel does for a car that cannot be built.
    std::vector<float> pathImpulseResponse (const CarConfig& car, std::size_t pathIndex, double sampleRate, int length);
}
