/*
 * Turns a snapshot of input, device and calibration values into advice codes and coloured lines of
 * Korean text. Advice takes two steps: an advise function tests conditions in a fixed order and
 * returns the first that holds, then a text function words that result. Both steps need the same
 * input and target, or the printed distance will not match the advice. The other functions work
 * out the reference gain, the calibrator choice and the status lines. Nothing is kept between
 * calls.
 */
#include "setup/ReferenceLevelAnalysis.h"

#include "core/AudioEngine.h"
#include "core/LevelText.h"
#include "core/Utf8.h"
#include "setup/SplCalibrationAnalysis.h"

#include <cmath>

namespace ReferenceLevelAnalysis
{
    namespace
    {
        juce::String db1 (double value) { return LevelText::oneDecimal (value); }
        juce::String db1 (float value) { return LevelText::oneDecimal (static_cast<double> (value)); }

        // Written as "not at or above" so that a level that is not a number counts as no signal.
        bool belowFloor (float rmsDb) { return ! (rmsDb >= SplCalibrationAnalysis::inputFloorDb); }

        // Meant for a device that is not running: whatever is not stopped gets the "not open"
        // sentence. The full stop is left off because the callers add it.
        juce::String deviceText (Device device)
        {
            return device == Device::stopped ? AudioEngine::deviceStoppedText()
                                             : u8 ("오디오 장치가 열려 있지 않습니다 -- 장치 화면에서 오디오 장치를 고르세요");
        }
    }

    juce::String startRefusal (Device device)
    {
        return device == Device::running ? juce::String() : deviceText (device) + ".";
    }

    Line inputLevel (const Input& input, const Calibration& calibration)
    {
        if (! input.measuring)
            return { u8 ("입력: -- dBFS   (모니터 꺼짐)"), Tone::quiet };

        // measuring is already known to be true here, so a missing reading can only mean the
        // device, and the two texts cover stopped and none.
        if (! input.hasReading())
            return { u8 (input.device == Device::stopped ? "입력: -- dBFS   (장치 멈춤)" : "입력: -- dBFS   (장치 없음)"),
                     Tone::warning };

        auto text = u8 ("입력: ") + db1 (input.rmsDb) + u8 (" dBFS    피크 ") + db1 (input.peakDb) + " dBFS";

        // The offset is added to the RMS only, not to the peak: -26 dBFS with an offset of 120
        // reads 94 dB SPL.
        if (calibration.calibrated)
            text << "    =  " << db1 (input.rmsDb + calibration.offsetDb) << " dB SPL";

        if (input.clipped)
            text << u8 ("    클리핑");

        return { text, input.clipped ? Tone::bad : Tone::accent };
    }

    //==============================================================================================
    GainAdvice adviseInputGain (const Input& input, float targetDb)
    {
        if (! input.measuring)
            return GainAdvice::monitorOff;
        if (! input.hasReading())
            return GainAdvice::noDevice;
        // Comes ahead of the clipping test, so a clip flag still held from earlier does not hide
        // an input that has gone silent. It also stops a level that is not a number from reaching
        // the comparisons below, where it would end up as "lower".
        if (belowFloor (input.rmsDb))
            return GainAdvice::noSignal;
        if (input.clipped)
            return GainAdvice::clipping;
        // The limit itself counts as on target: for a target of -18, levels from -19.5 to -16.5
        // need no change, while -25 gives raise.
        if (std::abs (targetDb - input.rmsDb) <= gainToleranceDb)
            return GainAdvice::onTarget;
        return targetDb > input.rmsDb ? GainAdvice::raise : GainAdvice::lower;
    }

    Line inputGainText (GainAdvice advice, const Input& input, float targetDb)
    {
        // Each enumerator has its case and there is no default, so the compiler can warn when a
        // new one is added without a text. The empty line at the end serves only a value outside
        // the enum.
        switch (advice)
        {
            case GainAdvice::monitorOff:
                return { u8 ("마이크 모니터를 켜고 기준 신호를 재생한 뒤, 입력 레벨이 위 목표에 닿을 때까지 오디오 인터페이스의 "
                             "입력 게인을 조절하세요. 그래야 피크에 여유를 남기면서 작은 소리가 변환기 잡음에 묻히지 않습니다."),
                         Tone::quiet };

            case GainAdvice::noDevice:
                return { deviceText (input.device) + ".", Tone::warning };

            case GainAdvice::noSignal:
                return { u8 ("쓸 수 있는 입력 신호가 없습니다 -- 마이크, 케이블, 팬텀 전원을 확인하세요."), Tone::warning };

            case GainAdvice::clipping:
                return { u8 ("입력이 클리핑됩니다 -- 인터페이스 입력 게인을 낮추고 모니터를 다시 켜세요."), Tone::bad };

            case GainAdvice::onTarget:
                return { u8 ("입력 레벨이 목표에 맞습니다."), Tone::good };

            // The direction is in the wording, so the distance is printed without a sign: target
            // -18 and level -25 give 7.0 dB to raise.
            case GainAdvice::raise:
            case GainAdvice::lower:
                return { u8 ("목표 입력 레벨이 되도록 입력 게인을 ") + db1 (std::abs (targetDb - input.rmsDb))
                             + u8 (advice == GainAdvice::raise ? " dB 올리세요." : " dB 낮추세요."),
                         Tone::warning };
        }

        return {};
    }

