#pragma once

#include "shell/ChartZoom.h"
#include "shell/Palette.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <deque>
#include <functional>
#include <vector>

// The oscilloscope's picture: a grid ten divisions wide and eight high, the CH1, CH2 and math
// traces with up to four windows of history each, the snapshots, the trigger and ground markers,
// two time cursors and CH1's volt scale. It draws what the screen hands it and reports its zoom
// buttons, the wheel and nothing else; the screen owns every control.
//
// Each window spans the plot's full width whatever its length, so a time base is only a window
// length to this view. The geometry and the drawing rules are static functions, so that they can be
// checked without painting.
class ScopeDisplay : public juce::Component
{
public:
    struct Snapshot
    {
        std::vector<float> samples;     // a copy of the CH1 window shown when it was taken
        juce::uint32 colour = 0;        // ARGB
    };

    enum MathMode
    {
        difference,     // CH1 - CH2
        sum,            // CH1 + CH2
        product         // CH1 x CH2
    };

    static constexpr int historyLength = 4;

    static inline const juce::uint32 ch1Colour = Palette::trace.getARGB();
    static constexpr juce::uint32 ch2Colour = 0xffffd60a;
    static constexpr juce::uint32 mathColour = 0xffa78bfa;

    ScopeDisplay();

    // Called by the zoom buttons: "X+" / "Y+" with 0.8, "X-" / "Y-" with 1.25.
    std::function<void (float)> onTimeZoom;
    std::function<void (float)> onVoltZoom;

    // Called by the wheel with the trigger level it asks for (already limited to -1..1). The
    // screen moves its level slider there, whose handler sets the marker back here; without a
    // handler the wheel moves the marker alone.
    std::function<void (float)> onTriggerLevelWheel;

    //==============================================================================================
    // What the screen hands over

    // Appends each non-empty window to its channel's history (and their combination to the math
    // history, when math is on and both are there with the same length), keeping the newest four.
    void pushFrames (const std::vector<float>& window1, const std::vector<float>& window2);

    // Empties the three histories.
    void clearPersistence();

    void setSnapshots (const std::vector<Snapshot>& list);

    void setCh1Visible (bool on);
    void setCh2Visible (bool on);
    void setMathOn (bool on);
    void setMathMode (int mode) noexcept { mathMode = mode; }  // takes effect with the next windows
    void setCh1VoltsPerDiv (float volts);
    void setCh2VoltsPerDiv (float volts);
    void setMathVoltsPerDiv (float volts);
    void setCh1Offset (float volts);
    void setCh2Offset (float volts);
    void setTriggerMarkerLevel (float volts);
    void setPersistence (bool on);         // off also empties the histories
    void setCursorsOn (bool on);

    //==============================================================================================
    // State, as drawn

    const std::deque<std::vector<float>>& getCh1History() const noexcept { return ch1History; }
    const std::deque<std::vector<float>>& getCh2History() const noexcept { return ch2History; }
    const std::deque<std::vector<float>>& getMathHistory() const noexcept { return mathHistory; }
    const std::vector<Snapshot>& getSnapshots() const noexcept { return snapshots; }

    bool isCh1Visible() const noexcept { return ch1Visible; }
    bool isCh2Visible() const noexcept { return ch2Visible; }
    bool isMathOn() const noexcept { return mathOn; }
    int getMathMode() const noexcept { return mathMode; }
    float getCh1VoltsPerDiv() const noexcept { return ch1VoltsPerDiv; }
    float getCh2VoltsPerDiv() const noexcept { return ch2VoltsPerDiv; }
    float getMathVoltsPerDiv() const noexcept { return mathVoltsPerDiv; }
    float getCh1Offset() const noexcept { return ch1Offset; }
    float getCh2Offset() const noexcept { return ch2Offset; }
    float getTriggerMarkerLevel() const noexcept { return triggerMarkerLevel; }
    bool isPersistenceOn() const noexcept { return persistence; }
    bool areCursorsOn() const noexcept { return cursorsOn; }
    float getCursorA() const noexcept { return cursorA; }
    float getCursorB() const noexcept { return cursorB; }
    int getDragCursor() const noexcept { return dragCursor; }

    ChartZoom& getZoom() noexcept { return zoom; }

    //==============================================================================================
    // Geometry and drawing rules

    // The plot inside a display w x h: 40 px off left and right, 8 at the top, 28 at the bottom.
    static juce::Rectangle<int> plotArea (int w, int h) noexcept;

    // The height at which a trace of the scale and offset draws a value.
    static float valueY (float value, float voltsPerDiv, float offset, juce::Rectangle<int> plot) noexcept;

    // The opacity (0..255) of window i of a history of `count` windows, oldest first.
    static int windowAlpha (int i, int count, bool persistence) noexcept;

    // Every window's points: at most about 2400 of them, each y held within 2 px of the plot.
    static juce::Path tracePath (const std::vector<float>& window, float voltsPerDiv, float offset, juce::Rectangle<int> plot);

    // The cursor a press at x takes: 0 (A) when x is strictly nearer A's line, else 1 (B).
    static int cursorNearest (float x, float cursorA, float cursorB, juce::Rectangle<int> plot) noexcept;

    // The position of a cursor dragged to x, as a fraction of the plot's width.
    static float cursorAt (float x, juce::Rectangle<int> plot) noexcept;

    // The four colours the screen's snapshots take in turn.
    static constexpr std::array<juce::uint32, 4> snapshotColours { 0xfff59e0b, 0xff34d399, 0xfff87171, 0xffc084fc };

    //==============================================================================================
    void paint (juce::Graphics&) override;
    void resized() override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails&) override;

private:
    std::deque<std::vector<float>> ch1History, ch2History, mathHistory;
    bool ch1Visible = true, ch2Visible = true, mathOn = false;
    int mathMode = difference;
    float ch1VoltsPerDiv = 0.5f, ch2VoltsPerDiv = 0.5f, mathVoltsPerDiv = 0.5f;
    float ch1Offset = 0.0f, ch2Offset = 0.0f;
    float triggerMarkerLevel = 0.0f;
    bool persistence = false, cursorsOn = false;
    float cursorA = 0.25f, cursorB = 0.75f;
    float levelA = 0.0f, levelB = 0.0f;     // horizontal cursors: nothing moves them
    int dragCursor = -1;
    std::vector<Snapshot> snapshots;
    ChartZoom zoom;

    // What the wheel asked for beyond what the slider's steps took, carried into the next turn so
    // that fine wheels still move the level.
    float wheelRemainder = 0.0f;

    void drawHistory (juce::Graphics&, const std::deque<std::vector<float>>& history, juce::uint32 colour,
                      float voltsPerDiv, float offset, juce::Rectangle<int> plot) const;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ScopeDisplay)
};
