/*
 * Gives JUCE's standard widgets the program's look. The constructor assigns palette colours to
 * JUCE's colour ids, which widgets can override one by one. The first group of functions works out
 * shapes, colours and fonts without drawing anything, and JUCE's overrides in the second group
 * call them and paint the result. Combo boxes, popup backgrounds and horizontal sliders are
 * painted straight from the palette instead of through the ids. The two width-to-fit functions
 * count on the margins of the text area functions, so a margin changed in one place has to be
 * changed in the other.
 */
#include "shell/ZELLookAndFeel.h"

#include "shell/KoreanFonts.h"
#include "shell/Palette.h"

#include <algorithm>
#include <cmath>

namespace
{
    using Palette::accent;
    using Palette::brightText;
    using Palette::labelText;
    using Palette::outline;
    using Palette::secondaryFill;
    using Palette::trackFill;

    void fillRounded (juce::Graphics& g, float x, float y, float w, float h, float r)
    {
        g.fillRoundedRectangle (x, y, w, h, r);
    }

    // Combo boxes show their text and their choices in this font, whatever their height.
    constexpr float comboFontHeight = 15.0f;

    // Rounds up, because a width cut to whole pixels could be a fraction too narrow for the text
    // it was measured from.
    int ceilToInt (float width)
    {
        return static_cast<int> (std::ceil (width));
    }

    juce::PathStrokeType roundStroke (float thickness)
    {
        return juce::PathStrokeType (thickness, juce::PathStrokeType::curved, juce::PathStrokeType::rounded);
    }
}

// Starts from JUCE's dark scheme, so every colour id not set below keeps a dark default.
ZELLookAndFeel::ZELLookAndFeel()
    : juce::LookAndFeel_V4 (juce::LookAndFeel_V4::getDarkColourScheme())
{
    const auto transparent = juce::Colours::transparentBlack;

    setColour (juce::ResizableWindow::backgroundColourId, Palette::background);

    setColour (juce::TextButton::buttonColourId, secondaryFill);
    setColour (juce::TextButton::buttonOnColourId, accent);
    setColour (juce::TextButton::textColourOffId, labelText);
    setColour (juce::TextButton::textColourOnId, brightText);

    setColour (juce::ComboBox::backgroundColourId, secondaryFill);
    setColour (juce::ComboBox::outlineColourId, transparent);
    setColour (juce::ComboBox::textColourId, brightText);
    setColour (juce::ComboBox::arrowColourId, labelText);

    setColour (juce::Label::textColourId, labelText);
    setColour (juce::Label::backgroundColourId, transparent);

    setColour (juce::Slider::backgroundColourId, trackFill);
    setColour (juce::Slider::trackColourId, accent);
    setColour (juce::Slider::thumbColourId, accent);

    setColour (juce::ScrollBar::thumbColourId, juce::Colours::white);
    setColour (juce::ScrollBar::backgroundColourId, transparent);

    setColour (juce::ListBox::backgroundColourId, secondaryFill);
    setColour (juce::ListBox::outlineColourId, outline);
    setColour (juce::ListBox::textColourId, brightText);

    setColour (juce::ToggleButton::textColourId, labelText);
    setColour (juce::ToggleButton::tickColourId, accent);
    setColour (juce::ToggleButton::tickDisabledColourId, Palette::hintText);

    setColour (juce::TextEditor::backgroundColourId, secondaryFill);
    setColour (juce::TextEditor::outlineColourId, outline);
    setColour (juce::TextEditor::focusedOutlineColourId, accent);
    setColour (juce::TextEditor::textColourId, brightText);
    setColour (juce::CaretComponent::caretColourId, accent);

    setColour (juce::PopupMenu::backgroundColourId, Palette::cardFill);
    setColour (juce::PopupMenu::textColourId, brightText);
    // 0x40 is 64 of 255, about a quarter opaque, so the menu's own fill shows through the
    // highlight.
    setColour (juce::PopupMenu::highlightedBackgroundColourId, accent.withAlpha (static_cast<juce::uint8> (0x40)));
    setColour (juce::PopupMenu::highlightedTextColourId, brightText);
}

