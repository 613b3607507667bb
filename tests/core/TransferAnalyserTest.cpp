#include "core/TransferAnalyser.h"
#include "tests/core/TestSignals.h"
#include "tests/support/HeapWatch.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <functional>
#include <random>
#include <thread>
#include <vector>

// The suite compiles several test files as one: this file's own names stay in a namespace of its own.
namespace transfer_analyser_test
{

// The analyser runs on its own thread; these tests feed it in lockstep: they push exactly the
// samples the next frame needs and wait (with a timeout) until the worker reports that frame, so
// every frame holds a known stretch of the signals and the results are reproducible.

namespace
{
    constexpr double fs = 48000.0;
    constexpr double pi = 3.14159265358979323846;

    using Signal = std::vector<float>;

    using testsignals::pinkNoise;

    // The white noise these tests feed: RMS 0.25.
    Signal whiteNoise (size_t length, unsigned seed) { return testsignals::whiteNoise (length, seed, 0.25f); }

    // y[t] = gain * x[t - delay], silence before the signal starts.
    Signal delayed (const Signal& x, int delay, float gain = 1.0f)
    {
        Signal y (x.size(), 0.0f);
        for (size_t t = static_cast<size_t> (delay); t < x.size(); ++t)
            y[t] = gain * x[t - static_cast<size_t> (delay)];
        return y;
    }

    // A fractional delay: x through a Blackman-windowed sinc centred on `delay` samples.
    Signal fractionallyDelayed (const Signal& x, double delay)
    {
        constexpr int halfLength = 48;
        const int centre = static_cast<int> (std::floor (delay));
        std::vector<double> taps;
        for (int k = centre - halfLength; k <= centre + halfLength; ++k)
        {
            const double u = static_cast<double> (k) - delay;
            const double sinc = std::abs (u) < 1e-12 ? 1.0 : std::sin (pi * u) / (pi * u);
            const double w = 0.42 + 0.5 * std::cos (pi * u / (halfLength + 1)) + 0.08 * std::cos (2.0 * pi * u / (halfLength + 1));
            taps.push_back (sinc * w);
        }

        Signal y (x.size(), 0.0f);
        const int first = centre - halfLength;
        for (size_t t = 0; t < x.size(); ++t)
        {
            double sum = 0.0;
            for (size_t i = 0; i < taps.size(); ++i)
            {
                const auto source = static_cast<long> (t) - first - static_cast<long> (i);
                if (source >= 0)
                    sum += taps[i] * static_cast<double> (x[static_cast<size_t> (source)]);
            }
            y[t] = static_cast<float> (sum);
        }
        return y;
    }

    // Polls until the worker has done what the condition asks. The timeout only guards against a
    // hang: a frame takes milliseconds, and a loaded machine may stretch that a great deal.
    constexpr auto hangGuard = std::chrono::seconds (60);

    ::testing::AssertionResult waitUntil (const std::function<bool()>& condition)
    {
        const auto deadline = std::chrono::steady_clock::now() + hangGuard;
        while (! condition())
        {
            if (std::chrono::steady_clock::now() > deadline)
                return ::testing::AssertionFailure() << "hang guard: the worker did not get there in 60 s";
            std::this_thread::sleep_for (std::chrono::microseconds (200));
        }
        return ::testing::AssertionSuccess();
    }

    struct Settings
    {
        int order = 10;
        int minFrames = 1;
        float averaging = 0.95f;
    };

    std::unique_ptr<TransferAnalyser> makeAnalyser (const Settings& s)
    {
        auto analyser = makeTransferAnalyser();
        analyser->fftOrder = s.order;
        analyser->minFrames = s.minFrames;
        analyser->averaging = s.averaging;
        analyser->sampleRate = fs;
        analyser->setEnabled (true);
        return analyser;
    }

    // Pushes a pair of signals in device-sized blocks and steps frame by frame.
    class Feeder
    {
    public:
        Feeder (TransferAnalyser& a, const Signal& ref, const Signal& meas) : analyser (a), reference (ref), measurement (meas) {}

        void pushUpTo (size_t end)
        {
            ASSERT_LE (end, reference.size());
            while (position < end)
            {
                const auto n = std::min<size_t> (256, end - position);
                analyser.push (reference.data() + position, measurement.data() + position, static_cast<int> (n));
                position += n;
            }
        }

        // Feeds until `frames` frames after the last reset or size change have been averaged:
        // 1.25 N samples for the first, N/2 for each further one.
        ::testing::AssertionResult runFrames (int frames, int n)
        {
            for (int k = analyser.getFramesAveraged() + 1; k <= frames; ++k)
            {
                pushUpTo (position + static_cast<size_t> (k == 1 ? n + n / 4 : n / 2));
                if (! waitUntil ([&] { return analyser.getFramesAveraged() >= k; }))
                    return ::testing::AssertionFailure() << "frame " << k << " never came (hang guard: 60 s)";
            }
            return ::testing::AssertionSuccess();
        }

        size_t position = 0;

    private:
        TransferAnalyser& analyser;
        const Signal& reference;
        const Signal& measurement;
    };

    size_t samplesFor (int frames, int n) { return static_cast<size_t> (n + n / 4 + (frames - 1) * (n / 2)); }

    TransferResult waitForResult (TransferAnalyser& analyser)
    {
        EXPECT_TRUE (waitUntil ([&] { return analyser.hasNewResult(); }));
        return analyser.getResult();
    }

    float maxAbs (const std::vector<float>& v)
    {
        float m = 0.0f;
        for (auto x : v)
            m = std::max (m, std::abs (x));
        return m;
    }

