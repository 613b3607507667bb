#include "core/LogSweep.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <limits>
#include <numeric>
#include <random>
#include <thread>
#include <utility>
#include <vector>

// The suite compiles several test files as one: this file's own names stay in a namespace of its own.
namespace log_sweep_test
{

// The sweep routines on inputs whose answers are known in closed form. Measurements through an
// acoustic path (delay, gain, polarity, a polynomial, background noise) run through the simulated
// car in SweepThroughCarTest.cpp.
namespace
{
    constexpr double fs = 48000.0;
    constexpr double pi = 3.14159265358979323846;

    std::vector<float> whiteNoise (std::size_t length, double rms, unsigned seed)
    {
        std::mt19937 engine (seed);
        std::normal_distribution<double> normal (0.0, rms);
        std::vector<float> noise (length);
        for (auto& v : noise)
            v = static_cast<float> (normal (engine));
        return noise;
    }

    double sumOfSquares (const std::vector<float>& x, std::size_t begin = 0, std::size_t end = SIZE_MAX)
    {
        const auto stop = x.begin() + static_cast<std::ptrdiff_t> (std::min (end, x.size()));
        return std::accumulate (x.begin() + static_cast<std::ptrdiff_t> (begin), stop, 0.0,
                                [] (double sum, float v) { return sum + static_cast<double> (v) * static_cast<double> (v); });
    }

    // A record that deconvolves with an arbitrary short filter, for exact small-size checks.
    SweepSignal handMadeSweep (std::size_t sweepLength, std::vector<float> inverse)
    {
        SweepSignal s;
        s.sweep.assign (sweepLength, 0.0f);
        s.inverse = std::move (inverse);
        s.sampleRate = 44100.0;
        return s;
    }

    const SweepSignal& oneSecondSweep()
    {
        static const SweepSignal sweep = generateLogSweep (fs, 1000, 20.0, 20000.0);
        return sweep;
    }
}

//==============================================================================
TEST (LogSweep, GeneratesTruncatedLengthOfAtLeastSixteenAndKeepsTheRequest)
{
    struct Case { double sampleRate; std::int32_t ms; std::size_t samples; };
    const Case cases[] = {
        { 48000.0, 500, 24000 },
        { 48000.0, 4000, 192000 },
        { 44100.0, 1500, 66150 },
        { 44100.0, 7, 308 },        // 308.7 truncates
        { 8000.0, 1, 16 },          // 8 samples raised to the minimum
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << c.sampleRate << " Hz, " << c.ms << " ms");
        const auto s = generateLogSweep (c.sampleRate, c.ms, 20.0, 20000.0);
        EXPECT_EQ (s.sweep.size(), c.samples);
        EXPECT_EQ (s.inverse.size(), c.samples);
        EXPECT_EQ (s.sampleRate, c.sampleRate);
        EXPECT_DOUBLE_EQ (s.durationSeconds, c.ms / 1000.0);
        EXPECT_EQ (s.startHz, 20.0);
        EXPECT_EQ (s.endHz, 20000.0);
    }

    // Requests with no sweep in them (zero length, a range that does not rise, no rate) give empty
    // vectors rather than NaN samples, and the deconvolution reports them unusable.
    struct Unusable { double sampleRate; std::int32_t ms; double startHz; double endHz; };
    const Unusable unusable[] = { { 48000.0, 0, 20.0, 20000.0 }, { 48000.0, -5, 20.0, 20000.0 },
                                  { 48000.0, 1000, 20.0, 20.0 }, { 48000.0, 1000, 0.0, 20000.0 },
                                  { 48000.0, 1000, 20000.0, 20.0 }, { 0.0, 1000, 20.0, 20000.0 } };
    for (const auto& u : unusable)
    {
        SCOPED_TRACE (testing::Message() << u.sampleRate << " Hz, " << u.ms << " ms, " << u.startHz << ".." << u.endHz);
        const auto s = generateLogSweep (u.sampleRate, u.ms, u.startHz, u.endHz);
        EXPECT_TRUE (s.sweep.empty());
        EXPECT_TRUE (s.inverse.empty());
        EXPECT_FALSE (computeImpulseResponse (std::vector<float> (1000, 0.5f), s).valid);
    }

    // Kept by move assignment on the imaging screen.
    SweepSignal kept;
    kept = generateLogSweep (48000.0, 100, 20.0, 20000.0);
    EXPECT_EQ (kept.sweep.size(), 4800u);
}