//==================================================================================================
// Drawing rules

float ZELLookAndFeel::standardCorner (float width, float height) noexcept
{
    // 35 % of the shorter side, at most 12 px: a 100 x 30 field gets 10.5, and the cap takes over
    // from a shorter side of about 34 px.
    return juce::jmin (juce::jmin (width, height) * 0.35f, 12.0f);
}

float ZELLookAndFeel::buttonCornerRadius (const juce::Button& button)
{
    const auto& props = button.getProperties();

    // Screens that want square or specially rounded buttons say so per button.
    if (props.contains ("cornerRadius"))
        return static_cast<float> (static_cast<double> (props["cornerRadius"]));

    const auto w = static_cast<float> (button.getWidth());
    const auto h = static_cast<float> (button.getHeight());

    // From 46 px up the ends become half circles: a wide button has a radius of 23 at 46 px but
    // only 12 at 45 px. textButtonFontHeight() changes to its largest font at the same height.
    return button.getHeight() >= 46 ? h * 0.5f : standardCorner (w, h);
}

// A pressed button shrinks by 1.5 px on every side within unchanged bounds. The size is held at
// zero or more for buttons under 3 px.
juce::Rectangle<float> ZELLookAndFeel::buttonShape (float width, float height, bool isDown) noexcept
{
    if (isDown)
        return { 1.5f, 1.5f, juce::jmax (0.0f, width - 3.0f), juce::jmax (0.0f, height - 3.0f) };

    return { 0.0f, 0.0f, width, height };
}

// The steps build on each other: a button that is both hovered and pressed is first brightened,
// then darkened. Disabling comes last, so it dulls whatever the earlier steps produced.
juce::Colour ZELLookAndFeel::buttonFillColour (const juce::Button& button, bool isHighlighted, bool isDown)
{
    auto c = button.findColour (button.getToggleState() ? juce::TextButton::buttonOnColourId
                                                        : juce::TextButton::buttonColourId);
    if (isHighlighted)
        c = c.brighter (0.12f);

    if (isDown)
        c = c.darker (0.1f);

    if (! button.isEnabled())
        c = c.withMultipliedSaturation (0.25f).withMultipliedBrightness (0.55f);

    return c;
}

// Only a button in the stock fill gets an outline; one that a screen has given a colour of its own
// goes without.
bool ZELLookAndFeel::buttonHasOutline (const juce::Button& button)
{
    // Compares the colour as set, before hover or press shading, so the outline does not come and
    // go with the pointer.
    const auto own = button.findColour (button.getToggleState() ? juce::TextButton::buttonOnColourId
                                                                : juce::TextButton::buttonColourId);
    return own.getARGB() == secondaryFill.getARGB();
}

float ZELLookAndFeel::textButtonFontHeight (int buttonHeight) noexcept
{
    if (buttonHeight >= 46)
        return 17.0f;

    return buttonHeight >= 34 ? 15.0f : 13.0f;
}

juce::Rectangle<int> ZELLookAndFeel::buttonTextArea (int width, int height) noexcept
{
    // An eighth of the width on each side, between 1 and 8 px: a 40 px button keeps 30 px for its
    // text, and from 64 px on the margin stays at 8.
    const int m = juce::jlimit (1, 8, width / 8);
    return { m, 0, juce::jmax (0, width - 2 * m), juce::jmax (0, height) };
}

juce::Colour ZELLookAndFeel::buttonTextColour (const juce::Button& button)
{
    const auto c = button.findColour (button.getToggleState() ? juce::TextButton::textColourOnId
                                                              : juce::TextButton::textColourOffId);
    // Disabled text keeps its colour at 0x73, 115 of 255 or about 45 % opacity.
    return button.isEnabled() ? c : c.withAlpha (static_cast<juce::uint8> (0x73));
}

