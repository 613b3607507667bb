#pragma once

#include <juce_core/juce_core.h>

#include <array>
#include <map>
#include <vector>

// The response analysis chart's views, selector item id = value + 1. The chart draws them; the saved
// traces only need to know which of a measurement's vectors a chart of each view shows.
enum class SMChartType
{
    Impulse = 0,
    Magnitude,
    Phase,
    Coherence,
    GroupDelay,
    Spectrum,
    Spectrogram
};

// One trace as a response analysis chart holds it. The chart's own record carries a juce::Colour;
// here the colour is the 32-bit ARGB value, so that the saved traces can be worked without drawing.
struct SMTrace
{
    std::vector<float> data;
    double sampleRate = 48000.0;
    float peakMs = 0.0f;
    float peakIndex = 0.0f;
    juce::uint32 colour = 0;
    juce::String label;
    bool visible = true;
    bool isImpulse = false;
};

// What the saved traces do to a chart: its overlays, addressed by name, and the live trace's switch.
// The chart implements it; so does SMTraceStore, which keeps the overlays without drawing them.
class SMTraceOverlays
{
public:
    virtual ~SMTraceOverlays() = default;

    virtual SMChartType getType() const = 0;
    virtual void setTrace (const juce::String& name, const SMTrace& trace) = 0;
    virtual void removeTrace (const juce::String& name) = 0;
    virtual void renameTrace (const juce::String& from, const juce::String& to) = 0;
    virtual void setTraceColour (const juce::String& name, juce::uint32 colour) = 0;
    virtual void setTraceVisible (const juce::String& name, bool on) = 0;
    virtual void setShowLive (bool on) = 0;
};

// A chart's overlays without the chart: a map from name to trace, drawn in key order. Names are the
// keys, so two saved traces of one name share one overlay.
class SMTraceStore : public SMTraceOverlays
{
public:
    explicit SMTraceStore (SMChartType chartType) : type (chartType) {}

    SMChartType getType() const override { return type; }
    void setType (SMChartType t) { type = t; }

    // Added or replaced.
    void setTrace (const juce::String& name, const SMTrace& trace) override;
    void removeTrace (const juce::String& name) override;
    // Nothing when from equals to, when from is absent or when to is already present: a rename never
    // merges two overlays, so one of them would be lost.
    void renameTrace (const juce::String& from, const juce::String& to) override;
    void setTraceColour (const juce::String& name, juce::uint32 colour) override;
    void setTraceVisible (const juce::String& name, bool on) override;
    void setShowLive (bool on) override { showLive = on; }

    bool isLiveShown() const { return showLive; }
    const std::map<juce::String, SMTrace>& getTraces() const { return traces; }

private:
    SMChartType type;
    bool showLive = true;
    std::map<juce::String, SMTrace> traces;
};

// The saved measurements of the response analysis screen, their list and what the list's rows do
// to the charts. Message thread only; the audio thread never sees any of it. Saved traces live in
// memory as long as the screen and are never written to a file.
class SavedTraces
{
public:
    using Charts = std::vector<SMTraceOverlays*>;

    // One saved measurement: copies of the screen's processed vectors at the moment of saving.
    struct SavedTrace
    {
        std::vector<float> impulse, magnitudeDb, phaseDeg, coherence, groupDelayMs;
        float delayMs = 0.0f;
        float peakIndex = 0.0f;
        double sampleRate = 48000.0;
        juce::uint32 colour = 0;
        juce::String name;
        bool visible = true;
    };

    // The screen's current measurement, what a save copies.
    struct Measurement
    {
        std::vector<float> impulse, magnitudeDb, phaseDeg, coherence, groupDelayMs;
        float delayMs = 0.0f;
        float peakIndex = 0.0f;
        double sampleRate = 48000.0;
    };

    static constexpr juce::uint32 liveColour = 0xff4fc3f7;
    static constexpr std::array<juce::uint32, 6> saveColours { 0xfffbbf24, 0xff34d399, 0xfff87171,
                                                               0xffa78bfa, 0xff60a5fa, 0xfffd8c73 };
    static constexpr std::array<juce::uint32, 10> swatchColours { 0xfffbbf24, 0xff34d399, 0xfff87171, 0xffa78bfa,
                                                                  0xff60a5fa, 0xfffd8c73, 0xff2dd4bf, 0xfffca5a5,
                                                                  0xffff6eb4, 0xffccff00 };

    // Save colour number counter modulo 6: the seventh save takes the first colour again.
    static juce::uint32 nextTraceColour (int counter);
    // The swatch colour after the given one, the tenth wrapping to the first; a colour outside the
    // swatch palette gives the first.
    static juce::uint32 nextSwatchColour (juce::uint32 colour);

    // Saves the measurement: the trace gets the next save colour and the name "저장 " followed by the
    // list's length after adding it, and every chart, shown or hidden, gets an overlay of the vector
    // of its view under that name (skipped where that vector is empty). A later save may repeat a
    // name still in the list, and then replaces that name's overlays. False, and nothing changes,
    // while the measurement has neither impulse nor magnitude (no result yet).
    bool save (const Measurement& m, const Charts& charts);

    // The row actions. Each does nothing and returns false for an index outside the list.
    bool cycleColour (int index, const Charts& charts);
    bool setVisible (int index, bool on, const Charts& charts);
    // Deleting an entry whose name another entry shares gives the charts the overlay of the
    // remaining namesake (the newest), which the deleted one's removal took away.
    bool remove (int index, const Charts& charts);

    enum class RenameOutcome
    {
        outsideList,
        restoreOldName, // blank text: the label shows the old name again
        unchanged,      // the same name
        renamed         // the list changed and is rebuilt
    };
    // The new name is the text without leading and trailing white space. A chart that already holds
    // the new name keeps both overlays as they were, so the renamed entry then shares that overlay.
    RenameOutcome rename (int index, const juce::String& text, const Charts& charts);

    // The live row's "M": whether every chart draws the live trace. The saved overlays stay.
    void setShowLive (bool on, const Charts& charts);

    const std::vector<SavedTrace>& getSavedTraces() const { return savedTraces; }
    int getTraceColourCounter() const { return traceColourCounter; }
    bool isLiveShown() const { return showLive; }

private:
    bool inList (int index) const { return index >= 0 && index < static_cast<int> (savedTraces.size()); }

    std::vector<SavedTrace> savedTraces;
    int traceColourCounter = 0;
    bool showLive = true;
};

// The trace list's geometry and texts, worked out without components.
namespace TraceList
{
    struct Bounds
    {
        int x = 0, y = 0, width = 0, height = 0;
    };

    struct Layout
    {
        int rowWidth = 0;
        Bounds liveRow;
        std::vector<Bounds> savedRows;
        int contentWidth = 0, contentHeight = 0;
    };

    // Rows W = viewport width - 8 wide (154 while the viewport is narrower than 11 px), the live row
    // at y 4, saved row k at 44 + 40 k, each 38 high; the content at least the viewport's height.
    Layout layout (int viewportWidth, int viewportHeight, int savedCount);

    // A saved row's delay: two decimals and "ms" ("-0.00ms" for a delay a hair below zero).
    juce::String delayText (float delayMs);

    // The show toggle's text colour: the row's colour when on, at alpha 0x80 when off.
    juce::uint32 toggleTextColour (juce::uint32 rowColour, bool on);
}
