#include "core/RealFft.h"

#include <gtest/gtest.h>

#include <juce_dsp/juce_dsp.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <complex>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

// The suite compiles several test files as one: this file's own names stay in a namespace of its own.
namespace real_fft_test
{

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

namespace
{
    // x padded into a buffer of 2N floats that starts `offset` floats into its allocation: 0 is the
    // allocator's alignment, 1 is no vector alignment at all.
    struct OffsetBuffer
    {
        OffsetBuffer (size_t floats, size_t offsetToUse) : storage (floats + 8, 0.0f), offset (offsetToUse) {}
        float* data() { return storage.data() + offset; }

        std::vector<float> storage;
        size_t offset;
    };
}

// The shared transforms, both directions, on aligned and unaligned buffers: forward against the DFT
// from its definition, inverse back to the input (so its 1/N scaling is right), for sizes from the
// smallest to one where FFTW's plans are built from several codelets.
TEST (RealFft, SharedTransformsAgreeWithTheDftBothWaysOnAnyAlignment)
{
    std::mt19937 rng (11);
    std::uniform_real_distribution<float> dist (-1.0f, 1.0f);

    for (const int order : { 1, 2, 5, 12 })
        for (const size_t offset : { size_t { 0 }, size_t { 1 } })
        {
            SCOPED_TRACE (testing::Message() << "order " << order << ", offset " << offset);
            const auto& transform = RealFft::transform (order);
            const int n = transform.getSize();
            ASSERT_EQ (n, 1 << order);

            std::vector<float> x (static_cast<size_t> (n));
            for (auto& v : x)
                v = dist (rng);

            OffsetBuffer buffer (2 * x.size(), offset), output (x.size(), offset);
            std::copy (x.begin(), x.end(), buffer.data());
            transform.forward (buffer.data());

            const double tolerance = 1.0e-5 * std::sqrt (static_cast<double> (n)) * std::log2 (static_cast<double> (n) + 1.0) + 1.0e-5;
            const int step = std::max (1, n / 64);
            for (int k = 0; k <= n / 2; k = (k == n / 2 ? k + 1 : std::min (k + step, n / 2)))
            {
                const auto expected = dftBin (x, k);
                ASSERT_NEAR (static_cast<double> (buffer.data()[2 * k]), expected.real(), tolerance) << "bin " << k;
                ASSERT_NEAR (static_cast<double> (buffer.data()[2 * k + 1]), expected.imag(), tolerance) << "bin " << k;
            }

            transform.inverse (buffer.data(), output.data());
            for (int i = 0; i < n; ++i)
                ASSERT_NEAR (output.data()[i], x[static_cast<size_t> (i)], 1.0e-5f) << "sample " << i;
        }
}

// Several threads take one size at once, from its first use on (unless an earlier test used this
// size): all must get the one transform, and each, transforming data of its own on it over and over,
// must get its own exact answer.
TEST (RealFft, OneSizeSharedBySeveralThreadsAtOnce)
{
    constexpr int order = 11;
    constexpr int n = 1 << order;
    constexpr int threadCount = 8;

    struct Work
    {
        std::vector<float> x;
        std::vector<float> expected;   // bins from a transform run alone
        const RealFft::Transform* seen = nullptr;
        int wrong = 0;
    };

    std::vector<Work> work (threadCount);
    {
        std::mt19937 rng (5);
        std::uniform_real_distribution<float> dist (-1.0f, 1.0f);
        RealFft alone (order);
        for (auto& w : work)
        {
            w.x.resize (n);
            for (auto& v : w.x)
                v = dist (rng);
            std::copy (w.x.begin(), w.x.end(), alone.input());
            alone.perform();
            w.expected.assign (alone.output(), alone.output() + n + 2);
        }
    }

    std::atomic<int> waiting { threadCount };
    std::vector<std::thread> threads;

    for (auto& w : work)
        threads.emplace_back ([&w, &waiting]
        {
            // All threads start together. Hang guard only: every thread arrives without waiting on
            // anything, so the minute never runs out on a working machine.
            --waiting;
            const auto hangGuard = std::chrono::steady_clock::now() + std::chrono::minutes (1);
            while (waiting.load() > 0 && std::chrono::steady_clock::now() < hangGuard)
                std::this_thread::yield();

            const auto& transform = RealFft::transform (order);
            w.seen = &transform;
            std::vector<float> buffer (2 * n), output (n);

            for (int run = 0; run < 200; ++run)
            {
                std::copy (w.x.begin(), w.x.end(), buffer.begin());
                transform.forward (buffer.data());
                for (int k = 0; k < n + 2; ++k)
                    if (std::abs (buffer[static_cast<size_t> (k)] - w.expected[static_cast<size_t> (k)]) > 1.0e-3f)
                        ++w.wrong;

                transform.inverse (buffer.data(), output.data());
                for (int i = 0; i < n; ++i)
                    if (std::abs (output[static_cast<size_t> (i)] - w.x[static_cast<size_t> (i)]) > 1.0e-5f)
                        ++w.wrong;
            }
        });

    for (auto& thread : threads)
        thread.join();

    for (size_t t = 0; t < work.size(); ++t)
    {
        EXPECT_EQ (work[t].seen, &RealFft::transform (order)) << "thread " << t;
        EXPECT_EQ (work[t].wrong, 0) << "thread " << t;
    }
}

namespace
{
    // Floats on a 64-byte boundary, or one float past it: the two ways a transform may be run.
    struct Buffer
    {
        Buffer (std::size_t count, bool aligned)
            : storage (static_cast<float*> (std::aligned_alloc (64, ((count + 16) * sizeof (float) + 63) / 64 * 64))),
              data (storage.get() + (aligned ? 0 : 1))
        {
            std::fill (storage.get(), storage.get() + count + 16, 0.0f);
        }

