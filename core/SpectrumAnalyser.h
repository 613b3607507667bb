#pragma once

#include "core/RealFft.h"
#include "core/TripleBuffer.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <atomic>
#include <cstdint>
#include <mutex>
#include <vector>

// Turns a stream of samples into a continuously refreshed magnitude spectrum in dB.
//
// The audio thread pushes every block; once N samples have arrived, every push windows the newest
// N samples (symmetric Hann), runs one N-point real FFT and publishes N/2 + 1 levels in dB. Bin k
// lies at k * fs / N Hz; the sample rate is the caller's business.
//
// The levels are scaled so that the powers of all bins add up to the (window-weighted) mean square
// of the frame: a noise reads its power per bin, and a full-scale sine on a bin centre reads about
// -4.77 dB in that bin (its two neighbours carry the rest of its -3.01 dB). Digital silence reads
// -200 dB.
//
// Threads: push on the audio thread only (one pushing thread); getLatest and reset on any thread.
// push never allocates, locks or waits. Spectra travel through a triple buffer, so a reader always
// copies one complete spectrum even when publications land while it copies.
class SpectrumAnalyser
{
public:
    // N = the next power of two >= size, kept within [minSize, maxSize].
    explicit SpectrumAnalyser (int size);

    SpectrumAnalyser (const SpectrumAnalyser&) = delete;
    SpectrumAnalyser& operator= (const SpectrumAnalyser&) = delete;

    static constexpr int minSize = 4;          // below this the symmetric Hann window is all zeros
    static constexpr int maxSize = 1 << 20;    // keeps every index and count far inside int

    int getSize() const noexcept { return size; }
    int getNumBins() const noexcept { return size / 2 + 1; }

    // Audio thread. Only the newest min(N, n) samples of the block are used.
    void push (const float* samples, int n) noexcept;

    // Copies the newest spectrum (N/2 + 1 values in dB) into dest and returns true; returns false
    // and leaves dest untouched when nothing has been published since construction or the last reset.
    bool getLatest (std::vector<float>& dest) const;

    // Starts over: the next spectrum needs N fresh samples. The pushing thread carries it out at its
    // next push, but from the moment this returns getLatest reports no spectrum, even if a push that
    // was already running publishes one computed from older samples.
    void reset() noexcept;

private:
    struct Published
    {
        std::vector<float> db;
        std::uint32_t resetGeneration = 0;
        bool valid = false;
    };

    void applyPendingReset() noexcept;
    void process() noexcept;

    const int size;

    // Audio thread only (after construction).
    juce::AudioBuffer<float> ring;
    int writePosition = 0;
    int filled = 0;
    std::uint32_t appliedResets = 0;

    std::vector<float> window;
    float normalisation = 1.0f;
    RealFft fft;

    // Counts reset requests; wraps modulo 2^32, and only equality with the count a spectrum was
    // computed under matters.
    std::atomic<std::uint32_t> resetRequests { 0 };

    mutable TripleBuffer<Published> spectra;

    // The triple buffer takes one reader at a time; readers queue among themselves here. The audio
    // thread never touches this lock.
    mutable std::mutex readerLock;
};

// Power average, in dB, of the bins of the band [f * 2^(-w/2), f * 2^(w/2)] of a spectrum in dB.
// binWidthHz is (fs / 2) / max(1, bins - 1); widthOctaves is typically 1/3 or 1/6. Bin indices are
// truncated and clamped to the spectrum. An empty spectrum gives 0; a band of silence gives about
// -197 dB and never less than -200 dB.
float bandLevelDb (const std::vector<float>& spectrumDb, double binWidthHz, float centreHz, float widthOctaves);
