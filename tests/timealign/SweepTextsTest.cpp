// The texts of the sweep measurement and the quality gauges' readings (timealign/sweep/SweepTexts),
// from the numbers alone: the exact Korean the screen shows, the number formats of its texts and
// the colour bands of the gauges at their edges.
#include "core/Utf8.h"
#include "shell/Palette.h"
#include "timealign/sweep/SweepTexts.h"

#include <gtest/gtest.h>

#include <limits>
#include <vector>

namespace
{
    // Written out as ARGB values, so a tone whose colour changes in Palette fails the gauge tests
    // below.
    constexpr juce::uint32 good = 0xff3ddc97;
    constexpr juce::uint32 caution = 0xffff9f43;
    constexpr juce::uint32 bad = 0xffff5d6c;

    // Eight bands at 40 dB, well above the 15 dB limit, so a row with these gets no noise text.
    const std::vector<float> quietBands (8, 40.0f);

    // The first value is the direction: 1 asks for a rise, while the -1 in the table below asks
    // for a lower level and adds nothing to the text.
    LevelAdvice raiseBy (float db) { return { 1, db }; }
}

TEST (SweepTexts, CompletionHint)
{
    const auto name = u8 ("프론트 좌측 트위터");
    const auto noisy = u8 (" 대역 소음 큼 (SNR ");
    const auto noisyEnd = u8 (" dB) — 평균 횟수를 늘리거나 공조·엔진을 끄세요");
    const auto low = u8 (" · 출력이 작습니다: 약 +");
    const auto lowEnd = u8 (" dB 올리세요");

    struct Case
    {
        const char* what;
        float delayMs;
        bool clipped;
        LevelAdvice advice;
        std::vector<float> bands;
        juce::String text;
    };

    // The bands go up in octaves from 63 Hz, so index 3 is 500 Hz, index 6 is 4 kHz and index 7 is
    // 8 kHz. The delay has two fixed decimals (2.345 reads 2.35), while the advice and the SNR
    // drop trailing zeros: 20.0 reads "20" and 7.0 reads "7".
    const Case cases[] = {
        { "plain", 2.345f, false, {}, quietBands, name + u8 (" 완료 (2.35 ms)") },
        { "a delay of -0.004 ms keeps its minus", -0.004f, false, {}, quietBands, name + u8 (" 완료 (-0.00 ms)") },
        { "a negative delay", -1.5f, false, {}, quietBands, name + u8 (" 완료 (-1.50 ms)") },
        { "with the advice, in the general format", 0.5f, false, raiseBy (11.3f), quietBands,
          name + u8 (" 완료 (0.50 ms)") + low + "11.3" + lowEnd },
        { "with the largest rise", 0.5f, false, raiseBy (20.0f), quietBands, name + u8 (" 완료 (0.50 ms)") + low + "20" + lowEnd },
        { "advice to lower the level is not shown", 0.5f, false, { -1, -6.0f }, quietBands, name + u8 (" 완료 (0.50 ms)") },
        { "the worst band, the first of equal lows", 1.0f, false, {}, { 30, 40, 12.5f, 9.25f, 9.25f, 20, 30, 40 },
          name + u8 (" 완료 (1.00 ms) · 500 Hz") + noisy + "9.25" + noisyEnd },
        { "the 63 Hz band, below zero", 1.0f, false, {}, { -3.5f, 40, 40, 40, 40, 40, 40, 14.0f },
          name + u8 (" 완료 (1.00 ms) · 63 Hz") + noisy + "-3.5" + noisyEnd },
        { "the 8 kHz band", 1.0f, false, {}, { 40, 40, 40, 40, 40, 40, 40, 14.99f },
          name + u8 (" 완료 (1.00 ms) · 8 kHz") + noisy + "14.99" + noisyEnd },
        { "a band at 15 dB is not noisy", 1.0f, false, {}, { 15, 15, 15, 15, 15, 15, 15, 15 }, name + u8 (" 완료 (1.00 ms)") },
        { "no bands", 1.0f, false, {}, {}, name + u8 (" 완료 (1.00 ms)") },
        { "both, the advice first", 3.0f, false, raiseBy (14.5f), { 40, 40, 40, 40, 40, 40, 7.0f, 40 },
          name + u8 (" 완료 (3.00 ms)") + low + "14.5" + lowEnd + u8 (" · 4 kHz") + noisy + "7" + noisyEnd },
        { "clipped: the overload alone", 3.0f, true, raiseBy (14.5f), { 40, 40, 40, 40, 40, 40, 7.0f, 40 },
          name + u8 (": 입력 과부하 — 마이크 게인이나 출력 볼륨을 낮추세요") },
    };

    for (const auto& c : cases)
        EXPECT_EQ (SweepTexts::completion (name, c.delayMs, c.clipped, c.advice, c.bands), c.text) << c.what;
}

