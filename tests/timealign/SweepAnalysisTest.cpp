// The analysis of one sweep capture, on recordings made through the simulated car's paths (known
// delay, gain and polarity) with the capture's own layout: silence, the sweep at 0.7, the tail.
// Delays, levels and noise figures are checked against the path, the hand-made fixtures against
// the rules for peak refinement, clarity and smoothing.
#include "timealign/sweep/SweepAnalysis.h"

#include "core/MicCalibration.h"
#include "tests/rig/CarModel.h"
#include "tests/rig/RigTestHelpers.h"
#include "tests/core/TestSignals.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <thread>
#include <utility>
#include <vector>

// The suite compiles several test files as one: this file's own names stay in a namespace of its own.
namespace sweep_analysis_test
{

namespace
{
    constexpr double silent = -300.0;

    struct Take
    {
        SweepSignal sweep;
        int preRoll = 0;
        std::vector<float> recording;
    };

    // One pass as the measurement records it: pre-roll, the sweep at the playback amplitude on
    // output 1, the tail; the microphone hears the car's paths and its background noise.
    Take record (double fs, int durationMs, const std::vector<rig::PathConfig>& paths, double noiseDbfs = silent)
    {
        Take take;
        take.sweep = generateLogSweep (fs, durationMs, SweepAnalysis::startHz, SweepAnalysis::endHz);
        take.preRoll = SweepAnalysis::preRollSamples (fs);

        std::vector<float> output (static_cast<std::size_t> (SweepAnalysis::captureLength (fs, durationMs)), 0.0f);
        for (std::size_t i = 0; i < take.sweep.sweep.size(); ++i)
            output[static_cast<std::size_t> (take.preRoll) + i] = SweepAnalysis::playbackAmplitude * take.sweep.sweep[i];

        rig::CarConfig car;
        car.paths = paths;
        car.noiseDbfs = noiseDbfs;
        car.noiseType = rig::NoiseType::white;
        car.noiseSeed = 7;
        car.secondInput = rig::SecondInput::none;

        rig::CarModel model (car, fs);
        take.recording = rigtest::microphoneHearing (model, output, 512);
        return take;
    }

    Take record (double fs, int durationMs, const rig::PathConfig& p, double noiseDbfs = silent)
    {
        return record (fs, durationMs, std::vector<rig::PathConfig> { p }, noiseDbfs);
    }

    SweepAnalysis::Result analyse (const Take& take, bool channelResult = true)
    {
        return SweepAnalysis::analyse (take.recording, take.sweep, take.preRoll, channelResult);
    }

    // The bin the 1 kHz normalisation uses: int(1000 / bin width), bin width = fs / N.
    std::size_t bin1k (double fs, int fftSize)
    {
        return static_cast<std::size_t> (1000.0 / (fs / 2.0 / (fftSize / 2)));
    }

