#include "core/HarmonicDistortion.h"
#include "core/LogSweep.h"
#include "core/PhaseAnalysis.h"
#include "core/RoomAcoustics.h"
#include "core/TransferAnalyser.h"
#include "distortion/analysis/ToneDistortion.h"

#include "AgainstTransforms.h"
#include "BareTransforms.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <random>
#include <vector>

// The analyses that transform on the house's FFT (core/RealFft), each as a multiple of the bare
// FFTW transforms it runs: the same sizes and counts, planned once beforehand with FFTW_ESTIMATE
// on aligned buffers (bench/BareTransforms.h), timed in the same iterations ("ratio"). Warm: every
// analysis runs once before timing, so a size it shares with the rest of the process is planned
// already; what remains over 1 is the analysis's own arithmetic, plus whatever planning it still
// pays per call.
namespace
{
    constexpr double fs = 48000.0;

    std::vector<float> noise (std::size_t length, unsigned seed, float level = 0.5f)
    {
        std::mt19937 rng (seed);
        std::uniform_real_distribution<float> dist (-level, level);
        std::vector<float> x (length);
        for (auto& v : x)
            v = dist (rng);
        return x;
    }

    template <typename Analysis>
    void overBare (benchmark::State& state, int size, int forwards, int inverses, Analysis&& analysis)
    {
        analysis();
        benchtiming::BareTransforms bare (size, noise (static_cast<std::size_t> (size), 9));
        state.counters["N"] = size;
        benchtiming::timeAgainstTransforms (state, "analysis_ms", "fft_ms", analysis, [&] { bare.run (forwards, inverses); });
    }
}

// The tone screen's spectrum of its newest half second: one forward transform of 2^15.
static void toneSpectrumOverBareFft (benchmark::State& state)
{
    const auto x = noise (24000, 1);
    overBare (state, 1 << 15, 1, 0, [&]
    {
        const auto spectrum = tonedistortion::computeSpectrum (x, fs);
        benchmark::DoNotOptimize (spectrum.magnitudes.data());
    });
}
BENCHMARK (toneSpectrumOverBareFft)->Unit (benchmark::kMillisecond)->MinTime (1.0);

// The harmonic analysis of a 4 s sweep's response: one forward transform of 8192 per window (the
// fundamental, each harmonic whose window lies inside the response, the noise).
static void harmonicAnalysisOverBareFft (benchmark::State& state)
{
    const auto sweep = generateLogSweep (fs, 4000, 20.0, 20000.0);
    std::vector<float> recording (static_cast<std::size_t> (4.5 * fs));
    for (std::size_t i = 0; i < sweep.sweep.size(); ++i)
    {
        const double v = 0.5 * static_cast<double> (sweep.sweep[i]);
        recording[i + 96] = static_cast<float> (v + 0.05 * v * v + 0.02 * v * v * v);
    }
    const auto response = computeImpulseResponse (recording, sweep);

    const double timeConstant = sweep.durationSeconds / std::log (sweep.endHz / sweep.startHz);
    const auto q = static_cast<std::int64_t> (std::clamp (0.45 * timeConstant * std::log (1.5), 0.002, 0.03) * fs);
    int windows = 2;
    for (int k = 2; k <= 10; ++k)
        if (response.peakIndex - std::llround (std::log (static_cast<double> (k)) * timeConstant * fs) - q >= 0)
            ++windows;
    state.counters["windows"] = windows;

    overBare (state, 8192, windows, 0, [&]
    {
        const auto result = analyseHarmonicDistortion (response, sweep);
        benchmark::DoNotOptimize (&result);
    });
}
BENCHMARK (harmonicAnalysisOverBareFft)->Unit (benchmark::kMillisecond)->MinTime (1.0);

// The STI of a 3 s response: one forward transform of 2^19 and one inverse per octave band (7).
static void stiOverBareFft (benchmark::State& state)
{
    auto h = noise (static_cast<std::size_t> (3.0 * fs), 5, 1.0f);
    for (std::size_t i = 0; i < h.size(); ++i)
        h[i] *= static_cast<float> (std::exp (-23.0 * static_cast<double> (i) / (2.0 * fs)) + 3.0e-5);

    overBare (state, 1 << 19, 1, 7, [&]
    {
        benchmark::DoNotOptimize (computeSti (h.data(), static_cast<int> (h.size()), fs).sti);
    });
}
BENCHMARK (stiOverBareFft)->Unit (benchmark::kMillisecond)->MinTime (1.0);

// The minimum and excess phase of a 16384-point response (8193 bins): the cepstrum's two
// transforms of 2^14.
static void phaseSplitOverBareFft (benchmark::State& state)
{
    const auto bins = std::size_t { 8193 };
    std::vector<float> magnitudeDb (bins), phaseDeg (bins);
    for (std::size_t k = 0; k < bins; ++k)
    {
        const double f = static_cast<double> (k) * fs / 16384.0;
        magnitudeDb[k] = static_cast<float> (-10.0 * std::log10 (1.0 + std::pow (f / 3000.0, 4.0)) + 3.0 * std::sin (f / 700.0));
        phaseDeg[k] = static_cast<float> (std::remainder (-360.0 * f * 0.0021, 360.0));
    }

    overBare (state, 1 << 14, 1, 1, [&]
    {
        const auto split = splitMinimumExcessPhase (magnitudeDb, phaseDeg, fs);
        benchmark::DoNotOptimize (split.excessPhaseDeg.data());
    });
}
BENCHMARK (phaseSplitOverBareFft)->Unit (benchmark::kMillisecond)->MinTime (1.0);

// The transfer analyser's alignment: two forward transforms of 4096 and one inverse.
static void transferAlignmentOverBareFft (benchmark::State& state)
{
    const auto x = noise (4096, 3);
    std::vector<float> y (x.size(), 0.0f);
    for (std::size_t t = 480; t < x.size(); ++t)
        y[t] = 0.5f * x[t - 480];

    overBare (state, 4096, 2, 1, [&]
    {
        benchmark::DoNotOptimize (estimateAlignment (x.data(), y.data(), 4096, fs).delay);
    });
}
BENCHMARK (transferAlignmentOverBareFft)->Unit (benchmark::kMillisecond)->MinTime (1.0);

// One frame of the transfer analyser's worker at 2^order with a result every frame: two forward
// transforms and the impulse response's inverse.
static void transferFrameOverBareFft (benchmark::State& state)
{
    const auto order = static_cast<int> (state.range (0));
    const int n = 1 << order;
    const auto x = noise (static_cast<std::size_t> (3 * n), 4);
    std::vector<float> y (x.size(), 0.0f);
    for (std::size_t t = 480; t < x.size(); ++t)
        y[t] = 0.5f * x[t - 480];

    TransferSettings settings;
    settings.fftOrder = order;
    settings.minFrames = 1;
    settings = settings.sanitised();
    TransferFrameAnalysis analysis;
    TransferResult result;

    overBare (state, n, 2, 1, [&]
    {
        benchmark::DoNotOptimize (analysis.analyse (x.data() + n, n / 2, y.data() + n, settings, result));
        benchmark::ClobberMemory();
    });
}
BENCHMARK (transferFrameOverBareFft)->Arg (14)->Arg (TransferSettings::maxFftOrder)->Unit (benchmark::kMillisecond)->MinTime (1.0);
