/*
 * Draws the channel on/off buttons and the titled box that stacks them. A press flips the button's
 * state, asks for a repaint and reports the new state through the callback. The box measures its
 * buttons' names and hands each one the widest width before placing it. When a button paints, it
 * turns that width into rectangles for name, band label and badge, so the buttons of one box,
 * being equally wide, share one arrangement.
 */
#include "shell/ChannelButtons.h"

#include "core/Utf8.h"
#include "shell/Palette.h"

#include <algorithm>

//==================================================================================================
ChannelBtn::ChannelBtn (const juce::String& channelId, const juce::String& channelName, juce::Colour channelColour,
                        const juce::String& channelBandLabel)
    : id (channelId), name (channelName), bandLabel (channelBandLabel), colour (channelColour)
{
    setMouseCursor (juce::MouseCursor::PointingHandCursor);
}

void ChannelBtn::mouseDown (const juce::MouseEvent&)
{
    // Flipped before the callback, so the receiver already finds the new state in the button.
    // Setting the field directly does not run the callback.
    on = ! on;
    repaint();

    // Copies: the receiver may rebuild its buttons, deleting this one while the call runs.
    if (auto callback = onToggle)
    {
        const auto channelId = id;
        const auto newState = on;
        callback (channelId, newState);
    }
}

void ChannelBtn::paint (juce::Graphics& g)
{
    const auto bw = static_cast<float> (getWidth());
    const auto bh = static_cast<float> (getHeight());
    // Inset by 1 px so that the 2 px outline, centred on this edge, is not cut off by the
    // component's bounds.
    const juce::Rectangle<float> r (1.0f, 1.0f, std::max (bw - 2.0f, 0.0f), std::max (bh - 2.0f, 0.0f));
    constexpr float corner = 12.0f;

    if (on)
    {
        g.setColour (Palette::channelOnFill);
        g.fillRoundedRectangle (r, corner);
        g.setColour (colour);
        g.drawRoundedRectangle (r, corner, 2.0f);
    }
    else
    {
        g.setColour (Palette::channelOffFill);
        g.fillRoundedRectangle (r, corner);
        g.setColour (Palette::outlineSoft);
        g.drawRoundedRectangle (r, corner, 1.0f);
    }

    const juce::Rectangle<float> dot (8.0f, bh / 2.0f - 6.0f, 12.0f, 12.0f);

    if (on)
    {
        g.setColour (colour);
        g.fillEllipse (dot);
    }
    else
    {
        g.setColour (colour.withAlpha (static_cast<juce::uint8> (0x80)));
        g.drawEllipse (dot, 2.0f);
    }

    // Measured in bold even while off, so a press cannot change the arrangement. The button's own
    // name counts too, which covers a button no box has given a width.
    const auto geo = geometry (getWidth(), getHeight(), std::max (layoutNameWidth, nameFont (true).getStringWidthFloat (name)));

    g.setFont (nameFont (on));
    g.setColour (on ? Palette::channelOnText : Palette::channelOffText);
    g.drawText (name, geo.name, juce::Justification::centredLeft, true);

    g.setFont (juce::Font (10.0f));
    g.setColour (Palette::channelBandText);
    g.drawText (bandLabel, geo.band, geo.stacked ? juce::Justification::centredLeft : juce::Justification::centredRight, true);

    if (on)
    {
        const auto badge = geo.badge;
        g.setColour (colour);
        g.fillRoundedRectangle (badge, 8.0f);
        g.setColour (juce::Colours::black);
        g.setFont (juce::Font (9.0f, juce::Font::bold));
        g.drawText (u8 ("켜짐"), badge, juce::Justification::centred, false);
    }
}

juce::Font ChannelBtn::nameFont (bool on)
{
    return juce::Font (13.0f, on ? juce::Font::bold : juce::Font::plain);
}

ChannelBtn::Geometry ChannelBtn::geometry (int width, int height, float nameWidth) noexcept
{
    const auto w = static_cast<float> (width);
    const auto h = static_cast<float> (height);
    Geometry geo;

    // One line: the name from the dot to 2 px before the badge, the band label at the right.
    const int oneLine = std::max (width - 128, 0);
    // At width 200 the name gets 72 px (28 to 100), the badge spans 102 to 128 and the band label
    // 132 to 194; a name up to 72.5 px wide still counts as fitting.
    if (nameWidth <= static_cast<float> (oneLine) + 0.5f)
    {
        geo.name = { 28, 0, oneLine, height };
        geo.band = { width - 68, 0, 62, height };
        geo.badge = { w - 98.0f, (h - 16.0f) / 2.0f, 26.0f, 16.0f };
        return geo;
    }

    // Two lines about the dot's centre: the name over the band label, the badge at the band line's end.
    geo.stacked = true;
    const int mid = height / 2;
    // Never left of the name's start at 28, so the name's width cannot go negative on a very
    // narrow button.
    const int right = std::max (width - 6, 28);
    geo.name = { 28, std::max (mid - 17, 0), right - 28, 17 };
    geo.badge = { static_cast<float> (right) - 26.0f, static_cast<float> (mid) + 2.0f, 26.0f, 14.0f };
    // The 30 px taken off are the badge's 26 and a 4 px gap: at width 150 the label ends at 114
    // and the badge starts at 118.
    geo.band = { 28, mid + 1, std::max (right - 28 - 30, 0), 16 };
    return geo;
}

//==================================================================================================
ChannelGroupBox::ChannelGroupBox (const ChannelGroupDef& group) : groupName (group.name) {}

void ChannelGroupBox::addChannel (ChannelBtn* button)
{
    if (button == nullptr)
        return;

    // The order of adding is the order from top to bottom. The pointer stays listed, so the box
    // must not be laid out again after a button is deleted.
    buttons.push_back (button);
    addAndMakeVisible (button);
    // Adding a child does not lay out the box by itself.
    resized();
}

void ChannelGroupBox::paint (juce::Graphics& g)
{
    const auto bw = static_cast<float> (getWidth());
    const auto bh = static_cast<float> (getHeight());
    constexpr float corner = 16.0f;

    g.setColour (Palette::channelGroupFill);
    g.fillRoundedRectangle (0.0f, 0.0f, bw, bh, corner);
    g.setColour (Palette::outlineSoft);
    g.drawRoundedRectangle (0.5f, 0.5f, std::max (bw - 1.0f, 0.0f), std::max (bh - 1.0f, 0.0f), corner, 1.0f);

    g.setFont (juce::Font (11.5f, juce::Font::bold));
    g.setColour (Palette::labelText);
    g.drawText (groupName, juce::Rectangle<int> (10, 6, std::max (getWidth() - 20, 0), 18),
                juce::Justification::centredLeft, true);
}

void ChannelGroupBox::resized()
{
    const auto width = std::max (getWidth() - 12, 0);
    int k = 0;

    float widestName = 0.0f;
    for (auto* b : buttons)
        widestName = std::max (widestName, ChannelBtn::nameFont (true).getStringWidthFloat (b->name));

    for (auto* b : buttons)
    {
        b->layoutNameWidth = widestName;
        // Rows are 42 px apart and 38 high, leaving 4 px between them: the first three start at
        // 28, 70 and 112, below the group name, which ends at 24.
        b->setBounds (6, 28 + 42 * k++, width, 38);
    }
}
