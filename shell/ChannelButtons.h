#pragma once

#include "core/ChannelCatalogue.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <vector>

// One channel as a large on/off button: colour dot, name, band label and, while on, a "켜짐" badge.
// A press anywhere flips it. Owners (the channel selection screen, the per-channel target screen)
// keep the state in their own sets and write `on` back after every rebuild.
class ChannelBtn : public juce::Component
{
public:
    ChannelBtn (const juce::String& channelId, const juce::String& channelName, juce::Colour channelColour,
                const juce::String& channelBandLabel);

    // Runs after every press with the id and the new state. Single slot.
    std::function<void (const juce::String& id, bool on)> onToggle;

    juce::String id;
    juce::String name;
    juce::String bandLabel;
    juce::Colour colour;

    // Owners set it directly and repaint.
    bool on = false;

    // The widest name (in the on font) among the buttons laid out together with this one: a group
    // box sets it, so that its buttons all take one line or all take two.
    float layoutNameWidth = 0.0f;

    void mouseDown (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;

    // Where a button draws its name, band label and "켜짐" badge: on one line where the name fits
    // between the dot and the badge; on a narrow button the name takes a line of its own over the
    // band label and the badge, so that neither cuts it nor lies on it.
    struct Geometry
    {
        juce::Rectangle<int> name, band;
        juce::Rectangle<float> badge;
        bool stacked = false;
    };

    // nameWidth: the name in the on state's (bold, widest) font, so the layout does not jump on a press.
    static Geometry geometry (int width, int height, float nameWidth) noexcept;
    static juce::Font nameFont (bool on);

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ChannelBtn)
};

// The rounded box of one catalogue group with its channel buttons stacked below the group name.
// The box shows the buttons but does not own them: whoever owns the box owns its buttons, and
// deletes the buttons before (or together with) the box.
class ChannelGroupBox : public juce::Component
{
public:
    explicit ChannelGroupBox (const ChannelGroupDef& group);

    // Appends the button and makes it a visible child; the caller keeps ownership.
    void addChannel (ChannelBtn* button);

    // The height an owner gives a box of n buttons.
    static int preferredHeight (int numButtons) noexcept { return 36 + 44 * numButtons; }

    const juce::String& getGroupName() const noexcept { return groupName; }
    const std::vector<ChannelBtn*>& getButtons() const noexcept { return buttons; }

    void paint (juce::Graphics&) override;
    void resized() override;

private:
    juce::String groupName;
    std::vector<ChannelBtn*> buttons;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ChannelGroupBox)
};
