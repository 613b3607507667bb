#pragma once

#include <juce_core/juce_core.h>

#include <array>
#include <cmath>
#include <complex>
#include <cstddef>

// The house's pink noise: Kellet's refined filter over white samples uniform in [-1, 1), scaled by
// 0.11. The engine's generator and every screen that plays pink noise of its own run PinkNoise::Filter
// with a juce::Random of their own; the level and the spectrum they are judged by (the reference
// RMS, the slope a live spectrum is corrected for) come from the same coefficients below.
namespace PinkNoise
{
    // Six one-pole sections (pole, gain on the white sample), a direct tap, and a tap on the
    // previous white sample.
    inline constexpr std::array<double, 6> poles { 0.99886, 0.99332, 0.969, 0.8665, 0.55, -0.7616 };
    inline constexpr std::array<double, 6> gains { 0.0555179, 0.0750759, 0.153852, 0.3104856, 0.5329522, -0.016898 };
    inline constexpr double directGain = 0.5362;
    inline constexpr double delayedGain = 0.115926;
    inline constexpr double scale = 0.11;

    // One generator's state. Value-initialised it is silent; resetting is assigning {}.
    struct Filter
    {
        // b[0 .. 5] the sections, b[6] the delayed tap's contribution to the next sample.
        std::array<double, 7> b {};

        // The generator's sample for a white sample in [-1, 1).
        float next (double white) noexcept { return static_cast<float> (step (white) * scale); }

        // The same sample times a screen's factor (0.1 puts it 20 dB below the engine's, a level
        // slider's (percent / 100)^2 follows the slider); the product is taken in double precision
        // and only the result is rounded to float, so a quiet screen loses no resolution.
        float next (double white, double factor) noexcept { return static_cast<float> (step (white) * scale * factor); }

        // numSamples samples of next (white, factor) with white = 2u - 1 from the given source.
        // Allocates nothing; the audio threads call it.
        void generate (juce::Random& random, float* destination, int numSamples, double factor) noexcept
        {
            for (int i = 0; i < numSamples; ++i)
                destination[i] = next (2.0 * random.nextDouble() - 1.0, factor);
        }

    private:
        // Unscaled. The sum runs in the order the generator has always used: its samples are
        // compared bit for bit.
        double step (double white) noexcept
        {
            for (std::size_t k = 0; k < poles.size(); ++k)
                b[k] = poles[k] * b[k] + gains[k] * white;

            double y = b[0];
            for (std::size_t k = 1; k < b.size(); ++k)
                y += b[k];

            y += directGain * white;
            b[6] = delayedGain * white;
            return y;
        }
    };

    // The generator's complex gain from white to pink at hz (scale included).
    inline std::complex<double> response (double hz, double sampleRate)
    {
        const auto zInv = std::polar (1.0, -2.0 * juce::MathConstants<double>::pi * hz / sampleRate);
        std::complex<double> h = directGain + delayedGain * zInv;
        for (std::size_t k = 0; k < poles.size(); ++k)
            h += gains[k] / (1.0 - poles[k] * zInv);
        return scale * h;
    }

    // |response| in dB.
    inline double responseDb (double hz, double sampleRate)
    {
        return 20.0 * std::log10 (std::abs (response (hz, sampleRate)) + 1e-30);
    }

    // Long-run RMS level in dBFS (0 dBFS = RMS 1.0) of the generator at factor 1: -14.250. The
    // output is a linear filter of the white samples, h = sum_k c_k a_k^n (the sections) plus the
    // direct gain at n = 0 and the delayed one at n = 1. Its power is the white noise's (uniform on
    // [-1, 1): 1/3) times the energy of h, which sums in closed form.
    inline double rmsDb()
    {
        double energy = directGain * directGain + delayedGain * delayedGain;

        for (std::size_t j = 0; j < poles.size(); ++j)
        {
            energy += 2.0 * gains[j] * (directGain + delayedGain * poles[j]);

            for (std::size_t k = 0; k < poles.size(); ++k)
                energy += gains[j] * gains[k] / (1.0 - poles[j] * poles[k]);
        }

        return 10.0 * std::log10 (energy / 3.0 * scale * scale);
    }
}
