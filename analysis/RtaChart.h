#pragma once

#include "analysis/rta/RtaGrid.h"
#include "shell/Motion.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <vector>

// The spectrum chart of the real-time analyser: the live spectrum ("현재"), the running average,
// the target curve, two frozen snapshots and the peak-hold trace over 20 Hz to 20 kHz, with an
// octave-band overlay, one highlighted point, a legend, and a message while there is no live
// spectrum. Every trace is held on the analyser's 480-point display grid, so the screen resamples
// once when data arrives and painting never does. The chart stores and draws; it analyses nothing.
//
// The live trace eases toward each new spectrum and the peak-hold trace falls 3 dB/s; both are
// static functions of the elapsed time (easeToward, decayPeaks), so that their rules are checked
// with chosen frame times. The view arithmetic (pan, wheel) and the placement of the legend and
// the highlight's label are static too, and need no window.
class RtaChart : public juce::Component
{
public:
    // One marked point of the plot (not a band), with its label.
    struct Highlight
    {
        bool shown = false;
        float frequencyHz = 0.0f;
        float levelDb = 0.0f;
        juce::String label;
        juce::Colour colour {};
    };

    // The visible ranges: frequency (log axis) and level, bottom to top.
    struct View
    {
        float minHz = 20.0f, maxHz = 20000.0f, minDb = -90.0f, maxDb = 15.0f;
    };

    RtaChart();

    //==============================================================================================
    // Data. Every setter copies its argument and repaints; none changes the view.

    // The newest live spectrum on the display grid. The live trace jumps to it when it is the
    // first, has a new length, the chart is not on screen or animations are off; otherwise it
    // eases toward it frame by frame. With peak hold on it also raises the held peaks.
    void setCurrent (const std::vector<float>& db);
    void setAverage (const std::vector<float>& db);
    void setTarget (const std::vector<float>& db);
    void setTargetVisible (bool on);
    // Slot 0 is snapshot A, 1 snapshot B; other slots are clamped to these. Empty clears it.
    void setSnapshot (int slot, const std::vector<float>& db);
    // Eight levels each at 63 .. 8000 Hz; two empty vectors hide the overlay.
    void setOctaveBands (const std::vector<float>& reference, const std::vector<float>& measured);
    // Switching off forgets the held peaks, so switching on again starts from the next spectrum.
    void setPeakHold (bool on);
    void clearPeakHold();
    // The level range of the view and the one resetView returns to. A range that does not rise
    // (or is no number) is ignored: the plot could not map levels with it.
    void setRange (float minDb, float maxDb);
    // 20 Hz to 20 kHz and the level range of the last setRange.
    void resetView();
    void setUnitLabel (const juce::String& text);
    void setMessage (const juce::String& text);
    void setHighlight (const Highlight& h);

    const std::vector<float>& getCurrent() const noexcept { return currentDb; }
    const std::vector<float>& getShown() const noexcept { return shownDb; }
    const std::vector<float>& getAverage() const noexcept { return averageDb; }
    const std::vector<float>& getTarget() const noexcept { return targetDb; }
    const std::vector<float>& getSnapshot (int slot) const noexcept { return snapshotDb[slotIndex (slot)]; }
    const std::vector<float>& getPeaks() const noexcept { return peakDb; }
    const std::vector<float>& getOctaveReference() const noexcept { return octaveReferenceDb; }
    const std::vector<float>& getOctaveMeasured() const noexcept { return octaveMeasuredDb; }
    bool isTargetVisible() const noexcept { return targetVisible; }
    bool isPeakHoldOn() const noexcept { return peakHold; }
    const juce::String& getUnitLabel() const noexcept { return unitLabel; }
    const juce::String& getMessage() const noexcept { return message; }
    const Highlight& getHighlight() const noexcept { return highlight; }
    View getView() const noexcept { return { viewMinHz, viewMaxHz, viewMinDb, viewMaxDb }; }
    View getDefaultView() const noexcept { return { 20.0f, 20000.0f, defaultMinDb, defaultMaxDb }; }
    bool isTicking() const noexcept { return ticker.isRunning(); }

    //==============================================================================================
    // The display grid (analysis/rta/RtaGrid).

    static constexpr int numPoints = RtaGrid::numPoints;
    static std::vector<float> toDisplayGrid (const std::vector<float>& binsDb, double sampleRate);
    static std::vector<float> curveToDisplayGrid (const std::vector<float>& freqsHz, const std::vector<float>& db);
    static float displayFrequency (int i);

    // The centres of the octave overlay's eight points.
    static constexpr std::array<float, 8> octaveFrequencies { 63.0f, 125.0f, 250.0f, 500.0f, 1000.0f, 2000.0f, 4000.0f, 8000.0f };

    //==============================================================================================
    // Animation

    // One display frame, dt seconds after the previous one: eases the live trace and lets the
    // held peaks fall. Returns whether anything still moves (the ticker stops when nothing does).
    bool tick (double dt);

    // The live trace's easing over dt seconds, time constant 70 ms (k = 1 with animate false).
    // Returns whether any point was more than 0.05 dB from its target before the step. A point
    // that is no number jumps to its target: easing could never bring it back.
    static constexpr double easingSeconds = 0.07;
    static bool easeToward (std::vector<float>& shown, const std::vector<float>& current, double dt, bool animate);

