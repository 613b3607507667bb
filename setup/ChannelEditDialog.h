#pragma once

#include "core/ChannelCatalogue.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>
#include <vector>

// The only editor of the channel catalogue: every channel with its name, driver type and side, a
// delete button per channel, and a row that adds a channel. Each change goes straight to the
// catalogue, which saves and notifies; the dialog keeps nothing but its widgets.
class ChannelEditDialog : public juce::Component
{
public:
    // The catalogue is the process-wide one in the program; tests hand in one on a file of their own.
    explicit ChannelEditDialog (ChannelCatalogue& catalogueToEdit = ChannelCatalogue::instance());
    ~ChannelEditDialog() override;

    // Opens another non-modal window holding a new dialog and returns at once. The window deletes
    // itself (through the message queue) when its close button or "닫기" is used; the pointer
    // returned goes null then, and lets whoever opened it close it when the opener goes away.
    static juce::Component::SafePointer<juce::DocumentWindow> show (ChannelCatalogue& catalogueToEdit
                                                                    = ChannelCatalogue::instance());

    // Deletes a window opened by show at once, unless it is already gone; a deletion that was
    // already posted for it then finds nothing to do. Not for the window's own handlers: those
    // close through onClose.
    static void closeNow (juce::Component::SafePointer<juce::DocumentWindow>& window);

    // Run by "닫기" and by the window's close button. Single slot, set by show.
    std::function<void()> onClose;

    // One channel's widgets; destroying the row destroys them.
    struct Row
    {
        juce::String id;
        std::unique_ptr<juce::Label> name;
        std::unique_ptr<juce::ComboBox> driverType;
        std::unique_ptr<juce::ComboBox> side;
        std::unique_ptr<juce::TextButton> remove;
    };

    // Side combo item id to side code: 1..4 give 0..3, anything else is clamped into that range.
    static int sideFromItemId (int itemId) noexcept;

    //==============================================================================================
    // What the dialog shows, for its owner and tests.
    const std::vector<Row>& getRows() const noexcept { return rows; }
    const std::vector<int>& getGroupSizes() const noexcept { return groupSizes; }
    int getNumHeaders() const noexcept { return headers.size(); }
    juce::Label* getHeader (int index) const noexcept { return headers[index]; }

    juce::Label& getTitleLabel() noexcept { return title; }
    juce::Label& getHintLabel() noexcept { return hint; }
    juce::Label& getNewChannelLabel() noexcept { return newChannelLabel; }
    juce::TextEditor& getNameInput() noexcept { return nameInput; }
    juce::ComboBox& getGroupInput() noexcept { return groupInput; }
    juce::ComboBox& getDriverTypeInput() noexcept { return driverTypeInput; }
    juce::ComboBox& getSideInput() noexcept { return sideInput; }
    juce::TextButton& getAddButton() noexcept { return addButton; }
    juce::TextButton& getCloseButton() noexcept { return closeButton; }
    juce::Viewport& getViewport() noexcept { return viewport; }
    juce::Component& getRowsComponent() noexcept { return rowsComponent; }

    void paint (juce::Graphics&) override;
    void resized() override;

private:
    ChannelCatalogue& catalogue;

    juce::Label title;
    juce::Label hint;
    juce::Viewport viewport;
    juce::Component rowsComponent;
    juce::OwnedArray<juce::Label> headers;
    std::vector<Row> rows;
    std::vector<int> groupSizes;
    juce::Label newChannelLabel;
    juce::TextEditor nameInput;
    juce::ComboBox groupInput;
    juce::ComboBox driverTypeInput;
    juce::ComboBox sideInput;
    juce::TextButton addButton;
    juce::TextButton closeButton;

    void rebuildRows();
    void refillGroupInput();
    void addRowsFor (const ChannelGroupDef& group);
    void layoutRows();

    void nameChanged (const juce::String& id, juce::Label& label);
    void driverTypeChanged (const juce::String& id, const juce::ComboBox& combo);
    void sideChanged (const juce::String& id, const juce::ComboBox& combo);
    void deleteClicked (juce::String id);
    void addClicked();

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ChannelEditDialog)
};
