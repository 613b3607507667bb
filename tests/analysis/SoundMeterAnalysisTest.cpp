// The response analysis screen's pure rules: the spectrum averages' constants, the level window,
// the analyser settings taken from the controls and the reference trim.

#include "analysis/soundmeter/SoundMeterAnalysis.h"

#include <gtest/gtest.h>

#include <cmath>

// The suite compiles several test files as one: this file's own names stay in a namespace of its own.
namespace sound_meter_analysis_test
{

using namespace SoundMeterAnalysis;

TEST (SoundMeterAnalysis, SpectrumAverageConstantsPerAmount)
{
    struct Case { int amountId; float alpha; int fifo; } const cases[] = {
        { 1, 0.0994f, 4 }, { 2, 0.1890f, 8 }, { 3, 0.3422f, 16 },
        { 4, 0.0994f, 32 }, { 5, 0.0994f, 64 }, { 6, 0.0994f, 100 },
        { 0, 0.0994f, 100 }, { 7, 0.0994f, 100 },   // ids the box never gives fall to the defaults
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << "amount " << c.amountId);
        EXPECT_NEAR (lpfAlpha (c.amountId), c.alpha, 5e-5f);
        EXPECT_EQ (fifoLength (c.amountId), c.fifo);
    }
}

// An LPF step with the factor of 1 Hz reaches 1 - 1/e of a jump after one second of ticks,
// which is what a first-order low-pass with that corner does.
TEST (SoundMeterAnalysis, LpfAlphaMatchesItsCornerOverTime)
{
    for (const auto& [amountId, cornerHz] : { std::pair { 1, 0.25 }, std::pair { 2, 0.5 }, std::pair { 3, 1.0 } })
    {
        const double alpha = lpfAlpha (amountId);
        const double ticksForOneTimeConstant = 15.0 / (2.0 * 3.14159265358979 * cornerHz);
        const double reached = 1.0 - std::pow (1.0 - alpha, ticksForOneTimeConstant);
        EXPECT_NEAR (reached, 1.0 - std::exp (-1.0), 1e-3) << "amount " << amountId;
    }
}

TEST (SoundMeterAnalysis, LevelWindowIsFiftyMillisecondsOfTheRing)
{
    struct Case { double rate; int n; } const cases[] = {
        { 48000.0, 2400 }, { 44100.0, 2205 }, { 96000.0, 4800 }, { 22050.0, 1102 },
        { 2000000.0, 65536 },                  // no more than the ring holds
        { 0.0, 1 }, { -48000.0, 1 }, { 10.0, 1 },   // never an empty window
    };
    for (const auto& c : cases)
        EXPECT_EQ (levelWindowSamples (c.rate), c.n) << c.rate << " Hz";
}

TEST (SoundMeterAnalysis, ImpulseWindowAfterThePeak)
{
    struct Case { int order; double rate; float ms; } const cases[] = {
        { 14, 48000.0, 285.13f }, { 12, 48000.0, 67.53f }, { 16, 48000.0, 1155.53f },
        { 12, 96000.0, 50.0f },      // 31.27 ms raised to the floor, longer than the 42.67 ms frame
        { 16, 8000.0, 3000.0f },     // 6958 ms cut to the ceiling
        { 14, 0.0, 3000.0f },        // no rate yet reads as 1 Hz rather than dividing by zero
    };
    for (const auto& c : cases)
        EXPECT_NEAR (irPostMs (c.order, c.rate), c.ms, 0.005f) << "order " << c.order << " at " << c.rate << " Hz";
}

TEST (SoundMeterAnalysis, AnalyserSettingsFromTheControls)
{
    const auto s = analyserSettings (3, lpf, 1, 48000.0);
    EXPECT_EQ (s.fftOrder, 14);
    EXPECT_FLOAT_EQ (s.averaging, 0.96f);
    EXPECT_EQ (s.minFrames, 20);
    EXPECT_FLOAT_EQ (s.irPreMs, 5.0f);
    EXPECT_NEAR (s.irPostMs, 285.13f, 0.005f);
    EXPECT_EQ (s.windowType, 0);
    EXPECT_EQ (s.sampleRate, 48000.0);

    struct Case { int sizeId, mode, windowId; int order; float averaging; int window; } const cases[] = {
        { 1, fifo, 2, 12, 0.78f, 1 },
        { 5, off, 3, 16, 0.65f, 2 },
        { 2, lpf, 4, 13, 0.96f, 3 },
        { 4, fifo, 0, 15, 0.78f, 0 },    // window ids outside the box are clamped to it
        { 4, off, 9, 15, 0.65f, 3 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << "size " << c.sizeId << ", mode " << c.mode << ", window " << c.windowId);
        const auto t = analyserSettings (c.sizeId, c.mode, c.windowId, 48000.0);
        EXPECT_EQ (t.fftOrder, c.order);
        EXPECT_FLOAT_EQ (t.averaging, c.averaging);
        EXPECT_EQ (t.windowType, c.window);
        EXPECT_FLOAT_EQ (t.irPostMs, irPostMs (c.order, 48000.0));
        // Every setting the boxes can give is already in the analyser's working range.
        const auto clean = t.sanitised();
        EXPECT_EQ (clean.fftOrder, t.fftOrder);
        EXPECT_EQ (clean.windowType, t.windowType);
        EXPECT_EQ (clean.irPostMs, t.irPostMs);
    }
}

TEST (SoundMeterAnalysis, ReferenceTrimClampsAndGivesItsGain)
{
    struct Case { float typed; float trim; float gain; const char* text; } const cases[] = {
        { 0.0f, 0.0f, 1.0f, "0.00dB" },
        { 6.0f, 6.0f, 1.995262f, "6.00dB" },
        { -6.5f, -6.5f, 0.473151f, "-6.50dB" },
        { 60.0f, 40.0f, 100.0f, "40.00dB" },
        { -100.0f, -40.0f, 0.01f, "-40.00dB" },
        { 12.345f, 12.345f, 4.14238f, "12.35dB" },   // the text rounds, the trim keeps what was typed
        { std::nanf (""), 0.0f, 1.0f, "0.00dB" },
        { INFINITY, 40.0f, 100.0f, "40.00dB" },
        { -0.001f, -0.001f, 0.999885f, "-0.00dB" },  // a negative value rounding to zero keeps its minus
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << "typed " << c.typed);
        const auto t = referenceTrim (c.typed);
        EXPECT_FLOAT_EQ (t.trimDb, c.trim);
        EXPECT_NEAR (t.gain, c.gain, c.gain * 1e-5f);
        EXPECT_EQ (t.text, juce::String (c.text));
    }

    // 0 dB must give a gain the audio thread takes as exactly unity (within 1e-6), so the
    // reference goes to the analyser unscaled.
    EXPECT_LE (std::abs (referenceTrim (0.0f).gain - 1.0f), 1e-6f);
}

} // namespace sound_meter_analysis_test