// Scales the font by the available width over the measured width. On a 96 x 36 button the text
// area is 80 px, so a text measuring 120 px at height 15 drops to 10. The result is not taken
// below 8 px; what is still too long then is left to drawFittedText().
juce::Font ZELLookAndFeel::buttonTextFont (const juce::String& text, int width, int height)
{
    juce::Font font (textButtonFontHeight (height), juce::Font::bold);
    const auto areaWidth = static_cast<float> (buttonTextArea (width, height).getWidth());
    const auto textWidth = font.getStringWidthFloat (text);

    // Button texts stay on one line: a long one shrinks instead of wrapping.
    if (textWidth > 0.0f && textWidth > areaWidth)
        font.setHeight (juce::jlimit (0.1f, 10000.0f, juce::jmax (8.0f, areaWidth * font.getHeight() / textWidth)));

    return font;
}

int ZELLookAndFeel::textButtonWidthToFit (const juce::String& text, int buttonHeight)
{
    // buttonTextArea's margins are at most 8 px a side.
    const juce::Font font (textButtonFontHeight (buttonHeight), juce::Font::bold);
    // At this width the text area is at least as wide as the text, so buttonTextFont() has no
    // reason to shrink it.
    return ceilToInt (font.getStringWidthFloat (text)) + 2 * 8;
}

// Track and knob are centred vertically, with the text to their right. At height 30 the track is
// 48.6 x 30 and the knob 25 px, its left edge at 2.5 when off and 21.1 when on, and the text
// starts at 60. Below 24 px the track keeps its 24, so y0 turns negative and the excess is shared
// between top and bottom.
ZELLookAndFeel::SwitchGeometry ZELLookAndFeel::switchGeometry (int width, int height, bool isOn) noexcept
{
    const auto h = static_cast<float> (height);
    const float th = juce::jmax (24.0f, juce::jmin (30.0f, h));
    const float tw = th * 1.62f;
    const float y0 = h / 2.0f - th / 2.0f;
    const float d = th - 5.0f;
    const float knobX = isOn ? tw - 2.5f - d : 2.5f;

    const int textX = static_cast<int> (tw) + 12;

    return { { 0.0f, y0, tw, th },
             { knobX, y0 + 2.5f, d, d },
             { textX, 0, juce::jmax (0, width - textX), height } };
}

// The thumb takes the middle 40 % of the bar's thickness: in a 10 px bar it is 4 px thick with 3
// px free on either side.
juce::Rectangle<float> ZELLookAndFeel::scrollbarThumb (int x, int y, int width, int height, bool isVertical,
                                                       int thumbStart, int thumbSize) noexcept
{
    const auto fx = static_cast<float> (x), fy = static_cast<float> (y);
    const auto fw = static_cast<float> (width), fh = static_cast<float> (height);

    if (isVertical)
        return { fx + fw * 0.3f, fy + static_cast<float> (thumbStart), fw * 0.4f, static_cast<float> (thumbSize) };

    return { fx + static_cast<float> (thumbStart), fy + fh * 0.3f, static_cast<float> (thumbSize), fh * 0.4f };
}

juce::Colour ZELLookAndFeel::scrollbarThumbColour (bool isMouseOver) noexcept
{
    // White at about 16 % opacity, or 40 % under the pointer, so the bar suits any background it
    // lies on.
    return juce::Colour (isMouseOver ? 0x66ffffffu : 0x29ffffffu);
}

juce::Rectangle<int> ZELLookAndFeel::comboBoxTextArea (int width, int height) noexcept
{
    // A 120 px box gives its text 84 px: 12 before it and 24 after it for the arrow. Very narrow
    // boxes still get a 10 px text area.
    const int m = juce::jmin (12, width / 6);
    return { m, 0, juce::jmax (10, width - m - 24), height };
}

int ZELLookAndFeel::comboBoxWidthToFit (const juce::ComboBox& box)
{
    const juce::Font font (comboFontHeight);
    // The text on show is measured as well, since it need not be one of the items.
    float widest = font.getStringWidthFloat (box.getText());
    for (int i = 0; i < box.getNumItems(); ++i)
        widest = std::max (widest, font.getStringWidthFloat (box.getItemText (i)));

    // comboBoxTextArea's margins at their widest (12 px before, 24 px for the arrow) and the text
    // label's 2 px a side inside them.
    return ceilToInt (widest) + 12 + 24 + 2 * 2;
}

