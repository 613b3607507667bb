#include "core/RealFft.h"

#include <juce_dsp/juce_dsp.h>

#include <algorithm>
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
}

struct RealFft::Engine
{
    explicit Engine (int n)
        : in (static_cast<float*> (fftwf_malloc (sizeof (float) * static_cast<size_t> (n)))),
          out (static_cast<fftwf_complex*> (fftwf_malloc (sizeof (fftwf_complex) * static_cast<size_t> (n / 2 + 1))))
    {
        juce::ignoreUnused (plannerMadeThreadSafe);
        std::fill (in, in + n, 0.0f);
        // FFTW_ESTIMATE leaves the buffers alone while planning and plans in well under a
        // millisecond; measuring would take about 0.4 s at 16384 points for a further fifth.
        plan = fftwf_plan_dft_r2c_1d (n, in, out, FFTW_ESTIMATE);
        jassert (plan != nullptr);
    }

    ~Engine()
    {
        fftwf_destroy_plan (plan);
        fftwf_free (out);
        fftwf_free (in);
    }

    Engine (const Engine&) = delete;
    Engine& operator= (const Engine&) = delete;

    // Out of place, r2c preserves the input.
    void perform() noexcept { fftwf_execute (plan); }

    float* input() noexcept { return in; }
    const float* output() const noexcept { return reinterpret_cast<const float*> (out); }

    float* in;
    fftwf_complex* out;
    fftwf_plan plan = nullptr;
};

#else

struct RealFft::Engine
{
    explicit Engine (int n)
        : fft (juce::roundToInt (std::log2 (n))),
          buffer (2 * static_cast<size_t> (n), 0.0f),
          frameSize (static_cast<size_t> (n))
    {
    }

    // The transform works in place over 2N floats and reads the second half: clear what the last
    // run left there.
    void perform() noexcept
    {
        std::fill (buffer.begin() + static_cast<std::ptrdiff_t> (frameSize), buffer.end(), 0.0f);
        fft.performRealOnlyForwardTransform (buffer.data(), true);
    }

    float* input() noexcept { return buffer.data(); }
    const float* output() const noexcept { return buffer.data(); }

    juce::dsp::FFT fft;
    std::vector<float> buffer;
    size_t frameSize;
};

#endif

RealFft::RealFft (int order)
    : size (1 << std::clamp (order, 1, 24)),
      engine (std::make_unique<Engine> (size))
{
}

RealFft::~RealFft() = default;

float* RealFft::input() noexcept { return engine->input(); }
void RealFft::perform() noexcept { engine->perform(); }
const float* RealFft::output() const noexcept { return engine->output(); }
