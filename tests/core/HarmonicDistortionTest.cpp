// The harmonic distortion analysis: against the closed-form harmonics of a polynomial through the
// simulated car, and on hand-made deconvolution outputs whose readings are known exactly. How sweep
// variants the program does not use would read (no fade-out, fade-ins) is a design study in
// bench/studies, not a test.
#include "core/HarmonicDistortion.h"
#include "core/LogSweep.h"
#include "tests/core/DistortionReference.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <functional>
#include <limits>
#include <vector>

// The suite compiles several test files as one: this file's own names stay in a namespace of its own.
namespace harmonic_distortion_test
{

namespace
{
    using namespace distortionref;

    constexpr float notANumber = std::numeric_limits<float>::quiet_NaN();
    constexpr float floatMax = std::numeric_limits<float>::max();

    DistortionResult analyse (const std::vector<float>& recording, const SweepSignal& s)
    {
        const auto ir = computeImpulseResponse (recording, s);
        EXPECT_TRUE (ir.valid);
        return analyseHarmonicDistortion (ir, s);
    }

    // A sweep record without its vectors: the analysis reads only the numbers.
    SweepSignal sweepRecord (double startHz, double endHz, double sampleRate = fs, double seconds = 2.0)
    {
        SweepSignal s;
        s.sampleRate = sampleRate;
        s.durationSeconds = seconds;
        s.startHz = startHz;
        s.endHz = endHz;
        return s;
    }

    // A hand-made deconvolution output laid out for a sweep record: the linear response at
    // peakIndex, anything else placed relative to it.
    struct Synthetic
    {
        ImpulseResponse response;
        Layout layout;

        Synthetic (const SweepSignal& s, std::int64_t peak, std::size_t length)
            : layout (layoutOf (s))
        {
            response.samples.assign (length, 0.0f);
            response.peakIndex = static_cast<std::int32_t> (peak);
            response.peakPosition = static_cast<float> (peak);
            response.valid = true;
            response.sampleRate = s.sampleRate;
        }

        std::int64_t peak() const { return response.peakIndex; }

        void impulse (std::int64_t index, float amplitude)
        {
            response.samples[static_cast<std::size_t> (index)] += amplitude;
        }

        // A sine of the given amplitude filling the analysis window centred on centre, with zero
        // phase at the centre.
        void tone (std::int64_t centre, double hz, double amplitude)
        {
            for (std::int64_t m = -layout.q; m < layout.q; ++m)
                response.samples[static_cast<std::size_t> (centre + m)]
                    += static_cast<float> (amplitude * std::sin (2.0 * pi * hz * static_cast<double> (m) / layout.sampleRate));
        }
    };

    // A frequency the strongest-fundamental search visits (the 185th of its 201 points from 24 Hz
    // to 20 kHz, 12.07 kHz) and the analysis grid does not: a tone there sets that level exactly.
    double referenceHz()
    {
        return 24.0 * std::pow (20000.0 / 24.0, 185.0 / 200.0);
    }

    // The analysis grid: steps + 1 frequencies, twelve per octave from lo to hi.
    std::vector<double> candidateFrequencies (const SweepSignal& s)
    {
        const double lo = std::max (20.0, 1.2 * s.startHz);
        const double hi = std::min (s.sampleRate / 10.0, s.endHz / 5.0);
        const auto steps = std::max (8, static_cast<int> (12.0 * std::log2 (hi / lo)));
        std::vector<double> f;
        for (int i = 0; i <= steps; ++i)
            f.push_back (lo * std::pow (hi / lo, static_cast<double> (i) / steps));
        return f;
    }

    bool isEmptyResult (const DistortionResult& r)
    {
        return ! r.valid && ! r.tooFewPoints && r.freqs.empty() && r.thdPct.empty() && r.h2Pct.empty() && r.h3Pct.empty()
               && r.h4Pct.empty() && r.h5Pct.empty() && r.rubBuzzPct.empty() && r.worstThdPct == 0.0f
               && r.worstThdHz == 0.0f && r.worstRubPct == 0.0f && r.worstRubHz == 0.0f && r.noiseFloorPct == 0.0f
               && r.firstHz == 0.0f && r.lastHz == 0.0f && r.displayFromHz == 0.0f;
    }

