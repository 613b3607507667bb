#include "core/LogSweep.h"

#include "AgainstTransforms.h"
#include "BareTransforms.h"

#include <benchmark/benchmark.h>
#include <fftw3.h>

#include <random>
#include <vector>

// Deconvolution of a 4 s sweep at 48 kHz with a 4.5 s recording (N = 2^19), against the floor it
// is measured by: one bare FFTW real forward plus one inverse transform of the same size, planned
// once beforehand with FFTW_ESTIMATE on aligned buffers (bench/BareTransforms.h).
namespace
{
    constexpr int order = 19;
    constexpr int size = 1 << order;

    struct Fixture
    {
        SweepSignal sweep = generateLogSweep (48000.0, 4000, 20.0, 20000.0);
        std::vector<float> recording;

        Fixture()
        {
            std::mt19937 engine (1);
            std::normal_distribution<float> noise (0.0f, 0.001f);
            recording.resize (216000);
            for (std::size_t i = 0; i < recording.size(); ++i)
                recording[i] = (i >= 240 && i - 240 < sweep.sweep.size() ? 0.5f * sweep.sweep[i - 240] : 0.0f) + noise (engine);
        }
    };

    const Fixture& fixture()
    {
        static const Fixture f;
        return f;
    }
}

// What each call would pay if it planned its own transforms of this size: FFTW builds twiddle
// tables unless a live plan of the same size already holds them, which is why the process keeps
// one plan per size (core/RealFft). Any analysis of this size that ran earlier in the process
// leaves that plan alive, and this then only measures the cheap re-planning: run it on its own
// (--benchmark_filter=realFftPlanning) for the cold figure.
static void realFftPlanning2e19 (benchmark::State& state)
{
    float* real = fftwf_alloc_real (size);
    fftwf_complex* complex = fftwf_alloc_complex (size / 2 + 1);
    for (auto _ : state)
    {
        const auto forward = fftwf_plan_dft_r2c_1d (size, real, complex, FFTW_ESTIMATE);
        const auto inverse = fftwf_plan_dft_c2r_1d (size, complex, real, FFTW_ESTIMATE);
        benchmark::DoNotOptimize (forward);
        fftwf_destroy_plan (forward);
        fftwf_destroy_plan (inverse);
    }
    fftwf_free (complex);
    fftwf_free (real);
}
BENCHMARK (realFftPlanning2e19)->Unit (benchmark::kMillisecond);

static void computeImpulseResponse4s (benchmark::State& state)
{
    const auto& f = fixture();
    for (auto _ : state)
    {
        auto ir = computeImpulseResponse (f.recording, f.sweep);
        benchmark::DoNotOptimize (ir.peakPosition);
    }
}
BENCHMARK (computeImpulseResponse4s)->Unit (benchmark::kMillisecond);

static void bareRealFftRoundTrip2e19 (benchmark::State& state)
{
    benchtiming::BareTransforms bare (size, fixture().recording);
    for (auto _ : state)
        bare.run();
}
BENCHMARK (bareRealFftRoundTrip2e19)->Unit (benchmark::kMillisecond);

// Both in the same iterations; "ratio" is deconvolution time over bare round-trip time.
static void deconvolutionOverBareFft (benchmark::State& state)
{
    const auto& f = fixture();
    benchtiming::BareTransforms bare (size, f.recording);
    benchtiming::timeAgainstTransforms (state, "deconvolution_ms", "fft_ms", [&]
    {
        auto ir = computeImpulseResponse (f.recording, f.sweep);
        benchmark::DoNotOptimize (ir.peakPosition);
    },
    [&] { bare.run(); });
}
BENCHMARK (deconvolutionOverBareFft)->Unit (benchmark::kMillisecond)->MinTime (2.0);
