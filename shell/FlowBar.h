#pragma once

#include "shell/Motion.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <functional>
#include <vector>

// The strip under the top bar: one cell per work stage, numbered, filled by the stage's AUTO
// completion (cyan while under way, green and ticked when complete), the current stage outlined.
// Clicking a cell goes to its stage.
class FlowBar : public juce::Component
{
public:
    static constexpr int numCells = 6;

    FlowBar();

    std::function<void (int)> onStageSelected;

    std::array<Motion::Value, numCells> cells;
    int currentStage = 0;
    Motion::Ticker ticker;

    // New fill targets (0 past the end of fractions) and the current stage; restarts the animation
    // (or jumps there when animation is off).
    void setProgress (const std::vector<float>& fractions, int stage);

    // One animation frame of dt seconds; true while a cell is still moving.
    bool advance (double dt);

    // Cell geometry for the current size.
    juce::Rectangle<float> cellBounds (int cell) const;
    juce::Rectangle<float> fillBounds (int cell) const;    // empty while the fill is invisible
    juce::Rectangle<int> textBounds (int cell) const;

    juce::String cellText (int cell) const;
    juce::Colour cellTextColour (int cell) const;
    juce::Colour cellOutlineColour (int cell) const;
    juce::ColourGradient cellFillGradient (int cell) const;

    // Cell under an x position as a click sees it, or -1.
    int cellIndexAt (int x) const;

    void paint (juce::Graphics&) override;
    void mouseDown (const juce::MouseEvent&) override;

private:
    bool isComplete (int cell) const;
};
