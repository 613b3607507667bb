/*
 * Shows the channel catalogue as an editable list grouped under headers, with a form below it for
 * adding a channel, and hosts it in a window of its own. Edits take effect at once: each handler
 * finds its channel by id and calls the catalogue, so closing has nothing to save or undo. Rows,
 * headers and group sizes are parallel lists built from the catalogue's groups; the layout walks
 * them together, so they must change together. An addition rebuilds them all, a deletion takes out
 * one row, and a rename or a new type or side leaves the list as it stands.
 */
#include "setup/ChannelEditDialog.h"

#include "core/UnicodeText.h"
#include "core/Utf8.h"
#include "shell/Palette.h"

#include <algorithm>

namespace
{
    // Bounds both the items offered and the codes a row accepts for display; codes run from 0 to
    // one less than the count.
    constexpr int numDriverTypes = 6;
    constexpr int numSides = 4;

    // Item ids are the code plus one, because a ComboBox uses id 0 for "nothing selected": code 0
    // becomes id 1, code 5 becomes id 6. Whatever reads a selection back has to subtract the one
    // again.
    void addDriverTypeItems (juce::ComboBox& combo)
    {
        for (int code = 0; code < numDriverTypes; ++code)
            combo.addItem (driverTypeDisplayName (code), code + 1);
    }

    void addSideItems (juce::ComboBox& combo)
    {
        for (int code = 0; code < numSides; ++code)
            combo.addItem (sideDisplayName (code), code + 1);
    }
}

//==================================================================================================
ChannelEditDialog::ChannelEditDialog (ChannelCatalogue& catalogueToEdit) : catalogue (catalogueToEdit)
{
    title.setText (u8 ("채널 편집"), juce::dontSendNotification);
    title.setFont (juce::Font (24.0f, juce::Font::bold));
    title.setColour (juce::Label::textColourId, Palette::brightText);
    addAndMakeVisible (title);

    hint.setText (u8 ("이름을 두 번 클릭하면 바꿀 수 있습니다. 드라이버 종류와 좌우는 크로스오버 기본값과 "
                      "크로스오버 화면의 \"L/R 연결\"에 쓰입니다."),
                  juce::dontSendNotification);
    hint.setFont (juce::Font (13.0f));
    hint.setColour (juce::Label::textColourId, Palette::hintText);
    hint.setJustificationType (juce::Justification::topLeft);
    addAndMakeVisible (hint);

    // The false leaves ownership with the dialog: the viewport only shows the component and must
    // not delete it.
    viewport.setViewedComponent (&rowsComponent, false);
    viewport.setScrollBarsShown (true, false);
    addAndMakeVisible (viewport);

    newChannelLabel.setText (u8 ("+ 새 채널"), juce::dontSendNotification);
    newChannelLabel.setFont (juce::Font (13.0f, juce::Font::bold));
    newChannelLabel.setColour (juce::Label::textColourId, Palette::labelText);
    addAndMakeVisible (newChannelLabel);

    nameInput.setTextToShowWhenEmpty (u8 ("이름 (예: Midrange 1)"), Palette::hintText);
    nameInput.setColour (juce::TextEditor::backgroundColourId, Palette::secondaryFill);
    nameInput.setColour (juce::TextEditor::outlineColourId, Palette::outline);
    addAndMakeVisible (nameInput);

    // Editable, so a group that does not exist yet can be typed in; what counts on adding is the
    // text, not the selected id.
    groupInput.setEditableText (true);
    groupInput.setTextWhenNothingSelected (u8 ("그룹 (기존 선택 또는 새로 입력)"));
    addAndMakeVisible (groupInput);

    addDriverTypeItems (driverTypeInput);
    // Item ids, not codes: 2 preselects driver type code 1, and the 1 given to the side box below
    // preselects side code 0.
    driverTypeInput.setSelectedId (2, juce::dontSendNotification);
    addAndMakeVisible (driverTypeInput);

    addSideItems (sideInput);
    sideInput.setSelectedId (1, juce::dontSendNotification);
    addAndMakeVisible (sideInput);

    addButton.setButtonText (u8 ("추가"));
    addButton.onClick = [this] { addClicked(); };
    addAndMakeVisible (addButton);

    closeButton.setButtonText (u8 ("닫기"));
    closeButton.onClick = [this]
    {
        // A copy: the receiver may replace the slot while it runs.
        if (auto callback = onClose)
            callback();
    };
    addAndMakeVisible (closeButton);

    // Runs while the dialog still has no size, so its layout pass works on zero widths; setSize
    // then triggers the layout that counts.
    rebuildRows();
    setSize (620, 680);
}

