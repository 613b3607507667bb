#pragma once

#include <juce_audio_devices/juce_audio_devices.h>
#include <juce_audio_formats/juce_audio_formats.h>

#include <atomic>
#include <memory>

// One loaded audio file as the engine's generator plays it: the file's reader, looped, buffered ahead
// on the engine's read-ahead thread and resampled to the device rate by a transport of its own.
//
// Loading a file builds a new FilePlayback instead of re-pointing one transport at a new source, so
// the audio thread only ever pulls from an object that is complete; AudioEngine swaps them and
// retires the old one (see AudioEngine::loadFile).
//
// Started and stopped are this class's own flag rather than AudioTransportSource::start/stop: the
// transport's stop() sleeps until the audio thread has pulled one more block, for up to a second,
// which stalls the message thread whenever nothing pulls (output off, pink noise, no device). Here
// the transport is always "playing" and simply is not pulled while stopped, so it holds its place.
//
// Threads: construction, prepare, release and setRunning belong to the message thread. prepare and
// release may also run on a device thread, but never while an audio block uses the object. render
// and getPositionSeconds belong to the audio thread.
class FilePlayback
{
public:
    static constexpr int readAheadSamples = 32768;

    // reader must not be null. The file is looped; an empty file (no samples) plays as silence.
    FilePlayback (std::unique_ptr<juce::AudioFormatReader> reader, juce::TimeSliceThread& readAheadThread);
    ~FilePlayback();

    FilePlayback (const FilePlayback&) = delete;
    FilePlayback& operator= (const FilePlayback&) = delete;

    int getNumChannels() const noexcept { return numChannels; }
    double getLengthSeconds() const noexcept { return lengthSeconds; }

    // Allocates everything render needs for blocks of up to maxBlockSize samples at deviceSampleRate,
    // and starts reading ahead from the current position.
    void prepare (int maxBlockSize, double deviceSampleRate);
    void release();

    // A stopped playback renders silence and holds its position.
    void setRunning (bool shouldRun) noexcept { running.store (shouldRun); }
    bool isRunning() const noexcept { return running.load(); }

    // Audio thread. When seekSeconds >= 0, first moves there. Then fills samples [0, n) of the first
    // two channels of mix with the next n samples of the file (a mono file fills channel 0 only; a file
    // of more channels, its first two), or with silence while stopped or unprepared. mix needs 2
    // channels of at least n samples; n beyond the prepared block size makes JUCE's resampler allocate.
    //
    // Blocking: the transport and its buffering source take JUCE's internal locks. Every other user of
    // this object's transport is kept off it while a block runs, except the read-ahead thread, which
    // holds the buffering source's lock while it decodes one chunk of at most 2048 samples into the
    // read-ahead buffer. So the audio thread can wait for at most one chunk decode: measured on a
    // desktop CPU about 10 us for WAV, 30 for FLAC, 60 for Ogg and 80 for MP3 on average, up to about
    // 1 ms for the first chunk of a file or after an Ogg seek; longer only if the disk stalls. A seek
    // also briefly takes the read-ahead thread's queue lock to wake it.
    void render (juce::AudioBuffer<float>& mix, int n, double seekSeconds) noexcept;

    // Audio thread: playback position in seconds at the device rate, wrapping to 0 at the end.
    double getPositionSeconds() const noexcept;

private:
    class LoopingReaderSource;

    const int numChannels;
    const double lengthSeconds;
    const bool hasSamples;

    std::unique_ptr<LoopingReaderSource> source;
    juce::AudioTransportSource transport;

    std::atomic<bool> running { false };
    std::atomic<bool> prepared { false };
    double preparedRate = 0.0;
};
