/*
 * Draws a vertical strip of clickable entries and reports clicks through two callbacks. The list
 * built by layoutItems is the one source of positions: painting, hit testing, colouring and clicks
 * rebuild it from the current size, so a resize leaves no stored bounds to refresh. Two kinds of
 * number run through the code: a list index (hoverIndex, the result of itemIndexAt) and a stage
 * number (currentStage, the completed flags, the argument of onStageSelected). They differ for the
 * bottom entries, so convert through Item::stage.
 */
#include "shell/StageRail.h"

#include "shell/NavigationTable.h"
#include "shell/Palette.h"

#include <cmath>
#include <utility>

namespace
{
    using Palette::highlight;
    using Palette::hoverFill;
}

StageRail::StageRail()
{
    setMouseCursor (juce::MouseCursor::PointingHandCursor);
}

// The highlight moves here and not in mouseDown, so a click alone leaves it where it was. Passing
// autoItem marks the AUTO entry as current, because its stage compares equal.
void StageRail::setStage (int stage)
{
    if (stage == currentStage)
        return;

    currentStage = stage;
    repaint();
}

void StageRail::setCompleted (std::vector<bool> stageFlags)
{
    completed = std::move (stageFlags);
    repaint();
}

std::vector<StageRail::Item> StageRail::layoutItems() const
{
    const int w = getWidth(), h = getHeight();
    // Centres the 60-pixel items: a rail 76 wide gives x = 8.
    const int x = (w - 60) / 2;

    std::vector<Item> items;

    // A step of 56 with a height of 52 leaves 4 pixels between neighbours that belong to no item;
    // stage 2 covers y 182 to 234. With six work stages the last one ends at 402 and AUTO starts
    // at h - 178, so a height of at least 580 keeps the two groups apart.
    for (int k = 0; k < numWorkStages; ++k)
        items.push_back ({ k, { x, 70 + 56 * k, 60, 52 } });

    // Tools, help and AUTO hang from the bottom edge so they stay put when the window grows.
    items.push_back ({ 7, { x, h - 66, 60, 52 } });
    // Stage 6 sits above stage 7 but follows it in the list: after six work stages, index 6 is
    // stage 7 and index 7 is stage 6.
    items.push_back ({ 6, { x, h - 122, 60, 52 } });
    items.push_back ({ autoItem, { x, h - 178, 60, 52 } });

    return items;
}

int StageRail::itemIndexAt (juce::Point<int> position) const
{
    const auto items = layoutItems();

    // The first match wins, so where items overlap the earlier one in the list takes the point.
    for (size_t i = 0; i < items.size(); ++i)
        if (items[i].bounds.contains (position))
            return static_cast<int> (i);

    return -1;
}

// AUTO (-1) and stages past the end of the flags count as not done, so the vector may be empty or
// short.
bool StageRail::isDone (int stage) const noexcept
{
    return stage >= 0 && static_cast<size_t> (stage) < completed.size() && completed[static_cast<size_t> (stage)];
}

juce::Colour StageRail::itemColour (int listIndex) const
{
    const auto items = layoutItems();

    if (listIndex < 0 || listIndex >= static_cast<int> (items.size()))
        return Palette::hintText;

    const int stage = items[static_cast<size_t> (listIndex)].stage;

    // Current is tested first and wins over done and hover, so pointing at the current item does
    // not brighten it.
    if (stage == currentStage)
        return highlight;

    const auto base = isDone (stage) ? Palette::labelText : Palette::hintText;
    return listIndex == hoverIndex ? base.brighter (0.4f) : base;
}

