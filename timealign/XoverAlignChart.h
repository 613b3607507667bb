#pragma once

#include "shell/ChartZoom.h"
#include "shell/ViewportChart.h"
#include "timealign/sweep/XoverAlignAnalysis.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>
#include <vector>

// The chart of the crossover alignment screen: channel A, channel B and their sum before and after
// the correction over a log-frequency axis, with the overlap band as a blue strip. The user pans by
// dragging, zooms with the wheel (Ctrl for the level axis, in finer steps) and the attached buttons,
// and double-clicks back to 20 Hz..20 kHz, +10..-50 dB. The view is the shared ChartViewport; its two
// axes (frequencyAxis, levelAxis) say this chart's limits and wheel steps.
class XoverAlignChart : public ViewportChart
{
public:
    using Trace = XoverAlignAnalysis::Trace;

    struct View
    {
        float minHz = 20.0f, maxHz = 20000.0f, topDb = 10.0f, bottomDb = -50.0f;

        bool operator== (const View& o) const noexcept
        {
            return minHz == o.minHz && maxHz == o.maxHz && topDb == o.topDb && bottomDb == o.bottomDb;
        }
    };

    XoverAlignChart();

    // Takes the list by move and repaints.
    void setTraces (std::vector<Trace>&& newTraces);
    const std::vector<Trace>& getTraces() const noexcept { return traces; }

    // The overlap band; drawn only when 0 < lo < hi.
    void setBand (float lo, float hi);
    float getBandLo() const noexcept { return bandLoHz; }
    float getBandHi() const noexcept { return bandHiHz; }

    View getView() const noexcept;

    //==============================================================================================
    // Geometry and view rules

    static constexpr int sideMargin = 44, topMargin = 14, bottomMargin = 34;

    // The legend's first swatch: 8 px right of the level zoom buttons, which sit in the plot's
    // top-left corner and would otherwise cover the first name.
    static constexpr int legendStartX = sideMargin + 24 + ChartZoom::buttonWidth + 8;

    static juce::Rectangle<float> plotRect (int width, int height);
    juce::Rectangle<int> plotArea() const override { return plotRect (getWidth(), getHeight()).toNearestInt(); }

    // 10 Hz .. 25 kHz, at least 5 % wide; the wheel zooms by the ChartZoom buttons' steps.
    static ChartViewport::Axis frequencyAxis();
    // The top within -40..40 dB, the bottom within -140..0 dB, at least 6 dB apart, the wheel in finer
    // steps (0.85, 1.18); a drag may move the levels anywhere.
    static ChartViewport::Axis levelAxis();

    // The placeholder shown without traces.
    static juce::String emptyText();

    //==============================================================================================
    void paint (juce::Graphics&) override;

private:
    std::vector<Trace> traces;
    float bandLoHz = 0.0f, bandHiHz = 0.0f;

    juce::Rectangle<float> plot() const { return plotRect (getWidth(), getHeight()); }

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (XoverAlignChart)
};

// A new chart with the initial view.
std::unique_ptr<XoverAlignChart> makeXoverAlignChart();
