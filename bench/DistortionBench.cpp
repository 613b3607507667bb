#include "core/HarmonicDistortion.h"
#include "core/LogSweep.h"
#include "distortion/readings/SweptDistortionAnalysis.h"
#include "distortion/readings/ToneDistortionAnalysis.h"

#include "AgainstTransforms.h"
#include "BareTransforms.h"
#include "BenchTiming.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <random>
#include <vector>

// The distortion screens' analyses against what bounds them. The tone screen's tick (the newest
// half second at 48 kHz: one 32768-point spectrum and the bands of the fundamental and its
// harmonics, or of the carrier and its sidebands) as a share of its 500 ms period. The swept
// screen's analysis of a 4 s sweep at 48 kHz (deconvolution, harmonic analysis and the rating
// against the setting's floor, which is kept from the first run) as a ratio to one bare FFTW real
// forward plus inverse transform of 2^19 points planned with FFTW_ESTIMATE on aligned buffers, both
// timed in the same iterations; and the floor's own cost, paid once per sweep setting.
namespace
{
    constexpr double fs = 48000.0;

    std::vector<float> halfSecondOfTones (bool twoTones)
    {
        std::mt19937 engine (1);
        std::normal_distribution<float> noise (0.0f, 1.0e-4f);
        std::vector<float> x (24000);
        for (std::size_t i = 0; i < x.size(); ++i)
        {
            const double t = static_cast<double> (i) / fs;
            double v = twoTones ? 0.05 * std::sin (2.0 * M_PI * 1000.0 * t) + 0.2 * std::sin (2.0 * M_PI * 60.0 * t)
                                : 0.5 * std::sin (2.0 * M_PI * 1000.0 * t);
            v += 0.05 * v * v + 0.02 * v * v * v;
            x[i] = static_cast<float> (v) + noise (engine);
        }
        return x;
    }

    void toneTick (benchmark::State& state, bool imd)
    {
        const auto samples = halfSecondOfTones (imd);
        benchtiming::timeAgainstPeriod (state, "share_of_500ms", 0.5, [&]
        {
            const auto spectrum = ToneDistortion::computeSpectrum (samples, fs);
            auto r = imd ? ToneDistortion::measureImd (spectrum, 1000.0f, 60.0f, fs)
                         : ToneDistortion::measureThd (spectrum, 1000.0f, fs);
            benchmark::DoNotOptimize (r.percent);
        });
    }

    // The capture of a 4 s sweep at "-6 dBFS" through y = x + 0.05 x^2 + 0.02 x^3, 2 ms late, over
    // white noise at -90 dBFS, as the screen records it.
    std::vector<float> sweptCapture (const SweepSignal& sweep, int lengthMs)
    {
        std::mt19937 engine (2);
        std::normal_distribution<float> noise (0.0f, 3.16e-5f);
        std::vector<float> recording (static_cast<std::size_t> (SweptDistortion::planSweep (fs, lengthMs).targetSamples));
        const std::size_t delay = 96;
        for (std::size_t i = 0; i < recording.size(); ++i)
        {
            double v = i >= delay && i - delay < sweep.sweep.size() ? 0.5 * static_cast<double> (sweep.sweep[i - delay]) : 0.0;
            v += 0.05 * v * v + 0.02 * v * v * v;
            recording[i] = static_cast<float> (v) + noise (engine);
        }
        return recording;
    }
}

static void thdTick48k (benchmark::State& state) { toneTick (state, false); }
static void imdTick48k (benchmark::State& state) { toneTick (state, true); }

static void sweptAnalysis4s48k (benchmark::State& state)
{
    constexpr int lengthMs = 4000;
    const auto sweep = generateLogSweep (fs, lengthMs, SweptDistortion::sweepStartHz, SweptDistortion::sweepEndHz);
    const auto recording = sweptCapture (sweep, lengthMs);
    const auto floor = SweptDistortion::measureSweepFloor (fs, lengthMs, SweptDistortion::sweepStartHz, SweptDistortion::sweepEndHz);
    std::vector<float> slowSine (1 << 19);
    for (size_t i = 0; i < slowSine.size(); ++i)
        slowSine[i] = std::sin (0.001f * static_cast<float> (i));
    benchtiming::BareTransforms bare (1 << 19, slowSine);

    benchtiming::timeAgainstTransforms (state, "analysis_ms", "fft_ms", [&]
    {
        const auto response = computeImpulseResponse (recording, sweep);
        auto r = SweptDistortion::rateAgainstFloor (analyseHarmonicDistortion (response, sweep), floor);
        benchmark::DoNotOptimize (r.thdPct.data());
    },
    [&] { bare.run(); });
}

static void sweepFloor4s48k (benchmark::State& state)
{
    for (auto _ : state)
    {
        auto floor = SweptDistortion::measureSweepFloor (fs, 4000, SweptDistortion::sweepStartHz, SweptDistortion::sweepEndHz);
        benchmark::DoNotOptimize (floor.thdPct.data());
    }
}

BENCHMARK (thdTick48k)->Unit (benchmark::kMillisecond)->MinTime (1.0);
BENCHMARK (imdTick48k)->Unit (benchmark::kMillisecond)->MinTime (1.0);
BENCHMARK (sweptAnalysis4s48k)->Unit (benchmark::kMillisecond)->MinTime (2.0);
BENCHMARK (sweepFloor4s48k)->Unit (benchmark::kMillisecond)->MinTime (1.0);
