/*
 * Holds the sweep generator and the path estimator to answers known in advance. The estimator
 * tests surround a sweep with silence, derive a response from it by applying a chosen delay, gain
 * and polarity to its spectrum, and expect estimatePath to read those numbers back. Since that
 * response comes from a formula rather than from the car model, an error in the model cannot hide
 * one in the estimator. The remaining checks cover noise, recordings of unequal length and input
 * with nothing to measure.
 */
#include "tests/rig/PathEstimate.h"
#include "tests/rig/ComplexFft.h"
#include "tests/rig/RigTestHelpers.h"

#include <gtest/gtest.h>

#include <cmath>

// The suite compiles several test files as one: this file's own names stay in a namespace of its own.
namespace path_estimate_test
{

using namespace rigtest;

namespace
{
    constexpr double fs = 48000.0;

    // Truth made without any filter design: the exact band-limited delay, e^(-j w d) on every bin.
    std::vector<float> delayedInFrequency (const std::vector<float>& x, double delay, double gainDb, bool invert)
    {
        // A phase ramp shifts circularly, so the zeros behind the signal are there to take what
        // moves past either end: a delay of -12.6 wraps the start round to the end of the buffer,
        // outside the part that is returned.
        const auto n = rig::detail::nextPowerOfTwo (4 * x.size());
        std::vector<std::complex<double>> spectrum (n);
        std::copy (x.begin(), x.end(), spectrum.begin());
        rig::detail::fft (spectrum, false);

        // Decibels of amplitude, hence the 20: -6 dB is a factor of about 0.501.
        const double gain = std::pow (10.0, gainDb / 20.0) * (invert ? -1.0 : 1.0);
        for (size_t k = 0; k <= n / 2; ++k)
        {
            const double omega = 2.0 * pi * static_cast<double> (k) / static_cast<double> (n);
            spectrum[k] *= std::polar (gain, -omega * delay);
            // A real signal needs conjugate mirror bins. Bin 0 and bin n/2 are their own mirrors
            // and are left out.
            if (k > 0 && k < n / 2)
                spectrum[n - k] = std::conj (spectrum[k]);
        }
        // A fractional delay turns the bin at half the sample rate complex, which no real signal
        // can have, so only its real part is kept.
        spectrum[n / 2] = spectrum[n / 2].real();
        rig::detail::fft (spectrum, true);

        // Cut to the input's length: a delay longer than the silence after the sweep would lose
        // its end.
        std::vector<float> y (x.size());
        for (size_t i = 0; i < y.size(); ++i)
            y[i] = static_cast<float> (spectrum[i].real());
        return y;
    }
}

TEST (LogSweep, ShapeFadesAndExponentialFrequency)
{
    const double seconds = 1.0, f1 = 20.0, f2 = 20000.0;
    const auto sweep = rig::makeLogSweep (fs, seconds, f1, f2, 0.5f);
    ASSERT_EQ (sweep.size(), 48000u);
    EXPECT_EQ (sweep.front(), 0.0f);
    EXPECT_EQ (sweep.back(), 0.0f);

    float peak = 0.0f;
    for (auto v : sweep)
        peak = std::max (peak, std::abs (v));
    EXPECT_LE (peak, 0.5f);
    EXPECT_GT (peak, 0.499f);

    // An exponential sweep passes f at T ln(f / f1) / ln(f2 / f1): count zero crossings over 20 ms
    // there (a linear sweep would be at a very different frequency at those times).
    for (const double f : { 100.0, 1000.0, 10000.0 })
    {
        // For 1000 Hz this is ln(50) / ln(1000) = 0.566 s, around sample 27183; a linear sweep
        // would be near 11.3 kHz by then.
        const double t = seconds * std::log (f / f1) / std::log (f2 / f1);
        const auto centre = static_cast<size_t> (t * fs);
        const auto half = static_cast<size_t> (0.01 * fs);
        int crossings = 0;
        for (size_t n = centre - half; n < centre + half; ++n)
            if ((sweep[n] < 0.0f) != (sweep[n + 1] < 0.0f))
                ++crossings;
        // A sine crosses zero twice a period, so 1000 Hz gives 40 crossings in 20 ms, with a
        // tolerance of 10 % plus one: 5.
        EXPECT_NEAR (crossings, 2.0 * f * 0.02, 0.1 * 2.0 * f * 0.02 + 1.0) << f << " Hz";
    }

    // No duration, a start at 0 Hz (which has no logarithm) and a falling range each give an empty
    // sweep.
    EXPECT_TRUE (rig::makeLogSweep (fs, 0.0, f1, f2, 0.5f).empty());
    EXPECT_TRUE (rig::makeLogSweep (fs, 1.0, 0.0, f2, 0.5f).empty());
    EXPECT_TRUE (rig::makeLogSweep (fs, 1.0, f2, f1, 0.5f).empty());
}

TEST (PathEstimate, RecoversExactBandLimitedDelaysGainsAndPolarity)
{
    // The 2000 zeros in front leave room for the negative delay, the 4000 behind for the longest
    // one, 1000.8 samples.
    const auto reference = padded (rig::makeLogSweep (fs, 1.0, 20.0, 20000.0, 0.5f), 2000, 4000);

    struct Case { double delay, gainDb; bool invert; };
    for (const auto c : { Case { 0.0, 0.0, false }, Case { 37.25, -6.0, true }, Case { 1000.8, 4.0, false },
                          Case { 0.5, -30.0, true }, Case { -12.6, 0.0, false } })
    {
        SCOPED_TRACE ("delay " + std::to_string (c.delay));
        const auto response = delayedInFrequency (reference, c.delay, c.gainDb, c.invert);
        const auto estimate = rig::estimatePath (reference, response, fs, 20.0, 20000.0);
        ASSERT_TRUE (estimate.valid);
        EXPECT_NEAR (estimate.delaySamples, c.delay, 0.005);
        EXPECT_NEAR (estimate.gainDb, c.gainDb, 0.01);
        EXPECT_EQ (estimate.inverted, c.invert);
    }
}

TEST (PathEstimate, NoisyResponseAndLongerRecording)
{
    const auto reference = padded (rig::makeLogSweep (fs, 1.0, 20.0, 20000.0, 0.5f), 2000, 4000);
    auto response = delayedInFrequency (reference, 250.3, -10.0, true);

    // White noise 40 dB under the sweep, and a recording that runs on past the reference.
    const float sweepRms = 0.5f / std::sqrt (2.0f);
    // Uniform noise within ±a has an RMS of a / sqrt(3), so the factor sqrt(3) makes the RMS 0.01
    // of the sweep's. The response is itself 10 dB down, which leaves 30 dB between it and the
    // noise.
    const auto noise = SeededNoise::uniform (response.size() + 9000, 99, 0.01f * sweepRms * std::sqrt (3.0f));
    response.resize (noise.size(), 0.0f);
    for (size_t i = 0; i < response.size(); ++i)
        response[i] += noise[i];

    const auto estimate = rig::estimatePath (reference, response, fs, 20.0, 20000.0);
    ASSERT_TRUE (estimate.valid);
    EXPECT_NEAR (estimate.delaySamples, 250.3, 0.02);
    EXPECT_NEAR (estimate.gainDb, -10.0, 0.2);
    EXPECT_TRUE (estimate.inverted);
}

TEST (PathEstimate, NothingToMeasureIsInvalid)
{
    const auto reference = padded (rig::makeLogSweep (fs, 0.5, 100.0, 10000.0, 0.5f), 100, 1000);
    const std::vector<float> silence (reference.size(), 0.0f);

    EXPECT_FALSE (rig::estimatePath ({}, reference, fs, 100.0, 10000.0).valid);
    EXPECT_FALSE (rig::estimatePath (reference, {}, fs, 100.0, 10000.0).valid);
    EXPECT_FALSE (rig::estimatePath (reference, silence, fs, 100.0, 10000.0).valid);
    EXPECT_FALSE (rig::estimatePath (silence, reference, fs, 100.0, 10000.0).valid);
    EXPECT_FALSE (rig::estimatePath (reference, reference, fs, 5000.0, 1000.0).valid);
    // The control: the same reference over a rising band is valid, so the refusals above come from
    // the input each one changes.
    EXPECT_TRUE (rig::estimatePath (reference, reference, fs, 100.0, 10000.0).valid);
}

} // namespace path_estimate_test
