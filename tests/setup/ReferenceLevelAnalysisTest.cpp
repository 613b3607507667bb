// What the reference-level screen advises, called directly: which advice wins when several apply,
// where the tolerances end, and the numbers in the texts. The screen showing them is tested in
// ReferenceLevelPanelTest.cpp.

#include "setup/ReferenceLevelAnalysis.h"
#include "tests/support/UiTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

// The suite compiles several test files as one: this file's own names stay in a namespace of its own.
namespace reference_level_analysis_test
{

using namespace ReferenceLevelAnalysis;
using testsupport::u8;

namespace
{
    // Builds a reading with the monitor on. The peak sits 3 dB above the RMS, as it does for a
    // sine, and only a test that checks the peak text replaces it.
    Input measured (float rmsDb, bool clipped = false)
    {
        Input input;
        input.measuring = true;
        input.rmsDb = rmsDb;
        input.peakDb = rmsDb + 3.0f;
        input.clipped = clipped;
        return input;
    }

    // Every ordered comparison with NaN is false, so a floor check written as "below the floor"
    // would let it through; the cases using it expect it to count as no signal.
    const float notANumber = std::numeric_limits<float>::quiet_NaN();
}

TEST (ReferenceLevelAnalysis, InputGainChecksInTheOrderAUserFixesThem)
{
    // This input is also clipped and 8 dB under the target, so the case passes only if the monitor
    // check comes before the others.
    Input off = measured (-26.0f, true);
    off.measuring = false;

    struct Case { const char* what; Input input; GainAdvice expected; };
    // Both limits are inclusive: -80 dBFS still counts as a signal, and -18 ± 1.5 dB gives -19.5
    // and -16.5 as still on target. These values are exact in float, so std::nextafter gives the
    // very next level outside the tolerance.
    const Case cases[] = {
        { "monitor off over everything", off, GainAdvice::monitorOff },
        { "no signal over clipping", measured (-80.5f, true), GainAdvice::noSignal },
        { "a level that is not a number", measured (notANumber), GainAdvice::noSignal },
        { "exactly the floor is a signal", measured (-80.0f), GainAdvice::raise },
        { "clipping over the target", measured (-18.0f, true), GainAdvice::clipping },
        { "on the target", measured (-18.0f), GainAdvice::onTarget },
        { "1.5 dB under", measured (-19.5f), GainAdvice::onTarget },
        { "1.5 dB over", measured (-16.5f), GainAdvice::onTarget },
        { "just more than 1.5 dB under", measured (std::nextafter (-19.5f, -100.0f)), GainAdvice::raise },
        { "just more than 1.5 dB over", measured (std::nextafter (-16.5f, 0.0f)), GainAdvice::lower },
    };

    for (const auto& c : cases)
        EXPECT_EQ (adviseInputGain (c.input, -18.0f), c.expected) << c.what;
}

TEST (ReferenceLevelAnalysis, InputGainTextsAndTones)
{
    struct Case { float rmsDb; bool clipped; const char* text; Tone tone; };
    // The figures are distances to the -18 dBFS target: -18 - (-26) = 8.0 dB up, and -4 - (-18) =
    // 14.0 dB down, written without a sign because the verb carries the direction. The clipped -10
    // dBFS is also 8 dB too loud, but its text gives no figure.
    const Case cases[] = {
        { -26.0f, false, "목표 입력 레벨이 되도록 입력 게인을 8.0 dB 올리세요.", Tone::warning },
        { -4.0f, false, "목표 입력 레벨이 되도록 입력 게인을 14.0 dB 낮추세요.", Tone::warning },
        { -19.5f, false, "입력 레벨이 목표에 맞습니다.", Tone::good },
        { -10.0f, true, "입력이 클리핑됩니다 -- 인터페이스 입력 게인을 낮추고 모니터를 다시 켜세요.", Tone::bad },
        { -90.0f, false, "쓸 수 있는 입력 신호가 없습니다 -- 마이크, 케이블, 팬텀 전원을 확인하세요.", Tone::warning },
    };

    for (const auto& c : cases)
    {
        const auto input = measured (c.rmsDb, c.clipped);
        // The advice comes from the rule itself, so each row checks the rule and its wording
        // together; the input and target go in again because the text works out the difference.
        const auto line = inputGainText (adviseInputGain (input, -18.0f), input, -18.0f);
        EXPECT_EQ (line.text, u8 (c.text));
        EXPECT_EQ (line.tone, c.tone) << c.text;
    }

    const auto off = inputGainText (GainAdvice::monitorOff, {}, -18.0f);
    EXPECT_TRUE (off.text.startsWith (u8 ("마이크 모니터를 켜고 기준 신호를 재생한 뒤,")));
    EXPECT_EQ (off.tone, Tone::quiet);
}

TEST (ReferenceLevelAnalysis, VolumeNeedsThePlayingReferenceACalibrationAndASignal)
{
    // Offset 100: an input of -26 dBFS is 74 dB SPL.
    const Calibration calibrated { true, 100.0f };

    struct Case { const char* what; bool playing; Calibration calibration; float rmsDb; float target; VolumeAdvice expected; };
    // The offset makes the measured level -26 + 100 = 74 dB SPL. Targets of 75 and 73 are 1 dB
    // away and still match, while 75.5 and 72.5 do not, a tighter tolerance than the input gain's
    // 1.5 dB. The no-signal row aims at 19 because -80.5 + 100 = 19.5 dB SPL would otherwise pass
    // as on target.
    const Case cases[] = {
        { "stopped over everything", false, {}, -90.0f, 85.0f, VolumeAdvice::referenceStopped },
        { "uncalibrated over no signal", true, {}, -90.0f, 85.0f, VolumeAdvice::uncalibrated },
        { "no signal, whatever the offset", true, calibrated, -80.5f, 19.0f, VolumeAdvice::noSignal },
        { "a level that is not a number", true, calibrated, notANumber, 85.0f, VolumeAdvice::noSignal },
        { "1 dB under the target", true, calibrated, -26.0f, 75.0f, VolumeAdvice::onTarget },
        { "1 dB over the target", true, calibrated, -26.0f, 73.0f, VolumeAdvice::onTarget },
        { "1.5 dB under", true, calibrated, -26.0f, 75.5f, VolumeAdvice::raise },
        { "1.5 dB over", true, calibrated, -26.0f, 72.5f, VolumeAdvice::lower },
    };

    for (const auto& c : cases)
        EXPECT_EQ (adviseVolume (c.playing, measured (c.rmsDb), c.calibration, c.target), c.expected) << c.what;

    const auto input = measured (-26.0f);
    // The advised step is 85 - 74 = 11.0 dB. The playback level of -20 dBFS is only shown and
    // plays no part in it.
    const auto raise = volumeText (VolumeAdvice::raise, -20.0, input, calibrated, 85.0f);
    EXPECT_EQ (raise.text, u8 ("재생 레벨 -20.0 dBFS   ->   측정 74.0 dB SPL\n헤드유닛 볼륨을 11.0 dB 올리세요."));
    EXPECT_EQ (raise.tone, Tone::accent);
    const auto uncalibrated = volumeText (VolumeAdvice::uncalibrated, -8.5, input, {}, 85.0f);
    EXPECT_EQ (uncalibrated.text, u8 ("핑크노이즈 재생 중: -8.5 dBFS.\n마이크가 보정되지 않았습니다 -- 목표 SPL과 비교하려면 오른쪽에서 보정하세요."));
    EXPECT_EQ (uncalibrated.tone, Tone::warning);
}

TEST (ReferenceLevelAnalysis, InputReadoutAddsTheSplOnceCalibratedAndMarksAClip)
{
    // -26.04 is shown as -26.0, and with the offset 120 the sum 93.96 is shown as 94.0.
    Input input = measured (-26.04f);
    // -23.25 is exact in binary, a true tie at one decimal, and the expected -23.3 fixes rounding
    // away from zero.
    input.peakDb = -23.25f;

    struct Case { Calibration calibration; bool clipped; const char* text; Tone tone; };
    const Case cases[] = {
        { {}, false, "입력: -26.0 dBFS    피크 -23.3 dBFS", Tone::accent },
        { { true, 120.0f }, false, "입력: -26.0 dBFS    피크 -23.3 dBFS    =  94.0 dB SPL", Tone::accent },
        { { true, 120.0f }, true, "입력: -26.0 dBFS    피크 -23.3 dBFS    =  94.0 dB SPL    클리핑", Tone::bad },
    };

    for (const auto& c : cases)
    {
        input.clipped = c.clipped;
        const auto line = inputLevel (input, c.calibration);
        EXPECT_EQ (line.text, u8 (c.text));
        EXPECT_EQ (line.tone, c.tone) << c.text;
    }

    // The last case left the clip flag set, so this also shows that a switched-off monitor hides
    // the level, the SPL and the clip mark alike.
    input.measuring = false;
    EXPECT_EQ (inputLevel (input, { true, 120.0f }).text, u8 ("입력: -- dBFS   (모니터 꺼짐)"));
}

TEST (ReferenceLevelAnalysis, ReferenceGainWarningAndCalibratorChoice)
{
    // The pink generator at gain 1 reads pinkRmsDb; the gain moves it to the output reference.
    EXPECT_FLOAT_EQ (referenceGain (-15.0, -15.0f), 1.0f);
    // The gain is the difference in dB turned into a factor: -21 - (-15) = -6 dB, about 0.501.
    EXPECT_FLOAT_EQ (referenceGain (-21.0, -15.0f), static_cast<float> (std::pow (10.0, -6.0 / 20.0)));
    // -40 - 59.5 = -99.5 dB still gives a tiny gain, whereas the next line's -100 dB must give
    // exactly zero, not 0.00001.
    EXPECT_FLOAT_EQ (referenceGain (-40.0, 59.5f), static_cast<float> (std::pow (10.0, -99.5 / 20.0)));
    EXPECT_EQ (referenceGain (-40.0, 60.0f), 0.0f);

    // The limit itself, -12 dBFS, does not warn yet.
    EXPECT_FALSE (peakMayClip (-12.0));
    EXPECT_TRUE (peakMayClip (-11.5));

    struct Case { double level; int item; };
    // Items 1 and 2 are the 94 and 114 dB calibrators and 3 is direct entry. A level 0.005 dB off
    // still selects its calibrator; 0.02 dB off does not.
    const Case cases[] = {
        { 94.0, 1 }, { 94.005, 1 }, { 93.995, 1 }, { 94.02, 3 }, { 114.0, 2 }, { 113.995, 2 }, { 100.0, 3 }, { 50.0, 3 },
    };
    for (const auto& c : cases)
        EXPECT_EQ (calibratorItem (c.level), c.item) << c.level;
}

TEST (ReferenceLevelAnalysis, CorrectionFileLineWithAndWithoutSensitivity)
{
    CorrectionFile file;
    EXPECT_EQ (correctionFileInfo (file).text, u8 ("없음 -- 마이크 자체의 주파수 특성이 측정값에 그대로 섞입니다."));
    EXPECT_EQ (correctionFileInfo (file).tone, Tone::quiet);

    file.loaded = true;
    file.fileName = "mic.txt";
    // The range arrives as finished text and is inserted unchanged after the file name.
    file.rangeText = u8 ("20 Hz ~ 20 kHz  ·  5점");
    EXPECT_EQ (correctionFileInfo (file).text, u8 ("mic.txt   20 Hz ~ 20 kHz  ·  5점"));
    EXPECT_EQ (correctionFileInfo (file).tone, Tone::good);

    // The sensitivity appears only once this flag is set, with three decimals: -0.0625 is another
    // exact tie and becomes -0.063.
    file.hasSensitivity = true;
    file.sensitivityDb = -0.0625f;
    EXPECT_EQ (correctionFileInfo (file).text, u8 ("mic.txt   20 Hz ~ 20 kHz  ·  5점  ·  감도 -0.063 dB"));
}

} // namespace reference_level_analysis_test
