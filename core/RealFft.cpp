#include "core/RealFft.h"

#include <juce_dsp/juce_dsp.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <mutex>
#include <vector>

#if JUCE_DSP_USE_STATIC_FFTW
 #include <fftw3.h>

namespace
{
    // FFTW's planner keeps global state. juce::dsp::FFT serialises its own planning under a lock
    // of its own, which does not cover ours; making the planner thread-safe before main runs (and
    // before any thread can plan) covers both.
    const bool plannerMadeThreadSafe = []
    {
        fftwf_make_planner_thread_safe();
        return true;
    }();

    // Floats from FFTW's allocator: aligned for its vector code paths, freed by its own free.
    struct FftwFloats
    {
        explicit FftwFloats (std::size_t count) : data (static_cast<float*> (fftwf_malloc (sizeof (float) * count)))
        {
            if (data == nullptr)
                throw std::bad_alloc();
        }

        ~FftwFloats() { fftwf_free (data); }

        FftwFloats (const FftwFloats&) = delete;
        FftwFloats& operator= (const FftwFloats&) = delete;

        float* const data;
    };

    fftwf_complex* asComplex (float* p) noexcept { return reinterpret_cast<fftwf_complex*> (p); }

    // A plan made on aligned memory may run only on memory of the same alignment (FFTW's rule for
    // its new-array execute functions).
    bool isAligned (const float* p) noexcept { return fftwf_alignment_of (const_cast<float*> (p)) == 0; }
}

// FFTW_ESTIMATE leaves the buffers alone while planning and plans in well under a millisecond
// once the size's twiddle factors exist; measuring would cost seconds at the largest sizes.
struct RealFft::Transform::Plans
{
    explicit Plans (int n)
    {
        juce::ignoreUnused (plannerMadeThreadSafe);
        const auto count = static_cast<std::size_t> (n) + 2;
        const FftwFloats a (count), b (count);

        forwardInPlace = fftwf_plan_dft_r2c_1d (n, a.data, asComplex (a.data), FFTW_ESTIMATE);
        unalignedForwardInPlace = fftwf_plan_dft_r2c_1d (n, a.data, asComplex (a.data), FFTW_ESTIMATE | FFTW_UNALIGNED);
        forwardOutOfPlace = fftwf_plan_dft_r2c_1d (n, a.data, asComplex (b.data), FFTW_ESTIMATE);
        inverse = fftwf_plan_dft_c2r_1d (n, asComplex (a.data), b.data, FFTW_ESTIMATE);
        unalignedInverse = fftwf_plan_dft_c2r_1d (n, asComplex (a.data), b.data, FFTW_ESTIMATE | FFTW_UNALIGNED);

        for (auto plan : all())
            if (plan == nullptr)
                throw std::bad_alloc();
    }

    ~Plans()
    {
        for (auto plan : all())
            if (plan != nullptr)
                fftwf_destroy_plan (plan);
    }

    Plans (const Plans&) = delete;
    Plans& operator= (const Plans&) = delete;

    std::array<fftwf_plan, 5> all() const noexcept
    {
        return { forwardInPlace, unalignedForwardInPlace, forwardOutOfPlace, inverse, unalignedInverse };
    }

    fftwf_plan forwardInPlace = nullptr, unalignedForwardInPlace = nullptr;
    fftwf_plan forwardOutOfPlace = nullptr;   // for RealFft's own buffers, which are always aligned
    fftwf_plan inverse = nullptr, unalignedInverse = nullptr;
};

void RealFft::Transform::forward (float* buffer) const noexcept
{
    fftwf_execute_dft_r2c (isAligned (buffer) ? plans->forwardInPlace : plans->unalignedForwardInPlace, buffer, asComplex (buffer));
}

void RealFft::Transform::inverse (float* bins, float* output) const noexcept
{
    const auto plan = isAligned (bins) && isAligned (output) ? plans->inverse : plans->unalignedInverse;
    fftwf_execute_dft_c2r (plan, asComplex (bins), output);
    juce::FloatVectorOperations::multiply (output, 1.0f / static_cast<float> (size), size);
}