ChannelEditDialog::~ChannelEditDialog()
{
    // The rows component is shown by the viewport but owned here; detach it before either goes.
    viewport.setViewedComponent (nullptr, false);
}

// Turns a side box's item id back into a code and clamps it: id 4 gives 3, and id 0 (nothing
// selected) would give -1 but comes out as 0.
int ChannelEditDialog::sideFromItemId (int itemId) noexcept
{
    return juce::jlimit (0, numSides - 1, itemId - 1);
}

//==================================================================================================
namespace
{
    // The window of one dialog. Closing is always posted, never done inside the handler that asked
    // for it, and a second request before the posted deletion has run is ignored.
    class ChannelEditWindow : public juce::DocumentWindow
    {
    public:
        explicit ChannelEditWindow (ChannelCatalogue& catalogue)
            : juce::DocumentWindow (u8 ("ZEL - 채널 편집"), Palette::windowBackground, juce::DocumentWindow::closeButton, true)
        {
            setUsingNativeTitleBar (true);

            auto* dialog = new ChannelEditDialog (catalogue);
            // The window owns the dialog from here and takes its size from it, which is why the
            // dialog sets its own size in its constructor.
            setContentOwned (dialog, true);

            // Without any display (a headless run) there is no screen to centre on.
            if (juce::Desktop::getInstance().getDisplays().getPrimaryDisplay() != nullptr)
                centreWithSize (getWidth(), getHeight());
            setResizable (true, false);
            setResizeLimits (480, 420, 1200, 1600);

            // The callback is stored in the dialog, which the window owns, so it holds a weak
            // pointer rather than a bare this: a copy of it that outlives the window does nothing.
            dialog->onClose = [safeThis = SafePointer<ChannelEditWindow> (this)]
            {
                if (auto* window = safeThis.getComponent())
                    window->requestClose();
            };
        }

        // The title bar's button takes the same path as the dialog's own close button, through
        // onClose, so whatever is set there sees both. The callback is copied before the call for
        // the same reason as in the dialog.
        void closeButtonPressed() override
        {
            if (auto* dialog = dynamic_cast<ChannelEditDialog*> (getContentComponent()))
                if (auto callback = dialog->onClose)
                    callback();
        }

        void requestClose()
        {
            if (closePosted)
                return;

            // Never reset, since the window does not survive the posted message.
            closePosted = true;

            // Only a weak pointer travels with the message: if something else deleted the window in
            // the meantime (its opener going away, shutdown), the message finds nothing to delete.
            juce::MessageManager::callAsync ([safeThis = SafePointer<ChannelEditWindow> (this)]
            {
                // Deleting a null pointer does nothing, so a window already gone needs no test
                // here.
                delete safeThis.getComponent();
            });
        }

    private:
        bool closePosted = false;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ChannelEditWindow)
    };
}

// The window deletes itself when the user closes it, so the caller gets a weak pointer, which
// turns null at that moment, and not ownership. To take the window down earlier, the caller passes
// that pointer to closeNow.
juce::Component::SafePointer<juce::DocumentWindow> ChannelEditDialog::show (ChannelCatalogue& catalogueToEdit)
{
    auto* window = new ChannelEditWindow (catalogueToEdit);
    window->setVisible (true);
    window->toFront (true);
    return juce::Component::SafePointer<juce::DocumentWindow> (window);
}

