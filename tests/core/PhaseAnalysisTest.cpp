#include "core/PhaseAnalysis.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <limits>
#include <random>
#include <thread>
#include <vector>

// The suite compiles several test files as one: this file's own names stay in a namespace of its own.
namespace phase_analysis_test
{

namespace
{
    constexpr double pi = 3.14159265358979323846;

    // Smallest angle between two phases in degrees, 0..180.
    double angularDistance (double a, double b)
    {
        const auto d = std::fmod (std::abs (a - b), 360.0);
        return std::min (d, 360.0 - d);
    }

    bool inPhaseRange (float x) { return x >= -180.0f && x < 180.0f; }

    double binHz (size_t n, double fs) { return fs / 2.0 / static_cast<double> (n - 1); }

    // A pure delay of t seconds: flat magnitude, phase -360 f t wrapped.
    std::vector<float> delayPhase (size_t n, double fs, double seconds)
    {
        std::vector<float> p (n);
        for (size_t k = 0; k < n; ++k)
        {
            const auto deg = -360.0 * static_cast<double> (k) * binHz (n, fs) * seconds;
            p[k] = static_cast<float> (deg - 360.0 * std::floor ((deg + 180.0) / 360.0));
        }
        return p;
    }

    // H(e^jw) = 1 - a e^-jw, minimum phase for |a| < 1, at bin k of n (w = pi k / (n - 1)).
    std::complex<double> firstOrderZero (double a, size_t k, size_t n)
    {
        const auto w = pi * static_cast<double> (k) / static_cast<double> (n - 1);
        return 1.0 - a * std::polar (1.0, -w);
    }
}

//==================================================================================================

TEST (PhaseAnalysis, WrapIntoHalfOpenRange)
{
    struct Case { float in, out; };
    const Case cases[] = {
        { 180.0f, -180.0f }, { -180.0f, -180.0f }, { 540.0f, -180.0f }, { -540.0f, -180.0f },
        { -190.0f, 170.0f }, { 190.0f, -170.0f }, { 0.0f, 0.0f }, { 360.0f, 0.0f }, { -360.0f, 0.0f },
        { 359.0f, -1.0f }, { -359.0f, 1.0f }, { 725.5f, 5.5f }, { 179.5f, 179.5f },
        // Just inside stays bit-exact; one step outside comes back one step inside the other end.
        { std::nextafter (180.0f, 0.0f), std::nextafter (180.0f, 0.0f) },
        { std::nextafter (-180.0f, -1000.0f), std::nextafter (180.0f, 0.0f) },
        { std::nextafter (180.0f, 1000.0f), std::nextafter (-180.0f, 0.0f) },
    };

    for (const auto& c : cases)
        EXPECT_EQ (wrapPhaseDegrees (c.in), c.out) << c.in;

    // Anything finite comes back in range and a whole number of turns away.
    for (double x = -5000.0; x <= 5000.0; x += 0.37)
    {
        const auto in = static_cast<float> (x);
        const auto out = wrapPhaseDegrees (in);
        ASSERT_TRUE (inPhaseRange (out)) << in << " -> " << out;
        EXPECT_LT (angularDistance (out, in), 1e-3) << in;
    }

    for (const float big : { 1.0e7f, -3.3e8f, 1.0e30f, -1.0e30f, std::nextafter (540.0f, 0.0f) })
        EXPECT_TRUE (inPhaseRange (wrapPhaseDegrees (big))) << big;
}

TEST (PhaseAnalysis, DelayAddsLinearPhase)
{
    // 49 bins at 48 kHz are 500 Hz apart: 1 ms is half a turn at 500 Hz and a full turn at 1 kHz.
    std::vector<float> phase (49, 30.0f);
    applyDelayToPhase (phase, 48000.0, 1.0);
    EXPECT_NEAR (phase[0], 30.0f, 1e-4f);
    EXPECT_NEAR (phase[1], -150.0f, 1e-4f);
    EXPECT_NEAR (phase[2], 30.0f, 1e-4f);

    // A pure delay's phase lag is cancelled by the same delay, at any size, and put back by its
    // negative.
    const double fs = 48000.0;
    for (const double ms : { 0.125, 1.2345, 7.0, 38.9 })
    {
        SCOPED_TRACE (ms);
        const auto lag = delayPhase (4097, fs, ms / 1000.0);
        auto p = lag;
        applyDelayToPhase (p, fs, ms);
        for (size_t k = 0; k < p.size(); ++k)
        {
            ASSERT_TRUE (inPhaseRange (p[k])) << k;
            EXPECT_LT (angularDistance (p[k], 0.0), 2e-3) << k;
        }

        applyDelayToPhase (p, fs, -ms);
        for (size_t k = 0; k < p.size(); ++k)
            EXPECT_LT (angularDistance (p[k], lag[k]), 2e-3) << k;
    }

    // Nothing to do: one value, or no rate.
    std::vector<float> one { 100.0f };
    applyDelayToPhase (one, 48000.0, 3.0);
    EXPECT_EQ (one[0], 100.0f);

    std::vector<float> some { 1.0f, 2.0f, 3.0f };
    applyDelayToPhase (some, 0.0, 3.0);
    applyDelayToPhase (some, -48000.0, 3.0);
    EXPECT_EQ (some, (std::vector<float> { 1.0f, 2.0f, 3.0f }));
}

TEST (PhaseAnalysis, WrappingIsExactlyTheLibraryRemainder)
{
    // The wrap into [-180, 180) by std::fmod, as a reference for the faster remainder the phase
    // routines use: every result must be the same float.
    const auto reference = [] (double degrees)
    {
        auto r = std::fmod (degrees + 180.0, 360.0);
        if (r < 0.0)
            r += 360.0;
        const auto wrapped = static_cast<float> (r - 180.0);
        return wrapped >= 180.0f ? -180.0f : wrapped;
    };

    // Large delays over many bins reach far past one turn (the last beyond what the quotient
    // through an integer takes); phases just off a whole number of turns are where a rounded
    // quotient would show.
    std::mt19937 rng (4);
    std::uniform_real_distribution<float> start (-180.0f, 180.0f);
    for (const double ms : { 0.0213, 5.0, 99.99479, -37.5, 2500.0, -3.0e9, 3.0e11 })
    {
        std::vector<float> phase (20001);
        for (auto& v : phase)
            v = start (rng);
        for (const float special : { 1e-20f, -1e-20f, -0.0f, 180.0f, -180.0f, 179.99998f, -179.99998f, 540.0f, -1e6f })
            phase[rng() % phase.size()] = special;

        auto delayed = phase;
        applyDelayToPhase (delayed, 96000.0, ms);

        // The sum as the routine forms it, so only the wrap can differ.
        const auto width = 96000.0 / 2.0 / static_cast<double> (phase.size() - 1);
        const auto seconds = ms / 1000.0;
        for (size_t k = 0; k < phase.size(); ++k)
            ASSERT_EQ (delayed[k], reference (static_cast<double> (phase[k]) + static_cast<double> (k) * width * 360.0 * seconds))
                << ms << " ms, bin " << k;
    }

    // A phase that is not a number, or infinite, reads as not a number; the others as ever.
    std::vector<float> withNaN (1000, 10.0f);
    withNaN[3] = std::numeric_limits<float>::quiet_NaN();
    withNaN[700] = std::numeric_limits<float>::infinity();
    applyDelayToPhase (withNaN, 48000.0, 1.0);
    EXPECT_TRUE (std::isnan (withNaN[3]));
    EXPECT_TRUE (std::isnan (withNaN[700]));
    EXPECT_EQ (withNaN[999], reference (10.0 + 999.0 * (48000.0 / 2.0 / 999.0) * 360.0 * (1.0 / 1000.0)));

    for (int turns = -100000; turns <= 100000; turns += 997)
        for (const double off : { -1e-9, -0.0, 0.0, 1e-12, 0.5, 179.999999, -180.0, 180.0 })
        {
            // Bin 1 at 1 Hz: the delay adds 360 degrees per second of it.
            const auto ms = (360.0 * turns + off) * 1000.0 / 360.0;
            std::vector<float> one { 0.0f, 0.0f };
            applyDelayToPhase (one, 2.0, ms);
            ASSERT_EQ (one[1], reference (360.0 * (ms / 1000.0))) << ms << " ms";
        }
}

TEST (PhaseAnalysis, SmoothingLeavesAConstantPhaseAlone)
{
    for (const size_t n : { size_t { 4 }, size_t { 513 }, size_t { 8193 } })
        for (const float width : { 1.0f / 24.0f, 1.0f / 6.0f, 1.0f, 3.0f })
        {
            std::vector<float> phase (n, 30.0f);
            smoothPhaseFractionalOctave (phase, 48000.0, width);
            for (size_t k = 0; k < n; ++k)
                ASSERT_NEAR (phase[k], 30.0f, 1e-4f) << n << " " << width << " " << k;
        }
}

TEST (PhaseAnalysis, SmoothingSpreadsAStepOverTheWidth)
{
    // 0 degrees below bin 1024, 90 above. With w = 1 octave on 8193 bins the grid has 64 points of
    // 13/63 octave and averages +-2 of them: bins more than about 0.62 octave away keep their exact
    // phase, bins within a few tenths of an octave are mixed.
    const size_t n = 8193, step = 1024;
    std::vector<float> phase (n);
    for (size_t k = 0; k < n; ++k)
        phase[k] = k < step ? 0.0f : 90.0f;

    smoothPhaseFractionalOctave (phase, 48000.0, 1.0f);

    for (size_t k = 1; k < n; ++k)
    {
        const auto octaves = std::log2 (static_cast<double> (k) / static_cast<double> (step));
        if (octaves < -0.7)
        {
            ASSERT_NEAR (phase[k], 0.0f, 1e-9f) << k;
        }
        else if (octaves > 0.7)
        {
            ASSERT_NEAR (phase[k], 90.0f, 1e-5f) << k;
        }
        else if (std::abs (octaves) < 0.15)
        {
            EXPECT_GT (phase[k], 1.0f) << k;
            EXPECT_LT (phase[k], 89.0f) << k;
        }
        else
        {
            EXPECT_GE (phase[k], -1e-5f) << k;
            EXPECT_LE (phase[k], 90.0f + 1e-5f) << k;
        }
    }
}

TEST (PhaseAnalysis, SmoothingAveragesAcrossTheSeam)
{
    // +170 and -170 alternate: on the circle they average to 180, never to 0.
    std::vector<float> phase (4097);
    for (size_t k = 0; k < phase.size(); ++k)
        phase[k] = k % 2 == 0 ? 170.0f : -170.0f;

    smoothPhaseFractionalOctave (phase, 48000.0, 1.0f / 3.0f);

    for (size_t k = 1; k < phase.size(); ++k)
    {
        ASSERT_TRUE (inPhaseRange (phase[k])) << k;
        EXPECT_GE (std::abs (phase[k]), 170.0f - 1e-4f) << k;
    }
}

TEST (PhaseAnalysis, SmoothingWeightsByCoherence)
{
    // Below bin 1024 the phase is arbitrary but carries no weight; above it is 90 with full weight.
    const size_t n = 8193, step = 1024;
    std::vector<float> input (n);
    for (size_t k = 0; k < n; ++k)
        input[k] = k < step ? static_cast<float> (static_cast<int> (k * 37 % 360) - 180) : 90.0f;

    std::vector<float> zeroOne (n, 1.0f), outOfRange (n, 3.0f), shortCurve (step, 0.0f);
    for (size_t k = 0; k < step; ++k)
    {
        zeroOne[k] = 0.0f;
        outOfRange[k] = -2.0f; // clamped to 0
    }

    std::vector<float> reference = input;
    smoothPhaseFractionalOctave (reference, 48000.0, 1.0f, zeroOne);

    for (size_t k = 1; k < n; ++k)
    {
        const auto octaves = std::log2 (static_cast<double> (k) / static_cast<double> (step));
        if (k >= step)
        {
            ASSERT_NEAR (reference[k], 90.0f, 1e-5f) << k; // only weighted bins contribute
        }
        else if (octaves < -0.7)
        {
            ASSERT_EQ (reference[k], input[k]) << k;       // nothing weighted nearby: unchanged
        }
    }

    EXPECT_NEAR (reference[step - 1], 90.0f, 1e-5f);         // next to weighted bins: takes their phase
    EXPECT_EQ (reference[0], input[0]);

    // Coherence above 1 counts as 1, below 0 as 0, and bins past the end of the curve as 1.
    for (const auto* coherence : { &outOfRange, &shortCurve })
    {
        auto p = input;
        smoothPhaseFractionalOctave (p, 48000.0, 1.0f, *coherence);
        EXPECT_EQ (p, reference);
    }

    // No weight anywhere: every bin keeps its value.
    auto p = input;
    smoothPhaseFractionalOctave (p, 48000.0, 1.0f, std::vector<float> (n, 0.0f));
    EXPECT_EQ (p, input);
}

TEST (PhaseAnalysis, SmoothingIgnoresUnusableArguments)
{
    std::vector<float> ramp (1025);
    for (size_t k = 0; k < ramp.size(); ++k)
        ramp[k] = static_cast<float> (k % 360) - 180.0f;

    struct Case { const char* what; size_t n; double fs; float width; };
    const Case cases[] = {
        { "width 0", 1025, 48000.0, 0.0f },
        { "negative width", 1025, 48000.0, -0.5f },
        { "three values", 3, 48000.0, 1.0f },
        { "no rate", 1025, 0.0, 1.0f },
    };

    for (const auto& c : cases)
    {
        std::vector<float> p (ramp.begin(), ramp.begin() + static_cast<std::ptrdiff_t> (c.n));
        const auto before = p;
        smoothPhaseFractionalOctave (p, c.fs, c.width);
        EXPECT_EQ (p, before) << c.what;
    }
}

//==================================================================================================

TEST (PhaseAnalysis, MinimumPhaseOfAFirstOrderZero)
{
    // 1 - a e^-jw has its zero inside the unit circle, so its phase is the minimum phase of its
    // magnitude. A flat magnitude has zero phase, at any length.
    for (const size_t n : { size_t { 1025 }, size_t { 4097 } })
        for (const double a : { 0.5, -0.8, 0.9 })
        {
            std::vector<float> mag (n);
            for (size_t k = 0; k < n; ++k)
                mag[k] = static_cast<float> (20.0 * std::log10 (std::abs (firstOrderZero (a, k, n))));

            const auto phase = minimumPhaseFromMagnitude (mag);
            ASSERT_EQ (phase.size(), n);
            for (size_t k = 0; k < n; ++k)
                ASSERT_NEAR (phase[k], std::arg (firstOrderZero (a, k, n)), 1e-4) << n << " " << a << " " << k;
        }

    for (const size_t n : { size_t { 4 }, size_t { 1000 }, size_t { 1025 } })
    {
        const auto phase = minimumPhaseFromMagnitude (std::vector<float> (n, -12.0f));
        ASSERT_EQ (phase.size(), n);
        for (const auto p : phase)
            EXPECT_NEAR (p, 0.0f, 1e-5f);
    }
}

TEST (PhaseAnalysis, MinimumPhaseFloorsDeepAndMissingLevels)
{
    const auto inf = std::numeric_limits<float>::infinity();
    const auto nan = std::numeric_limits<float>::quiet_NaN();

    std::vector<float> floored (1025, 0.0f);
    for (size_t k = 0; k < floored.size(); ++k)
        floored[k] = static_cast<float> (10.0 * std::sin (static_cast<double> (k) * 0.01));
    const auto maximum = *std::max_element (floored.begin(), floored.end());

    // Anything more than 320 dB below the maximum, or not finite, counts as exactly that floor.
    auto deep = floored, missing = floored;
    floored[100] = floored[700] = floored[701] = maximum - 320.0f;
    deep[100] = -1000.0f;
    deep[700] = -1.0e20f;
    deep[701] = maximum - 400.0f;
    missing[100] = -inf;
    missing[700] = nan;
    missing[701] = inf;

    const auto reference = minimumPhaseFromMagnitude (floored);
    ASSERT_EQ (reference.size(), floored.size());
    EXPECT_EQ (minimumPhaseFromMagnitude (deep), reference);
    EXPECT_EQ (minimumPhaseFromMagnitude (missing), reference);
    for (const auto p : reference)
        EXPECT_TRUE (std::isfinite (p));

    EXPECT_TRUE (minimumPhaseFromMagnitude (std::vector<float> (64, -inf)).empty());
    EXPECT_TRUE (minimumPhaseFromMagnitude (std::vector<float> (64, nan)).empty());
    EXPECT_TRUE (minimumPhaseFromMagnitude ({ 0.0f, 0.0f, 0.0f }).empty());
    EXPECT_TRUE (minimumPhaseFromMagnitude ({}).empty());
}

TEST (PhaseAnalysis, SplitOfAPureDelay)
{
    for (const double fs : { 44100.0, 48000.0 })
        for (const double ms : { 0.0, 0.5, 1.2345, 4.0 })
        {
            SCOPED_TRACE (testing::Message() << fs << " Hz, " << ms << " ms");
            const size_t n = 4097;
            const auto phase = delayPhase (n, fs, ms / 1000.0);
            const auto split = splitMinimumExcessPhase (std::vector<float> (n, -6.0f), phase, fs);

            ASSERT_TRUE (split.valid);
            ASSERT_EQ (split.minimumPhaseDeg.size(), n);
            ASSERT_EQ (split.excessPhaseDeg.size(), n);
            ASSERT_EQ (split.excessDelayMs.size(), n);
            EXPECT_NEAR (split.medianExcessDelayMs, ms, 1e-4);

            for (size_t k = 0; k < n; ++k)
            {
                EXPECT_NEAR (split.minimumPhaseDeg[k], 0.0f, 1e-3f) << k;
                EXPECT_LT (angularDistance (split.excessPhaseDeg[k], phase[k]), 1e-3) << k;
                EXPECT_NEAR (split.excessDelayMs[k], ms, 1e-3) << k;
            }
        }
}

TEST (PhaseAnalysis, SplitSeparatesAMinimumPhaseSystemFromItsDelay)
{
    // (1 - 0.8 e^-jw) delayed by 57.3 samples: the minimum phase is the zero's own phase, the excess
    // is the delay alone.
    const size_t n = 4097;
    const double fs = 48000.0, delaySamples = 57.3, a = 0.8;
    std::vector<float> mag (n), phase (n);

    for (size_t k = 0; k < n; ++k)
    {
        const auto w = pi * static_cast<double> (k) / static_cast<double> (n - 1);
        const auto h = firstOrderZero (a, k, n) * std::polar (1.0, -w * delaySamples);
        mag[k] = static_cast<float> (20.0 * std::log10 (std::abs (h)));
        phase[k] = static_cast<float> (std::arg (h) * 180.0 / pi);
    }

    const auto split = splitMinimumExcessPhase (mag, phase, fs);
    ASSERT_TRUE (split.valid);
    EXPECT_NEAR (split.medianExcessDelayMs, delaySamples / fs * 1000.0, 1e-4);

    for (size_t k = 0; k < n; ++k)
    {
        const auto w = pi * static_cast<double> (k) / static_cast<double> (n - 1);
        ASSERT_TRUE (inPhaseRange (split.minimumPhaseDeg[k]) && inPhaseRange (split.excessPhaseDeg[k])) << k;
        EXPECT_LT (angularDistance (split.minimumPhaseDeg[k], std::arg (firstOrderZero (a, k, n)) * 180.0 / pi), 0.01) << k;
        EXPECT_LT (angularDistance (split.excessPhaseDeg[k], -w * delaySamples * 180.0 / pi), 0.01) << k;
    }
}

TEST (PhaseAnalysis, SplitOfUnusableInputIsEmpty)
{
    const std::vector<float> mag (64, 0.0f), phase (64, 0.0f);

    struct Case { const char* what; std::vector<float> mag, phase; double fs; };
    const Case cases[] = {
        { "seven bins", std::vector<float> (7, 0.0f), std::vector<float> (7, 0.0f), 48000.0 },
        { "different lengths", mag, std::vector<float> (63, 0.0f), 48000.0 },
        { "no rate", mag, phase, 0.0 },
        { "no finite level", std::vector<float> (64, -std::numeric_limits<float>::infinity()), phase, 48000.0 },
    };

    for (const auto& c : cases)
    {
        const auto s = splitMinimumExcessPhase (c.mag, c.phase, c.fs);
        EXPECT_FALSE (s.valid) << c.what;
        EXPECT_TRUE (s.minimumPhaseDeg.empty() && s.excessPhaseDeg.empty() && s.excessDelayMs.empty()) << c.what;
        EXPECT_EQ (s.medianExcessDelayMs, 0.0f) << c.what;
    }

    // At 300 Hz no bin lies between 200 Hz and 5 kHz: valid, with no median.
    const auto low = splitMinimumExcessPhase (std::vector<float> (16, 0.0f), delayPhase (16, 300.0, 0.01), 300.0);
    EXPECT_TRUE (low.valid);
    EXPECT_EQ (low.medianExcessDelayMs, 0.0f);
    EXPECT_NEAR (low.excessDelayMs[5], 10.0f, 1e-3f);
}

// The smoothed phase of every bin is the coarse grid's mean phasor read at the bin's log position
// (linear between the two grid points around it), whichever way the grid is walked: here each bin
// looks its points up on its own, in double, over sizes and widths where the grid's points are
// sparser and denser than the bins. Within 1e-4 degrees: the angles come from float phasors.
TEST (PhaseAnalysis, SmoothingReadsEachBinOffTheGridAtItsLogPosition)
{
    struct Case { size_t bins; float width; };
    const Case cases[] = { { 5, 1.0f / 3.0f }, { 65, 1.0f / 12.0f }, { 1025, 1.0f / 48.0f }, { 8193, 1.0f / 12.0f },
                           { 8193, 1.0f / 6.0f }, { 65537, 1.0f / 24.0f } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (std::to_string (c.bins) + " bins, width " + std::to_string (c.width));
        std::mt19937 rng (static_cast<unsigned> (c.bins));
        std::uniform_real_distribution<float> angle (-180.0f, 179.9f), weight (0.0f, 1.0f);
        std::vector<float> phase (c.bins), coherence (c.bins);
        for (size_t k = 0; k < c.bins; ++k)
        {
            // A slow wind with scatter: neighbourhoods with a direction, and some without much.
            phase[k] = wrapPhaseDegrees (static_cast<float> (k % 360) + 0.3f * angle (rng));
            coherence[k] = weight (rng);
        }

        // The grid: log-spaced points from bin 1 to the top bin, each the coherence-weighted phasor
        // of its bin, averaged over the points within half a width.
        const auto range = static_cast<double> (c.bins - 1);
        const auto perWidth = std::log2 (range) / static_cast<double> (c.width);
        const auto count = static_cast<size_t> (std::max (64, static_cast<int> (perWidth)));
        const auto last = static_cast<double> (count - 1);
        std::vector<std::complex<double>> point (count), mean (count);
        for (size_t i = 0; i < count; ++i)
        {
            const auto bin = static_cast<size_t> (std::clamp (std::pow (range, static_cast<double> (i) / last), 0.0, range));
            point[i] = std::polar (static_cast<double> (coherence[bin]), static_cast<double> (phase[bin]) * pi / 180.0);
        }
        const auto half = static_cast<size_t> (std::max (1, static_cast<int> (static_cast<double> (count) / perWidth * 0.5)));
        for (size_t i = 0; i < count; ++i)
        {
            const auto from = i >= half ? i - half : 0, to = std::min (i + half, count - 1);
            for (auto j = from; j <= to; ++j)
                mean[i] += point[j];
            mean[i] /= static_cast<double> (to - from + 1);
        }

        auto smoothed = phase;
        smoothPhaseFractionalOctave (smoothed, 48000.0, c.width, coherence);

        double worst = 0.0;
        for (size_t k = 1; k < c.bins; ++k)
        {
            const auto p = std::log (static_cast<double> (k)) / std::log (range) * last;
            const auto j = static_cast<size_t> (std::clamp (p, 0.0, last - 1.0));
            const auto read = mean[j] + (mean[j + 1] - mean[j]) * (p - static_cast<double> (j));
            if (std::abs (read) < 1e-6)
                continue;   // no direction to compare
            worst = std::max (worst, angularDistance (smoothed[k], std::arg (read) * 180.0 / pi));
        }
        EXPECT_LT (worst, 1e-4);
    }
}

// The tables a screen builds ahead (prepareTransferSmoothing) serve only their own size and width:
// on a thread that readied another, or the same, the smoothing reads exactly as on a thread that
// readied nothing.
TEST (PhaseAnalysis, SmoothingReadsTheSameWhateverTheThreadReadiedAhead)
{
    std::vector<float> phase (8193), coherence (8193);
    for (size_t k = 0; k < phase.size(); ++k)
    {
        phase[k] = wrapPhaseDegrees (static_cast<float> (k) * 0.37f);
        coherence[k] = 0.5f + 0.5f * static_cast<float> (std::cos (static_cast<double> (k) * 0.01));
    }

    const auto smoothedOnAThread = [&] (size_t readiedBins, double readiedWidth)
    {
        auto smoothed = phase;
        std::thread ([&]
        {
            if (readiedBins > 0)
                prepareTransferSmoothing (readiedBins, readiedWidth);
            smoothPhaseFractionalOctave (smoothed, 48000.0, 1.0f / 12.0f, coherence);
        }).join();
        return smoothed;
    };

    const auto unready = smoothedOnAThread (0, 0.0);
    struct Case { size_t bins; double width; };
    for (const auto& c : { Case { 8193, 1.0 / 12.0 }, Case { 8193, 1.0 / 6.0 }, Case { 4097, 1.0 / 12.0 }, Case { 65537, 1.0 / 48.0 } })
        EXPECT_EQ (smoothedOnAThread (c.bins, c.width), unready) << c.bins << " bins, width " << c.width;
}

} // namespace phase_analysis_test
