// The sliding-window level meter the level screens show, against closed forms: the RMS of a sine
// is its amplitude over √2, exact means over small windows, and a peak of amplitude a reads
// 20·log10(a) dBFS.

#include "core/LevelMeter.h"

#include <gtest/gtest.h>
#include <juce_core/juce_core.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

namespace
{
    std::vector<float> sine (int count, float amplitude = 1.0f, double hz = 1000.0, double rate = 48000.0)
    {
        std::vector<float> s (static_cast<size_t> (count));
        for (size_t i = 0; i < s.size(); ++i)
            s[i] = amplitude * static_cast<float> (std::sin (2.0 * juce::MathConstants<double>::pi * hz
                                                             * static_cast<double> (i) / rate));
        return s;
    }

    void push (LevelMeter& m, const std::vector<float>& s)
    {
        m.push (s.data(), static_cast<int> (s.size()));
    }
}

TEST (LevelMeter, ReadsMinus120UntilSamplesArrive)
{
    LevelMeter m;
    const float one = 1.0f;
    m.push (&one, 1);  // never reset: no window, ignored
    EXPECT_EQ (m.getLevelDb(), -120.0f);

    m.reset (48000);
    EXPECT_EQ (m.getLevelDb(), -120.0f);
    m.push (nullptr, 10);
    m.push (&one, 0);
    m.push (&one, -3);
    EXPECT_EQ (m.getLevelDb(), -120.0f);
    EXPECT_EQ (m.getFilled(), 0);
}

TEST (LevelMeter, FullScaleSineReadsMinus3dBFromHalfAWindowOn)
{
    LevelMeter m;
    m.reset (48000);

    // The mean divides by what has arrived, so half a window already reads the true level.
    push (m, sine (24000));
    EXPECT_EQ (m.getFilled(), 24000);
    EXPECT_NEAR (m.getLevelDb(), -3.0103f, 0.01f);

    push (m, sine (24000));
    EXPECT_EQ (m.getFilled(), 48000);
    EXPECT_NEAR (m.getLevelDb(), -3.0103f, 0.01f);

    // Half amplitude after a full window: the old samples have left it.
    push (m, sine (48000, 0.5f));
    EXPECT_NEAR (m.getLevelDb(), -9.0309f, 0.01f);

    // Then silence: only rounding residue of the running sum may remain, far below any real signal.
    push (m, std::vector<float> (48000, 0.0f));
    EXPECT_LT (m.getLevelDb(), -130.0f);

    m.reset (48000);
    push (m, std::vector<float> (1000, 0.0f));
    EXPECT_FLOAT_EQ (m.getLevelDb(), -200.0f);
}

TEST (LevelMeter, SlidingWindowOverSmallWindows)
{
    // Window of 4: exact means as samples come and go.
    struct Step { std::vector<float> samples; double expectedMeanSquare; };
    const Step steps[] = {
        { { 1.0f, 1.0f }, 1.0 },               // 2 of 4 received: mean over 2
        { { 1.0f, 1.0f }, 1.0 },               // full
        { { 0.0f, 0.0f }, 0.5 },               // two ones left
        { { 0.5f }, (1.0 + 0.25) / 4.0 },
        { { 0.0f, 0.0f, 0.0f, 0.0f, 0.0f }, 0.0 },  // more than a window in one block
    };

    LevelMeter m;
    m.reset (4);
    for (const auto& s : steps)
    {
        push (m, s.samples);
        EXPECT_NEAR (m.getLevelDb(), 20.0 * std::log10 (std::sqrt (s.expectedMeanSquare) + 1e-10), 1e-4);
    }
    EXPECT_EQ (m.getFilled(), 4);

    // A window of no length still holds one sample.
    for (int length : { 0, -5, 1 })
    {
        m.reset (length);
        EXPECT_EQ (m.getWindowLength(), 1);
        push (m, { 0.5f, 0.25f });
        EXPECT_NEAR (m.getLevelDb(), 20.0 * std::log10 (0.25), 1e-4);
    }
}

TEST (LevelMeter, BlockSizeDoesNotChangeTheReading)
{
    const auto signal = sine (10000, 0.3f, 997.0);
    LevelMeter whole, blocks;
    whole.reset (4800);
    blocks.reset (4800);
    push (whole, signal);

    for (size_t i = 0; i < signal.size(); i += 256)
        blocks.push (signal.data() + i, static_cast<int> (std::min<size_t> (256, signal.size() - i)));

    EXPECT_NEAR (whole.getLevelDb(), blocks.getLevelDb(), 1e-4);
}

TEST (LevelMeter, BrokenSamplesDoNotPoisonTheMeter)
{
    const float kNaN = std::numeric_limits<float>::quiet_NaN();
    const float kInf = std::numeric_limits<float>::infinity();

    LevelMeter m;
    m.reset (480);
    push (m, { kNaN, kInf, -kInf, 1e30f });
    EXPECT_TRUE (std::isfinite (m.getLevelDb()));
    EXPECT_LE (m.getLevelDb(), 24.1f);  // limited to +24 dBFS

    // Once those samples have left the window the meter reads the real signal again.
    push (m, sine (4800, 0.5f));
    EXPECT_NEAR (m.getLevelDb(), -9.0309f, 0.02f);
}


//==================================================================================================
namespace
{
    // A block of quiet signal (-40 dBFS) with one sample of the given value in it.
    void pushBlockWithPeak (LevelMeter& m, float peak)
    {
        std::vector<float> block (256, 0.01f);
        block[17] = peak;
        push (m, block);
    }

    float dbOf (double magnitude) { return static_cast<float> (20.0 * std::log10 (magnitude)); }
}

