/*
 * Clears the device outputs, then copies one pink noise signal to the outputs picked by a bit
 * mask. prepare sizes the scratch block that process works through piece by piece; until it has
 * run, that block is empty and process leaves silence.
 */
#include "tuning/chtarget/ChannelTargetNoise.h"

#include <algorithm>

void ChannelTargetNoise::prepare (double deviceSampleRate, int longestBlock)
{
    sampleRate.store (deviceSampleRate > 0.0 ? deviceSampleRate : 48000.0);
    scratch.assign (static_cast<size_t> (std::max (1, longestBlock)), 0.0f);
    pink = {};
}

void ChannelTargetNoise::process (float* const* outputs, int numOutputs, int numSamples) noexcept
{
    // The device manager adds every callback's outputs into the device's, so ours start silent.
    for (int c = 0; c < numOutputs; ++c)
        if (outputs[c] != nullptr)
            std::fill (outputs[c], outputs[c] + numSamples, 0.0f);

    const auto block = static_cast<int> (scratch.size());
    if (! running.load() || ambientPhase.load() || block == 0)
        return;

    // Unsigned keeps the shift below plain for bit 31; a mask of -1 selects all 32 outputs.
    const auto mask = static_cast<unsigned> (outputMask.load());
    const int channels = std::min (numOutputs, maxOutputs);

    for (int done = 0; done < numSamples;)
    {
        const int n = std::min (block, numSamples - done);
        pink.generate (random, scratch.data(), n, noiseFactor);

        for (int c = 0; c < channels; ++c)
            if (((mask >> c) & 1u) != 0 && outputs[c] != nullptr)
                std::copy (scratch.data(), scratch.data() + n, outputs[c] + done);

        done += n;
    }
}
