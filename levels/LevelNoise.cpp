#include "levels/LevelNoise.h"

#include <algorithm>

void LevelNoise::audioDeviceIOCallbackWithContext (const float* const* inputChannelData, int numInputChannels,
                                                   float* const* outputChannelData, int numOutputChannels,
                                                   int numSamples, const juce::AudioIODeviceCallbackContext&)
{
    // The device manager adds every callback's outputs into the device's, so ours start silent.
    for (int c = 0; c < numOutputChannels; ++c)
        if (outputChannelData[c] != nullptr)
            std::fill (outputChannelData[c], outputChannelData[c] + numSamples, 0.0f);

    const int row = playingRow.load();
    const int only = outputIndex.load();
    const auto block = static_cast<int> (noiseBuffer.size());

    // The block is sized to the engine's longest; should a device still hand over a longer one, the
    // noise is made in pieces rather than by growing the block here.
    if (playing.load() && row >= 0 && block > 0)
    {
        for (int done = 0; done < numSamples;)
        {
            const int n = std::min (block, numSamples - done);
            pink.generate (random, noiseBuffer.data(), n, noiseFactor);

            for (int c = 0; c < numOutputChannels; ++c)
                if ((only < 0 || c == only) && outputChannelData[c] != nullptr)
                    std::copy (noiseBuffer.data(), noiseBuffer.data() + n, outputChannelData[c] + done);

            done += n;
        }
    }

    if (numInputChannels > 0)
    {
        const int mic = juce::jlimit (0, numInputChannels - 1, engine.getInputChannel());
        if (const auto* in = inputChannelData[mic])
            micMeter.push (in, numSamples);
    }
}

void LevelNoise::audioDeviceAboutToStart (juce::AudioIODevice* device)
{
    const double rate = device != nullptr ? device->getCurrentSampleRate() : 0.0;
    if (rate > 0.0)
        sampleRate.store (rate);

    micMeter.reset (std::max (1, static_cast<int> (sampleRate.load() * meterSeconds)));

    // The engine is the device's first callback, so it has prepared for this start already.
    const int deviceBlock = device != nullptr ? device->getCurrentBufferSizeSamples() : 0;
    const int size = std::max ({ engine.getPreparedBlockSize(), deviceBlock, 1024 });

    if (static_cast<int> (noiseBuffer.size()) < size)
        noiseBuffer.assign (static_cast<size_t> (size), 0.0f);
}
