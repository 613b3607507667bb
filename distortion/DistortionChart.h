#pragma once

#include "distortion/readings/SweptDistortionAnalysis.h"
#include "session/model/DistortionResult.h"
#include "distortion/ChartScheme.h"
#include "shell/Palette.h"
#include "shell/ViewportChart.h"

#include <juce_gui_basics/juce_gui_basics.h>

// The swept distortion result over frequency: THD, H2 to H5 and Rub&Buzz in percent of the
// fundamental on logarithmic axes, with the analysis's noise floor dashed. Without a valid result it
// draws its grids and a start hint. Zoom, pan, wheel and double click are ChartViewport's.
class DistortionChart : public ViewportChart
{
public:
    DistortionChart();

    // Every point as the analysis read it; with the setting's floor, as the screen states it
    // (SweptDistortion::statedSeries): no series has a line where a point is unrated (the table's
    // "-") or within the take's noise (its "0.00"), which the dashed noise floor stands for.
    void setResult (const DistortionResult& result);
    void setResult (const DistortionResult& result, const SweptDistortion::SweepFloor& floor);
    const DistortionResult& getResult() const noexcept { return result; }
    const DistortionResult& getDrawn() const noexcept { return drawn; }

    // x 46, y 14, width - 92, height - 48 (each at least 0).
    juce::Rectangle<int> plotArea() const override;
    static juce::Rectangle<int> plotAreaFor (int width, int height);

    void paint (juce::Graphics&) override;

    static constexpr juce::uint32 gridColour = 0x4c2a3644;
    static constexpr juce::uint32 onePercentColour = 0xb22a3644;
    static inline const juce::uint32 thdColour = Palette::good.getARGB();

    static juce::String hintText();

    // The axis labels: "2k", "300"; "10%", "0.5%", "0.05%", "0.001%".
    static juce::String frequencyLabel (double hz);
    static juce::String percentLabel (double percent);

private:
    DistortionResult result;
    DistortionResult drawn;   // result's series as drawn; NaN where nothing is stated

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DistortionChart)
};
