#pragma once

#include "core/LogSweep.h"
#include "core/Tone.h"

#include <juce_core/juce_core.h>

#include <vector>

// The texts of the sweep measurement (hint line, loopback label) and the quality gauges' readings,
// made from the numbers alone so that they can be checked without a screen.
namespace SweepTexts
{
    // "측정 중: <channel name>", or "루프백 보정 측정 중..." for the loopback calibration.
    juce::String measuring (const juce::String& channelId, bool loopback);

    // "평균 측정 <next> / <passes>".
    juce::String averagingPass (int nextPass, int passes);

    // "<name> 완료 (<delay, 2 decimals> ms)" with the level advice (direction +1 only) and the worst
    // band below 15 dB appended; or, for an overloaded capture, "<name>: 입력 과부하 — …".
    juce::String completion (const juce::String& name, float delayMs, bool clipped,
                             const LevelAdvice& advice, const std::vector<float>& bandSnrDb);

    // A take that carries no signal to measure (SweepAnalysis::hasUsableSignal): nothing of it is
    // kept. "<name>: 신호가 잡히지 않았습니다 (SNR <rounded> dB) — …", or for the loopback
    // calibration "루프백 보정: 신호가 …".
    juce::String noUsableSignal (const juce::String& name, float snrDb, bool loopback);

    // "루프백 보정 완료: <latency, 3 decimals> ms".
    juce::String loopbackDone (float latencyMs);

    // The loopback label: "루프백 보정됨 · <latency, 3 decimals> ms" (with the overload warning
    // when the calibration overloaded), or the text for a calibration that no longer applies to
    // the device in use.
    juce::String loopbackLabel (float latencyMs, bool clipped);
    juce::String loopbackNotApplying();

    // "중지됨", and the sequence's stop after a recording that did not complete.
    juce::String stopped();
    juce::String sequenceCaptureIncomplete();

    // One quality gauge: cleared ("-"), or a fraction 0..1 with its text and tone.
    struct GaugeReading
    {
        bool shown = false;
        float fraction = 0.0f;
        juce::String text;
        Tone tone = Tone::quiet;
    };

    // "신호 대 소음": "과부하", bad, when clipped, else the SNR over 50 dB, "<rounded> dB".
    GaugeReading snrGauge (float snrDb, bool clipped);

    // "피크 선명도 (극성 판정)": the clarity as a rounded percentage.
    GaugeReading clarityGauge (float clarity);
}