TEST (LogSweep, SweepStartsAtZeroPhaseAndInverseIsTheReversedSweepFallingTowardsTheLowEnd)
{
    const auto& s = oneSecondSweep();
    const auto n = s.sweep.size();

    EXPECT_EQ (s.sweep[0], 0.0f);
    EXPECT_LE (*std::max_element (s.sweep.begin(), s.sweep.end()), 1.0f);
    EXPECT_GT (*std::max_element (s.sweep.begin(), s.sweep.end()), 0.999f);

    // The inverse filter is the (end-faded) sweep reversed: its last sample is the sweep's first
    // (zero), its first is the sweep's last scaled by exp(t / L) / n at t = (n - 1) / fs, just under
    // r / n with r = endHz / startHz the envelope's full rise (L = 1 s / ln r).
    EXPECT_EQ (s.inverse[n - 1], 0.0f);
    const double lastTime = static_cast<double> (n - 1) / fs;
    const double envelope = std::exp (lastTime * std::log (1000.0)) / static_cast<double> (n);
    EXPECT_NEAR (static_cast<double> (s.inverse[0]), static_cast<double> (s.sweep[n - 1]) * envelope, 1e-6);

    // 6 dB per octave: one octave further from the end (tau = L ln 2 earlier in the sweep) halves it.
    const double timeConstant = 1.0 / std::log (1000.0);
    const auto octave = static_cast<std::size_t> (std::llround (timeConstant * std::log (2.0) * fs));
    double lateRms = 0.0, earlyRms = 0.0;
    for (std::size_t i = 0; i < 200; ++i)
    {
        lateRms += static_cast<double> (s.inverse[200 + i]) * static_cast<double> (s.inverse[200 + i]);
        earlyRms += static_cast<double> (s.inverse[200 + octave + i]) * static_cast<double> (s.inverse[200 + octave + i]);
    }
    EXPECT_NEAR (std::sqrt (earlyRms / lateRms), 0.5, 0.02);
}

//==============================================================================
TEST (LogSweep, SelfDeconvolutionIsAFlatBandLimitedImpulseAtLengthMinusOne)
{
    const auto s = generateLogSweep (fs, 500, 20.0, 20000.0);
    ASSERT_EQ (s.sweep.size(), 24000u);

    const auto ir = computeImpulseResponse (s.sweep, s);
    ASSERT_TRUE (ir.valid);
    EXPECT_EQ (ir.samples.size(), 65536u);          // power of two not below 2 x 24000 - 1
    EXPECT_EQ (ir.sampleRate, fs);
    EXPECT_EQ (ir.peakIndex, 23999);
    EXPECT_NEAR (ir.peakPosition, 23999.0f, 1e-3f);

    // Peak = (1/n) sum sin^2(phase) exp(t / L) ~ (r - 1) / (2 ln r): catches any error in the
    // inverse filter's envelope or its 1/n scaling.
    const double r = 1000.0;
    EXPECT_NEAR (static_cast<double> (ir.samples[23999]), (r - 1.0) / (2.0 * std::log (r)), 0.01 * 72.3);

    // Flat magnitude inside the band (the envelope exactly undoes the sweep's pink spectrum),
    // measured by a plain DFT of the central part at a few frequencies.
    std::vector<double> levels;
    for (double f : { 100.0, 300.0, 1000.0, 3000.0, 10000.0, 15000.0 })
    {
        double re = 0.0, im = 0.0;
        for (std::size_t i = 23999 - 2000; i < 23999 + 2000; ++i)
        {
            const double phase = 2.0 * pi * f * static_cast<double> (i) / fs;
            re += static_cast<double> (ir.samples[i]) * std::cos (phase);
            im -= static_cast<double> (ir.samples[i]) * std::sin (phase);
        }
        levels.push_back (10.0 * std::log10 (re * re + im * im));
    }
    const auto [lowest, highest] = std::minmax_element (levels.begin(), levels.end());
    EXPECT_LT (*highest - *lowest, 0.5) << "deconvolved response is not flat in band";
}

