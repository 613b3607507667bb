/*
 * Turns the numbers of a sweep measurement into the Korean lines the user reads and into the
 * readings of two quality gauges. Nothing is kept between calls: a result depends on the arguments
 * and on fixed limits alone. Clipping outranks the other figures in completion and snrGauge, which
 * return early on it, while loopbackLabel still shows the latency and adds a warning. The limits
 * for noise and clarity come from SweepAnalysis and SweepStore, so a change there also moves the
 * wording and the gauge tones here.
 */
#include "timealign/sweep/SweepTexts.h"

#include "core/LevelText.h"
#include "core/Utf8.h"
#include "timealign/sweep/SweepAnalysis.h"
#include "timealign/sweep/SweepStore.h"

#include <algorithm>
#include <cmath>

namespace
{
    // Times and latencies keep the sign of a value that rounds to zero: "-0.00 ms" still says the
    // sound arrived before the reference.
    juce::String fixedKeepingSign (float value, int decimals)
    {
        return LevelText::fixed (static_cast<double> (value), decimals, LevelText::NegativeZero::keepMinus);
    }

    juce::String general (float value)
    {
        return LevelText::general (static_cast<double> (value));
    }
}

namespace SweepTexts
{
    juce::String measuring (const juce::String& channelId, bool loopback)
    {
        // The + binds tighter than the conditional, so the channel name joins the second text
        // alone and a loopback run ignores it.
        return loopback ? u8 ("루프백 보정 측정 중...") : u8 ("측정 중: ") + channelId;
    }

    juce::String averagingPass (int nextPass, int passes)
    {
        return u8 ("평균 측정 ") + juce::String (nextPass) + " / " + juce::String (passes);
    }

    juce::String completion (const juce::String& name, float delayMs, bool clipped,
                             const LevelAdvice& advice, const std::vector<float>& bandSnrDb)
    {
        if (clipped)
            return name + ": " + u8 ("입력 과부하 — 마이크 게인이나 출력 볼륨을 낮추세요");

        auto text = name + u8 (" 완료 (") + fixedKeepingSign (delayMs, 2) + " ms)";

        if (advice.direction > 0)
            text << u8 (" · 출력이 작습니다: 약 +") << general (advice.changeDb) << u8 (" dB 올리세요");

        // The first of equal lows names the band; a value that is not a number is never below.
        const auto bands = std::min (bandSnrDb.size(), snrBandCentres.size());
        // An index equal to bands means that no noisy band has been found yet, and the loop tests
        // for it before it reads the current worst. With a limit of 15 dB and SNRs of 20, 12, 9
        // and 9 the index goes from 4 to 1 to 2 and stays there.
        std::size_t worst = bands;

        for (std::size_t b = 0; b < bands; ++b)
            if (bandSnrDb[b] < SweepAnalysis::noisyBandSnrDb && (worst == bands || bandSnrDb[b] < bandSnrDb[worst]))
                worst = b;

        if (worst < bands)
            text << u8 (" · ") << LevelText::hertz (snrBandCentres[worst]) << u8 (" 대역 소음 큼 (SNR ")
                 << general (bandSnrDb[worst]) << u8 (" dB) — 평균 횟수를 늘리거나 공조·엔진을 끄세요");

        return text;
    }

    juce::String noUsableSignal (const juce::String& name, float snrDb, bool loopback)
    {
        const auto snr = u8 ("신호가 잡히지 않았습니다 (SNR ") + LevelText::fixed (static_cast<double> (snrDb), 0) + " dB)";

        if (loopback)
            return u8 ("루프백 보정: ") + snr + u8 (" — 출력과 입력을 케이블로 잇고 다시 보정하세요. 이전 보정을 그대로 둡니다.");

        return name + ": " + snr + u8 (" — 스피커 연결과 출력 배정, 볼륨을 확인하고 다시 측정하세요. 이전 결과를 그대로 둡니다.");
    }

    juce::String loopbackDone (float latencyMs)
    {
        return u8 ("루프백 보정 완료: ") + fixedKeepingSign (latencyMs, 3) + " ms";
    }

    juce::String loopbackLabel (float latencyMs, bool clipped)
    {
        auto text = u8 ("루프백 보정됨 · ") + fixedKeepingSign (latencyMs, 3) + " ms";

        if (clipped)
            text << u8 (" — 입력 과부하, 입력 게인을 낮추고 다시 보정하세요");

        return text;
    }

    juce::String loopbackNotApplying()
    {
        return u8 ("루프백 보정이 지금 장치 설정과 맞지 않아 장치가 알리는 지연을 씁니다 — 다시 보정하세요");
    }

    juce::String stopped()
    {
        return u8 ("중지됨");
    }

    juce::String sequenceCaptureIncomplete()
    {
        return u8 ("녹음이 끝까지 되지 않아 연속 측정을 멈췄습니다. 장치 연결을 확인하세요.");
    }

    GaugeReading snrGauge (float snrDb, bool clipped)
    {
        if (clipped)
            return { true, 1.0f, u8 ("과부하"), Tone::bad };

        GaugeReading reading;
        reading.shown = true;
        // A full gauge is 50 dB, so 20 dB gives 0.4 and 60 dB stays at 1. The finite test is
        // needed because clamping does not turn a NaN into a number within the range.
        reading.fraction = std::isfinite (snrDb) ? std::clamp (snrDb / 50.0f, 0.0f, 1.0f) : 0.0f;
        reading.text = LevelText::fixed (static_cast<double> (snrDb), 0) + " dB";
        // Both comparisons are strict and false for a NaN, so an SNR exactly on a limit takes the
        // lower grade and a NaN ends as bad.
        reading.tone = snrDb > SweepAnalysis::noisyBandSnrDb ? Tone::good : snrDb > SweepAnalysis::badSnrDb ? Tone::warning : Tone::bad;
        return reading;
    }

    GaugeReading clarityGauge (float clarity)
    {
        // A clarity below 0, or not a number, counts as none at all.
        const float c = clarity > 0.0f ? std::min (clarity, 1.0f) : 0.0f;

        GaugeReading reading;
        reading.shown = true;
        reading.fraction = c;
        reading.text = LevelText::fixed (static_cast<double> (c) * 100.0, 0) + "%";
        reading.tone = c > 0.5f ? Tone::good : c > SweepStore::certainClarity ? Tone::warning : Tone::bad;
        return reading;
    }
}
