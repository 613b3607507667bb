// The channel centre check's analysis as tables: the burst (against the 48-bit generator as
// juce::Random runs it, and a checksum fixed here), the matched filter on bursts delayed by whole and
// fractional samples, pan positions and colours, blend values and texts.

#include "levels/ChannelCenterPanel.h"
#include "levels/chcenter/CenterAnalysis.h"
#include "tests/support/UiTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <iomanip>
#include <iostream>
#include <vector>

namespace
{
    using testsupport::u8;

    // FNV-1a over the samples' bit patterns: any change of any sample changes it.
    std::uint64_t checksum (const std::vector<float>& samples)
    {
        std::uint64_t h = 1469598103934665603ULL;
        for (const float s : samples)
        {
            std::uint32_t bits = 0;
            std::memcpy (&bits, &s, sizeof bits);
            for (int b = 0; b < 4; ++b)
            {
                h ^= (bits >> (8 * b)) & 0xffu;
                h *= 1099511628211ULL;
            }
        }
        return h;
    }

    // The burst before its fades, from juce::Random, which runs the same 48-bit generator.
    std::vector<float> unfadedBurst (size_t n)
    {
        juce::Random random (ChCenter::burstSeed);
        std::vector<float> raw (n);
        for (auto& s : raw)
        {
            const float u = static_cast<float> (static_cast<std::uint32_t> (random.nextInt())) * (1.0f / 4294967296.0f);
            s = (2.0f * std::min (u, 0.9999999f) - 1.0f) * 0.85f;
        }
        return raw;
    }

    // The burst three times back to back, D samples late (a fraction by a windowed sinc of 129
    // taps), then silence up to the length of a pass's recording.
    std::vector<float> threeRepeats (const std::vector<float>& burst, double delay, double sampleRate)
    {
        const int n = static_cast<int> (burst.size());
        const int length = ChCenter::captureTargetLength (n, sampleRate);
        std::vector<float> played (static_cast<size_t> (3 * n));
        for (int i = 0; i < 3 * n; ++i)
            played[static_cast<size_t> (i)] = burst[static_cast<size_t> (i % n)];

        std::vector<float> capture (static_cast<size_t> (length), 0.0f);
        const double whole = std::floor (delay), fraction = delay - whole;
        const auto playedAt = [&] (long long j) { return j >= 0 && j < 3 * n ? static_cast<double> (played[static_cast<size_t> (j)]) : 0.0; };
        for (int i = 0; i < length; ++i)
        {
            const long long base = i - static_cast<long long> (whole);
            double sum = 0.0;
            if (fraction == 0.0)
            {
                sum = playedAt (base);
            }
            else
            {
                const double pi = juce::MathConstants<double>::pi;
                for (int k = -64; k <= 64; ++k)
                {
                    const double t = k - fraction;   // output i takes input i - whole - k
                    const double sinc = std::sin (pi * t) / (pi * t);
                    const double w = 0.42 + 0.5 * std::cos (pi * t / 65.0) + 0.08 * std::cos (2.0 * pi * t / 65.0);
                    sum += sinc * w * playedAt (base - k);
                }
            }
            capture[static_cast<size_t> (i)] = static_cast<float> (sum);
        }
        return capture;
    }
}