// These 2 px a side are the ones comboBoxWidthToFit() adds for the label inside the box.
juce::Rectangle<int> ZELLookAndFeel::labelTextArea (int width, int height) noexcept
{
    return { 2, 0, juce::jmax (0, width - 4), juce::jmax (0, height) };
}

int ZELLookAndFeel::labelMaximumLines (int textAreaHeight, float fontHeight) noexcept
{
    // Never fewer than two: a one-line label with a long text keeps wrapping into a smaller second
    // line as it always has, instead of being squeezed sideways.
    if (! (fontHeight > 0.0f))
        return 2;

    // Only whole lines count: a 60 px area holds four lines of a 15 px font, while 40 px holds
    // 2.67 and so gives 2. The cap is applied before the cast, because converting a float too
    // large for an int is undefined.
    const auto fitting = std::floor (static_cast<float> (textAreaHeight) / fontHeight);
    return fitting > 2.0f ? static_cast<int> (std::min (fitting, 10000.0f)) : 2;
}

//==================================================================================================
// juce::LookAndFeel

juce::Typeface::Ptr ZELLookAndFeel::getTypefaceForFont (const juce::Font& font)
{
    // JUCE puts this question to the default look and feel, so the fonts take effect once this
    // object is set as the default.
    return KoreanFonts::typefaceFor (font);
}

void ZELLookAndFeel::drawScrollbar (juce::Graphics& g, juce::ScrollBar&, int x, int y, int width, int height,
                                    bool isScrollbarVertical, int thumbStartPosition, int thumbSize,
                                    bool isMouseOver, bool)
{
    const auto thumb = scrollbarThumb (x, y, width, height, isScrollbarVertical, thumbStartPosition, thumbSize);
    g.setColour (scrollbarThumbColour (isMouseOver));
    // Half the shorter side rounds the ends fully, whichever way the bar runs.
    g.fillRoundedRectangle (thumb, juce::jmin (thumb.getWidth(), thumb.getHeight()) / 2.0f);
}

// The colour JUCE passes in is ignored; buttonFillColour() reads it from the button and does all
// the shading itself.
void ZELLookAndFeel::drawButtonBackground (juce::Graphics& g, juce::Button& button, const juce::Colour&,
                                           bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown)
{
    const auto radius = buttonCornerRadius (button);
    const auto r = buttonShape (static_cast<float> (button.getWidth()), static_cast<float> (button.getHeight()),
                                shouldDrawButtonAsDown);

    g.setColour (buttonFillColour (button, shouldDrawButtonAsHighlighted, shouldDrawButtonAsDown));
    g.fillRoundedRectangle (r, radius);

    if (buttonHasOutline (button))
    {
        g.setColour (Palette::edge);
        // Follows the shape r, so the outline shrinks with the fill while the button is pressed.
        g.drawRoundedRectangle (r.getX() + 0.5f, r.getY() + 0.5f,
                                juce::jmax (0.0f, r.getWidth() - 1.0f), juce::jmax (0.0f, r.getHeight() - 1.0f),
                                radius, 1.0f);
    }
}

// The full-size font, with no shrinking, as JUCE uses it to measure how wide a button should be.
// Fitting a text to a given width happens in drawButtonText().
juce::Font ZELLookAndFeel::getTextButtonFont (juce::TextButton&, int buttonHeight)
{
    return juce::Font (textButtonFontHeight (buttonHeight), juce::Font::bold);
}

void ZELLookAndFeel::drawButtonText (juce::Graphics& g, juce::TextButton& button, bool, bool)
{
    const auto text = button.getButtonText();

    g.setColour (buttonTextColour (button));
    g.setFont (buttonTextFont (text, button.getWidth(), button.getHeight()));
    g.drawFittedText (text, buttonTextArea (button.getWidth(), button.getHeight()), juce::Justification::centred, 1);
}

