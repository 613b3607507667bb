#pragma once

#include "shell/ChartZoom.h"
#include "shell/LogFrequencyAxis.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <vector>

// The shared log-frequency chart of every screen that shows spectra or frequency responses.
// Screens push copies of their data on the message thread; the display owns no data source. New
// data wakes its frame timer, which repaints once 16 ms later (however many setters ran in between)
// and goes back to sleep: a live screen's curve moves ten or twenty times a second, a still one not
// at all, and a hidden one (its own flag or any parent's, as when its screen is left) keeps its
// data pending without waking until it is shown again.
//
// Besides the component, the geometry it paints (plot rectangle, mappings, grid values, the
// points and bars of every curve) is public, so the layout rules can be checked without pixels.
class SpectrumDisplay : public juce::Component,
                        public juce::Timer,
                        private juce::ComponentListener
{
public:
    struct Trace
    {
        juce::String label;             // kept for the screen; the display never draws it
        juce::Colour colour;
        std::vector<float> db;
        std::vector<float> freqs;       // empty: db holds one value per FFT bin from 0 Hz
        bool active = false;
        float thickness = 2.0f;
        bool fill = false;
        bool alwaysLine = false;
    };

    static constexpr int numSlots = 6;

    // Plot rectangle: x = plotLeft, y = plotTop, width W - 104, height H - 48 (never negative).
    static constexpr int plotLeft = 52;
    static constexpr int plotTop = 10;

    // Bounds that panning and zooming keep (the upper level bound is getMaxDbLimit()).
    static constexpr float lowestHz = 15.0f;
    static constexpr float highestHz = 25000.0f;
    static constexpr float lowestDb = -200.0f;

    // Narrowest view that panning and zooming leave: without it, repeated zooming or a long drag
    // against a bound would collapse a range to nothing and the mappings would divide by zero.
    static constexpr float minLog10HzSpan = 0.01f;   // about 1/30 octave
    static constexpr float minDbSpan = 1.0f;

    SpectrumDisplay();
    ~SpectrumDisplay() override;

    //==============================================================================================
    // Data. Slots outside 0..5 are ignored.
    void setTrace (int slot, const std::vector<float>& freqs, const std::vector<float>& db,
                   juce::Colour colour, const juce::String& label, bool fill = false, bool alwaysLine = false);
    void setSpectrum (int slot, const std::vector<float>& db, juce::Colour colour,
                      const juce::String& label, bool fill = false, bool alwaysLine = false);
    void clearTrace (int slot);
    void clearAllTraces();

    void setOverlay (const std::vector<float>& freqs, const std::vector<float>& db);
    void clearOverlay();

    // Above 0, a band from overlay - value to overlay + value is drawn around the overlay curve.
    float overlayToleranceDb = 0.0f;

    void setPeakHold (bool on);
    void resetPeakHold();

    void setBarMode (bool on);
    bool isBarMode() const noexcept { return barMode; }

    void setSampleRate (double hz);
    void setBinCount (int n);

    // Both also become the view a double click returns to. A range that is empty, inverted,
    // non-finite or (for frequencies) not above 0 Hz is ignored.
    void setDbRange (float newMinDb, float newMaxDb);
    void setFreqRange (float newMinHz, float newMaxHz);

    // Zoom about the centre of the view (geometric for frequency): below 1 zooms in.
    void zoomX (float factor);
    void zoomY (float factor);

    //==============================================================================================
    // State.
    const Trace* getTrace (int slot) const noexcept;
    bool hasOverlay() const noexcept { return overlayOn; }
    const std::vector<float>& getOverlayFreqs() const noexcept { return overlayFreqs; }
    const std::vector<float>& getOverlayDb() const noexcept { return overlayDb; }
    bool isPeakHold() const noexcept { return peakHold; }
    const std::vector<float>& getPeakDb() const noexcept { return peakDb; }
    double getSampleRate() const noexcept { return sampleRate; }
    // Data changed since the timer last repainted (the setters that change the view repaint at once).
    bool hasDataToShow() const noexcept { return dataChanged; }
    // Whether a repaint could reach a screen: the display and every parent visible. A top level off
    // the desktop counts, so that a chart drawn into a picture follows the same rules as one in a window.
    bool isOnView() const noexcept;

    static constexpr int frameMs = 16;
    int getBinCount() const noexcept { return binCount; }

    float getMinHz() const noexcept { return minHz; }
    float getMaxHz() const noexcept { return maxHz; }
    float getMinDb() const noexcept { return minDb; }
    float getMaxDb() const noexcept { return maxDb; }
    float getMaxDbLimit() const noexcept { return maxDbLimit; }

    ChartZoom& getZoom() noexcept { return zoom; }

    //==============================================================================================
    // Geometry of the current view and size.
    juce::Rectangle<int> getPlotBounds() const noexcept;
    LogFrequencyAxis frequencyAxis() const noexcept;  // the current view across the plot's width
    float xForFrequency (float hz) const noexcept;    // not clamped to the plot
    float yForLevel (float db) const noexcept;        // not clamped to the plot

    // Levels (multiples of 10 dB) and labelled / unlabelled frequencies that get grid lines.
    std::vector<float> levelGridValues() const;
    std::vector<float> labelledFrequenciesInView() const;
    std::vector<float> minorFrequenciesInView() const;

    static juce::String levelLabel (float db);       // -90 dB, 0 dB

    // The level labels as painted in the margin left of the plot: the unit "dB" heads the column,
    // and a grid level keeps its label only where it touches neither the unit nor another label.
    struct LevelText
    {
        juce::String text;
        juce::Rectangle<float> box;
    };
    juce::Rectangle<float> levelUnitBox() const noexcept;
    std::vector<LevelText> levelTexts() const;

    // Whether a slot is drawn as bars (bar mode, unless the slot always stays a line).
    bool drawsAsBars (int slot) const noexcept;

    // The points a slot's line passes through (empty when nothing is drawn); every coordinate is
    // finite and y lies within [8, bottom + 2]. The same holds for the overlay and peak-hold lines.
    std::vector<juce::Point<float>> linePoints (int slot) const;
    // The bars of a slot in bar mode (empty when nothing is drawn).
    std::vector<juce::Rectangle<float>> barRects (int slot) const;
    std::vector<juce::Point<float>> overlayPoints() const;
    // The overlay moved by offsetDb: the edges of the tolerance band.
    std::vector<juce::Point<float>> overlayPoints (float offsetDb) const;
    std::vector<juce::Point<float>> peakHoldPoints() const;

    //==============================================================================================
    void mouseDown (const juce::MouseEvent& e) override;
    void mouseDrag (const juce::MouseEvent& e) override;
    void mouseDoubleClick (const juce::MouseEvent& e) override;
    void mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel) override;
    void paint (juce::Graphics& g) override;
    void resized() override;

    void timerCallback() override;
    void visibilityChanged() override;
    void parentHierarchyChanged() override;

