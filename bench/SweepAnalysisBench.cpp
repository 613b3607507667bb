#include "timealign/sweep/SweepAnalysis.h"

#include "AgainstTransforms.h"
#include "BareTransforms.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <random>
#include <vector>

// The analysis of one sweep capture with the channel's result (impulse, magnitude and phase), as
// the time-alignment screen runs it after every pass, against the floor it is measured by: one bare
// FFTW real forward plus inverse transform of the deconvolution's size N, planned once beforehand
// with FFTW_ESTIMATE as the program plans, on aligned buffers. The counter "ratio" is analysis time
// over round-trip time, both timed in the same iterations so that load and clock drift hit them
// alike.
//
// The deconvolution keeps the transform of the last inverse filter, so a pass with the sweep of
// the pass before (every channel of a run) does not transform it again. The "NewSweep" runs
// alternate between two sweeps, so every analysis transforms its filter: the first pass after
// the sweep's length or rate changed.
namespace
{
    struct Capture
    {
        SweepSignal sweep;
        int preRoll = 0;
        std::vector<float> recording;
        int fftSize = 0;

        // The capture's own layout: pre-roll, sweep, tail. The sweep at the playback amplitude
        // arrives 3.7 ms late at -6 dB over white noise at -70 dBFS.
        Capture (double fs, int durationMs, double endHz = SweepAnalysis::endHz)
            : sweep (generateLogSweep (fs, durationMs, SweepAnalysis::startHz, endHz)),
              preRoll (SweepAnalysis::preRollSamples (fs))
        {
            std::mt19937 engine (1);
            std::normal_distribution<float> noise (0.0f, 0.000316f);
            recording.resize (static_cast<std::size_t> (SweepAnalysis::captureLength (fs, durationMs)));

            const auto start = static_cast<std::size_t> (preRoll) + static_cast<std::size_t> (0.0037 * fs);
            for (std::size_t i = 0; i < recording.size(); ++i)
            {
                const bool inSweep = i >= start && i - start < sweep.sweep.size();
                recording[i] = (inSweep ? 0.5f * SweepAnalysis::playbackAmplitude * sweep.sweep[i - start] : 0.0f) + noise (engine);
            }

            fftSize = SweepAnalysis::analyse (recording, sweep, preRoll, true).fftSize;
        }
    };

    void analysisOverBareFft (benchmark::State& state, double fs, int durationMs, bool newSweepEveryTime = false,
                              int forwards = 1, int inverses = 1)
    {
        const Capture capture (fs, durationMs);
        const Capture other (fs, durationMs, SweepAnalysis::endHz - 1.0);
        benchtiming::BareTransforms bare (capture.fftSize, capture.recording);
        bool useOther = false;
        state.counters["N"] = capture.fftSize;

        // Each Capture analyses itself once, so the kept transforms are now `other`'s: one pass
        // with `capture` first, or the first timed pass would be a new sweep's in the runs that
        // keep their sweep.
        if (! newSweepEveryTime)
            benchmark::DoNotOptimize (SweepAnalysis::analyse (capture.recording, capture.sweep, capture.preRoll, true).valid);

        benchtiming::timeAgainstTransforms (state, "analysis_ms", "fft_ms", [&]
        {
            const auto& c = newSweepEveryTime && (useOther = ! useOther) ? other : capture;
            auto r = SweepAnalysis::analyse (c.recording, c.sweep, c.preRoll, true);
            benchmark::DoNotOptimize (r.magnitudeDb.data());
        },
        [&] { bare.run (forwards, inverses); });
    }
}

static void sweepAnalysis1s48k (benchmark::State& state) { analysisOverBareFft (state, 48000.0, 1000); }
static void sweepAnalysis4s48k (benchmark::State& state) { analysisOverBareFft (state, 48000.0, 4000); }
static void sweepAnalysis4s96k (benchmark::State& state) { analysisOverBareFft (state, 96000.0, 4000); }

static void sweepAnalysis1s48kNewSweep (benchmark::State& state) { analysisOverBareFft (state, 48000.0, 1000, true); }
static void sweepAnalysis4s48kNewSweep (benchmark::State& state) { analysisOverBareFft (state, 48000.0, 4000, true); }
static void sweepAnalysis4s96kNewSweep (benchmark::State& state) { analysisOverBareFft (state, 96000.0, 4000, true); }

// The same analyses against every transform of size N they run: the deconvolution's round trip,
// and for the channel's result the phase window's forward transform, the path response's inverse
// (made of the deconvolution's own transform of the response) and its window's forward transform
// (the unity path's own are made once per sweep).
static void sweepAnalysis1s48kOverItsTransforms (benchmark::State& state) { analysisOverBareFft (state, 48000.0, 1000, false, 3, 2); }
static void sweepAnalysis4s48kOverItsTransforms (benchmark::State& state) { analysisOverBareFft (state, 48000.0, 4000, false, 3, 2); }

BENCHMARK (sweepAnalysis1s48k)->Unit (benchmark::kMillisecond)->MinTime (2.0);
BENCHMARK (sweepAnalysis4s48k)->Unit (benchmark::kMillisecond)->MinTime (2.0);
BENCHMARK (sweepAnalysis4s96k)->Unit (benchmark::kMillisecond)->MinTime (2.0);
BENCHMARK (sweepAnalysis1s48kNewSweep)->Unit (benchmark::kMillisecond)->MinTime (2.0);
BENCHMARK (sweepAnalysis4s48kNewSweep)->Unit (benchmark::kMillisecond)->MinTime (2.0);
BENCHMARK (sweepAnalysis4s96kNewSweep)->Unit (benchmark::kMillisecond)->MinTime (2.0);
BENCHMARK (sweepAnalysis1s48kOverItsTransforms)->Unit (benchmark::kMillisecond)->MinTime (2.0);
BENCHMARK (sweepAnalysis4s48kOverItsTransforms)->Unit (benchmark::kMillisecond)->MinTime (2.0);