void ZELLookAndFeel::drawToggleButton (juce::Graphics& g, juce::ToggleButton& button,
                                       bool shouldDrawButtonAsHighlighted, bool)
{
    const bool on = button.getToggleState();
    // The drawing keeps to the geometry's own sizes, so the track does not stretch with the
    // button; extra width goes to the text.
    const auto geo = switchGeometry (button.getWidth(), button.getHeight(), on);
    const auto& t = geo.track;
    const float radius = t.getHeight() / 2.0f;

    g.setColour (on ? Palette::good : trackFill);
    g.fillRoundedRectangle (t, radius);

    // A thin white layer, 15 of 255, lightens the track in either state without needing a second
    // pair of colours.
    if (shouldDrawButtonAsHighlighted)
    {
        g.setColour (juce::Colour (0x0fffffffu));
        g.fillRoundedRectangle (t, radius);
    }

    // The knob's shadow is the same circle moved down by 1 px, and it must be painted first so
    // that the knob covers all but its lower rim.
    g.setColour (juce::Colour (0x4c000000u));
    g.fillEllipse (geo.knob.translated (0.0f, 1.0f));
    g.setColour (juce::Colours::white);
    g.fillEllipse (geo.knob);

    const auto text = button.getButtonText();

    if (text.isNotEmpty())
    {
        g.setColour (button.findColour (juce::ToggleButton::textColourId));
        g.setFont (juce::Font (15.0f));
        g.drawFittedText (text, geo.textArea, juce::Justification::centredLeft, 2);
    }
}

void ZELLookAndFeel::fillTextEditorBackground (juce::Graphics& g, int width, int height, juce::TextEditor& editor)
{
    const auto w = static_cast<float> (width), h = static_cast<float> (height);
    g.setColour (editor.findColour (juce::TextEditor::backgroundColourId));
    // Uses the same corner rule as drawTextEditorOutline(), so that the focus ring follows the
    // edge of the fill.
    fillRounded (g, 0.0f, 0.0f, w, h, standardCorner (w, h));
}

void ZELLookAndFeel::drawTextEditorOutline (juce::Graphics& g, int width, int height, juce::TextEditor& editor)
{
    // An unfocused editor reads as a filled field; the accent ring marks only where typing goes.
    if (! editor.hasKeyboardFocus (true))
        return;

    const auto w = static_cast<float> (width), h = static_cast<float> (height);
    g.setColour (accent);
    g.drawRoundedRectangle (0.5f, 0.5f, w - 1.0f, h - 1.0f, standardCorner (w, h), 1.6f);
}

void ZELLookAndFeel::drawPopupMenuBackground (juce::Graphics& g, int width, int height)
{
    const auto w = static_cast<float> (width), h = static_cast<float> (height);
    g.setColour (Palette::cardFill);
    fillRounded (g, 0.0f, 0.0f, w, h, 12.0f);
    g.setColour (outline);
    g.drawRoundedRectangle (0.5f, 0.5f, juce::jmax (0.0f, w - 1.0f), juce::jmax (0.0f, h - 1.0f), 12.0f, 1.0f);
}

juce::Font ZELLookAndFeel::getPopupMenuFont()
{
    return juce::Font (16.0f);
}

void ZELLookAndFeel::drawComboBox (juce::Graphics& g, int width, int height, bool, int, int, int, int, juce::ComboBox&)
{
    const auto w = static_cast<float> (width), h = static_cast<float> (height);
    // The arrow spans w - 22 to w - 14, inside the 24 px that comboBoxTextArea() keeps free on the
    // right. It is placed from the box's size alone; the button rectangle JUCE passes is not used.
    const float cx = w - 18.0f, cy = h / 2.0f;

    g.setColour (secondaryFill);
    fillRounded (g, 0.0f, 0.0f, w, h, standardCorner (w, h));

    // Two separate strokes in one path: the upper peaks at cy - 6, the lower mirrors it down to cy
    // + 6, with a 4 px gap between them.
    juce::Path chevrons;
    chevrons.startNewSubPath (cx - 4.0f, cy - 2.0f);
    chevrons.lineTo (cx, cy - 6.0f);
    chevrons.lineTo (cx + 4.0f, cy - 2.0f);
    chevrons.startNewSubPath (cx - 4.0f, cy + 2.0f);
    chevrons.lineTo (cx, cy + 6.0f);
    chevrons.lineTo (cx + 4.0f, cy + 2.0f);

    g.setColour (labelText);
    g.strokePath (chevrons, roundStroke (1.6f));
}