// Deletes the window on the spot instead of posting, for an opener that cannot wait for the
// message loop. It must not be called from one of the window's own handlers, which would return
// into a deleted object. A close already posted stays harmless, as its weak pointer is null by
// then.
void ChannelEditDialog::closeNow (juce::Component::SafePointer<juce::DocumentWindow>& window)
{
    if (auto* w = window.getComponent())
        delete w;

    window = nullptr;
}

//==================================================================================================
void ChannelEditDialog::rebuildRows()
{
    rows.clear();
    headers.clear();
    groupSizes.clear();

    for (const auto& group : catalogue.getGroups())
        addRowsFor (group);

    refillGroupInput();
    resized();
}

// Offers each group name of the catalogue once, in order of first appearance. Names are compared
// with case, so "Front" and "front" are two entries.
void ChannelEditDialog::refillGroupInput()
{
    // Clearing the box also wipes its text, so what the user has typed or picked is kept here and
    // put back at the end.
    const auto typed = groupInput.getText();
    groupInput.clear (juce::dontSendNotification);

    juce::StringArray seen;

    for (const auto& c : catalogue.channels)
    {
        if (seen.contains (c.group, false))
            continue;

        // Added before the item is, so the size serves as a 1-based item id, never the reserved 0.
        // With groups "A", "" and "B" the items get the ids 1 and 3.
        seen.add (c.group);

        // An empty group name uses up its number but offers nothing to pick.
        if (c.group.isNotEmpty())
            groupInput.addItem (c.group, seen.size());
    }

    groupInput.setText (typed, juce::dontSendNotification);
}

// Appends one header, one row per channel and one group size. These keep the order of the calls,
// which is how layoutRows knows the rows that belong under a header.
void ChannelEditDialog::addRowsFor (const ChannelGroupDef& group)
{
    auto* header = headers.add (new juce::Label ({}, group.name));
    header->setFont (juce::Font (15.0f, juce::Font::bold));
    header->setColour (juce::Label::textColourId, Palette::labelText);
    rowsComponent.addAndMakeVisible (header);

    for (const auto& channel : group.channels)
    {
        Row row;
        row.id = channel.id;

        // Each handler holds its row's id, never a pointer into the catalogue: the catalogue's
        // vector moves on every addition and removal.
        const auto id = channel.id;

        row.name = std::make_unique<juce::Label> (juce::String(), channel.name);
        auto* name = row.name.get();
        name->setColour (juce::Label::textColourId, channel.colour);
        name->setColour (juce::Label::backgroundWhenEditingColourId, Palette::secondaryFill);
        name->setColour (juce::Label::textWhenEditingColourId, Palette::brightText);
        name->setFont (juce::Font (13.0f));
        // Editing starts on a double click, not a single one, and losing the focus keeps the typed
        // text instead of discarding it.
        name->setEditable (false, true, false);
        name->setTooltip (u8 ("이름을 두 번 클릭하면 바꿀 수 있습니다."));
        // The captured widget pointer stays good when the row is moved into the list or shifted by
        // a deletion: the unique_ptr moves, the widget does not. The handler goes with its widget.
        name->onTextChange = [this, id, name] { nameChanged (id, *name); };
        rowsComponent.addAndMakeVisible (name);

        row.driverType = std::make_unique<juce::ComboBox>();
        auto* driverType = row.driverType.get();
        addDriverTypeItems (*driverType);

        // A code outside the known range leaves the box with nothing selected instead of showing a
        // wrong type; the stored code stays until the user picks one.
        if (channel.driverType >= 0 && channel.driverType < numDriverTypes)
            driverType->setSelectedId (channel.driverType + 1, juce::dontSendNotification);

        // Attached after the initial selection, which is also made without notification, so
        // filling the list never writes to the catalogue.
        driverType->onChange = [this, id, driverType] { driverTypeChanged (id, *driverType); };
        rowsComponent.addAndMakeVisible (driverType);

        row.side = std::make_unique<juce::ComboBox>();
        auto* side = row.side.get();
        addSideItems (*side);

        if (channel.side >= 0 && channel.side < numSides)
            side->setSelectedId (channel.side + 1, juce::dontSendNotification);

        side->onChange = [this, id, side] { sideChanged (id, *side); };
        rowsComponent.addAndMakeVisible (side);

        row.remove = std::make_unique<juce::TextButton> (u8 ("삭제"));
        row.remove->onClick = [this, id] { deleteClicked (id); };
        rowsComponent.addAndMakeVisible (row.remove.get());

        rows.push_back (std::move (row));
    }

    groupSizes.push_back (static_cast<int> (group.channels.size()));
}