TEST (ChannelCenterBurst, IsTheSeededNoiseWithItsFadesAndTheSameOnEveryBuild)
{
    struct Case
    {
        double sampleRate;
        size_t length;
        int fadeIn, fadeOut;
        std::uint64_t sum;
    };

    for (const auto& c : { Case { 48000.0, 28800, 192, 959, 2105808198799899499ULL }, Case { 44100.0, 26460, 176, 881, 2313598286600330484ULL } })
    {
        SCOPED_TRACE (c.sampleRate);
        const auto burst = ChCenter::makeReferenceSignal (c.sampleRate);
        ASSERT_EQ (burst.size(), c.length);
        const auto raw = unfadedBurst (c.length);
        const size_t n = c.length, in = static_cast<size_t> (c.fadeIn), out = static_cast<size_t> (c.fadeOut);

        // Untouched between the fades, bit for bit.
        for (size_t i = in; i < n - out; ++i)
            ASSERT_EQ (burst[i], raw[i]) << "sample " << i;

        // Faded in over exactly fadeIn samples and out over exactly fadeOut, both ending in zero.
        EXPECT_EQ (burst.front(), 0.0f);
        EXPECT_EQ (burst.back(), 0.0f);
        EXPECT_NE (burst[in - 1], raw[in - 1]);
        EXPECT_NEAR (burst[in / 2] / raw[in / 2], 0.5f, 1e-6f);
        EXPECT_NE (burst[n - out], raw[n - out]);
        EXPECT_NEAR (burst[n - 1 - out / 2] / raw[n - 1 - out / 2], 0.5f * (1.0f - std::cos (juce::MathConstants<float>::pi * static_cast<float> (out / 2) / static_cast<float> (out))), 1e-6f);

        float peak = 0.0f;
        for (const float s : burst)
            peak = std::max (peak, std::abs (s));
        EXPECT_LE (peak, 0.85f);
        EXPECT_GT (peak, 0.849f);

        // Every sample as it has always been, on every build.
        EXPECT_EQ (checksum (burst), c.sum);
    }

    EXPECT_EQ (ChCenter::makeReferenceSignal (0.0).size(), 1u);
    EXPECT_EQ (ChCenter::captureTargetLength (28800, 48000.0), 100800);
    EXPECT_EQ (ChCenter::captureTargetLength (26460, 44100.0), 92610);
}

// Whole-sample delays read exactly. A fraction moves the correlation's peak between two samples:
// its position is found within a few hundredths of a sample, and the level, read from the peak's
// lobe, stays that of the recording (its energy against the undelayed one's), where the largest
// sample alone would read up to 3.9 dB low at half a sample.
TEST (ChannelCenterMatchedFilter, FindsThreeRepeatsDelayedByWholeAndFractionalSamples)
{
    const double fs = 48000.0;
    const auto burst = ChCenter::makeReferenceSignal (fs);
    const auto energyDb = [] (const std::vector<float>& x)
    {
        double e = 0.0;
        for (const float v : x)
            e += static_cast<double> (v) * static_cast<double> (v);
        return 10.0 * std::log10 (e);
    };
    const auto undelayed = threeRepeats (burst, 0.0, fs);
    const auto atZero = ChCenter::measureOffset (undelayed, burst, fs);
    ASSERT_TRUE (atZero.ok);
    EXPECT_NEAR (atZero.delayMs, 0.0f, 1e-6f);

    for (const double d : { 37.0, 1000.0, -250.0, 14000.0, 100.25, 100.35, 100.5, 100.75, -33.5 })
    {
        SCOPED_TRACE (d);
        const auto capture = threeRepeats (burst, d, fs);
        const auto r = ChCenter::measureOffset (capture, burst, fs);
        ASSERT_TRUE (r.ok);
        const double samples = static_cast<double> (r.delayMs) * fs / 1000.0;
        const double levelError = static_cast<double> (r.levelDb - atZero.levelDb) - (energyDb (capture) - energyDb (undelayed));
        std::cout << std::setprecision (8) << "[ figures  ] delay " << d << " samples reads " << samples << ", level error " << levelError << " dB" << std::endl;
        if (d == std::floor (d))
        {
            EXPECT_NEAR (samples, d, 1e-3);   // the float milliseconds carry no finer
        }
        else
        {
            EXPECT_NEAR (samples, d, 0.05);
        }
        EXPECT_NEAR (levelError, 0.0, 0.03);
    }
}

TEST (ChannelCenterMatchedFilter, RefusesRecordingsThatCannotHoldTheBurst)
{
    const auto burst = ChCenter::makeReferenceSignal (48000.0);
    EXPECT_FALSE (ChCenter::measureOffset (std::vector<float> (burst.size() - 1, 0.1f), burst, 48000.0).ok);
    EXPECT_FALSE (ChCenter::measureOffset (std::vector<float> (100, 0.1f), {}, 48000.0).ok);

    // Silence holds no burst but is searchable: ok, at the level floor.
    const auto silent = ChCenter::measureOffset (std::vector<float> (100800, 0.0f), burst, 48000.0);
    EXPECT_TRUE (silent.ok);
    EXPECT_FLOAT_EQ (silent.levelDb, -180.0f);
}

