#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

// Exponential-sweep measurement: the sweep and its inverse filter, FFT deconvolution of a recording
// into an impulse response, sub-sample peak location and signal-to-noise estimates of the result.
// Free functions without state but what only saves work: the transforms' plans (one per size, for
// the process), the transform of the inverse filter last deconvolved with, and the working
// buffers of each calling thread (threadScratch, bounded below). Results are allocated per call.

// An exponential sine sweep and the filter that turns a recording of it back into an impulse.
struct SweepSignal
{
    std::vector<float> sweep;       // amplitude 1; callers scale it when they play it
    std::vector<float> inverse;     // same length as sweep
    double sampleRate = 48000.0;    // Hz
    double durationSeconds = 0.0;   // as requested (milliseconds / 1000), not n / sampleRate
    double startHz = 0.0;
    double endHz = 0.0;
};

// Deconvolution output. With a sweep of length L and a recording that starts with the sweep, the
// linear response peaks near L - 1 plus the system's delay; harmonic order k lands
// sampleRate x durationSeconds x ln(k) / ln(endHz / startHz) samples earlier.
struct ImpulseResponse
{
    std::vector<float> samples;     // the whole circular deconvolution (power-of-two length); empty when invalid
    std::int32_t peakIndex = 0;     // first index of the largest absolute sample
    float peakPosition = 0.0f;      // peakIndex refined by a parabola through |x|, in samples
    bool valid = false;
    double sampleRate = 48000.0;
};

struct LevelAdvice
{
    std::int32_t direction = 0;     // -1 lower the level, +1 raise it, 0 fine
    float changeDb = 0.0f;          // suggested change; 0 when direction is 0
};

// Octave bands of bandSnrDb, in result order; screens read this list to label the values.
inline constexpr std::array<double, 8> snrBandCentres { 63.0, 125.0, 250.0, 500.0, 1000.0, 2000.0, 4000.0, 8000.0 };

// Sweep of max(16, trunc(durationMs / 1000 x sampleRate)) samples from startHz to endHz. It starts
// at zero phase and fades out over its last half millisecond (raised cosine, at most half the
// sweep); the inverse filter is the faded sweep reversed, so deconvolving the sweep itself still
// peaks at n - 1.
SweepSignal generateLogSweep (double sampleRate, std::int32_t durationMs, double startHz, double endHz);

// Float memory aligned to 64 bytes. The transforms here are planned on such memory and run FFTW's
// aligned vector code on it, about twice as fast as on other memory (where they still work).
class AlignedFloats
{
public:
    static constexpr std::size_t alignment = 64;

    AlignedFloats() = default;
    explicit AlignedFloats (std::size_t count);     // uninitialised; throws std::bad_alloc

    float* get() const noexcept { return data.get(); }
    float& operator[] (std::size_t i) const noexcept { return data.get()[i]; }

    static bool isAligned (const float* p) noexcept { return reinterpret_cast<std::uintptr_t> (p) % alignment == 0; }

private:
    struct Free
    {
        void operator() (float* p) const noexcept;
    };

    std::unique_ptr<float, Free> data;
};

// Float memory of the calling thread, kept for its next call and grown when a call needs more: the
// sweep analyses work on buffers of megabytes, and fresh ones every call cost more in page faults
// and clearing than the transforms on them. slot (0 .. threadScratchSlots - 1) tells apart buffers
// in use at the same time; the caller owns a slot only until it returns, so two functions that may
// run inside one another use different slots. 64-byte aligned; the contents are whatever the last
// user left.
inline constexpr int threadScratchSlots = 8;
float* threadScratch (int slot, std::size_t count);

// Returns the calling thread's block of that slot (a thread's blocks also go when it ends). The
// sweep analyses keep theirs only for transforms up to 2^threadScratchKeptOrder points, the
// deconvolution of the longest sweep the time-alignment screen offers (4 s at 96 kHz): with a
// longer one (the imaging screen's 60 s sweeps) they return them before they return, so a thread
// never holds more than one such analysis takes, 24 x 2^20 bytes and a few.
inline constexpr int threadScratchKeptOrder = 20;
void releaseThreadScratch (int slot);

