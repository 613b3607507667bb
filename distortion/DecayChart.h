#pragma once

#include "distortion/ChartScheme.h"
#include "shell/ViewportChart.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <vector>

// The cabin's energy decay curve in dB over ms from the impulse peak, on linear axes, with the EDT,
// T20 and T30 fits as dashed lines from 0 dB at 0 ms to -60 dB at the decay time. Before the first
// analysis it draws the empty grid of 0..1000 ms and -80..5 dB. Zoom, pan, wheel and double click are
// ChartViewport's; the time axis's limits follow the curve's length.
class DecayChart : public ViewportChart
{
public:
    DecayChart();

    struct FitLine
    {
        bool valid = false;
        float startMs = 0.0f, startDb = 0.0f;
        float endMs = 0.0f, endDb = 0.0f;
        juce::uint32 colour = 0xffffffff;
        juce::String label;
    };

    // Resets the view to the whole curve (0 .. length ms, -80 .. 5 dB). A non-positive rate reads as 48 kHz.
    void setCurve (std::vector<float> curveDb, double sampleRate);
    // Index 0..2 (EDT, T20, T30); others are ignored.
    void setFit (int index, bool valid, float timeMs, juce::uint32 colour, const juce::String& label);


    const std::vector<float>& getCurve() const noexcept { return curve; }
    float getLengthMs() const noexcept { return lengthMs; }
    const FitLine& getFit (int index) const { return fits.at (static_cast<size_t> (index)); }

    // x 52, y 8, width - 60, height - 36 (each at least 0).
    juce::Rectangle<int> plotArea() const override;

    // 1, 2, 5 or 10 times a power of ten near span / divisions; 1 for a span that is not positive.
    static double niceStep (double span, int divisions);

    void paint (juce::Graphics&) override;

private:
    static ChartViewport viewportFor (float lengthMs);

    std::vector<float> curve;
    std::vector<float> curveMs;   // each point's time, for finding its pixel column
    double curveRate = 48000.0;
    float lengthMs = 1000.0f;
    std::array<FitLine, 3> fits;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DecayChart)
};