TEST (ChannelCenterPan, PositionsColoursAndTexts)
{
    struct Case
    {
        float delayMs, levelDb;
        const char* text;
        juce::uint32 colour;
    };

    for (const auto& c : { Case { 0.21f, 0.0f, "+30%", 0xffff9f43 }, Case { 0.0f, 5.0f, "-50%", 0xffff5d6c },
                           Case { 1.0f, 0.0f, "+100%", 0xffff5d6c }, Case { 0.35f, 5.0f, "+0%", 0xff3ddc97 },
                           Case { 0.0f, 0.0f, "+0%", 0xff3ddc97 }, Case { -0.07f, 2.0f, "-30%", 0xffff9f43 },
                           Case { -2.0f, 30.0f, "-100%", 0xffff5d6c } })
    {
        SCOPED_TRACE (juce::String (c.delayMs) + " ms, " + juce::String (c.levelDb) + " dB");
        const float p = ChCenter::panPosition ({ c.levelDb, c.delayMs, true });
        EXPECT_EQ (ChCenter::panText (p), c.text);
        EXPECT_EQ (ChannelCenterPanel::panColour (p), c.colour);
        EXPECT_EQ (ChannelCenterPanel::panPosition ({ c.levelDb, c.delayMs, true }), p);
    }

    // The colour bands' edges belong to the worse colour.
    EXPECT_EQ (ChannelCenterPanel::panColour (0.1499f), 0xff3ddc97u);
    EXPECT_EQ (ChannelCenterPanel::panColour (0.15f), 0xffff9f43u);
    EXPECT_EQ (ChannelCenterPanel::panColour (-0.15f), 0xffff9f43u);
    EXPECT_EQ (ChannelCenterPanel::panColour (0.4499f), 0xffff9f43u);
    EXPECT_EQ (ChannelCenterPanel::panColour (0.45f), 0xffff5d6cu);
    EXPECT_EQ (ChannelCenterPanel::panColour (-0.45f), 0xffff5d6cu);
}

TEST (ChannelCenterBlend, FrontBackPlacementAndLabel)
{
    struct Case
    {
        float levelDiffDb, front;
    };
    for (const auto& c : { Case { -3.0f, 0.5f }, Case { -7.5f, 1.0f }, Case { 2.0f, 0.0f }, Case { 0.0f, 0.0f }, Case { -6.0f, 1.0f } })
    {
        SCOPED_TRACE (c.levelDiffDb);
        const ChCenter::PairResult blend { c.levelDiffDb, 0.1f, true };
        EXPECT_FLOAT_EQ (ChCenter::blendRiseDb (blend), -c.levelDiffDb);
        EXPECT_FLOAT_EQ (ChCenter::frontFraction (ChCenter::blendRiseDb (blend)), c.front);
    }

    EXPECT_EQ (ChCenter::blendLabel (0.12f, 3.4f), "+12%, +3.4dB");
    EXPECT_EQ (ChCenter::blendLabel (-0.05f, -0.8f), "-5%, -0.8dB");
    EXPECT_EQ (ChCenter::blendLabel (0.0f, 0.0f), "+0%, +0.0dB");
    // Values that round to zero read as zero with a plus, whichever side of it they fall on.
    EXPECT_EQ (ChCenter::blendLabel (-0.004f, -0.04f), "+0%, +0.0dB");
    EXPECT_EQ (ChCenter::panText (-1e-6f), "+0%");
    EXPECT_EQ (ChCenter::panText (-0.006f), "-1%");

    // The position comes from the midwoofer row, else the woofer row, else the centre.
    ChCenter::PairResult rows[4] {};
    EXPECT_EQ (ChCenter::blendSourceRow (rows), -1);
    EXPECT_EQ (ChCenter::blendPan (rows), 0.0f);
    rows[0] = { -5.0f, 0.0f, true };
    rows[3] = { 0.0f, 0.35f, true };
    EXPECT_EQ (ChCenter::blendSourceRow (rows), 3);
    EXPECT_FLOAT_EQ (ChCenter::blendPan (rows), 0.5f);
    rows[2] = { 2.0f, 0.0f, true };
    EXPECT_EQ (ChCenter::blendSourceRow (rows), 2);
    EXPECT_FLOAT_EQ (ChCenter::blendPan (rows), -0.2f);
}

