#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <vector>

// The bar across the top of the content: the current stage's title and group heading, the group
// tabs of the stage, the screen tabs of the group, the help toggle, the assistant button and the
// status badges (AUTO step, microphone calibration). It paints nothing until it has a stage.
class TopBar : public juce::Component
{
public:
    enum Kind
    {
        groupTab = 0,
        screenTab = 1,
        assistantButton = 2,
        helpButton = 3
    };

    // A clickable area, computed from the location and width; never stored.
    struct HitItem
    {
        int kind = groupTab;
        int index = 0; // group or item index; the buttons ignore it
        int x = 0, y = 0, w = 0, h = 0;

        juce::Rectangle<int> bounds() const noexcept { return { x, y, w, h }; }
    };

    struct Badge
    {
        juce::String text;
        juce::Colour dot;
        juce::Rectangle<int> bounds; // the pill
    };

    TopBar() = default;

    std::function<void (int)> onGroupSelected;
    std::function<void (int)> onScreenSelected;
    std::function<void()> onAssistantClicked;
    std::function<void()> onInfoClicked;

    int stage = -1;
    int group = -1;
    int item = -1;

    bool micLoaded = false;
    juce::String micName;
    juce::String autoBadge;
    bool infoActive = false;
    int hoverIndex = -1;

    void setLocation (int newStage, int newGroup, int newItem);

    // Each stores and repaints only when something changed (they are fed by a 500 ms timer).
    void setMicBadge (bool loaded, const juce::String& name);
    void setAutoBadge (const juce::String& text);

    // Group tabs, screen tabs (only for groups of two or more screens), help button, assistant
    // button, in that order. Empty while there is no stage.
    std::vector<HitItem> layoutItems() const;

    // List index of the first item containing the point (left and top edges inside), else -1.
    int itemIndexAt (juce::Point<int> position) const;

    // Right to left from the assistant button: the AUTO badge when set, then the microphone badge.
    std::vector<Badge> layoutBadges() const;

    // How a tab or the help button is drawn, given its list index (selection, hover, help state).
    struct Look
    {
        juce::Colour fill;  // transparent when not filled
        juce::Colour text;
        bool bold = false;
        bool outlined = false;
    };

    Look itemLook (int listIndex) const;

    static juce::String assistantText();

    void paint (juce::Graphics&) override;
    void mouseMove (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void mouseDown (const juce::MouseEvent&) override;
};
