#pragma once

#include <memory>

// Forward real FFT of one fixed power-of-two size, for the audio thread.
//
// The transform owns aligned input and output buffers, so the FFT can use its vector code paths
// (juce::dsp::FFT plans FFTW in place on unaligned memory, which costs about a third more at the
// analyser's 16384 points). perform() never allocates, locks or waits. Built without FFTW it runs
// juce::dsp::FFT instead, with the same layout.
//
// Construction and destruction plan and free FFTW transforms; FFTW's planner is made safe to call
// from several threads once per process, so this may be built on any thread.
class RealFft
{
public:
    // N = 2^order, order in [1, 24].
    explicit RealFft (int order);
    ~RealFft();

    RealFft (const RealFft&) = delete;
    RealFft& operator= (const RealFft&) = delete;

    int getSize() const noexcept { return size; }

    // N samples, to be written in full before every perform().
    float* input() noexcept;

    // Transforms the input. Afterwards output() holds bins 0 .. N/2 as interleaved (re, im) pairs,
    // unnormalised (a full-scale cosine on bin k reads N/2 there).
    void perform() noexcept;
    const float* output() const noexcept;

private:
    struct Engine;

    const int size;
    std::unique_ptr<Engine> engine;
};
