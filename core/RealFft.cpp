#include "core/RealFft.h"

#include <juce_dsp/juce_dsp.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <mutex>
#include <vector>

namespace
{
    std::atomic<std::uint64_t> plansMadeSoFar { 0 };
}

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
//
// Each of the five variants is planned on its own first use: a size's first forward transform does
// not pay for the inverse and the unaligned plans it may never run. A variant's plan is published
// once made, so later uses read it without the lock; the lock only serialises first uses.
struct RealFft::Transform::Plans
{
    enum Variant : std::size_t
    {
        forwardInPlace,
        unalignedForwardInPlace,
        forwardOutOfPlace,      // for RealFft's own buffers, which are always aligned
        inverseOutOfPlace,
        unalignedInverse,
        variants
    };

    explicit Plans (int length) : n (length) { juce::ignoreUnused (plannerMadeThreadSafe); }

    ~Plans()
    {
        for (auto& plan : plans)
            if (auto p = plan.load (std::memory_order_relaxed); p != nullptr)
                fftwf_destroy_plan (p);
    }

    Plans (const Plans&) = delete;
    Plans& operator= (const Plans&) = delete;

    // Planning can only fail for memory, like any allocation: from the noexcept transforms that ends
    // the program, as a failed allocation there would.
    fftwf_plan get (Variant v) const
    {
        if (auto p = plans[v].load (std::memory_order_acquire); p != nullptr)
            return p;

        const std::lock_guard<std::mutex> guard (lock);
        if (auto p = plans[v].load (std::memory_order_relaxed); p != nullptr)
            return p;

        const auto count = static_cast<std::size_t> (n) + 2;
        const FftwFloats a (count), b (count);
        fftwf_plan made = nullptr;
        switch (v)
        {
            case forwardInPlace:          made = fftwf_plan_dft_r2c_1d (n, a.data, asComplex (a.data), FFTW_ESTIMATE); break;
            case unalignedForwardInPlace: made = fftwf_plan_dft_r2c_1d (n, a.data, asComplex (a.data), FFTW_ESTIMATE | FFTW_UNALIGNED); break;
            case forwardOutOfPlace:       made = fftwf_plan_dft_r2c_1d (n, a.data, asComplex (b.data), FFTW_ESTIMATE); break;
            case inverseOutOfPlace:       made = fftwf_plan_dft_c2r_1d (n, asComplex (a.data), b.data, FFTW_ESTIMATE); break;
            case unalignedInverse:        made = fftwf_plan_dft_c2r_1d (n, asComplex (a.data), b.data, FFTW_ESTIMATE | FFTW_UNALIGNED); break;
            case variants:                break;
        }

        if (made == nullptr)
            throw std::bad_alloc();

        plansMadeSoFar.fetch_add (1, std::memory_order_relaxed);
        plans[v].store (made, std::memory_order_release);
        return made;
    }

    bool isPlanned (Variant v) const noexcept { return plans[v].load (std::memory_order_acquire) != nullptr; }

    const int n;
    mutable std::array<std::atomic<fftwf_plan>, variants> plans {};
    mutable std::mutex lock;
};

void RealFft::Transform::forward (float* buffer) const noexcept
{
    fftwf_execute_dft_r2c (plans->get (isAligned (buffer) ? Plans::forwardInPlace : Plans::unalignedForwardInPlace),
                           buffer, asComplex (buffer));
}

void RealFft::Transform::prepare() const
{
    for (std::size_t v = 0; v < Plans::variants; ++v)
        plans->get (static_cast<Plans::Variant> (v));
}

void RealFft::Transform::inverse (float* bins, float* output) const noexcept
{
    const auto plan = plans->get (isAligned (bins) && isAligned (output) ? Plans::inverseOutOfPlace : Plans::unalignedInverse);
    fftwf_execute_dft_c2r (plan, asComplex (bins), output);
    juce::FloatVectorOperations::multiply (output, 1.0f / static_cast<float> (size), size);
}

struct RealFft::Buffers
{
    // The plan is taken here, where a RealFft is made: perform() runs on the audio thread, which
    // must never plan.
    Buffers (int n, const Transform::Plans& plans)
        : in (static_cast<std::size_t> (n)), out (static_cast<std::size_t> (n) + 2),
          plan (plans.get (Transform::Plans::forwardOutOfPlace))
    {
        std::fill (in.data, in.data + n, 0.0f);
    }

    void perform (const Transform::Plans&) noexcept
    {
        fftwf_execute_dft_r2c (plan, in.data, asComplex (out.data));
    }

    float* input() noexcept { return in.data; }
    const float* output() const noexcept { return out.data; }

    FftwFloats in, out;
    const fftwf_plan plan;
};

#else

struct RealFft::Transform::Plans
{
    explicit Plans (int n) : fft (juce::roundToInt (std::log2 (n))) { plansMadeSoFar.fetch_add (1, std::memory_order_relaxed); }

    juce::dsp::FFT fft;
};

void RealFft::Transform::forward (float* buffer) const noexcept
{
    plans->fft.performRealOnlyForwardTransform (buffer, true);
}

// JUCE's transform is complete once made: there is nothing more to plan.
void RealFft::Transform::prepare() const {}

void RealFft::Transform::inverse (float* bins, float* output) const noexcept
{
    plans->fft.performRealOnlyInverseTransform (bins);
    std::copy (bins, bins + size, output);
}

struct RealFft::Buffers
{
    Buffers (int n, const Transform::Plans&) : buffer (2 * static_cast<std::size_t> (n), 0.0f), frameSize (static_cast<std::size_t> (n)) {}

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

        // The transforms made so far; one made meanwhile may be missed.
        template <typename Visit>
        void forEachMade (Visit&& visit) const
        {
            for (const auto& published : byOrder)
                if (const auto* made = published.load (std::memory_order_acquire))
                    visit (*made);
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

namespace
{
    TransformCache& transformCache()
    {
        static TransformCache cache;
        return cache;
    }
}

const RealFft::Transform& RealFft::transform (int order)
{
    jassert (order >= 1 && order <= maxOrder);
    return transformCache().get (std::clamp (order, 1, maxOrder), [] (int o) { return new Transform (o); });
}

void RealFft::prepareSizesInUse()
{
    transformCache().forEachMade ([] (const Transform& t) { t.prepare(); });
}

std::uint64_t RealFft::plansMade() noexcept
{
    return plansMadeSoFar.load (std::memory_order_relaxed);
}

RealFft::RealFft (int order)
    : size (1 << std::clamp (order, 1, 24)),
      shared (transform (std::clamp (order, 1, 24))),
      buffers (std::make_unique<Buffers> (size, *shared.plans))
{
}

RealFft::~RealFft() = default;

float* RealFft::input() noexcept { return buffers->input(); }
void RealFft::perform() noexcept { buffers->perform (*shared.plans); }
const float* RealFft::output() const noexcept { return buffers->output(); }
