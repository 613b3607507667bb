#pragma once

#include "core/RealFft.h"
#include "core/TripleBuffer.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

// Turns a stream of samples into a continuously refreshed magnitude spectrum in dB.
//
// The audio thread pushes every block; once N samples have arrived, getLatest reports the spectrum
// of the newest N samples as of the last push: windowed (symmetric Hann), one N-point real FFT,
// N/2 + 1 levels in dB. Bin k lies at k * fs / N Hz; the sample rate is the caller's business.
//
// The levels are scaled so that the powers of all bins add up to the (window-weighted) mean square
// of the frame: a noise reads its power per bin, and a full-scale sine on a bin centre reads about
// -4.77 dB in that bin (its two neighbours carry the rest of its -3.01 dB). Digital silence reads
// -200 dB.
//
// Threads: push on the audio thread only (one pushing thread); getLatest and reset on any thread.
// push only copies the samples into a ring and publishes how far it got: it never allocates, locks,
// waits or transforms. The transform runs in getLatest, on the reader's thread, once per new frame:
// readers that ask again before the next push, or after another reader has transformed that frame,
// copy the spectrum already made. Readers queue among themselves for that, never for the audio
// thread, and always get one complete spectrum, even when pushes overwrite the ring while they copy.
//
// A two-stream analyser takes two signals of the same blocks (the microphone and what was played,
// say) and gives their spectra of one and the same frame in one read (getLatestPair), however the
// pushes fall around the read: two one-stream analysers read one after the other can be a hop or
// more apart.
class SpectrumAnalyser
{
public:
    // N = the next power of two >= size, kept within [minSize, maxSize]. streams: 1, or 2 for a
    // pair (values outside are held to 1..2).
    explicit SpectrumAnalyser (int size, int streams = 1);

    SpectrumAnalyser (const SpectrumAnalyser&) = delete;
    SpectrumAnalyser& operator= (const SpectrumAnalyser&) = delete;

    static constexpr int minSize = 4;          // below this the symmetric Hann window is all zeros
    static constexpr int maxSize = 1 << 20;    // keeps every index and count far inside int

    int getSize() const noexcept { return size; }
    int getNumBins() const noexcept { return size / 2 + 1; }
    int getNumStreams() const noexcept { return numStreams; }

    // Audio thread. Only the newest min(N, n) samples of the block are used. A two-stream analyser
    // given one signal takes silence for the second.
    void push (const float* samples, int n) noexcept { push (samples, nullptr, n); }

    // Audio thread: both streams' samples of the same block (second ignored by a one-stream
    // analyser; null is silence).
    void push (const float* first, const float* second, int n) noexcept;

    // Copies the newest spectrum (N/2 + 1 values in dB) into dest and returns true; returns false
    // and leaves dest untouched when fewer than N samples have been pushed since construction or the
    // last reset. Costs a transform when a push has come since the last read; otherwise a copy.
    // A reader whose copy is overwritten (held up while the audio thread pushed ringFrames - 1
    // frames) copies the newest frame again; one overwritten three times running gets the spectrum
    // it last had, if no reset came since, or false.
    bool getLatest (std::vector<float>& dest) const;

    // The spectra of both streams of the newest frame, the same frame for both: as getLatest, in
    // one read. False, both untouched, for a one-stream analyser.
    bool getLatestPair (std::vector<float>& first, std::vector<float>& second) const;

    // Starts over: the next spectrum needs N fresh samples. The pushing thread carries it out at its
    // next push, but from the moment this returns getLatest reports no spectrum, even if a read that
    // was already running transforms one of older samples.
    void reset() noexcept;

    // The ring holds this many frames: a reader's copy of the newest N samples stays valid until the
    // audio thread has pushed (ringFrames - 1) * N samples more, 1 s at 48 kHz for the engine's N.
    static constexpr int ringFrames = 4;

    // For the tests: called by getLatest after it copied a frame out of the ring, before it checks
    // that push did not overwrite the copy and before it transforms it; on the reader's thread, with
    // the readers' lock held. Set it before reading.
    std::function<void()> onFrameCopied;

private:
    // How far the audio thread got: samples pushed ever, and the reset count they were pushed under.
    struct FrameMark
    {
        std::uint64_t end = 0;
        std::uint32_t resetGeneration = 0;
        bool complete = false;   // N samples or more since that reset
    };

    void applyPendingReset() noexcept;
    bool copyFrame (std::uint64_t end, int stream) const;
    void transform (int stream) const noexcept;
    bool read (std::vector<float>* first, std::vector<float>* second) const;

    const int size;
    const int ringSize;
    const int numStreams;

    // Written by push only. Atomics (release stores, acquire loads: plain moves on x86): a reader
    // copies while push may overwrite, and finds out afterwards from writeLimit whether it did; plain
    // floats would make that a data race. Stream s occupies [s * ringSize, (s + 1) * ringSize).
    std::unique_ptr<std::atomic<float>[]> ring;

    // The end of the samples push is writing or has written, stored before it writes them: a reader
    // that saw any of them sees at least this.
    alignas (64) std::atomic<std::uint64_t> writeLimit { 0 };

    // Audio thread only (after construction).
    std::uint64_t written = 0;
    std::uint64_t origin = 0;   // `written` at the last reset carried out
    std::uint32_t appliedResets = 0;

    // Counts reset requests; wraps modulo 2^32, and only equality with the count a spectrum was
    // computed under matters.
    std::atomic<std::uint32_t> resetRequests { 0 };

    mutable TripleBuffer<FrameMark> marks;

    // Readers only, under readerLock: the transform, and per stream the spectrum of the frame last
    // transformed. The triple buffer takes one reader at a time; readers queue among themselves
    // here. The audio thread never touches this lock.
    static constexpr int maxStreams = 2;
    mutable std::mutex readerLock;
    std::vector<float> window;
    float normalisation = 1.0f;
    mutable RealFft fft;
    mutable std::array<std::vector<float>, maxStreams> spectra;
    mutable std::array<FrameMark, maxStreams> transformed;
    mutable std::array<bool, maxStreams> haveSpectrum {};
};

// Power average, in dB, of the bins of the band [f * 2^(-w/2), f * 2^(w/2)] of a spectrum in dB.
// binWidthHz is (fs / 2) / max(1, bins - 1); widthOctaves is typically 1/3 or 1/6. Bin indices are
// truncated and clamped to the spectrum. An empty spectrum gives 0; a band of silence gives about
// -197 dB and never less than -200 dB.
float bandLevelDb (const std::vector<float>& spectrumDb, double binWidthHz, float centreHz, float widthOctaves);
