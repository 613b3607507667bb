/*
 * Lays out, paints and hit-tests the top bar from three numbers (stage, group, item), the badge
 * texts and the component's width. No layout is stored: painting, hovering and clicking each call
 * layoutItems() afresh, so they agree as long as location and width stay the same. The list
 * indices that itemIndexAt() returns and hoverIndex holds are positions in that list, not group or
 * screen numbers. The list ends with the assistant button, from whose left edge layoutBadges()
 * works leftwards. A click is only reported through the callbacks; the selection moves when
 * setLocation() is called.
 */
#include "shell/TopBar.h"

#include "core/Utf8.h"
#include "shell/NavigationTable.h"
#include "shell/Palette.h"

namespace
{
    using Palette::assistant;
    using Palette::brightText;
    using Palette::cardFill;
    using Palette::edge;
    using Palette::highlight;
    using Palette::hintText;
    using Palette::labelText;
    using Palette::outline;

    float textWidth (const juce::String& text, float height, int style)
    {
        return juce::Font (height, style).getStringWidthFloat (text);
    }

    // Null for a number outside the table, so the initial stage of -1 needs no special case:
    // layoutItems() and paint() stop on the null.
    const NavStage* stageAt (int stage)
    {
        const auto& t = navigationTable();
        return stage >= 0 && stage < static_cast<int> (t.size()) ? &t[static_cast<size_t> (stage)] : nullptr;
    }

    const NavGroup* groupAt (const NavStage& s, int group)
    {
        return group >= 0 && group < static_cast<int> (s.groups.size()) ? &s.groups[static_cast<size_t> (group)] : nullptr;
    }

    // The Nanum faces have no glyph for the sparkle, so it is drawn as a four-pointed star where
    // the glyph would sit; the rest of the label is ordinary text. The layout still measures the
    // whole label, so the button keeps its width.
    void drawAssistantLabel (juce::Graphics& g, const juce::String& label, juce::Rectangle<int> area)
    {
        // The same 13 px bold that layoutItems() measures the label with; another size or style
        // here would no longer fit the button's width.
        const juce::Font font (13.0f, juce::Font::bold);
        // substring() counts characters, not UTF-8 bytes: character 0 is the symbol, 1 the space,
        // and the words start at 2.
        const auto symbol = label.substring (0, 1);
        const auto rest = label.substring (2);
        const float total = font.getStringWidthFloat (label);
        const float symbolWidth = font.getStringWidthFloat (symbol);
        const float restX = font.getStringWidthFloat (label.substring (0, 2));

        // Centres the label as if it were drawn whole; the star then takes the middle of the
        // symbol's width and the words start after symbol and space.
        const float x0 = static_cast<float> (area.getCentreX()) - total / 2.0f;
        const float cx = x0 + symbolWidth / 2.0f;
        const float cy = static_cast<float> (area.getY()) + static_cast<float> (area.getHeight()) / 2.0f;
        const float s = 5.5f, waist = 1.4f;

        // Eight points clockwise from the top, alternating between tips 5.5 px from the centre and
        // notches 1.4 px off on both axes, which gives a star 11 px across.
        juce::Path star;
        star.startNewSubPath (cx, cy - s);
        star.lineTo (cx + waist, cy - waist);
        star.lineTo (cx + s, cy);
        star.lineTo (cx + waist, cy + waist);
        star.lineTo (cx, cy + s);
        star.lineTo (cx - waist, cy + waist);
        star.lineTo (cx - s, cy);
        star.lineTo (cx - waist, cy - waist);
        star.closeSubPath();
        g.fillPath (star);

        g.setFont (font);
        g.drawText (rest, juce::Rectangle<float> (x0 + restX, static_cast<float> (area.getY()),
                                                  juce::jmax (0.0f, total - restX) + 2.0f, static_cast<float> (area.getHeight())),
                    juce::Justification::centredLeft, false);
    }

    // The smallest box around the entries of one kind. It stays empty when the list has none, and
    // paint() then draws no frame for that row.
    juce::Rectangle<int> rowBounds (const std::vector<TopBar::HitItem>& items, int kind)
    {
        juce::Rectangle<int> r;

        for (const auto& it : items)
            if (it.kind == kind)
                r = r.isEmpty() ? it.bounds() : r.getUnion (it.bounds());

        return r;
    }
}