    //==============================================================================================
    VolumeAdvice adviseVolume (bool referencePlaying, const Input& input, const Calibration& calibration, float targetSpl)
    {
        // A reference that is not playing is reported as stopped whether or not it has ever
        // played; referenceNotPlayed is not returned here and has to be chosen by the caller.
        if (! referencePlaying)
            return VolumeAdvice::referenceStopped;
        // Checks the device alone, not Input::hasReading(), so the caller must see to it that the
        // input is being measured while the reference plays.
        if (input.device != Device::running)
            return VolumeAdvice::noDevice;
        if (! calibration.calibrated)
            return VolumeAdvice::uncalibrated;
        if (belowFloor (input.rmsDb))
            return VolumeAdvice::noSignal;

        // For example -30 dBFS with an offset of 110 is 80 dB SPL; against a target of 85 that is
        // 5 dB short, so raise. Results from 84 to 86 would be on target.
        const auto measured = input.rmsDb + calibration.offsetDb;

        if (std::abs (targetSpl - measured) <= volumeToleranceDb)
            return VolumeAdvice::onTarget;
        return targetSpl > measured ? VolumeAdvice::raise : VolumeAdvice::lower;
    }

    Line volumeText (VolumeAdvice advice, double outputRefDb, const Input& input, const Calibration& calibration,
                     float targetSpl)
    {
        if (advice == VolumeAdvice::referenceNotPlayed)
            return { u8 ("기준 신호를 재생하면 측정 SPL이 여기에 나옵니다."), Tone::quiet };

        if (advice == VolumeAdvice::referenceStopped)
            return { u8 ("기준 신호를 멈췄습니다."), Tone::quiet };

        if (advice == VolumeAdvice::noDevice)
            return { u8 ("재생 레벨 ") + db1 (outputRefDb) + u8 (" dBFS   ->   측정 -- dB SPL\n") + deviceText (input.device) + ".",
                     Tone::warning };

        if (advice == VolumeAdvice::uncalibrated)
            return { u8 ("핑크노이즈 재생 중: ") + db1 (outputRefDb)
                         + u8 (" dBFS.\n마이크가 보정되지 않았습니다 -- 목표 SPL과 비교하려면 오른쪽에서 보정하세요."),
                     Tone::warning };

        // The cases without a usable SPL value have returned above. Without a calibration the
        // offset would be 0 and the sum a plain dBFS number passed off as dB SPL.
        const auto measured = input.rmsDb + calibration.offsetDb;
        auto text = u8 ("재생 레벨 ") + db1 (outputRefDb) + u8 (" dBFS   ->   측정 ") + db1 (measured) + " dB SPL\n";

        if (advice == VolumeAdvice::noSignal)
            return { text + u8 ("마이크에 신호가 없습니다 -- 앰프가 켜져 있고 마이크가 청취 위치에 있는지 확인하세요."),
                     Tone::warning };

        if (advice == VolumeAdvice::onTarget)
            return { text + u8 ("목표에 맞습니다 -- 지금 헤드유닛 볼륨 위치를 기록해 두세요."), Tone::good };

        return { text + u8 ("헤드유닛 볼륨을 ") + db1 (std::abs (targetSpl - measured))
                     + u8 (advice == VolumeAdvice::raise ? " dB 올리세요." : " dB 낮추세요."),
                 Tone::accent };
    }

    //==============================================================================================
    float referenceGain (double outputRefDb, float pinkRmsDb)
    {
        // The generator's own level is taken off first: to play at -20 dBFS from a generator at
        // -14, d is -6 and the gain about 0.5. A difference that is not a number fails the
        // comparison and gives silence too.
        const auto d = outputRefDb - static_cast<double> (pinkRmsDb);
        return d > -100.0 ? static_cast<float> (std::pow (10.0, d / 20.0)) : 0.0f;
    }

    // At -20 dBFS the peaks reach about -8 and fit; at -10 they would reach about +2, past full
    // scale.
    bool peakMayClip (double outputRefDb) { return outputRefDb > -12.0; }

    int calibratorItem (double calibratorDbSpl)
    {
        if (std::abs (calibratorDbSpl - 94.0) <= 0.01)
            return 1;
        if (std::abs (calibratorDbSpl - 114.0) <= 0.01)
            return 2;
        return 3;
    }

    Line calibrationStatus (const Calibration& calibration)
    {
        if (! calibration.calibrated)
            return { u8 ("보정 안 됨 -- SPL 값이 dBFS 원값으로 표시됩니다."), Tone::quiet };

        // A negative offset carries its own minus.
        const auto offset = db1 (calibration.offsetDb);
        // Since dB SPL is dBFS plus the offset, the level at 0 dBFS is the offset itself, so the
        // same number appears twice: +120.5 dB, then 120.5 dB SPL.
        return { u8 ("보정됨:   오프셋 ") + (calibration.offsetDb > 0.0f ? "+" : "") + offset + u8 (" dB      0 dBFS = ")
                     + offset + " dB SPL",
                 Tone::good };
    }

    Line correctionFileInfo (const CorrectionFile& file)
    {
        // The other fields are read only once loaded is set, so a caller without a file can leave
        // them at their defaults.
        if (! file.loaded)
            return { u8 ("없음 -- 마이크 자체의 주파수 특성이 측정값에 그대로 섞입니다."), Tone::quiet };

        auto text = file.fileName + "   " + file.rangeText;

        if (file.hasSensitivity)
            text << u8 ("  ·  감도 ") << LevelText::fixed (static_cast<double> (file.sensitivityDb), 3) << " dB";

        return { text, Tone::good };
    }
}