juce::Font ZELLookAndFeel::getComboBoxFont (juce::ComboBox&)
{
    return juce::Font (comboFontHeight);
}

void ZELLookAndFeel::positionComboBoxText (juce::ComboBox& box, juce::Label& label)
{
    label.setBounds (comboBoxTextArea (box.getWidth(), box.getHeight()));
    // The height must match the one comboBoxWidthToFit() measures with, or a box sized by it may
    // not hold its longest choice.
    label.setFont (juce::Font (comboFontHeight));
}

void ZELLookAndFeel::drawLabel (juce::Graphics& g, juce::Label& label)
{
    g.fillAll (label.findColour (juce::Label::backgroundColourId));

    // While a label is being edited its text editor shows the text, and drawing it here too would
    // put a second copy behind it.
    if (label.isBeingEdited())
        return;

    const auto font = getLabelFont (label);
    const auto area = labelTextArea (label.getWidth(), label.getHeight());
    g.setColour (label.findColour (juce::Label::textColourId));
    g.setFont (font);
    // The number of lines follows from the label's height, so a tall label wraps at full size
    // before the text is squeezed.
    g.drawFittedText (label.getText(), area, label.getJustificationType(),
                      labelMaximumLines (area.getHeight(), font.getHeight()), label.getMinimumHorizontalScale());
}

juce::Font ZELLookAndFeel::getLabelFont (juce::Label& label)
{
    return label.getFont();
}

void ZELLookAndFeel::drawLinearSlider (juce::Graphics& g, int x, int y, int width, int height,
                                       float sliderPos, float, float,
                                       juce::Slider::SliderStyle style, juce::Slider& slider)
{
    // Only the horizontal slider with a single thumb has a look of its own; the other styles go to
    // JUCE's drawing.
    if (style != juce::Slider::LinearHorizontal)
    {
        juce::LookAndFeel_V4::drawLinearSlider (g, x, y, width, height, sliderPos, 0.0f, 0.0f, style, slider);
        return;
    }

    const auto fx = static_cast<float> (x);
    const float cy = static_cast<float> (y) + static_cast<float> (height) / 2.0f;

    g.setColour (trackFill);
    fillRounded (g, fx, cy - 3.0f, static_cast<float> (width), 6.0f, 3.0f);
    g.setColour (accent);
    // sliderPos is a pixel position, not a proportion: with x = 11 and sliderPos = 61 the filled
    // part is 50 px long. It ends under the middle of the 22 px thumb, which hides its end.
    fillRounded (g, fx, cy - 3.0f, sliderPos - fx, 6.0f, 3.0f);

    g.setColour (juce::Colour (0x66000000u));
    // The shadow lies 2 px below the thumb and is painted before it, leaving only a crescent in
    // view.
    g.fillEllipse (sliderPos - 11.0f, cy - 11.0f + 2.0f, 22.0f, 22.0f);
    g.setColour (juce::Colours::white);
    g.fillEllipse (sliderPos - 11.0f, cy - 11.0f, 22.0f, 22.0f);
}