juce::String TopBar::assistantText()
{
    return u8 ("✦ 튜닝 어시스턴트");
}

// The numbers are stored unchecked; stageAt() and groupAt() sort out those outside the table each
// time they are used.
void TopBar::setLocation (int newStage, int newGroup, int newItem)
{
    stage = newStage;
    group = newGroup;
    item = newItem;
    repaint();
}

void TopBar::setMicBadge (bool loaded, const juce::String& name)
{
    if (loaded == micLoaded && name == micName)
        return;

    micLoaded = loaded;
    micName = name;
    repaint();
}

// An empty text removes the badge, and the microphone badge moves right into its place at the next
// paint.
void TopBar::setAutoBadge (const juce::String& text)
{
    if (text == autoBadge)
        return;

    autoBadge = text;
    repaint();
}

std::vector<TopBar::HitItem> TopBar::layoutItems() const
{
    std::vector<HitItem> items;
    const auto* s = stageAt (stage);

    if (s == nullptr)
        return items;

    const int w = getWidth();
    // A negative group shows the first group's heading and screens, yet no group tab is marked,
    // because itemLook() compares with the unclamped number. A group past the end gives no heading
    // and no screen tabs.
    const auto* g = groupAt (*s, juce::jmax (group, 0));
    const auto heading = g != nullptr ? g->label : juce::String();

    // The tabs start right of the heading, or at a fixed column when the heading is short, so that
    // switching between short groups does not make the tabs jump.
    int x = juce::roundToInt (juce::jmax (textWidth (heading, 21.0f, juce::Font::bold), 150.0f) + 47.0f);

    // With a heading of up to 150 px the first tab starts at x = 197. If its text measures 40 px
    // the tab is 64 px wide, and the next one starts at 263.
    for (size_t i = 0; i < s->groups.size(); ++i)
    {
        const int tw = juce::roundToInt (textWidth (s->groups[i].label, 13.0f, juce::Font::plain) + 24.0f);
        items.push_back ({ groupTab, static_cast<int> (i), x, 19, tw, 26 });
        x += tw + 2;
    }

    // A group of one screen is reached through its group tab alone.
    if (g != nullptr && g->items.size() >= 2)
    {
        // Together with the 2 px already added after the last group tab this leaves 19 px between
        // the rows, or 13 px between their frames, which reach 3 px further out on each side.
        x += 17;

        for (size_t i = 0; i < g->items.size(); ++i)
        {
            const int tw = juce::roundToInt (textWidth (g->items[i].label, 13.0f, juce::Font::plain) + 20.0f);
            items.push_back ({ screenTab, static_cast<int> (i), x, 19, tw, 26 });
            x += tw + 2;
        }
    }

    // Ends 22 px from the right edge. The assistant button below ends at w - 64, 10 px to the left
    // of this one.
    items.push_back ({ helpButton, 0, w - 54, 16, 32, 32 });

    const int e = static_cast<int> (textWidth (assistantText(), 13.0f, juce::Font::bold)) + 28;
    // Has to stay the last entry, since layoutBadges() takes items.back() for the assistant
    // button.
    items.push_back ({ assistantButton, 0, w - e - 64, 16, e, 32 });

    return items;
}

int TopBar::itemIndexAt (juce::Point<int> position) const
{
    const auto items = layoutItems();

    for (size_t i = 0; i < items.size(); ++i)
        if (items[i].bounds().contains (position))
            return static_cast<int> (i);

    return -1;
}

