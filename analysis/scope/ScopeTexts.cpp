/*
 * Builds the oscilloscope's labels and readout from plain values, keeping no state between calls.
 * Lookups by number give an empty string when out of range; time bases count from 0 but
 * volts-per-division items from 1. measure reduces a window to the two figures that readout
 * formats, while voltScaleLabels pairs each text with a pixel height.
 */
#include "analysis/scope/ScopeTexts.h"

#include "core/LevelText.h"
#include "core/Utf8.h"

#include <algorithm>
#include <cmath>

namespace ScopeTexts
{
    juce::String timeBaseText (int index)
    {
        if (index < 0 || index >= static_cast<int> (msPerDivValues.size()))
            return {};

        const auto ms = msPerDivValues[static_cast<size_t> (index)];
        // Bases under a millisecond are shown in microseconds, 0.1 becoming "100 us/div"; rounding
        // absorbs any float error in the product.
        if (ms < 1.0f)
            return juce::String (juce::roundToInt (ms * 1000.0f)) + " us/div";

        return juce::String (juce::roundToInt (ms)) + " ms/div";
    }

    juce::String voltsPerDivText (int item)
    {
        if (item < 1 || item > static_cast<int> (voltsPerDivValues.size()))
            return {};

        return LevelText::fixed (static_cast<double> (voltsPerDivValues[static_cast<size_t> (item - 1)]), 2) + " V";
    }

    juce::String frequencyText (float hz)
    {
        return LevelText::hertz (static_cast<double> (hz));
    }

    juce::StringArray waveformNames()
    {
        juce::StringArray names;
        // The order must match ScopeGenerator::Waveform, as a name's position is its waveform
        // index.
        for (auto* name : { "사인파", "사각파", "삼각파", "톱니 상승", "톱니 하강", "화이트 노이즈", "핑크노이즈", "산", "바다", "화산" })
            names.add (u8 (name));
        return names;
    }

    juce::StringArray triggerModeNames()
    {
        return { "AUTO", "NORMAL", "SINGLE" };
    }

    juce::String startButtonText (bool running)
    {
        return running ? u8 ("중지") : u8 ("시작");
    }

    juce::String generatorButtonText (bool on)
    {
        return on ? u8 ("발생기: 켬") : u8 ("발생기: 끔");
    }

    Measurement measure (const std::vector<float>& window)
    {
        Measurement m;
        // An empty window measures as zeros; minmax_element would return end iterators here, which
        // must not be dereferenced.
        if (window.empty())
            return m;

        const auto [lo, hi] = std::minmax_element (window.begin(), window.end());
        m.vpp = *hi - *lo;

        // Summed in double because windows can be long: 200 ms/div at 48000 Hz is 96000 samples.
        // The mean is not removed, so a constant 0.5 gives a Vpp of 0 but an RMS of 0.5.
        double sumOfSquares = 0.0;
        for (auto v : window)
            sumOfSquares += static_cast<double> (v) * static_cast<double> (v);
        m.rms = static_cast<float> (std::sqrt (sumOfSquares / static_cast<double> (window.size())));
        return m;
    }

    juce::String readout (const Measurement& ch1, float msPerDiv)
    {
        return "CH1: Vpp=" + LevelText::fixed (static_cast<double> (ch1.vpp), 3)
             + "  RMS=" + LevelText::fixed (static_cast<double> (ch1.rms), 3)
             + "  " + LevelText::fixed (static_cast<double> (msPerDiv), 1) + "ms/div";
    }

    std::vector<ScaleLabel> voltScaleLabels (float voltsPerDiv, float offset, int top, int height)
    {
        std::vector<ScaleLabel> labels;
        if (voltsPerDiv <= 0.0f || height <= 0)
            return labels;

        const auto centre = static_cast<float> (top + height / 2);
        // Eight divisions fill the height: 400 pixels at 0.5 V per division make 100 pixels per
        // volt.
        const auto pixelsPerVolt = static_cast<float> (height) / (voltsPerDiv * 8.0f);

        for (int i = -4; i <= 4; ++i)
        {
            const auto value = static_cast<float> (i) * voltsPerDiv;
            // Subtracted because y grows downwards. With top 0, height 400, 0.5 V per division and
            // an offset of 0.5, the 1 V label lands at 200 - 150 = 50, while 2 V lands at -50 and
            // is dropped, so fewer than nine labels may come back.
            const auto y = centre - (value + offset) * pixelsPerVolt;
            if (y >= static_cast<float> (top) && y <= static_cast<float> (top + height))
                labels.push_back ({ LevelText::fixed (static_cast<double> (value), 2), y });
        }

        return labels;
    }
}
