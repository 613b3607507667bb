#pragma once

#include "core/RealFft.h"

#include <juce_dsp/juce_dsp.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

// One published analysis of the transfer from the reference signal (what we play) to the
// measurement microphone. Bin k of the four spectra lies at k * sampleRate / N Hz.
struct TransferResult
{
    std::vector<float> impulseResponse;   // windowed slice of the aligned impulse response, peak at +-1
    std::vector<float> magnitudeDb;       // N/2 + 1 bins
    std::vector<float> phaseDeg;          // N/2 + 1 bins, [-180, 180]
    std::vector<float> coherence;         // N/2 + 1 bins, 0..1
    std::vector<float> groupDelayMs;      // N/2 + 1 bins, of the aligned transfer (alignment delay excluded)
    float delayMs = 0.0f;                 // alignment delay plus the aligned peak sample
    float peakMs = 0.0f;                  // sub-sample peak position in the aligned impulse response
    float irPeakIndex = 0.0f;             // index of the peak sample within impulseResponse
    double sampleRate = 48000.0;
    bool valid = false;

    // delayMs cannot be trusted. Set when the aligned impulse response has no peak standing clear
    // of the rest of it (impulsePeakToFloorMin: the signals are unrelated or silent, or the delay
    // lies beyond the frame), or when the peak lies in its upper half (a delay of N/2 or more cannot
    // be told from the measurement leading the reference). A delay beyond the alignment estimator's
    // reach but below N/2 is measured by the impulse response and is not flagged; the spectra of
    // such a frame read low by the frames' partial overlap until the next reset re-estimates it.
    bool delayOutOfRange = false;
};

// Analysis settings as the worker reads them at the start of a frame. sanitised() brings every
// field into its working range: fftOrder into [minFftOrder, maxFftOrder], averaging into [0, 1],
// minFrames to at least 1, non-finite or negative window lengths to 0, an unknown window to Hann
// and a non-positive or non-finite sample rate to 48000.
struct TransferSettings
{
    int fftOrder = 14;
    float averaging = 0.95f;
    int minFrames = 20;
    float irPreMs = 5.0f;
    float irPostMs = 150.0f;
    int windowType = 0;            // 0 Hann, 1 Hamming, 2 Blackman, 3 rectangular
    double sampleRate = 48000.0;

    static constexpr int minFftOrder = 9;    // 512 points: the smallest frame the delay search works on
    static constexpr int maxFftOrder = 17;   // see TransferAnalyser::ringOrder

    TransferSettings sanitised() const noexcept;
};

// Where the measurement's copy of the reference lies, from the first min(length, 4096) samples of
// both (phase-transform cross-correlation, non-negative lags below min(0.3 s, half the block)).
struct AlignmentEstimate
{
    int delay = 0;               // samples the measurement lags the reference
    float peakToFloor = 0.0f;    // correlation peak over the RMS of the other searched lags
    bool confirmed = false;      // the peak stands clear of the floor (see alignmentPeakToFloorMin)
};

// Below this peak-to-floor ratio a correlation peak is taken for noise. See the .cpp.
inline constexpr float alignmentPeakToFloorMin = 8.0f;

// Below this ratio of the aligned impulse response's peak to the RMS of the rest of it, the peak is
// taken for noise and the delay for unknown. Measured on white and pink noise at orders 9 to 16,
// after 1 and after 20 frames: unrelated signals never passed 6.4 (300 pairs per order, 60 at 16);
// delays below 0.45 N after 20 frames scored 8.3 or more at orders 12 to 16 even with the
// microphone's own noise as loud as the signal, and no delay read wrong without the flag.
inline constexpr float impulsePeakToFloorMin = 8.0f;

AlignmentEstimate estimateAlignment (const float* reference, const float* measurement, int length, double sampleRate);

// What an estimate works in: its window (the process's, HannWindows) and the two transform buffers,
// kept for the next estimate (a cosine per sample cost several times the three transforms). The
// overload without one keeps one per thread.
struct AlignmentScratch
{
    int size = 0;
    std::shared_ptr<const std::vector<double>> window;
    std::vector<float> a, b;
};

AlignmentEstimate estimateAlignment (const float* reference, const float* measurement, int length, double sampleRate,
                                     AlignmentScratch& scratch);