        struct Free { void operator() (float* p) const noexcept { std::free (p); } };
        std::unique_ptr<float, Free> storage;
        float* data;
    };

    std::vector<float> randomSamples (std::size_t n, unsigned seed)
    {
        std::mt19937 rng (seed);
        std::uniform_real_distribution<float> dist (-1.0f, 1.0f);
        std::vector<float> x (n);
        for (auto& v : x)
            v = dist (rng);
        return x;
    }

    // Forward on a copy of x in `in`, then inverse of those bins into `out`: the bins and samples
    // side by side, as the bits the transforms gave.
    std::vector<float> roundTrip (const RealFft::Transform& t, const std::vector<float>& x, Buffer& in, Buffer& out)
    {
        const auto n = static_cast<std::size_t> (t.getSize());
        std::copy (x.begin(), x.end(), in.data);
        std::fill (in.data + n, in.data + 2 * n, 0.0f);
        t.forward (in.data);
        std::vector<float> bits (in.data, in.data + n + 2);
        t.inverse (in.data, out.data);
        bits.insert (bits.end(), out.data, out.data + n);
        return bits;
    }
}

// A warm-up prepares a size ahead of its first use: afterwards no way of running it plans, whichever
// alignment the caller's buffers happen to have, and a RealFft object of the size plans nothing
// either.
TEST (RealFft, APreparedSizePlansNothingMoreWhicheverWayItRuns)
{
    for (const int order : { 5, 13 })
    {
        SCOPED_TRACE (order);
        const auto& transform = RealFft::transform (order);
        transform.prepare();
        const auto planned = RealFft::plansMade();

        const auto n = static_cast<std::size_t> (transform.getSize());
        const auto x = randomSamples (n, 7);
        for (const bool aligned : { true, false })
        {
            Buffer in (2 * n, aligned), out (n, aligned);
            roundTrip (transform, x, in, out);
        }

        RealFft object (order);
        object.perform();

        EXPECT_EQ (RealFft::plansMade(), planned);
    }
}

// The start-up warm-up prepares every size in use on its thread while the screens may already
// transform on theirs: the transforms run while sizes are planned give the same bits as the same
// calls once everything is planned, and every thread sees every size's transform work.
TEST (RealFft, PreparingSizesWhileOthersTransformChangesNoResult)
{
    const std::vector<int> orders { 4, 9, 12, 15 };
    constexpr int runs = 20;

    struct Work
    {
        int order = 0;
        bool aligned = true;
        std::vector<float> x;
        std::vector<std::vector<float>> results;
    };

    std::vector<Work> work;
    for (const auto order : orders)
        for (const bool aligned : { true, false })
            work.push_back ({ order, aligned, randomSamples (std::size_t { 1 } << order, static_cast<unsigned> (order)), {} });

    std::atomic<bool> transforming { true };
    std::vector<std::thread> threads;

    for (auto& w : work)
        threads.emplace_back ([&w]
        {
            const auto n = std::size_t { 1 } << w.order;
            Buffer in (2 * n, w.aligned), out (n, w.aligned);
            for (int run = 0; run < runs; ++run)
                w.results.push_back (roundTrip (RealFft::transform (w.order), w.x, in, out));
        });

    std::vector<std::thread> preparers;
    for (int p = 0; p < 2; ++p)
        preparers.emplace_back ([&orders, &transforming, p]
        {
            while (transforming.load())
            {
                RealFft::prepareSizesInUse();
                RealFft::transform (orders[static_cast<std::size_t> (p) % orders.size()] + 1).prepare();
            }
        });

    for (auto& thread : threads)
        thread.join();
    transforming.store (false);
    for (auto& thread : preparers)
        thread.join();

    for (const auto& w : work)
    {
        SCOPED_TRACE ("order " + std::to_string (w.order) + (w.aligned ? ", aligned" : ", unaligned"));
        const auto n = std::size_t { 1 } << w.order;
        Buffer in (2 * n, w.aligned), out (n, w.aligned);
        const auto settled = roundTrip (RealFft::transform (w.order), w.x, in, out);

        ASSERT_EQ (w.results.size(), static_cast<std::size_t> (runs));
        for (const auto& result : w.results)
            ASSERT_EQ (0, std::memcmp (result.data(), settled.data(), settled.size() * sizeof (float)));

        // And they are transforms: the round trip gives the samples back.
        for (std::size_t i = 0; i < n; ++i)
            ASSERT_NEAR (settled[n + 2 + i], w.x[i], 1.0e-5f) << "sample " << i;
    }
}
} // namespace real_fft_test
