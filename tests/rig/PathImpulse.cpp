/*
 * Renders a path's impulse response by reducing a copy of the car to that one path and running a
 * newly built model over a single block.
 */
#include "tests/rig/PathImpulse.h"

#include <stdexcept>

namespace rig
{
    std::vector<float> pathImpulseResponse (const CarConfig& car, std::size_t pathIndex, double sampleRate, int length)
    {
        if (pathIndex >= car.paths.size() || length <= 0)
            throw std::invalid_argument ("no such path, or no length");

        CarConfig alone = car;
        alone.paths = { car.paths[pathIndex] };
        // An amplitude of 1e-15, far below what a float can resolve beside the unit impulse.
        alone.noiseDbfs = -300.0;
        alone.secondInput = SecondInput::none;
        alone.calibrator.enabled = false;

        CarModel model (alone, sampleRate);
        const auto n = static_cast<std::size_t> (length);
        std::vector<std::vector<float>> outputs (static_cast<std::size_t> (model.getNumOutputs()), std::vector<float> (n, 0.0f));
        const auto output = static_cast<std::size_t> (alone.paths.front().output);
        // An output the model lacks gets no impulse instead of a write out of bounds; a negative
        // one becomes a huge index and is caught too.
        if (output < outputs.size())
            outputs[output][0] = 1.0f;

        std::vector<const float*> outPointers;
        for (const auto& o : outputs)
            outPointers.push_back (o.data());

        std::vector<float> microphone (n, 0.0f);
        // The second input is switched off above, so it gets no buffer.
        float* inPointers[CarModel::numInputs] { microphone.data(), nullptr };
        model.process (outPointers.data(), inPointers, length);
        return microphone;
    }
}