std::vector<TopBar::Badge> TopBar::layoutBadges() const
{
    std::vector<Badge> badges;
    const auto items = layoutItems();

    // Without a stage the list is empty, and back() on an empty vector is undefined.
    if (items.empty())
        return badges;

    int r = items.back().x - 10;

    // r is the right edge of the next badge. The 34 px are 26 for the dot and its margins before
    // the text and 8 after it. With r = 790 and a 60 px text, the pill runs from 696 to 790 and
    // the next one ends at 688.
    const auto add = [&] (const juce::String& text, juce::Colour dot)
    {
        const int c = static_cast<int> (textWidth (text, 12.5f, juce::Font::plain)) + 34;
        badges.push_back ({ text, dot, { r - c, 18, c, 28 } });
        r -= c + 8;
    };

    if (autoBadge.isNotEmpty())
        add (autoBadge, highlight);

    // The chip tells of the microphone's frequency-correction file, which is optional, not of the
    // level calibration ("마이크 보정" on the setup screen): without a file it is a plain fact in
    // the neutral tone, not a warning.
    if (micLoaded)
        add (u8 ("주파수 보정 적용: ") + micName, Palette::good);
    else
        add (u8 ("주파수 보정 파일 없음"), Palette::hintText);

    return badges;
}

// A selected tab looks the same with or without the pointer on it; an unselected one leaves the
// switch and gets the plain or hovered look at the end. An index outside the list gives a default
// Look.
TopBar::Look TopBar::itemLook (int listIndex) const
{
    const auto items = layoutItems();

    if (listIndex < 0 || listIndex >= static_cast<int> (items.size()))
        return {};

    const auto& it = items[static_cast<size_t> (listIndex)];
    const bool hover = listIndex == hoverIndex;

    switch (it.kind)
    {
        case groupTab:
            if (it.index == group)
                return { Palette::trackFill, brightText, true, true };
            break;

        case screenTab:
            // The cast selects withAlpha()'s 0 to 255 overload instead of the 0 to 1 float one:
            // 0x29 is 41 of 255, about 16 % opaque.
            if (it.index == item)
                return { highlight.withAlpha (static_cast<juce::uint8> (0x29)), highlight, true, false };
            break;

        case helpButton:
            if (infoActive)
                return { Palette::accent, brightText, true, true };

            return { hover ? Palette::trackFill : cardFill, labelText, true, true };

        case assistantButton:
        default:
            // paint() uses only the text colour of this look; it fills the button with a gradient
            // of its own that starts from the same two alphas.
            return { assistant.withAlpha (static_cast<juce::uint8> (hover ? 0x52 : 0x38)), juce::Colour (0xffe9ddff), true, true };
    }

    return { hover ? Palette::hoverFill : juce::Colours::transparentBlack, labelText, false, false };
}

