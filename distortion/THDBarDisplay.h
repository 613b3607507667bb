#pragma once

#include "distortion/readings/ToneDistortionAnalysis.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <vector>

// One bar per harmonic (H2..H10) or intermodulation order (IM1..IM4), with the total as a title;
// the start hint while it has no bars.
class THDBarDisplay : public juce::Component
{
public:
    using Bar = ToneDistortion::Bar;

    THDBarDisplay() = default;

    void setBars (std::vector<Bar> bars, float value, const juce::String& modeLabel, const juce::String& prefix);

    const std::vector<Bar>& getBars() const noexcept { return bars; }
    float getValue() const noexcept { return value; }
    const juce::String& getModeLabel() const noexcept { return modeLabel; }
    const juce::String& getPrefix() const noexcept { return prefix; }

    juce::String hintText() const;

    // Bar i of m, centred at x; its height from its level (-80..0 dB over 85 % of the chart).
    static float barCentreX (int i, int m, int width);
    static float barHeight (float levelDb, float chartHeight);

    static const juce::uint32 barColours[9];

    void paint (juce::Graphics&) override;

private:
    std::vector<Bar> bars;
    float value = 0.0f;
    juce::String modeLabel { "THD" };
    juce::String prefix { "H" };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (THDBarDisplay)
};