// Bytes the calling thread's blocks hold now.
std::size_t threadScratchBytes();

// Unscaled forward real FFT of count samples zero-padded to 2^order (order 1 .. 30, else nothing
// happens; samples past the size are ignored), on the same plans, made once per process and size,
// that the deconvolution runs on: a spectrum of a deconvolved response of size N costs no second
// plan. spectrum must hold 2 x 2^order floats (the transform works in place over all of them),
// best AlignedFloats; afterwards the first 2^order + 2 hold bins 0 .. N/2 as (re, im) pairs.
void forwardRealSpectrum (const float* data, std::size_t count, std::int32_t order, float* spectrum);

// Bin by bin product of two spectra of count (re, im) pairs, out[k] = a[k] x b[k], in plain float
// arithmetic (std::complex's operator* adds NaN recovery that costs a call per bin), the same bits
// on every processor. out may be a. With copy given, the product goes there too, in the same pass.
void multiplyBins (const float* a, const float* b, float* out, std::size_t count, float* copy = nullptr);

// Linear (zero-padded) convolution of the recording with sweep.inverse. Invalid when the recording
// is shorter than the sweep or the inverse filter is empty.
ImpulseResponse computeImpulseResponse (const std::vector<float>& recording, const SweepSignal& sweep);

// Root of the energy from 0.5 ms before to 2 ms after the peak.
double peakWindowEnergy (const std::vector<float>& impulseResponse, std::int32_t peakIndex, double sampleRate);

// Per-sample RMS the signal would have after filtering by the given response, from a Hann-windowed
// periodogram of the signal weighted by the filter's power response. 0 below 256 signal samples
// or for an empty filter.
double filteredRms (const std::vector<float>& signal, const std::vector<float>& filter);

// Peak-window root energy of the response against the background noise after the inverse filter,
// in dB, clamped to [-20, 120].
float impulseSnrDb (const std::vector<float>& impulseResponse, std::int32_t peakIndex, double sampleRate,
                    const std::vector<float>& noise, const std::vector<float>& inverseFilter);

// Per snrBandCentres octave: energy of a 50 ms response segment against the energy the filtered
// background noise would put into a segment of the same length, in dB, clamped to [-20, 120].
// All zeros when there is not enough to measure.
std::vector<float> bandSnrDb (const std::vector<float>& impulseResponse, std::int32_t peakIndex, double sampleRate,
                              const std::vector<float>& noise, const std::vector<float>& inverseFilter);

// computeImpulseResponse, then impulseSnrDb and bandSnrDb against the noise, in one go and with
// their results to rounding: the noise estimates read the inverse filter's response off the
// deconvolution's own transform of it (every N/K-th bin of the N-point transform is the K-point
// one), and the noise is transformed once for both.
struct SweepDeconvolution
{
    ImpulseResponse response;
    float snrDb = 0.0f;                 // as impulseSnrDb; 0 when the response is invalid
    std::vector<float> bandSnrDb;       // as bandSnrDb; empty when the response is invalid
};

// responseSpectrum, when given, receives the transform of the response (bins 0 .. N/2 as (re, im)
// pairs, N + 2 floats; N = deconvolutionSize of the lengths) as the deconvolution made it before
// its inverse, so that a caller who needs it does not transform the response again. Its contents
// are unspecified when the response is invalid.
SweepDeconvolution deconvolveWithSnr (const std::vector<float>& recording, const SweepSignal& sweep,
                                      const std::vector<float>& noise, float* responseSpectrum = nullptr);

// N, the size of the deconvolution of a recording with an inverse filter of these lengths: the
// smallest power of two not below their linear convolution (at least 2); 0 when too long.
std::size_t deconvolutionSize (std::size_t recordingLength, std::size_t inverseLength);

// inputPeak: largest absolute input sample of the capture (full scale 1.0).
LevelAdvice recordingLevelAdvice (float inputPeak, float snrDb);
