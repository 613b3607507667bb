// The pink-noise recipe that the engine and every screen with noise of its own follow, checked
// against an independent transcription: the 48-bit generator written out here, not juce::Random.

#include "core/AudioEngine.h"
#include "core/PinkNoise.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <complex>
#include <cstdint>
#include <cstring>
#include <iostream>
#include <vector>

// The suite compiles several test files as one: this file's own names stay in a namespace of its own.
namespace pink_noise_filter_test
{

namespace
{
    // The recipe as written down, step by step, in double precision.
    class RecipePink
    {
    public:
        RecipePink (std::int64_t seedValue, double factorToUse) : seed (static_cast<std::uint64_t> (seedValue)), factor (factorToUse) {}

        float next()
        {
            seed = (seed * 0x5DEECE66Dull + 11ull) & ((1ull << 48) - 1);
            const auto u = static_cast<double> (static_cast<std::uint32_t> (seed >> 16)) / 4294967296.0;
            const double w = 2.0 * u - 1.0;

            b[0] = 0.99886 * b[0] + 0.0555179 * w;
            b[1] = 0.99332 * b[1] + 0.0750759 * w;
            b[2] = 0.969 * b[2] + 0.153852 * w;
            b[3] = 0.8665 * b[3] + 0.3104856 * w;
            b[4] = 0.55 * b[4] + 0.5329522 * w;
            b[5] = -0.7616 * b[5] - 0.016898 * w;
            const double y = b[0] + b[1] + b[2] + b[3] + b[4] + b[5] + b[6] + 0.5362 * w;
            b[6] = 0.115926 * w;
            return static_cast<float> (y * 0.11 * factor);
        }

