// Sweep measurements through the simulated car (tests/rig): the deconvolution's peak, polarity and
// gain, its parabolic refinement, the harmonic responses and the noise figures, checked against the
// path the car was configured with and against closed forms. The routines' arithmetic on hand-made
// inputs is in LogSweepTest.cpp.
#include "core/LogSweep.h"
#include "tests/rig/CarModel.h"
#include "tests/rig/RigTestHelpers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <numeric>
#include <vector>

// The suite compiles several test files as one: this file's own names stay in a namespace of its own.
namespace sweep_through_car_test
{

namespace
{
    constexpr double fs = 48000.0;
    constexpr std::size_t silenceBefore = 72000;   // 1.5 s of background only: the noise stretch
    constexpr std::size_t tailAfter = 12000;

    struct Capture
    {
        std::vector<float> noise;        // microphone before the sweep starts
        std::vector<float> recording;    // microphone from the first sweep sample on
    };

    // Plays silence, then the sweep at `level` on output 1, in device-sized blocks, and keeps what
    // the microphone picked up.
    Capture measure (const rig::CarConfig& config, const SweepSignal& sweep, float level)
    {
        rig::CarModel car (config, fs);
        std::vector<float> out (silenceBefore + sweep.sweep.size() + tailAfter, 0.0f);
        for (std::size_t i = 0; i < sweep.sweep.size(); ++i)
            out[silenceBefore + i] = level * sweep.sweep[i];

        const auto mic = rigtest::microphoneHearing (car, out, 512);
        const auto split = mic.begin() + static_cast<std::ptrdiff_t> (silenceBefore);
        return { std::vector<float> (mic.begin(), split), std::vector<float> (split, mic.end()) };
    }

    rig::CarConfig oneSpeaker (double delaySamples, double gainDb, bool invert, double noiseDbfs,
                               std::array<double, 4> poly = {})
    {
        auto path = rigtest::speaker (0, delaySamples, gainDb, invert);
        path.poly = poly;
        return rigtest::oneSpeakerCar (path, noiseDbfs, 17);
    }

    constexpr double silent = -300.0;

    const SweepSignal& sweepOf (int seconds)
    {
        static const SweepSignal one = generateLogSweep (fs, 1000, 20.0, 20000.0);
        static const SweepSignal two = generateLogSweep (fs, 2000, 20.0, 20000.0);
        return seconds == 1 ? one : two;
    }

    double sumOfSquares (const std::vector<float>& x, std::size_t begin = 0, std::size_t end = SIZE_MAX)
    {
        const auto stop = x.begin() + static_cast<std::ptrdiff_t> (std::min (end, x.size()));
        return std::accumulate (x.begin() + static_cast<std::ptrdiff_t> (begin), stop, 0.0,
                                [] (double sum, float v) { return sum + static_cast<double> (v) * static_cast<double> (v); });
    }
}

TEST (SweepThroughCar, PeakLandsAtLengthMinusOnePlusTheDelayWithPolarityAndGain)
{
    struct Case { int sweepSeconds; double delay; double gainDb; bool invert; };
    const Case cases[] = {
        { 1, 0.0, 0.0, false },
        { 1, 1.0, -6.0, false },
        { 1, 10.5, 0.0, false },
        { 1, 480.0, -20.0, true },
        { 1, 4799.25, 0.0, false },
        { 1, 4799.25, 0.0, true },
        { 2, 0.0, 0.0, false },
        { 2, 1.0, -6.0, false },
        { 2, 10.5, 0.0, true },
        { 2, 480.0, -12.0, false },
        { 2, 4799.25, 0.0, true },
    };
    constexpr float level = 0.5f;

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << c.sweepSeconds << " s sweep, delay " << c.delay << (c.invert ? " inverted" : ""));
        const auto& s = sweepOf (c.sweepSeconds);
        const auto last = static_cast<double> (s.sweep.size() - 1);
        const auto reference = computeImpulseResponse (s.sweep, s);
        const double unityPeak = static_cast<double> (reference.samples[static_cast<std::size_t> (reference.peakIndex)]);

        const auto ir = computeImpulseResponse (measure (oneSpeaker (c.delay, c.gainDb, c.invert, silent), s, level).recording, s);
        ASSERT_TRUE (ir.valid);

        const double truth = last + c.delay;
        std::printf ("[ SweepThroughCar ] %d s sweep, delay %8.2f: peakIndex - (L-1) = %5.0f, peakPosition - (L-1) = %9.4f\n",
                     c.sweepSeconds, c.delay, ir.peakIndex - last, static_cast<double> (ir.peakPosition) - last);