    // Level as recorded at a frequency: magDb + levelDb at the bin nearest to it.
    double recordedDb (const SweepAnalysis::Result& r, double fs, double hz)
    {
        const auto k = static_cast<std::size_t> (std::lround (hz * r.fftSize / fs));
        return static_cast<double> (r.magnitudeDb[k]) + static_cast<double> (r.levelDb);
    }
}

TEST (SweepAnalysis, SizesOfTheCaptureTheTransformAndTheWindow)
{
    struct Case { double fs; int ms; int preRoll, sweep, capture, fftSize; };
    const Case cases[] = {
        { 48000.0, 1000, 14400, 48000, 86400, 262144 },
        { 48000.0, 4000, 14400, 192000, 230400, 524288 },
        { 96000.0, 4000, 28800, 384000, 460800, 1048576 },
        { 44100.0, 1000, 13230, 44100, 79380, 131072 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << c.ms << " ms at " << c.fs << " Hz");
        EXPECT_EQ (SweepAnalysis::preRollSamples (c.fs), c.preRoll);
        EXPECT_EQ (SweepAnalysis::captureLength (c.fs, c.ms), c.capture);

        const auto take = record (c.fs, c.ms, rigtest::speaker (0, 30.0));
        ASSERT_EQ (static_cast<int> (take.sweep.sweep.size()), c.sweep);
        ASSERT_EQ (static_cast<int> (take.recording.size()), c.capture);

        const auto r = analyse (take);
        ASSERT_TRUE (r.valid);
        EXPECT_EQ (r.fftSize, c.fftSize);
        EXPECT_EQ (r.magnitudeDb.size(), static_cast<std::size_t> (c.fftSize / 2 + 1));
        EXPECT_EQ (r.phaseDeg.size(), r.magnitudeDb.size());

        // 5 ms before the peak to 250 ms after it.
        EXPECT_EQ (r.ir.size(), static_cast<std::size_t> (static_cast<int> (0.005 * c.fs) + static_cast<int> (0.25 * c.fs)));
        float largest = 0.0f;
        for (auto v : r.ir)
            largest = std::max (largest, std::abs (v));
        EXPECT_EQ (largest, 1.0f);

        EXPECT_EQ (r.magnitudeDb[bin1k (c.fs, r.fftSize)], 0.0f);
    }

    // 1 s at 48 kHz: bin 5461 (999.9 Hz) is the 1 kHz bin.
    EXPECT_EQ (bin1k (48000.0, 262144), 5461u);
}

TEST (SweepAnalysis, ArrivalTimeAndPolarityFollowThePath)
{
    struct Case { double fs; double delaySamples; double gainDb; bool invert; };
    const Case cases[] = {
        { 48000.0, 0.0, 0.0, false },
        { 48000.0, 1.0, -6.0, true },
        { 48000.0, 123.4, 0.0, false },
        { 48000.0, 480.25, -20.0, true },
        { 48000.0, 4799.75, 0.0, false },
        { 44100.0, 333.5, -3.0, false },
        { 96000.0, 960.6, 0.0, true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << "delay " << c.delaySamples << " at " << c.fs << (c.invert ? " inverted" : ""));
        const auto r = analyse (record (c.fs, 1000, rigtest::speaker (0, c.delaySamples, c.gainDb, c.invert)));
        ASSERT_TRUE (r.valid);

        const double truthMs = c.delaySamples * 1000.0 / c.fs;
        std::printf ("[ SweepAnalysis ] delay %8.2f samples at %6.0f Hz: rawDelayMs %.5f (truth %.5f), clarity %.3f\n",
                     c.delaySamples, c.fs, static_cast<double> (r.rawDelayMs), truthMs, static_cast<double> (r.clarity));

        EXPECT_NEAR (static_cast<double> (r.rawDelayMs), truthMs, 0.01);
        EXPECT_EQ (r.polarityPositive, ! c.invert);
        EXPECT_GT (r.clarity, 0.25f);
        EXPECT_EQ (r.ir[static_cast<std::size_t> (std::lround (static_cast<double> (r.peakTimeMs) * c.fs / 1000.0))], c.invert ? -1.0f : 1.0f);
    }
}

TEST (SweepAnalysis, PeakRefinementFollowsTheParabolaThroughTheNeighbours)
{
    struct Case { const char* what; std::vector<float> c; int peak; double expected; };
    const Case cases[] = {
        { "equal neighbours", { 0.0f, 0.5f, 1.0f, 0.5f, 0.0f }, 2, 2.0 },
        { "equal neighbours, negative peak", { 0.0f, -0.5f, -1.0f, -0.5f, 0.0f }, 2, 2.0 },
        // 0.5 (a - e) / (a - 2b + e) with a = 0.5, b = 1, e = 0.25: 0.125 / -1.25.
        { "larger left neighbour", { 0.0f, 0.5f, 1.0f, 0.25f, 0.0f }, 2, 1.9 },
        { "larger right neighbour", { 0.0f, 0.25f, 1.0f, 0.5f, 0.0f }, 2, 2.1 },
        { "magnitudes, not signs", { 0.0f, -0.5f, 1.0f, 0.25f, 0.0f }, 2, 1.9 },
        { "flat top", { 0.0f, 1.0f, 1.0f, 1.0f, 0.0f }, 2, 2.0 },
        { "first sample", { 1.0f, 0.5f, 0.0f }, 0, 0.0 },
        { "last sample", { 0.0f, 0.5f, 1.0f }, 2, 2.0 },
    };

    for (const auto& c : cases)
        EXPECT_NEAR (SweepAnalysis::refinedPeakPosition (c.c, c.peak), c.expected, 1e-7) << c.what;
}

TEST (SweepAnalysis, ClarityComparesTheLargestOppositeLobeNearThePeak)
{
    // At 48 kHz the search runs from 48 samples before the peak to 95 after it.
    constexpr double fs = 48000.0;
    constexpr std::size_t peak = 240;

    struct Case { const char* what; float peakValue; int lobeOffset; float lobeValue; float expected; };
    const Case cases[] = {
        { "clean impulse", 1.0f, 10, 0.0f, 1.0f },
        { "80 % opposite lobe after the peak", 1.0f, 24, -0.8f, 0.2f },
        { "80 % opposite lobe, negative peak", -1.0f, 24, 0.8f, 0.2f },
        { "first sample searched before the peak", 1.0f, -48, -0.5f, 0.5f },
        { "before the search", 1.0f, -49, -0.5f, 1.0f },
        { "last sample searched after the peak", 1.0f, 95, -0.5f, 0.5f },
        { "after the search", 1.0f, 96, -0.5f, 1.0f },
        { "lobe of the same sign", 1.0f, 10, 0.9f, 1.0f },
        { "opposite lobe larger than the peak", 1.0f, 10, -1.5f, -0.5f },
        { "no peak", 0.0f, 10, 0.0f, 0.0f },
    };

    for (const auto& c : cases)
    {
        std::vector<float> ir (1000, 0.0f);
        ir[peak] = c.peakValue;
        ir[static_cast<std::size_t> (static_cast<int> (peak) + c.lobeOffset)] = c.lobeValue;
        EXPECT_NEAR (SweepAnalysis::peakClarity (ir, static_cast<int> (peak), fs), c.expected, 1e-6f) << c.what;
    }

    // The search stops at the ends of the response.
    EXPECT_FLOAT_EQ (SweepAnalysis::peakClarity ({ -0.3f, 1.0f, -0.6f }, 1, fs), 0.4f);
}

TEST (SweepAnalysis, ClarityOfPathsThroughTheCar)
{
    // A clean path is not a single sample: the sweep stops at 20 kHz, below the Nyquist frequency,
    // and the ringing of that band edge is the largest opposite lobe (about a sixth of the peak).
    const auto clean = analyse (record (48000.0, 1000, rigtest::speaker (0, 30.0)));
    std::printf ("[ SweepAnalysis ] clarity of a clean path: %.3f\n", static_cast<double> (clean.clarity));
    EXPECT_GT (clean.clarity, 0.75f);
    EXPECT_TRUE (clean.polarityPositive);

    // An inverted reflection of 80 % half a millisecond after the direct sound.
    const auto lobe = analyse (record (48000.0, 1000, { rigtest::speaker (0, 30.0), rigtest::speaker (0, 54.0, 20.0 * std::log10 (0.8), true) }));
    std::printf ("[ SweepAnalysis ] clarity with an 80 %% opposite reflection: %.3f\n", static_cast<double> (lobe.clarity));
    EXPECT_NEAR (lobe.clarity, 0.2f, 0.01f);
    EXPECT_TRUE (lobe.polarityPositive);
}

TEST (SweepAnalysis, PhaseIsReferredToThePeak)
{
    // A whole-sample delay leaves nothing after the peak's own delay is taken out: the phase is 0
    // over the band (180 inverted), but for the edges of the 250 ms window at the lowest frequencies.
    for (const bool invert : { false, true })
    {
        SCOPED_TRACE (invert ? "inverted" : "upright");
        const auto r = analyse (record (48000.0, 1000, rigtest::speaker (0, 30.0, 0.0, invert)));

        for (const double hz : { 100.0, 1000.0, 5000.0, 15000.0 })
        {
            const auto k = static_cast<std::size_t> (std::lround (hz * r.fftSize / 48000.0));
            const auto phase = static_cast<double> (r.phaseDeg[k]);
            EXPECT_NEAR (invert ? 180.0 - std::abs (phase) : phase, 0.0, 0.1) << hz << " Hz";
        }

        for (const auto v : r.phaseDeg)
        {
            ASSERT_GE (v, -180.0f);
            ASSERT_LT (v, 180.0f);
        }
    }
}

TEST (SweepAnalysis, SnrAgainstThePreRollNoise)
{
    const auto withNoise = [] (Take take, std::size_t from, std::size_t to)
    {
        const auto noise = testsignals::whiteNoise (to - from, 3, 0.001f);
        for (std::size_t i = from; i < to; ++i)
            take.recording[i] += noise[i - from];
        return take;
    };

    const auto clean = record (48000.0, 1000, rigtest::speaker (0, 30.0));
    const auto preRoll = static_cast<std::size_t> (clean.preRoll);

    // Digital zero before the sweep: no noise to measure against, whatever comes after it.
    EXPECT_EQ (analyse (clean).snrDb, 120.0f);
    EXPECT_EQ (analyse (withNoise (clean, preRoll, clean.recording.size())).snrDb, 120.0f);

    const auto noisy = analyse (withNoise (clean, 0, preRoll));
    EXPECT_GT (noisy.snrDb, 60.0f);
    EXPECT_LT (noisy.snrDb, 120.0f);

    // Nothing recorded at all: no energy around the peak.
    Take nothing = clean;
    std::fill (nothing.recording.begin(), nothing.recording.end(), 0.0f);
    const auto none = analyse (nothing);
    ASSERT_TRUE (none.valid);
    EXPECT_EQ (none.snrDb, -20.0f);
    EXPECT_EQ (none.clarity, 0.0f);
    // Nothing was scaled, and the spectrum is at its floor (1e-10 in amplitude).
    EXPECT_NEAR (none.levelDb, -200.0f, 1e-3f);

    // Background noise 20 dB louder costs 20 dB of SNR overall and in every band.
    const auto quiet = analyse (record (48000.0, 1000, rigtest::speaker (0, 30.0, -30.0), -60.0));
    const auto loud = analyse (record (48000.0, 1000, rigtest::speaker (0, 30.0, -30.0), -40.0));
    std::printf ("[ SweepAnalysis ] -30 dB path, noise -60 / -40 dBFS: SNR %.2f / %.2f dB\n",
                 static_cast<double> (quiet.snrDb), static_cast<double> (loud.snrDb));
    EXPECT_NEAR (quiet.snrDb - loud.snrDb, 20.0f, 0.3f);
    ASSERT_EQ (quiet.bandSnrDb.size(), snrBandCentres.size());
    ASSERT_EQ (loud.bandSnrDb.size(), snrBandCentres.size());
    for (std::size_t b = 0; b < snrBandCentres.size(); ++b)
        EXPECT_NEAR (quiet.bandSnrDb[b] - loud.bandSnrDb[b], 20.0f, 0.3f) << snrBandCentres[b] << " Hz";
}

// Noise alone reads an SNR well above the gauge's red range (the peak window sums 2.5 ms of it), so
// what refuses it is its peak: only the largest sample of a noise spread over the whole response.
// A path heard faintly over the same noise stands clear of it.
TEST (SweepAnalysis, ATakeOfNoiseOrSilenceHasNoUsableSignal)
{
    struct Case
    {
        const char* what;
        int durationMs;
        double pathGainDb;      // silent: no speaker on the output
        double noiseDbfs;
        bool usable;
    };

    const Case cases[] = {
        { "noise alone, 0.5 s sweep", 500, silent, -70.0, false },
        { "noise alone, 1 s sweep", 1000, silent, -70.0, false },
        { "noise alone, 4 s sweep", 4000, silent, -40.0, false },
        { "digital silence", 1000, silent, silent, false },
        { "a path 50 dB down under noise at -70 dBFS", 1000, -50.0, -70.0, true },
        { "a path 60 dB down under noise at -60 dBFS, 0.5 s sweep", 500, -60.0, -60.0, true },
        { "a clean path", 1000, 0.0, silent, true },
    };

    for (const auto& c : cases)
    {
        std::vector<rig::PathConfig> paths;
        if (c.pathGainDb > silent)
            paths.push_back (rigtest::speaker (0, 30.0, c.pathGainDb));
        const auto r = analyse (record (48000.0, c.durationMs, paths, c.noiseDbfs));
        std::printf ("[ SweepAnalysis ] %s: SNR %.1f dB, peak %.1f dB over the noise\n", c.what,
                     static_cast<double> (r.snrDb), static_cast<double> (r.peakProminenceDb));
        ASSERT_TRUE (r.valid) << c.what;
        EXPECT_EQ (SweepAnalysis::hasUsableSignal (r), c.usable) << c.what;
        if (! c.usable && c.noiseDbfs > silent)
        {
            EXPECT_GT (r.snrDb, SweepAnalysis::badSnrDb) << c.what << ": the peak, not the SNR, tells noise from a path";
        }
    }
}

TEST (SweepAnalysis, OverloadAndLevelAdvice)
{
    struct Case { const char* what; double gainDb; double noiseDbfs; bool clipped; bool advice; };
    const Case cases[] = {
        { "normal level", 0.0, -60.0, false, false },
        { "input overloads", 3.0, -60.0, true, false },
        // Noise alone overloads: a low SNR, but the overload is the message, not a rise.
        { "noise overloads", -60.0, 0.0, true, false },
        { "quiet but clean", -30.0, -60.0, false, false },
        { "quiet and noisy, rise below the cap", -70.0, -40.0, false, true },
        { "quiet and noisy, rise capped at 20 dB", -70.0, -60.0, false, true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto take = record (48000.0, 1000, rigtest::speaker (0, 30.0, c.gainDb), c.noiseDbfs);
        const auto r = analyse (take);
        ASSERT_TRUE (r.valid);

        float largest = 0.0f;
        for (const auto v : take.recording)
            largest = std::max (largest, std::abs (v));

        EXPECT_EQ (r.inputPeak, largest);
        EXPECT_EQ (r.clipped, c.clipped);
        EXPECT_EQ (r.advice.direction, c.advice ? 1 : 0);

        if (c.advice)
        {
            const double peakDb = 20.0 * std::log10 (static_cast<double> (r.inputPeak));
            EXPECT_LT (r.snrDb, 30.0f);
            EXPECT_NEAR (static_cast<double> (r.advice.changeDb), std::min (-12.0 - peakDb, 20.0), 1e-4);
        }
    }
}

TEST (SweepAnalysis, RecordingsThatCannotBeAnalysed)
{
    const auto take = record (48000.0, 1000, rigtest::speaker (0, 30.0));
    const auto needed = take.sweep.sweep.size() + static_cast<std::size_t> (take.preRoll);

    const auto cut = [&take] (std::size_t length)
    {
        return std::vector<float> (take.recording.begin(), take.recording.begin() + static_cast<std::ptrdiff_t> (length));
    };

    EXPECT_TRUE (SweepAnalysis::analyse (cut (needed), take.sweep, take.preRoll, true).valid);
    EXPECT_FALSE (SweepAnalysis::analyse (cut (needed - 1), take.sweep, take.preRoll, true).valid);
    EXPECT_FALSE (SweepAnalysis::analyse ({}, take.sweep, take.preRoll, true).valid);

    auto notFinite = take.recording;
    notFinite[20000] = std::numeric_limits<float>::quiet_NaN();
    EXPECT_FALSE (SweepAnalysis::analyse (notFinite, take.sweep, take.preRoll, true).valid);

    const auto noSweep = generateLogSweep (48000.0, 0, 20.0, 20000.0);
    EXPECT_FALSE (SweepAnalysis::analyse (take.recording, noSweep, take.preRoll, true).valid);
    EXPECT_FALSE (SweepAnalysis::analyse (take.recording, take.sweep, -1, true).valid);

    // What an invalid result leaves: nothing to show.
    const auto invalid = SweepAnalysis::analyse (cut (needed - 1), take.sweep, take.preRoll, true);
    EXPECT_TRUE (invalid.ir.empty());
    EXPECT_TRUE (invalid.magnitudeDb.empty());
    EXPECT_TRUE (invalid.bandSnrDb.empty());
}

TEST (SweepAnalysis, AThreadKeepsTheBuffersOfTheLongestSweepOfTheScreenAndReturnsLongerOnes)
{
    // Each analysing thread keeps its buffers between captures; over hours of measuring they must
    // stay at what the screen's longest sweep (4 s at 96 kHz, a 2^20-point deconvolution) takes:
    // 3 N floats for the deconvolution, 2 N for a window's spectrum and N + 2 for the path
    // response, 24 N bytes and a few. A longer sweep's come back at once. On a thread of its own,
    // so no earlier test's buffers count.
    const auto capture = [] (double rate, int durationMs)
    {
        Take take;
        take.sweep = generateLogSweep (rate, durationMs, SweepAnalysis::startHz, SweepAnalysis::endHz);
        take.preRoll = SweepAnalysis::preRollSamples (rate);
        take.recording.assign (static_cast<std::size_t> (SweepAnalysis::captureLength (rate, durationMs)), 1e-4f);
        for (std::size_t i = 0; i < take.sweep.sweep.size(); ++i)
            take.recording[static_cast<std::size_t> (take.preRoll) + 300 + i] += 0.35f * take.sweep.sweep[i];
        return take;
    };

    constexpr std::size_t n = std::size_t { 1 } << threadScratchKeptOrder;
    constexpr std::size_t kept = 24 * n;
    std::vector<std::pair<const char*, std::size_t>> held;

    std::thread analyst ([&]
    {
        const auto longest = capture (96000.0, 4000);
        for (int pass = 0; pass < 2; ++pass)
        {
            const auto r = analyse (longest);
            EXPECT_EQ (r.fftSize, static_cast<int> (n));
            held.emplace_back ("4 s at 96 kHz", threadScratchBytes());
        }

        EXPECT_TRUE (analyse (capture (96000.0, 8000)).valid);
        held.emplace_back ("8 s at 96 kHz", threadScratchBytes());

        const auto imaging = generateLogSweep (48000.0, 12000, 20.0, 20000.0);
        std::vector<float> recording (imaging.sweep.size() + 48000, 0.0f);
        std::copy (imaging.sweep.begin(), imaging.sweep.end(), recording.begin() + 100);
        EXPECT_TRUE (computeImpulseResponse (recording, imaging).valid);
        held.emplace_back ("12 s at 48 kHz, deconvolution only", threadScratchBytes());

        EXPECT_TRUE (analyse (capture (48000.0, 1000)).valid);
        held.emplace_back ("1 s at 48 kHz", threadScratchBytes());
    });
    analyst.join();

    ASSERT_EQ (held.size(), 5u);
    for (std::size_t i = 0; i < 2; ++i)
    {
        SCOPED_TRACE (held[i].first);
        EXPECT_GE (held[i].second, kept);
        EXPECT_LE (held[i].second, kept + 64);
    }

    EXPECT_EQ (held[2].second, 0u) << held[2].first;
    EXPECT_EQ (held[3].second, 0u) << held[3].first;
    EXPECT_GT (held[4].second, 0u) << held[4].first;
    EXPECT_LE (held[4].second, kept / 4 + 64) << held[4].first;   // N = 2^18
}

TEST (SweepAnalysis, LoopbackCalibrationGetsTheDelayWithoutTheCurves)
{
    const auto take = record (48000.0, 1000, rigtest::speaker (0, 240.0));
    const auto loopback = analyse (take, false);
    const auto channel = analyse (take, true);

    ASSERT_TRUE (loopback.valid);
    EXPECT_NEAR (loopback.rawDelayMs, 5.0f, 1e-4f);
    EXPECT_EQ (loopback.rawDelayMs, channel.rawDelayMs);
    EXPECT_EQ (loopback.snrDb, channel.snrDb);
    EXPECT_EQ (loopback.bandSnrDb, channel.bandSnrDb);
    EXPECT_TRUE (loopback.ir.empty());
    EXPECT_TRUE (loopback.magnitudeDb.empty());
    EXPECT_TRUE (loopback.phaseDeg.empty());
}

// levelDb puts back what the normalisations took away, so the recorded level is comparable between
// takes. The deconvolved response of a path of gain g reads g * 0.7 * fs / (4 * 20 Hz * ln 1000) over
// the band whatever the sweep's length: the sweep's energy per hertz grows with its length and the
// inverse filter divides by its length. Referred to 48 kHz, a unity path reads 35.68 dB.
TEST (SweepAnalysis, LevelIsTheRecordedLevelAtAnyRateAndSweepLength)
{
    const double unityDb = 20.0 * std::log10 (0.7 * 48000.0 / (4.0 * 20.0 * std::log (1000.0)));

    struct Case { double fs; int ms; double delay; };
    const Case cases[] = {
        { 48000.0, 1000, 30.0 }, { 48000.0, 4000, 30.0 }, { 44100.0, 1000, 30.0 }, { 44100.0, 4000, 27.6 },
        { 96000.0, 1000, 61.3 }, { 96000.0, 4000, 60.0 }, { 48000.0, 500, 30.5 }, { 48000.0, 2000, 30.2 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << c.ms << " ms at " << c.fs << " Hz, delay " << c.delay);
        const auto unity = analyse (record (c.fs, c.ms, rigtest::speaker (0, c.delay)));
        const auto quieter = analyse (record (c.fs, c.ms, rigtest::speaker (0, c.delay, -6.0, true)));

        std::printf ("[ SweepAnalysis ] %4d ms at %6.0f Hz: levelDb %.4f, recorded at 100 Hz %.4f, 1 kHz %.4f, 10 kHz %.4f\n",
                     c.ms, c.fs, static_cast<double> (unity.levelDb), recordedDb (unity, c.fs, 100.0),
                     recordedDb (unity, c.fs, 1000.0), recordedDb (unity, c.fs, 10000.0));

        EXPECT_NEAR (static_cast<double> (unity.levelDb), unityDb, 0.01);
        EXPECT_NEAR (static_cast<double> (unity.levelDb - quieter.levelDb), 6.0, 0.01);

        // The whole curve, not only its 1 kHz bin.
        for (const double hz : { 200.0, 3000.0, 10000.0 })
        {
            EXPECT_NEAR (recordedDb (unity, c.fs, hz), unityDb, 0.05) << hz << " Hz";
            EXPECT_NEAR (recordedDb (unity, c.fs, hz) - recordedDb (quieter, c.fs, hz), 6.0, 0.05) << hz << " Hz";
        }
    }
}

TEST (SweepAnalysis, LevelCarriesTheMicrophoneCorrectionAt1kHz)
{
    testsupport::useTemporarySettingsFolder();
    auto& calibration = MicCalibration::instance();

    struct Cleared
    {
        ~Cleared() { MicCalibration::instance().clear(); }
    } clearedAfterwards;

    const auto take = record (48000.0, 1000, rigtest::speaker (0, 30.0));
    const auto plain = analyse (take);

    // The file lists the microphone's own deviation, -2 dB up to 1 kHz falling to -8 dB at 10 kHz;
    // the correction adds the opposite.
    testsupport::TempFolder temp;
    const auto file = temp.file ("mic.txt");
    ASSERT_TRUE (file.replaceWithText ("20 -2\n500 -2\n1000 -2\n10000 -8\n20000 -8\n"));
    juce::String error;
    ASSERT_TRUE (calibration.loadFromFile (file, error)) << error;

    const auto corrected = analyse (take);
    const auto k10k = static_cast<std::size_t> (std::lround (10000.0 * corrected.fftSize / 48000.0));

    EXPECT_EQ (corrected.magnitudeDb[bin1k (48000.0, corrected.fftSize)], 0.0f);
    EXPECT_NEAR (corrected.levelDb - plain.levelDb, 2.0f, 1e-3f);
    EXPECT_NEAR (corrected.magnitudeDb[k10k] - plain.magnitudeDb[k10k], 6.0f, 1e-3f);
    EXPECT_EQ (corrected.phaseDeg, plain.phaseDeg);
}

TEST (SweepAnalysis, SmoothingEdgeCases)
{
    // Powers 1, 4, 16, 64, ... : every bin differs from its neighbours by 6 dB.
    std::vector<float> curve (64);
    for (std::size_t k = 0; k < curve.size(); ++k)
        curve[k] = static_cast<float> (6.0206 * static_cast<double> (k) - 30.0);

    const auto smoothed = [&curve] (double width)
    {
        auto x = curve;
        SweepAnalysis::smoothFractionalOctave (x, width);
        return x;
    };

    // Below 2 octaves bin 1's window is bin 1 alone; at 2 octaves it reaches bin 2.
    for (const double width : { 1.0 / 48.0, 1.0 / 3.0, 1.0, 1.99 })
    {
        const auto x = smoothed (width);
        EXPECT_EQ (x[1], curve[1]) << "width " << width;
        EXPECT_EQ (x[0], x[1]) << "width " << width;
    }

    const auto powerMean = [&curve] (std::size_t lo, std::size_t hi)
    {
        double sum = 0.0;
        for (auto i = lo; i <= hi; ++i)
            sum += std::pow (10.0, static_cast<double> (curve[i]) / 10.0);
        return static_cast<float> (10.0 * std::log10 (sum / static_cast<double> (hi - lo + 1)));
    };

    EXPECT_NEAR (smoothed (2.0)[1], powerMean (1, 2), 1e-4f);
    EXPECT_NEAR (smoothed (2.0)[0], powerMean (1, 2), 1e-4f);

    // 1/48 octave: bin 2's window is bins 1 and 2 (2 * 2^(-1/96) = 1.986).
    EXPECT_NEAR (smoothed (1.0 / 48.0)[2], powerMean (1, 2), 1e-4f);

    EXPECT_EQ (smoothed (0.0), curve);
    EXPECT_EQ (smoothed (-1.0), curve);
}

} // namespace sweep_analysis_test