TEST (LevelMeter, HeldPeakTakesALouderBlockAndOtherwiseFallsHalfADecibelPerBlock)
{
    LevelMeter m;
    m.reset (4800);
    EXPECT_EQ (m.getPeakDb(), -120.0f);

    pushBlockWithPeak (m, 0.70794578f);
    const auto held = m.getPeakDb();
    EXPECT_NEAR (held, -3.0f, 0.001f);

    for (int k = 1; k <= 5; ++k)
    {
        pushBlockWithPeak (m, 0.01f);
        EXPECT_NEAR (m.getPeakDb(), held - 0.5f * static_cast<float> (k), 1.0e-4f) << "block " << k;
    }

    // A steady -6.02 dBFS: the hold (-5.5) falls through it once, then that level takes over.
    struct Step { float sample; float expectedDb; };
    const Step steps[] = {
        { 0.5f, held - 3.0f },
        { 0.5f, held - 3.5f },
        { 0.5f, dbOf (0.5) },
        { -0.9f, dbOf (0.9) },   // a negative sample counts by its magnitude
    };
    for (const auto& s : steps)
    {
        pushBlockWithPeak (m, s.sample);
        EXPECT_NEAR (m.getPeakDb(), s.expectedDb, 1.0e-3f) << s.sample;
    }
}

TEST (LevelMeter, ClipFlagFromTheConvertersLastCodeUntilTheNextReset)
{
    struct Case { float sample; bool clips; };
    const Case cases[] = {
        { 0.998f, false }, { -0.998f, false }, { 0.999f, true }, { -0.999f, true }, { 3.0f, true },
    };

    for (const auto& c : cases)
    {
        LevelMeter m;
        m.reset (480);
        pushBlockWithPeak (m, c.sample);
        EXPECT_EQ (m.isClipped(), c.clips) << c.sample;

        // Quiet input does not clear it; only a reset does.
        push (m, std::vector<float> (960, 0.01f));
        EXPECT_EQ (m.isClipped(), c.clips) << c.sample;
        m.reset (480);
        EXPECT_FALSE (m.isClipped());
    }
}

TEST (LevelMeter, ARestartedWindowKeepsWhatWasReadAndAResetClearsIt)
{
    LevelMeter m;
    m.reset (480);
    push (m, sine (480));   // reaches full scale
    ASSERT_TRUE (m.isClipped());

    m.restartWindow (960);
    EXPECT_EQ (m.getWindowLength(), 960);
    EXPECT_EQ (m.getFilled(), 0);
    EXPECT_NEAR (m.getLevelDb(), -3.0103f, 0.01f);
    EXPECT_NEAR (m.getPeakDb(), 0.0f, 0.001f);
    EXPECT_TRUE (m.isClipped());

    // The new window starts empty: the samples after the restart alone make the level.
    push (m, sine (480, 0.5f));
    EXPECT_NEAR (m.getLevelDb(), -9.0309f, 0.01f);
    EXPECT_TRUE (m.isClipped());

    m.reset (960);
    EXPECT_EQ (m.getLevelDb(), -120.0f);
    EXPECT_EQ (m.getPeakDb(), -120.0f);
    EXPECT_FALSE (m.isClipped());
    EXPECT_EQ (m.getFilled(), 0);
}

TEST (LevelMeter, NonFiniteSamplesInsideASineNeverTakeItsLevelAway)
{
    // Half a second at 48 kHz, as the reference-level screen measures, and a sine of RMS -20 dBFS
    // whose every block of 256 holds its crest. Broken samples arrive one second in.
    constexpr int window = 24000;
    constexpr int block = 256;
    const float amplitude = 0.1f * std::sqrt (2.0f);
    const float sinePeakDb = dbOf (static_cast<double> (amplitude));
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();

    // The sine's own held peak: its crest, or half a decibel under it when the hold has just fallen.
    const auto expectSinePeak = [&] (const LevelMeter& m)
    {
        EXPECT_LE (m.getPeakDb(), sinePeakDb + 0.001f);
        EXPECT_GE (m.getPeakDb(), sinePeakDb - 0.501f);
    };

    // NaN has no magnitude; an infinity is an overflow, so it clips and the hold takes the +24 dBFS
    // limit.
    struct Case { const char* what; std::vector<float> broken; bool overflows; };
    const Case cases[] = {
        { "NaN", { nan }, false },
        { "+inf", { inf }, true },
        { "-inf", { -inf }, true },
        { "all of them", { nan, inf, -inf, nan }, true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        auto signal = sine (2 * 48000, amplitude);
        const size_t brokenAt = 48000 + 100;
        std::copy (c.broken.begin(), c.broken.end(), signal.begin() + static_cast<std::ptrdiff_t> (brokenAt));

        LevelMeter m;
        m.reset (window);

        for (size_t i = 0; i < signal.size(); i += block)
        {
            m.push (signal.data() + i, block);
            ASSERT_TRUE (std::isfinite (m.getLevelDb())) << "sample " << i;
            ASSERT_TRUE (std::isfinite (m.getPeakDb())) << "sample " << i;

            // A broken sample carries no level: once the window is full it reads the sine's, before,
            // with and after the broken samples.
            if (i + block >= static_cast<size_t> (window))
            {
                EXPECT_NEAR (m.getLevelDb(), -20.0f, 0.01f) << "sample " << i;
            }

            if (brokenAt >= i && brokenAt < i + block)
            {
                EXPECT_EQ (m.isClipped(), c.overflows);
                if (c.overflows)
                {
                    EXPECT_NEAR (m.getPeakDb(), dbOf (static_cast<double> (LevelMeter::maxMagnitude)), 0.001f);
                }
                else
                {
                    expectSinePeak (m);
                }
            }
        }

        // A window later the hold has fallen back to the sine's peak.
        expectSinePeak (m);
        EXPECT_EQ (m.isClipped(), c.overflows);
    }
}