    // Every number finite, every series as long as freqs, and the flags in one of the three
    // documented states: empty, too few points, valid.
    void expectWellFormed (const DistortionResult& r)
    {
        const auto n = r.freqs.size();
        for (const auto* series : { &r.thdPct, &r.h2Pct, &r.h3Pct, &r.h4Pct, &r.h5Pct, &r.rubBuzzPct })
            EXPECT_EQ (series->size(), n);

        for (const auto* series : { &r.freqs, &r.thdPct, &r.h2Pct, &r.h3Pct, &r.h4Pct, &r.h5Pct, &r.rubBuzzPct })
            for (float v : *series)
                EXPECT_TRUE (std::isfinite (v));

        for (float v : { r.worstThdPct, r.worstThdHz, r.worstRubPct, r.worstRubHz, r.noiseFloorPct, r.firstHz, r.lastHz,
                         r.displayFromHz })
            EXPECT_TRUE (std::isfinite (v));

        EXPECT_FALSE (r.valid && r.tooFewPoints);
        EXPECT_EQ (r.valid, n >= 5);
        if (! r.valid && ! r.tooFewPoints)
        {
            EXPECT_TRUE (isEmptyResult (r));
        }
    }
}

//==============================================================================
TEST (HarmonicDistortion, SecondAndThirdHarmonicOfTheCarsPolynomialMatchTheClosedForm)
{
    const auto& s = twoSecondSweep();
    const auto r = analyse (throughCar (s, { c2, c3, 0.0, 0.0 }, 240.0, -300.0), s);
    expectWellFormed (r);
    ASSERT_TRUE (r.valid);

    // The 2 s, 20 Hz to 20 kHz sweep at 48 kHz: 89 points from 24 Hz to 4 kHz, all of them kept
    // and rated on a flat noiseless path.
    EXPECT_EQ (r.freqs.size(), 89u);
    EXPECT_FLOAT_EQ (r.firstHz, 24.0f);
    EXPECT_FLOAT_EQ (r.lastHz, 4000.0f);
    EXPECT_FLOAT_EQ (r.displayFromHz, 24.0f);
    EXPECT_TRUE (std::is_sorted (r.freqs.begin(), r.freqs.end()));

    const double reach = onsetReachHz (s);
    const double trueThd = std::hypot (trueH2Pct, trueH3Pct);
    std::printf ("[ HarmonicDistortion ] x + %.2f x^2 + %.2f x^3 through the car: H2 %.2f dB, H3 %.2f dB expected\n", c2, c3,
                 dB (trueH2Pct), dB (trueH3Pct));

    double worstH2 = 0.0, worstH3 = 0.0;
    std::size_t checked = 0;
    for (std::size_t i = 0; i < r.freqs.size(); ++i)
    {
        const double f = static_cast<double> (r.freqs[i]);
        if (f <= reach)
            continue;

        SCOPED_TRACE (testing::Message() << f << " Hz");
        ++checked;
        const double h2Error = dB (static_cast<double> (r.h2Pct[i])) - dB (trueH2Pct);
        const double h3Error = dB (static_cast<double> (r.h3Pct[i])) - dB (trueH3Pct);
        worstH2 = std::max (worstH2, std::abs (h2Error));
        worstH3 = std::max (worstH3, std::abs (h3Error));

        EXPECT_LT (std::abs (h2Error), 1.0);
        EXPECT_LT (std::abs (h3Error), 1.0);
        EXPECT_NEAR (static_cast<double> (r.thdPct[i]), trueThd, 0.12 * trueThd);

        // Away from both band edges the readings hold to the tenth of a dB the installer reads.
        if (f >= 100.0)
        {
            EXPECT_LT (std::abs (h2Error), 0.1);
            EXPECT_LT (std::abs (h3Error), 0.1);
        }

        // No 4th, 5th or higher orders in the polynomial.
        EXPECT_LT (r.h4Pct[i], 0.01f);
        EXPECT_LT (r.h5Pct[i], 0.01f);
        EXPECT_LT (r.rubBuzzPct[i], 0.01f);
    }

    EXPECT_EQ (checked, 80u) << "points from 40.5 Hz to 4 kHz";
    std::printf ("[ HarmonicDistortion ]   above %.1f Hz: largest error H2 %.3f dB, H3 %.3f dB over %zu points\n", reach,
                 worstH2, worstH3, checked);
}

TEST (HarmonicDistortion, SweepFadesOutOverItsLastHalfMillisecondAndStillDeconvolvesToAPeakAtLengthMinusOne)
{
    struct Case { double sampleRate; std::int32_t ms; std::size_t samples; std::size_t faded; };
    const Case cases[] = {
        { 48000.0, 2000, 96000, 24 },
        { 48000.0, 500, 24000, 24 },
        { 44100.0, 1000, 44100, 22 },
        { 96000.0, 4000, 384000, 48 },
        { 48000.0, 1, 48, 24 },          // the fade may take half the sweep
        { 48000.0, 10, 480, 24 },
        { 8000.0, 1, 16, 4 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << c.sampleRate << " Hz, " << c.ms << " ms");
        const auto s = generateLogSweep (c.sampleRate, c.ms, 20.0, 20000.0);
        const auto plain = unfadedSweep (c.sampleRate, c.ms, 20.0, 20000.0);
        ASSERT_EQ (s.sweep.size(), c.samples);
        const auto n = s.sweep.size();
        const double timeConstant = s.durationSeconds / std::log (1000.0);

        // Unchanged up to the fade; inside it the level falls steadily towards, but not to, zero.
        std::size_t firstFaded = n;
        for (std::size_t i = 0; i < n && firstFaded == n; ++i)
            if (s.sweep[i] != plain.sweep[i])
                firstFaded = i;

        EXPECT_EQ (n - firstFaded, c.faded);
        double previousGain = 1.0;
        for (std::size_t i = firstFaded; i < n; ++i)
        {
            if (std::abs (plain.sweep[i]) < 0.05f)
                continue;

            const double gain = static_cast<double> (s.sweep[i] / plain.sweep[i]);
            EXPECT_GT (gain, 0.0);
            EXPECT_LT (gain, previousGain + 1e-6);
            previousGain = gain;
        }

        // The inverse filter is the faded sweep reversed under the exp(t / L) / n envelope.
        for (std::size_t i = 0; i < n; i += std::max<std::size_t> (1, n / 997))
        {
            const double envelope = std::exp (static_cast<double> (i) / c.sampleRate / timeConstant) / static_cast<double> (n);
            EXPECT_NEAR (static_cast<double> (s.inverse[n - 1 - i]), static_cast<double> (s.sweep[i]) * envelope, 1e-6 * envelope) << i;
        }
        EXPECT_NE (s.inverse.front(), 0.0f);

        // Self-deconvolution of a real sweep still peaks exactly at n - 1.
        if (c.ms < 100)
            continue;

        const auto ir = computeImpulseResponse (s.sweep, s);
        ASSERT_TRUE (ir.valid);
        EXPECT_EQ (ir.peakIndex, static_cast<std::int32_t> (n - 1));
        if (n >= 24000)
        {
            EXPECT_NEAR (ir.peakPosition, static_cast<float> (n - 1), 1e-3f);
        }
    }
}

TEST (HarmonicDistortion, NoiseFloorFollowsTheBackgroundNoise)
{
    // The noise window holds only background noise after deconvolution, so its reading in percent
    // of the fundamental scales with the noise: 20 dB more noise, ten times the floor.
    const auto& s = twoSecondSweep();
    const auto quiet = analyse (throughCar (s, {}, 0.0, -30.0), s);
    const auto loud = analyse (throughCar (s, {}, 0.0, -10.0), s);
    const auto silent = analyse (throughCar (s, {}, 0.0, -300.0), s);
    expectWellFormed (quiet);
    expectWellFormed (loud);
    std::printf ("[ HarmonicDistortion ] noise floor: no noise %.4f %%, -30 dBFS %.4f %%, -10 dBFS %.4f %%\n",
                 static_cast<double> (silent.noiseFloorPct), static_cast<double> (quiet.noiseFloorPct),
                 static_cast<double> (loud.noiseFloorPct));

    EXPECT_GT (quiet.noiseFloorPct, 10.0f * silent.noiseFloorPct);
    EXPECT_NEAR (static_cast<double> (loud.noiseFloorPct / quiet.noiseFloorPct), 10.0, 1.5);

    // Enough noise drowns the top of the range, where the inverse filter lifts the noise most.
    const auto drowned = analyse (throughCar (s, {}, 0.0, 20.0), s);
    expectWellFormed (drowned);
    EXPECT_LT (drowned.freqs.size(), 89u);
    EXPECT_LT (drowned.lastHz, 4000.0f);
}

//==============================================================================
TEST (HarmonicDistortion, HarmonicImpulsesReadBackAsTheirAmplitudes)
{
    // An impulse at the centre of every analysis window has a flat spectrum, so harmonic k reads
    // its amplitude relative to the linear one at every frequency, and the noise window's impulse
    // gives the noise floor the same way.
    struct Case
    {
        const char* what;
        std::array<float, 11> amplitude;   // by order, 2..10
        float noise;                       // at the 12th order's place
    };
    const Case cases[] = {
        { "second and third", { 0, 0, 0.02f, 0.005f, 0, 0, 0, 0, 0, 0, 0 }, 0.0f },
        { "all orders, mixed polarity", { 0, 0, 0.03f, -0.01f, 0.004f, -0.002f, 0.001f, 0.002f, -0.003f, 0.0005f, 0.004f }, 0.001f },
        { "high orders only", { 0, 0, 0, 0, 0, 0, 0.05f, 0, 0, 0, 0.02f }, 0.0f },
        { "noise a quarter of the fundamental", { 0, 0, 0.01f, 0, 0, 0, 0, 0, 0, 0, 0 }, 0.25f },
    };

    const auto record = sweepRecord (20.0, 20000.0);

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        Synthetic ir (record, 95999, 131072);
        ir.impulse (ir.peak(), 1.0f);
        for (int k = 2; k <= 10; ++k)
            if (c.amplitude[static_cast<std::size_t> (k)] != 0.0f)
                ir.impulse (ir.peak() - ir.layout.lead (k), c.amplitude[static_cast<std::size_t> (k)]);
        if (c.noise != 0.0f)
            ir.impulse (ir.peak() - ir.layout.lead (12), c.noise);

        const auto r = analyseHarmonicDistortion (ir.response, record);
        expectWellFormed (r);
        ASSERT_TRUE (r.valid);

        // Noise at exactly a quarter of the fundamental still passes the 12 dB gate.
        ASSERT_EQ (r.freqs.size(), 89u);

        // Orders whose k f reaches half the sample rate cannot be read: above 2.4 kHz Rub&Buzz
        // loses its top orders one by one.
        const auto percentages = [&c] (double f)
        {
            std::array<double, 11> pct {};
            for (std::size_t k = 2; k <= 10; ++k)
                if (static_cast<double> (k) * f < fs / 2.0)
                    pct[k] = 100.0 * std::abs (static_cast<double> (c.amplitude[k]));
            return pct;
        };
        const auto thdOf = [] (const std::array<double, 11>& pct)
        {
            return std::sqrt (pct[2] * pct[2] + pct[3] * pct[3] + pct[4] * pct[4] + pct[5] * pct[5]);
        };
        const auto rubOf = [] (const std::array<double, 11>& pct)
        {
            return std::sqrt (pct[6] * pct[6] + pct[7] * pct[7] + pct[8] * pct[8] + pct[9] * pct[9] + pct[10] * pct[10]);
        };

        constexpr double tolerance = 1e-4;
        const auto lowest = percentages (24.0);
        const double thd = thdOf (lowest), rub = rubOf (lowest);

        for (std::size_t i = 0; i < r.freqs.size(); ++i)
        {
            SCOPED_TRACE (testing::Message() << r.freqs[i] << " Hz");
            const auto pct = percentages (static_cast<double> (r.freqs[i]));
            EXPECT_NEAR (static_cast<double> (r.thdPct[i]), thdOf (pct), tolerance * std::max (1.0, thdOf (pct)));
            EXPECT_NEAR (static_cast<double> (r.rubBuzzPct[i]), rubOf (pct), tolerance * std::max (1.0, rubOf (pct)));
            EXPECT_NEAR (static_cast<double> (r.h2Pct[i]), pct[2], tolerance * std::max (1.0, pct[2]));
            EXPECT_NEAR (static_cast<double> (r.h3Pct[i]), pct[3], tolerance * std::max (1.0, pct[3]));
            EXPECT_NEAR (static_cast<double> (r.h4Pct[i]), pct[4], tolerance * std::max (1.0, pct[4]));
            EXPECT_NEAR (static_cast<double> (r.h5Pct[i]), pct[5], tolerance * std::max (1.0, pct[5]));
        }

        // Every point is rated; the largest values are those of the lowest frequencies.

        EXPECT_NEAR (static_cast<double> (r.worstThdPct), thd, tolerance * std::max (1.0, thd));
        EXPECT_NEAR (static_cast<double> (r.worstRubPct), rub, tolerance * std::max (1.0, rub));
        EXPECT_EQ (r.worstThdHz > 0.0f, thd > 0.0);
        EXPECT_EQ (r.worstRubHz > 0.0f, rub > 0.0);
        EXPECT_NEAR (static_cast<double> (r.noiseFloorPct), 100.0 * static_cast<double> (c.noise), 1e-4);
        EXPECT_FLOAT_EQ (r.firstHz, 24.0f);
        EXPECT_FLOAT_EQ (r.lastHz, 4000.0f);
        EXPECT_FLOAT_EQ (r.displayFromHz, 24.0f);
    }
}

