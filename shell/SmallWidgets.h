#pragma once

#include "shell/Palette.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

// A row of mutually exclusive text buttons (for example the analyser's mode selector). The
// segments share the inner width in proportion to their labels.
class Segmented : public juce::Component
{
public:
    Segmented();

    // Called with the new index when the user picks a segment. Single slot: setting it replaces
    // the previous closure.
    std::function<void (int)> onChange;

    // Replaces the buttons. The current selection is kept, clamped to the new options, and no
    // notification is sent for that.
    void setOptions (const juce::StringArray& options);

    // Not clamped: an index that matches no button leaves every button off (and still notifies
    // when asked to).
    void setSelectedIndex (int index, bool notify);

    int getSelectedIndex() const noexcept { return selected; }
    int getNumOptions() const noexcept { return buttons.size(); }
    juce::TextButton* getButton (int index) const noexcept { return buttons[index]; }

    // Width that shows every label comfortably; screens size the control with it.
    int getIdealWidth() const;

    void paint (juce::Graphics&) override;
    void resized() override;

private:
    juce::OwnedArray<juce::TextButton> buttons;
    int selected = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Segmented)
};

// Button looks shared by the screens. Each repaints the button.
void styleToggleButton (juce::TextButton& button);  // toggles on click: blue while off, red while on
void styleAccentButton (juce::TextButton& button);  // a screen's main action, blue
void styleSecondaryButton (juce::TextButton& button); // beside the main action: the secondary fill, bright text
void styleDangerButton (juce::TextButton& button);  // the main action while a measurement runs, red

// The rounded "card" background of a screen section: the card fill, and a 1 px outline drawn half a
// pixel inside the edge. The shell's sections keep the faint outline; the setup screens draw their
// cards with Palette::outlineSoft.
void fillCardBackground (juce::Graphics& g, juce::Rectangle<float> r, float cornerSize,
                         juce::Colour outlineColour = Palette::outlineFaint);

// The tooltip of every screen's output choice (the combo box that sends the test signal to one
// output or to all): one text, so the screens never drift apart in what they tell the installer.
juce::String outputChoiceTooltip();