private:
    bool viewIsUsable() const noexcept;
    double binWidthFor (size_t values) const noexcept;
    float clampLevel (float db) const noexcept;
    float clampY (float y) const noexcept;
    void addLinePoint (std::vector<juce::Point<float>>& pts, float x, float level) const;
    void updatePeakHold (const std::vector<float>& db);
    void setFrequencyView (double lo, double hi);
    void setLevelView (double lo, double hi);

    // Every data setter ends here: marks the data and wakes the timer if the display is on view.
    void dataArrived();
    // The timer runs exactly while there is data to show and the display is on view.
    void followVisibility();
    void watchParents();
    void forgetParents();
    void componentVisibilityChanged (juce::Component&) override;
    void componentBeingDeleted (juce::Component&) override;

    std::array<Trace, numSlots> traces;
    bool dataChanged = true;
    double sampleRate = 48000.0;
    int binCount = 16384;
    float defaultMinDb = -90.0f, defaultMaxDb = 15.0f;
    float defaultMinHz = 20.0f, defaultMaxHz = 20000.0f;
    float minHz = 20.0f, maxHz = 20000.0f;
    float minDb = -90.0f, maxDb = 15.0f;
    float maxDbLimit = 30.0f;
    juce::Point<float> dragStart;
    float dragMinHz = 20.0f, dragMinDb = -90.0f, dragMaxHz = 20000.0f, dragMaxDb = 15.0f;
    bool peakHold = false;
    std::vector<float> peakDb;
    bool barMode = false;
    std::vector<float> overlayFreqs, overlayDb;
    bool overlayOn = false;
    ChartZoom zoom;
    std::vector<juce::Component::SafePointer<juce::Component>> watchedParents;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SpectrumDisplay)
};