//==================================================================================================
void ChannelEditDialog::nameChanged (const juce::String& id, juce::Label& label)
{
    const auto* channel = catalogue.findById (id);

    if (channel == nullptr)
        return;

    const auto newName = UnicodeText::trim (label.getText());

    if (newName.isEmpty())
    {
        label.setText (channel->name, juce::dontSendNotification);
        return;
    }

    // Copies: updateChannel rewrites the record the pointer refers to.
    const auto group = channel->group;
    const auto driverType = channel->driverType;
    const auto side = channel->side;
    catalogue.updateChannel (id, newName, group, driverType, side);
}

void ChannelEditDialog::driverTypeChanged (const juce::String& id, const juce::ComboBox& combo)
{
    const auto* channel = catalogue.findById (id);

    if (channel == nullptr)
        return;

    const auto name = channel->name;
    const auto group = channel->group;
    const auto side = channel->side;
    // The item id less one is the code: the third item, id 3, stores code 2.
    catalogue.updateChannel (id, name, group, combo.getSelectedId() - 1, side);
}

void ChannelEditDialog::sideChanged (const juce::String& id, const juce::ComboBox& combo)
{
    const auto* channel = catalogue.findById (id);

    if (channel == nullptr)
        return;

    const auto name = channel->name;
    const auto group = channel->group;
    const auto driverType = channel->driverType;
    catalogue.updateChannel (id, name, group, driverType, sideFromItemId (combo.getSelectedId()));
}

void ChannelEditDialog::deleteClicked (juce::String id)
{
    catalogue.removeChannel (id);

    // Only this row goes: the other rows keep their widgets, and with them the user's place in the
    // list. The call comes from the row's own delete button, which this deletes: a button's click
    // handler is the last thing its click runs, and the id is a copy, as the handler holding it goes.
    const auto row = std::find_if (rows.begin(), rows.end(), [&id] (const Row& r) { return r.id == id; });

    if (row == rows.end())
        return;

    // Position in the flat list, taken before the erase invalidates the iterator. The loop below
    // turns it into a position within a group: with sizes 2 and 3, index 3 is past the first
    // group, becomes 1, falls in the second and leaves sizes 2 and 2.
    auto index = static_cast<int> (row - rows.begin());
    rows.erase (row);

    // The group sizes count the rows in list order. A group left empty is no longer listed, as a
    // rebuilt list would show it.
    for (size_t g = 0; g < groupSizes.size(); ++g)
    {
        if (index < groupSizes[g])
        {
            if (--groupSizes[g] == 0)
            {
                groupSizes.erase (groupSizes.begin() + static_cast<std::ptrdiff_t> (g));
                // Header and size go at the same index, or the headers that follow would stand
                // over the wrong rows.
                headers.remove (static_cast<int> (g));
            }
            break;
        }

        index -= groupSizes[g];
    }

    // The deleted channel may have been the last of its group, whose name must then no longer be
    // offered. The dialog's own size is unchanged, so laying out the rows is enough.
    refillGroupInput();
    layoutRows();
}

