#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// The program's dark blue-grey style: the colour scheme of the standard widgets and rounded custom
// drawing of buttons, switches, editors, combo boxes, labels, sliders, scroll bars and menus.
// The main component owns one and sets it on itself, so every child inherits it.
//
// The geometry and colour rules behind the drawing are public static functions, so that the
// arithmetic can be checked without looking at pixels.
class ZELLookAndFeel : public juce::LookAndFeel_V4
{
public:
    ZELLookAndFeel();

    //==============================================================================================
    // Drawing rules

    // The usual corner of a box: min(min(w, h) x 0.35, 12).
    static float standardCorner (float width, float height) noexcept;

    // A text button's corner: its "cornerRadius" property when set, a pill from 46 px up, else the
    // standard corner.
    static float buttonCornerRadius (const juce::Button& button);

    // The filled shape of a text button, inset by 1.5 px while pressed.
    static juce::Rectangle<float> buttonShape (float width, float height, bool isDown) noexcept;

    // The button's on/off colour, brightened on hover, darkened while pressed, greyed when disabled.
    static juce::Colour buttonFillColour (const juce::Button& button, bool isHighlighted, bool isDown);

    // Only buttons still in the default secondary colour get the thin outline.
    static bool buttonHasOutline (const juce::Button& button);

    static float textButtonFontHeight (int buttonHeight) noexcept;
    static juce::Rectangle<int> buttonTextArea (int width, int height) noexcept;
    static juce::Colour buttonTextColour (const juce::Button& button);

    // The bold font for a button's text, shrunk (never below 8 px) so that the text fits one line.
    static juce::Font buttonTextFont (const juce::String& text, int width, int height);

    // The narrowest text button of the given height that shows the text at its full font size:
    // for rows laid out from what their texts need.
    static int textButtonWidthToFit (const juce::String& text, int buttonHeight);

    struct SwitchGeometry
    {
        juce::Rectangle<float> track;
        juce::Rectangle<float> knob;
        juce::Rectangle<int> textArea;
    };

    // The toggle switch of a toggle button of the given size (the track may exceed a low button).
    static SwitchGeometry switchGeometry (int width, int height, bool isOn) noexcept;

    static juce::Rectangle<float> scrollbarThumb (int x, int y, int width, int height, bool isVertical,
                                                  int thumbStart, int thumbSize) noexcept;
    static juce::Colour scrollbarThumbColour (bool isMouseOver) noexcept;

    static juce::Rectangle<int> comboBoxTextArea (int width, int height) noexcept;

    // The narrowest combo box that shows its text and each of its choices whole on one line in the
    // combo font: a box is as wide as the widest thing it may show.
    static int comboBoxWidthToFit (const juce::ComboBox& box);

    static juce::Rectangle<int> labelTextArea (int width, int height) noexcept;

    // Where an alert's icon lies: whole, in the column left of the text that juce::AlertWindow
    // keeps for it (80 px, the text starting at x 81 and y 30).
    static juce::Rectangle<float> alertIconArea() noexcept;

    // How many lines a label's text may take: as many as the text area holds at the font's
    // height, and at least two.
    static int labelMaximumLines (int textAreaHeight, float fontHeight) noexcept;

    //==============================================================================================
    // juce::LookAndFeel

    // JUCE on Linux has no per-glyph fallback: every font must come from a face that covers Hangul.
    juce::Typeface::Ptr getTypefaceForFont (const juce::Font& font) override;

    void drawScrollbar (juce::Graphics&, juce::ScrollBar&, int x, int y, int width, int height,
                        bool isScrollbarVertical, int thumbStartPosition, int thumbSize,
                        bool isMouseOver, bool isMouseDown) override;

    void drawButtonBackground (juce::Graphics&, juce::Button&, const juce::Colour& backgroundColour,
                               bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;
    juce::Font getTextButtonFont (juce::TextButton&, int buttonHeight) override;
    void drawButtonText (juce::Graphics&, juce::TextButton&,
                         bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;
    void drawToggleButton (juce::Graphics&, juce::ToggleButton&,
                           bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;

    void fillTextEditorBackground (juce::Graphics&, int width, int height, juce::TextEditor&) override;
    void drawTextEditorOutline (juce::Graphics&, int width, int height, juce::TextEditor&) override;

    void drawPopupMenuBackground (juce::Graphics&, int width, int height) override;
    juce::Font getPopupMenuFont() override;

    void drawComboBox (juce::Graphics&, int width, int height, bool isButtonDown,
                       int buttonX, int buttonY, int buttonW, int buttonH, juce::ComboBox&) override;
    juce::Font getComboBoxFont (juce::ComboBox&) override;
    void positionComboBoxText (juce::ComboBox&, juce::Label&) override;

    void drawLabel (juce::Graphics&, juce::Label&) override;
    juce::Font getLabelFont (juce::Label&) override;

    void drawLinearSlider (juce::Graphics&, int x, int y, int width, int height,
                           float sliderPos, float minSliderPos, float maxSliderPos,
                           juce::Slider::SliderStyle, juce::Slider&) override;
    void drawRotarySlider (juce::Graphics&, int x, int y, int width, int height,
                           float sliderPosProportional, float rotaryStartAngle, float rotaryEndAngle,
                           juce::Slider&) override;

    // JUCE's own alert draws a large icon from outside the window's corner, cut off by it: here
    // the icon is drawn whole beside the text.
    void drawAlertBox (juce::Graphics&, juce::AlertWindow&, const juce::Rectangle<int>& textArea, juce::TextLayout&) override;
};
