/*
 * Configures simulated cars, plays signals through rig::CarModel, mostly by way of runCar, and
 * checks the recorded microphone and second input against closed forms, directly computed sums or
 * rig::estimatePath. Each test builds its own CarConfig, so no state passes from one test to the
 * next; the helpers singlePath, sweepThrough, impulseResponse, noiseOnly, busyCar and readDivider
 * supply the common setups. Noise and tails come from fixed seeds, which is why many checks can
 * demand bit-equal recordings between two runs. Where one car object is run repeatedly for
 * comparison, reset() has to come between the runs, since the model carries its delay lines, noise
 * and sine phase from call to call.
 */
#include "tests/rig/CarModel.h"
#include "tests/rig/ComplexFft.h"
#include "tests/rig/PathEstimate.h"
#include "tests/rig/RigTestHelpers.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>
#include <juce_dsp/juce_dsp.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <stdexcept>

// The suite compiles several test files as one: this file's own names stay in a namespace of its own.
namespace car_model_test
{

using namespace rigtest;

namespace
{
    // The cases run at this rate unless they name their own, as the refused FIR and the impedance
    // readings do. Several sample counts below assume it: 48000 samples are one second, so a DFT
    // of that length has bins exactly 1 Hz apart.
    constexpr double fs = 48000.0;

    // Every field not set here keeps its default: output 0, no nonlinearity, no tail, noise at
    // -300 dBFS (none) and loopback on input 2. The microphone therefore carries this one path and
    // nothing else, which the exact comparisons depend on.
    rig::CarConfig singlePath (double delay, double gainDb = 0.0, bool invert = false)
    {
        rig::CarConfig config;
        rig::PathConfig path;
        path.delaySamples = delay;
        path.gainDb = gainDb;
        path.invert = invert;
        config.paths.push_back (path);
        return config;
    }

    // A 1 s sweep with silence around it and room after it for the longest delay tested.
    struct SweepRun
    {
        std::vector<float> played, mic;
    };

    // The 8000 samples of silence after the sweep must exceed the longest delay in use plus the
    // spread of the sinc; 4799.25 samples fits with room to spare. A longer delay in a test needs
    // a larger number here, or the end of the sweep falls off the recording.
    SweepRun sweepThrough (const rig::CarConfig& config)
    {
        SweepRun run;
        run.played = padded (rig::makeLogSweep (fs, 1.0, 20.0, 20000.0, 0.5f), 1000, 8000);
        run.mic = runCar (config, fs, run.played).mic;
        return run;
    }