TEST (HarmonicDistortion, NoiseGateSkipsFrequenciesWithNoiseAboveAQuarterOfTheFundamental)
{
    const auto record = sweepRecord (20.0, 20000.0);

    for (const float noise : { 0.2501f, 1.0f })
    {
        SCOPED_TRACE (noise);
        Synthetic ir (record, 95999, 131072);
        ir.impulse (ir.peak(), 1.0f);
        ir.impulse (ir.peak() - ir.layout.lead (12), noise);

        const auto r = analyseHarmonicDistortion (ir.response, record);
        expectWellFormed (r);

        // The analysis ran and kept nothing: too few points, and no noise figure without points.
        EXPECT_FALSE (r.valid);
        EXPECT_TRUE (r.tooFewPoints);
        EXPECT_TRUE (r.freqs.empty());
        EXPECT_EQ (r.noiseFloorPct, 0.0f);
        EXPECT_EQ (r.firstHz, 0.0f);
        EXPECT_EQ (r.displayFromHz, 0.0f);
    }
}

TEST (HarmonicDistortion, HarmonicWindowsThatWouldStartBeforeTheResponseAreLeftOut)
{
    // Order k is analysed only when its window, Q samples either side of peak - lead(k), starts
    // at or after index 0; that order and all higher ones read 0, and the frequencies still pass.
    const auto record = sweepRecord (20.0, 20000.0);
    const auto layout = layoutOf (record);

    struct Case { const char* what; std::int64_t peak; int lastAnalysed; };
    const Case cases[] = {
        { "one sample short of order 2", layout.q + layout.lead (2) - 1, 1 },
        { "order 2 exactly fits", layout.q + layout.lead (2), 2 },
        { "orders 2 to 4, one sample short of 5", layout.q + layout.lead (5) - 1, 4 },
        { "all orders", layout.q + layout.lead (10), 10 },
    };

    const std::array<float, 11> amplitude { 0, 0, 0.04f, 0.03f, 0.02f, 0.01f, 0.01f, 0.01f, 0.01f, 0.01f, 0.01f };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        Synthetic ir (record, c.peak, static_cast<std::size_t> (c.peak + 4 * layout.q));
        ir.impulse (ir.peak(), 1.0f);

        // Responses also where the left-out orders would be, as far as the data reaches: they must
        // not be read.
        for (int k = 2; k <= 10; ++k)
            if (ir.peak() - layout.lead (k) >= 0)
                ir.impulse (ir.peak() - layout.lead (k), amplitude[static_cast<std::size_t> (k)]);

        const auto r = analyseHarmonicDistortion (ir.response, record);
        expectWellFormed (r);
        ASSERT_TRUE (r.valid);
        ASSERT_EQ (r.freqs.size(), 89u);

        const std::array<const std::vector<float>*, 4> singles { &r.h2Pct, &r.h3Pct, &r.h4Pct, &r.h5Pct };
        for (int k = 2; k <= 5; ++k)
        {
            const auto& series = *singles[static_cast<std::size_t> (k - 2)];
            const double expected = k <= c.lastAnalysed ? 100.0 * static_cast<double> (amplitude[static_cast<std::size_t> (k)]) : 0.0;

            // The noise window is pushed to start at index 0 with the earliest harmonic window, so
            // responses of left-out orders can show there, not in the harmonic series.
            for (float v : series)
                EXPECT_NEAR (static_cast<double> (v), expected, 1e-4) << "order " << k;
        }

        if (c.lastAnalysed < 6)
        {
            for (float v : r.rubBuzzPct)
                EXPECT_EQ (v, 0.0f);
            EXPECT_EQ (r.worstRubPct, 0.0f);
            EXPECT_EQ (r.worstRubHz, 0.0f);
        }
        if (c.lastAnalysed < 2)
        {
            EXPECT_EQ (r.worstThdPct, 0.0f);
            EXPECT_EQ (r.worstThdHz, 0.0f);
        }
    }
}

