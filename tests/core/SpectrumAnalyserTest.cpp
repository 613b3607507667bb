#include "core/SpectrumAnalyser.h"
#include "tests/core/TestSignals.h"
#include "tests/support/HeapWatch.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <complex>
#include <functional>
#include <cstdint>
#include <random>
#include <thread>
#include <utility>
#include <vector>

// The suite compiles several test files as one: this file's own names stay in a namespace of its own.
namespace spectrum_analyser_test
{

// The references below never reuse the analyser's window or scaling: they rebuild the symmetric
// Hann window and the transform in double precision from their definitions.

namespace
{
    using testsignals::pinkNoise;
    using testsignals::whiteNoise;

    constexpr double twoPi = 6.283185307179586476925286766559;

    std::vector<double> hannReference (int n)
    {
        std::vector<double> w (static_cast<size_t> (n));
        for (int i = 0; i < n; ++i)
            w[static_cast<size_t> (i)] = 0.5 * (1.0 - std::cos (twoPi * i / (n - 1)));
        return w;
    }

    double toDb (double power) { return 10.0 * std::log10 (power); }

    double binPower (float db) { return std::pow (10.0, static_cast<double> (db) / 10.0); }

    std::vector<float> sineAtBin (int length, int n, double bin, double amplitude, double phase = 0.0)
    {
        std::vector<float> x (static_cast<size_t> (length));
        for (int t = 0; t < length; ++t)
            x[static_cast<size_t> (t)] = static_cast<float> (amplitude * std::cos (twoPi * bin * t / n + phase));
        return x;
    }

    // Window-weighted mean square Σ(x·w)² / Σw² of the frame, plus the share of the DC and Nyquist
    // bins, which a one-sided spectrum counts once instead of twice.
    double windowedMeanSquarePlusEdges (const float* frame, int n)
    {
        const auto w = hannReference (n);
        double energy = 0.0, windowEnergy = 0.0, dc = 0.0, nyquist = 0.0;
        for (int i = 0; i < n; ++i)
        {
            const double v = static_cast<double> (frame[i]) * w[static_cast<size_t> (i)];
            energy += v * v;
            windowEnergy += w[static_cast<size_t> (i)] * w[static_cast<size_t> (i)];
            dc += v;
            nyquist += (i % 2 == 0) ? v : -v;
        }
        return energy / windowEnergy + (dc * dc + nyquist * nyquist) / (n * windowEnergy);
    }

    std::vector<float> latestOrEmpty (const SpectrumAnalyser& a)
    {
        std::vector<float> s;
        a.getLatest (s);
        return s;
    }

    std::vector<float> pushAndRead (SpectrumAnalyser& a, const std::vector<float>& x)
    {
        a.push (x.data(), static_cast<int> (x.size()));
        return latestOrEmpty (a);
    }

    double totalPower (const std::vector<float>& s)
    {
        double sum = 0.0;
        for (auto v : s)
            sum += binPower (v);
        return sum;
    }

    const std::vector<float> sentinel { 1.0f, 2.0f, 3.0f };
}

//==================================================================================================

TEST (SpectrumAnalyser, SizeBecomesThePowerOfTwoAtOrAbove)
{
    struct Case { int requested; int expected; };
    const Case cases[] = { { 10000, 16384 }, { 16384, 16384 }, { 17, 32 }, { 64, 64 }, { 1, 4 }, { 0, 4 }, { -5, 4 } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.requested);
        SpectrumAnalyser a (c.requested);
        EXPECT_EQ (a.getSize(), c.expected);
        EXPECT_EQ (a.getNumBins(), c.expected / 2 + 1);

        // The size shows in behaviour: the first spectrum needs exactly N samples and has N/2 + 1 bins.
        const std::vector<float> x (static_cast<size_t> (c.expected - 1), 0.25f);
        a.push (x.data(), static_cast<int> (x.size()));
        auto s = sentinel;
        EXPECT_FALSE (a.getLatest (s));
        const float one = 0.25f;
        a.push (&one, 1);
        ASSERT_TRUE (a.getLatest (s));
        EXPECT_EQ (s.size(), static_cast<size_t> (c.expected / 2 + 1));
    }
}

TEST (SpectrumAnalyser, PublishesOnlyOnceNSamplesHaveArrived)
{
    constexpr int n = 64;
    struct Case { std::vector<int> blocks; };
    const Case cases[] = { { { 1 } }, { { 7 } }, { { 63, 1 } }, { { 64 } }, { { 200 } }, { { 0, 30, 0, 33, 5 } } };
    const auto signal = whiteNoise (static_cast<size_t> (4 * n), 7, 0.1f);

    for (const auto& c : cases)
    {
        SpectrumAnalyser a (n);
        int pushed = 0;
        for (size_t i = 0; pushed < 2 * n; ++i)
        {
            const int len = c.blocks[i % c.blocks.size()];
            a.push (signal.data() + pushed, len);
            pushed += len;

            SCOPED_TRACE (::testing::Message() << "first block " << c.blocks.front() << ", pushed " << pushed);
            auto s = sentinel;
            const bool got = a.getLatest (s);
            EXPECT_EQ (got, pushed >= n);
            if (got)
                EXPECT_EQ (s.size(), static_cast<size_t> (n / 2 + 1));
            else
                EXPECT_EQ (s, sentinel) << "a refused read must leave the vector untouched";
        }
    }
}

