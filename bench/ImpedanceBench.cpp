#include "distortion/ImpedanceDisplay.h"
#include "distortion/readings/ImpedanceAnalysis.h"

#include "AgainstTransforms.h"
#include "BenchTiming.h"

#include <benchmark/benchmark.h>
#include <fftw3.h>

#include <chrono>
#include <cmath>
#include <vector>

// The impedance screen's analysis of one 48 kHz capture (the 2 s sweep and 0.3 s, two 2^18-point
// transforms, |Z| and phase for the 109117 bins from 20 Hz to 20 kHz and the resonance search) as a
// ratio to two bare FFTW real forward transforms of 2^18 points planned with FFTW_ESTIMATE on
// aligned buffers, both timed in the same iterations; and one paint of the chart with those 109117
// points at the size the 1230 x 700 screen gives it.
namespace
{
    constexpr double fs = 48000.0;

    // A resistive divider, 8 Ohm behind 10 Ohm, 300 samples late: enough for the analysis's work,
    // which does not depend on the values.
    struct Capture
    {
        std::vector<float> speaker, reference;
    };

    Capture dividerCapture()
    {
        const auto sweep = Impedance::makeSweep (fs);
        const auto length = static_cast<size_t> (Impedance::planMeasurement (fs).targetSamples);
        Capture c { std::vector<float> (length, 0.0f), std::vector<float> (length, 0.0f) };
        for (size_t i = 300; i < length && i - 300 < sweep.size(); ++i)
        {
            c.speaker[i] = sweep[i - 300] * 8.0f / 18.0f;
            c.reference[i] = sweep[i - 300] * 10.0f / 18.0f;
        }
        return c;
    }

    class BareForward
    {
    public:
        explicit BareForward (int n)
            : size (n), real (fftwf_alloc_real (static_cast<std::size_t> (n))),
              complex (fftwf_alloc_complex (static_cast<std::size_t> (n / 2 + 1)))
        {
            plan = fftwf_plan_dft_r2c_1d (size, real, complex, FFTW_ESTIMATE);
            for (int i = 0; i < size; ++i)
                real[i] = std::sin (0.001f * static_cast<float> (i));
        }

        ~BareForward()
        {
            fftwf_destroy_plan (plan);
            fftwf_free (complex);
            fftwf_free (real);
        }

        BareForward (const BareForward&) = delete;
        BareForward& operator= (const BareForward&) = delete;

        void run()
        {
            fftwf_execute (plan);
            benchmark::DoNotOptimize (complex);
            benchmark::ClobberMemory();
        }

    private:
        int size;
        float* real;
        fftwf_complex* complex;
        fftwf_plan plan = nullptr;
    };
}

static void impedanceAnalysis48k (benchmark::State& state)
{
    const auto capture = dividerCapture();
    const int target = Impedance::planMeasurement (fs).targetSamples;
    BareForward bare (1 << 18);

    benchtiming::timeAgainstTransforms (state, "analysis_ms", "two_ffts_ms", [&]
    {
        const auto curve = Impedance::analyse (capture.speaker, capture.reference, target, fs, 10.0f);
        auto summary = Impedance::summarise (curve);
        benchmark::DoNotOptimize (summary.zMinOhms);
    },
    [&]
    {
        bare.run();
        bare.run();
    });
}

static void impedanceDisplayPaint (benchmark::State& state)
{
    const juce::ScopedJuceInitialiser_GUI gui;
    const auto capture = dividerCapture();
    auto curve = Impedance::analyse (capture.speaker, capture.reference, Impedance::planMeasurement (fs).targetSamples, fs, 10.0f);
    // A woofer's shape, so the path climbs and falls across the plot.
    for (size_t i = 0; i < curve.ohms.size(); ++i)
    {
        const double f = static_cast<double> (curve.freqs[i]);
        curve.ohms[i] = static_cast<float> (3.2 + 25.6 / (1.0 + 16.0 * std::pow (f / 45.0 - 45.0 / f, 2.0)) + 0.003 * f);
        curve.degrees[i] = static_cast<float> (60.0 * std::sin (std::log (f)));
    }
    state.counters["points"] = static_cast<double> (curve.ohms.size());

    ImpedanceDisplay display;
    display.setSize (1218, 612);
    display.setData (curve.freqs, curve.ohms, curve.degrees);
    juce::Image image (juce::Image::ARGB, 1218, 612, true);
    juce::Graphics g (image);

    benchtiming::timeAgainstPeriod (state, "of_66ms", 0.066, [&]
    {
        display.paint (g);
        benchmark::DoNotOptimize (image.getPixelAt (600, 300));
    });
}

BENCHMARK (impedanceAnalysis48k)->Unit (benchmark::kMillisecond)->MinTime (1.0);
BENCHMARK (impedanceDisplayPaint)->Unit (benchmark::kMillisecond)->MinTime (1.0);
