/*
 * Shared look and layout for the screens' small controls: a row of mutually exclusive text
 * buttons, the button colour schemes, the card background and one tooltip text. The row keeps its
 * choice as a single index; clicks, rebuilds and outside calls all go through setSelectedIndex,
 * which derives the buttons' toggle states from it. The ideal width and the layout measure labels
 * with the same helper, so a row given its ideal width shows each label with its full padding.
 */
#include "shell/SmallWidgets.h"

#include "core/Utf8.h"

#include <algorithm>
#include <cmath>

namespace
{
    constexpr int segmentInset = 3;
    constexpr float segmentPadding = 22.0f;

    float segmentTextWidth (const juce::String& text)
    {
        return juce::Font (juce::Font::getDefaultSansSerifFontName(), 13.0f, juce::Font::plain)
                   .getStringWidthFloat (text);
    }
}

Segmented::Segmented() = default;

// Clearing the array deletes the old buttons, so pointers taken earlier from getButton are dead
// after this call.
void Segmented::setOptions (const juce::StringArray& options)
{
    buttons.clear();

    for (int i = 0; i < options.size(); ++i)
    {
        auto* b = buttons.add (new juce::TextButton (options[i]));
        b->setColour (juce::TextButton::buttonColourId, juce::Colours::transparentBlack);
        b->setColour (juce::TextButton::buttonOnColourId, Palette::trackFill);
        b->setColour (juce::TextButton::textColourOffId, Palette::labelText);
        b->setColour (juce::TextButton::textColourOnId, Palette::brightText);
        b->onClick = [this, i] { setSelectedIndex (i, true); };
        addAndMakeVisible (b);
    }

    // With three options an old selection of 4 becomes 2. With no options the upper limit is held
    // at 0 instead of -1, so the index stays at 0.
    setSelectedIndex (juce::jlimit (0, std::max (0, buttons.size() - 1), selected), false);
    // The control's own size has not changed, so nothing else would lay out the new buttons.
    resized();
}

void Segmented::setSelectedIndex (int index, bool notify)
{
    selected = index;

    // The toggle states change silently: a notification here would run each button's onClick and
    // come back into this method.
    for (int i = 0; i < buttons.size(); ++i)
        buttons.getUnchecked (i)->setToggleState (i == index, juce::dontSendNotification);

    repaint();

    if (notify && onChange)
        onChange (index);
}

int Segmented::getIdealWidth() const
{
    double sum = 2.0 * segmentInset;

    for (auto* b : buttons)
        sum += static_cast<double> (segmentTextWidth (b->getButtonText()) + segmentPadding);

    // Two labels of 30.4 and 41.2 px give 6 + 52.4 + 63.2 = 121.6, rounded up to 122 so that no
    // label loses a fraction of a pixel.
    return static_cast<int> (std::ceil (sum));
}

void Segmented::paint (juce::Graphics& g)
{
    const auto w = static_cast<float> (getWidth());
    const auto h = static_cast<float> (getHeight());

    g.setColour (Palette::cardFill);
    g.fillRoundedRectangle (getLocalBounds().toFloat(), 10.0f);
    g.setColour (Palette::edge);
    g.drawRoundedRectangle (0.5f, 0.5f, std::max (w - 1.0f, 0.0f), std::max (h - 1.0f, 0.0f), 10.0f, 1.0f);
}

void Segmented::resized()
{
    if (buttons.isEmpty())
        return;

    const auto innerW = static_cast<float> (std::max (0, getWidth() - 2 * segmentInset));
    const auto innerH = std::max (0, getHeight() - 2 * segmentInset);
    // The sum of the padded label widths, rounded up. At the ideal width of 122 the inner width
    // and this total are both 116, so the scale is 1.
    const auto total = static_cast<float> (std::max (getIdealWidth() - 2 * segmentInset, 1));

    // Widths are proportional to the labels; x accumulates unrounded so rounding errors do not add up.
    float x = static_cast<float> (segmentInset);

    for (auto* b : buttons)
    {
        const float width = innerW * (segmentTextWidth (b->getButtonText()) + segmentPadding) / total;
        b->setBounds (juce::roundToInt (x), segmentInset, juce::roundToInt (width), innerH);
        x += width;
    }
}

//==============================================================================
namespace
{
    void setButtonColours (juce::TextButton& button, juce::Colour off, juce::Colour on)
    {
        button.setColour (juce::TextButton::buttonColourId, off);
        button.setColour (juce::TextButton::buttonOnColourId, on);
        button.setColour (juce::TextButton::textColourOffId, juce::Colours::white);
        button.setColour (juce::TextButton::textColourOnId, juce::Colours::white);
        button.repaint();
    }
}

void styleToggleButton (juce::TextButton& button)
{
    button.setClickingTogglesState (true);
    setButtonColours (button, Palette::accent, Palette::bad);
}

void styleAccentButton (juce::TextButton& button)
{
    setButtonColours (button, Palette::accent, Palette::accent);
}

void styleSecondaryButton (juce::TextButton& button)
{
    button.setColour (juce::TextButton::buttonColourId, Palette::secondaryFill);
    button.setColour (juce::TextButton::textColourOffId, Palette::brightText);
    button.setColour (juce::TextButton::textColourOnId, Palette::brightText);
}

void styleDangerButton (juce::TextButton& button)
{
    setButtonColours (button, Palette::bad, Palette::bad);
}

void fillCardBackground (juce::Graphics& g, juce::Rectangle<float> r, float cornerSize, juce::Colour outlineColour)
{
    g.setColour (Palette::cardFill);
    g.fillRoundedRectangle (r, cornerSize);

    g.setColour (outlineColour);
    // The half-pixel inset centres the 1 px line on whole pixels, which keeps it crisp. A card
    // narrower than a pixel gets a size of 0, not a negative one.
    g.drawRoundedRectangle (r.getX() + 0.5f, r.getY() + 0.5f, std::max (r.getWidth() - 1.0f, 0.0f),
                            std::max (r.getHeight() - 1.0f, 0.0f), cornerSize, 1.0f);
}

juce::String outputChoiceTooltip()
{
    return u8 ("테스트 신호를 인터페이스의 어느 출력으로 내보낼지 고릅니다.\n"
               "전체 = 모든 출력으로 동시에. 1~8 = 그 출력 하나로만.\n"
               "채널을 하나씩 재려면 그 스피커가 연결된 출력 번호를 고르세요.");
}
