#pragma once

// Signals and spectra the core tests build their references from. They never reuse the program's
// own generators: a test compares the code against these.

#include <cstddef>
#include <functional>
#include <random>
#include <vector>

namespace testsignals
{
    // Gaussian white noise of the given RMS.
    inline std::vector<float> whiteNoise (size_t length, unsigned seed, float rms)
    {
        std::mt19937 rng (seed);
        std::normal_distribution<float> dist (0.0f, rms);
        std::vector<float> x (length);
        for (auto& v : x)
            v = dist (rng);
        return x;
    }

    // Paul Kellet's refined pink filter, as the engine's generator uses it.
    inline std::vector<float> pinkNoise (size_t length, unsigned seed)
    {
        std::mt19937 rng (seed);
        std::uniform_real_distribution<double> dist (-1.0, 1.0);
        double b0 = 0, b1 = 0, b2 = 0, b3 = 0, b4 = 0, b5 = 0, b6 = 0;
        std::vector<float> x (length);
        for (auto& v : x)
        {
            const double w = dist (rng);
            b0 = 0.99886 * b0 + 0.0555179 * w;
            b1 = 0.99332 * b1 + 0.0750759 * w;
            b2 = 0.969 * b2 + 0.153852 * w;
            b3 = 0.8665 * b3 + 0.3104856 * w;
            b4 = 0.55 * b4 + 0.5329522 * w;
            b5 = -0.7616 * b5 - 0.016898 * w;
            v = static_cast<float> ((b0 + b1 + b2 + b3 + b4 + b5 + b6 + 0.5362 * w) * 0.11);
            b6 = 0.115926 * w;
        }
        return x;
    }

    // A spectrum of 0..fs/2 whose bin k holds levelAt(k * binHz).
    inline std::vector<float> spectrumFrom (const std::function<double (double)>& levelAt, size_t bins, double sampleRate)
    {
        std::vector<float> s (bins);
        const auto binHz = sampleRate / 2.0 / static_cast<double> (bins - 1);
        for (size_t k = 0; k < bins; ++k)
            s[k] = static_cast<float> (levelAt (static_cast<double> (k) * binHz));
        return s;
    }
}
