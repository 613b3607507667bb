/*
 * Sets texts, colours and fonts on controls that the caller owns, and does the rectangle
 * arithmetic that painting and layout share. It keeps no state. drawCard fills the top of a card
 * with title and subtitle, and cardControls hands out the room beneath, so the offsets in both
 * have to change together. Label texts and the slider value are set without notification, so
 * styling a control does not run its change handlers.
 */
#include "setup/ReferenceLevelStyle.h"

#include "setup/SetupStyle.h"
#include "shell/Palette.h"

#include <algorithm>

namespace RefLevelStyle
{
    void styleField (juce::Label& label, const juce::String& text)
    {
        label.setText (text, juce::dontSendNotification);
        label.setColour (juce::Label::textColourId, Palette::labelText);
        label.setFont (juce::Font (11.5f, juce::Font::bold));
    }

    void styleHint (juce::Label& label, juce::Colour colour, float height)
    {
        label.setColour (juce::Label::textColourId, colour);
        label.setFont (juce::Font (height));
        label.setJustificationType (juce::Justification::topLeft);
    }

    void styleFlatButton (juce::TextButton& button, const juce::String& text, juce::Colour fill, juce::Colour textColour)
    {
        button.setButtonText (text);
        button.setColour (juce::TextButton::buttonColourId, fill);
        button.setColour (juce::TextButton::textColourOffId, textColour);
    }

    void setUpSlider (juce::Slider& slider, double lo, double hi, const char* suffix, float value)
    {
        slider.setSliderStyle (juce::Slider::LinearHorizontal);
        slider.setTextBoxStyle (juce::Slider::TextBoxRight, false, 84, 22);
        slider.setTextBoxIsEditable (true);
        // The range has to be in place before the value is set: a slider clamps to the range it
        // has at that moment, and its 0.5 steps turn a stored 93.8 into 94.0.
        slider.setRange (lo, hi, 0.5);
        slider.setTextValueSuffix (suffix);
        slider.setColour (juce::Slider::textBoxTextColourId, Palette::brightText);
        slider.setColour (juce::Slider::textBoxBackgroundColourId, Palette::secondaryFill);
        slider.setColour (juce::Slider::textBoxOutlineColourId, Palette::outline);
        slider.setColour (juce::Slider::textBoxHighlightColourId, Palette::accent.withAlpha (static_cast<juce::uint8> (0x66)));
        slider.setWantsKeyboardFocus (true);
        slider.setValue (static_cast<double> (value), juce::dontSendNotification);
    }

    void show (juce::Label& label, const ReferenceLevelAnalysis::Line& line)
    {
        label.setText (line.text, juce::dontSendNotification);
        label.setColour (juce::Label::textColourId, Palette::colourOf (line.tone));
    }

    void drawCard (juce::Graphics& g, juce::Rectangle<int> card, const juce::String& title, const juce::String& subtitle)
    {
        SetupStyle::paintCard (g, card);

        g.setColour (Palette::brightText);
        g.setFont (juce::Font (13.0f, juce::Font::bold));
        // The title covers 8 to 26 px below the card's top and the subtitle 26 to 40, which leaves
        // 4 px before the controls start at 44.
        g.drawText (title, card.getX() + 14, card.getY() + 8, card.getWidth() - 28, 18, juce::Justification::centredLeft, true);

        g.setColour (Palette::hintText);
        g.setFont (juce::Font (10.5f));
        g.drawText (subtitle, subtitleLine (card), juce::Justification::centredLeft, true);
    }

    juce::Rectangle<int> cardControls (juce::Rectangle<int> card)
    {
        // A card 100 px tall leaves 100 - 44 - 14 = 42 px; one shorter than 58 px gets height 0
        // instead of a negative one.
        return { card.getX() + 14, card.getY() + 44, card.getWidth() - 28, std::max (0, card.getHeight() - 44 - 14) };
    }

    juce::Rectangle<int> subtitleLine (juce::Rectangle<int> card)
    {
        return { card.getX() + 14, card.getY() + 26, card.getWidth() - 28, 14 };
    }

    // The caller's area shrinks in place, so successive calls stack rows downwards; once it is
    // used up, further rows have height 0.
    juce::Rectangle<int> take (juce::Rectangle<int>& area, int height) { return area.removeFromTop (height); }
}
