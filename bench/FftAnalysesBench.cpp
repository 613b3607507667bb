#include "analysis/rta/RtaProcessing.h"
#include "analysis/soundmeter/SoundMeterProcessing.h"
#include "bench/BenchFixtures.h"
#include "core/AudioEngine.h"
#include "core/HarmonicDistortion.h"
#include "core/LogSweep.h"
#include "core/MicCalibration.h"
#include "core/PhaseAnalysis.h"
#include "core/RealFft.h"
#include "core/ReferenceLevels.h"
#include "core/RoomAcoustics.h"
#include "core/SeededNoise.h"
#include "core/SpectrumAnalyser.h"
#include "core/TransferAnalyser.h"
#include "distortion/readings/ToneDistortionAnalysis.h"
#include "timealign/sweep/WaterfallAnalysis.h"

#include "AgainstTransforms.h"
#include "BareTransforms.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <map>
#include <random>
#include <vector>

// The analyses that transform on the house's FFT (core/RealFft), each as a multiple of the bare
// FFTW transforms it runs: the same sizes and counts, planned once beforehand with FFTW_ESTIMATE
// on aligned buffers (bench/BareTransforms.h), timed in the same iterations ("ratio"). Warm: every
// analysis runs once before timing, so a size it shares with the rest of the process is planned
// already; what remains over 1 is the analysis's own arithmetic, plus whatever planning it still
// pays per call. "first_ratio" is the benchmark's first call in the process over the same warm bare
// transforms: run one benchmark per process (--benchmark_filter) to read what a fresh process pays.
namespace
{
    constexpr double fs = 48000.0;


    template <typename Analysis>
    void overBare (benchmark::State& state, int size, int forwards, int inverses, Analysis&& analysis)
    {
        // Google Benchmark calls this function more than once; only its first call is the first in
        // the process. Every benchmark's analysis is a lambda of its own type, with a map of its own
        // here, keyed by the transform size (the one argument a benchmark here varies).
        static std::map<int, double> firstCallMs;
        const auto key = size;
        const auto t0 = std::chrono::steady_clock::now();
        analysis();
        const std::chrono::duration<double, std::milli> firstCall = std::chrono::steady_clock::now() - t0;
        firstCallMs.emplace (key, firstCall.count());

        benchtiming::BareTransforms bare (size, SeededNoise::uniform (static_cast<std::size_t> (size), 9));
        state.counters["N"] = size;
        benchtiming::timeAgainstTransforms (state, "analysis_ms", "fft_ms", analysis, [&] { bare.run (forwards, inverses); });
        state.counters["first_ratio"] = firstCallMs[key] / state.counters["fft_ms"];
    }
}

