#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <vector>

// The column down the left edge of the main window: the logo, the six work stages, and at the
// bottom the AUTO entry, the tools and the help stage. Each stage shows its icon and short name
// from the navigation table; finished stages of an AUTO run carry a green dot.
class StageRail : public juce::Component
{
public:
    struct Item
    {
        int stage = -1; // 0..7, or autoItem
        juce::Rectangle<int> bounds;
    };

    static constexpr int autoItem = -1;
    static constexpr int autoIconIndex = 8;

    StageRail();

    std::function<void (int)> onStageSelected;
    std::function<void()> onAutoClicked;

    int currentStage = 0;
    int hoverIndex = -1;
    std::vector<bool> completed; // one flag per work stage once set

    // Stores and repaints only when the stage changes.
    void setStage (int stage);
    void setCompleted (std::vector<bool> stageFlags);

    // Recomputed for every paint and mouse event from the current size: stages 0..5 from the top,
    // then help, tools and AUTO from the bottom.
    std::vector<Item> layoutItems() const;

    // List index of the item under a point (left and top edges inside), else -1.
    int itemIndexAt (juce::Point<int> position) const;

    bool isDone (int stage) const noexcept;

    // Colour of an item's icon and label given its list index (current, done, hover).
    juce::Colour itemColour (int listIndex) const;

    // The line drawing of a stage icon on a 24-unit grid, scaled into the box.
    static void drawStageIcon (juce::Graphics& g, int iconIndex, juce::Rectangle<float> box, juce::Colour colour);
    static juce::Path stageIconPath (int iconIndex);

    void paint (juce::Graphics&) override;
    void mouseMove (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void mouseDown (const juce::MouseEvent&) override;
};