TEST (SpectrumAnalyser, MatchesNaiveDftOfNewestSamplesOldestFirst)
{
    // Odd block sizes walk the write position all around the ring, and blocks longer than N must
    // keep only their tail. After every push the spectrum must be that of the newest N samples.
    struct Case { int n; std::vector<int> blocks; };
    const Case cases[] = {
        { 64, { 5, 11, 3 } },
        { 64, { 63 } },
        { 64, { 1 } },
        { 64, { 69, 17 } },
        { 16, { 3, 40 } },
        { 256, { 129, 31, 300 } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (::testing::Message() << "N " << c.n << ", first block " << c.blocks.front());
        const auto signal = whiteNoise (static_cast<size_t> (12 * c.n), static_cast<unsigned> (c.n + c.blocks.front()), 0.3f);
        const auto w = hannReference (c.n);
        double windowEnergy = 0.0;
        for (auto v : w)
            windowEnergy += v * v;
        // Amplitude scale built from its definition: 1 / sqrt(2 Σw² / N), over N / 2.
        const double scale = (1.0 / std::sqrt (2.0 * windowEnergy / c.n)) / (c.n * 0.5);

        SpectrumAnalyser a (c.n);
        int pushed = 0, checked = 0;
        for (size_t i = 0;; ++i)
        {
            const int len = c.blocks[i % c.blocks.size()];
            if (pushed + len > static_cast<int> (signal.size()))
                break;
            a.push (signal.data() + pushed, len);
            pushed += len;
            if (pushed < c.n)
                continue;

            std::vector<float> s;
            ASSERT_TRUE (a.getLatest (s));
            ASSERT_EQ (s.size(), static_cast<size_t> (c.n / 2 + 1));

            const float* newest = signal.data() + pushed - c.n;
            double worst = 0.0;
            for (int k = 0; k <= c.n / 2; ++k)
            {
                std::complex<double> sum;
                for (int j = 0; j < c.n; ++j)
                    sum += static_cast<double> (newest[j]) * w[static_cast<size_t> (j)] * std::polar (1.0, -twoPi * k * j / c.n);
                const double expected = 20.0 * std::log10 (std::max (1.0e-10, std::abs (sum) * scale));
                worst = std::max (worst, std::abs (expected - static_cast<double> (s[static_cast<size_t> (k)])));
            }
            EXPECT_LT (worst, 1.0e-3) << "after " << pushed << " samples";
            ++checked;
        }
        EXPECT_GT (checked, 5);
    }
}

TEST (SpectrumAnalyser, SineOnBinCentreReadsItsCalibratedLevel)
{
    // Symmetric Hann: Σw = (N-1)/2 and Σw² = 3(N-1)/8 exactly. A cosine of amplitude A on bin k
    // gives |X_k| = A/2 · Σw, so with scale = 1/sqrt(2Σw²/N) / (N/2) the bin reads
    //   A/2 · (N-1)/2 · 2/N · sqrt(4N / (3(N-1)))  =  A · sqrt((N-1) / (3N)),
    // -4.771 dB for a full-scale sine at large N. The scaling is a power one: the main lobe (bin k
    // and its two neighbours, each a quarter of the centre's power) holds the sine's mean square
    // A²/2, so the three bins together read -3.01 dB at full scale.
    struct Case { int n; int bin; double amplitude; double phase; };
    const Case cases[] = {
        { 16384, 341, 1.0, 0.0 },     // ~1 kHz at 48 kHz in the engine's analyser
        { 16384, 3000, 0.5, 1.1 },
        { 4096, 100, 1.0, 2.0 },
        { 1024, 37, 0.01, -0.4 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (::testing::Message() << "N " << c.n << ", bin " << c.bin << ", A " << c.amplitude);
        SpectrumAnalyser a (c.n);
        const auto s = pushAndRead (a, sineAtBin (c.n, c.n, c.bin, c.amplitude, c.phase));
        ASSERT_EQ (s.size(), static_cast<size_t> (c.n / 2 + 1));

        const double expectedPeak = 20.0 * std::log10 (c.amplitude * std::sqrt ((c.n - 1.0) / (3.0 * c.n)));
        const auto k = static_cast<size_t> (c.bin);
        EXPECT_NEAR (s[k], expectedPeak, 0.01);
        EXPECT_EQ (std::max_element (s.begin(), s.end()) - s.begin(), c.bin);

        const double lobe = binPower (s[k - 1]) + binPower (s[k]) + binPower (s[k + 1]);
        EXPECT_NEAR (toDb (lobe), toDb (c.amplitude * c.amplitude / 2.0), 0.01);
    }

    EXPECT_NEAR (20.0 * std::log10 (std::sqrt (16383.0 / (3.0 * 16384.0))), -4.7713, 1.0e-3);
}

TEST (SpectrumAnalyser, NoiseBinPowersAddUpToItsMeanSquare)
{
    // Parseval: Σ_k |X_k|² over all N bins is N · Σ(x·w)². The one-sided spectrum holds every bin
    // but DC and Nyquist once for two, and the scale squared is N / (2Σw²) · 4/N², so its bin
    // powers add up to Σ(x·w)² / Σw² (+ the DC/Nyquist share): the frame's window-weighted mean
    // square, whatever the colour of the signal. For white noise of variance σ² every bin then
    // reads 2σ²/N on average: -39.13 dB below the noise's level with N = 16384.
    constexpr int n = 16384;
    struct Case { const char* name; std::vector<float> signal; bool white; };
    const Case cases[] = {
        { "white", whiteNoise (static_cast<size_t> (n), 11, 0.1f), true },
        { "pink", pinkNoise (static_cast<size_t> (n), 12), false },
        { "quiet white", whiteNoise (static_cast<size_t> (n), 13, 1.0e-4f), true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        SpectrumAnalyser a (n);
        const auto s = pushAndRead (a, c.signal);
        ASSERT_EQ (s.size(), static_cast<size_t> (n / 2 + 1));

        EXPECT_NEAR (toDb (totalPower (s)), toDb (windowedMeanSquarePlusEdges (c.signal.data(), n)), 0.01);

        if (c.white)
        {
            double meanSquare = 0.0;
            for (auto v : c.signal)
                meanSquare += static_cast<double> (v) * static_cast<double> (v);
            meanSquare /= n;

            // Bins 1024..4096 (bin width 1): ~3000 bins, so the estimate is good to about 0.1 dB.
            const float perBin = bandLevelDb (s, 1.0, 2048.0f, 2.0f);
            EXPECT_NEAR (perBin, toDb (2.0 * meanSquare / n), 0.3);
        }
    }
}

TEST (SpectrumAnalyser, BlockLongerThanNKeepsOnlyItsLastNSamples)
{
    // The loud head of the block must not reach the ring; the silent tail reads the -200 dB floor
    // in every bin (the -120 placeholder is never published).
    constexpr int n = 256;
    SpectrumAnalyser a (n);

    auto block = sineAtBin (n + n / 2 + 3, n, 20.0, 1.0);
    std::fill (block.begin() + (n / 2 + 3), block.end(), 0.0f);

    const auto s = pushAndRead (a, block);
    ASSERT_EQ (s.size(), static_cast<size_t> (n / 2 + 1));
    for (auto v : s)
        ASSERT_NEAR (v, -200.0f, 1.0e-3f);
}

TEST (SpectrumAnalyser, ResetHidesSpectrumUntilNFreshSamples)
{
    constexpr int n = 128;
    const auto signal = whiteNoise (static_cast<size_t> (4 * n), 21, 0.2f);
    const float* x = signal.data();

    // Publishing, then reset: nothing to read, and N - 1 fresh samples are not enough.
    {
        SpectrumAnalyser a (n);
        a.push (x, n);
        ASSERT_FALSE (latestOrEmpty (a).empty());

        a.reset();
        auto s = sentinel;
        EXPECT_FALSE (a.getLatest (s));
        EXPECT_EQ (s, sentinel);

        a.push (x + n, n - 1);
        EXPECT_FALSE (a.getLatest (s));
        a.push (x + 2 * n - 1, 1);
        ASSERT_TRUE (a.getLatest (s));

        SpectrumAnalyser fresh (n);
        fresh.push (x + n, n);
        EXPECT_EQ (s, latestOrEmpty (fresh)) << "the spectrum after a reset holds only samples pushed after it";
    }

    // Reset while filling throws away the samples collected so far.
    {
        SpectrumAnalyser a (n);
        a.push (x, n / 2);
        a.reset();
        a.push (x, n / 2);
        EXPECT_TRUE (latestOrEmpty (a).empty());
        a.push (x, n / 2);
        EXPECT_FALSE (latestOrEmpty (a).empty());
    }

    // Several resets before any push, or with nothing pushed in between, behave as one.
    {
        SpectrumAnalyser a (n);
        a.reset();
        a.reset();
        a.push (x, n - 1);
        a.reset();
        a.reset();
        a.push (x, n - 1);
        EXPECT_TRUE (latestOrEmpty (a).empty());
        a.push (x, 1);
        EXPECT_FALSE (latestOrEmpty (a).empty());
    }
}

//==================================================================================================

TEST (SpectrumAnalyserConcurrency, ReadersOnlyEverSeeWholeSpectra)
{
    // The writer alternates between a sine on bin 40 and one on bin 200 every N samples, in blocks
    // of N/2, so the published spectra cycle through four known frames: all bin 40, bin 40 then
    // bin 200, all bin 200, bin 200 then bin 40. A reader that copied while a publication
    // overwrote its buffer would hold a mixture of two of them and match none. Such a copy needs a
    // reader held up mid-copy for two publications, which a plain run only sometimes provokes; the
    // ThreadSanitizer build (-DZEL_TSAN=ON) flags an unsynchronised hand-off on every run.
    constexpr int n = 1024, block = n / 2, minBlocks = 12000;

    std::vector<float> cycle = sineAtBin (n, n, 40.0, 0.5);
    const auto second = sineAtBin (n, n, 200.0, 0.5);
    cycle.insert (cycle.end(), second.begin(), second.end());

    std::vector<std::vector<float>> references;
    {
        SpectrumAnalyser reference (n);
        for (int b = 0; b < 5; ++b)
        {
            reference.push (cycle.data() + (b % 4) * block, block);
            if (b >= 1)
                references.push_back (latestOrEmpty (reference));
        }
    }
    ASSERT_EQ (references.size(), 4u);

    auto whichReference = [&] (const std::vector<float>& s) -> int
    {
        if (s.size() != static_cast<size_t> (n / 2 + 1))
            return -1;
        for (size_t r = 0; r < references.size(); ++r)
        {
            bool same = true;
            for (size_t k = 0; k < s.size() && same; ++k)
                if (std::max (s[k], references[r][k]) > -100.0f)
                    same = std::abs (s[k] - references[r][k]) < 0.01f;
            if (same)
                return static_cast<int> (r);
        }
        return -1;
    };

    SpectrumAnalyser a (n);
    std::atomic<bool> done { false };
    std::atomic<int> readersThatSawChange { 0 };

    struct ReaderResult { int reads = 0; int unmatched = 0; std::vector<int> seen = std::vector<int> (4, 0); };
    ReaderResult results[2];

    auto reader = [&] (ReaderResult& result)
    {
        std::vector<float> s;
        bool sawChange = false;
        while (! done.load())
        {
            if (! a.getLatest (s))
                continue;
            ++result.reads;
            const int r = whichReference (s);
            if (r < 0)
                ++result.unmatched;
            else
                ++result.seen[static_cast<size_t> (r)];

            if (! sawChange && std::count_if (result.seen.begin(), result.seen.end(), [] (int c) { return c > 0; }) >= 2)
            {
                sawChange = true;
                ++readersThatSawChange;
            }
        }
    };

    std::thread readerA (reader, std::ref (results[0]));
    std::thread readerB (reader, std::ref (results[1]));

    // Keep pushing past the minimum until both readers have raced at least one publication, so a
    // busy machine that starves a reader for a while cannot make the run vacuous. The deadline only
    // guards against a hang (a reader thread that never runs).
    const auto hangGuard = std::chrono::steady_clock::now() + std::chrono::seconds (60);
    bool hung = false;
    int pushedBlocks = 0;
    while (pushedBlocks < minBlocks || readersThatSawChange.load() < 2)
    {
        // Checked every few thousand pushes: a push takes microseconds.
        if (pushedBlocks % 4096 == 0 && std::chrono::steady_clock::now() > hangGuard)
        {
            hung = true;
            break;
        }

        a.push (cycle.data() + (pushedBlocks % 4) * block, block);
        ++pushedBlocks;
    }

    done = true;
    readerA.join();
    readerB.join();

    EXPECT_FALSE (hung) << "hang guard: after 60 s and " << pushedBlocks << " blocks not both readers saw the spectrum change";

    for (const auto& r : results)
    {
        EXPECT_EQ (r.unmatched, 0) << "of " << r.reads << " reads";
        const auto kinds = std::count_if (r.seen.begin(), r.seen.end(), [] (int c) { return c > 0; });
        EXPECT_GE (kinds, 2) << "the reader should have seen the spectrum change under it";
    }

    EXPECT_EQ (whichReference (latestOrEmpty (a)), (pushedBlocks - 2) % 4) << "the newest spectrum stays readable";
}

TEST (SpectrumAnalyserConcurrency, ResetHidesOlderSpectraWhileAudioThreadPushes)
{
    // After reset returns, the first spectrum a reader gets must come from N samples pushed after
    // the reset. The writer counts samples after each push, so by the time a reader sees such a
    // spectrum at least N - block of them have been counted (the publishing push may not have
    // counted its own block yet). A push running across the reset still publishes a spectrum of
    // older samples; that one must stay hidden, immediately and later.
    constexpr int n = 1024, block = 64, rounds = 1500;
    const auto signal = whiteNoise (static_cast<size_t> (n), 31, 0.3f);

    SpectrumAnalyser a (n);
    std::atomic<bool> done { false };
    std::atomic<std::int64_t> pushedSamples { 0 };

    std::thread audio ([&]
    {
        int offset = 0;
        while (! done.load())
        {
            a.push (signal.data() + offset, block);
            offset = (offset + block) % n;
            pushedSamples.fetch_add (block);
        }
    });

    int tooEarly = 0, timedOut = 0;
    std::vector<float> s;
    for (int round = 0; round < rounds && timedOut == 0; ++round)
    {
        const auto before = pushedSamples.load();
        a.reset();

        // A hang guard only: the next spectrum is 16 pushes away.
        const auto hangGuard = std::chrono::steady_clock::now() + std::chrono::seconds (30);
        while (! a.getLatest (s))
            if (std::chrono::steady_clock::now() > hangGuard)
            {
                ++timedOut;
                break;
            }

        if (pushedSamples.load() - before < n - block)
            ++tooEarly;
    }

    done = true;
    audio.join();

    EXPECT_EQ (timedOut, 0) << "hang guard: no spectrum within 30 s of a reset; the analyser stopped publishing";
    EXPECT_EQ (tooEarly, 0) << "spectra from before a reset were readable after it";
}

//==================================================================================================

TEST (SpectrumBandLevel, PowerAverageOverTruncatedClampedBand)
{
    // Bin k holds power k + 1, so the mean over bins lo..hi is (lo + hi) / 2 + 1: every case below
    // states the bins it must average.
    constexpr int bins = 301;
    std::vector<float> s (bins);
    for (int k = 0; k < bins; ++k)
        s[static_cast<size_t> (k)] = static_cast<float> (10.0 * std::log10 (k + 1.0));

    struct Case { const char* what; double binWidth; float f; float w; int lo; int hi; };
    const Case cases[] = {
        { "edges exactly on bins are included", 1.0, 100.0f, 2.0f, 50, 200 },
        { "edges truncate", 1.0, 100.0f, 1.0f, 70, 141 },
        { "edges truncate with a real bin width", 2.9296875, 500.0f, 1.0f / 3.0f, 152, 191 },
        { "zero width is the single bin trunc(f / b)", 2.0, 201.0f, 0.0f, 100, 100 },
        { "band wholly above the last bin uses the last bin", 1.0, 1000.0f, 1.0f / 3.0f, 300, 300 },
        { "band straddling the last bin is cut there", 1.0, 250.0f, 1.0f, 176, 300 },
        { "negative frequency clamps to bin 0", 1.0, -50.0f, 1.0f, 0, 0 },
        { "band below bin 1 is bin 0", 1.0, 0.5f, 1.0f / 6.0f, 0, 0 },
        { "negative width swaps the edges", 1.0, 100.0f, -2.0f, 50, 200 },
        { "zero bin width puts the band past the end", 0.0, 100.0f, 1.0f, 300, 300 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const double expected = toDb ((c.lo + c.hi) / 2.0 + 1.0 + 1.0e-20);
        EXPECT_NEAR (bandLevelDb (s, c.binWidth, c.f, c.w), expected, 1.0e-4);
    }
}

TEST (SpectrumBandLevel, EmptySpectrumAndFloors)
{
    EXPECT_EQ (bandLevelDb ({}, 1.0, 1000.0f, 1.0f / 3.0f), 0.0f);

    // A band of -200 dB bins (digital silence) averages 1e-20, and the 1e-20 guard doubles it.
    const std::vector<float> silence (100, -200.0f);
    EXPECT_NEAR (bandLevelDb (silence, 1.0, 50.0f, 1.0f), toDb (2.0e-20), 1.0e-4);

    // Far below that the guard alone remains: the band level never drops below -200 dB.
    const std::vector<float> nothing (100, -400.0f);
    EXPECT_NEAR (bandLevelDb (nothing, 1.0, 50.0f, 1.0f), -200.0f, 1.0e-4);

    // A single-bin spectrum: every band is that bin.
    EXPECT_NEAR (bandLevelDb ({ -6.0f }, 24000.0, 1000.0f, 1.0f / 3.0f), -6.0f, 1.0e-4);
}

//==================================================================================================
// The hand-over between push (audio thread) and getLatest (the reader, who transforms): the reader
// copies the newest frame out of a ring that push keeps overwriting, so the copy must be thrown away
// and taken again when push overwrote it, a reset that lands after the copy must still hide it, and
// push itself must stay a plain copy. onFrameCopied holds a read between its copy and the rest.

namespace
{
    // Pushes count samples of x from `from` on, in blocks of at most block.
    void pushRun (SpectrumAnalyser& a, const std::vector<float>& x, int from, int count, int block)
    {
        for (int done = 0; done < count;)
        {
            const int len = std::min (block, count - done);
            a.push (x.data() + from + done, len);
            done += len;
        }
    }

    // The spectrum of the n samples of x that end at `end`, from an analyser fed nothing else.
    std::vector<float> spectrumEndingAt (const std::vector<float>& x, int n, int end)
    {
        SpectrumAnalyser fresh (n);
        fresh.push (x.data() + end - n, n);
        return latestOrEmpty (fresh);
    }
}

TEST (SpectrumAnalyserHandOver, CopyOverwrittenUnderTheReaderIsTakenAgain)
{
    // The ring holds ringFrames frames, so a copy survives (ringFrames - 1) N more samples and no
    // more. An overwritten copy is taken again from the newest frame; a reader overwritten on every
    // attempt keeps the spectrum it had, or reports none, rather than a frame of mixed samples.
    constexpr int n = 64, slack = (SpectrumAnalyser::ringFrames - 1) * n;
    const auto x = whiteNoise (static_cast<size_t> (40 * n), 41, 0.3f);

    enum class Expect { frameAtRead, newestFrame, earlierSpectrum, nothing };
    struct Case { const char* what; int pushedDuringCopy; bool everyAttempt; bool readBefore; Expect expect; };
    const Case cases[] = {
        { "nothing pushed meanwhile", 0, false, false, Expect::frameAtRead },
        { "the ring's slack exactly", slack, false, false, Expect::frameAtRead },
        { "one sample past the slack", slack + 1, false, false, Expect::newestFrame },
        { "far past the slack", 10 * n + 7, false, true, Expect::newestFrame },
        { "overwritten on every attempt, nothing read before", slack + 1, true, false, Expect::nothing },
        { "overwritten on every attempt, a spectrum read before", slack + 1, true, true, Expect::earlierSpectrum },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        SpectrumAnalyser a (n);
        int pushed = 0;

        std::vector<float> earlier;
        if (c.readBefore)
        {
            pushRun (a, x, 0, n, n);
            pushed = n;
            ASSERT_TRUE (a.getLatest (earlier));
        }

        pushRun (a, x, pushed, n + 5, 16);
        pushed += n + 5;
        const int atRead = pushed;

        int copies = 0;
        a.onFrameCopied = [&]
        {
            // The test thread is the only pushing thread: here it stands in for an audio thread that
            // ran while the reader copied.
            if (copies++ == 0 || c.everyAttempt)
            {
                pushRun (a, x, pushed, c.pushedDuringCopy, 13);
                pushed += c.pushedDuringCopy;
            }
        };

        auto s = sentinel;
        const bool got = a.getLatest (s);
        a.onFrameCopied = nullptr;

        switch (c.expect)
        {
            case Expect::frameAtRead:     ASSERT_TRUE (got); EXPECT_EQ (s, spectrumEndingAt (x, n, atRead)); EXPECT_EQ (copies, 1); break;
            case Expect::newestFrame:     ASSERT_TRUE (got); EXPECT_EQ (s, spectrumEndingAt (x, n, pushed)); EXPECT_EQ (copies, 2); break;
            case Expect::earlierSpectrum: ASSERT_TRUE (got); EXPECT_EQ (s, earlier); break;
            case Expect::nothing:         EXPECT_FALSE (got); EXPECT_EQ (s, sentinel); break;
        }

        // Whatever that read went through, the next one gets the newest frame.
        std::vector<float> next;
        ASSERT_TRUE (a.getLatest (next));
        EXPECT_EQ (next, spectrumEndingAt (x, n, pushed));
    }
}

TEST (SpectrumAnalyserHandOver, ResetBetweenCopyAndTransformHidesTheFrame)
{
    // The reset returns while the reader holds a copy of older samples: that read reports nothing,
    // and what it transformed is never handed out later, even when the audio thread has meanwhile
    // pushed N fresh samples (then the next read transforms those).
    constexpr int n = 128;
    const auto x = whiteNoise (static_cast<size_t> (6 * n), 51, 0.2f);

    struct Case { const char* what; int freshDuringRead; };
    const Case cases[] = { { "reset only", 0 }, { "reset, then N fresh samples pushed", n } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        SpectrumAnalyser a (n);
        a.push (x.data(), n);

        int pushed = n;
        bool resetDone = false;
        a.onFrameCopied = [&]
        {
            if (std::exchange (resetDone, true))
                return;
            a.reset();
            pushRun (a, x, pushed, c.freshDuringRead, 32);
            pushed += c.freshDuringRead;
        };

        auto s = sentinel;
        EXPECT_FALSE (a.getLatest (s)) << "a spectrum of samples from before the reset";
        EXPECT_EQ (s, sentinel);

        const int fresh = pushed - n;
        const int missing = n - fresh;
        if (missing > 0)
        {
            pushRun (a, x, pushed, missing - 1, 32);
            pushed += missing - 1;
            EXPECT_FALSE (a.getLatest (s)) << "N - 1 fresh samples";
            a.push (x.data() + pushed, 1);
            ++pushed;
        }

        ASSERT_TRUE (a.getLatest (s));
        EXPECT_EQ (s, spectrumEndingAt (x, n, pushed));
    }
}

TEST (SpectrumAnalyserHandOver, RacingReadersGetOnlyWholeCurrentSpectra)
{
    // The audio thread plays generations: a reset, then three frames' worth of one quarter-frame
    // block of a cosine, on a bin that tells the generation (modulo 8). Every frame of a generation
    // is that block four times over, so each generation has exactly one spectrum, bit for bit. A reader racing it may only ever get one of those spectra (a copy
    // mixing two frames or two generations matches none), and never one of a generation whose
    // successor's reset had already returned when the read began. Under ThreadSanitizer (scripts/tsan)
    // the run also proves the hand-over itself free of data races.
    constexpr int n = 1024, block = n / 4, generationsKept = 8, framesPerGeneration = 3;
    constexpr int minGenerations = 400, minReadsEach = 300;

    std::vector<std::vector<float>> cosines, references;
    for (int g = 0; g < generationsKept; ++g)
    {
        cosines.push_back (sineAtBin (block, n, 4.0 * (5 + 3 * g), 0.5));
        std::vector<float> frame;
        for (int b = 0; b < n / block; ++b)
            frame.insert (frame.end(), cosines.back().begin(), cosines.back().end());
        references.push_back (spectrumEndingAt (frame, n, n));
    }

    SpectrumAnalyser a (n);
    std::atomic<int> generationsStarted { 0 };   // resets that have returned
    std::atomic<bool> done { false };

    struct ReaderResult { std::atomic<int> reads { 0 }; int unmatched = 0, stale = 0; };
    ReaderResult results[2];

    auto reader = [&] (ReaderResult& result)
    {
        std::vector<float> s;
        while (! done.load())
        {
            const int startedBefore = generationsStarted.load();
            if (! a.getLatest (s))
                continue;
            const int startedAfter = generationsStarted.load();
            ++result.reads;

            const auto match = std::find (references.begin(), references.end(), s);
            if (match == references.end())
            {
                ++result.unmatched;
                continue;
            }

            // The spectrum's generation lies in [startedBefore, startedAfter]; known modulo 8 only,
            // so a read that spanned eight resets is not judged.
            const int tag = static_cast<int> (match - references.begin());
            if (startedAfter - startedBefore < generationsKept)
            {
                bool current = false;
                for (int g = startedBefore; g <= startedAfter; ++g)
                    current = current || (g % generationsKept) == tag;
                if (! current)
                    ++result.stale;
            }
        }
    };

    std::thread readerA (reader, std::ref (results[0]));
    std::thread readerB (reader, std::ref (results[1]));

    const auto hangGuard = std::chrono::steady_clock::now() + std::chrono::seconds (60);
    bool hung = false;
    int generation = 0;
    for (;; ++generation)
    {
        if (generation >= minGenerations && results[0].reads.load() >= minReadsEach && results[1].reads.load() >= minReadsEach)
            break;
        if (std::chrono::steady_clock::now() > hangGuard)
        {
            hung = true;
            break;
        }

        a.reset();
        generationsStarted.store (generation + 1);
        const auto& cosine = cosines[static_cast<size_t> ((generation + 1) % generationsKept)];
        for (int b = 0; b < framesPerGeneration * n / block; ++b)
            a.push (cosine.data(), block);
    }

    done = true;
    readerA.join();
    readerB.join();

    EXPECT_FALSE (hung) << "hang guard: after 60 s, " << generation << " generations and " << results[0].reads.load()
                        << " / " << results[1].reads.load() << " reads";
    for (const auto& r : results)
    {
        EXPECT_EQ (r.unmatched, 0) << "of " << r.reads.load() << " reads";
        EXPECT_EQ (r.stale, 0) << "of " << r.reads.load() << " reads";
    }
}

TEST (SpectrumAnalyserHandOver, PushTouchesNoHeapWhileReadersReadAndReset)
{
    // The engine's size, every kind of block (short, a hop, longer than N, empty, null), with a
    // reader transforming and resetting beside it: the pushing thread makes no allocation at all.
    const auto x = whiteNoise (40000, 61, 0.2f);
    SpectrumAnalyser a (16384);
    std::atomic<bool> done { false };
    long allocated = -1;

    std::thread audio ([&]
    {
        heapwatch::allocations = 0;
        heapwatch::watching = true;
        for (int round = 0; round < 40; ++round)
        {
            for (const int len : { 128, 1024, 7, 20000, 0, 64 })
                a.push (x.data() + round * 100, len);
            a.push (nullptr, 128);
        }
        heapwatch::watching = false;
        allocated = heapwatch::allocations;
        done = true;
    });

    std::vector<float> s;
    int reads = 0;
    while (! done.load())
    {
        a.getLatest (s);
        if (++reads % 5 == 0)
            a.reset();
    }
    audio.join();

    EXPECT_EQ (allocated, 0);
}

//==================================================================================================
// A two-stream analyser: both streams' spectra of one and the same frame in one read, however the
// pushes fall between the copies of the two streams.

TEST (SpectrumAnalyserPair, BothStreamsComeFromOneFrameWhateverIsPushedBetweenTheirCopies)
{
    constexpr int n = 64, slack = (SpectrumAnalyser::ringFrames - 1) * n;
    const auto x = whiteNoise (static_cast<size_t> (40 * n), 51, 0.3f);
    const auto y = whiteNoise (static_cast<size_t> (40 * n), 52, 0.1f);

    const auto pushBoth = [&] (SpectrumAnalyser& a, int from, int count)
    {
        for (int done = 0; done < count;)
        {
            const int len = std::min (16, count - done);
            a.push (x.data() + from + done, y.data() + from + done, len);
            done += len;
        }
    };

    struct Case { const char* what; int pushedBetween; bool newest; };
    const Case cases[] = {
        { "nothing pushed meanwhile", 0, false },
        { "a hop between the two copies", 16, false },
        { "the ring's slack exactly", slack, false },
        { "one sample past the slack: both taken again from the newest frame", slack + 1, true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        SpectrumAnalyser a (n, 2);
        ASSERT_EQ (a.getNumStreams(), 2);
        pushBoth (a, 0, n + 5);
        int pushed = n + 5;
        const int atRead = pushed;

        int copies = 0;
        a.onFrameCopied = [&]
        {
            // After the first stream's copy, before the second's: the audio thread ran meanwhile.
            if (copies++ == 0)
            {
                pushBoth (a, pushed, c.pushedBetween);
                pushed += c.pushedBetween;
            }
        };

        std::vector<float> first, second;
        ASSERT_TRUE (a.getLatestPair (first, second));
        a.onFrameCopied = nullptr;

        const int end = c.newest ? pushed : atRead;
        EXPECT_EQ (first, spectrumEndingAt (x, n, end));
        EXPECT_EQ (second, spectrumEndingAt (y, n, end));
        // Past the slack the first copy is found overwritten already: both are copied once more.
        EXPECT_EQ (copies, c.newest ? 3 : 2);

        // The first stream alone reads as a one-stream analyser of it.
        std::vector<float> alone;
        ASSERT_TRUE (a.getLatest (alone));
        EXPECT_EQ (alone, spectrumEndingAt (x, n, pushed));
    }
}

TEST (SpectrumAnalyserPair, OneSignalPushedIsSilenceBesideItAndAOneStreamAnalyserHasNoPair)
{
    constexpr int n = 64;
    const auto x = whiteNoise (static_cast<size_t> (n), 53, 0.3f);

    SpectrumAnalyser pair (n, 2);
    pair.push (x.data(), n);
    std::vector<float> first, second;
    ASSERT_TRUE (pair.getLatestPair (first, second));
    EXPECT_EQ (first, spectrumEndingAt (x, n, n));
    EXPECT_EQ (second, std::vector<float> (static_cast<size_t> (n / 2 + 1), -200.0f));

    pair.reset();
    EXPECT_FALSE (pair.getLatestPair (first, second));

    SpectrumAnalyser single (n);
    single.push (x.data(), n);
    auto untouched = sentinel;
    second = sentinel;
    EXPECT_FALSE (single.getLatestPair (untouched, second));
    EXPECT_EQ (untouched, sentinel);
    EXPECT_EQ (second, sentinel);
    EXPECT_EQ (SpectrumAnalyser (n, 5).getNumStreams(), 2);
    EXPECT_EQ (SpectrumAnalyser (n, 0).getNumStreams(), 1);
}

TEST (SpectrumAnalyserPair, AReaderRacingTheAudioThreadGetsBothStreamsOfOneFrame)
{
    // The second stream is the first at half the amplitude: of one frame, every bin reads 6.02 dB
    // lower; of two frames a hop apart, the noise's bins scatter by several dB. The ThreadSanitizer
    // build checks the hand-over itself.
    constexpr int n = 1024, block = 96, minReads = 2000;
    const auto x = whiteNoise (static_cast<size_t> (1 << 16), 54, 0.3f);
    std::vector<float> half (x.size());
    std::transform (x.begin(), x.end(), half.begin(), [] (float v) { return 0.5f * v; });

    SpectrumAnalyser a (n, 2);
    std::atomic<bool> done { false };
    std::atomic<long> pushes { 0 };

    std::thread audio ([&]
    {
        size_t at = 0;
        while (! done.load())
        {
            if (at + block > x.size())
                at = 0;
            a.push (x.data() + at, half.data() + at, block);
            at += block;
            ++pushes;
        }
    });

    int reads = 0, mixed = 0;
    long pushesAtFirstRead = -1;
    std::vector<float> first, second;
    const auto hangGuard = std::chrono::steady_clock::now() + std::chrono::seconds (60);

    while ((reads < minReads || pushes.load() - pushesAtFirstRead < 1000) && std::chrono::steady_clock::now() < hangGuard)
    {
        if (! a.getLatestPair (first, second))
            continue;
        if (reads++ == 0)
            pushesAtFirstRead = pushes.load();

        for (size_t k = 1; k + 1 < first.size(); ++k)
            if (std::abs (second[k] - first[k] + 6.0206f) > 0.01f)
            {
                ++mixed;
                break;
            }
    }

    done = true;
    audio.join();
    EXPECT_GE (reads, minReads) << "hang guard: after 60 s too few reads";
    EXPECT_EQ (mixed, 0) << "of " << reads << " reads";
}

} // namespace spectrum_analyser_test