TEST (LogSweep, EachSweepIsDeconvolvedWithItsOwnFilterWhateverCameBefore)
{
    // The routine keeps the last inverse filter's transform. Two sweeps of the same length but
    // different ranges, and one of them again with a longer recording (a larger transform): each
    // must peak at n - 1 with its own height (r - 1) / (2 ln r), and read the same every time.
    const auto wide = generateLogSweep (fs, 500, 20.0, 20000.0);
    const auto narrow = generateLogSweep (fs, 500, 40.0, 10000.0);
    auto longer = wide.sweep;
    longer.resize (70000, 0.0f);

    struct Case { const char* what; const std::vector<float>* recording; const SweepSignal* sweep; double ratio; std::size_t size; };
    const Case cases[] = {
        { "wide", &wide.sweep, &wide, 1000.0, 65536 },
        { "narrow", &narrow.sweep, &narrow, 250.0, 65536 },
        { "wide, longer recording", &longer, &wide, 1000.0, 131072 },
        { "wide", &wide.sweep, &wide, 1000.0, 65536 },
    };

    std::vector<std::vector<float>> first (std::size (cases));
    for (int round = 0; round < 2; ++round)
    {
        for (std::size_t i = 0; i < std::size (cases); ++i)
        {
            const auto& c = cases[i];
            SCOPED_TRACE (testing::Message() << c.what << ", round " << round);
            const auto ir = computeImpulseResponse (*c.recording, *c.sweep);
            ASSERT_TRUE (ir.valid);
            EXPECT_EQ (ir.samples.size(), c.size);
            EXPECT_EQ (ir.peakIndex, 23999);
            EXPECT_NEAR (static_cast<double> (ir.samples[23999]), (c.ratio - 1.0) / (2.0 * std::log (c.ratio)), 0.01 * c.ratio / 10.0);

            if (round == 0 && first[i].empty())
                first[i] = ir.samples;
            else
                EXPECT_EQ (ir.samples, first[i]);
        }
    }

    // Two threads, each alternating between the two sweeps: every result is the one made alone.
    const auto wideAlone = computeImpulseResponse (wide.sweep, wide).samples;
    const auto narrowAlone = computeImpulseResponse (narrow.sweep, narrow).samples;
    std::atomic<int> wrong { 0 };
    const auto alternate = [&] (bool startWide)
    {
        for (int i = 0; i < 40; ++i)
        {
            const bool useWide = (i % 2 == 0) == startWide;
            const auto& sweep = useWide ? wide : narrow;
            if (computeImpulseResponse (sweep.sweep, sweep).samples != (useWide ? wideAlone : narrowAlone))
                ++wrong;
        }
    };

    std::thread a (alternate, true), b (alternate, false);
    a.join();
    b.join();
    EXPECT_EQ (wrong.load(), 0);
}

TEST (LogSweep, TransformSizeIsThePowerOfTwoNotBelowTheLinearConvolutionLength)
{
    const auto s = generateLogSweep (fs, 500, 20.0, 20000.0);
    struct Case { std::size_t recordingLength; std::size_t transformSize; };
    const Case cases[] = {
        { 24000, 65536 },
        { 65536 - 24000 + 1, 65536 },     // exactly 65536 needed
        { 65536 - 24000 + 2, 131072 },
        { 96000, 131072 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.recordingLength);
        std::vector<float> recording (c.recordingLength, 0.0f);
        std::copy (s.sweep.begin(), s.sweep.end(), recording.begin());
        const auto ir = computeImpulseResponse (recording, s);
        ASSERT_TRUE (ir.valid);
        EXPECT_EQ (ir.samples.size(), c.transformSize);
        EXPECT_EQ (ir.peakIndex, 23999);
    }
}

TEST (LogSweep, InvalidInputsGiveAnEmptyInvalidRecordWithTheSweepsRate)
{
    EXPECT_EQ (ImpulseResponse {}.sampleRate, 48000.0);

    const auto s = handMadeSweep (100, { 1.0f, 0.5f });
    const auto shortByOne = computeImpulseResponse (std::vector<float> (99, 1.0f), s);
    const auto noInverse = computeImpulseResponse (std::vector<float> (200, 1.0f), handMadeSweep (100, {}));

    for (const auto* ir : { &shortByOne, &noInverse })
    {
        EXPECT_FALSE (ir->valid);
        EXPECT_TRUE (ir->samples.empty());
        EXPECT_EQ (ir->peakIndex, 0);
        EXPECT_EQ (ir->peakPosition, 0.0f);
        EXPECT_EQ (ir->sampleRate, 44100.0);
    }

    EXPECT_TRUE (computeImpulseResponse (std::vector<float> (100, 1.0f), s).valid);
}

TEST (LogSweep, OutputIsTheLinearConvolutionWithoutItsNyquistComponent)
{
    // 40 + 25 - 1 = 64: the circular convolution equals the linear one, except that the Nyquist
    // bin is dropped, which removes (1/N) sum y[n] (-1)^n from every sample with alternating sign.
    const auto recording = whiteNoise (40, 1.0, 7);
    auto inverse = whiteNoise (25, 1.0, 8);
    const auto ir = computeImpulseResponse (recording, handMadeSweep (20, inverse));
    ASSERT_TRUE (ir.valid);
    ASSERT_EQ (ir.samples.size(), 64u);

    std::vector<double> linear (64, 0.0);
    for (std::size_t i = 0; i < recording.size(); ++i)
        for (std::size_t j = 0; j < inverse.size(); ++j)
            linear[i + j] += static_cast<double> (recording[i]) * static_cast<double> (inverse[j]);

    double nyquist = 0.0;
    for (std::size_t i = 0; i < 64; ++i)
        nyquist += (i % 2 == 0 ? 1.0 : -1.0) * linear[i] / 64.0;
    ASSERT_GT (std::abs (nyquist), 0.01) << "pick seeds with a visible Nyquist component";

    for (std::size_t i = 0; i < 64; ++i)
        EXPECT_NEAR (static_cast<double> (ir.samples[i]), linear[i] - (i % 2 == 0 ? 1.0 : -1.0) * nyquist, 1e-5) << i;
}