TEST (ChannelCenterTexts, NamesOutputsAndTheSequencesTexts)
{
    EXPECT_EQ (ChCenter::driverName (0), u8 ("트위터"));
    EXPECT_EQ (ChCenter::driverName (1), u8 ("미드레인지"));
    EXPECT_EQ (ChCenter::driverName (2), u8 ("미드우퍼"));
    EXPECT_EQ (ChCenter::driverName (3), u8 ("우퍼"));
    EXPECT_EQ (ChCenter::driverName (4), "");
    EXPECT_EQ (ChCenter::driverName (-1), "");

    EXPECT_EQ (ChCenter::mergeOutputs ({ { 2, 0 }, { 1, 0 }, { 3 } }), (std::vector<int> { 0, 1, 2, 3 }));
    EXPECT_EQ (ChCenter::mergeOutputs ({ {}, { 1 } }), (std::vector<int> { 1 }));

    EXPECT_EQ (ChCenter::Text::measuring (false, true), u8 ("왼쪽 측정 중..."));
    EXPECT_EQ (ChCenter::Text::measuring (false, false), u8 ("오른쪽 측정 중..."));
    EXPECT_EQ (ChCenter::Text::measuring (true, true), u8 ("서브 없이 측정 중..."));
    EXPECT_EQ (ChCenter::Text::measuring (true, false), u8 ("서브 포함 측정 중..."));
    EXPECT_EQ (ChCenter::Text::switching(), u8 ("전환 중..."));
    EXPECT_EQ (ChCenter::Text::failed(), u8 ("측정 실패 -- 다시 시도하세요"));

    // A pass is given up after its own 2.1 s and two more: 82 ticks of 50 ms at 48 kHz.
    EXPECT_EQ (ChCenter::passTimeoutTicks (28800, 48000.0, 50), 82);
}

TEST (ChannelCenterLayout, MetricsOfTheTallContent)
{
    const std::array<int, 22> expected { 900, 66, 130, 80, 112, 134, 212, 816, 228, 260, 310, 332, 400, 468, 536, 628, 658, 704, 794, 822, 190, 1044 };
    EXPECT_EQ (ChannelCenterPanel::layoutMetrics (900), expected);
    EXPECT_EQ (ChannelCenterPanel::layoutMetrics (300)[0], 300);
}

// A driver row's status reads under its track, right of the row's button and the next row's name,
// above the next row's track, on the smallest window's screen and the standard one: every text a
// row can show, the refusal without a device the longest of its own, fits the track's width at the
// label's font on one line, and the recorder's words about a device gone silent on two.
TEST (ChannelCenterLayout, EveryRowStatusFitsUnderItsTrack)
{
    const juce::Font font (14.0f);
    const juce::String texts[] { ChCenter::Text::measuring (false, true), ChCenter::Text::measuring (false, false),
                                 ChCenter::Text::switching(), ChCenter::Text::failed(), ChCenter::Text::timedOut (false),
                                 ChCenter::Text::needBothSides(),
                                 juce::String::fromUTF8 ("오디오 장치가 열려 있지 않습니다 — 장치 화면에서 오디오 장치를 고르세요.") };
    const auto silent = juce::String::fromUTF8 ("오디오 장치가 3초 동안 오디오 데이터를 보내지 않아 측정을 멈췄습니다 — 장치가 멈춘 것 같습니다. "
                                                "장치 연결을 확인하고 장치 화면에서 장치를 다시 고른 뒤 다시 측정하세요.");

    for (const int width : { 980 - 12, 1320 - 12 })   // the holder: the screen less the viewport's scroll bar
    {
        const juce::Rectangle<float> track { 232.0f, 400.0f, static_cast<float> (width - 364), 14.0f };
        const auto area = ChannelCenterPanel::rowStatusArea (track);
        EXPECT_GE (area.getY(), track.getBottom()) << width;
        EXPECT_LE (area.getBottom(), track.getY() + 68.0f) << width << ": the next row's track starts there";
        EXPECT_GE (area.getX(), 32.0f + 188.0f) << width << ": right of the button and the next row's name";

        for (const auto& text : texts)
            EXPECT_LE (font.getStringWidthFloat (text) + 4.0f, area.getWidth()) << width << ": " << text;

        juce::GlyphArrangement lines;
        lines.addJustifiedText (font, silent, 0.0f, 0.0f, area.getWidth() - 4.0f, juce::Justification::left);
        EXPECT_LE (lines.getBoundingBox (0, -1, true).getHeight(), 2.0f * font.getHeight() + 1.0f) << width;
        EXPECT_GE (area.getHeight(), 2.0f * font.getHeight()) << width;
    }
}
