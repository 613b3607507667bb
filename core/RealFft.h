#pragma once

#include <cstdint>
#include <memory>

// The house's real FFT of power-of-two sizes, on FFTW (juce::dsp::FFT's own code when built without
// FFTW, with the same layouts and scaling).
//
// Planning costs far more than transforming (FFTW builds twiddle tables per plan: about 27 ms
// against 2.6 ms per transform at 2^19), so every size is planned once per process and shared by
// everyone: RealFft::transform (order) hands out that size's Transform, which is const and may run
// on any number of threads at once on buffers of their own (FFTW's execute is thread-safe; only
// planning is not, and FFTW's planner is made thread-safe once per process, which also covers
// juce::dsp::FFT planning beside us). Each way of running a size (forward or inverse, aligned
// buffers or not) is planned on its own first use, under a lock; from then on it takes none.
//
// A RealFft object is a forward transform with aligned buffers of its own, for the audio thread
// and the analysers that run one size over and over: perform() never allocates, locks or waits.
// Building one looks up (and on first use plans) the shared transform and its plan under a lock.
class RealFft
{
public:
    // Orders of shared transforms: 2^30 keeps every size and every 2N-float buffer within int and
    // 32-bit indices.
    static constexpr int maxOrder = 30;

    class Transform
    {
    public:
        ~Transform();

        Transform (const Transform&) = delete;
        Transform& operator= (const Transform&) = delete;

        int getSize() const noexcept { return size; }

        // Unscaled forward transform in place over a buffer of 2N floats: N samples in, bins
        // 0 .. N/2 out as (re, im) pairs in the first N + 2 floats (a full-scale cosine on bin k
        // reads N/2 there). The mirrored negative frequencies are not filled in. Any alignment;
        // aligned buffers (fftwf_malloc's, std::vector's large blocks) take the vector code paths.
        void forward (float* buffer) const noexcept;

        // Inverse of forward, scaled by 1/N: bins 0 .. N/2 as (re, im) pairs at the start of a
        // buffer of 2N floats, which it overwrites, to N samples in output, a buffer of its own
        // (out of place: FFTW's estimated in-place inverse ran at a third of the speed at 2^20).
        void inverse (float* bins, float* output) const noexcept;

        // Plans every way of running this size now (forward and inverse, on aligned buffers and on
        // others), so that no later use of it plans: for a warm-up ahead of the size's first use.
        // Which way a call takes depends on where its buffers happen to lie, so all are made.
        // Thread-safe; holds FFTW's planner while it plans, as any first use would.
        void prepare() const;

        struct Plans;   // opaque: FFTW's plans, or JUCE's transform

    private:
        friend class RealFft;

        explicit Transform (int order);

        const int size;
        std::unique_ptr<Plans> plans;
    };

    // The process's transform of 2^order points (order in [1, maxOrder]). Thread-safe; after the
    // first use of a size, looking it up takes no lock. Its forward and inverse plan on their first
    // use: a thread that must never plan (the audio thread) uses a RealFft object instead.
    static const Transform& transform (int order);

    // Transform::prepare for every size the process has used so far: after a warm-up that ran the
    // screens' analyses once, their later calls plan nothing whichever buffers they meet.
    static void prepareSizesInUse();

    // How many plans the shared transforms have made so far in this process (FFTW's plans, or
    // JUCE's transforms in a build without FFTW). A call after which it reads the same planned
    // nothing: how the tests and benchmarks see that a warm-up left no planning to a first call.
    static std::uint64_t plansMade() noexcept;

    // N = 2^order, order in [1, 24].
    explicit RealFft (int order);
    ~RealFft();

    RealFft (const RealFft&) = delete;
    RealFft& operator= (const RealFft&) = delete;

    int getSize() const noexcept { return size; }

    // N samples, to be written in full before every perform().
    float* input() noexcept;

    // Transforms the input, which it leaves as it was. Afterwards output() holds bins 0 .. N/2 as
    // interleaved (re, im) pairs, unnormalised (a full-scale cosine on bin k reads N/2 there).
    void perform() noexcept;
    const float* output() const noexcept;

private:
    struct Buffers;

    const int size;
    const Transform& shared;
    std::unique_ptr<Buffers> buffers;
};