// Where the impulse-response slice lies in the aligned response ([start, end)), and how many of its
// first and last samples fade in and out.
struct SliceCut
{
    int start = 0, end = 0, fadeIn = 0, fadeOut = 0;
};

// The single-threaded arithmetic of the analyser: accumulates frame pairs into averaged spectra and
// derives a result from them. TransferAnalyser's worker owns one; the benchmark drives one directly.
class TransferFrameAnalysis
{
public:
    TransferFrameAnalysis();
    ~TransferFrameAnalysis();

    TransferFrameAnalysis (const TransferFrameAnalysis&) = delete;
    TransferFrameAnalysis& operator= (const TransferFrameAnalysis&) = delete;

    // Forgets the averages and the alignment delay.
    void restart() noexcept;

    // Makes ready ahead of time what a frame of these settings needs, so that the first frame costs
    // what later ones do: the transforms of its size and of the alignment planned (in a fresh
    // process that costs a hundred frames and more), the buffers allocated and touched (the
    // alignment's too), the window made, the impulse slice's fades made for a peak at the start of
    // the aligned response (where the alignment puts it), and, given
    // one, a result's vectors sized (valid stays as it was). The constructor does it for the
    // default settings; a frame of other settings readies itself. It plans and allocates: never on
    // the audio thread.
    void prepare (const TransferSettings& settings, TransferResult* result = nullptr);

    // Adds one frame pair of N = 2^fftOrder samples each (of the sanitised settings).
    // reference[-referenceHistory .. -1] must be readable too: the samples before the frame, which
    // the alignment shift brings in (up to N/2 of them; missing ones count as silence). Returns
    // true and overwrites every field of out once minFrames frames have been averaged; reuses out's
    // vectors, so feeding back the same record allocates nothing in the steady state.
    bool analyse (const float* reference, int referenceHistory, const float* measurement,
                  const TransferSettings& settings, TransferResult& out);

    std::uint64_t getFramesAveraged() const noexcept { return frames; }
    int getDelay() const noexcept { return delay; }   // -1 until the first frame after a restart

    // The last result's impulse-response peak over the RMS of the rest of the response (0 for a
    // response that is all zeros); delayOutOfRange is its comparison with impulsePeakToFloorMin.
    float getImpulsePeakToFloor() const noexcept { return impulsePeakToFloor; }

private:
    void prepareBuffers (const TransferSettings& settings);
    void prepareFades (const SliceCut& cut);
    void buildResult (const TransferSettings& settings, int d, TransferResult& out);

    int order = 0;
    const RealFft::Transform* fft = nullptr;   // the process's, shared
    int windowOrder = 0;
    int windowKind = -1;
    std::vector<float> window;
    std::vector<float> x, y, impulse;   // 2N floats each, as the real-only transforms want them
    std::vector<float> response;        // N + 2: the impulse response, out of the inverse transform

    std::vector<double> crossRe, crossIm, referencePower, measurementPower;

    // The impulse slice's raised-cosine fade of one length (sign -1 fades in, +1 out), made again
    // only when the length changes: a cosine per sample per frame cost more than the transforms.
    struct FadeGains
    {
        int length = -1;
        std::vector<float> gains;
        void prepare (int newLength, double sign);
    };
    FadeGains fadeInGains, fadeOutGains;
    AlignmentScratch alignment;   // made by prepare, on whichever thread calls it
    std::uint64_t frames = 0;
    int delay = -1;
    float impulsePeakToFloor = 0.0f;
};

// Live transfer-function analyser: the audio thread pushes the reference and the measurement, a
// worker thread owned by the analyser turns overlapping frames of them into an averaged transfer
// function, coherence, group delay, impulse response and delay, and screens poll the result.
//
// Threads:
// - push: the audio thread (one pushing thread at a time). Lock-free, allocation-free, no system
//   call: it stores the samples and publishes the write count. The worker finds new samples by
//   polling: it sleeps until the next frame is due by the configured sample rate (at most 100 ms).
// - configuration fields, reset, setEnabled: any thread (message or device thread). The worker
//   reads the fields once at the start of every frame; reset is carried out by the worker before
//   its next frame.
// - hasNewResult, getResult, getFramesAveraged: any thread.
class TransferAnalyser
{
public:
    ~TransferAnalyser();

    TransferAnalyser (const TransferAnalyser&) = delete;
    TransferAnalyser& operator= (const TransferAnalyser&) = delete;