    // The held peaks over dt seconds: each falls 3 dB/s but never below the live spectrum.
    // Returns whether any peak still stands more than 0.05 dB above it.
    static constexpr double peakFallDbPerSecond = 3.0;
    static bool decayPeaks (std::vector<float>& peaks, const std::vector<float>& current, double dt);

    //==============================================================================================
    // Geometry and view

    static constexpr int plotLeft = 58, plotTop = 40, rightMargin = 18, bottomMargin = 30;

    // x 58, y 40, width w - 76, height h - 70, never negative.
    static juce::Rectangle<int> plotArea (int width, int height) noexcept;
    juce::Rectangle<int> plotArea() const noexcept { return plotArea (getWidth(), getHeight()); }

    // The mapping between the current view and a plot rectangle.
    float xForFrequency (float hz, juce::Rectangle<float> plot) const noexcept;
    float frequencyAtX (float x, juce::Rectangle<float> plot) const noexcept;
    float yForDb (float db, juce::Rectangle<float> plot) const noexcept;
    float dbAtY (float y, juce::Rectangle<float> plot) const noexcept;

    static constexpr float minSpanDecades = 0.15f;
    static constexpr float minSpanDb = 6.0f;
    static constexpr float wheelZoomIn = 0.85f;

    // The view after a drag of dx, dy whole pixels from the view at the press: the content follows
    // the pointer, never showing frequencies outside 20 Hz to 20 kHz; levels pan without limits.
    // The view at the press when the plot has no width or height.
    static View panned (View atPress, int dx, int dy, juce::Rectangle<float> plot) noexcept;

    // The view after one wheel step at pixel (x, y): zooms in by 0.85 for a positive deltaY and out
    // otherwise, about the point under the pointer; on the frequency axis (never outside 20 Hz to
    // 20 kHz, no step below 0.15 decades applied), or with shift on the level axis (never below
    // 6 dB). The view itself when the plot has no width or height.
    static View wheeled (View v, int x, int y, float deltaY, bool shift, juce::Rectangle<float> plot) noexcept;

    //==============================================================================================
    // What is painted, as data

    struct GridLine
    {
        float value = 0.0f;
        float pixel = 0.0f;     // x of a frequency line, y of a level line
        bool major = false;     // frequency lines at 1, 2 and 5 times a decade
        juce::String label;     // empty for a minor frequency line
    };

    // The frequency lines of the view, left to right, and the level lines, bottom to top.
    std::vector<GridLine> frequencyGrid (juce::Rectangle<float> plot) const;
    std::vector<GridLine> levelGrid (juce::Rectangle<float> plot) const;

    struct LegendEntry
    {
        juce::String text;
        juce::Colour colour;
        bool dashed = false;
    };

    // The entries present, in drawing order.
    std::vector<LegendEntry> legendEntries() const;

    // Where the legend's texts go: one row at y 12 from x 58, each entry's text 22 px after its
    // swatch and the next entry 40 px after the text, for texts of the given widths.
    static std::vector<juce::Rectangle<float>> legendTextBoxes (const std::vector<float>& textWidths);

    // The highlight's label box for a marker at (x, y) and a label textWidth wide: right of the
    // marker, or left of it where it would pass the plot's right edge; below a marker in the upper
    // half of the plot, above one in the lower half.
    static juce::Rectangle<float> highlightLabelBox (float x, float y, float textWidth, juce::Rectangle<float> plot) noexcept;

    static juce::String currentText();
    static juce::String averageText();
    static juce::String targetText();
    static juce::String snapshotText (int slot);
    static juce::String peakHoldText();

    //==============================================================================================
    void paint (juce::Graphics&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseDoubleClick (const juce::MouseEvent&) override;
    void mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails&) override;

private:
    std::vector<float> currentDb;
    std::vector<float> shownDb;
    std::vector<float> averageDb;
    std::array<std::vector<float>, 2> snapshotDb;
    std::vector<float> targetDb;
    std::vector<float> peakDb;
    std::vector<float> octaveReferenceDb;
    std::vector<float> octaveMeasuredDb;
    bool targetVisible = true;
    bool peakHold = false;
    float defaultMinDb = -90.0f, defaultMaxDb = 15.0f;
    float viewMinHz = 20.0f, viewMaxHz = 20000.0f;
    float viewMinDb = -90.0f, viewMaxDb = 15.0f;
    View dragStartView;
    juce::String unitLabel { "dBFS" };
    juce::String message;
    Highlight highlight;
    Motion::Ticker ticker;

    static size_t slotIndex (int slot) noexcept { return slot <= 0 ? 0u : 1u; }
    void setView (View v) noexcept;

    void paintGrid (juce::Graphics&, juce::Rectangle<float> plot) const;
    void paintTraces (juce::Graphics&, juce::Rectangle<float> plot) const;
    void paintHighlight (juce::Graphics&, juce::Rectangle<float> plot) const;
    void paintLegend (juce::Graphics&) const;
    juce::Path tracePath (const std::vector<float>& db, juce::Rectangle<float> plot) const;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (RtaChart)
};