juce::Path StageRail::stageIconPath (int iconIndex)
{
    juce::Path p;

    const auto line = [&p] (float x1, float y1, float x2, float y2)
    {
        p.startNewSubPath (x1, y1);
        p.lineTo (x2, y2);
    };

    switch (iconIndex)
    {
        case 0: // screen on a stand: preparation
            p.addRoundedRectangle (4.0f, 5.0f, 16.0f, 11.0f, 2.0f);
            line (9.0f, 20.0f, 15.0f, 20.0f);
            line (12.0f, 16.0f, 12.0f, 20.0f);
            break;

        case 1: // level bars
            line (5.0f, 18.0f, 5.0f, 9.0f);
            line (10.0f, 18.0f, 10.0f, 5.0f);
            line (15.0f, 18.0f, 15.0f, 11.0f);
            line (20.0f, 18.0f, 20.0f, 14.0f);
            break;

        case 2: // clock
            p.addEllipse (4.0f, 4.0f, 16.0f, 16.0f);
            p.startNewSubPath (12.0f, 7.0f);
            p.lineTo (12.0f, 12.0f);
            p.lineTo (15.0f, 14.0f);
            break;

        case 3: // response curve
            p.startNewSubPath (3.0f, 15.0f);
            p.cubicTo (6.0f, 7.0f, 8.0f, 7.0f, 10.0f, 13.0f);
            p.cubicTo (12.0f, 19.0f, 14.0f, 19.0f, 16.0f, 12.0f);
            p.cubicTo (17.5f, 8.0f, 19.0f, 8.0f, 21.0f, 10.0f);
            break;

        case 4: // tick
            p.startNewSubPath (5.0f, 12.0f);
            p.lineTo (9.0f, 16.0f);
            p.lineTo (19.0f, 6.0f);
            break;

        case 5: // page with a folded corner: the report
            p.startNewSubPath (7.0f, 3.0f);
            p.lineTo (14.0f, 3.0f);
            p.lineTo (19.0f, 8.0f);
            p.lineTo (19.0f, 21.0f);
            p.lineTo (7.0f, 21.0f);
            p.closeSubPath();
            p.startNewSubPath (14.0f, 3.0f);
            p.lineTo (14.0f, 8.0f);
            p.lineTo (19.0f, 8.0f);
            break;

        case 6: // gear
        {
            p.addEllipse (9.0f, 9.0f, 6.0f, 6.0f);

            // Eight teeth, 45 degrees apart, run from radius 6.5 to 9 around (12, 12); k = 2 gives
            // the one from (12, 18.5) to (12, 21).
            for (int k = 0; k < 8; ++k)
            {
                const float a = juce::MathConstants<float>::pi * 0.25f * static_cast<float> (k);
                const float c = std::cos (a), s = std::sin (a);
                line (12.0f + 6.5f * c, 12.0f + 6.5f * s, 12.0f + 9.0f * c, 12.0f + 9.0f * s);
            }
            break;
        }

        case 7: // question mark in a circle
            p.addEllipse (3.0f, 3.0f, 18.0f, 18.0f);
            p.startNewSubPath (9.5f, 9.5f);
            p.cubicTo (9.5f, 6.0f, 14.5f, 6.0f, 14.5f, 9.5f);
            p.cubicTo (14.5f, 11.5f, 12.0f, 11.5f, 12.0f, 14.0f);
            // The dot of the question mark: a very short stroke that the rounded ends set in
            // drawStageIcon turn into a dot.
            line (12.0f, 17.0f, 12.0f, 17.2f);
            break;

        // autoIconIndex (8) has no case of its own and lands here, as does any other index outside
        // 0..7.
        default: // play triangle: AUTO
            p.startNewSubPath (8.0f, 6.0f);
            p.lineTo (18.0f, 12.0f);
            p.lineTo (8.0f, 18.0f);
            p.closeSubPath();
            break;
    }

    return p;
}

