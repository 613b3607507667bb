#include "levels/imaging/ImagingAnalysis.h"

#include "AgainstTransforms.h"

#include <juce_dsp/juce_dsp.h>

#include <benchmark/benchmark.h>

#include <chrono>
#include <map>
#include <memory>
#include <random>
#include <vector>

// The imaging screen's analysis of one side (deconvolution, the 305 ms window's spectrum and the
// smoothing) for 2 s and 60 s sweeps at 48 kHz, against the floor it is measured by: one real
// forward plus one inverse transform of the deconvolution's size (2^18 and 2^23) on an already
// planned juce::dsp::FFT (FFTW underneath). The analysis runs on the screen's worker: "heldMs" is
// how long one side's analysis takes there before its result lands.
namespace
{
    constexpr double rate = 48000.0;

    struct Side
    {
        SweepSignal sweep;
        std::vector<float> recording;
        std::vector<float> grid = Imaging::displayGrid (3);
        int order = 0;

        explicit Side (int seconds) : sweep (generateLogSweep (rate, seconds * 1000, 20.0, 20000.0))
        {
            const auto n = static_cast<int> (sweep.sweep.size());
            recording.assign (static_cast<size_t> (Imaging::captureTarget (n, rate)), 0.0f);
            std::mt19937 engine (1);
            std::normal_distribution<float> noise (0.0f, 0.001f);
            for (size_t i = 0; i < recording.size(); ++i)
                recording[i] = (i >= 352 && i - 352 < sweep.sweep.size() ? 0.35f * sweep.sweep[i - 352] : 0.0f) + noise (engine);

            const auto needed = recording.size() + sweep.inverse.size() - 1;
            while ((size_t { 1 } << order) < needed)
                ++order;
        }
    };

    const Side& side (int seconds)
    {
        static std::map<int, std::unique_ptr<Side>> sides;
        auto& s = sides[seconds];
        if (s == nullptr)
            s = std::make_unique<Side> (seconds);
        return *s;
    }

    struct BareRoundTrip
    {
        explicit BareRoundTrip (const Side& s) : fft (s.order), buffer (2 * (size_t { 1 } << s.order), 0.0f)
        {
            std::copy (s.recording.begin(), s.recording.end(), buffer.begin());
        }

        void run()
        {
            fft.performRealOnlyForwardTransform (buffer.data(), true);
            fft.performRealOnlyInverseTransform (buffer.data());
            benchmark::DoNotOptimize (buffer.data());
            benchmark::ClobberMemory();
        }

        juce::dsp::FFT fft;
        std::vector<float> buffer;
    };

    // Both in the same iteration, interleaved, so drift in clock or load hits them alike: "ratio" is
    // the analysis over the bare round trip, "heldMs" the analysis alone (the copy of the recording
    // the screen takes first included).
    void analyseSideOverBareFft (benchmark::State& state)
    {
        const auto seconds = static_cast<int> (state.range (0));
        const auto& s = side (seconds);
        BareRoundTrip bare (s);
        state.SetLabel (std::to_string (seconds) + " s sweep, FFT 2^" + std::to_string (s.order));

        benchtiming::timeAgainstTransforms (state, "heldMs", "bareMs", [&]
        {
            const std::vector<float> copy = s.recording;
            auto result = Imaging::analyseSide (copy, s.sweep, rate, 3, s.grid);
            benchmark::DoNotOptimize (result.arrivalMs);
        },
        [&] { bare.run(); });
    }

    // The start button's share of the message thread: the sweep and its inverse filter.
    void sweepGeneration (benchmark::State& state)
    {
        const auto seconds = static_cast<int> (state.range (0));
        for (auto _ : state)
        {
            auto sweep = generateLogSweep (rate, seconds * 1000, 20.0, 20000.0);
            benchmark::DoNotOptimize (sweep.sweep.data());
        }
    }
}

BENCHMARK (analyseSideOverBareFft)->Arg (2)->Arg (60)->Unit (benchmark::kMillisecond)->UseRealTime();
BENCHMARK (sweepGeneration)->Arg (2)->Arg (60)->Unit (benchmark::kMillisecond);

// The deconvolution alone for the 60 s side: nearly all of heldMs is here, in the transforms of
// 2^23 points, not in the window, its spectrum or the smoothing.
static void deconvolutionAlone60 (benchmark::State& state)
{
    const auto& s = side (60);
    for (auto _ : state)
    {
        auto ir = computeImpulseResponse (s.recording, s.sweep);
        benchmark::DoNotOptimize (ir.peakPosition);
    }
}
BENCHMARK (deconvolutionAlone60)->Unit (benchmark::kMillisecond);