        // A delay ending in .5 leaves two equal neighbours; either is the rounded delay.
        EXPECT_LE (std::abs (ir.peakIndex - truth), 0.5);
        EXPECT_NEAR (static_cast<double> (ir.peakPosition), truth, 0.3);

        const double peak = static_cast<double> (ir.samples[static_cast<std::size_t> (ir.peakIndex)]);
        EXPECT_EQ (peak < 0.0, c.invert);
        if (c.delay == std::floor (c.delay))
        {
            EXPECT_NEAR (std::abs (peak) / unityPeak, static_cast<double> (level) * std::pow (10.0, c.gainDb / 20.0), 0.01);
        }
    }
}

TEST (SweepThroughCar, ParabolicRefinementBiasBetweenSamples)
{
    const auto& s = sweepOf (1);
    const auto last = static_cast<double> (s.sweep.size() - 1);

    std::printf ("[ SweepThroughCar ] parabolic peakPosition bias (refined - true), 1 s sweep 20 Hz..20 kHz at 48 kHz, delay 480 + fraction\n");
    std::printf ("[ SweepThroughCar ]   fraction   peakIndex-offset   bias (samples)\n");

    std::array<double, 10> bias {};
    for (int tenth = 1; tenth <= 9; ++tenth)
    {
        const double delay = 480.0 + tenth / 10.0;
        const auto ir = computeImpulseResponse (measure (oneSpeaker (delay, 0.0, false, silent), s, 1.0f).recording, s);
        ASSERT_TRUE (ir.valid);

        const auto t = static_cast<std::size_t> (tenth);
        const double indexOffset = ir.peakIndex - last - 480.0;
        bias[t] = static_cast<double> (ir.peakPosition) - (last + delay);
        std::printf ("[ SweepThroughCar ]   %8.1f   %16.0f   %+14.4f\n", tenth / 10.0, indexOffset, bias[t]);

        EXPECT_LT (std::abs (bias[t]), 0.3) << "fraction " << tenth / 10.0;
        if (tenth != 5)
        {
            EXPECT_EQ (indexOffset, tenth < 5 ? 0.0 : 1.0) << "fraction " << tenth / 10.0;
        }
    }

    // The car's fractional delay is symmetric about its delay, and so is the response about its true
    // peak: the error is odd about half a sample.
    for (std::size_t t = 1; t <= 9; ++t)
        EXPECT_NEAR (bias[t], -bias[10 - t], 0.02) << "fraction " << static_cast<double> (t) / 10.0;
}

TEST (SweepThroughCar, HarmonicResponsesLeadByDurationTimesLnKOverLnRatio)
{
    // x + 0.1 x^2 + 0.1 x^3 at full scale: the distortion analysis cuts its windows at these offsets.
    struct Case { int sweepSeconds; double delay; };
    for (const auto c : { Case { 1, 0.0 }, Case { 2, 240.0 } })
    {
        SCOPED_TRACE (testing::Message() << c.sweepSeconds << " s sweep, delay " << c.delay);
        const auto& s = sweepOf (c.sweepSeconds);
        const auto ir = computeImpulseResponse (measure (oneSpeaker (c.delay, 0.0, false, silent, { 0.1, 0.1, 0.0, 0.0 }), s, 1.0f).recording, s);
        ASSERT_TRUE (ir.valid);
        EXPECT_EQ (ir.peakIndex, static_cast<std::int32_t> (static_cast<double> (s.sweep.size() - 1) + c.delay));

        for (int order : { 2, 3 })
        {
            const double lead = fs * s.durationSeconds * std::log (order) / std::log (s.endHz / s.startHz);
            const auto predicted = static_cast<double> (ir.peakIndex) - lead;
            const auto from = static_cast<std::size_t> (predicted - 50.0);

            std::size_t found = from;
            for (auto i = from; i < from + 100; ++i)
                if (std::abs (ir.samples[i]) > std::abs (ir.samples[found]))
                    found = i;

            EXPECT_NEAR (static_cast<double> (found), predicted, 2.0) << "harmonic " << order;
            EXPECT_GT (std::abs (ir.samples[found]), 0.005f * std::abs (ir.samples[static_cast<std::size_t> (ir.peakIndex)]))
                << "harmonic " << order;
        }
    }
}