TEST (LogSweep, PeakIsTheFirstLargestAndRefinedOnlyAwayFromTheEnds)
{
    // Identity filter and size-4 transforms: exact arithmetic, so ties stay ties. Recordings with a
    // non-zero alternating sum lose (sum / 4)(-1)^n to the dropped Nyquist bin.
    struct Case { std::vector<float> recording; std::int32_t peakIndex; float peakPosition; };
    const Case cases[] = {
        { { 0.0f, 1.0f, 1.0f, 0.0f }, 1, 1.5f },     // tie: the earlier wins; parabola 0, 1, 1
        { { 0.0f, 1.0f, -1.0f, 0.0f }, 0, 0.0f },    // output 0.5, 0.5, -0.5, -0.5: four-way tie on |x|
        { { 3.0f, 1.0f, 0.0f, 0.0f }, 0, 0.0f },     // output 2.5, 1.5, -0.5, 0.5
        { { 0.0f, 0.0f, 1.0f, 3.0f }, 3, 3.0f },     // output 0.5, -0.5, 1.5, 2.5
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << "recording " << c.recording[0] << ", " << c.recording[1] << ", "
                                         << c.recording[2] << ", " << c.recording[3]);
        const auto ir = computeImpulseResponse (c.recording, handMadeSweep (4, { 1.0f }));
        ASSERT_TRUE (ir.valid);
        ASSERT_EQ (ir.samples.size(), 4u);
        EXPECT_EQ (ir.peakIndex, c.peakIndex);
        EXPECT_FLOAT_EQ (ir.peakPosition, c.peakPosition);
    }
}

TEST (LogSweep, PeakIsTheFirstLargestMagnitudeOnLongResponsesToo)
{
    // Spikes of equal size and either sign through an identity filter: after the transforms'
    // rounding some tie exactly and some do not, and the peak must be the first index of the
    // largest |x| as a plain scan finds it, wherever it falls in the deconvolution's blocks of 64.
    struct Case { std::size_t length; std::vector<std::pair<std::size_t, float>> spikes; };
    const Case cases[] = {
        { 256, { { 70, 1.0f }, { 129, -1.0f }, { 200, 1.0f }, { 201, -1.0f } } },
        { 256, { { 0, -1.0f }, { 255, 1.0f } } },
        { 256, { { 63, 1.0f }, { 64, -1.0f }, { 127, 1.0f }, { 128, -1.0f } } },
        { 4096, { { 4095, -0.5f }, { 4094, 0.5f }, { 3000, 0.25f } } },
        { 32, { { 5, 1.0f }, { 6, -1.0f }, { 31, 1.0f } } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << c.length << " samples, first spike at " << c.spikes.front().first);
        std::vector<float> recording (c.length, 0.0f);
        for (const auto& [index, value] : c.spikes)
            recording[index] = value;

        const auto ir = computeImpulseResponse (recording, handMadeSweep (1, { 1.0f }));
        ASSERT_TRUE (ir.valid);
        ASSERT_EQ (ir.samples.size(), c.length);

        std::size_t first = 0;
        for (std::size_t i = 1; i < ir.samples.size(); ++i)
            if (std::abs (ir.samples[i]) > std::abs (ir.samples[first]))
                first = i;

        EXPECT_EQ (ir.peakIndex, static_cast<std::int32_t> (first));
    }
}

