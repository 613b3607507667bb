#pragma once

// Shared by the distortion analysis's tests (HarmonicDistortionTest.cpp) and its design studies
// (bench/studies): a known polynomial and its closed-form harmonics, where the analysis looks for
// them, the sweep as first written (no fade), and recordings through the simulated car.

#include "core/HarmonicDistortion.h"
#include "core/LogSweep.h"
#include "tests/rig/CarModel.h"
#include "tests/rig/RigTestHelpers.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <vector>

namespace distortionref
{
    constexpr double fs = 48000.0;
    constexpr double pi = 3.14159265358979323846;

    // x + 0.05 x^2 + 0.02 x^3 driven by a full-scale sine: x^2 = (1 - cos 2wt) / 2 and
    // x^3 = (3 sin wt - sin 3wt) / 4 give a fundamental of 1 + 0.75 c3, a second harmonic of c2 / 2
    // and a third of c3 / 4.
    constexpr double c2 = 0.05, c3 = 0.02;
    constexpr double fundamentalGain = 1.0 + 0.75 * c3;
    constexpr double trueH2Pct = 100.0 * (c2 / 2.0) / fundamentalGain;    // 2.463 %, -32.17 dB
    constexpr double trueH3Pct = 100.0 * (c3 / 4.0) / fundamentalGain;    // 0.493 %, -46.15 dB

    inline double dB (double pct) { return 20.0 * std::log10 (pct / 100.0); }

    // Where the analysis looks, from the sweep record alone: time constant L, window half-width Q
    // and harmonic order k's lead of round(ln k x L x fs) samples over the linear response.
    struct Layout
    {
        double sampleRate = fs;
        double timeConstant = 0.0;
        std::int64_t q = 0;

        std::int64_t lead (int order) const
        {
            return std::llround (std::log (static_cast<double> (order)) * timeConstant * sampleRate);
        }
    };

    inline Layout layoutOf (const SweepSignal& s)
    {
        Layout layout;
        layout.sampleRate = s.sampleRate;
        layout.timeConstant = s.durationSeconds / std::log (s.endHz / s.startHz);
        const double w = std::clamp (0.45 * layout.timeConstant * std::log (1.5), 0.002, 0.03);
        layout.q = static_cast<std::int64_t> (w * s.sampleRate);
        return layout;
    }

    // The sweep's onset at startHz splatters over a band just above it, and deconvolution places
    // frequency F of that splatter L ln(F / startHz) ahead of the linear response: in harmonic k's
    // window it shows as k x startHz (times e^(+-Q / (fs L)) across the window), exactly like a
    // harmonic of startHz. A reading leaks from up to one main-lobe half-width of the 2Q-sample
    // Hann window (2 fs / 2Q) away, so harmonic k is clear of it only for
    // k f > k startHz e^(Q / (fs L)) + fs / Q. Order 2 reaches furthest: 38.9 Hz for the 2 s sweep.
    inline double onsetReachHz (const SweepSignal& s)
    {
        const auto layout = layoutOf (s);
        const double q = static_cast<double> (layout.q);
        return s.startHz * std::exp (q / (s.sampleRate * layout.timeConstant)) + s.sampleRate / q / 2.0;
    }

    inline const SweepSignal& twoSecondSweep()
    {
        static const SweepSignal sweep = generateLogSweep (fs, 2000, 20.0, 20000.0);
        return sweep;
    }

    // The sweep exactly as first written: no fade at either end.
    inline SweepSignal unfadedSweep (double sampleRate, std::int32_t durationMs, double startHz, double endHz)
    {
        SweepSignal s;
        s.sampleRate = sampleRate;
        s.durationSeconds = durationMs / 1000.0;
        s.startHz = startHz;
        s.endHz = endHz;

        const auto n = std::max<std::size_t> (16, static_cast<std::size_t> (s.durationSeconds * sampleRate));
        const double timeConstant = s.durationSeconds / std::log (endHz / startHz);
        s.sweep.resize (n);
        s.inverse.resize (n);

        for (std::size_t i = 0; i < n; ++i)
        {
            const double e = std::exp (static_cast<double> (i) / sampleRate / timeConstant);
            const double value = std::sin (2.0 * pi * startHz * timeConstant * (e - 1.0));
            s.sweep[i] = static_cast<float> (value);
            s.inverse[n - 1 - i] = static_cast<float> (value * e / static_cast<double> (n));
        }

        return s;
    }

    // The sweep played at full scale on output 1 of a one-speaker car (the polynomial, the delay and
    // white background noise at noiseDbfs; below -200 none), the microphone from the first sweep
    // sample on, with 12000 samples of tail.
    inline std::vector<float> throughCar (const SweepSignal& s, const std::array<double, 4>& poly, double delaySamples,
                                          double noiseDbfs)
    {
        rig::PathConfig path;
        path.output = 0;
        path.delaySamples = delaySamples;
        path.poly = poly;

        rig::CarModel car (rigtest::oneSpeakerCar (path, noiseDbfs, 23), s.sampleRate);
        std::vector<float> out (s.sweep.size() + 12000, 0.0f);
        std::copy (s.sweep.begin(), s.sweep.end(), out.begin());
        return rigtest::microphoneHearing (car, out, 512);
    }

    // A linear path (no delay, no noise) or the known polynomial.
    inline std::vector<float> throughPolynomial (const SweepSignal& s, double a2, double a3)
    {
        return throughCar (s, { a2, a3, 0.0, 0.0 }, 0.0, -300.0);
    }

    // The analysis of a recording: deconvolution, then the distortion analysis (the empty result when
    // the deconvolution fails).
    inline DistortionResult analyseRecording (const std::vector<float>& recording, const SweepSignal& s)
    {
        return analyseHarmonicDistortion (computeImpulseResponse (recording, s), s);
    }
}
