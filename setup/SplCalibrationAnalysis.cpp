#include "setup/SplCalibrationAnalysis.h"

#include "core/LevelText.h"
#include "core/RealFft.h"
#include "core/Utf8.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace SplCalibrationAnalysis
{
    namespace
    {
        constexpr double pi = 3.14159265358979323846;

        // Share of the energy in the third of an octave around the strongest frequency, from one
        // Hann-windowed spectrum of the whole window (its side lobes fall fast enough that a tone's
        // energy stays inside a third of an octave down to some tens of hertz).
        void measureBand (const float* samples, std::size_t n, double sampleRate, ToneCheck& check)
        {
            int order = 1;
            while ((std::size_t { 1 } << order) < n && order < 24)
                ++order;

            RealFft fft (order);
            const auto size = static_cast<std::size_t> (fft.getSize());
            const auto used = std::min (n, size);
            auto* in = fft.input();
            for (std::size_t i = 0; i < used; ++i)
            {
                const auto w = 0.5 - 0.5 * std::cos (2.0 * pi * static_cast<double> (i) / static_cast<double> (used - 1));
                in[i] = static_cast<float> (w * static_cast<double> (samples[n - used + i]));
            }
            std::fill (in + used, in + size, 0.0f);
            fft.perform();

            // One-sided power: every bin but DC and Nyquist stands for two.
            const auto bins = size / 2 + 1;
            std::vector<double> power (bins);
            const auto* out = fft.output();
            double total = 0.0;
            for (std::size_t k = 0; k < bins; ++k)
            {
                const auto re = static_cast<double> (out[2 * k]), im = static_cast<double> (out[2 * k + 1]);
                power[k] = (k == 0 || k == bins - 1 ? 1.0 : 2.0) * (re * re + im * im);
                total += power[k];
            }

            const auto binHz = sampleRate / static_cast<double> (size);
            auto peak = std::min (static_cast<std::size_t> (std::ceil (minToneHz / binHz)), bins - 1);
            for (auto k = peak + 1; k < bins; ++k)
                if (power[k] > power[peak])
                    peak = k;

            check.frequencyHz = static_cast<double> (peak) * binHz;

            // A third of an octave, but never narrower than the window's own main lobe (two bins of
            // the unpadded spectrum either side) and the first side lobes after it.
            const auto lobe = static_cast<std::size_t> (std::ceil (3.0 * static_cast<double> (size) / static_cast<double> (used)));
            const auto edge = std::pow (2.0, 1.0 / 6.0);
            auto low = static_cast<std::size_t> (std::ceil (check.frequencyHz / edge / binHz));
            auto high = static_cast<std::size_t> (std::floor (check.frequencyHz * edge / binHz));
            low = std::min (low, peak > lobe ? peak - lobe : std::size_t { 0 });
            high = std::min (std::max (high, peak + lobe), bins - 1);

            double band = 0.0;
            for (auto k = low; k <= high; ++k)
                band += power[k];

            const auto share = band / total;
            check.bandShare = std::isfinite (share) ? std::clamp (share, 0.0, 1.0) : 0.0;
        }

        // Loudest minus quietest slice, the slices counted back from the newest sample (a rest
        // shorter than a slice at the oldest end is left out).
        double levelSpreadDb (const float* samples, std::size_t n, std::size_t sliceLength)
        {
            double loudest = -1.0e9, quietest = 1.0e9;
            for (auto end = n; end >= sliceLength; end -= sliceLength)
            {
                double sum = 0.0;
                for (auto i = end - sliceLength; i < end; ++i)
                    sum += static_cast<double> (samples[i]) * static_cast<double> (samples[i]);
                // The floor keeps a silent slice a finite (huge) spread rather than infinity.
                const auto db = 10.0 * std::log10 (sum / static_cast<double> (sliceLength) + 1.0e-20);
                loudest = std::max (loudest, db);
                quietest = std::min (quietest, db);
            }
            return loudest - quietest;
        }
    }

    ToneCheck checkCalibratorTone (const float* samples, std::size_t numSamples, double sampleRate)
    {
        ToneCheck check;
        if (samples == nullptr || ! (sampleRate > 0.0))
            return check;

        const auto sliceLength = static_cast<std::size_t> (std::lround (toneSliceSeconds * sampleRate));
        if (sliceLength == 0 || numSamples < 2 * sliceLength)
            return check;

        measureBand (samples, numSamples, sampleRate, check);
        check.levelSpreadDb = levelSpreadDb (samples, numSamples, sliceLength);

        if (! (check.bandShare >= minToneShare))
            check.tone = Tone::none;
        else if (! (check.levelSpreadDb <= maxToneSpreadDb))
            check.tone = Tone::unsteady;
        else
            check.tone = Tone::steady;

        return check;
    }

    Result evaluate (const Measurement& m, float calibratorDbSpl)
    {
        Result result;
        if (m.tone)
            result.tone = *m.tone;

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
        else if (m.tone && m.tone->tone == Tone::none)
            result.outcome = Outcome::noCalibratorTone;
        else if (m.tone && m.tone->tone == Tone::unsteady)
            result.outcome = Outcome::calibratorUnsteady;
        else
        {
            // The float that would be stored is the one checked, so the limits hold exactly.
            result.offsetDb = calibratorDbSpl - m.inputRmsDb;
            result.outcome = result.offsetDb >= minOffsetDb && result.offsetDb <= maxOffsetDb
                                 ? Outcome::calibrated
                                 : Outcome::offsetOutOfRange;
        }

        return result;
    }

    juce::String statusText (const Result& result, float calibratorDbSpl)
    {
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

            case Outcome::noCalibratorTone:
                // Rounded down, so a share just short of the limit never reads as the limit itself.
                return u8 ("캘리브레이터 소리를 찾지 못했습니다 -- 입력 에너지의 ")
                       + juce::String (static_cast<int> (std::floor (result.tone.bandShare * 100.0)))
                       + u8 ("%만 한 주파수 대역(1/3 옥타브)에 있습니다 (")
                       + juce::String (juce::roundToInt (minToneShare * 100.0))
                       + u8 ("% 이상이어야 함). 캘리브레이터를 마이크에 끼우고 켠 뒤 보정하세요.");

            case Outcome::calibratorUnsteady:
                return u8 ("캘리브레이터 소리를 찾지 못했습니다 -- 입력 레벨이 측정하는 동안 ")
                       + LevelText::oneDecimal (result.tone.levelSpreadDb)
                       + u8 (" dB 흔들려 일정한 음이 아닙니다. 캘리브레이터를 마이크에 끼우고 "
                             "소리가 안정된 뒤 다시 보정하세요.");

            case Outcome::offsetOutOfRange:
                return u8 ("보정값 ") + LevelText::oneDecimal (static_cast<double> (result.offsetDb))
                       + u8 (" dB가 저장할 수 있는 범위(")
                       + LevelText::oneDecimal (static_cast<double> (minOffsetDb)) + " ~ " + LevelText::oneDecimal (static_cast<double> (maxOffsetDb))
                       + u8 (" dB)를 벗어나 보정하지 않았습니다 -- 캘리브레이터 음압과 "
                             "입력 게인을 확인하세요.");
        }

        return {};
    }
}