TEST (HarmonicDistortion, AnalysisRangeRunsFromAboveTheStartToAFifthOfTheTop)
{
    // lo = max(20, 1.2 x startHz), hi = min(fs / 10, endHz / 5), twelve steps per octave and never
    // fewer than eight; a range whose 5th harmonic leaves no room (lo x 1.05 >= hi) is not analysed.
    struct Case { double startHz; double endHz; double sampleRate; std::size_t points; double firstHz; double lastHz; };
    const Case cases[] = {
        { 20.0, 20000.0, 48000.0, 89, 24.0, 4000.0 },
        { 20.0, 20000.0, 44100.0, 89, 24.0, 4000.0 },
        { 20.0, 20000.0, 96000.0, 89, 24.0, 4000.0 },
        { 20.0, 20000.0, 32000.0, 85, 24.0, 3200.0 },    // fs / 10
        { 100.0, 20000.0, 48000.0, 61, 120.0, 4000.0 },
        { 10.0, 20000.0, 48000.0, 92, 20.0, 4000.0 },    // never below 20 Hz
        { 20.0, 130.0, 48000.0, 9, 24.0, 26.0 },         // eight steps at the least
        { 20.0, 120.0, 48000.0, 0, 0.0, 0.0 },           // hi = 24: no room
        { 20.0, 100.0, 48000.0, 0, 0.0, 0.0 },           // hi = 20 below lo = 24
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << c.startHz << ".." << c.endHz << " Hz at " << c.sampleRate);
        const auto record = sweepRecord (c.startHz, c.endHz, c.sampleRate);
        const auto layout = layoutOf (record);
        const auto peak = layout.lead (12) + 2 * layout.q;
        Synthetic ir (record, peak, static_cast<std::size_t> (peak + 2 * layout.q));
        ir.impulse (peak, 1.0f);

        const auto r = analyseHarmonicDistortion (ir.response, record);
        expectWellFormed (r);

        if (c.points == 0)
        {
            EXPECT_TRUE (isEmptyResult (r));
            continue;
        }

        ASSERT_TRUE (r.valid);
        ASSERT_EQ (r.freqs.size(), c.points);
        EXPECT_FLOAT_EQ (r.firstHz, static_cast<float> (c.firstHz));
        EXPECT_FLOAT_EQ (r.lastHz, static_cast<float> (c.lastHz));

        const auto grid = candidateFrequencies (record);
        ASSERT_EQ (grid.size(), c.points);
        for (std::size_t i = 0; i < grid.size(); ++i)
            EXPECT_FLOAT_EQ (r.freqs[i], static_cast<float> (grid[i]));
    }
}

