#pragma once

#include <cstddef>
#include <random>
#include <vector>

// Noise that is the same sample for sample for the same seed on every run and machine: what the
// start-up warm-up analyses, and what the benchmarks and tests feed the analyses.
namespace SeededNoise
{
    // Uniform in [-level, level].
    inline std::vector<float> uniform (std::size_t length, unsigned seed, float level = 0.5f)
    {
        std::mt19937 rng (seed);
        std::uniform_real_distribution<float> dist (-level, level);
        std::vector<float> x (length);
        for (auto& v : x)
            v = dist (rng);
        return x;
    }
}