TEST (LogSweep, BinProductsAreThePlainFloatProductsBitForBit)
{
    // The deconvolution and the channel analysis multiply spectra in vector builds chosen by the
    // processor; every build must give the default build's bits: each product rounded to float,
    // then the sum rounded (no fused multiply-add, which AVX-512 code would otherwise use). The
    // reference rounds each exact double product to float, which no compiler can fuse. Counts
    // across the vector widths and their tails; in place as the deconvolution runs it, and with
    // the copy it writes beside.
    std::mt19937 engine (5);
    std::uniform_real_distribution<float> mantissa (-1.0f, 1.0f);
    std::uniform_int_distribution<int> exponent (-20, 20);
    const auto value = [&] { return std::ldexp (mantissa (engine), exponent (engine)); };

    for (const std::size_t count : { std::size_t { 0 }, std::size_t { 1 }, std::size_t { 7 }, std::size_t { 16 },
                                     std::size_t { 17 }, std::size_t { 1027 } })
    {
        for (const bool inPlace : { false, true })
        {
            for (const bool withCopy : { false, true })
            {
                SCOPED_TRACE (testing::Message() << count << " bins" << (inPlace ? ", in place" : "")
                                                 << (withCopy ? ", with copy" : ""));
                std::vector<float> a (2 * count + 2), b (2 * count + 2);
                for (auto& v : a) v = value();
                for (auto& v : b) v = value();

                std::vector<float> expected (2 * count);
                for (std::size_t k = 0; k < count; ++k)
                {
                    const auto product = [] (float x, float y) { return static_cast<float> (static_cast<double> (x) * static_cast<double> (y)); };
                    expected[2 * k] = product (a[2 * k], b[2 * k]) - product (a[2 * k + 1], b[2 * k + 1]);
                    expected[2 * k + 1] = product (a[2 * k], b[2 * k + 1]) + product (a[2 * k + 1], b[2 * k]);
                }

                const float guard = a[2 * count];
                std::vector<float> separate (2 * count + 2, guard), copy (2 * count + 2, guard);
                float* const out = inPlace ? a.data() : separate.data();
                multiplyBins (a.data(), b.data(), out, count, withCopy ? copy.data() : nullptr);

                for (std::size_t i = 0; i < 2 * count; ++i)
                {
                    ASSERT_EQ (out[i], expected[i]) << "float " << i;
                    if (withCopy)
                    {
                        ASSERT_EQ (copy[i], expected[i]) << "copy, float " << i;
                    }
                }

                EXPECT_EQ (out[2 * count], guard);      // nothing written past the bins
                EXPECT_EQ (copy[2 * count], guard);
            }
        }
    }
}

//==============================================================================
TEST (LogSweep, PeakWindowRunsFromHalfAMillisecondBeforeToTwoAfter)
{
    // Powers of two just inside and just outside each edge show exactly which samples were summed.
    struct Case { double sampleRate; std::int32_t before; std::int32_t after; };
    const Case cases[] = { { 48000.0, 24, 96 }, { 44100.0, 22, 88 } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.sampleRate);
        std::vector<float> x (400, 0.0f);
        const std::int32_t p = 200;
        x[static_cast<std::size_t> (p - c.before - 1)] = 1.0f;
        x[static_cast<std::size_t> (p - c.before)] = 2.0f;
        x[static_cast<std::size_t> (p)] = 8.0f;
        x[static_cast<std::size_t> (p + c.after)] = 4.0f;
        x[static_cast<std::size_t> (p + c.after + 1)] = 16.0f;
        EXPECT_DOUBLE_EQ (peakWindowEnergy (x, p, c.sampleRate), std::sqrt (4.0 + 64.0 + 16.0));
    }

    const std::vector<float> ones (50, 1.0f);
    EXPECT_DOUBLE_EQ (peakWindowEnergy (ones, 3, 48000.0), std::sqrt (50.0));   // clipped at both ends
    EXPECT_DOUBLE_EQ (peakWindowEnergy (ones, 49, 48000.0), std::sqrt (25.0));
    EXPECT_EQ (peakWindowEnergy ({}, 0, 48000.0), 0.0);
}

TEST (LogSweep, FilteredRmsIsTheRmsAfterTheFilter)
{
    const auto noise = whiteNoise (96000, 0.1, 11);

    EXPECT_NEAR (filteredRms (noise, { 1.0f }), 0.1, 0.002);

    const std::vector<float> shortFilter { 0.5f, 1.0f, -0.25f, 0.125f };
    EXPECT_NEAR (filteredRms (noise, shortFilter), 0.1 * std::sqrt (sumOfSquares (shortFilter)), 0.003);

    // White noise through the inverse filter: Parseval gives sigma x ||inverse||.
    const auto& inverse = oneSecondSweep().inverse;
    const double expected = 0.1 * std::sqrt (sumOfSquares (inverse));
    EXPECT_NEAR (filteredRms (noise, inverse) / expected, 1.0, 0.05);

    // The inverse filter's amplitude response grows with the square root of frequency (it undoes
    // the sweep's pink spectrum), so a tone two octaves up comes out twice as strong.
    std::vector<float> low (32768), high (32768);
    for (std::size_t i = 0; i < low.size(); ++i)
    {
        low[i] = static_cast<float> (std::sin (2.0 * pi * 1000.0 * static_cast<double> (i) / fs));
        high[i] = static_cast<float> (std::sin (2.0 * pi * 4000.0 * static_cast<double> (i) / fs));
    }
    EXPECT_NEAR (filteredRms (high, inverse) / filteredRms (low, inverse), 2.0, 0.06);
}