TEST (HarmonicDistortion, RatedPointsAloneSetTheWorstValuesAndTheDisplayStart)
{
    // The fundamental is a set of tones on analysis frequencies (high enough that neighbouring
    // grid points fall outside their main lobes), plus a reference tone at a frequency only the
    // strongest-fundamental search visits (12 kHz, above the grid), so the levels are exact.
    // Each tone's harmonic 2 (and, for one, harmonic 6) sits in its window at twice (six times)
    // the frequency.
    const auto record = sweepRecord (20.0, 20000.0);
    const auto grid = candidateFrequencies (record);
    ASSERT_EQ (grid.size(), 89u);

    struct Tone { std::size_t step; double level; double h2Pct; double h6Pct; };
    const Tone tones[] = {
        { 76, 0.2, 80.0, 0.0 },     // -14 dB: kept, not rated; the largest THD, but not the worst
        { 78, 1.0, 10.0, 0.0 },     // first rated point
        { 80, 0.5, 30.0, 5.0 },     // -6 dB: rated; the worst THD and Rub&Buzz
        { 82, 1.0, 150.0, 0.0 },    // above 100 %: kept in the series, never the worst
        { 84, 0.02, 50.0, 0.0 },    // -34 dB: kept
        { 86, 0.01, 50.0, 0.0 },    // -40 dB: skipped
    };

    Synthetic ir (record, 95999, 131072);
    ir.tone (ir.peak(), referenceHz(), 1.0);
    for (const auto& t : tones)
    {
        const double f = grid[t.step];
        ir.tone (ir.peak(), f, t.level);
        ir.tone (ir.peak() - ir.layout.lead (2), 2.0 * f, t.level * t.h2Pct / 100.0);
        ir.tone (ir.peak() - ir.layout.lead (6), 6.0 * f, t.level * t.h6Pct / 100.0);
    }

    const auto r = analyseHarmonicDistortion (ir.response, record);
    expectWellFormed (r);
    ASSERT_TRUE (r.valid);
    ASSERT_EQ (r.freqs.size(), 5u);

    const std::size_t kept[] = { 76, 78, 80, 82, 84 };
    for (std::size_t i = 0; i < 5; ++i)
        EXPECT_FLOAT_EQ (r.freqs[i], static_cast<float> (grid[kept[i]]));

    // Readings of a tone land within the Hann main lobe's top, a couple of percent low at most.
    const double h2Expected[] = { 80.0, 10.0, 30.0, 150.0, 50.0 };
    for (std::size_t i = 0; i < 5; ++i)
    {
        EXPECT_NEAR (static_cast<double> (r.h2Pct[i]), h2Expected[i], 0.03 * h2Expected[i]) << r.freqs[i];
        EXPECT_NEAR (r.thdPct[i], r.h2Pct[i], 1e-3f * r.h2Pct[i]);   // the other orders' windows hold nothing
    }
    EXPECT_GT (r.thdPct[3], 100.0f);

    EXPECT_FLOAT_EQ (r.firstHz, static_cast<float> (grid[76]));
    EXPECT_FLOAT_EQ (r.lastHz, static_cast<float> (grid[84]));
    EXPECT_FLOAT_EQ (r.displayFromHz, static_cast<float> (grid[78]));
    EXPECT_EQ (r.worstThdPct, r.thdPct[2]);
    EXPECT_FLOAT_EQ (r.worstThdHz, static_cast<float> (grid[80]));
    EXPECT_NEAR (static_cast<double> (r.worstRubPct), 5.0, 0.15);
    EXPECT_FLOAT_EQ (r.worstRubHz, static_cast<float> (grid[80]));
}

TEST (HarmonicDistortion, FourKeptPointsAreTooFewAndFiveAreValid)
{
    const auto record = sweepRecord (20.0, 20000.0);
    const auto grid = candidateFrequencies (record);

    for (const std::size_t count : { 0u, 1u, 4u, 5u, 6u })
    {
        SCOPED_TRACE (count);
        Synthetic ir (record, 95999, 131072);
        ir.tone (ir.peak(), referenceHz(), 1.0);
        for (std::size_t t = 0; t < count; ++t)
            ir.tone (ir.peak(), grid[76 + 2 * t], 1.0);

        const auto r = analyseHarmonicDistortion (ir.response, record);
        expectWellFormed (r);
        EXPECT_EQ (r.freqs.size(), count);
        EXPECT_EQ (r.valid, count >= 5);
        EXPECT_EQ (r.tooFewPoints, count <= 4);

        // Too few points still keep what they have.
        if (count > 0)
        {
            EXPECT_FLOAT_EQ (r.firstHz, static_cast<float> (grid[76]));
            EXPECT_FLOAT_EQ (r.lastHz, static_cast<float> (grid[76 + 2 * (count - 1)]));
        }
    }
}

