#pragma once

#include "distortion/ChartScheme.h"
#include "shell/Palette.h"
#include "shell/ViewportChart.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <vector>

// |Z| in ohms over logarithmic frequency, labelled on the left, with the phase about the plot's
// middle (±90° spans ±45 % of its height) on a scale of its own, labelled on the right in the
// phase's colour, and reference lines at 4, 8 and 16 ohms. The value axis tops at max(32, 1.1 x the
// largest |Z|) after each measurement. Zoom, pan, wheel and double click are ChartViewport's; they
// move the |Z| axis, never the phase scale.
class ImpedanceDisplay : public ViewportChart
{
public:
    ImpedanceDisplay();

    void setData (std::vector<float> freqs, std::vector<float> ohms, std::vector<float> degrees);

    const std::vector<float>& getFreqs() const noexcept { return freqs; }
    const std::vector<float>& getOhms() const noexcept { return ohms; }
    const std::vector<float>& getDegrees() const noexcept { return degrees; }
    float getAutoTop() const noexcept { return autoTop; }

    // x 50, y 10, width - 100, height - 44 (each at least 0).
    juce::Rectangle<int> plotArea() const override;
    static juce::Rectangle<int> plotAreaFor (int width, int height);

    // "4 Ω", "2.5 Ω"; "200", "2k"; the nominal lines' "8 Ω".
    static juce::String valueLabel (double ohms, double step);
    static juce::String frequencyLabel (double hz);
    static juce::String referenceLabel (double ohms);
    static double valueStep (double span);
    static constexpr double maxValueLines = 8.0;
    static constexpr double referenceOhms[] = { 4.0, 8.0, 16.0 };
    static constexpr float tickFontHeight = 11.0f;

    // The phase scale: the row of an angle in a plot (clamped to two pixels beyond its edges), its
    // labelled angles and their texts ("+90°", "0°", "−45°").
    static float phaseY (float angle, juce::Rectangle<int> plot) noexcept;
    static constexpr int phaseTicks[] = { 90, 45, 0, -45, -90 };
    static juce::String phaseLabel (int angle);

    void paint (juce::Graphics&) override;

    static inline const juce::uint32 backgroundColour = Palette::plotBackground.getARGB();
    static inline const juce::uint32 magnitudeColour = Palette::trace.getARGB();
    static constexpr juce::uint32 phaseColour = 0xb2ffd60a;

private:
    std::vector<float> freqs, ohms, degrees;
    float autoTop = 32.0f;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ImpedanceDisplay)
};
