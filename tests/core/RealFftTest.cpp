#include "core/RealFft.h"

#include <gtest/gtest.h>

#include <juce_dsp/juce_dsp.h>

#include <cmath>
#include <complex>
#include <random>
#include <thread>
#include <vector>

namespace
{
    // One bin of the DFT in double, straight from its definition.
    std::complex<double> dftBin (const std::vector<float>& x, int k)
    {
        const auto n = static_cast<double> (x.size());
        std::complex<double> sum;
        for (size_t i = 0; i < x.size(); ++i)
            sum += static_cast<double> (x[i]) * std::polar (1.0, -2.0 * juce::MathConstants<double>::pi * static_cast<double> (k) * static_cast<double> (i) / n);
        return sum;
    }
}

TEST (RealFft, EveryBinAgreesWithTheDftAcrossSizesAndRunsAgain)
{
    std::mt19937 rng (3);
    std::uniform_real_distribution<float> dist (-1.0f, 1.0f);

    for (const int order : { 1, 3, 10, 14 })
    {
        SCOPED_TRACE (order);
        RealFft fft (order);
        const int n = fft.getSize();
        ASSERT_EQ (n, 1 << order);

        // Twice on the same object: a second run must not see what the first left behind.
        for (int run = 0; run < 2; ++run)
        {
            std::vector<float> x (static_cast<size_t> (n));
            for (auto& v : x)
                v = dist (rng);

            std::copy (x.begin(), x.end(), fft.input());
            fft.perform();

            const float* out = fft.output();
            // Every bin of the small sizes; about 64 spread bins and both ends of the larger ones.
            const int step = std::max (1, n / 128);
            for (int k = 0; k <= n / 2; k = (k == n / 2 ? k + 1 : std::min (k + step, n / 2)))
            {
                const auto expected = dftBin (x, k);
                const double tolerance = 1.0e-5 * std::sqrt (static_cast<double> (n)) * std::log2 (static_cast<double> (n) + 1.0) + 1.0e-5;
                ASSERT_NEAR (static_cast<double> (out[2 * k]), expected.real(), tolerance) << "bin " << k;
                ASSERT_NEAR (static_cast<double> (out[2 * k + 1]), expected.imag(), tolerance) << "bin " << k;
            }
        }
    }
}

TEST (RealFft, PlannedOnSeveralThreadsBesideJuceTransforms)
{
    // Our transforms and juce::dsp::FFT plan through one FFTW planner from several threads at once,
    // as the engine's analysers and the measurement workers do; each must still transform right.
    std::vector<std::thread> threads;
    std::vector<int> failures (8, 0);

    for (size_t t = 0; t < failures.size(); ++t)
        threads.emplace_back ([t, &failures]
        {
            for (int i = 0; i < 20; ++i)
            {
                const int order = 6 + static_cast<int> ((t + static_cast<size_t> (i)) % 8);
                RealFft ours (order);
                juce::dsp::FFT theirs (order);

                const int n = ours.getSize();
                std::fill (ours.input(), ours.input() + n, 0.0f);
                ours.input()[1] = 1.0f;   // a unit impulse at 1: bin k is e^{-2 pi i k / n}
                ours.perform();

                const int k = n / 4;
                if (std::abs (ours.output()[2 * k]) > 1.0e-6f || std::abs (ours.output()[2 * k + 1] + 1.0f) > 1.0e-6f)
                    ++failures[t];
            }
        });

    for (auto& thread : threads)
        thread.join();

    for (size_t t = 0; t < failures.size(); ++t)
        EXPECT_EQ (failures[t], 0) << "thread " << t;
}