//==============================================================================
TEST (HarmonicDistortion, SegmentSpectrumOfAnImpulseIsFlatAtTheWindowValue)
{
    // One sample at position j of a piece of d samples has the flat magnitude
    // w[j] = 0.5 (1 - cos(2 pi j / (d - 1))) at every bin.
    struct Case
    {
        const char* what;
        std::size_t length; std::int32_t centre; std::int32_t halfWidth; std::int32_t fftSize;
        std::int32_t at;       // impulse index in the samples
        std::int64_t d;        // piece length; 0 when empty
        std::int64_t j;        // impulse position in the piece
    };
    const Case cases[] = {
        { "whole window", 4000, 2000, 100, 512, 2000, 200, 100 },
        { "off-centre", 4000, 2000, 100, 512, 1950, 200, 50 },
        { "window edge weighs nothing", 4000, 2000, 100, 512, 1900, 200, 0 },
        { "clipped at the start", 4000, 30, 100, 256, 10, 130, 10 },
        { "clipped at the end", 4000, 3950, 100, 256, 3990, 150, 140 },
        { "nine samples is enough", 4000, 3996, 5, 64, 3995, 9, 4 },
        { "eight samples is not", 4000, 4, 4, 64, 4, 0, 0 },
        { "centre beyond the end", 4000, 4200, 100, 64, 3999, 0, 0 },
        { "negative centre", 4000, -200, 100, 64, 0, 0, 0 },
        { "negative half-width", 4000, 2000, -100, 64, 2000, 0, 0 },
        { "transform size below 2", 4000, 2000, 100, 1, 2000, 0, 0 },
        { "transform size above 2^24", 4000, 2000, 100, (1 << 24) + 1, 2000, 0, 0 },
        { "empty samples", 0, 0, 100, 64, -1, 0, 0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        std::vector<float> samples (c.length, 0.0f);
        if (c.at >= 0)
            samples[static_cast<std::size_t> (c.at)] = 2.0f;

        const auto spectrum = segmentSpectrum (samples, c.centre, c.halfWidth, c.fftSize);
        if (c.d == 0)
        {
            EXPECT_TRUE (spectrum.empty());
            continue;
        }

        ASSERT_EQ (spectrum.size(), static_cast<std::size_t> (c.fftSize / 2 + 1));
        const double w = 0.5 * (1.0 - std::cos (2.0 * pi * static_cast<double> (c.j) / static_cast<double> (c.d - 1)));
        for (float v : spectrum)
            EXPECT_NEAR (static_cast<double> (v), 2.0 * w, 1e-5);
    }

    // A tone at a bin centre: amplitude x sum(w) / 2 there, the Hann sidelobes far below it.
    std::vector<float> tone (8192);
    for (std::size_t i = 0; i < tone.size(); ++i)
        tone[i] = static_cast<float> (0.5 * std::cos (2.0 * pi * 64.0 * static_cast<double> (i) / 1024.0));
    const auto spectrum = segmentSpectrum (tone, 4096, 512, 1024);
    ASSERT_EQ (spectrum.size(), 513u);
    double windowSum = 0.0;
    for (int i = 0; i < 1024; ++i)
        windowSum += 0.5 * (1.0 - std::cos (2.0 * pi * i / 1023.0));
    EXPECT_NEAR (static_cast<double> (spectrum[64]), 0.5 * windowSum / 2.0, 0.01);
    EXPECT_LT (spectrum[80], 1e-3f * spectrum[64]);

    // A size that is not a power of two transforms at the nearest one (bins then follow that
    // size); bins a smaller transform cannot give are 0.
    const auto larger = segmentSpectrum (tone, 4096, 512, 1500);    // 2048 points
    ASSERT_EQ (larger.size(), 751u);
    EXPECT_NEAR (static_cast<double> (larger[128]), static_cast<double> (spectrum[64]), 0.01);
    const auto smaller = segmentSpectrum (tone, 4096, 512, 1400);   // 1024 points
    ASSERT_EQ (smaller.size(), 701u);
    EXPECT_NEAR (static_cast<double> (smaller[64]), static_cast<double> (spectrum[64]), 0.01);
    EXPECT_EQ (smaller[600], 0.0f);
}

TEST (HarmonicDistortion, MagnitudeAtFrequencyIsTheLargerBracketingBin)
{
    const std::vector<float> spectrum { 9.0f, 1.0f, 3.0f, 2.0f, 5.0f, 7.0f };
    struct Case { const char* what; std::vector<float> spectrum; double hz; double binWidth; float expected; };
    const Case cases[] = {
        { "bins 1 and 2", spectrum, 10.0, 10.0, 3.0f },
        { "between bins 2 and 3", spectrum, 29.9, 10.0, 3.0f },
        { "bins 3 and 4", spectrum, 30.0, 10.0, 5.0f },
        { "last pair", spectrum, 49.9, 10.0, 7.0f },
        { "no pair above the last bin", spectrum, 50.0, 10.0, 0.0f },
        { "below bin 1 (DC is never read)", spectrum, 9.99, 10.0, 0.0f },
        { "negative frequency", spectrum, -10.0, 10.0, 0.0f },
        { "NaN frequency", spectrum, std::nan (""), 10.0, 0.0f },
        { "infinite frequency", spectrum, HUGE_VAL, 10.0, 0.0f },
        { "zero bin width", spectrum, 10.0, 0.0, 0.0f },
        { "negative bin width", spectrum, 10.0, -10.0, 0.0f },
        { "NaN bin width", spectrum, 10.0, std::nan (""), 0.0f },
        { "one bin", { 1.0f }, 0.0, 10.0, 0.0f },
        { "empty", {}, 10.0, 10.0, 0.0f },
        { "two bins", { 1.0f, 2.0f }, 10.0, 10.0, 0.0f },
        { "three bins", { 1.0f, 2.0f, 4.0f }, 10.0, 10.0, 4.0f },
    };

    for (const auto& c : cases)
        EXPECT_EQ (magnitudeAtFrequency (c.spectrum, c.hz, c.binWidth), c.expected) << c.what;
}

//==============================================================================
TEST (HarmonicDistortion, UnusableInputsGiveTheDocumentedResultsAndNeverNonFiniteNumbers)
{
    // Empty, tiny, silent, NaN and huge inputs to the analysis and to every routine it builds on:
    // each result is finite, or the invalid value each routine documents.
    const auto& sweep = twoSecondSweep();
    const auto realIr = computeImpulseResponse (throughPolynomial (sweep, c2, c3), sweep);
    ASSERT_TRUE (realIr.valid);
    const auto peak = static_cast<std::size_t> (realIr.peakIndex);
    const auto lead2 = static_cast<std::size_t> (layoutOf (sweep).lead (2));
    const auto lead12 = static_cast<std::size_t> (layoutOf (sweep).lead (12));

    const auto withSamples = [&realIr] (std::function<void (std::vector<float>&)> change)
    {
        auto ir = realIr;
        change (ir.samples);
        return ir;
    };
    const auto withRecord = [&sweep] (std::function<void (SweepSignal&)> change)
    {
        auto s = sweep;
        change (s);
        return s;
    };

    enum class Expect { empty, tooFew, valid, any };
    struct AnalysisCase { const char* what; ImpulseResponse ir; SweepSignal record; Expect expect; };

    ImpulseResponse oneSample;
    oneSample.samples = { 1.0f };
    oneSample.valid = true;

    ImpulseResponse notValid = realIr;
    notValid.valid = false;

    ImpulseResponse emptyButValid;
    emptyButValid.valid = true;
    emptyButValid.peakIndex = 100;

    auto peakOutside = realIr;
    peakOutside.peakIndex = std::numeric_limits<std::int32_t>::max();
    auto peakNegative = realIr;
    peakNegative.peakIndex = std::numeric_limits<std::int32_t>::min();
    auto peakNearStart = realIr;
    peakNearStart.peakIndex = 4;

    const AnalysisCase analysisCases[] = {
        { "default response", ImpulseResponse {}, sweep, Expect::empty },
        { "response marked invalid", notValid, sweep, Expect::empty },
        { "valid but no samples", emptyButValid, sweep, Expect::empty },
        { "one sample", oneSample, sweep, Expect::empty },
        { "all zero", withSamples ([] (auto& x) { std::fill (x.begin(), x.end(), 0.0f); }), sweep, Expect::tooFew },
        { "all zero, from the deconvolution", computeImpulseResponse (std::vector<float> (sweep.sweep.size(), 0.0f), sweep),
          sweep, Expect::tooFew },
        { "NaN at the peak", withSamples ([peak] (auto& x) { x[peak] = notANumber; }), sweep, Expect::empty },
        { "NaN in the 2nd-order window", withSamples ([peak, lead2] (auto& x) { x[peak - lead2] = notANumber; }), sweep, Expect::empty },
        { "NaN in the noise window", withSamples ([peak, lead12] (auto& x) { x[peak - lead12] = notANumber; }), sweep, Expect::empty },
        { "NaN where nothing is read", withSamples ([] (auto& x) { x.back() = notANumber; }), sweep, Expect::valid },
        { "infinity at the peak", withSamples ([peak] (auto& x) { x[peak] = HUGE_VALF; }), sweep, Expect::empty },
        { "largest floats everywhere", withSamples ([] (auto& x) { std::fill (x.begin(), x.end(), floatMax); }), sweep, Expect::empty },
        { "scaled by 1e30", withSamples ([] (auto& x) { for (auto& v : x) v *= 1e30f; }), sweep, Expect::valid },
        { "scaled by 1e-30", withSamples ([] (auto& x) { for (auto& v : x) v *= 1e-30f; }), sweep, Expect::tooFew },
        { "huge harmonic under a tiny fundamental",
          withSamples ([peak, lead2] (auto& x) { for (auto& v : x) v *= 1e-6f; x[peak - lead2] = 1e30f; }), sweep, Expect::any },
        { "peak index far beyond the samples", peakOutside, sweep, Expect::empty },
        { "negative peak index", peakNegative, sweep, Expect::empty },
        { "peak at the start", peakNearStart, sweep, Expect::any },
        { "no sweep parameters", realIr, SweepSignal {}, Expect::empty },
        { "zero sample rate", realIr, withRecord ([] (auto& s) { s.sampleRate = 0.0; }), Expect::empty },
        { "negative sample rate", realIr, withRecord ([] (auto& s) { s.sampleRate = -48000.0; }), Expect::empty },
        { "NaN sample rate", realIr, withRecord ([] (auto& s) { s.sampleRate = std::nan (""); }), Expect::empty },
        { "infinite sample rate", realIr, withRecord ([] (auto& s) { s.sampleRate = HUGE_VAL; }), Expect::empty },
        { "sample rate 1e12", realIr, withRecord ([] (auto& s) { s.sampleRate = 1e12; }), Expect::any },
        { "sample rate 100 Hz", realIr, withRecord ([] (auto& s) { s.sampleRate = 100.0; }), Expect::empty },
        { "zero duration", realIr, withRecord ([] (auto& s) { s.durationSeconds = 0.0; }), Expect::empty },
        { "NaN duration", realIr, withRecord ([] (auto& s) { s.durationSeconds = std::nan (""); }), Expect::empty },
        { "duration 1e300 s", realIr, withRecord ([] (auto& s) { s.durationSeconds = 1e300; }), Expect::any },
        { "falling sweep", realIr, withRecord ([] (auto& s) { std::swap (s.startHz, s.endHz); }), Expect::empty },
        { "start equals end", realIr, withRecord ([] (auto& s) { s.endHz = s.startHz; }), Expect::empty },
        { "zero start", realIr, withRecord ([] (auto& s) { s.startHz = 0.0; }), Expect::empty },
        { "infinite end", realIr, withRecord ([] (auto& s) { s.endHz = HUGE_VAL; }), Expect::empty },
        { "end 1e300 Hz", realIr, withRecord ([] (auto& s) { s.endHz = 1e300; }), Expect::any },
    };

    for (const auto& c : analysisCases)
    {
        SCOPED_TRACE (c.what);
        const auto r = analyseHarmonicDistortion (c.ir, c.record);
        expectWellFormed (r);
        switch (c.expect)
        {
            case Expect::empty:  EXPECT_TRUE (isEmptyResult (r)); break;
            case Expect::tooFew: EXPECT_TRUE (r.tooFewPoints); EXPECT_FALSE (r.valid); break;
            case Expect::valid:  EXPECT_TRUE (r.valid); break;
            case Expect::any:    break;
        }
    }

    // The deconvolution: too short, empty, tiny, silent, NaN and overflowing inputs.
    SweepSignal tiny;
    tiny.sweep = { 1.0f };
    tiny.inverse = { 1.0f };
    auto nanInverse = sweep;
    nanInverse.inverse[5] = notANumber;

    struct DeconvolutionCase { const char* what; std::vector<float> recording; const SweepSignal* record; bool valid; };
    auto nanRecording = sweep.sweep;
    nanRecording[100] = notANumber;
    auto infRecording = sweep.sweep;
    infRecording[100] = -HUGE_VALF;
    const DeconvolutionCase deconvolutionCases[] = {
        { "empty recording and sweep", {}, &tiny, false },
        { "empty record", { 1.0f, 2.0f }, nullptr, false },
        { "one sample", { 0.5f }, &tiny, true },
        { "all zero", std::vector<float> (sweep.sweep.size(), 0.0f), &sweep, true },
        { "NaN in the recording", nanRecording, &sweep, false },
        { "infinity in the recording", infRecording, &sweep, false },
        { "NaN in the inverse filter", sweep.sweep, &nanInverse, false },
        { "largest floats", std::vector<float> (sweep.sweep.size(), floatMax), &sweep, false },
        { "recording of 1e30", std::vector<float> (sweep.sweep.size(), 1e30f), &sweep, true },
    };

    const SweepSignal emptyRecord;
    for (const auto& c : deconvolutionCases)
    {
        SCOPED_TRACE (c.what);
        const auto ir = computeImpulseResponse (c.recording, c.record != nullptr ? *c.record : emptyRecord);
        EXPECT_EQ (ir.valid, c.valid);
        EXPECT_EQ (ir.samples.empty(), ! c.valid);
        EXPECT_TRUE (std::isfinite (ir.peakPosition));
        EXPECT_GE (ir.peakIndex, 0);
        EXPECT_LE (ir.peakIndex, static_cast<std::int32_t> (std::max<std::size_t> (1, ir.samples.size())) - 1);
        EXPECT_TRUE (std::all_of (ir.samples.begin(), ir.samples.end(), [] (float v) { return std::isfinite (v); }));
        expectWellFormed (analyseHarmonicDistortion (ir, sweep));
    }

    // The noise routines: peak energy 0, filtered RMS 0, broadband SNR -20 or 120 and eight zero
    // band values are their "nothing to measure" answers.
    std::vector<float> impulse (4800, 0.0f);
    impulse[1000] = 1.0f;
    std::vector<float> noise (4800);
    for (std::size_t i = 0; i < noise.size(); ++i)
        noise[i] = static_cast<float> (0.01 * std::sin (0.37 * static_cast<double> (i)) * std::cos (0.011 * static_cast<double> (i)));
    const std::vector<float> filter { 1.0f, -0.5f, 0.25f };

    const auto spoiled = [] (std::vector<float> x, float value) { x[x.size() / 2] = value; return x; };
    const std::vector<float> empty, one { 1.0f }, zeros (4800, 0.0f), big (4800, floatMax);

    struct NoiseCase
    {
        const char* what;
        std::vector<float> response; std::int32_t peakIndex; double sampleRate;
        std::vector<float> noise; std::vector<float> filter;
    };
    const NoiseCase noiseCases[] = {
        { "measurable", impulse, 1000, fs, noise, filter },
        { "empty everything", empty, 0, fs, empty, empty },
        { "one sample each", one, 0, fs, one, one },
        { "all zero", zeros, 1000, fs, zeros, filter },
        { "all-zero filter", impulse, 1000, fs, noise, zeros },
        { "NaN in the response", spoiled (impulse, notANumber), 2400, fs, noise, filter },
        { "NaN in the noise", impulse, 1000, fs, spoiled (noise, notANumber), filter },
        { "NaN in the filter", impulse, 1000, fs, noise, spoiled (filter, notANumber) },
        { "infinity in the response", spoiled (impulse, HUGE_VALF), 2400, fs, noise, filter },
        { "infinity in the noise", impulse, 1000, fs, spoiled (noise, -HUGE_VALF), filter },
        { "largest floats as response", big, 1000, fs, noise, filter },
        { "largest floats as noise", impulse, 1000, fs, big, filter },
        { "largest floats everywhere", big, 1000, fs, big, big },
        { "peak index far beyond the response", impulse, std::numeric_limits<std::int32_t>::max(), fs, noise, filter },
        { "negative peak index", impulse, std::numeric_limits<std::int32_t>::min(), fs, noise, filter },
        { "zero sample rate", impulse, 1000, 0.0, noise, filter },
        { "NaN sample rate", impulse, 1000, std::nan (""), noise, filter },
        { "infinite sample rate", impulse, 1000, HUGE_VAL, noise, filter },
        { "negative sample rate", impulse, 1000, -fs, noise, filter },
    };

    for (const auto& c : noiseCases)
    {
        SCOPED_TRACE (c.what);
        const double energy = peakWindowEnergy (c.response, c.peakIndex, c.sampleRate);
        const double rms = filteredRms (c.noise, c.filter);
        const float snr = impulseSnrDb (c.response, c.peakIndex, c.sampleRate, c.noise, c.filter);
        const auto bands = bandSnrDb (c.response, c.peakIndex, c.sampleRate, c.noise, c.filter);

        EXPECT_TRUE (std::isfinite (energy));
        EXPECT_GE (energy, 0.0);
        EXPECT_TRUE (std::isfinite (rms));
        EXPECT_GE (rms, 0.0);
        EXPECT_TRUE (std::isfinite (snr));
        EXPECT_GE (snr, -20.0f);
        EXPECT_LE (snr, 120.0f);
        ASSERT_EQ (bands.size(), snrBandCentres.size());
        for (float v : bands)
        {
            EXPECT_TRUE (std::isfinite (v));
            EXPECT_GE (v, -20.0f);
            EXPECT_LE (v, 120.0f);
        }
    }

    // What a NaN leaves behind is the "nothing measured" answer, never a number that looks real.
    EXPECT_EQ (peakWindowEnergy (spoiled (impulse, notANumber), 2400, fs), 0.0);
    EXPECT_EQ (filteredRms (spoiled (noise, notANumber), filter), 0.0);
    EXPECT_EQ (filteredRms (noise, spoiled (filter, notANumber)), 0.0);
    EXPECT_EQ (impulseSnrDb (spoiled (impulse, notANumber), 2400, fs, noise, filter), -20.0f);
    EXPECT_EQ (bandSnrDb (spoiled (impulse, notANumber), 2400, fs, noise, filter), std::vector<float> (8, 0.0f));
    EXPECT_EQ (bandSnrDb (impulse, 1000, fs, spoiled (noise, notANumber), filter), std::vector<float> (8, 0.0f));

    // The level advice: any input peak, any SNR.
    const float peaks[] = { 0.0f, -1.0f, 1e-30f, 0.5f, 0.95f, 1.0f, 1e30f, floatMax, HUGE_VALF, -HUGE_VALF, notANumber };
    const float snrs[] = { -20.0f, 0.0f, 29.0f, 120.0f, notANumber, HUGE_VALF, -HUGE_VALF };
    for (float p : peaks)
        for (float q : snrs)
        {
            const auto advice = recordingLevelAdvice (p, q);
            EXPECT_TRUE (std::isfinite (advice.changeDb)) << p << ", " << q;
            EXPECT_GE (advice.direction, -1);
            EXPECT_LE (advice.direction, 1);
            EXPECT_EQ (advice.changeDb == 0.0f, advice.direction == 0) << p << ", " << q;
            EXPECT_EQ (advice.changeDb < 0.0f, advice.direction < 0) << p << ", " << q;
        }
}

} // namespace harmonic_distortion_test