    private:
        std::uint64_t seed;
        double factor;
        std::array<double, 7> b {};
    };
}

// The engine's factor 1, the level screens' 0.1 and an analyser slider at 32 % (0.1024), over a
// stretch long enough for every state to have settled, in blocks of uneven length.
TEST (PinkNoiseFilter, FollowsTheRecipeSampleForSampleForEachFactor)
{
    for (const double factor : { 1.0, 0.1, 0.32 * 0.32, 0.05 * 0.05 })
    {
        SCOPED_TRACE (factor);
        constexpr std::int64_t seed = 987654321;
        RecipePink recipe (seed, factor);
        juce::Random random (seed);
        AudioEngine::PinkNoiseFilter filter;

        std::vector<float> block (1100);   // n stays below 1034
        int mismatches = 0;

        for (int done = 0, n = 1; done < 48000; done += n, n = n % 997 + 37)
        {
            filter.generate (random, block.data(), n, factor);
            for (int i = 0; i < n; ++i)
                if (block[static_cast<size_t> (i)] != recipe.next())
                    ++mismatches;
        }

        EXPECT_EQ (mismatches, 0);
    }
}

// The two-argument form with factor 1 is the engine's sample exactly.
TEST (PinkNoiseFilter, FactorOneIsTheEnginesSample)
{
    juce::Random a (5), b (5);
    AudioEngine::PinkNoiseFilter plain, scaled;

    for (int i = 0; i < 10000; ++i)
        ASSERT_EQ (plain.next (2.0 * a.nextDouble() - 1.0), scaled.next (2.0 * b.nextDouble() - 1.0, 1.0)) << "sample " << i;
}

// The reference is the generator's long-run level. First exactly: the filter's own impulse response
// (run through the filter itself) has the energy the closed form sums. Then as noise: single minutes
// of noise scatter by about 0.04 dB (the filter's slowest section remembers for ~900 samples), so
// five minutes from five seeds are pooled (one sigma about 0.02 dB / sqrt 5), and
// every single minute must still be within 0.15 dB.
TEST (PinkNoiseFilter, LongRunLevelIsTheReference)
{
    {
        AudioEngine::PinkNoiseFilter filter;
        double energy = 0.0;
        for (int i = 0; i < 200000; ++i)
        {
            const auto x = static_cast<double> (filter.next (i == 0 ? 1.0 : 0.0, 1.0e6)) / 1.0e6;
            energy += x * x;
        }
        EXPECT_NEAR (10.0 * std::log10 (energy / 3.0), pinkNoiseReferenceRmsDb(), 0.0005);
    }

    double pooled = 0.0;
    long long pooledSamples = 0;

    for (const std::int64_t seed : { 1, 20240101, 777, 4242, 99 })
    {
        juce::Random random (seed);
        AudioEngine::PinkNoiseFilter filter;
        double sum = 0.0;
        constexpr int samples = 60 * 48000;

        for (int i = 0; i < samples; ++i)
        {
            const auto x = static_cast<double> (filter.next (2.0 * random.nextDouble() - 1.0));
            sum += x * x;
        }

        const double levelDb = 10.0 * std::log10 (sum / samples);
        std::cout << "[ figures  ] seed " << seed << ": 60 s at " << levelDb << " dBFS, reference " << pinkNoiseReferenceRmsDb() << std::endl;
        EXPECT_NEAR (levelDb, pinkNoiseReferenceRmsDb(), 0.15) << "seed " << seed;
        pooled += sum;
        pooledSamples += samples;
    }

    const double pooledDb = 10.0 * std::log10 (pooled / static_cast<double> (pooledSamples));
    std::cout << "[ figures  ] 5 min pooled at " << pooledDb << " dBFS" << std::endl;
    EXPECT_NEAR (pooledDb, pinkNoiseReferenceRmsDb(), 0.02);
}

// The generator's output for fixed seeds, as it was before its recipe moved to core/PinkNoise.h:
// the FNV-1a hash of the float bits of 48000 samples from each way in (the engine's next (white), a
// screen's next (white, factor), generate in uneven blocks). The hashes were printed by this test
// at commit 5def0b5, where the filter still lived in core/AudioEngine.cpp; a failure prints the new
// ones. Any change to a sample, even of its last bit, changes its hash.
TEST (PinkNoiseFilter, OutputIsBitForBitWhatItWasForFixedSeeds)
{
    struct Fnv
    {
        std::uint64_t hash = 14695981039346656037ull;
        void add (float x)
        {
            std::uint32_t bits;
            std::memcpy (&bits, &x, sizeof bits);
            for (int byte = 0; byte < 4; ++byte)
                hash = (hash ^ ((bits >> (8 * byte)) & 0xffu)) * 1099511628211ull;
        }
    };

    constexpr int samples = 48000;
    Fnv engine, screen, blocks;

    {
        juce::Random random (20260101);
        AudioEngine::PinkNoiseFilter filter;
        for (int i = 0; i < samples; ++i)
            engine.add (filter.next (2.0 * random.nextDouble() - 1.0));
    }
    {
        juce::Random random (31337);
        AudioEngine::PinkNoiseFilter filter;
        for (int i = 0; i < samples; ++i)
            screen.add (filter.next (2.0 * random.nextDouble() - 1.0, 0.1));
    }
    {
        juce::Random random (424242);
        AudioEngine::PinkNoiseFilter filter;
        std::vector<float> block (1100);
        for (int done = 0, n = 1; done < samples; done += n, n = n % 997 + 37)
        {
            filter.generate (random, block.data(), n, 0.32 * 0.32);
            for (int i = 0; i < n; ++i)
                blocks.add (block[static_cast<size_t> (i)]);
        }
    }

    EXPECT_EQ (engine.hash, 2653721887305010407ull) << "engine's next (white)";
    EXPECT_EQ (screen.hash, 787033306967023302ull) << "next (white, 0.1)";
    EXPECT_EQ (blocks.hash, 6033326480423050329ull) << "generate, factor 0.1024";
}

// The response the channel target corrects live spectra with is the generator's own: the DFT of the
// filter's impulse response, run through the filter itself, at frequencies from the sub-bass
// sections' corner to near Nyquist, in level and in phase.
TEST (PinkNoiseFilter, ResponseIsTheDftOfTheGeneratorsImpulseResponse)
{
    constexpr double fs = 48000.0;
    PinkNoise::Filter filter;
    std::vector<double> h (200000);   // the slowest section has fallen by some 2000 dB by the end
    for (size_t i = 0; i < h.size(); ++i)
        h[i] = static_cast<double> (filter.next (i == 0 ? 1.0 : 0.0, 1.0e6)) / 1.0e6;

    for (const double hz : { 5.0, 20.0, 100.0, 1000.0, 10000.0, 23900.0 })
    {
        SCOPED_TRACE (hz);
        std::complex<double> dft;
        for (size_t i = 0; i < h.size(); ++i)
            dft += h[i] * std::polar (1.0, -2.0 * juce::MathConstants<double>::pi * hz * static_cast<double> (i) / fs);

        const auto modelled = PinkNoise::response (hz, fs);
        EXPECT_NEAR (std::abs (modelled - dft) / std::abs (dft), 0.0, 1.0e-5);
        EXPECT_NEAR (PinkNoise::responseDb (hz, fs), 20.0 * std::log10 (std::abs (dft)), 1.0e-4);
    }
}

} // namespace pink_noise_filter_test
