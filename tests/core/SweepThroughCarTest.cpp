// Sweep measurements through the simulated car (tests/rig): needs zel_rig linked into
// zel_tests_core. The same checks run against a local path model in LogSweepTest.cpp; these ones
// prove the routines against the car the rest of the program is tested on.
#include "core/LogSweep.h"
#include "tests/rig/CarModel.h"
#include "tests/rig/RigTestHelpers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <numeric>
#include <vector>

namespace
{
    constexpr double fs = 48000.0;
    constexpr float playLevel = 0.5f;
    constexpr std::size_t silenceBefore = 72000;   // 1.5 s of background only: the noise stretch
    constexpr std::size_t tailAfter = 12000;

    struct Capture
    {
        std::vector<float> noise;        // microphone before the sweep starts
        std::vector<float> recording;    // microphone from the first sweep sample on
    };

    // Plays silence, then the sweep at playLevel on output 1, in device-sized blocks, and keeps
    // what the microphone picked up.
    Capture measure (const rig::CarConfig& config, const SweepSignal& sweep)
    {
        rig::CarModel car (config, fs);
        std::vector<float> out (silenceBefore + sweep.sweep.size() + tailAfter, 0.0f);
        for (std::size_t i = 0; i < sweep.sweep.size(); ++i)
            out[silenceBefore + i] = playLevel * sweep.sweep[i];

        const auto mic = rigtest::microphoneHearing (car, out, 512);
        const auto split = mic.begin() + static_cast<std::ptrdiff_t> (silenceBefore);
        return { std::vector<float> (mic.begin(), split), std::vector<float> (split, mic.end()) };
    }

    rig::CarConfig oneSpeaker (double delaySamples, double gainDb, bool invert, double noiseDbfs)
    {
        rig::PathConfig path;
        path.output = 0;
        path.delaySamples = delaySamples;
        path.gainDb = gainDb;
        path.invert = invert;
        return rigtest::oneSpeakerCar (path, noiseDbfs, 17);
    }

    const SweepSignal& twoSecondSweep()
    {
        static const SweepSignal sweep = generateLogSweep (fs, 2000, 20.0, 20000.0);
        return sweep;
    }
}

TEST (SweepThroughCar, ImpulsePeakFollowsThePathDelayAndPolarity)
{
    struct Case { double delay; double gainDb; bool invert; };
    const Case cases[] = {
        { 0.0, 0.0, false },
        { 1.0, -6.0, false },
        { 10.5, 0.0, true },
        { 480.0, -12.0, false },
        { 4799.25, 0.0, true },
    };

    const auto& s = twoSecondSweep();
    const auto last = static_cast<double> (s.sweep.size() - 1);

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << "delay " << c.delay << (c.invert ? " inverted" : ""));
        const auto capture = measure (oneSpeaker (c.delay, c.gainDb, c.invert, -300.0), s);
        const auto ir = computeImpulseResponse (capture.recording, s);
        ASSERT_TRUE (ir.valid);

        const double truth = last + c.delay;
        EXPECT_LE (std::abs (ir.peakIndex - truth), 0.5);
        EXPECT_NEAR (static_cast<double> (ir.peakPosition), truth, 0.3);
        EXPECT_EQ (ir.samples[static_cast<std::size_t> (ir.peakIndex)] < 0.0f, c.invert);
    }
}

TEST (SweepThroughCar, SnrMatchesTheCarsNoiseLevel)
{
    // As in LogSweepTest: white noise of RMS sigma leaves sigma x ||inverse|| per sample in the
    // deconvolved response, so impulseSnrDb = 20 log10(peakWindowEnergy(clean) / (sigma ||inverse||)),
    // and per octave band the SNR falls by 3 dB per octave.
    const auto& s = twoSecondSweep();
    const auto clean = computeImpulseResponse (measure (oneSpeaker (480.0, -6.0, false, -300.0), s).recording, s);
    ASSERT_TRUE (clean.valid);
    const double inverseNorm = std::sqrt (std::accumulate (s.inverse.begin(), s.inverse.end(), 0.0,
                                                           [] (double sum, float v) { return sum + static_cast<double> (v) * static_cast<double> (v); }));

    for (double noiseDbfs : { -60.0, -40.0 })
    {
        SCOPED_TRACE (testing::Message() << "noise " << noiseDbfs << " dBFS");
        const auto capture = measure (oneSpeaker (480.0, -6.0, false, noiseDbfs), s);
        const auto ir = computeImpulseResponse (capture.recording, s);
        ASSERT_TRUE (ir.valid);
        EXPECT_EQ (ir.peakIndex, clean.peakIndex);

        const double sigma = std::pow (10.0, noiseDbfs / 20.0);
        const double expected = 20.0 * std::log10 (peakWindowEnergy (clean.samples, clean.peakIndex, fs) / (sigma * inverseNorm));
        const float snr = impulseSnrDb (ir.samples, ir.peakIndex, fs, capture.noise, s.inverse);
        std::printf ("[ SweepThroughCar ] noise %.0f dBFS: impulseSnrDb %.2f dB, closed form %.2f dB\n",
                     noiseDbfs, static_cast<double> (snr), expected);
        EXPECT_NEAR (static_cast<double> (snr), expected, 3.0);

        const auto bands = bandSnrDb (ir.samples, ir.peakIndex, fs, capture.noise, s.inverse);
        ASSERT_EQ (bands.size(), snrBandCentres.size());
        for (std::size_t b = 0; b < bands.size(); ++b)
        {
            ASSERT_TRUE (std::isfinite (bands[b])) << snrBandCentres[b] << " Hz";
            EXPECT_GT (bands[b], -20.0f) << snrBandCentres[b] << " Hz";
            EXPECT_LT (bands[b], 120.0f) << snrBandCentres[b] << " Hz";
            if (b > 0)
            {
                EXPECT_NEAR (static_cast<double> (bands[b] - bands[b - 1]), -3.0, 2.0) << snrBandCentres[b] << " Hz";
            }
        }
    }
}

TEST (SweepThroughCar, HarmonicResponsesLeadTheLinearOneWhereTheDistortionAnalysisLooks)
{
    const auto& s = twoSecondSweep();
    auto config = oneSpeaker (240.0, 0.0, false, -300.0);
    config.paths[0].poly = { 0.1, 0.1, 0.0, 0.0 };
    const auto ir = computeImpulseResponse (measure (config, s).recording, s);
    ASSERT_TRUE (ir.valid);
    EXPECT_EQ (ir.peakIndex, static_cast<std::int32_t> (s.sweep.size() - 1 + 240));

    for (int order : { 2, 3 })
    {
        const double predicted = ir.peakIndex - fs * s.durationSeconds * std::log (order) / std::log (s.endHz / s.startHz);
        const auto from = static_cast<std::size_t> (predicted - 50.0);
        std::size_t found = from;
        for (auto i = from; i < from + 100; ++i)
            if (std::abs (ir.samples[i]) > std::abs (ir.samples[found]))
                found = i;

        EXPECT_NEAR (static_cast<double> (found), predicted, 2.0) << "harmonic " << order;
    }
}