    // The rings hold 2^ringOrder samples. The worker copies the newest N measurement samples and
    // the newest 1.5 N reference samples (N/2 of history for the alignment shift) while the writer
    // goes on writing. Hence the cap N <= 2^17 (TransferSettings::maxFftOrder): the writer must
    // write another 2^19 - 1.5 * 2^17 = 327680 samples (6.8 s at 48 kHz, 1.7 s at 192 kHz) before
    // it reaches the oldest sample being copied, against a millisecond or so for the copy.
    static constexpr int ringOrder = 19;
    static constexpr int ringSize = 1 << ringOrder;

    // Configuration, read by the worker at the start of every frame (see TransferSettings).
    std::atomic<int> fftOrder { 14 };
    std::atomic<float> averaging { 0.95f };
    std::atomic<int> minFrames { 20 };
    std::atomic<float> irPreMs { 5.0f };
    std::atomic<float> irPostMs { 150.0f };
    std::atomic<int> windowType { 0 };
    std::atomic<double> sampleRate { 48000.0 };

    // While disabled, push drops samples and the worker analyses nothing; the last result stays.
    void setEnabled (bool shouldBeEnabled);
    bool isEnabled() const noexcept { return enabled.load(); }

    // Audio thread. Appends n samples of each signal.
    void push (const float* reference, const float* measurement, int n) noexcept;

    // Starts over: new averages, a new delay estimate, and the first frame only from samples pushed
    // after this call. From the moment it returns hasNewResult is false (and getFramesAveraged 0)
    // until a result computed after the reset is published. getResult keeps returning the last result.
    void reset() noexcept;

    bool hasNewResult() const noexcept;
    TransferResult getResult();
    // The same into a result of the caller's, whose buffers are reused: a screen that takes one on
    // every tick maps no fresh memory for it.
    void getResult (TransferResult& into);

    // Frames averaged since the last reset or frame-size change; screens can show the progress
    // towards minFrames.
    int getFramesAveraged() const noexcept;

private:
    friend std::unique_ptr<TransferAnalyser> makeTransferAnalyser();
    TransferAnalyser();

    TransferSettings readSettings() const noexcept;
    void workerLoop();
    std::chrono::steady_clock::duration runOnce();
    void readyFor (const TransferSettings& settings);
    void applyPendingReset() noexcept;
    void publish (std::uint32_t generation);
    void reportProgress (std::uint32_t generation, std::uint64_t framesAveraged) noexcept;

    static_assert (std::atomic<float>::is_always_lock_free && std::atomic<double>::is_always_lock_free
                   && std::atomic<std::uint64_t>::is_always_lock_free);

    // Written by push only. Relaxed atomics: the worker copies a region far behind the writer, so
    // they cost the audio thread nothing over plain stores but keep the concurrent access defined.
    std::unique_ptr<std::atomic<float>[]> referenceRing, measurementRing;
    alignas (64) std::atomic<std::uint64_t> writeCount { 0 };   // samples ever pushed; wraps modulo 2^64
    std::atomic<bool> enabled { false };

    // Reset requests: reset stores the write count as the new origin, then bumps the generation.
    // The worker reads them in the opposite order, so when it sees a generation it also sees that
    // reset's origin (or a later one).
    alignas (64) std::atomic<std::uint64_t> resetOrigin { 0 };
    std::atomic<std::uint32_t> resetGeneration { 0 };

    // Worker thread only.
    TransferFrameAnalysis analysis;
    std::vector<float> referenceFrame, measurementFrame;
    TransferResult scratch;
    std::uint64_t origin = 0;      // write count at the last reset the worker carried out
    std::uint64_t frameMark = 0;
    std::uint32_t appliedGeneration = 0;
    int readyOrder = -1;           // the frame size the analysis and the frames were last made ready for

    // Shared result.
    std::mutex resultMutex;
    TransferResult result;
    std::atomic<std::uint32_t> publishedGeneration { 0 };
    std::atomic<bool> fresh { false };
    std::atomic<std::uint64_t> progress { 0 };   // generation << 32 | frames averaged

    std::atomic<bool> running { true };
    std::mutex wakeMutex;
    std::condition_variable wakeUp;
    bool nudged = false;   // guarded by wakeMutex
    std::thread worker;
};

// Creates an analyser with the default settings, disabled, and starts its worker thread.
std::unique_ptr<TransferAnalyser> makeTransferAnalyser();
