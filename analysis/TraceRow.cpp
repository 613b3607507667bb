/*
 * Builds and lays out one row of the trace list and passes clicks and edits on through callbacks.
 * The constructor fixes whether the row is live, and that decides which controls can act: a live
 * row ignores its swatch, cannot be renamed and never shows a delete button. Each callback is
 * tested before use, so the owner may leave some unset.
 */
#include "analysis/TraceRow.h"

#include "analysis/soundmeter/SavedTraces.h"
#include "core/Utf8.h"

TraceRow::TraceRow (const juce::String& name, juce::uint32 colour, float delayMs, bool isLive, bool shown)
    : live (isLive)
{
    const juce::Colour rowColour (colour);

    swatch.setColour (juce::TextButton::buttonColourId, rowColour);
    // The same colour is set for both button states so that the swatch looks alike in either.
    swatch.setColour (juce::TextButton::buttonOnColourId, rowColour);
    swatch.setTooltip (u8 ("눌러서 색 바꾸기"));
    swatch.onClick = [this]
    {
        if (! live && onSwatch)
            onSwatch();
    };

    showToggle.setButtonText (live ? "M" : "S");
    // The button flips its own state before onClick runs, so onShow receives the new state, not
    // the one before the click.
    showToggle.setClickingTogglesState (true);
    showToggle.getProperties().set ("cornerRadius", 4.0);
    showToggle.setColour (juce::TextButton::buttonColourId, juce::Colour (toggleFill));
    showToggle.setColour (juce::TextButton::buttonOnColourId, juce::Colour (toggleFill));
    showToggle.setColour (juce::TextButton::textColourOffId, juce::Colour (TraceList::toggleTextColour (colour, false)));
    showToggle.setColour (juce::TextButton::textColourOnId, juce::Colour (TraceList::toggleTextColour (colour, true)));
    // Set without a notification: building a row must not report a click to the owner.
    showToggle.setToggleState (shown, juce::dontSendNotification);
    showToggle.onClick = [this]
    {
        if (onShow)
            onShow (showToggle.getToggleState());
    };

    nameLabel.setText (name, juce::dontSendNotification);
    nameLabel.setColour (juce::Label::textColourId, rowColour);
    nameLabel.setFont (juce::Font (10.0f));
    if (! live)
    {
        // A double click, so that a click meant for the toggle beside it does not open the editor.
        nameLabel.setEditable (false, true, false);
        nameLabel.setTooltip (u8 ("이름을 두 번 클릭하면 바꿀 수 있습니다."));
        nameLabel.setColour (juce::Label::backgroundWhenEditingColourId, juce::Colour (editingFill));
        nameLabel.setColour (juce::Label::textWhenEditingColourId, rowColour);
        // Reports the edited text as it stands. The label already shows it by then, so an owner
        // that refuses the name has to call restoreName.
        nameLabel.onTextChange = [this]
        {
            if (onRename)
                onRename (nameLabel.getText());
        };
    }

    delayLabel.setText (live ? juce::String() : TraceList::delayText (delayMs), juce::dontSendNotification);
    delayLabel.setColour (juce::Label::textColourId, juce::Colour (quietText));
    delayLabel.setFont (juce::Font (8.5f));

    addAndMakeVisible (swatch);
    addAndMakeVisible (showToggle);
    addAndMakeVisible (nameLabel);
    addAndMakeVisible (delayLabel);

    // A live row still owns the button but never adds it as a child, so resized may position it
    // without it appearing.
    if (! live)
    {
        deleteButton.setButtonText ("x");
        deleteButton.getProperties().set ("cornerRadius", 4.0);
        deleteButton.setColour (juce::TextButton::buttonColourId, juce::Colour (0));
        deleteButton.setColour (juce::TextButton::textColourOffId, juce::Colour (deleteText));
        deleteButton.setTooltip (u8 ("저장된 측정을 삭제합니다."));
        deleteButton.onClick = [this]
        {
            if (onDelete)
                onDelete();
        };
        addAndMakeVisible (deleteButton);
    }
}

void TraceRow::restoreName (const juce::String& name)
{
    // No notification, or putting the name back would run onTextChange and report a second rename.
    nameLabel.setText (name, juce::dontSendNotification);
}

void TraceRow::resized()
{
    const int w = getWidth();
    swatch.setBounds (4, 4, 16, 16);
    showToggle.setBounds (22, 4, 18, 16);
    // The 66 pixels are the 42 to the left of the text and 24 kept for the delete button. In a row
    // 200 wide the text ends at 176 and the button starts at 178; a live row keeps the same gap so
    // that the columns line up.
    nameLabel.setBounds (42, 2, std::max (0, w - 66), 16);
    delayLabel.setBounds (42, 18, std::max (0, w - 66), 12);
    deleteButton.setBounds (w - 22, 4, 20, 30);
}