TEST (LogSweep, FilteredRmsUsesOnlyThePowerOfTwoPrefixAndNeedsTwoHundredFiftySixSamples)
{
    auto signal = whiteNoise (300, 1.0, 3);
    const std::vector<float> prefix (signal.begin(), signal.begin() + 256);
    std::fill (signal.begin() + 256, signal.end(), 1000.0f);

    EXPECT_EQ (filteredRms (signal, { 1.0f, 0.3f }), filteredRms (prefix, { 1.0f, 0.3f }));
    EXPECT_GT (filteredRms (prefix, { 1.0f }), 0.5);
    EXPECT_EQ (filteredRms (std::vector<float> (prefix.begin(), prefix.end() - 1), { 1.0f }), 0.0);
    EXPECT_EQ (filteredRms (prefix, {}), 0.0);
}

TEST (LogSweep, ImpulseSnrLimitsAndScale)
{
    std::vector<float> impulse (4800, 0.0f);
    impulse[1000] = 1.0f;
    const auto noise = whiteNoise (48000, 0.01, 5);
    const std::vector<float> identity { 1.0f };

    // One unit sample against noise of RMS 0.01: 40 dB.
    EXPECT_NEAR (impulseSnrDb (impulse, 1000, fs, noise, identity), 40.0f, 0.3f);

    struct Case { const char* what; std::vector<float> response; std::vector<float> noise; float expected; };
    std::vector<float> faint (4800, 0.0f);
    faint[1000] = 1e-4f;
    const Case cases[] = {
        { "all-zero response", std::vector<float> (4800, 0.0f), noise, -20.0f },
        { "empty response", {}, noise, -20.0f },
        { "silent noise", impulse, std::vector<float> (4800, 0.0f), 120.0f },
        { "noise of 255 samples", impulse, std::vector<float> (noise.begin(), noise.begin() + 255), 120.0f },
        { "response 80 dB under the noise", faint, noise, -20.0f },
    };

    for (const auto& c : cases)
        EXPECT_EQ (impulseSnrDb (c.response, 1000, fs, c.noise, identity), c.expected) << c.what;

    EXPECT_EQ (impulseSnrDb (impulse, 1000, fs, noise, {}), 120.0f) << "no filter, no noise estimate";
}

TEST (LogSweep, BandSnrOfAnImpulseAgainstWhiteNoise)
{
    // A unit impulse has a flat spectrum of energy 1, white noise puts sigma^2 per sample evenly
    // over frequency: every band compares the same share of both, so each reads 1 / (S sigma^2)
    // with S = 2400 samples (50 ms).
    std::vector<float> impulse (4800, 0.0f);
    impulse[1000] = 1.0f;
    const auto noise = whiteNoise (96000, 0.01, 9);
    const double expected = 10.0 * std::log10 (1.0 / (2400.0 * 1e-4));

    const auto bands = bandSnrDb (impulse, 1000, fs, noise, { 1.0f });
    ASSERT_EQ (bands.size(), snrBandCentres.size());
    for (std::size_t b = 0; b < bands.size(); ++b)
        EXPECT_NEAR (static_cast<double> (bands[b]), expected, 1.5) << snrBandCentres[b] << " Hz";
}

TEST (LogSweep, BandSnrIsAllZeroWithoutEnoughToMeasure)
{
    std::vector<float> impulse (4800, 0.0f);
    impulse[10] = 1.0f;
    const auto noise = whiteNoise (4800, 0.01, 2);
    const std::vector<float> inverse { 1.0f };
    const std::vector<float> zeros (8, 0.0f);

    EXPECT_EQ (bandSnrDb (impulse, 10, fs, std::vector<float> (noise.begin(), noise.begin() + 255), inverse), zeros);
    EXPECT_EQ (bandSnrDb ({}, 0, fs, noise, inverse), zeros);
    EXPECT_EQ (bandSnrDb (impulse, 10, fs, noise, {}), zeros);
    EXPECT_EQ (bandSnrDb (impulse, 10, 0.0, noise, inverse), zeros);
    EXPECT_EQ (bandSnrDb (impulse, 10, -48000.0, noise, inverse), zeros);

    // Segment = 96 samples before the peak to the end: 63 is too short, 64 is measured.
    const std::vector<float> segment63 (impulse.begin(), impulse.begin() + 63);
    const std::vector<float> segment64 (impulse.begin(), impulse.begin() + 64);
    EXPECT_EQ (bandSnrDb (segment63, 10, fs, noise, inverse), zeros);
    EXPECT_NE (bandSnrDb (segment64, 10, fs, noise, inverse), zeros);
    EXPECT_NE (bandSnrDb (impulse, 10, fs, std::vector<float> (noise.begin(), noise.begin() + 256), inverse), zeros);
    EXPECT_EQ (bandSnrDb (impulse, 4800 + 96 - 63, fs, noise, inverse), zeros) << "peak near the end";
}