void StageRail::drawStageIcon (juce::Graphics& g, int iconIndex, juce::Rectangle<float> box, juce::Colour colour)
{
    // The width alone sets the scale, so the box should be square. The 22-pixel boxes from paint
    // give about 0.92, and a line about 1.56 pixels thick.
    const float scale = box.getWidth() / 24.0f;
    auto path = stageIconPath (iconIndex);
    // Scaling comes before the move; the other way round, the box's offset would be scaled too.
    path.applyTransform (juce::AffineTransform::scale (scale).translated (box.getX(), box.getY()));

    g.setColour (colour);
    g.strokePath (path, juce::PathStrokeType (1.7f * scale, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
}

void StageRail::paint (juce::Graphics& g)
{
    const auto w = static_cast<float> (getWidth());
    const auto& table = navigationTable();

    g.fillAll (Palette::stageRailFill);
    g.setColour (Palette::edge);
    g.fillRect (getWidth() - 1, 0, 1, getHeight());

    const juce::Rectangle<float> logo (w / 2.0f - 20.0f, 14.0f, 40.0f, 40.0f);
    g.setGradientFill (juce::ColourGradient (juce::Colour (0xffe6eaef), logo.getTopLeft(),
                                             juce::Colour (0xff8c96a2), logo.getBottomRight(), false));
    g.fillRoundedRectangle (logo, 11.0f);
    g.setColour (juce::Colour (0xff1f4e9b));
    g.setFont (juce::Font (11.0f, juce::Font::bold));
    g.drawText ("ZEL", logo, juce::Justification::centred, false);

    const auto items = layoutItems();

    for (size_t i = 0; i < items.size(); ++i)
    {
        const auto& it = items[i];
        const auto r = it.bounds.toFloat();
        const bool current = it.stage == currentStage;
        const auto c = itemColour (static_cast<int> (i));

        if (current)
        {
            // The cast selects the 0..255 overload of withAlpha (0x17 is about 9 % opacity); a
            // plain int would be ambiguous between that and the float one.
            g.setColour (highlight.withAlpha (static_cast<juce::uint8> (0x17)));
            g.fillRoundedRectangle (r, 12.0f);
            g.setColour (highlight);
            // The marker sits at the rail's own left edge, not the item's, and is 28 high, 12
            // short of the item at either end.
            g.fillRoundedRectangle (0.0f, r.getY() + 12.0f, 3.0f, r.getHeight() - 24.0f, 1.5f);
        }
        else if (static_cast<int> (i) == hoverIndex)
        {
            g.setColour (hoverFill);
            g.fillRoundedRectangle (r, 12.0f);
        }

        // AUTO's -1 and a stage beyond the table both fall back to the AUTO icon and label, which
        // keeps the table lookups in range.
        const bool isStage = it.stage >= 0 && it.stage < static_cast<int> (table.size());
        const int icon = isStage ? table[static_cast<size_t> (it.stage)].iconIndex : autoIconIndex;
        drawStageIcon (g, icon, { r.getX() + r.getWidth() / 2.0f - 11.0f, r.getY() + 8.0f, 22.0f, 22.0f }, c);

        g.setColour (c);
        g.setFont (juce::Font (10.5f, current ? juce::Font::bold : juce::Font::plain));
        g.drawText (isStage ? table[static_cast<size_t> (it.stage)].name : juce::String ("AUTO"),
                    juce::Rectangle<float> (r.getX(), r.getY() + 33.0f, r.getWidth(), 16.0f),
                    juce::Justification::centred, true);

        if (isDone (it.stage))
        {
            g.setColour (Palette::good);
            // The dot covers x 44 to 51 within the item, clear of the icon, which ends at 41.
            g.fillEllipse (r.getX() + r.getWidth() - 16.0f, r.getY() + 6.0f, 7.0f, 7.0f);
        }
    }
}

void StageRail::mouseMove (const juce::MouseEvent& e)
{
    const int hit = itemIndexAt (e.getPosition());

    if (hit != hoverIndex)
    {
        hoverIndex = hit;
        repaint();
    }
}

void StageRail::mouseExit (const juce::MouseEvent&)
{
    // Without this the last item pointed at would keep its hover look once the pointer has left
    // the rail.
    if (hoverIndex != -1)
    {
        hoverIndex = -1;
        repaint();
    }
}

void StageRail::mouseDown (const juce::MouseEvent& e)
{
    const int hit = itemIndexAt (e.getPosition());

    if (hit < 0)
        return;

    // Turns the list index into a stage number. The list built here has the same order and length
    // as the one just searched, so the index is valid.
    const int stage = layoutItems()[static_cast<size_t> (hit)].stage;

    if (stage == autoItem)
    {
        if (onAutoClicked)
            onAutoClicked();
    }
    else if (onStageSelected)
    {
        onStageSelected (stage);
    }
}