// The tone screen's spectrum of its newest half second: one forward transform of 2^15.
static void toneSpectrumOverBareFft (benchmark::State& state)
{
    const auto x = SeededNoise::uniform (24000, 1);
    overBare (state, 1 << 15, 1, 0, [&]
    {
        const auto spectrum = ToneDistortion::computeSpectrum (x, fs);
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
    auto h = SeededNoise::uniform (static_cast<std::size_t> (3.0 * fs), 5, 1.0f);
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
    const auto x = SeededNoise::uniform (4096, 3);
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
    const auto x = SeededNoise::uniform (static_cast<std::size_t> (3 * n), 4);
    std::vector<float> y (x.size(), 0.0f);
    for (std::size_t t = 480; t < x.size(); ++t)
        y[t] = 0.5f * x[t - 480];

    TransferSettings settings;
    settings.fftOrder = order;
    settings.minFrames = 1;
    settings = settings.sanitised();
    TransferFrameAnalysis analysis;
    TransferResult result;
    analysis.prepare (settings, &result);   // as the analyser does where the screen makes it

    overBare (state, n, 2, 1, [&]
    {
        benchmark::DoNotOptimize (analysis.analyse (x.data() + n, n / 2, y.data() + n, settings, result));
        benchmark::ClobberMemory();
    });
}
BENCHMARK (transferFrameOverBareFft)->Arg (14)->Arg (TransferSettings::maxFftOrder)->Unit (benchmark::kMillisecond)->MinTime (1.0);

namespace
{
    // The RTA screen's measuring half on a throwaway settings file, its correction without a curve.
    struct RtaOnItsOwn
    {
        juce::File settingsFile = juce::File::createTempFile (".settings");
        ReferenceLevels levels { settingsFile };
        MicCalibration correction { levels };
        AudioEngine engine;
        RtaProcessing rta { engine, correction };

        RtaOnItsOwn()
        {
            rta.setMicCalibration (true, 100.0f);
            rta.ncBoxId = 5;
            rta.setTargetCurve ({ 20.0f, 200.0f, 20000.0f }, { 6.0f, 0.0f, -4.0f });
        }

        ~RtaOnItsOwn() { settingsFile.deleteFile(); }
    };
}

// One tick of the RTA screen on the input analyser's 8193 bins (correction, total level, bands,
// 1/6-octave smoothing, display grid, NC rating, advice), against the 16384-point transform that
// made the bins.
static void rtaFrameOverBareFft (benchmark::State& state)
{
    RtaOnItsOwn screen;
    std::mt19937 rng (1);
    std::normal_distribution<float> scatter (0.0f, 3.0f);
    std::vector<float> spectrum (8193);
    for (std::size_t k = 0; k < spectrum.size(); ++k)
        spectrum[k] = -60.0f - 10.0f * std::log10 (1.0f + static_cast<float> (k)) + scatter (rng);

    overBare (state, 1 << 14, 1, 0, [&]
    {
        screen.rta.processRtaFrame (spectrum);
        benchmark::DoNotOptimize (screen.rta.displaySpectrum.data());
    });
}
BENCHMARK (rtaFrameOverBareFft)->Unit (benchmark::kMillisecond)->MinTime (1.0);

// The input analyser's frame at 2^14 as the audio thread runs it (window, transform, levels),
// against its one forward transform.
static void spectrumFrameOverBareFft (benchmark::State& state)
{
    SpectrumAnalyser analyser (1 << 14);
    const auto x = SeededNoise::uniform (1 << 14, 6);
    analyser.push (x.data(), static_cast<int> (x.size()));

    overBare (state, 1 << 14, 1, 0, [&]
    {
        analyser.push (x.data(), 256);
    });
}
BENCHMARK (spectrumFrameOverBareFft)->Unit (benchmark::kMillisecond)->MinTime (1.0);

// A transfer frame at 2^14 end to end, against its two forward transforms and one inverse: the
// analyser's frame with a result, then what a screen does with that result.
template <typename Screen>
static void transferFrameThroughScreen (benchmark::State& state, Screen&& handle)
{
    constexpr int n = 1 << 14;
    const auto x = SeededNoise::uniform (3 * n, 4);
    std::vector<float> y (x.size(), 0.0f);
    for (std::size_t t = 480; t < x.size(); ++t)
        y[t] = 0.5f * x[t - 480] + 0.01f * x[t - 13];

    TransferSettings settings;
    settings.fftOrder = 14;
    settings.minFrames = 1;
    settings = settings.sanitised();
    TransferFrameAnalysis analysis;
    TransferResult result;

    // What the analyser does where the screen makes it, before any frame: timed on the first call
    // in the process ("prepare_ms"), when it plans the transforms.
    static double prepareMs = -1.0;
    const auto t0 = std::chrono::steady_clock::now();
    analysis.prepare (settings, &result);
    if (prepareMs < 0.0)
        prepareMs = std::chrono::duration<double, std::milli> (std::chrono::steady_clock::now() - t0).count();

    overBare (state, n, 2, 1, [&]
    {
        analysis.analyse (x.data() + n, n / 2, y.data() + n, settings, result);
        handle (result);
    });
    state.counters["prepare_ms"] = prepareMs;
}

// The RTA screen in transfer mode: correction, 1/6-octave smoothing of magnitude and phase.
static void transferModeFrameOverBareFft (benchmark::State& state)
{
    RtaOnItsOwn screen;
    transferFrameThroughScreen (state, [&] (const TransferResult& result)
    {
        screen.rta.processTransferResult (result);
        benchmark::DoNotOptimize (screen.rta.currentSpectrum.data());
    });
}
BENCHMARK (transferModeFrameOverBareFft)->Unit (benchmark::kMillisecond)->MinTime (1.0);

// The response analysis screen at its default smoothing: correction, 1/12-octave magnitude and
// phase, the impulse and group delay kept.
static void responseAnalysisFrameOverBareFft (benchmark::State& state)
{
    AudioEngine engine;
    SoundMeterProcessing screen (engine);
    transferFrameThroughScreen (state, [&] (const TransferResult& result)
    {
        screen.processTransferResult (result);
        benchmark::DoNotOptimize (screen.magnitudeDb.data());
    });
}
BENCHMARK (responseAnalysisFrameOverBareFft)->Unit (benchmark::kMillisecond)->MinTime (1.0);

// The decay waterfall on the time-alignment screen's 255 ms impulse window at its finest step
// (5 ms, 2000 ms): 51 slices of 1024 points, each one forward transform.
static void waterfallOverBareFft (benchmark::State& state)
{
    auto ir = SeededNoise::uniform (static_cast<std::size_t> (0.255 * fs), 8, 0.1f);
    for (std::size_t k = 0; k < ir.size(); ++k)
        ir[k] *= static_cast<float> (std::exp (-6.907755 * static_cast<double> (k) / (0.3 * fs)));
    ir[240] = 1.0f;

    const auto slices = static_cast<int> (WaterfallAnalysis::compute (ir, fs, 5.0f, 2000.0f).rows.size());
    state.counters["slices"] = slices;

    overBare (state, 1024, slices, 0, [&]
    {
        const auto map = WaterfallAnalysis::compute (ir, fs, 5.0f, 2000.0f);
        benchmark::DoNotOptimize (map.rows.data());
    });
}
BENCHMARK (waterfallOverBareFft)->Unit (benchmark::kMillisecond)->MinTime (1.0);

// A size's first forward transform in the process through the house's FFT (its planning included)
// against the same transform once planned: "first_ms" and "warm_ms", "first_ratio" their ratio. The
// orders are chosen so that nothing else in this file plans them; run it on its own
// (--benchmark_filter=realFftFirstForward) so that no other benchmark has planned them before.
static void realFftFirstForward (benchmark::State& state)
{
    const auto order = static_cast<int> (state.range (0));
    const auto n = static_cast<std::size_t> (1) << order;
    auto buffer = SeededNoise::uniform (2 * n, 4);

    static std::map<int, double> firstMs;
    if (firstMs.count (order) == 0)
    {
        const auto t0 = std::chrono::steady_clock::now();
        RealFft::transform (order).forward (buffer.data());
        firstMs[order] = std::chrono::duration<double, std::milli> (std::chrono::steady_clock::now() - t0).count();
    }

    double warm = 0.0;
    for (auto _ : state)
    {
        const auto t0 = std::chrono::steady_clock::now();
        RealFft::transform (order).forward (buffer.data());
        warm += std::chrono::duration<double, std::milli> (std::chrono::steady_clock::now() - t0).count();
        benchmark::DoNotOptimize (buffer.data());
    }
    state.counters["first_ms"] = firstMs[order];
    state.counters["warm_ms"] = warm / static_cast<double> (state.iterations());
    state.counters["first_ratio"] = firstMs[order] / state.counters["warm_ms"];
}
BENCHMARK (realFftFirstForward)->Arg (17)->Arg (20)->Arg (21)->Unit (benchmark::kMillisecond);
