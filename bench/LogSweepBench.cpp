#include "core/LogSweep.h"

#include <juce_dsp/juce_dsp.h>

#include <benchmark/benchmark.h>

#include <chrono>
#include <random>
#include <vector>

// Deconvolution of a 4 s sweep at 48 kHz with a 4.5 s recording (N = 2^19), against the floor it
// is measured by: one real forward plus one inverse transform of the same size on a prepared
// buffer and an already planned juce::dsp::FFT (FFTW underneath).
namespace
{
    constexpr int order = 19;
    constexpr std::size_t size = std::size_t { 1 } << order;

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

    struct BareRoundTrip
    {
        juce::dsp::FFT fft { order };
        std::vector<float> buffer = std::vector<float> (2 * size, 0.0f);

        BareRoundTrip()
        {
            const auto& rec = fixture().recording;
            std::copy (rec.begin(), rec.end(), buffer.begin());
        }

        // Forward then inverse returns the input, so the buffer stays representative run after run.
        void run()
        {
            fft.performRealOnlyForwardTransform (buffer.data(), true);
            fft.performRealOnlyInverseTransform (buffer.data());
            benchmark::DoNotOptimize (buffer.data());
            benchmark::ClobberMemory();
        }
    };
}

// What each call would pay if it planned its own transform of this size: FFTW builds twiddle
// tables unless a live plan of the same size already holds them, which is why the routines keep
// one plan per size for the whole process. Registered first so that it runs while no plan of
// this size exists yet; run after the others it only measures the cheap re-planning.
static void realFftPlanning2e19 (benchmark::State& state)
{
    for (auto _ : state)
    {
        const juce::dsp::FFT fft (order);
        benchmark::DoNotOptimize (&fft);
    }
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
    BareRoundTrip bare;
    for (auto _ : state)
        bare.run();
}
BENCHMARK (bareRealFftRoundTrip2e19)->Unit (benchmark::kMillisecond);

// Both in the same iteration, interleaved, so drift in clock or load hits them alike; the counter
// "ratio" is deconvolution time over bare round-trip time.
static void deconvolutionOverBareFft (benchmark::State& state)
{
    const auto& f = fixture();
    BareRoundTrip bare;
    using clock = std::chrono::steady_clock;
    clock::duration deconvolution {}, transforms {};

    for (auto _ : state)
    {
        const auto t0 = clock::now();
        auto ir = computeImpulseResponse (f.recording, f.sweep);
        benchmark::DoNotOptimize (ir.peakPosition);
        const auto t1 = clock::now();
        bare.run();
        const auto t2 = clock::now();
        deconvolution += t1 - t0;
        transforms += t2 - t1;
    }

    state.counters["ratio"] = static_cast<double> (deconvolution.count()) / static_cast<double> (transforms.count());
}
BENCHMARK (deconvolutionOverBareFft)->Unit (benchmark::kMillisecond)->MinTime (2.0);
