#pragma once

#include "core/AudioEngine.h"
#include "core/ChannelCatalogue.h"
#include "shell/ChannelButtons.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <set>
#include <vector>

// The channel selection screen: one box per catalogue group with one toggle per channel, all-on
// and all-off buttons, a count and the button that opens the channel editor. The set of switched-on
// ids is what every measuring screen works on; it lives only in memory and starts empty.
class ChannelsPanel : public juce::Component
{
public:
    // The catalogue is the process-wide one in the program; tests hand in one on a file of their own.
    explicit ChannelsPanel (AudioEngine& audioEngine, ChannelCatalogue& catalogueToShow = ChannelCatalogue::instance());

    // Closes the editor windows this screen opened: they edit a catalogue whose notifications lead
    // back here, and nothing else would close them when the window goes away.
    ~ChannelsPanel() override;

    // Fired with the enabled set after every change of it and after every refresh. Single slot.
    std::function<void (const std::set<juce::String>& enabled)> onSelectionChanged;

    // Rebuilds the boxes and buttons from the catalogue and drops ids that no longer exist.
    void refreshChannels();

    std::set<juce::String> getEnabledChannels() const { return enabled; }

    void updateCount();
    void enableAll();
    void disableAll();

    // What the edit button does: opens another editor window on this screen's catalogue.
    void openEditDialog();

    // The enabled channel ids; the main component reads them directly.
    std::set<juce::String> enabled;

    //==============================================================================================
    // What the screen shows, for its owner and tests.
    int getTotal() const noexcept { return total; }
    const juce::OwnedArray<ChannelGroupBox>& getGroupBoxes() const noexcept { return groupBoxes; }
    const juce::OwnedArray<ChannelBtn>& getButtons() const noexcept { return buttons; }
    juce::Label& getHintLabel() noexcept { return hint; }
    juce::Label& getCountLabel() noexcept { return count; }
    juce::TextButton& getAllOnButton() noexcept { return allOnButton; }
    juce::TextButton& getAllOffButton() noexcept { return allOffButton; }
    juce::TextButton& getEditButton() noexcept { return editButton; }
    juce::Viewport& getViewport() noexcept { return viewport; }
    juce::Component& getContent() noexcept { return content; }

    // Editor windows opened from here that are still open.
    std::vector<juce::DocumentWindow*> getOpenEditWindows() const;

    void paint (juce::Graphics&) override;
    void resized() override;

private:
    AudioEngine& engine; // every screen gets it; this one plays and records nothing
    ChannelCatalogue& catalogue;

    juce::Label hint;
    juce::TextButton allOnButton;
    juce::TextButton allOffButton;
    juce::TextButton editButton;
    juce::Label count;
    juce::Viewport viewport;
    juce::Component content;
    juce::OwnedArray<ChannelGroupBox> groupBoxes;
    juce::OwnedArray<ChannelBtn> buttons;
    int total = 0;

    std::vector<juce::Component::SafePointer<juce::DocumentWindow>> editWindows;

    void toggle (const juce::String& id, bool on);
    void notifySelection();
    void layoutContent (int workWidth);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ChannelsPanel)
};