    // Bins from lowHz up to highHz.
    template <typename Fn>
    void forBins (int n, double lowHz, double highHz, Fn&& fn)
    {
        const auto first = static_cast<int> (std::ceil (lowHz * n / fs));
        const auto last = static_cast<int> (std::floor (highHz * n / fs));
        for (int k = std::max (first, 0); k <= std::min (last, n / 2); ++k)
            fn (static_cast<size_t> (k));
    }
}

//==================================================================================================
TEST (TransferAnalyser, PublishesNothingBeforeMinFrames)
{
    constexpr int order = 10, n = 1 << order, minFrames = 5;
    auto analyser = makeAnalyser ({ order, minFrames });

    const auto before = analyser->getResult();
    EXPECT_FALSE (before.valid);
    EXPECT_TRUE (before.magnitudeDb.empty() && before.impulseResponse.empty() && before.coherence.empty());
    EXPECT_EQ (before.sampleRate, 48000.0);

    const auto x = whiteNoise (samplesFor (minFrames, n), 1);
    Feeder feed (*analyser, x, x);

    for (int k = 1; k < minFrames; ++k)
    {
        ASSERT_TRUE (feed.runFrames (k, n));
        EXPECT_FALSE (analyser->hasNewResult()) << "after frame " << k;
        EXPECT_FALSE (analyser->getResult().valid) << "after frame " << k;
    }

    ASSERT_TRUE (feed.runFrames (minFrames, n));
    const auto result = waitForResult (*analyser);
    EXPECT_TRUE (result.valid);
    EXPECT_EQ (result.magnitudeDb.size(), static_cast<size_t> (n / 2 + 1));
    EXPECT_FALSE (analyser->hasNewResult()) << "getResult takes the fresh result";
}

TEST (TransferAnalyser, IdenticalSignalsReadUnityEverywhere)
{
    constexpr int order = 10, n = 1 << order, frames = 20;
    auto analyser = makeAnalyser ({ order, frames });

    const auto x = whiteNoise (samplesFor (frames, n), 2);
    Feeder feed (*analyser, x, x);
    ASSERT_TRUE (feed.runFrames (frames, n));
    const auto r = waitForResult (*analyser);

    ASSERT_TRUE (r.valid);
    ASSERT_EQ (r.magnitudeDb.size(), static_cast<size_t> (n / 2 + 1));
    for (size_t k = 1; k < static_cast<size_t> (n / 2); ++k)
    {
        ASSERT_NEAR (r.magnitudeDb[k], 0.0f, 1e-4f) << "bin " << k;
        ASSERT_NEAR (r.phaseDeg[k], 0.0f, 1e-4f) << "bin " << k;
        ASSERT_NEAR (r.coherence[k], 1.0f, 1e-5f) << "bin " << k;
        ASSERT_NEAR (r.groupDelayMs[k], 0.0f, 1e-5f) << "bin " << k;
    }

    EXPECT_EQ (r.delayMs, 0.0f);
    EXPECT_EQ (r.peakMs, 0.0f);
    EXPECT_EQ (r.irPeakIndex, 0.0f);
    EXPECT_FLOAT_EQ (r.impulseResponse.front(), 1.0f);
    EXPECT_EQ (r.sampleRate, fs);
    EXPECT_FALSE (r.delayOutOfRange);
}

TEST (TransferAnalyser, DelayedMeasurementIsAlignedAndItsPeakSurvivesTheFade)
{
    constexpr int order = 12, n = 1 << order, frames = 3;
    auto analyser = makeAnalyser ({ order, frames });

    const auto x = pinkNoise (samplesFor (frames, n), 3);
    const auto y = delayed (x, 480);
    Feeder feed (*analyser, x, y);
    ASSERT_TRUE (feed.runFrames (frames, n));
    const auto r = waitForResult (*analyser);

    ASSERT_TRUE (r.valid);
    EXPECT_FLOAT_EQ (r.delayMs, 10.0f);
    EXPECT_EQ (r.peakMs, 0.0f) << "the aligned response peaks at index 0";
    EXPECT_EQ (r.irPeakIndex, 0.0f);
    EXPECT_FALSE (r.delayOutOfRange);

    // A pure delay aligns into a clean impulse: the published slice is 1 at its peak, ~0 elsewhere.
    ASSERT_FALSE (r.impulseResponse.empty());
    EXPECT_FLOAT_EQ (r.impulseResponse[static_cast<size_t> (r.irPeakIndex)], 1.0f);
    EXPECT_LT (maxAbs ({ r.impulseResponse.begin() + 1, r.impulseResponse.end() }), 1e-3f);

    forBins (n, 50.0, 20000.0, [&] (size_t k) {
        ASSERT_NEAR (r.magnitudeDb[k], 0.0f, 1e-3f) << "bin " << k;
        ASSERT_NEAR (r.phaseDeg[k], 0.0f, 1e-2f) << "bin " << k;
    });
}

// The alignment holds from the first frame after a reset. If the measurement then moves, the aligned
// peak moves with it: later by less than N/2 it reads back, with irPreMs of lead-in ahead of the
// peak; earlier than the estimate (a peak before index 0 wraps into the upper half) it is flagged.
TEST (TransferAnalyser, DelayThatMovesAfterTheEstimateReadsBackOrIsFlagged)
{
    constexpr int order = 12, n = 1 << order;
    constexpr int estimated = 480;

    struct Case { int residual; bool flagged; };
    for (const auto c : { Case { 200, false }, Case { n / 16 - 1, false }, Case { n / 16 + 40, false }, Case { n / 4, false }, Case { -50, true } })
    {
        SCOPED_TRACE (c.residual);
        auto analyser = makeAnalyser ({ order, 1, 0.0f });
        analyser->irPreMs = 1.0f;   // 48 samples

        // Frame 1 (the estimate) sees the first delay; from frame 3 on, frames see only the second.
        const auto x = whiteNoise (samplesFor (4, n), 4);
        const auto before = delayed (x, estimated);
        const auto after = delayed (x, estimated + c.residual);
        Signal y (before.begin(), before.begin() + n + n / 4);
        y.insert (y.end(), after.begin() + n + n / 4, after.end());

        Feeder feed (*analyser, x, y);
        ASSERT_TRUE (feed.runFrames (4, n));
        const auto r = waitForResult (*analyser);

        EXPECT_EQ (r.delayOutOfRange, c.flagged);

        if (! c.flagged)
        {
            EXPECT_NEAR (r.delayMs, (estimated + c.residual) / 48.0, 1e-4);
            EXPECT_NEAR (r.peakMs, c.residual / 48.0, 0.01);
            EXPECT_EQ (r.irPeakIndex, 48.0f);
            EXPECT_FLOAT_EQ (r.impulseResponse[48], 1.0f);
            EXPECT_EQ (r.impulseResponse[0], 0.0f) << "the lead-in fades in";
        }
    }
}

// The first frame enters with weight 1, the second with 1/2, every later one with 1 - averaging.
// Every frame holds the same reference block, so the averaged transfer is exactly the weighted
// mean of the gains the measurement applied frame by frame.
TEST (TransferAnalyser, AveragingWeightsAreOneThenHalfThenOneMinusAveraging)
{
    constexpr int order = 10, n = 1 << order;
    constexpr float averaging = 0.8f;
    auto analyser = makeAnalyser ({ order, 1, averaging });

    const auto block = whiteNoise (static_cast<size_t> (n), 5);
    const float gains[] = { 1.0f, 3.0f, 0.5f, 2.0f };
    const double a = 1.0 - static_cast<double> (averaging);
    const double expected[] = { 1.0, 2.0, (1 - a) * 2.0 + a * 0.5, (1 - a) * ((1 - a) * 2.0 + a * 0.5) + a * 2.0 };

    const Signal lead (static_cast<size_t> (n / 4), 0.1f);
    analyser->push (lead.data(), lead.data(), n / 4);

    for (int frame = 0; frame < 4; ++frame)
    {
        SCOPED_TRACE (frame + 1);
        Signal measured (block);
        for (auto& v : measured)
            v *= gains[frame];

        // One push of N samples: the next frame is exactly this block.
        analyser->push (block.data(), measured.data(), n);
        const auto r = waitForResult (*analyser);
        ASSERT_TRUE (waitUntil ([&] { return analyser->getFramesAveraged() == frame + 1; }));

        const auto expectedDb = static_cast<float> (20.0 * std::log10 (expected[frame]));
        for (size_t k = 1; k < static_cast<size_t> (n / 2); ++k)
            ASSERT_NEAR (r.magnitudeDb[k], expectedDb, 1e-3f) << "bin " << k;
    }
}

TEST (TransferAnalyser, SilentMeasurementReadsFloorAndZeroCoherence)
{
    constexpr int order = 10, n = 1 << order;
    auto analyser = makeAnalyser ({ order, 2 });

    const auto x = whiteNoise (samplesFor (2, n), 6);
    const Signal silence (x.size(), 0.0f);
    Feeder feed (*analyser, x, silence);
    ASSERT_TRUE (feed.runFrames (2, n));
    const auto r = waitForResult (*analyser);

    ASSERT_TRUE (r.valid);
    for (size_t k = 0; k < r.magnitudeDb.size(); ++k)
    {
        ASSERT_EQ (r.coherence[k], 0.0f);
        ASSERT_NEAR (r.magnitudeDb[k], -200.0f, 1e-3f);
        ASSERT_TRUE (std::isfinite (r.phaseDeg[k]) && std::isfinite (r.groupDelayMs[k]));
    }
    for (auto v : r.impulseResponse)
        ASSERT_EQ (v, 0.0f);
    EXPECT_TRUE (r.delayOutOfRange) << "nothing correlates, so no delay can be vouched for";
}

TEST (TransferAnalyser, ResetForgetsAveragesAndDelayAndHidesTheLastResult)
{
    constexpr int order = 10, n = 1 << order, frames = 3;
    auto analyser = makeAnalyser ({ order, frames });

    // First run: gain 0.5, no delay.
    const auto x1 = whiteNoise (samplesFor (frames, n) + static_cast<size_t> (n), 7);
    const auto y1 = delayed (x1, 0, 0.5f);
    Feeder first (*analyser, x1, y1);
    ASSERT_TRUE (first.runFrames (frames, n));
    ASSERT_TRUE (waitUntil ([&] { return analyser->hasNewResult(); }));

    // Samples pushed before the reset, never analysed, must not reach a frame after it.
    first.pushUpTo (x1.size());
    analyser->reset();
    EXPECT_FALSE (analyser->hasNewResult());
    EXPECT_EQ (analyser->getFramesAveraged(), 0);
    const auto kept = analyser->getResult();
    EXPECT_TRUE (kept.valid) << "the last result stays readable";
    EXPECT_NEAR (kept.magnitudeDb[100], -6.0206f, 1e-3f);

    // Second run: gain 1, delayed by 300 samples. New averages, new delay estimate. The first frame
    // starts 256 samples after the reset, so its shifted reference reaches back before the reset:
    // those samples must count as silence, as the measurement there is.
    const auto x2 = whiteNoise (samplesFor (frames, n), 8);
    const auto y2 = delayed (x2, 300);
    Feeder second (*analyser, x2, y2);
    ASSERT_TRUE (second.runFrames (frames, n));
    const auto r = waitForResult (*analyser);

    EXPECT_NEAR (r.delayMs, 300.0 / 48.0, 1e-4);
    EXPECT_FALSE (r.delayOutOfRange);
    forBins (n, 100.0, 20000.0, [&] (size_t k) { ASSERT_NEAR (r.magnitudeDb[k], 0.0f, 1e-3f) << "bin " << k; });
}

TEST (TransferAnalyser, GainAndPolarityReadBack)
{
    constexpr int order = 10, n = 1 << order;

    struct Case { float gain; float db; float phase; };
    for (const auto c : { Case { 0.5f, -6.0206f, 0.0f }, Case { -0.5f, -6.0206f, 180.0f }, Case { -1.0f, 0.0f, 180.0f } })
    {
        SCOPED_TRACE (c.gain);
        auto analyser = makeAnalyser ({ order, 2 });
        const auto x = whiteNoise (samplesFor (2, n), 9);
        const auto y = delayed (x, 0, c.gain);
        Feeder feed (*analyser, x, y);
        ASSERT_TRUE (feed.runFrames (2, n));
        const auto r = waitForResult (*analyser);

        for (size_t k = 1; k < static_cast<size_t> (n / 2); ++k)
        {
            ASSERT_NEAR (r.magnitudeDb[k], c.db, 1e-3f) << "bin " << k;
            ASSERT_NEAR (std::abs (r.phaseDeg[k]), c.phase, 1e-3f) << "bin " << k;
            ASSERT_NEAR (r.coherence[k], 1.0f, 1e-5f) << "bin " << k;
        }

        // The impulse keeps its sign: peak-normalised to +1 or -1.
        EXPECT_FLOAT_EQ (r.impulseResponse[static_cast<size_t> (r.irPeakIndex)], c.gain > 0.0f ? 1.0f : -1.0f);
    }
}

// A delay of a fractional number of samples: the estimate takes the nearest whole sample and the
// group delay carries the rest, positive or negative. The ends of the group delay copy neighbours.
TEST (TransferAnalyser, FractionalDelayReadsInTheGroupDelay)
{
    constexpr int order = 12, n = 1 << order, frames = 4;

    for (const double delay : { 240.3, 240.7 })
    {
        SCOPED_TRACE (delay);
        auto analyser = makeAnalyser ({ order, frames });
        const auto x = whiteNoise (samplesFor (frames, n), 10);
        const auto y = fractionallyDelayed (x, delay);
        Feeder feed (*analyser, x, y);
        ASSERT_TRUE (feed.runFrames (frames, n));
        const auto r = waitForResult (*analyser);

        const double whole = std::round (delay);
        EXPECT_NEAR (r.delayMs, whole / 48.0, 1e-4);
        EXPECT_FALSE (r.delayOutOfRange);

        // Each bin scatters by a few tenths of a sample (the window does not commute with the
        // filter); across the band the mean is exact to a hundredth of a sample.
        const double residualMs = (delay - whole) / 48.0;
        double sum = 0.0;
        int count = 0;
        forBins (n, 100.0, 18000.0, [&] (size_t k) {
            ASSERT_NEAR (r.groupDelayMs[k], residualMs, 0.4 / 48.0) << "bin " << k;
            sum += static_cast<double> (r.groupDelayMs[k]);
            ++count;
        });
        EXPECT_NEAR (sum / count, residualMs, 0.01 / 48.0);

        const auto last = static_cast<size_t> (n / 2);
        EXPECT_EQ (r.groupDelayMs[0], r.groupDelayMs[1]);
        EXPECT_EQ (r.groupDelayMs[last], r.groupDelayMs[last - 1]);
    }
}

// Both sides of the alignment criterion, through the whole analyser: a delay well inside the
// search range (0.39 M of the 4096-sample block) is confirmed; a delay past the range, past the
// block, or no relation at all is flagged instead of published as if right.
TEST (TransferAnalyser, DelayBeyondTheSearchRangeIsFlagged)
{
    constexpr int order = 12, n = 1 << order;

    struct Case { int delay; bool unrelated; bool flagged; };
    for (const auto c : { Case { 1600, false, false }, Case { 3000, false, true }, Case { 6000, false, true }, Case { 0, true, true } })
    {
        SCOPED_TRACE (c.delay);
        auto analyser = makeAnalyser ({ order, 2 });
        const auto x = whiteNoise (samplesFor (2, n), 11);
        const auto y = c.unrelated ? whiteNoise (x.size(), 12) : delayed (x, c.delay);
        Feeder feed (*analyser, x, y);
        ASSERT_TRUE (feed.runFrames (2, n));
        const auto r = waitForResult (*analyser);

        EXPECT_EQ (r.delayOutOfRange, c.flagged);
        if (! c.flagged)
        {
            EXPECT_NEAR (r.delayMs, c.delay / 48.0, 1e-4);
        }
    }
}

// The flag across the default frame (order 14, N = 16384, 20 frames averaged) at the common rates,
// on the analyser's arithmetic (the worker's pacing would add a frame period of waiting per frame).
// The estimator searches only the first 2048 lags; a delay beyond them still lies inside the frame
// and the impulse response finds it: any delay below N/2 reads back unflagged, with the whole
// lead-in ahead of the peak. What is flagged is what cannot be measured: a delay of N/2 or more
// (indistinguishable from the measurement leading by the rest of the frame), one past the frame,
// and a measurement unrelated to the reference.
TEST (TransferAnalyser, FlagMarksOnlyDelaysThatCannotBeTrusted)
{
    constexpr int order = 14, n = 1 << order, frames = 20, searched = 2048;
    constexpr int unrelated = -1;

    struct Case { int delay; bool flagged; };
    const Case cases[] = { { 0, false }, { 1, false }, { 480, false }, { searched - 1, false }, { searched, false },
                           { 2100, false }, { 3000, false }, { 4096, false }, { n * 45 / 100, false },
                           { n / 2 + 808, true }, { n * 3 / 4, true }, { n + n / 2, true }, { unrelated, true } };

    for (const double rate : { 44100.0, 48000.0, 96000.0 })
    {
        TransferSettings settings;   // the defaults but the rate
        settings.sampleRate = rate;
        const int pre = static_cast<int> (static_cast<double> (settings.irPreMs) * rate / 1000.0);

        for (const auto c : cases)
        {
            SCOPED_TRACE (testing::Message() << rate << " Hz, delay " << c.delay);

            // Pink noise as the engine plays it; the microphone adds its own noise 20 dB down.
            const auto length = static_cast<size_t> (n / 2 + frames * (n / 2) + n);
            const auto x = pinkNoise (length, 20 + static_cast<unsigned> (c.delay + 1));
            auto y = c.delay == unrelated ? pinkNoise (length, 7) : delayed (x, c.delay);
            double power = 0.0;
            for (const auto v : x)
                power += static_cast<double> (v) * static_cast<double> (v);
            const auto hiss = testsignals::whiteNoise (length, 8, 0.1f * static_cast<float> (std::sqrt (power / static_cast<double> (length))));
            for (size_t t = 0; t < length; ++t)
                y[t] += hiss[t];

            // Frames every N/2 samples, each with N/2 samples of reference history before it.
            TransferFrameAnalysis analysis;
            TransferResult r;
            bool published = false;
            for (int k = 0; k < frames; ++k)
            {
                const auto start = static_cast<size_t> (n / 2 + k * (n / 2));
                published = analysis.analyse (x.data() + start, n / 2, y.data() + start, settings, r);
            }

            ASSERT_TRUE (published && r.valid);
            EXPECT_EQ (r.delayOutOfRange, c.flagged) << "impulse peak to floor " << analysis.getImpulsePeakToFloor();
            if (! c.flagged)
            {
                EXPECT_NEAR (r.delayMs, c.delay * 1000.0 / rate, 1e-3);
                EXPECT_FLOAT_EQ (std::abs (r.impulseResponse[static_cast<size_t> (r.irPeakIndex)]), 1.0f);
                if (c.delay >= searched)
                {
                    EXPECT_EQ (r.irPeakIndex, static_cast<float> (pre)) << "the estimate left the delay to the impulse response";
                }
            }
        }
    }
}

// The estimator's criterion over many signals: unrelated noise never passes, real delays up to 0.4 M
// always do, at the largest and smallest block.
TEST (TransferAnalyser, AlignmentCriterionSeparatesDelaysFromNoise)
{
    // Small blocks confirm a shorter share of their range: less overlap is left to stand out.
    struct Case { int block; int longestConfirmed; };
    for (const auto c : { Case { 4096, 4096 * 2 / 5 }, Case { 1024, 1024 * 3 / 10 } })
    {
        SCOPED_TRACE (c.block);
        const auto length = static_cast<size_t> (c.block);
        float worstNoise = 0.0f;
        for (unsigned seed = 0; seed < 300; ++seed)
        {
            const auto a = whiteNoise (length, 1000 + seed), b = whiteNoise (length, 5000 + seed);
            worstNoise = std::max (worstNoise, estimateAlignment (a.data(), b.data(), c.block, fs).peakToFloor);
        }
        EXPECT_LT (worstNoise, alignmentPeakToFloorMin);

        for (const int delay : { 0, 1, c.block / 8, c.longestConfirmed })
        {
            for (unsigned seed = 0; seed < 20; ++seed)
            {
                // The measurement x lags the reference x shifted ahead by `delay`.
                const auto x = whiteNoise (length + static_cast<size_t> (delay), 9000 + seed);
                for (const float polarity : { 1.0f, -1.0f })
                {
                    Signal measured (x);
                    for (auto& v : measured)
                        v *= polarity;
                    const auto e = estimateAlignment (x.data() + delay, measured.data(), c.block, fs);
                    ASSERT_EQ (e.delay, delay) << "seed " << seed << " polarity " << polarity;
                    ASSERT_TRUE (e.confirmed) << "delay " << delay << " seed " << seed << " ratio " << e.peakToFloor;
                }
            }
        }
    }
}

// fftOrder is held to [9, 17]: 17 keeps the frame a quarter of the 2^19 ring, so the writer never
// comes near the samples being copied. A size change restarts the averages and keeps the delay.
TEST (TransferAnalyser, FrameSizeIsCappedAndItsChangeRestartsTheAverages)
{
    struct Case { int requested; int order; };
    for (const auto c : { Case { 3, 9 }, Case { 17, 17 }, Case { 18, 17 } })
    {
        SCOPED_TRACE (c.requested);
        auto analyser = makeAnalyser ({ c.requested, 1 });
        const int n = 1 << c.order;
        const auto x = whiteNoise (samplesFor (1, n), 13);
        Feeder feed (*analyser, x, x);
        ASSERT_TRUE (feed.runFrames (1, n));
        const auto r = waitForResult (*analyser);
        EXPECT_EQ (r.magnitudeDb.size(), static_cast<size_t> (n / 2 + 1));
        EXPECT_EQ (r.coherence.size(), r.magnitudeDb.size());
    }

    auto analyser = makeAnalyser ({ 10, 2 });
    const auto x = whiteNoise (samplesFor (2, 1024) + samplesFor (2, 2048), 14);
    const auto y = delayed (x, 300);
    Feeder feed (*analyser, x, y);
    ASSERT_TRUE (feed.runFrames (2, 1024));
    const auto small = waitForResult (*analyser);
    EXPECT_EQ (small.magnitudeDb.size(), 513u);
    EXPECT_NEAR (small.delayMs, 6.25f, 1e-4f);

    // The next frame is due once the last one's mark lies 1.25 N (of the new N) behind.
    analyser->fftOrder = 11;
    feed.pushUpTo (feed.position + 2048 + 512 - (1024 - 256));
    ASSERT_TRUE (waitUntil ([&] { return analyser->getFramesAveraged() == 1; }));
    EXPECT_FALSE (analyser->hasNewResult()) << "the averages restarted at the new size";

    feed.pushUpTo (feed.position + 1024);
    const auto large = waitForResult (*analyser);
    EXPECT_TRUE (waitUntil ([&] { return analyser->getFramesAveraged() == 2; }));
    EXPECT_EQ (large.magnitudeDb.size(), 1025u);
    EXPECT_NEAR (large.delayMs, 6.25f, 1e-4f) << "the delay is kept";
    EXPECT_FALSE (large.delayOutOfRange);
}

//==================================================================================================
// One thread pushes like an audio callback while others reset, reconfigure (including nonsense
// values), toggle and read as fast as they can. Readers only ever see whole, sane results, and no
// result is new right after a reset returns. Run under ThreadSanitizer too.
TEST (TransferAnalyserConcurrency, PushResetReconfigureAndReadTogether)
{
    auto analyser = makeAnalyser ({ 9, 1, 0.5f });
    std::atomic<bool> stop { false };
    std::atomic<int> freshAfterReset { 0 }, badResults { 0 }, resultsSeen { 0 };

    std::thread pusher ([&] {
        const auto x = whiteNoise (1 << 16, 15);
        const auto y = delayed (x, 37, -0.7f);
        size_t at = 0;
        while (! stop.load())
        {
            analyser->push (x.data() + at, y.data() + at, 256);
            at = (at + 256) % (x.size() - 256);
            std::this_thread::sleep_for (std::chrono::microseconds (100));   // ~50 times real time
        }
    });

    std::thread reader ([&] {
        while (! stop.load())
        {
            if (! analyser->hasNewResult())
            {
                std::this_thread::yield();
                continue;
            }

            const auto r = analyser->getResult();
            const auto bins = r.magnitudeDb.size();
            const bool sizesAgree = bins >= 257 && bins <= 32769 && ((bins - 1) & (bins - 2)) == 0
                                    && r.phaseDeg.size() == bins && r.coherence.size() == bins && r.groupDelayMs.size() == bins;
            bool sane = r.valid && sizesAgree && ! r.impulseResponse.empty() && maxAbs (r.impulseResponse) <= 1.0f + 1e-6f;
            for (size_t k = 0; sane && k < bins; ++k)
                sane = std::isfinite (r.magnitudeDb[k]) && std::isfinite (r.phaseDeg[k]) && std::isfinite (r.groupDelayMs[k])
                       && r.coherence[k] >= 0.0f && r.coherence[k] <= 1.0f;

            badResults += sane ? 0 : 1;
            ++resultsSeen;
            static_cast<void> (analyser->getFramesAveraged());
        }
    });

    // A fixed number of random operations, spread out by random pauses so that they land at every
    // point of the worker's frames, and then more until the reader has seen a result (the settings
    // last picked may allow none: disabled, or a huge frame). The deadline only guards against a hang.
    std::mt19937 rng (16);
    const auto pick = [&rng] (int lo, int hi) { return std::uniform_int_distribution<int> (lo, hi) (rng); };
    const auto deadline = std::chrono::steady_clock::now() + hangGuard;
    bool hung = false;
    for (int operation = 0; operation < 1500 || resultsSeen.load() == 0; ++operation)
    {
        if (std::chrono::steady_clock::now() > deadline)
        {
            hung = true;
            break;
        }

        switch (pick (0, 7))
        {
            case 0:
                analyser->reset();
                freshAfterReset += analyser->hasNewResult() ? 1 : 0;
                break;
            case 1: analyser->fftOrder = pick (5, 17); break;
            case 2: analyser->averaging = pick (0, 1) == 0 ? std::nanf ("") : static_cast<float> (pick (-1, 10)) / 8.0f; break;
            case 3: analyser->minFrames = pick (-1, 3); break;
            case 4: analyser->windowType = pick (-1, 4); break;
            case 5: analyser->irPreMs = static_cast<float> (pick (-5, 50)); analyser->irPostMs = static_cast<float> (pick (-5, 5000)); break;
            case 6: analyser->sampleRate = pick (0, 1) == 0 ? 0.0 : 44100.0 * pick (1, 4); break;
            default: analyser->setEnabled (pick (0, 3) != 0); break;
        }
        std::this_thread::sleep_for (std::chrono::microseconds (pick (0, 2000)));
    }

    stop = true;
    pusher.join();
    reader.join();

    EXPECT_EQ (freshAfterReset.load(), 0);
    EXPECT_EQ (badResults.load(), 0);
    EXPECT_FALSE (hung) << "hang guard: " << resultsSeen.load() << " results seen in 60 s";
    EXPECT_GT (resultsSeen.load(), 0);

    // Still healthy afterwards.
    analyser->fftOrder = 10;
    analyser->minFrames = 2;
    analyser->averaging = 0.9f;
    analyser->windowType = 0;
    analyser->irPreMs = 5.0f;
    analyser->irPostMs = 150.0f;
    analyser->sampleRate = fs;
    analyser->setEnabled (true);
    analyser->reset();

    const auto x = whiteNoise (samplesFor (2, 1024), 17);
    const auto y = delayed (x, 37, -0.7f);
    Feeder feed (*analyser, x, y);
    ASSERT_TRUE (feed.runFrames (2, 1024));
    const auto r = waitForResult (*analyser);
    EXPECT_NEAR (r.delayMs, 37.0 / 48.0, 1e-4);
    EXPECT_NEAR (r.magnitudeDb[100], 20.0f * std::log10 (0.7f), 1e-3f);
}

// The frame's per-bin arithmetic against the same formulas written out in double precision on the
// same windowed, aligned frames: two frames averaged (weights 1, then a half), at frame sizes from
// the smallest to the largest, every window, and with the reference's history missing (the
// alignment shift then brings in zeros). A vector build that read a bin or a sample off by one, or
// left stale bins in the impulse response's buffer, reads far outside these bounds.
TEST (TransferFrameAnalysis, ResultFollowsTheDoublePrecisionFormulasOverSizesAndWindows)
{
    struct Case { int order; int window; bool history; };
    const Case cases[] = { { 9, 0, true }, { 12, 1, true }, { 14, 0, true }, { 14, 2, false }, { 15, 3, true }, { 17, 0, true } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE ("order " + std::to_string (c.order) + ", window " + std::to_string (c.window)
                      + (c.history ? "" : ", no history"));
        const int n = 1 << c.order;
        const auto nn = static_cast<size_t> (n);
        constexpr int lag = 37;

        const auto x = whiteNoise (4 * nn, 11);
        auto y = delayed (x, lag, 0.5f);
        const auto extra = whiteNoise (4 * nn, 12);
        for (size_t t = 0; t < y.size(); ++t)
            y[t] += 0.05f * extra[t];   // some incoherence, so that coherence and weights vary by bin

        TransferSettings settings;
        settings.fftOrder = c.order;
        settings.minFrames = 2;
        settings.windowType = c.window;
        settings = settings.sanitised();

        TransferFrameAnalysis analysis;
        TransferResult result;
        const size_t starts[] = { nn, nn + nn / 2 };
        const int history = c.history ? n / 2 : 0;
        EXPECT_FALSE (analysis.analyse (x.data() + starts[0], history, y.data() + starts[0], settings, result));
        ASSERT_TRUE (analysis.analyse (x.data() + starts[1], history, y.data() + starts[1], settings, result));

        const int d = analysis.getDelay();
        ASSERT_EQ (d, lag);

        // The reference's windowed, aligned frames, transformed in double by the definition.
        const size_t bins = nn / 2 + 1;
        std::vector<double> sxyRe (bins), sxyIm (bins), sxx (bins), syy (bins);
        std::vector<double> window (nn);
        for (size_t j = 0; j < nn; ++j)
        {
            const double phi = 2.0 * pi * static_cast<double> (static_cast<float> (j) / static_cast<float> (n));
            window[j] = c.window == 1 ? 0.54 - 0.46 * std::cos (phi)
                      : c.window == 2 ? 0.42 - 0.5 * std::cos (phi) + 0.08 * std::cos (2.0 * phi)
                      : c.window == 3 ? 1.0 : (1.0 - std::cos (phi)) / 2.0;
        }

        // The transforms are JUCE's, not the house's: a DFT by its definition would take minutes
        // at 2^17, and a float transform of the same frames differs only by its own rounding,
        // which the bounds below allow for and nothing more.
        juce::dsp::FFT fft (c.order);
        for (int frame = 0; frame < 2; ++frame)
        {
            std::vector<float> fx (2 * nn, 0.0f), fy (2 * nn, 0.0f);
            for (size_t j = 0; j < nn; ++j)
            {
                const auto t = static_cast<std::ptrdiff_t> (starts[frame] + j) - d;
                const bool before = static_cast<std::ptrdiff_t> (j) - d < -history;
                fx[j] = before ? 0.0f : static_cast<float> (window[j] * static_cast<double> (x[static_cast<size_t> (t)]));
                fy[j] = static_cast<float> (window[j] * static_cast<double> (y[starts[frame] + j]));
            }
            fft.performRealOnlyForwardTransform (fx.data(), true);
            fft.performRealOnlyForwardTransform (fy.data(), true);

            const double alpha = frame == 0 ? 1.0 : 0.5;
            for (size_t k = 0; k < bins; ++k)
            {
                const double xr = fx[2 * k], xi = fx[2 * k + 1], yr = fy[2 * k], yi = fy[2 * k + 1];
                sxyRe[k] = (1.0 - alpha) * sxyRe[k] + alpha * (xr * yr + xi * yi);
                sxyIm[k] = (1.0 - alpha) * sxyIm[k] + alpha * (xr * yi - xi * yr);
                sxx[k] = (1.0 - alpha) * sxx[k] + alpha * (xr * xr + xi * xi);
                syy[k] = (1.0 - alpha) * syy[k] + alpha * (yr * yr + yi * yi);
            }
        }

        double worstDb = 0.0, worstDeg = 0.0, worstCoherence = 0.0;
        for (size_t k = 1; k + 1 < bins; ++k)
        {
            const double hr = sxyRe[k] / sxx[k], hi = sxyIm[k] / sxx[k];
            const double db = 20.0 * std::log10 (std::hypot (hr, hi) + 1e-10);
            const double deg = std::atan2 (hi, hr) * 180.0 / pi;
            const double coherence = std::min (1.0, (sxyRe[k] * sxyRe[k] + sxyIm[k] * sxyIm[k]) / (sxx[k] * syy[k]));

            // Bins the window leaves nearly empty (the rectangular window's, the edges') carry the
            // transforms' rounding in full; the comparison is for bins with a level.
            if (sxx[k] < 1e-6 * static_cast<double> (n))
                continue;

            worstDb = std::max (worstDb, std::abs (static_cast<double> (result.magnitudeDb[k]) - db));
            worstDeg = std::max (worstDeg, std::abs (std::remainder (static_cast<double> (result.phaseDeg[k]) - deg, 360.0)));
            worstCoherence = std::max (worstCoherence, std::abs (static_cast<double> (result.coherence[k]) - coherence));
        }

        EXPECT_LT (worstDb, 2e-3);
        EXPECT_LT (worstDeg, 2e-2);
        EXPECT_LT (worstCoherence, 1e-4);

        // The group delay is the phase step across two bins; the impulse response peaks at +1 at
        // the aligned response's start.
        for (size_t k = 1; k + 1 < bins; k += 97)
        {
            const double raw = static_cast<double> (result.phaseDeg[k + 1]) - static_cast<double> (result.phaseDeg[k - 1]);
            const double step = std::remainder (raw, 360.0);
            const double binWidth = fs / static_cast<double> (n);
            EXPECT_NEAR (result.groupDelayMs[k], -step / 360.0 / (2.0 * binWidth) * 1000.0, 1e-3) << "bin " << k;
        }

        ASSERT_FALSE (result.impulseResponse.empty());
        const auto peak = static_cast<size_t> (result.irPeakIndex);
        EXPECT_FLOAT_EQ (result.impulseResponse[peak], 1.0f);
        EXPECT_NEAR (result.delayMs, static_cast<float> (lag * 1000.0 / fs), 1e-4f);
        EXPECT_FALSE (result.delayOutOfRange);
    }
}

// Readying an analysis ahead (the constructor for the default size, prepare for any settings, and
// with a result to size) must leave no trace in what it measures: whatever it was readied for, and
// whatever size it analysed before, its frames of a size read exactly as a fresh analysis's frames
// of that size. A size change starts the averages over.
TEST (TransferFrameAnalysis, ReadyingAheadOrChangingSizeLeavesFramesAsAFreshAnalysisReadsThem)
{
    struct Case { int readiedFor; int earlierFrames; int order; };
    const Case cases[] = { { 14, 0, 14 }, { 12, 0, 14 }, { 17, 0, 12 }, { 14, 0, 16 }, { 14, 2, 13 }, { 13, 3, 15 } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE ("readied for " + std::to_string (c.readiedFor) + ", " + std::to_string (c.earlierFrames)
                      + " frames of 4096 before, order " + std::to_string (c.order));
        const int n = 1 << c.order;
        const auto nn = static_cast<size_t> (n);
        const auto x = whiteNoise (4 * nn, 21);
        auto y = delayed (x, 37, 0.5f);
        const auto extra = whiteNoise (4 * nn, 22);
        for (size_t t = 0; t < y.size(); ++t)
            y[t] += 0.05f * extra[t];

        const auto settingsOf = [] (int order)
        {
            TransferSettings s;
            s.fftOrder = order;
            s.minFrames = 2;
            return s.sanitised();
        };

        TransferFrameAnalysis readied, fresh;
        TransferResult readiedResult, freshResult;
        readied.prepare (settingsOf (c.readiedFor), &readiedResult);

        for (int frame = 0; frame < c.earlierFrames; ++frame)
            readied.analyse (x.data() + nn + static_cast<size_t> (frame) * 2048, n / 2,
                             y.data() + nn + static_cast<size_t> (frame) * 2048, settingsOf (12), readiedResult);

        for (int frame = 0; frame < 3; ++frame)
        {
            const auto start = nn + static_cast<size_t> (frame) * (nn / 2);
            const bool a = readied.analyse (x.data() + start, n / 2, y.data() + start, settingsOf (c.order), readiedResult);
            const bool b = fresh.analyse (x.data() + start, n / 2, y.data() + start, settingsOf (c.order), freshResult);
            ASSERT_EQ (a, b) << "frame " << frame;
            EXPECT_EQ (readied.getFramesAveraged(), fresh.getFramesAveraged());
        }

        ASSERT_TRUE (freshResult.valid);
        EXPECT_EQ (readied.getDelay(), fresh.getDelay());
        EXPECT_EQ (readiedResult.magnitudeDb, freshResult.magnitudeDb);
        EXPECT_EQ (readiedResult.phaseDeg, freshResult.phaseDeg);
        EXPECT_EQ (readiedResult.coherence, freshResult.coherence);
        EXPECT_EQ (readiedResult.groupDelayMs, freshResult.groupDelayMs);
        EXPECT_EQ (readiedResult.impulseResponse, freshResult.impulseResponse);
        EXPECT_EQ (readiedResult.delayMs, freshResult.delayMs);
        EXPECT_EQ (readiedResult.delayOutOfRange, freshResult.delayOutOfRange);
    }
}

// Readied by prepare on one thread, as the analyser readies its worker's analysis where the screen
// is made, the first frame on another (the worker) allocates nothing: the alignment's buffers and
// window, the frame's window, the impulse slice's fades and the result were all made ahead, so the
// first frame costs what later ones do.
TEST (TransferFrameAnalysis, APreparedFirstFrameOnAnotherThreadAllocatesNothing)
{
    for (const int order : { 12, 14, 16 })
    {
        SCOPED_TRACE ("order " + std::to_string (order));
        const auto n = size_t { 1 } << order;
        const auto x = whiteNoise (2 * n, 31);
        const auto y = delayed (x, 240, 0.5f);

        TransferSettings settings;
        settings.fftOrder = order;
        settings.minFrames = 1;
        settings = settings.sanitised();

        TransferFrameAnalysis analysis;
        TransferResult result;
        analysis.prepare (settings, &result);

        long allocations = -1;
        bool published = false;
        std::thread worker ([&]
        {
            heapwatch::allocations = 0;
            heapwatch::watching = true;
            published = analysis.analyse (x.data() + n, static_cast<int> (n / 2), y.data() + n, settings, result);
            heapwatch::watching = false;
            allocations = heapwatch::allocations;
        });
        worker.join();

        ASSERT_TRUE (published);
        EXPECT_EQ (analysis.getDelay(), 240) << "the alignment found the delay";
        EXPECT_EQ (allocations, 0);
    }
}

} // namespace transfer_analyser_test
