#pragma once

#include "shell/ChartZoom.h"
#include "timealign/sweep/WaterfallAnalysis.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <vector>

// The decay waterfall's heat map: level (colour) against log frequency (across) and time (down).
// Drag pans both axes, the wheel zooms frequency about the pointer (time with Ctrl), a double click
// shows all the data again, and the attached zoom buttons zoom about the middle. The arithmetic is
// WaterfallAnalysis's; this component keeps the rows and the view and paints them.
class WaterfallDisplay : public juce::Component
{
public:
    WaterfallDisplay();

    // Stores the rows and resets the view to all of them.
    void setData (std::vector<std::vector<float>> rows, std::vector<float> freqs, float stepMs);

    void zoomFrequency (float factor);
    void zoomTime (float factor);

    const std::vector<std::vector<float>>& getSlices() const noexcept { return slices; }
    const std::vector<float>& getFrequencies() const noexcept { return frequencies; }
    float getStepMs() const noexcept { return stepMs; }
    float getSpanMs() const noexcept { return spanMs; }
    float getDataLoHz() const noexcept { return dataLoHz; }
    float getDataHiHz() const noexcept { return dataHiHz; }
    const WaterfallAnalysis::View& getView() const noexcept { return view; }
    void setView (const WaterfallAnalysis::View& v);

    juce::Rectangle<float> getPlotArea() const noexcept;
    ChartZoom& getZoom() noexcept { return zoom; }

    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseDoubleClick (const juce::MouseEvent&) override;
    void mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails&) override;
    void paint (juce::Graphics&) override;
    void resized() override;

private:
    std::vector<std::vector<float>> slices;
    std::vector<float> frequencies;
    float stepMs = 10.0f;
    float dataLoHz = 20.0f, dataHiHz = 20000.0f;
    float spanMs = 200.0f;
    WaterfallAnalysis::View view;
    ChartZoom zoom;

    juce::Point<float> dragStart;
    WaterfallAnalysis::View viewAtDragStart;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (WaterfallDisplay)
};
