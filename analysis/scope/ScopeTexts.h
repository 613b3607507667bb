#pragma once

#include <juce_core/juce_core.h>

#include <array>
#include <vector>

// What the oscilloscope screen shows as text and the numbers behind it, made from the values alone
// so that they can be checked without a screen.
namespace ScopeTexts
{
    // The time bases, index 0..9 (ms per division), and the selector's item texts: "100 us/div",
    // "500 us/div", "1 ms/div" .. "200 ms/div".
    constexpr std::array<float, 10> msPerDivValues { 0.1f, 0.5f, 1.0f, 2.0f, 5.0f, 10.0f, 20.0f, 50.0f, 100.0f, 200.0f };
    constexpr int defaultTimeIndex = 5;
    juce::String timeBaseText (int index);

    // The volts-per-division choices, item numbers 1..6, and their texts "0.05 V" .. "2.00 V".
    constexpr std::array<float, 6> voltsPerDivValues { 0.05f, 0.1f, 0.2f, 0.5f, 1.0f, 2.0f };
    juce::String voltsPerDivText (int item);

    // The frequency label, as every frequency reads: "440 Hz", "1 kHz", "1.05 kHz".
    juce::String frequencyText (float hz);

    // The generator's waveforms (index 0..9) and the trigger modes (AUTO, NORMAL, SINGLE).
    juce::StringArray waveformNames();
    juce::StringArray triggerModeNames();

    // The Start button ("시작", "중지" while running) and the generator toggle ("발생기: 켬"/"발생기: 끔").
    juce::String startButtonText (bool running);
    juce::String generatorButtonText (bool on);

    // The CH1 measurements of one window: peak-to-peak and RMS, in volts (1.0 full scale = 1 V).
    struct Measurement
    {
        float vpp = 0.0f;
        float rms = 0.0f;
    };
    Measurement measure (const std::vector<float>& window);

    // "CH1: Vpp=1.000  RMS=0.354  10.0ms/div".
    juce::String readout (const Measurement& ch1, float msPerDiv);

    // The volt scale at the plot's left: the division values i × voltsPerDiv (i = -4..4, bottom to
    // top) with two decimals, each at the height where CH1's trace draws the value plus its offset,
    // kept when it lies within the plot (top <= y <= top + height).
    struct ScaleLabel
    {
        juce::String text;
        float y = 0.0f;
    };
    std::vector<ScaleLabel> voltScaleLabels (float voltsPerDiv, float offset, int top, int height);
}
