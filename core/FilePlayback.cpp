#include "core/FilePlayback.h"

#include <algorithm>

// Loops a reader for any request length. juce::AudioFormatReaderSource wraps only once per request,
// so a file shorter than the read-ahead thread's 2048-sample chunks loops with most of each chunk
// left unwritten; short clips are exactly what installers loop.
//
// Only the read-ahead thread reads or moves it (the buffering source does), apart from the
// transport setting position 0 while the object is still being built.
class FilePlayback::LoopingReaderSource final : public juce::PositionableAudioSource
{
public:
    explicit LoopingReaderSource (std::unique_ptr<juce::AudioFormatReader> readerToUse)
        : reader (std::move (readerToUse)), length (juce::jmax (juce::int64 { 0 }, reader->lengthInSamples))
    {
    }

    void prepareToPlay (int, double) override {}
    void releaseResources() override {}

    void getNextAudioBlock (const juce::AudioSourceChannelInfo& info) override
    {
        if (length <= 0)
        {
            info.clearActiveBufferRegion();
            return;
        }

        int done = 0;

        while (done < info.numSamples)
        {
            const auto count = static_cast<int> (std::min (static_cast<juce::int64> (info.numSamples - done), length - position));
            reader->read (info.buffer, info.startSample + done, count, position, true, true);
            done += count;
            position = (position + count) % length;
        }
    }

    void setNextReadPosition (juce::int64 newPosition) override
    {
        position = length > 0 ? ((newPosition % length) + length) % length : 0;
    }

    juce::int64 getNextReadPosition() const override { return position; }
    juce::int64 getTotalLength() const override { return length; }
    bool isLooping() const override { return true; }
    void setLooping (bool) override {}

private:
    std::unique_ptr<juce::AudioFormatReader> reader;
    const juce::int64 length;
    juce::int64 position = 0;  // always within [0, length)
};

namespace
{
    int channelsOf (const juce::AudioFormatReader& reader) noexcept
    {
        return static_cast<int> (reader.numChannels);
    }

    double lengthOf (const juce::AudioFormatReader& reader) noexcept
    {
        return reader.sampleRate > 0.0 ? static_cast<double> (reader.lengthInSamples) / reader.sampleRate : 0.0;
    }
}

FilePlayback::FilePlayback (std::unique_ptr<juce::AudioFormatReader> reader, juce::TimeSliceThread& readAheadThread)
    : numChannels (channelsOf (*reader)),
      lengthSeconds (lengthOf (*reader)),
      hasSamples (reader->lengthInSamples > 0)
{
    const auto fileRate = reader->sampleRate;
    source = std::make_unique<LoopingReaderSource> (std::move (reader));

    // An empty file is never attached: the buffering source's position arithmetic divides by the
    // length of a looping source.
    if (hasSamples)
    {
        transport.setSource (source.get(), readAheadSamples, &readAheadThread, fileRate, juce::jmax (1, numChannels));
        transport.start();
    }
}

FilePlayback::~FilePlayback()
{
    transport.setSource (nullptr);
}

void FilePlayback::prepare (int maxBlockSize, double deviceSampleRate)
{
    transport.prepareToPlay (juce::jmax (1, maxBlockSize), deviceSampleRate);
    preparedRate = deviceSampleRate;
    prepared.store (true);
}

void FilePlayback::release()
{
    prepared.store (false);
    transport.releaseResources();
}

void FilePlayback::render (juce::AudioBuffer<float>& mix, int n, double seekSeconds) noexcept
{
    mix.clear (0, n);

    // An unprepared resampler has no buffer and would divide by its size.
    if (! hasSamples || ! prepared.load())
        return;

    if (seekSeconds >= 0.0 && preparedRate > 0.0)
        transport.setPosition (seekSeconds);

    if (! running.load())
        return;

    transport.getNextAudioBlock (juce::AudioSourceChannelInfo (&mix, 0, n));
}

double FilePlayback::getPositionSeconds() const noexcept
{
    if (! hasSamples || ! prepared.load())
        return 0.0;

    return transport.getCurrentPosition();
}
