#pragma once

#include "analysis/soundmeter/SavedTraces.h"
#include "shell/ChartViewport.h"
#include "shell/ChartZoom.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <deque>
#include <map>
#include <memory>
#include <vector>

// One chart of the response analysis screen: the impulse response on a time axis, or magnitude,
// phase, coherence, group delay, spectrum or a scrolling spectrogram on a logarithmic frequency
// axis, chosen in a selector inside the chart. It draws the screen's live trace and the saved traces
// by name; the impulse view aligns every impulse on its own peak or on a common reference time.
// The wheel and the zoom buttons zoom, a drag pans, a double click restores the view.
//
// A trace is drawn only in views of its kind: impulse traces in the impulse view, per-bin traces in
// the frequency views; anything else would be drawn against an axis it has no values for.
//
// The view rules (limits, zoom, wheel, drag, the spectrogram column and colour scale, the peak
// label) are public functions of the view, so the tests check them without painting.
//
// Message thread only.
class SMChart : public juce::Component,
                public SMTraceOverlays
{
public:
    using Trace = SMTrace;

    explicit SMChart (SMChartType chartType);
    ~SMChart() override;

    void setType (SMChartType t);
    SMChartType getType() const override { return type; }

    void setLive (const Trace& trace);
    void setShowLive (bool on) override;
    // Negative: no reference; the impulse view then puts every peak at 0 ms.
    void setReference (float ms);
    float getReference() const noexcept { return referenceMs; }

    // The saved traces, by name (SMTraceOverlays).
    void setTrace (const juce::String& name, const Trace& trace) override;
    void removeTrace (const juce::String& name) override;
    void renameTrace (const juce::String& from, const juce::String& to) override;
    void setTraceColour (const juce::String& name, juce::uint32 colour) override;
    void setTraceVisible (const juce::String& name, bool on) override;

    // One spectrogram column from a spectrum of dB per bin, bins evenly spaced from 0 Hz to half the
    // given rate (the rate the spectrum was measured at). Nothing for an empty vector.
    void pushHistory (const std::vector<float>& spectrumDb, double sampleRate);

    void resetView();
    void normaliseView();
    void zoomX (float factor);
    void zoomY (float factor);

    //==============================================================================================
    // The view, as tests and the screen read it.

    struct View
    {
        float minX = 0.0f, maxX = 0.0f, minY = 0.0f, maxY = 0.0f;
    };

    View getView() const noexcept;
    void setView (View v);   // as a drag would leave it, then normalised

    const std::map<juce::String, Trace>& getTraces() const noexcept { return traces; }
    const Trace& getLive() const noexcept { return live; }
    bool hasLiveTrace() const noexcept { return hasLive; }
    bool isLiveShown() const noexcept { return showLive; }
    const std::deque<std::vector<float>>& getHistory() const noexcept { return history; }
    juce::ComboBox& getViewSelector() noexcept { return viewSelector; }
    ChartZoom& getZoom() noexcept { return zoom; }

    static constexpr int topStrip = 26;
    static constexpr int leftMargin = 44;
    static constexpr int maxHistoryColumns = 512;
    static constexpr int historyRowsPerOctave = 24;

    //==============================================================================================
    // Rules that depend only on their arguments.

    static View defaultView (SMChartType t) noexcept;
    static View normalised (SMChartType t, View v) noexcept;

    // The plot rectangle of a chart of the given size.
    static juce::Rectangle<int> plotArea (int width, int height) noexcept;

    // The plot of a view: plotArea, but in the spectrogram view narrower by the room its colour
    // scale and the scale's dB labels need right of the plot, inside the chart.
    static constexpr int spectrogramScaleRoom = 36;
    static juce::Rectangle<int> plotAreaFor (SMChartType t, int width, int height) noexcept;

    // The spectrogram colour scale; a value that is not a number gives opaque white.
    static juce::Colour spectrogramColour (float v) noexcept;

    // Moves [lo, hi] without changing its width so that it contains x.
    static void keepInWindow (float& lo, float& hi, float x) noexcept;

    // The rows of a spectrogram column: 24 per octave from 20 Hz to 20 kHz, each the largest bin it
    // covers (not below -120 dB); a spectrum of 8 or fewer values is kept as it is.
    static std::vector<float> spectrogramColumn (const std::vector<float>& spectrumDb, double sampleRate);

    // The label of an impulse peak d ms after the reference (with a reference), or at peakMs
    // (without one): text and colour.
    struct PeakLabel
    {
        juce::String text;
        juce::Colour colour;
    };

    static PeakLabel peakLabel (float peakMs, float referenceMs);

    //==============================================================================================
    void paint (juce::Graphics&) override;
    void resized() override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseDoubleClick (const juce::MouseEvent&) override;
    void mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails&) override;

private:
    void selectorChanged();
    void layoutZoom();
    juce::Rectangle<int> currentPlot() const noexcept { return plotAreaFor (type, getWidth(), getHeight()); }

    float xForValue (float v, juce::Rectangle<int> plot) const noexcept;
    float yForValue (float v, juce::Rectangle<int> plot) const noexcept;
    void drawTrace (juce::Graphics&, const Trace&, juce::Rectangle<int> plot, juce::Colour, float thickness) const;
    void paintSpectrogram (juce::Graphics&, juce::Rectangle<int> plot);
    void paintGridAndTraces (juce::Graphics&, juce::Rectangle<int> plot);

    juce::ComboBox viewSelector;
    SMChartType type;
    float referenceMs = -1.0f;
    Trace live;
    bool hasLive = false;
    bool showLive = true;
    std::map<juce::String, Trace> traces;
    // The view: the frequency axis mapped as LogFrequencyAxis maps it, the wheel's steps as the axes'
    // data; after every change normalised keeps the view's own limits.
    ChartViewport viewport;
    bool dragging = false;
    ChartZoom zoom;
    std::deque<std::vector<float>> history;
    // The peak labels of the paint under way, so that labels of peaks at one time do not overlap.
    mutable std::vector<juce::Rectangle<int>> peakLabelsPlaced;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SMChart)
};

std::unique_ptr<SMChart> makeSMChart (SMChartType type);