void ZELLookAndFeel::drawRotarySlider (juce::Graphics& g, int x, int y, int width, int height,
                                       float sliderPosProportional, float rotaryStartAngle, float rotaryEndAngle,
                                       juce::Slider&)
{
    const auto w = static_cast<float> (width), h = static_cast<float> (height);
    // 40 % of the shorter side leaves room for the stroke and the dot: in a 100 px square the
    // arc's radius is 40, with 10 px to spare around it.
    const float r = juce::jmin (w, h) * 0.4f;
    const float cx = static_cast<float> (x) + w / 2.0f;
    const float cy = static_cast<float> (y) + h / 2.0f;
    // Maps the 0 to 1 position onto the dial's range, so 0.5 lies midway between start and end
    // angle.
    const float a = rotaryStartAngle + sliderPosProportional * (rotaryEndAngle - rotaryStartAngle);

    juce::Path track;
    track.addCentredArc (cx, cy, r, r, 0.0f, rotaryStartAngle, rotaryEndAngle, true);
    g.setColour (secondaryFill);
    g.strokePath (track, roundStroke (3.0f));

    juce::Path value;
    value.addCentredArc (cx, cy, r, r, 0.0f, rotaryStartAngle, a, true);
    g.setColour (accent);
    g.strokePath (value, roundStroke (3.0f));

    g.setColour (juce::Colours::white);
    // JUCE measures these angles clockwise from twelve o'clock, hence sine for x and minus cosine
    // for y: angle 0 puts the dot at the top, a quarter turn puts it on the right. The 4 px centre
    // the 8 px dot on the arc.
    g.fillEllipse (cx + r * std::sin (a) - 4.0f, cy - r * std::cos (a) - 4.0f, 8.0f, 8.0f);
}

juce::Rectangle<float> ZELLookAndFeel::alertIconArea() noexcept
{
    // Ends at x = 66, inside the 80 px column that drawAlertBox() keeps free, and starts at y = 30
    // like the text.
    return { 18.0f, 30.0f, 48.0f, 48.0f };
}

void ZELLookAndFeel::drawAlertBox (juce::Graphics& g, juce::AlertWindow& alert, const juce::Rectangle<int>&, juce::TextLayout& textLayout)
{
    // Frame and fill as LookAndFeel_V4 draws them.
    constexpr float cornerSize = 4.0f;
    g.setColour (alert.findColour (juce::AlertWindow::outlineColourId));
    g.drawRoundedRectangle (alert.getLocalBounds().toFloat(), cornerSize, 2.0f);

    // The 2 px outline straddles the window's edge, so just its inner pixel shows. Starting the
    // fill 1 px in leaves that pixel uncovered, and the clip keeps everything that follows off it.
    const auto bounds = alert.getLocalBounds().reduced (1);
    g.reduceClipRegion (bounds);
    g.setColour (alert.findColour (juce::AlertWindow::backgroundColourId));
    g.fillRoundedRectangle (bounds.toFloat(), cornerSize);

    // The text where juce::AlertWindow sized it: 80 px in, whether or not there is an icon.
    constexpr int iconColumn = 80;
    const auto type = alert.getAlertType();

    if (type != juce::MessageBoxIconType::NoIcon)
    {
        const auto icon = alertIconArea();
        const bool warning = type == juce::MessageBoxIconType::WarningIcon;
        juce::Path shape;

        if (warning)
            shape.addTriangle (icon.getCentreX(), icon.getY(), icon.getRight(), icon.getBottom(), icon.getX(), icon.getBottom());
        else
            shape.addEllipse (icon);

        g.setColour (warning ? Palette::warning : accent);
        g.fillPath (warning ? shape.createPathWithRoundedCorners (4.0f) : shape);

        // A triangle is widest at the bottom, so the mark is centred in its lower 70 %: cutting
        // 14.4 px off the top moves it down by 7.2 px.
        const auto mark = warning ? icon.withTrimmedTop (icon.getHeight() * 0.3f) : icon;
        g.setColour (Palette::background);
        g.setFont (juce::Font (icon.getHeight() * (warning ? 0.55f : 0.6f), juce::Font::bold));
        // The types other than information and warning share the question mark, and the accent
        // colour with information.
        g.drawText (type == juce::MessageBoxIconType::InfoIcon ? "i" : warning ? "!" : "?", mark, juce::Justification::centred, false);
    }

    g.setColour (alert.findColour (juce::AlertWindow::textColourId));
    const auto textBounds = juce::Rectangle<int> (bounds.getX() + (type != juce::MessageBoxIconType::NoIcon ? iconColumn : 0), 30, bounds.getWidth(),
                                                  bounds.getHeight() - getAlertWindowButtonHeight() - 20);
    // The layout arrives already wrapped to its width, so this rectangle positions the lines and
    // does not break them again.
    textLayout.draw (g, textBounds.toFloat());
}