TEST (SweepThroughCar, SnrMatchesTheKnownSignalAndNoiseEnergies)
{
    // Deconvolution is linear: the response is the clean response plus the recorded noise run
    // through the inverse filter. With white noise of variance sigma^2 that filtered noise has
    // variance sigma^2 x sum(inverse^2) per sample (Parseval), so by its definition
    //   impulseSnrDb = 20 log10( peakWindowEnergy(clean) / (sigma x ||inverse||) ).
    // Per band, the clean response is flat from startHz to endHz, so a band holds
    // (hi - lo) / (f2 - f1) of the segment's energy E; the inverse filter's power response rises in
    // proportion to f, so the filtered noise's band share is (hi^2 - lo^2) / (f2^2 - f1^2). The
    // ratio against S samples of noise simplifies to
    //   bandSnrDb = 10 log10( E (f2 + f1) / (S sigma^2 ||inverse||^2 (hi + lo)) ),
    // which falls 3 dB per octave: the inverse filter lifts the noise's highs. The car's white noise
    // is that noise; the microphone before the sweep is the noise the routines estimate from.
    struct Case { int sweepSeconds; double noiseDbfs; };
    const Case cases[] = { { 1, -60.0 }, { 1, -30.0 }, { 2, -60.0 }, { 2, -40.0 } };
    constexpr float level = 0.5f;

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << c.sweepSeconds << " s sweep, noise " << c.noiseDbfs << " dBFS");
        const auto& s = sweepOf (c.sweepSeconds);
        const auto cleanIr = computeImpulseResponse (measure (oneSpeaker (480.0, -6.0, false, silent), s, level).recording, s);
        ASSERT_TRUE (cleanIr.valid);

        const double inverseEnergy = sumOfSquares (s.inverse);
        const auto peak = static_cast<std::size_t> (cleanIr.peakIndex);
        const std::size_t segmentStart = peak - 96, segmentLength = 2400;
        const double segmentEnergy = sumOfSquares (cleanIr.samples, segmentStart, segmentStart + segmentLength);

        const auto capture = measure (oneSpeaker (480.0, -6.0, false, c.noiseDbfs), s, level);
        const auto ir = computeImpulseResponse (capture.recording, s);
        ASSERT_TRUE (ir.valid);
        EXPECT_EQ (ir.peakIndex, cleanIr.peakIndex);

        const double sigma = std::pow (10.0, c.noiseDbfs / 20.0);
        const double expected = 20.0 * std::log10 (peakWindowEnergy (cleanIr.samples, cleanIr.peakIndex, fs)
                                                    / (sigma * std::sqrt (inverseEnergy)));
        const float snr = impulseSnrDb (ir.samples, ir.peakIndex, fs, capture.noise, s.inverse);
        std::printf ("[ SweepThroughCar ] %d s sweep at -6 dBFS, noise %.0f dBFS: impulseSnrDb %.2f dB, closed form %.2f dB\n",
                     c.sweepSeconds, c.noiseDbfs, static_cast<double> (snr), expected);
        EXPECT_NEAR (static_cast<double> (snr), expected, 3.0);

        const auto bands = bandSnrDb (ir.samples, ir.peakIndex, fs, capture.noise, s.inverse);
        ASSERT_EQ (bands.size(), snrBandCentres.size());
        std::printf ("[ SweepThroughCar ]   bandSnrDb 63 Hz..8 kHz:");
        for (float v : bands)
            std::printf (" %.1f", static_cast<double> (v));
        std::printf ("\n");

        for (std::size_t b = 0; b < bands.size(); ++b)
        {
            const double fc = snrBandCentres[b];
            const double lo = fc / std::sqrt (2.0), hi = fc * std::sqrt (2.0);
            const double bandExpected = 10.0 * std::log10 (segmentEnergy * (s.endHz + s.startHz)
                                                           / (static_cast<double> (segmentLength) * sigma * sigma
                                                              * inverseEnergy * (hi + lo)));
            SCOPED_TRACE (testing::Message() << fc << " Hz");
            ASSERT_TRUE (std::isfinite (bands[b]));
            EXPECT_GT (bands[b], -20.0f);
            EXPECT_LT (bands[b], 120.0f);
            EXPECT_NEAR (static_cast<double> (bands[b]), bandExpected, 3.0);
            if (b > 0)
            {
                EXPECT_LT (bands[b], bands[b - 1]);
                EXPECT_NEAR (static_cast<double> (bands[b] - bands[b - 1]), -3.0, 2.0);
            }
        }
    }
}

} // namespace sweep_through_car_test