    // A unit impulse at sample 0 makes mic[n] the path's tap n directly. This reading holds only
    // for a linear car without noise, and a response longer than length is cut off at the end of
    // the recording.
    std::vector<float> impulseResponse (const rig::CarConfig& config, size_t length)
    {
        std::vector<float> impulse (length, 0.0f);
        impulse[0] = 1.0f;
        return runCar (config, fs, impulse).mic;
    }
}

//======================================================================================================
TEST (CarModelDelay, SweepMeasurementRecoversConfiguredDelay)
{
    // The list covers no delay at all, the smallest whole step, a half sample near time zero where
    // the sinc window has to narrow, an ordinary fraction, and almost 0.1 s, far beyond the first
    // 256-sample partition.
    for (const double delay : { 0.0, 1.0, 10.5, 123.4, 4799.25 })
    {
        SCOPED_TRACE ("delay " + std::to_string (delay));
        const auto run = sweepThrough (singlePath (delay));
        const auto estimate = rig::estimatePath (run.played, run.mic, fs, 20.0, 20000.0);
        ASSERT_TRUE (estimate.valid);
        EXPECT_NEAR (estimate.delaySamples, delay, 0.02);
        EXPECT_FALSE (estimate.inverted);
    }
}

// Only the fraction varies, from 300.1 to 300.9, so the whole part cannot hide an error of the
// interpolator. The worst absolute error is kept over all nine runs and judged once, which also
// gives the log a single figure.
TEST (CarModelDelay, EveryFractionIsAccurateToAHundredthOfASample)
{
    double worst = 0.0;
    for (int tenth = 1; tenth <= 9; ++tenth)
    {
        const double delay = 300.0 + tenth / 10.0;
        const auto run = sweepThrough (singlePath (delay));
        const auto estimate = rig::estimatePath (run.played, run.mic, fs, 20.0, 20000.0);
        ASSERT_TRUE (estimate.valid);
        worst = std::max (worst, std::abs (estimate.delaySamples - delay));
    }
    std::printf ("[ figure   ] worst delay error over fractions 0.1..0.9: %.2e samples\n", worst);
    EXPECT_LT (worst, 0.01);
}

TEST (CarModelDelay, IntegerDelayIsOneExactTap)
{
    // Below the partition size the tap is applied directly (bit-exact); beyond it, through the FFT.
    for (const int delay : { 0, 1, 37, 255, 256, 1000 })
    {
        SCOPED_TRACE ("delay " + std::to_string (delay));
        const auto noise = SeededNoise::uniform (3000, 7);
        auto config = singlePath (delay, -6.0);
        const auto mic = runCar (config, fs, padded (noise, 0, 1200)).mic;
        // The gain is rounded to float before it is multiplied, because the short delays are
        // compared with zero tolerance. A product formed in double and rounded afterwards could
        // differ in the last bit.
        const auto gain = static_cast<float> (std::pow (10.0, -6.0 / 20.0));

        double worst = 0.0;
        for (size_t n = 0; n < mic.size(); ++n)
        {
            const auto d = static_cast<size_t> (delay);
            // n >= d is tested first because n - d is unsigned and would wrap to a huge index. The
            // second test covers the padding after the noise. With a delay of 37, sample 36 must
            // be 0 and sample 37 must be gain * noise[0].
            const float expected = n >= d && n - d < noise.size() ? gain * noise[n - d] : 0.0f;
            worst = std::max (worst, static_cast<double> (std::abs (mic[n] - expected)));
        }
        // 255 is the last delay that has to match bit for bit; 256 is the first that goes through
        // the FFT, whose rounding needs the small allowance.
        EXPECT_LE (worst, delay < 256 ? 0.0 : 1.0e-6);
    }
}

TEST (CarModelDelay, FractionalDelayIsCausalAndUnityAtDc)
{
    const auto h = impulseResponse (singlePath (123.4), 600);
    double sum = 0.0;
    for (size_t n = 0; n < h.size(); ++n)
    {
        sum += static_cast<double> (h[n]);
        // For a delay of 123.4 the kernel may occupy taps 60 to 187, 64 on either side of the true
        // position. Outside them the value must be exactly zero, not just small, and anything
        // before tap 60 would be an early arrival that the window should have excluded.
        if (n < 123 - 63 || n > 124 + 63)
        {
            EXPECT_EQ (h[n], 0.0f) << "tap " << n << " is outside the windowed sinc";
        }
    }
    // The sum of the taps is the filter's response at DC, so a sum of 1 means that the
    // interpolator adds no gain of its own at 0 dB.
    EXPECT_NEAR (sum, 1.0, 1.0e-6);

    // Near time 0 the window narrows instead of being cut, so nothing lands before the input.
    const auto early = impulseResponse (singlePath (2.5), 64);
    // A delay of 2.5 lies midway between taps 2 and 3, so both carry a large share. There are only
    // 2.5 samples of room before time zero, and a window symmetric about 2.5 then ends at tap 5,
    // which is why everything from tap 6 on must be zero.
    EXPECT_GT (early[2], 0.4f);
    EXPECT_GT (early[3], 0.4f);
    for (size_t n = 6; n < early.size(); ++n)
        EXPECT_EQ (early[n], 0.0f);
}

// Gain and polarity are reported separately, so an inverted path at -6 dB must read as -6 dB and
// inverted. The delay is checked again in each case because a polarity flip misread as a time
// shift would show up there.
TEST (CarModelDelay, GainAndPolarity)
{
    struct Case { double gainDb; bool invert; };
    for (const auto c : { Case { -6.0, true }, Case { 0.0, false }, Case { 3.5, false }, Case { -20.0, true } })
    {
        SCOPED_TRACE ("gain " + std::to_string (c.gainDb) + (c.invert ? " inverted" : ""));
        const auto run = sweepThrough (singlePath (123.4, c.gainDb, c.invert));
        const auto estimate = rig::estimatePath (run.played, run.mic, fs, 20.0, 20000.0);
        ASSERT_TRUE (estimate.valid);
        EXPECT_NEAR (estimate.gainDb, c.gainDb, 0.02);
        EXPECT_EQ (estimate.inverted, c.invert);
        EXPECT_NEAR (estimate.delaySamples, 123.4, 0.02);
    }
}

//======================================================================================================
TEST (CarModelFir, FirFileIsConvolvedExactly)
{
    testsupport::TempFolder temp;

    // Longer than one partition, so both the direct and the FFT stage of the convolution carry it.
    std::vector<float> fir (700);
    const auto taps = SeededNoise::uniform (fir.size(), 11, 1.0f);
    // The decay lowers the last of the 700 taps to about 0.01 of its random value, so the response
    // fades like a room's while its late taps still weigh enough to reveal an error in the FFT
    // stage.
    for (size_t k = 0; k < fir.size(); ++k)
        fir[k] = taps[k] * static_cast<float> (std::exp (-static_cast<double> (k) / 150.0));
    writeWav (temp.file ("room.wav"), fir, fs);

    auto config = singlePath (5.0, -3.0);
    config.paths[0].firFile = temp.file ("room.wav");

    const auto input = SeededNoise::uniform (4000, 3);
    // Blocks of 37 samples do not divide the 256-sample partition, so calls end at changing places
    // inside it. The 800 samples of padding hold the whole ring-out: the last input sample still
    // sounds 5 + 699 = 704 samples later.
    const auto mic = runCar (config, fs, padded (input, 0, 800), {}, 37).mic;

    const double gain = std::pow (10.0, -3.0 / 20.0);
    double worst = 0.0;
    for (size_t n = 0; n < mic.size(); ++n)
    {
        double expected = 0.0;
        // This is the plain convolution sum in double, moved by the path's delay of 5. The test on
        // n >= k + 5 has to stand before the subtraction, as the indices are unsigned.
        for (size_t k = 0; k < fir.size(); ++k)
            if (n >= k + 5 && n - k - 5 < input.size())
                expected += gain * static_cast<double> (fir[k]) * static_cast<double> (input[n - k - 5]);
        worst = std::max (worst, std::abs (static_cast<double> (mic[n]) - expected));
    }
    EXPECT_LT (worst, 2.0e-5);
}

// The same file is accepted at 44100 Hz first, so the refusal at 48000 Hz can only come from the
// rate. The message has to name both rates, and the constructor must refuse whatever checkConfig
// refuses.
TEST (CarModelFir, FirAtAnotherRateIsRefused)
{
    testsupport::TempFolder temp;
    writeWav (temp.file ("ir44.wav"), { 1.0f, 0.5f, 0.25f }, 44100.0);

    auto config = singlePath (0.0);
    config.paths[0].firFile = temp.file ("ir44.wav");

    EXPECT_EQ (rig::CarModel::checkConfig (config, 44100.0), juce::String());
    const auto error = rig::CarModel::checkConfig (config, 48000.0);
    EXPECT_TRUE (error.contains ("44100") && error.contains ("48000")) << error;
    EXPECT_THROW (rig::CarModel (config, 48000.0), std::invalid_argument);
}

//======================================================================================================
TEST (CarModelNonlinearity, PolynomialHarmonicsOfAFullScaleSine)
{
    // sin^n expanded: the closed-form amplitude of each harmonic of x + c2 x^2 + ... + c5 x^5.
    struct Case { std::array<double, 4> poly; };
    for (const auto c : { Case { { 0.05, 0.02, 0.0, 0.0 } }, Case { { 0.0, 0.0, 0.03, 0.01 } } })
    {
        const double c2 = c.poly[0], c3 = c.poly[1], c4 = c.poly[2], c5 = c.poly[3];
        // These are magnitudes, taken from sin^2 = (1 - cos 2x) / 2, sin^3 = (3 sin x - sin 3x) /
        // 4 and so on up to sin^5. For c2 = 0.05 and c3 = 0.02 the first three are 1.015, 0.025
        // and 0.005. The constant part that the even powers add is left out, since only the
        // harmonics are measured. The sine must have amplitude 1 for these formulas to hold.
        const double expected[] = { 1.0 + 0.75 * c3 + 0.625 * c5, 0.5 * c2 + 0.5 * c4, 0.25 * c3 + 0.3125 * c5,
                                    0.125 * c4, 0.0625 * c5 };

        auto config = singlePath (300.25);  // the delay's sinc runs after the nonlinearity
        config.paths[0].poly = c.poly;

        const size_t length = 48000;
        const double bin = 1000.0;  // 1 kHz on an exact bin of a one-second DFT
        std::vector<float> sine (length + 2000);
        for (size_t n = 0; n < sine.size(); ++n)
            sine[n] = static_cast<float> (std::sin (2.0 * pi * bin * static_cast<double> (n) / static_cast<double> (length)));
        const auto mic = runCar (config, fs, sine).mic;

        // Measuring starts at sample 1000, well after the delay of 300.25 samples and the sinc
        // around it have filled, so the window sees only the steady state. It ends at 49000,
        // inside the 50000 samples played.
        const double fundamental = binAmplitude (mic, 1000, length, bin);
        EXPECT_NEAR (fundamental, expected[0], 1.0e-4);
        for (int h = 2; h <= 5; ++h)
        {
            const auto e = expected[h - 1];
            // A harmonic with an expected amplitude of zero has no level in dB. In the first case
            // c4 and c5 are zero, so harmonics 4 and 5 are skipped.
            if (e == 0.0)
                continue;
            const double measuredDb = 20.0 * std::log10 (binAmplitude (mic, 1000, length, bin * h) / fundamental);
            const double expectedDb = 20.0 * std::log10 (e / expected[0]);
            EXPECT_NEAR (measuredDb, expectedDb, 0.02) << "harmonic " << h;
        }

        // Fixed figures for the first case guard the expected[] table itself: 0.025 / 1.015 is
        // -32.2 dB and 0.005 / 1.015 is -46.2 dB.
        if (c2 == 0.05 && c3 == 0.02)
        {
            EXPECT_NEAR (20.0 * std::log10 (expected[1] / expected[0]), -32.2, 0.1);
            EXPECT_NEAR (20.0 * std::log10 (expected[2] / expected[0]), -46.2, 0.1);
        }
    }
}

//======================================================================================================
TEST (CarModelTail, EnergyDecayMatchesT60AndStopsNinetyDbDown)
{
    for (const double t60 : { 0.3, 1.0 })
    {
        SCOPED_TRACE ("T60 " + std::to_string (t60));
        auto config = singlePath (0.0);
        config.paths[0].t60Seconds = t60;
        config.paths[0].tailLevelDb = -20.0;
        config.paths[0].tailSeed = 5;

        // The tail falls by 60 dB per T60, so 1.5 T60 is the 90 dB point at which it has to stop:
        // 72000 samples for a T60 of 1 s. The 2000 extra samples are there to show that nothing
        // follows.
        const auto tailLength = static_cast<size_t> (std::ceil (1.5 * t60 * fs));
        const auto h = impulseResponse (config, tailLength + 2000);
        EXPECT_FLOAT_EQ (h[0], 1.0f);

        // Schroeder backward integral of the tail alone, slope fitted from -5 to -35 dB.
        std::vector<double> edc (h.size() + 1, 0.0);
        // The decrement happens inside the condition, so the body runs from the last sample down
        // to n = 1 and leaves out the direct sound at h[0], which would swamp the tail's energy.
        // The spare last element of edc lets edc[n + 1] be read on the first pass.
        for (size_t n = h.size(); n-- > 1;)
            edc[n] = edc[n + 1] + static_cast<double> (h[n]) * static_cast<double> (h[n]);
        double sx = 0, sy = 0, sxx = 0, sxy = 0, count = 0;
        for (size_t n = 1; n < h.size(); ++n)
        {
            const double db = 10.0 * std::log10 (edc[n] / edc[1]);
            // The range skips the very start of the decay and the end, where the cut at -90 dB
            // bends the curve downwards. It also rejects the minus infinity that log10 gives once
            // no energy is left.
            if (db <= -5.0 && db >= -35.0)
            {
                const double t = static_cast<double> (n) / fs;
                sx += t, sy += db, sxx += t * t, sxy += t * db, count += 1;
            }
        }
        // The slope is an ordinary least-squares fit; 60 dB divided by it gives the decay time. A
        // T60 of 1 s should give -60 dB per second and 0.3 s should give -200.
        const double slope = (count * sxy - sx * sy) / (count * sxx - sx * sx);  // dB per second
        EXPECT_NEAR (-60.0 / slope, t60, 0.03 * t60);

        // The level at the start of the tail: -20 dB re the direct sound, RMS over its first 10 ms.
        double early = 0.0;
        const auto window = static_cast<size_t> (0.01 * fs);
        for (size_t n = 1; n <= window; ++n)
            early += static_cast<double> (h[n]) * static_cast<double> (h[n]);
        EXPECT_NEAR (10.0 * std::log10 (early / static_cast<double> (window)), -20.0, 1.0);

        // Past the cut only the FFT's rounding dust is left.
        for (size_t n = tailLength + 1; n < h.size(); ++n)
            ASSERT_LT (std::abs (h[n]), 1.0e-9f) << "tail continues at " << n;
    }
}

// At a T60 of 0.05 s the tail lasts 3600 samples, so the 5000 recorded hold all of it. Equal seeds
// must repeat it bit for bit, and another seed must give a different one.
TEST (CarModelTail, TailSeedChoosesTheTail)
{
    auto config = singlePath (0.0);
    config.paths[0].t60Seconds = 0.05;
    const auto a = impulseResponse (config, 5000);
    EXPECT_EQ (impulseResponse (config, 5000), a);
    config.paths[0].tailSeed = 2;
    EXPECT_NE (impulseResponse (config, 5000), a);
}

//======================================================================================================
namespace
{
    // With no paths and silent outputs, the microphone holds the background noise alone.
    std::vector<float> noiseOnly (rig::NoiseType type, double levelDbfs, juce::uint32 seed, size_t length)
    {
        rig::CarConfig config;
        config.noiseDbfs = levelDbfs;
        config.noiseType = type;
        config.noiseSeed = seed;
        return runCar (config, fs, std::vector<float> (length, 0.0f)).mic;
    }