struct RealFft::Buffers
{
    explicit Buffers (int n)
        : in (static_cast<std::size_t> (n)), out (static_cast<std::size_t> (n) + 2)
    {
        std::fill (in.data, in.data + n, 0.0f);
    }

    void perform (const Transform::Plans& plans) noexcept
    {
        fftwf_execute_dft_r2c (plans.forwardOutOfPlace, in.data, asComplex (out.data));
    }

    float* input() noexcept { return in.data; }
    const float* output() const noexcept { return out.data; }

    FftwFloats in, out;
};

#else

struct RealFft::Transform::Plans
{
    explicit Plans (int n) : fft (juce::roundToInt (std::log2 (n))) {}

    juce::dsp::FFT fft;
};

void RealFft::Transform::forward (float* buffer) const noexcept
{
    plans->fft.performRealOnlyForwardTransform (buffer, true);
}

void RealFft::Transform::inverse (float* bins, float* output) const noexcept
{
    plans->fft.performRealOnlyInverseTransform (bins);
    std::copy (bins, bins + size, output);
}

struct RealFft::Buffers
{
    explicit Buffers (int n) : buffer (2 * static_cast<std::size_t> (n), 0.0f), frameSize (static_cast<std::size_t> (n)) {}

    // The transform works in place over 2N floats and reads the second half: clear what the last
    // run left there. The input is copied first, so that it survives as with FFTW.
    void perform (const Transform::Plans& plans) noexcept
    {
        std::copy (buffer.begin(), buffer.begin() + static_cast<std::ptrdiff_t> (frameSize), work.begin());
        std::fill (work.begin() + static_cast<std::ptrdiff_t> (frameSize), work.end(), 0.0f);
        plans.fft.performRealOnlyForwardTransform (work.data(), true);
    }

    float* input() noexcept { return buffer.data(); }
    const float* output() const noexcept { return work.data(); }

    std::vector<float> buffer;
    std::size_t frameSize;
    std::vector<float> work = std::vector<float> (buffer.size(), 0.0f);
};

#endif

RealFft::Transform::Transform (int order)
    : size (1 << order), plans (std::make_unique<Plans> (size))
{
}

RealFft::Transform::~Transform() = default;

namespace
{
    // The shared transforms, one per order. A size's pointer is published once its transform is
    // complete, so later look-ups read it without the lock; the lock only serialises first uses.
    class TransformCache
    {
    public:
        using Transform = RealFft::Transform;

        const Transform& get (int order, Transform* (*make) (int))
        {
            auto& published = byOrder[static_cast<std::size_t> (order)];

            if (const auto* ready = published.load (std::memory_order_acquire))
                return *ready;

            const std::lock_guard<std::mutex> guard (lock);

            if (const auto* ready = published.load (std::memory_order_relaxed))
                return *ready;

            owned[static_cast<std::size_t> (order)].reset (make (order));
            published.store (owned[static_cast<std::size_t> (order)].get(), std::memory_order_release);
            return *owned[static_cast<std::size_t> (order)];
        }

       #if ! JUCE_DSP_USE_STATIC_FFTW
        // Creating one transform here, before this object is complete, makes JUCE's FFT leak
        // counter older than the cache, so it is still alive when the cache is destroyed.
        TransformCache() { const juce::dsp::FFT first (1); }
       #else
        TransformCache() = default;
       #endif

    private:
        std::mutex lock;
        std::array<std::atomic<const Transform*>, RealFft::maxOrder + 1> byOrder {};
        std::array<std::unique_ptr<Transform>, RealFft::maxOrder + 1> owned;
    };
}

const RealFft::Transform& RealFft::transform (int order)
{
    jassert (order >= 1 && order <= maxOrder);
    static TransformCache cache;
    return cache.get (std::clamp (order, 1, maxOrder), [] (int o) { return new Transform (o); });
}

RealFft::RealFft (int order)
    : size (1 << std::clamp (order, 1, 24)),
      shared (transform (std::clamp (order, 1, 24))),
      buffers (std::make_unique<Buffers> (size))
{
}

RealFft::~RealFft() = default;

float* RealFft::input() noexcept { return buffers->input(); }
void RealFft::perform() noexcept { buffers->perform (*shared.plans); }
const float* RealFft::output() const noexcept { return buffers->output(); }