void TopBar::paint (juce::Graphics& g)
{
    const auto* s = stageAt (stage);

    if (s == nullptr)
        return;

    const auto* grp = groupAt (*s, juce::jmax (group, 0));

    g.setColour (hintText);
    g.setFont (juce::Font (11.5f));
    g.drawText (s->title, 22, 12, 300, 14, juce::Justification::centredLeft, true);

    g.setColour (brightText);
    g.setFont (juce::Font (21.0f, juce::Font::bold));
    g.drawText (grp != nullptr ? grp->label : juce::String(), 22, 26, 420, 28, juce::Justification::centredLeft, true);

    const auto items = layoutItems();

    // The frames are painted before the tabs because they lie underneath them.
    for (const int kind : { static_cast<int> (groupTab), static_cast<int> (screenTab) })
    {
        const auto row = rowBounds (items, kind);

        if (row.isEmpty())
            continue;

        // Grows the row from y 19..45 to 16..48, level with the 32 px buttons on the right.
        const auto box = row.expanded (3).toFloat();
        g.setColour (cardFill);
        g.fillRoundedRectangle (box, 10.0f);
        g.setColour (edge);
        // Half a pixel inwards, a 1 px line covers whole pixels instead of being blurred across
        // two.
        g.drawRoundedRectangle (box.reduced (0.5f), 10.0f, 1.0f);
    }

    for (size_t i = 0; i < items.size(); ++i)
    {
        const auto& it = items[i];
        const auto look = itemLook (static_cast<int> (i));
        const auto r = it.bounds().toFloat();

        if (it.kind == groupTab || it.kind == screenTab)
        {
            g.setColour (look.fill);
            g.fillRoundedRectangle (r, 7.0f);

            if (look.outlined)
            {
                g.setColour (outline);
                g.drawRoundedRectangle (r.reduced (0.5f), 7.0f, 1.0f);
            }

            // grp cannot be null for a screen tab: layoutItems() adds those only after finding the
            // group by the same clamped lookup, so the two lookups must stay alike.
            const auto& label = it.kind == groupTab
                                    ? s->groups[static_cast<size_t> (it.index)].label
                                    : grp->items[static_cast<size_t> (it.index)].label;

            g.setColour (look.text);
            g.setFont (juce::Font (13.0f, look.bold ? juce::Font::bold : juce::Font::plain));
            g.drawText (label, it.bounds(), juce::Justification::centred, true);
        }
        else if (it.kind == assistantButton)
        {
            const bool hover = static_cast<int> (i) == hoverIndex;
            g.setGradientFill (juce::ColourGradient (assistant.withAlpha (static_cast<juce::uint8> (hover ? 0x52 : 0x38)), r.getTopLeft(),
                                                     highlight.withAlpha (static_cast<juce::uint8> (hover ? 0x42 : 0x29)), r.getBottomRight(),
                                                     false));
            g.fillRoundedRectangle (r, 10.0f);
            g.setColour (assistant.withAlpha (static_cast<juce::uint8> (0x8c)));
            g.drawRoundedRectangle (r.reduced (0.5f), 10.0f, 1.0f);

            g.setColour (look.text);
            drawAssistantLabel (g, assistantText(), it.bounds());
        }
        else
        {
            g.setColour (look.fill);
            g.fillEllipse (r);
            g.setColour (outline);
            g.drawEllipse (r.reduced (0.5f), 1.0f);

            g.setColour (look.text);
            g.setFont (juce::Font (15.0f, juce::Font::bold));
            g.drawText ("?", it.bounds(), juce::Justification::centred, false);
        }
    }

    for (const auto& b : layoutBadges())
    {
        const auto x = static_cast<float> (b.bounds.getX());
        const auto c = static_cast<float> (b.bounds.getWidth());

        g.setColour (cardFill);
        g.fillRoundedRectangle (b.bounds.toFloat(), 14.0f);
        g.setColour (outline);
        // The 18.5 and 27 repeat the top of 18 and height of 28 set in layoutBadges(), as do the
        // dot's and the text's positions below; change them together. The dot's centre, y = 32, is
        // the middle of the pill.
        g.drawRoundedRectangle (x + 0.5f, 18.5f, c - 1.0f, 27.0f, 14.0f, 1.0f);

        g.setColour (b.dot);
        g.fillEllipse (x + 12.0f, 28.0f, 8.0f, 8.0f);

        g.setColour (labelText);
        g.setFont (juce::Font (12.5f));
        g.drawText (b.text, b.bounds.getX() + 26, 18, b.bounds.getWidth() - 26, 28, juce::Justification::centredLeft, true);
    }
}

void TopBar::mouseMove (const juce::MouseEvent& e)
{
    const int hit = itemIndexAt (e.getPosition());

    setMouseCursor (hit >= 0 ? juce::MouseCursor::PointingHandCursor : juce::MouseCursor::NormalCursor);

    // Moving within one entry changes nothing visible, so only a change of entry repaints.
    if (hit != hoverIndex)
    {
        hoverIndex = hit;
        repaint();
    }
}

// Without this the last entry under the pointer would stay lit after the pointer has left the bar.
void TopBar::mouseExit (const juce::MouseEvent&)
{
    if (hoverIndex != -1)
    {
        hoverIndex = -1;
        repaint();
    }
}

void TopBar::mouseDown (const juce::MouseEvent& e)
{
    const int hit = itemIndexAt (e.getPosition());

    if (hit < 0)
        return;

    // Copied, not referenced, because the list is a temporary that is gone after this statement.
    // Nothing has changed since itemIndexAt() built its own list, so the index still fits.
    const auto it = layoutItems()[static_cast<size_t> (hit)];

    switch (it.kind)
    {
        // Each callback is tested first, since calling an empty std::function throws.
        case groupTab:        if (onGroupSelected) onGroupSelected (it.index); break;
        case screenTab:       if (onScreenSelected) onScreenSelected (it.index); break;
        case assistantButton: if (onAssistantClicked) onAssistantClicked(); break;
        case helpButton:      if (onInfoClicked) onInfoClicked(); break;
        default: break;
    }
}