void ChannelEditDialog::addClicked()
{
    const auto name = UnicodeText::trim (nameInput.getText());

    if (name.isEmpty())
        return;

    const auto side = sideFromItemId (sideInput.getSelectedId());
    const auto driverType = driverTypeInput.getSelectedId() - 1;
    const auto group = groupInput.getText();

    catalogue.addChannel (name, group, driverType, side);

    // Only the name is emptied; group, type and side stay for the next channel. The rebuild is
    // needed because the new channel may open a new group or join one in the middle of the list,
    // and it adds a newly typed group to the choices.
    nameInput.clear();
    rebuildRows();
}

//==================================================================================================
void ChannelEditDialog::paint (juce::Graphics& g)
{
    g.fillAll (Palette::background);
    g.setColour (Palette::cardFill);
    g.fillRoundedRectangle (16.0f, 16.0f, static_cast<float> (std::max (getWidth() - 32, 0)),
                            static_cast<float> (std::max (getHeight() - 32, 0)), 16.0f);
}

void ChannelEditDialog::resized()
{
    // The margin of 28 puts the content 12 pixels inside the card that paint draws at 16. Strips
    // are cut from the top and then from the bottom, so the order of the cuts is the layout, and
    // the list gets what remains: at 620 by 680, an area of 564 by 420.
    juce::Rectangle<int> area (28, 28, std::max (getWidth() - 56, 0), std::max (getHeight() - 56, 0));

    title.setBounds (area.removeFromTop (34));
    area.removeFromTop (4);
    hint.setBounds (area.removeFromTop (32));
    area.removeFromTop (8);

    auto bottom = area.removeFromBottom (46);
    closeButton.setBounds (bottom.removeFromRight (140));
    area.removeFromBottom (8);
    newChannelLabel.setBounds (area.removeFromBottom (18));

    auto addRow = area.removeFromBottom (46);
    area.removeFromBottom (8);

    // The add button is as wide as its text needs in its look and feel; the name and group inputs
    // give it the room, shrinking in their proportion of 160 to 170 (and never growing past that).
    const int addWidth = std::min (addRow.getWidth(), addButton.getBestWidthForHeight (addRow.getHeight() - 4) + 4);
    // What is left after the button and the fixed 110 and 90 of the two boxes. With a row of 564
    // and a button of 60 this is 304: the name gets 304 * 160 / 330 = 147 and the group the other
    // 157.
    const int freeWidth = std::max (0, addRow.getWidth() - addWidth - 110 - 90);
    const int nameWidth = std::min (160, freeWidth * 160 / 330);

    nameInput.setBounds (addRow.removeFromLeft (nameWidth).reduced (2));
    groupInput.setBounds (addRow.removeFromLeft (std::min (170, freeWidth - nameWidth)).reduced (2));
    driverTypeInput.setBounds (addRow.removeFromLeft (110).reduced (2));
    sideInput.setBounds (addRow.removeFromLeft (90).reduced (2));
    // Takes the rest of the row, so once both inputs have reached their limits the spare width
    // goes to the button.
    addButton.setBounds (addRow.reduced (2));

    viewport.setBounds (area);

    layoutRows();
}

// Places headers and rows from top to bottom, with one running index over the flat row list while
// the group sizes say where each group ends. Both loops also stop at the end of their lists, so a
// mismatch cannot read past them.
void ChannelEditDialog::layoutRows()
{
    const auto w = std::max (getWidth() - 56, 0);
    int y = 0;
    size_t next = 0;

    for (int g = 0; g < headers.size() && static_cast<size_t> (g) < groupSizes.size(); ++g)
    {
        headers.getUnchecked (g)->setBounds (0, y, w, 24);
        y += 28;

        for (int k = 0; k < groupSizes[static_cast<size_t> (g)] && next < rows.size(); ++k, ++next)
        {
            auto& row = rows[next];
            row.name->setBounds (0, y, 170, 30);
            row.driverType->setBounds (174, y, 130, 30);
            row.side->setBounds (308, y, 100, 30);
            row.remove->setBounds (412, y, 60, 30);
            y += 34;
        }

        y += 8;
    }

    // The height reached is what the viewport scrolls over: a single group of two rows gives 28 +
    // 2 * 34 + 8 = 104.
    rowsComponent.setSize (w, y);
}
