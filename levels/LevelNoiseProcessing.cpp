#include "levels/LevelNoiseProcessing.h"

#include <algorithm>
#include <cmath>
#include <limits>

void LevelNoiseProcessing::audioDeviceIOCallbackWithContext (const float* const* inputChannelData, int numInputChannels,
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

    const float* in = nullptr;
    if (numInputChannels > 0)
    {
        const int mic = juce::jlimit (0, numInputChannels - 1, engine.getInputChannel());
        in = inputChannelData[mic];
        if (in != nullptr)
            micMeter.push (in, numSamples);
    }

    integrate (in, numSamples, playing.load() && row >= 0 && block > 0, row, only);
}

void LevelNoiseProcessing::integrate (const float* mic, int numSamples, bool rowPlays, int row, int only) noexcept
{
    const int wanted = wantedReading.load (std::memory_order_relaxed);
    if (wanted != activeReading)
    {
        activeReading = wanted;
        readingSum = 0.0;
        readingCount = 0;
        readingTarget = std::max<std::int64_t> (1, std::llround (readingSeconds * sampleRate.load()));
    }

    const bool finished = activeReading != 0 && readingCount >= readingTarget;

    // Noise of another row, on another output or none at all is not what the reading measures: it
    // starts again once the new noise has settled. A finished reading stays as it is.
    if (! rowPlays || row != heardRow || only != heardOutput)
    {
        heardSamples = 0;
        if (! finished)
        {
            readingSum = 0.0;
            readingCount = 0;
        }
    }

    heardRow = rowPlays ? row : -1;
    heardOutput = only;
    const auto heardBefore = heardSamples;
    if (rowPlays)
        heardSamples += numSamples;

    const auto live = std::llround (liveSeconds * sampleRate.load());
    meterSource.store (rowPlays && heardSamples >= live ? sourceKey (row, only) : -1, std::memory_order_relaxed);

    if (activeReading == 0 || finished)
        return;

    if (rowPlays && mic != nullptr)
    {
        const auto settle = std::llround (settleSeconds * sampleRate.load());
        const auto first = static_cast<int> (std::clamp<std::int64_t> (settle - heardBefore, 0, numSamples));
        const auto last = static_cast<int> (std::min<std::int64_t> (numSamples, first + (readingTarget - readingCount)));

        for (int i = first; i < last; ++i)
        {
            // Counted as the meter counts it (LevelMeter::push): a non-finite sample is silence, a
            // finite one at most +24 dBFS.
            const float x = mic[i];
            const auto v = std::isfinite (x) ? static_cast<double> (std::clamp (x, -LevelMeter::maxMagnitude, LevelMeter::maxMagnitude)) : 0.0;
            readingSum += v * v;
        }
        readingCount += std::max (0, last - first);
    }

    readingProgress.store ((static_cast<std::int64_t> (activeReading) << 32) | readingCount, std::memory_order_relaxed);

    if (readingCount >= readingTarget)
    {
        const double mean = readingSum / static_cast<double> (readingCount);
        readingDb.store (static_cast<float> (20.0 * std::log10 (std::sqrt (mean) + 1e-10)), std::memory_order_relaxed);
        doneReading.store (activeReading, std::memory_order_release);
    }
}

//==================================================================================================
void LevelNoiseProcessing::startReading() noexcept
{
    lastReadingId = lastReadingId < std::numeric_limits<int>::max() ? lastReadingId + 1 : 1;
    readingId = lastReadingId;
    wantedReading.store (readingId, std::memory_order_relaxed);
}

void LevelNoiseProcessing::cancelReading() noexcept
{
    readingId = 0;
    wantedReading.store (0, std::memory_order_relaxed);
}

std::optional<float> LevelNoiseProcessing::finishedReading() const noexcept
{
    if (readingId != 0 && doneReading.load (std::memory_order_acquire) == readingId)
        return readingDb.load (std::memory_order_relaxed);
    return std::nullopt;
}

double LevelNoiseProcessing::readingSecondsLeft() const noexcept
{
    if (readingId == 0)
        return 0.0;

    const auto progress = readingProgress.load (std::memory_order_relaxed);
    const auto samples = (progress >> 32) == readingId ? (progress & 0xffffffff) : 0;
    return std::max (0.0, readingSeconds - static_cast<double> (samples) / sampleRate.load());
}

void LevelNoiseProcessing::audioDeviceAboutToStart (juce::AudioIODevice* device)
{
    const double rate = device != nullptr ? device->getCurrentSampleRate() : 0.0;
    if (rate > 0.0)
        sampleRate.store (rate);

    micMeter.reset (std::max (1, static_cast<int> (sampleRate.load() * meterSeconds)));

    // A reading under way starts again with the first block, at this rate and after this device's
    // round trip.
    activeReading = 0;
    heardSamples = 0;
    heardRow = -1;
    meterSource.store (-1, std::memory_order_relaxed);

    // The engine is the device's first callback, so it has prepared for this start already.
    const int deviceBlock = device != nullptr ? device->getCurrentBufferSizeSamples() : 0;
    const int size = std::max ({ engine.getPreparedBlockSize(), deviceBlock, 1024 });

    if (static_cast<int> (noiseBuffer.size()) < size)
        noiseBuffer.assign (static_cast<size_t> (size), 0.0f);
}
