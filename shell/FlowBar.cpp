/*
 * Draws the stage strip and turns clicks into stage numbers. setProgress stores a target per cell
 * and starts the ticker, whose callback, advance, moves the current values and asks for a repaint.
 * Painting derives fill, tick and colours from the current values, not the targets, so a cell
 * turns complete only as its animation arrives. A click is merely reported through
 * onStageSelected; the outline follows currentStage, which setProgress sets.
 */
#include "shell/FlowBar.h"

#include "core/Utf8.h"
#include "shell/NavigationTable.h"
#include "shell/Palette.h"

namespace
{
    // The Nanum faces have no check mark glyph: a completed cell's tick is drawn as a stroke
    // right after its name, where the glyph would sit.
    void drawCellText (juce::Graphics& g, const juce::String& text, juce::Rectangle<int> area, const juce::Font& font)
    {
        const auto tick = u8 (" ✓");

        g.setFont (font);

        if (! text.endsWith (tick))
        {
            g.drawText (text, area, juce::Justification::centredLeft, true);
            return;
        }

        // The tick's length includes its leading space, so the bare name is drawn here and the
        // space is added back when measuring where the stroke starts.
        const auto name = text.dropLastCharacters (tick.length());
        g.drawText (name, area, juce::Justification::centredLeft, true);

        const float x = static_cast<float> (area.getX()) + font.getStringWidthFloat (name + " ");
        const float size = font.getHeight() * 0.8f;

        // A name that leaves no room for the whole mark is shown without it, since the stroke,
        // unlike the text, is not fitted to the area.
        if (x + size > static_cast<float> (area.getRight()))
            return;

        const float cy = static_cast<float> (area.getY()) + static_cast<float> (area.getHeight()) / 2.0f;
        juce::Path mark;
        mark.startNewSubPath (x, cy);
        mark.lineTo (x + size * 0.35f, cy + size * 0.35f);
        mark.lineTo (x + size, cy - size * 0.4f);
        g.strokePath (mark, juce::PathStrokeType (1.6f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
    }
}

FlowBar::FlowBar()
    : ticker (*this, [this] (double dt) { return advance (dt); })
{
    for (auto& c : cells)
        c = { 0.0f, 0.0f, 0.35f };

    setMouseCursor (juce::MouseCursor::PointingHandCursor);
}

void FlowBar::setProgress (const std::vector<float>& fractions, int stage)
{
    for (size_t i = 0; i < cells.size(); ++i)
    {
        cells[i].target = i < fractions.size() ? fractions[i] : 0.0f;

        if (! Motion::animationsEnabled.load())
            cells[i].current = cells[i].target;
    }

    currentStage = stage;
    ticker.start();
    repaint();
}

bool FlowBar::advance (double dt)
{
    bool moving = false;

    // The cell's advance stands left of the || on purpose: the other way round, the first moving
    // cell would short-circuit the rest and they would stand still for that frame.
    for (auto& c : cells)
        moving = c.advance (dt) || moving;

    repaint();
    return moving;
}

bool FlowBar::isComplete (int cell) const
{
    // The threshold just under 1 accepts a value that has all but reached its target. The index is
    // not checked; callers pass 0 to 5.
    return cells[static_cast<size_t> (cell)].current > 0.999f;
}

juce::Rectangle<float> FlowBar::cellBounds (int cell) const
{
    // The 74 is two side margins of 22 plus five gaps of 6. In a bar 674 wide each cell is 100
    // wide, and cell 1 starts at 22 + 106 = 128.
    const float a = static_cast<float> (getWidth() - 74) / 6.0f;
    const float x = 22.0f + (a + 6.0f) * static_cast<float> (cell);
    const float y = static_cast<float> (getHeight() - 22) / 2.0f;
    return { x, y, a, 22.0f };
}

juce::Rectangle<float> FlowBar::fillBounds (int cell) const
{
    const float f = cells[static_cast<size_t> (cell)].current;

    // Written as a negated comparison so that a NaN also yields the empty rectangle.
    if (! (f > 0.001f))
        return {};

    const auto r = cellBounds (cell);
    return r.withWidth (juce::jmax (r.getWidth() * f, 0.0f));
}

juce::Rectangle<int> FlowBar::textBounds (int cell) const
{
    const auto r = cellBounds (cell);
    return juce::Rectangle<float> (r.getX() + 10.0f, r.getY(), juce::jmax (r.getWidth() - 10.0f, 0.0f), 22.0f)
        .toNearestInt();
}

juce::String FlowBar::cellText (int cell) const
{
    const auto& t = navigationTable();
    auto text = juce::String (cell + 1) + " " + t[static_cast<size_t> (cell)].name;
    // The suffix must stay identical to the one drawCellText looks for, or the mark is drawn as
    // text instead of a stroke.
    return isComplete (cell) ? text + u8 (" ✓") : text;
}

juce::Colour FlowBar::cellTextColour (int cell) const
{
    return isComplete (cell) || cell == currentStage ? Palette::brightText : Palette::hintText;
}

juce::Colour FlowBar::cellOutlineColour (int cell) const
{
    return cell == currentStage ? Palette::highlight.withAlpha (static_cast<juce::uint8> (0xb2)) : Palette::edge;
}

juce::ColourGradient FlowBar::cellFillGradient (int cell) const
{
    // The gradient spans the filled part, not the whole cell, so its stronger end travels with the
    // fill's right edge.
    const auto r = fillBounds (cell);
    const auto base = isComplete (cell) ? Palette::good : Palette::highlight;

    return juce::ColourGradient (base.withAlpha (static_cast<juce::uint8> (0x29)), r.getX(), 0.0f,
                                 base.withAlpha (static_cast<juce::uint8> (0x57)), r.getRight(), 0.0f, false);
}

int FlowBar::cellIndexAt (int x) const
{
    // Clicks use whole-pixel columns slightly wider than the drawn cells, so the gaps between
    // cells belong to a stage too.
    const int w = juce::jmax (1, (getWidth() - 44) / 6);
    // In a bar 674 wide w is 105, so x = 126 gives cell 0 and x = 127 gives cell 1. The minimum of
    // 1 keeps this division valid in a very narrow bar.
    const int index = (x - 22) / w;
    return index >= 0 && index < numCells ? index : -1;
}

void FlowBar::paint (juce::Graphics& g)
{
    for (int d = 0; d < numCells; ++d)
    {
        const auto r = cellBounds (d);

        g.setColour (Palette::cardFill);
        g.fillRoundedRectangle (r, 6.0f);

        const auto fill = fillBounds (d);

        if (! fill.isEmpty())
        {
            g.setGradientFill (cellFillGradient (d));
            g.fillRoundedRectangle (fill, 6.0f);
        }

        g.setColour (cellOutlineColour (d));
        // The half-pixel inset keeps the one-pixel stroke inside the 22-pixel cell.
        g.drawRoundedRectangle (r.getX() + 0.5f, r.getY() + 0.5f, juce::jmax (r.getWidth() - 1.0f, 0.0f), 21.0f, 6.0f, 1.0f);

        g.setColour (cellTextColour (d));
        drawCellText (g, cellText (d), textBounds (d), juce::Font (11.0f, d == currentStage ? juce::Font::bold : juce::Font::plain));
    }
}

void FlowBar::mouseDown (const juce::MouseEvent& e)
{
    const int index = cellIndexAt (e.getPosition().x);

    if (index >= 0 && onStageSelected)
        onStageSelected (index);
}
