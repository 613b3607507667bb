/*
 * Turns one snapshot of the input into a calibration offset or a reason for refusing it, then
 * words that outcome for the user. Both functions are stateless and store nothing, so applying the
 * offset is left to the caller. The calibrator level is not kept in Result, so statusText needs
 * the same value that evaluate was given.
 */
#include "setup/SplCalibration.h"

#include "core/Utf8.h"
#include "setup/LevelText.h"

#include <cmath>

namespace SplCalibration
{
    Result evaluate (const Measurement& m, float calibratorDbSpl)
    {
        Result result;

        // The first failing check decides, and offsetDb then stays 0. The level test is written as
        // a negated >= so that a NaN level, which fails every comparison, is refused as too low.
        if (m.referencePlaying)
            result.outcome = Outcome::referencePlaying;
        else if (! m.callbackActive)
            result.outcome = Outcome::monitorOff;
        else if (! m.inputArriving)
            result.outcome = Outcome::noInput;
        else if (! m.windowFull)
            result.outcome = Outcome::stillMeasuring;
        else if (! (m.inputRmsDb >= inputFloorDb))
            result.outcome = Outcome::inputTooLow;
        else
        {
            // The float that would be stored is the one checked, so the limits hold exactly.
            result.offsetDb = calibratorDbSpl - m.inputRmsDb;
            // Both limits are inclusive. A 94 dB calibrator read at -30 dBFS gives 124 and passes;
            // 130 dB read at -75 gives 205 and is refused.
            result.outcome = result.offsetDb >= minOffsetDb && result.offsetDb <= maxOffsetDb
                                 ? Outcome::calibrated
                                 : Outcome::offsetOutOfRange;
        }

        return result;
    }

    juce::String statusText (const Result& result, float calibratorDbSpl)
    {
        // Without a default, compilers that warn about unhandled enum values can point out an
        // Outcome that has no text.
        switch (result.outcome)
        {
            case Outcome::calibrated:
                return u8 ("마이크를 ") + LevelText::oneDecimal (static_cast<double> (calibratorDbSpl))
                       + u8 (" dB SPL 기준으로 보정했습니다.");

            case Outcome::referencePlaying:
                return u8 ("기준 신호가 재생 중이라 보정할 수 없습니다 -- 기준 신호를 멈추고 "
                                               "마이크에 캘리브레이터 소리만 들리게 한 뒤 보정하세요.");

            case Outcome::monitorOff:
                return u8 ("보정 전에 마이크 모니터를 켜세요.");

            case Outcome::noInput:
                return u8 ("마이크 입력이 들어오지 않아 보정할 수 없습니다 -- 장치 화면에서 "
                                               "오디오 장치와 마이크 입력 채널을 확인하세요.");

            case Outcome::stillMeasuring:
                return u8 ("입력을 아직 측정하는 중입니다 -- 잠시 뒤 다시 보정하세요.");

            case Outcome::inputTooLow:
                return u8 ("입력이 너무 작아 보정할 수 없습니다 -- 마이크와 게인을 확인하세요.");

            case Outcome::offsetOutOfRange:
                // Shows the refused offset beside the limits, which come from the same constants
                // evaluate tests.
                return u8 ("보정값 ") + LevelText::oneDecimal (static_cast<double> (result.offsetDb))
                       + u8 (" dB가 저장할 수 있는 범위(")
                       + LevelText::oneDecimal (static_cast<double> (minOffsetDb)) + " ~ " + LevelText::oneDecimal (static_cast<double> (maxOffsetDb))
                       + u8 (" dB)를 벗어나 보정하지 않았습니다 -- 캘리브레이터 음압과 "
                                                 "입력 게인을 확인하세요.");
        }

        return {};
    }
}