    // Mean power per octave band, by averaged periodograms.
    std::vector<double> octaveBandDb (const std::vector<float>& x, const std::vector<double>& lowEdges)
    {
        // n must stay 2 to the power of the FFT order below (13). The frame has twice that length
        // because JUCE's transform works in place and needs the extra room, and so it is filled
        // afresh for each segment.
        const size_t n = 8192;
        std::vector<double> power (n / 2, 0.0);
        juce::dsp::FFT fft (13);
        std::vector<float> frame (2 * n);
        // Hann-windowed segments overlap by half, so samples damped at the edge of one segment
        // count near the middle of the next. A last stretch shorter than n is left out.
        for (size_t start = 0; start + n <= x.size(); start += n / 2)
        {
            for (size_t i = 0; i < n; ++i)
                frame[i] = x[start + i] * static_cast<float> (0.5 - 0.5 * std::cos (2.0 * pi * static_cast<double> (i) / n));
            fft.performFrequencyOnlyForwardTransform (frame.data(), true);
            for (size_t k = 0; k < n / 2; ++k)
                power[k] += static_cast<double> (frame[k]) * static_cast<double> (frame[k]);
        }

        std::vector<double> bands;
        // The result is the mean power per bin, not the band's total, so white noise reads flat
        // although each octave has twice the bins of the one below. Nothing is scaled to an
        // absolute level, so only differences between bands mean anything. Bins are 5.86 Hz apart,
        // which gives the lowest band, 62.5 to 125 Hz, 11 of them; a band without a bin would
        // divide zero by zero.
        for (auto lo : lowEdges)
        {
            double sum = 0.0, bins = 0.0;
            for (size_t k = 1; k < n / 2; ++k)
            {
                const double f = static_cast<double> (k) * fs / n;
                if (f >= lo && f < 2.0 * lo)
                    sum += power[k], bins += 1.0;
            }
            bands.push_back (10.0 * std::log10 (sum / bins));
        }
        return bands;
    }
}

// Pink noise has a power density proportional to 1/f, which halves with each octave, hence -3 dB.
// The slope is fitted over all eight octaves, and then each band is held to the line on its own,
// so a bump or dip that leaves the slope intact still fails.
TEST (CarModelNoise, LevelSpectrumAndSeed)
{
    const std::vector<double> octaves { 62.5, 125, 250, 500, 1000, 2000, 4000, 8000 };

    struct Case { rig::NoiseType type; double slopePerOctave; };
    for (const auto c : { Case { rig::NoiseType::white, 0.0 }, Case { rig::NoiseType::pink, -3.0 } })
    {
        SCOPED_TRACE (c.type == rig::NoiseType::white ? "white" : "pink");
        const auto x = noiseOnly (c.type, -40.0, 9, static_cast<size_t> (20 * fs));
        EXPECT_NEAR (rmsDb (x), -40.0, 0.2);

        // Mean power per bin in each octave, fitted against the octave number.
        const auto bands = octaveBandDb (x, octaves);
        double sx = 0, sy = 0, sxx = 0, sxy = 0;
        const double count = static_cast<double> (bands.size());
        for (size_t i = 0; i < bands.size(); ++i)
        {
            const double o = static_cast<double> (i);
            sx += o, sy += bands[i], sxx += o * o, sxy += o * bands[i];
        }
        const double slope = (count * sxy - sx * sy) / (count * sxx - sx * sx);
        EXPECT_NEAR (slope, c.slopePerOctave, 0.25);
        for (size_t i = 0; i < bands.size(); ++i)
            EXPECT_NEAR (bands[i], bands[0] + c.slopePerOctave * static_cast<double> (i), 0.6) << "octave " << octaves[i];

        // A run of 5000 samples must equal the start of the 20 s run with the same seed, so the
        // noise may not depend on how much of it is asked for. The neighbouring seed must give
        // other samples.
        EXPECT_EQ (noiseOnly (c.type, -40.0, 9, 5000), std::vector<float> (x.begin(), x.begin() + 5000));
        EXPECT_NE (noiseOnly (c.type, -40.0, 10, 5000), std::vector<float> (x.begin(), x.begin() + 5000));
    }
}

TEST (CarModelNoise, NoiseIsOnTheMicrophoneOnly)
{
    rig::CarConfig config;
    config.noiseDbfs = -30.0;
    config.secondInput = rig::SecondInput::loopback;
    const auto played = SeededNoise::uniform (2000, 4);
    const auto rec = runCar (config, fs, played);
    EXPECT_EQ (rec.input2, played);
    EXPECT_NEAR (rmsDb (rec.mic), -30.0, 1.0);

    config.noiseDbfs = -201.0;  // below -200: none
    EXPECT_EQ (runCar (config, fs, played).mic, std::vector<float> (played.size(), 0.0f));
}

//======================================================================================================
namespace
{
    // Everything at once: nonlinearity, fractional delays, an FIR through the FFT stage, a tail,
    // pink noise and a second input with its own path.
    rig::CarConfig busyCar (const juce::File& firFile)
    {
        rig::CarConfig config;
        rig::PathConfig a;
        a.delaySamples = 123.4;
        a.gainDb = -3.0;
        a.poly = { 0.05, 0.02, 0.01, 0.0 };
        a.t60Seconds = 0.2;
        a.firFile = firFile;
        rig::PathConfig b;
        b.output = 1;
        b.delaySamples = 613.75;
        b.invert = true;
        config.paths = { a, b };
        config.noiseDbfs = -50.0;
        config.secondInput = rig::SecondInput::path;
        config.secondPath.output = 1;
        config.secondPath.delaySamples = 7.5;
        config.secondPath.t60Seconds = 0.05;
        return config;
    }
}

// The reference runs one sample per call, the finest split there is. Comparison is bit for bit, so
// partition boundaries, noise and tails must depend on the count of samples processed, not on
// where a call begins or ends.
TEST (CarModelProcessing, AnyBlockSizeGivesIdenticalOutput)
{
    testsupport::TempFolder temp;
    writeWav (temp.file ("ir.wav"), SeededNoise::uniform (300, 2, 0.3f), fs);
    const auto config = busyCar (temp.file ("ir.wav"));
    const auto out1 = SeededNoise::uniform (20000, 5);
    const auto out2 = SeededNoise::uniform (20000, 6);

    const auto reference = runCar (config, fs, out1, out2, 1);
    for (const int blockSize : { 37, 256, 4096 })
    {
        SCOPED_TRACE ("block " + std::to_string (blockSize));
        const auto rec = runCar (config, fs, out1, out2, blockSize);
        EXPECT_EQ (rec.mic, reference.mic);
        EXPECT_EQ (rec.input2, reference.input2);
    }

    // Irregular calls, as a host that splits its buffers would make.
    rig::CarModel car (config, fs);
    CarRecording irregular { std::vector<float> (out1.size()), std::vector<float> (out1.size()) };
    size_t start = 0;
    for (int i = 0; start < out1.size(); ++i)
    {
        // The call lengths jump about between 1 and 1000: the first three are 1, 920 and 839. The
        // minimum trims the last call so that it ends exactly with the signal.
        const auto n = std::min<size_t> (static_cast<size_t> ((i * 7919) % 1000 + 1), out1.size() - start);
        const float* outs[] = { out1.data() + start, out2.data() + start };
        float* ins[] = { irregular.mic.data() + start, irregular.input2.data() + start };
        car.process (outs, ins, static_cast<int> (n));
        start += n;
    }
    EXPECT_EQ (irregular.mic, reference.mic);
    EXPECT_EQ (irregular.input2, reference.input2);
}

TEST (CarModelProcessing, ResetStartsTheSameCarAgainAndNullBlocksKeepTime)
{
    testsupport::TempFolder temp;
    writeWav (temp.file ("ir.wav"), SeededNoise::uniform (300, 2, 0.3f), fs);
    const auto config = busyCar (temp.file ("ir.wav"));
    const auto out1 = SeededNoise::uniform (6000, 5);
    const auto out2 = SeededNoise::uniform (6000, 6);

    rig::CarModel car (config, fs);
    const auto first = runCar (car, out1, out2, 256);
    car.reset();
    const auto again = runCar (car, out1, out2, 256);
    EXPECT_EQ (again.mic, first.mic);
    EXPECT_EQ (again.input2, first.input2);

    // Unwanted inputs may be null, yet the car goes on: what is heard later is unchanged.
    car.reset();
    std::vector<float> mic (out1.size());
    const float* outs[] = { out1.data(), out2.data() };
    float* noInputs[] = { nullptr, nullptr };
    // The first 3000 samples are processed with nowhere to write them. The model must still
    // advance its delay lines, tails and noise, or the second half would not line up with samples
    // 3000 onwards of the first run.
    car.process (outs, noInputs, 3000);
    const float* laterOuts[] = { out1.data() + 3000, out2.data() + 3000 };
    float* micOnly[] = { mic.data() + 3000, nullptr };
    car.process (laterOuts, micOnly, 3000);
    EXPECT_TRUE (std::equal (mic.begin() + 3000, mic.end(), first.mic.begin() + 3000));

    // A null output is silence.
    car.reset();
    // The null block is compared with a run that is given explicit zeros on output 1. This run is
    // a single call of 6000 samples against blocks of 256, so it also relies on the output being
    // independent of call size.
    const float* onlyOut2[] = { nullptr, out2.data() };
    const auto silentOut1 = runCar (config, fs, std::vector<float> (out2.size(), 0.0f), out2, 256);
    std::vector<float> mic2 (out2.size()), in2 (out2.size());
    float* both[] = { mic2.data(), in2.data() };
    car.process (onlyOut2, both, static_cast<int> (out2.size()));
    EXPECT_EQ (mic2, silentOut1.mic);
    EXPECT_EQ (in2, silentOut1.input2);
}

// The microphone path is inverted, attenuated and noisy on purpose: any of it leaking into input 2
// would break the exact comparisons. The second path's delay of 3 samples is short enough for a
// direct tap, so it too can be checked for equality, with the gain rounded to float first.
TEST (CarModelSecondInput, LoopbackNoneAndOwnPath)
{
    const auto out1 = SeededNoise::uniform (3000, 21);
    const auto out2 = SeededNoise::uniform (3000, 22);

    auto config = singlePath (50.0, -6.0, true);
    config.noiseDbfs = -40.0;

    config.secondInput = rig::SecondInput::loopback;
    EXPECT_EQ (runCar (config, fs, out1, out2).input2, out1);

    config.secondInput = rig::SecondInput::none;
    EXPECT_EQ (runCar (config, fs, out1, out2).input2, std::vector<float> (out1.size(), 0.0f));

    config.secondInput = rig::SecondInput::path;
    config.secondPath.output = 1;
    config.secondPath.delaySamples = 3.0;
    config.secondPath.gainDb = -6.0;
    const auto input2 = runCar (config, fs, out1, out2).input2;
    const auto gain = static_cast<float> (std::pow (10.0, -6.0 / 20.0));
    for (size_t n = 0; n < input2.size(); ++n)
        ASSERT_EQ (input2[n], n < 3 ? 0.0f : gain * out2[n - 3]) << "sample " << n;
}

//======================================================================================================
// A car of eight outputs, each feeding a path of its own delay and gain, and one more path that
// output 8 shares with the second input: every output's signal reaches the microphone on its own
// paths only, whatever the call size.
TEST (CarModelOutputs, EachOfEightOutputsFeedsItsOwnPathsAtAnyCallSize)
{
    rig::CarConfig config;
    config.numOutputs = 8;
    for (int k = 0; k < 8; ++k)
    {
        rig::PathConfig path;
        path.output = k;
        path.delaySamples = 11.0 + 29.0 * k;   // 11 .. 214: one exact tap each
        path.gainDb = -2.0 * k;
        config.paths.push_back (path);
    }
    config.secondInput = rig::SecondInput::path;
    config.secondPath.output = 7;
    config.secondPath.delaySamples = 300.0;    // beyond the direct taps: through the FFT stage

    std::vector<std::vector<float>> outputs;
    // Each output gets noise from its own seed, 40 to 47, so a swapped or doubled channel cannot
    // give the same sum at the microphone.
    for (unsigned k = 0; k < 8; ++k)
        outputs.push_back (SeededNoise::uniform (6000, 40 + k));

    rig::CarModel car (config, fs);
    EXPECT_EQ (car.getNumOutputs(), 8);
    const auto rec = runCar (car, outputs, 256);

    for (size_t t = 0; t < rec.mic.size(); ++t)
    {
        double expected = 0.0;
        for (size_t k = 0; k < 8; ++k)
        {
            const auto delay = static_cast<size_t> (config.paths[k].delaySamples);
            if (t >= delay)
                expected += std::pow (10.0, config.paths[k].gainDb / 20.0) * static_cast<double> (outputs[k][t - delay]);
        }
        ASSERT_NEAR (rec.mic[t], expected, 1.0e-5) << "sample " << t;
        ASSERT_NEAR (rec.input2[t], t < 300 ? 0.0f : outputs[7][t - 300], 1.0e-6) << "sample " << t;
    }

    for (const int blockSize : { 1, 37, 4096 })
    {
        SCOPED_TRACE ("block " + std::to_string (blockSize));
        car.reset();
        const auto again = runCar (car, outputs, blockSize);
        EXPECT_EQ (again.mic, rec.mic);
        EXPECT_EQ (again.input2, rec.input2);
    }
}

// Output indices count from 0, so a car of 3 outputs has 0 to 2 and a path on 3 is the first one
// out of range. The messages number the paths from 1. The second path is checked as strictly as
// the microphone paths, and the constructor has to agree with checkConfig in every row.
TEST (CarModelOutputs, ACarOffersOneToEightOutputsAndNoPathBeyondThem)
{
    struct Case { int outputs, pathOutput, secondPathOutput; bool buildable; const char* mentions; };
    const Case cases[] {
        { 1, 0, 0, true, "" },
        { 8, 7, 7, true, "" },
        { 0, 0, 0, false, "0 outputs" },
        { 9, 0, 0, false, "9 outputs" },
        { 3, 3, 0, false, "path 1: output 3" },
        { 3, 0, 3, false, "second input path: output 3" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE ("outputs " + std::to_string (c.outputs) + ", path on " + std::to_string (c.pathOutput)
                      + ", second path on " + std::to_string (c.secondPathOutput));
        rig::CarConfig config;
        config.numOutputs = c.outputs;
        config.paths.resize (1);
        config.paths[0].output = c.pathOutput;
        config.secondInput = rig::SecondInput::path;
        config.secondPath.output = c.secondPathOutput;

        const auto problem = rig::CarModel::checkConfig (config, fs);
        if (c.buildable)
        {
            EXPECT_EQ (problem, juce::String());
            EXPECT_EQ (rig::CarModel (config, fs).getNumOutputs(), c.outputs);
        }
        else
        {
            EXPECT_TRUE (problem.contains (c.mentions)) << problem;
            EXPECT_THROW (rig::CarModel (config, fs), std::invalid_argument);
        }
    }
}

//======================================================================================================
TEST (CarModelCost, TwoPathsWithOneSecondTails)
{
    rig::CarConfig config;
    for (int output = 0; output < 2; ++output)
    {
        rig::PathConfig path;
        path.output = output;
        path.delaySamples = 200.3 + output * 57.0;
        path.t60Seconds = 1.0;
        path.tailLevelDb = -15.0;
        config.paths.push_back (path);
    }
    config.noiseDbfs = -60.0;

    rig::CarModel car (config, fs);
    const auto seconds = 20;
    // 188 blocks of 256 are 48128 samples, about 1.003 s, so the cost is later divided by the true
    // length of the audio, not by the nominal 20 s. The same signal is played over again while the
    // car keeps its state.
    const size_t blocksPerSecond = 188;  // 256-sample blocks: one second and a little more
    const auto out1 = SeededNoise::uniform (blocksPerSecond * 256, 1);
    const auto out2 = SeededNoise::uniform (blocksPerSecond * 256, 2);
    std::vector<float> mic (out1.size()), in2 (out1.size());

    const auto begin = std::chrono::steady_clock::now();
    for (int s = 0; s < seconds; ++s)
        for (size_t start = 0; start < out1.size(); start += 256)
        {
            const float* outs[] = { out1.data() + start, out2.data() + start };
            float* ins[] = { mic.data() + start, in2.data() + start };
            car.process (outs, ins, 256);
        }
    const std::chrono::duration<double, std::milli> elapsed = std::chrono::steady_clock::now() - begin;

    // A figure for the log, never a bound: on a shared machine the time says nothing about the car.
    const double msPerSecond = elapsed.count() / (seconds * static_cast<double> (out1.size()) / fs);
    std::printf ("[ figure   ] 2-path car with 1 s tails at 48 kHz, 256-sample blocks: %.2f ms CPU per second of audio (%.2f%% of one core)\n",
                 msPerSecond, msPerSecond / 10.0);
    EXPECT_TRUE (std::isfinite (mic.back()));
}

//======================================================================================================
TEST (CarModelCalibrator, SineAtItsRmsLevelAddedToTheMicrophoneOnly)
{
    // A path, noise and the loopback input, so the sine has to add to what is there and nowhere else.
    auto config = singlePath (30.0, -6.0);
    config.noiseDbfs = -60.0;
    const auto played = SeededNoise::uniform (static_cast<size_t> (fs), 31);
    const auto without = runCar (config, fs, played);

    config.calibrator.enabled = true;
    config.calibrator.freqHz = 1000.0;
    config.calibrator.levelDbfs = -26.0;
    // The same car and noise seed are run again with only the calibrator added, so path and noise
    // cancel in the subtraction below and leave the sine. The call size is 100 here, which must
    // not disturb the phase.
    const auto with = runCar (config, fs, played, {}, 100);

    // The difference is exactly the configured sine, from phase 0 at the first sample.
    const double amplitude = std::sqrt (2.0) * std::pow (10.0, -26.0 / 20.0);
    std::vector<float> difference (with.mic.size());
    for (size_t n = 0; n < with.mic.size(); ++n)
    {
        difference[n] = with.mic[n] - without.mic[n];
        ASSERT_NEAR (difference[n], amplitude * std::sin (2.0 * pi * 1000.0 * static_cast<double> (n) / fs), 2.0e-6)
            << "sample " << n;
    }
    EXPECT_EQ (with.input2, without.input2);

    // levelDbfs is the RMS on the 0 dBFS = RMS 1.0 scale: a whole number of cycles reads it exactly.
    EXPECT_NEAR (rmsDb (difference), -26.0, 0.001);
    rig::CarConfig alone;
    alone.calibrator = config.calibrator;
    alone.secondInput = rig::SecondInput::none;
    const auto quiet = runCar (alone, fs, std::vector<float> (24000, 0.0f));
    EXPECT_NEAR (rmsDb (quiet.mic), -26.0, 0.001);
    EXPECT_EQ (quiet.input2, std::vector<float> (24000, 0.0f));

    // Reset starts the sine over.
    rig::CarModel car (alone, fs);
    // The two runs use blocks of 256 and 37, so equality shows both that reset() returns the phase
    // to 0 and that the phase advances by samples, not by calls.
    const auto first = runCar (car, std::vector<float> (5000, 0.0f), {}, 256);
    car.reset();
    EXPECT_EQ (runCar (car, std::vector<float> (5000, 0.0f), {}, 37).mic, first.mic);
}

//======================================================================================================
namespace
{
    // The worst complex error |measured - Z| / |Z| of R_ref x input 1 / input 2 over 20 Hz .. 20 kHz,
    // from an impulse on output 1 recorded until both responses have died, in blocks of 37 samples.
    struct DividerReading
    {
        double worstRelative = 0.0, worstHz = 0.0;
        size_t bins = 0;
    };

    // Both inputs answer the same impulse, so its height of 0.5 and the shared delay cancel in the
    // ratio v1 / v2, which leaves Z / R_ref. The FFT takes 2^18 samples at once, so the responses
    // must have died away before the recording ends; the last 1000 entries of v1 and v2 stay zero.
    // Setting enabled on the copy lets callers leave it unset.
    DividerReading readDivider (const rig::ImpedanceConfig& z, double rate)
    {
        rig::CarConfig config;
        config.impedance = z;
        config.impedance.enabled = true;
        rig::CarModel car (config, rate);

        const size_t size = size_t { 1 } << 18;
        std::vector<float> played (size - 1000, 0.0f);
        played[0] = 0.5f;
        const auto rec = runCar (car, played, {}, 37);

        std::vector<std::complex<double>> v1 (size), v2 (size);
        for (size_t n = 0; n < played.size(); ++n)
        {
            v1[n] = rec.mic[n];
            v2[n] = rec.input2[n];
        }
        rig::detail::fft (v1, false);
        rig::detail::fft (v2, false);

        DividerReading reading;
        for (size_t b = 1; b <= size / 2; ++b)
        {
            const double f = static_cast<double> (b) * rate / static_cast<double> (size);
            if (f < 20.0 || f > 20000.0)
                continue;
            const auto truth = rig::impedanceAt (z, f);
            const double error = std::abs (v1[b] / v2[b] * z.refOhms - truth) / std::abs (truth);
            ++reading.bins;
            // The error is complex and relative to |Z|, so a wrong phase counts as much as a wrong
            // magnitude, and the frequency of the worst bin is kept for the failure message.
            if (error > reading.worstRelative)
            {
                reading.worstRelative = error;
                reading.worstHz = f;
            }
        }
        return reading;
    }
}

TEST (CarModelImpedance, InputsRatioTimesRefIsTheModelFrom20HzTo20kHz)
{
    rig::ImpedanceConfig woofer;
    woofer.reOhms = 3.2;
    woofer.leHenry = 0.0005;
    woofer.fsHz = 45.0;
    woofer.qms = 4.0;
    woofer.qes = 0.5;
    woofer.refOhms = 10.0;

    // With Fs, Qms, Qes and Le left at 0 the model is a plain 8 Ohm at every frequency. The woofer
    // has Res = 3.2 x 4 / 0.5 = 25.6 Ohm, so its impedance rises to nearly 29 Ohm at 45 Hz.
    rig::ImpedanceConfig resistor;
    resistor.reOhms = 8.0;

    // A stiff high-Q tweeter behind a large reference: the longest ringing of the three.
    rig::ImpedanceConfig tweeter;
    tweeter.reOhms = 5.6;
    tweeter.leHenry = 0.00005;
    tweeter.fsHz = 900.0;
    tweeter.qms = 12.0;
    tweeter.qes = 1.2;
    tweeter.refOhms = 47.0;

    struct Case { const char* name; rig::ImpedanceConfig z; double rate; };
    const Case cases[] = {
        { "woofer 48k", woofer, 48000.0 },
        { "woofer 44.1k", woofer, 44100.0 },
        { "resistor 48k", resistor, 48000.0 },
        { "tweeter 96k", tweeter, 96000.0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto reading = readDivider (c.z, c.rate);
        // This guards against a reading that passes because it compared nothing. The 96 kHz case
        // has the widest bins, 0.366 Hz, and still gets about 54500 of them between 20 Hz and 20
        // kHz.
        EXPECT_GT (reading.bins, 50000u);
        EXPECT_LT (reading.worstRelative, 1.0e-3) << "at " << reading.worstHz << " Hz";
        std::printf ("[ figures  ] divider %s: worst complex error %.2e at %.0f Hz\n", c.name, reading.worstRelative,
                     reading.worstHz);
    }
}

TEST (CarModelImpedance, ResistorDividesTheSignalAndTheSpeakerInputIsTheRest)
{
    // 8 Ohm behind 10 Ohm: input 2 is 10/18 and input 1 8/18 of output 1, after the shared delay;
    // a 1 kHz sine, well inside the band the kernels follow exactly.
    rig::CarConfig config;
    config.impedance.enabled = true;
    config.impedance.reOhms = 8.0;
    std::vector<float> played (24000);
    for (size_t n = 0; n < played.size(); ++n)
        played[n] = static_cast<float> (0.5 * std::sin (2.0 * pi * 1000.0 * static_cast<double> (n) / fs));
    const auto rec = runCar (config, fs, played, {}, 256);

    // Checking starts at sample 4000, past the shared delay and the onset of the sine. A period is
    // 48 samples and 97 is two periods and one sample, so successive checks move along the
    // waveform and cover every phase of it.
    for (size_t n = 4000; n < played.size(); n += 97)
    {
        const auto source = static_cast<double> (played[n - rig::impedanceDelaySamples]);
        ASSERT_NEAR (rec.input2[n], source * 10.0 / 18.0, 1.0e-4) << n;
        ASSERT_NEAR (rec.mic[n], source * 8.0 / 18.0, 1.0e-4) << n;
    }

    // Output 2 plays into nothing.
    const auto other = runCar (config, fs, std::vector<float> (4000, 0.0f), played, 256);
    EXPECT_LT (rmsDb (other.mic), -200.0);
    EXPECT_LT (rmsDb (other.input2), -200.0);
}

} // namespace car_model_test