TEST (LogSweep, BandSnrSegmentRunsFromTwoMillisecondsBeforeThePeakForFiftyMilliseconds)
{
    // 96 samples before the peak to 2304 after it at 48 kHz: a lone click inside the segment is
    // measured in every band, one just outside leaves an empty segment (-20 everywhere).
    const auto noise = whiteNoise (4800, 0.01, 4);
    struct Case { std::size_t click; bool inside; };
    const Case cases[] = { { 1000 - 96, true }, { 1000 - 97, false }, { 1000 - 96 + 2399, true }, { 1000 - 96 + 2400, false } };

    for (const auto& c : cases)
    {
        std::vector<float> response (4800, 0.0f);
        response[c.click] = 1.0f;
        const auto bands = bandSnrDb (response, 1000, fs, noise, { 1.0f });
        for (std::size_t b = 0; b < bands.size(); ++b)
        {
            if (c.inside)
                EXPECT_GT (bands[b], 0.0f) << "click at " << c.click << ", " << snrBandCentres[b] << " Hz";
            else
                EXPECT_EQ (bands[b], -20.0f) << "click at " << c.click << ", " << snrBandCentres[b] << " Hz";
        }
    }
}

TEST (LogSweep, DeconvolutionWithSnrMatchesTheSeparateRoutines)
{
    // The combined routine reads the inverse filter's response off the deconvolution's transform
    // (every N/K-th bin); the separate ones transform the filter on its own. Coloured noise makes
    // every band's reading depend on reading the right bins.
    struct Case { int durationMs; double rate; };
    for (const auto& c : { Case { 1000, 48000.0 }, Case { 2000, 44100.0 }, Case { 500, 96000.0 } })
    {
        SCOPED_TRACE (testing::Message() << c.durationMs << " ms at " << c.rate << " Hz");
        const auto sweep = generateLogSweep (c.rate, c.durationMs, 20.0, 20000.0);
        auto noise = whiteNoise (static_cast<std::size_t> (0.3 * c.rate), 1e-3, 5);
        for (std::size_t i = 1; i < noise.size(); ++i)
            noise[i] += 0.95f * noise[i - 1];

        auto recording = noise;
        recording.resize (noise.size() + sweep.sweep.size() + 4800, 0.0f);
        for (std::size_t i = 0; i < sweep.sweep.size(); ++i)
            recording[noise.size() + 100 + i] = 0.1f * sweep.sweep[i];

        const auto combined = deconvolveWithSnr (recording, sweep, noise);
        const auto separate = computeImpulseResponse (recording, sweep);
        ASSERT_TRUE (combined.response.valid);
        EXPECT_EQ (combined.response.samples, separate.samples);
        EXPECT_EQ (combined.response.peakIndex, separate.peakIndex);

        const auto& c0 = separate.samples;
        EXPECT_NEAR (combined.snrDb, impulseSnrDb (c0, separate.peakIndex, c.rate, noise, sweep.inverse), 1e-3f);
        const auto bands = bandSnrDb (c0, separate.peakIndex, c.rate, noise, sweep.inverse);
        ASSERT_EQ (combined.bandSnrDb.size(), bands.size());
        for (std::size_t b = 0; b < bands.size(); ++b)
            EXPECT_NEAR (combined.bandSnrDb[b], bands[b], 1e-3f) << snrBandCentres[b] << " Hz";
    }

    const auto sweep = generateLogSweep (fs, 1000, 20.0, 20000.0);
    const auto tooShort = deconvolveWithSnr (std::vector<float> (100, 0.0f), sweep, whiteNoise (1000, 1e-3, 1));
    EXPECT_FALSE (tooShort.response.valid);
    EXPECT_TRUE (tooShort.bandSnrDb.empty());
}