TEST (SweepTexts, LoopbackLabelAndHintHaveThreeDecimals)
{
    const auto overload = u8 (" — 입력 과부하, 입력 게인을 낮추고 다시 보정하세요");

    struct Case { float latencyMs; bool clipped; juce::String label, hint; };
    // The clipped flag lengthens the label but not the hint, so both 5.3333 rows expect the same
    // hint. -2.0625 is exact in binary and therefore a true tie: it has to round away from zero to
    // -2.063, where half-to-even would give -2.062. A small negative latency keeps its minus even
    // when its digits are zeros.
    const Case cases[] = {
        { 5.3333f, false, u8 ("루프백 보정됨 · 5.333 ms"), u8 ("루프백 보정 완료: 5.333 ms") },
        { 5.3333f, true, u8 ("루프백 보정됨 · 5.333 ms") + overload, u8 ("루프백 보정 완료: 5.333 ms") },
        { 12.0f, false, u8 ("루프백 보정됨 · 12.000 ms"), u8 ("루프백 보정 완료: 12.000 ms") },
        { 0.0f, false, u8 ("루프백 보정됨 · 0.000 ms"), u8 ("루프백 보정 완료: 0.000 ms") },
        { -0.0004f, false, u8 ("루프백 보정됨 · -0.000 ms"), u8 ("루프백 보정 완료: -0.000 ms") },
        { -2.0625f, true, u8 ("루프백 보정됨 · -2.063 ms") + overload, u8 ("루프백 보정 완료: -2.063 ms") },
    };

    for (const auto& c : cases)
    {
        EXPECT_EQ (SweepTexts::loopbackLabel (c.latencyMs, c.clipped), c.label) << c.latencyMs;
        EXPECT_EQ (SweepTexts::loopbackDone (c.latencyMs), c.hint) << c.latencyMs;
    }

    // The label for a calibration held for other device settings is a text of its own.
    EXPECT_TRUE (SweepTexts::loopbackNotApplying().containsNonWhitespaceChars());
    // It must not open like the label of a calibration in use, or the two states would read alike.
    EXPECT_FALSE (SweepTexts::loopbackNotApplying().startsWith (u8 ("루프백 보정됨")));
}

TEST (SweepTexts, PassTexts)
{
    // The pass number is printed as given, counted from one, and the last pass (2 / 2) has no
    // wording of its own.
    EXPECT_EQ (SweepTexts::averagingPass (2, 4), u8 ("평균 측정 2 / 4"));
    EXPECT_EQ (SweepTexts::averagingPass (2, 2), u8 ("평균 측정 2 / 2"));
    EXPECT_EQ (SweepTexts::measuring ("fl_tw", false), u8 ("측정 중: fl_tw"));
    EXPECT_EQ (SweepTexts::measuring (u8 ("도어_미드_좌"), false), u8 ("측정 중: 도어_미드_좌"));
    // With the flag set the text leaves the channel id out, so the internal loopback id never
    // reaches the screen through it.
    EXPECT_EQ (SweepTexts::measuring ("__loopback_cal__", true), u8 ("루프백 보정 측정 중..."));
    EXPECT_EQ (SweepTexts::stopped(), u8 ("중지됨"));
    EXPECT_EQ (SweepTexts::sequenceCaptureIncomplete(), u8 ("녹음이 끝까지 되지 않아 연속 측정을 멈췄습니다. 장치 연결을 확인하세요."));
}

TEST (SweepTexts, SnrGaugeBands)
{
    struct Case { float snrDb; bool clipped; float fraction; const char* text; juce::uint32 colour; };
    // The arc is the SNR over 50, held to 0..1: 15.1 / 50 = 0.302, 87 stops at 1 and -20 at 0,
    // while the text keeps the real number. The colour follows the unrounded value, so 15.1 and
    // 15.0 both read "15 dB" in different colours. Clipping overrides the SNR altogether: full
    // arc, bad colour, a word in place of the number.
    const Case cases[] = {
        { 15.1f, false, 0.302f, "15 dB", good },
        { 15.0f, false, 0.3f, "15 dB", caution },      // good only above 15
        { 5.1f, false, 0.102f, "5 dB", caution },
        { 5.0f, false, 0.1f, "5 dB", bad },            // caution only above 5
        { 42.5f, false, 0.85f, "43 dB", good },        // halves away from zero
        { 87.0f, false, 1.0f, "87 dB", good },         // the arc ends at 50 dB
        { -20.0f, false, 0.0f, "-20 dB", bad },
        { 80.0f, true, 1.0f, "과부하", bad },
        { 3.0f, true, 1.0f, "과부하", bad },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << c.snrDb << " dB" << (c.clipped ? ", clipped" : ""));
        const auto reading = SweepTexts::snrGauge (c.snrDb, c.clipped);
        EXPECT_TRUE (reading.shown);
        // The fraction comes out of float arithmetic and gets a tolerance; text and colour have to
        // match exactly.
        EXPECT_NEAR (reading.fraction, c.fraction, 1.0e-6f);
        EXPECT_EQ (reading.text, u8 (c.text));
        // A reading carries a tone rather than a colour, so the comparison goes through Palette.
        EXPECT_EQ (Palette::colourOf (reading.tone).getARGB(), c.colour);
    }
}

TEST (SweepTexts, ClarityGaugeBands)
{
    struct Case { float clarity; float fraction; const char* text; juce::uint32 colour; };
    // The text is the fraction in whole percent, so 0.995 rounds up to 100% and 1.3 is cut to it.
    // NaN compares false with any bound and would slip through a plain clamp, so its row holds it
    // to the same reading as no clarity.
    const Case cases[] = {
        { 0.51f, 0.51f, "51%", good },
        { 0.5f, 0.5f, "50%", caution },               // good only above 0.5
        { 0.26f, 0.26f, "26%", caution },
        { 0.25f, 0.25f, "25%", bad },                 // the polarity is certain only above 0.25
        { 0.995f, 0.995f, "100%", good },
        { 1.3f, 1.0f, "100%", good },
        { -0.4f, 0.0f, "0%", bad },                   // negative counts as none
        { std::numeric_limits<float>::quiet_NaN(), 0.0f, "0%", bad },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << "clarity " << c.clarity);
        const auto reading = SweepTexts::clarityGauge (c.clarity);
        EXPECT_TRUE (reading.shown);
        EXPECT_NEAR (reading.fraction, c.fraction, 1.0e-6f);
        EXPECT_EQ (reading.text, u8 (c.text));
        EXPECT_EQ (Palette::colourOf (reading.tone).getARGB(), c.colour);
    }
}
