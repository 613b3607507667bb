#include "help/MenuInfoPanel.h"

#include "shell/Palette.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr float bodyFontHeight = 17.5f;
constexpr float bodyLineSpacing = 8.0f;

// The body's layout, shared by the height query and the paint; nothing is cached.
juce::TextLayout layoutBody (const juce::String& text, int width)
{
    juce::AttributedString attributed;
    attributed.append (text, juce::Font (bodyFontHeight), Palette::labelText);
    attributed.setLineSpacing (bodyLineSpacing);
    attributed.setJustification (juce::Justification::left);
    attributed.setWordWrap (juce::AttributedString::byWord);

    juce::TextLayout layout;
    layout.createLayout (attributed, static_cast<float> (std::max (width, 40)), 10000000.0f);
    return layout;
}
} // namespace

MenuInfoPanel::MenuInfoPanel()
{
    viewport.setScrollBarsShown (true, false, false, false);
    viewport.setScrollBarThickness (scrollBarThickness);
    viewport.getVerticalScrollBar().setColour (juce::ScrollBar::thumbColourId, Palette::hintText);
    viewport.getVerticalScrollBar().setColour (juce::ScrollBar::trackColourId, Palette::secondaryFill);
    viewport.setViewedComponent (&body, false);
    addAndMakeVisible (viewport);

    // Until the first layout knows whether the text fits, the card lets every click through.
    setInterceptsMouseClicks (false, false);
}

MenuInfoPanel::~MenuInfoPanel()
{
    viewport.setViewedComponent (nullptr, false);
}

void MenuInfoPanel::setInfo (const juce::String& newTitle, const juce::String& newBody)
{
    title = newTitle;
    body.text = newBody;
    viewport.setViewPosition (0, 0);
    resized();
    repaint();
}

int MenuInfoPanel::heightForWidth (int width) const
{
    if (body.text.isEmpty())
        return 0;

    return static_cast<int> (std::ceil (layoutBody (body.text, width).getHeight()));
}

int MenuInfoPanel::panelHeightForWidth (int panelWidth) const
{
    return heightForWidth (std::max (40, panelWidth - 2 * sideInset)) + bodyTop + bodyBottom;
}

void MenuInfoPanel::paint (juce::Graphics& g)
{
    const auto w = getWidth();
    const auto h = getHeight();

    // Opaque: the screen under the card must not show through its text.
    g.setColour (Palette::cardFill);
    g.fillRoundedRectangle (getLocalBounds().toFloat(), 16.0f);

    g.setColour (Palette::accent.withAlpha (static_cast<juce::uint8> (0x80)));
    g.drawRoundedRectangle (0.5f, 0.5f, static_cast<float> (std::max (0, w - 1)), static_cast<float> (std::max (0, h - 1)), 16.0f, 1.0f);

    g.setColour (Palette::accent);
    g.setFont (juce::Font (19.0f, juce::Font::bold));
    g.drawText (title, juce::Rectangle<int> (16, 12, std::max (0, w - 32), std::min (std::max (0, h - 24), 28)),
                juce::Justification::topLeft, true);
}

void MenuInfoPanel::resized()
{
    const auto w = getWidth();
    const auto h = getHeight();
    const auto top = std::min (h, bodyTop);
    const auto viewHeight = std::max (0, h - top - bodyBottom);

    viewport.setBounds (sideInset, top, std::max (0, w - 2 * sideInset), viewHeight);

    auto bodyWidth = viewport.getWidth();
    auto bodyHeight = heightForWidth (bodyWidth);
    const bool scrolls = bodyHeight > viewport.getHeight();

    if (scrolls)
    {
        // Room for the scroll bar: the text narrows and is measured again.
        bodyWidth = std::max (40, w - 2 * sideInset - scrollBarThickness);
        bodyHeight = heightForWidth (bodyWidth);
    }

    body.setBounds (0, 0, bodyWidth, bodyHeight);

    // The card itself never takes a click; its scroll view does while there is something to scroll.
    setInterceptsMouseClicks (false, scrolls);
}

void MenuInfoPanel::BodyView::paint (juce::Graphics& g)
{
    layoutBody (text, getWidth()).draw (g, getLocalBounds().toFloat());
}