//==============================================================================
TEST (LogSweep, TheResponsesTransformHandedOutIsTheResponseTransformedAgain)
{
    // The channel analysis takes the deconvolution's product spectrum instead of transforming the
    // response once more. The two differ only by the rounding of a float inverse and forward
    // transform, whose error grows with log2 N and scales with the spectrum as a whole (every
    // output bin sums all inputs), not with each bin: the bound is relative to the largest bin.
    // A wrong bin, a missing Nyquist zero or a scale of N would be off by orders of magnitude.
    struct Case { int durationMs; double rate; };
    for (const auto& c : { Case { 500, 44100.0 }, Case { 1000, 48000.0 }, Case { 2000, 96000.0 }, Case { 4000, 48000.0 },
                           Case { 4000, 96000.0 } })
    {
        SCOPED_TRACE (testing::Message() << c.durationMs << " ms at " << c.rate << " Hz");
        const auto sweep = generateLogSweep (c.rate, c.durationMs, 20.0, 20000.0);
        const auto preRoll = static_cast<std::size_t> (0.3 * c.rate);
        auto recording = whiteNoise (preRoll + sweep.sweep.size() + static_cast<std::size_t> (0.5 * c.rate), 3e-4, 9);
        for (std::size_t i = 0; i < sweep.sweep.size(); ++i)
            recording[preRoll + 177 + i] += 0.35f * sweep.sweep[i] - 0.1f * (i >= 40 ? sweep.sweep[i - 40] : 0.0f);

        const auto size = deconvolutionSize (recording.size(), sweep.inverse.size());
        ASSERT_GT (size, 0u);
        std::vector<float> handedOut (size + 2, std::nanf (""));
        const auto d = deconvolveWithSnr (recording, sweep, std::vector<float> (recording.begin(), recording.begin() + static_cast<std::ptrdiff_t> (preRoll)),
                                          handedOut.data());
        ASSERT_TRUE (d.response.valid);
        ASSERT_EQ (d.response.samples.size(), size);

        int order = 0;
        while ((std::size_t { 1 } << order) < size)
            ++order;

        const AlignedFloats again (2 * size);
        forwardRealSpectrum (d.response.samples.data(), size, order, again.get());

        double largest = 0.0, worst = 0.0;
        for (std::size_t i = 0; i < size + 2; ++i)
        {
            largest = std::max (largest, std::abs (static_cast<double> (handedOut[i])));
            worst = std::max (worst, std::abs (static_cast<double> (handedOut[i]) - static_cast<double> (again[i])));
        }

        // Measured: 0.16 to 0.25 epsilon log2 N of the largest bin.
        const double epsilon = std::numeric_limits<float>::epsilon();
        EXPECT_LE (worst, 2.0 * epsilon * order * largest);
        EXPECT_EQ (handedOut[size], 0.0f);         // Nyquist, as the deconvolution leaves it
        EXPECT_EQ (handedOut[size + 1], 0.0f);
    }
}

TEST (LogSweep, RecordingLevelAdvice)
{
    struct Case { float peak; float snrDb; std::int32_t direction; float changeDb; };
    const Case cases[] = {
        { 0.95f, 60.0f, -1, -11.554f },     // -0.45 dBFS: down to -12
        { 0.9f, 60.0f, -1, -11.085f },
        { 0.891f, 10.0f, 0, 0.0f },         // not above the threshold, and loud enough
        { 0.3f, 10.0f, 0, 0.0f },           // poor SNR but already above -24 dBFS
        { 1.5f, 60.0f, -1, -15.522f },      // over full scale
        { 0.5f, 10.0f, 0, 0.0f },          // -6 dBFS
        { 0.01f, 20.0f, 1, 20.0f },         // -40 dBFS: 28 dB wanted, 20 allowed
        { 0.01f, 35.0f, 0, 0.0f },
        { 0.01f, 30.0f, 0, 0.0f },          // SNR must be below 30
        { 0.05f, 29.9f, 1, 14.021f },       // -26 dBFS: up to -12
        { 0.06f, 20.0f, 1, 12.437f },       // just under -24 dBFS
        { 0.0f, 0.0f, 1, 20.0f },           // silence: floor of 1e-6
    };

    for (const auto& c : cases)
    {
        const auto advice = recordingLevelAdvice (c.peak, c.snrDb);
        EXPECT_EQ (advice.direction, c.direction) << c.peak << ", " << c.snrDb << " dB";
        EXPECT_NEAR (advice.changeDb, c.changeDb, 0.005f) << c.peak << ", " << c.snrDb << " dB";
    }
}

TEST (LogSweep, BandCentresAreTheEightOctavesFrom63Hz)
{
    const std::array<double, 8> expected { 63.0, 125.0, 250.0, 500.0, 1000.0, 2000.0, 4000.0, 8000.0 };
    EXPECT_EQ (snrBandCentres, expected);
}

} // namespace log_sweep_test
