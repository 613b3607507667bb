// Where the real-time analyser screen's parts go, and its own painting: the toolbar's separators and
// captions and the three cards of the side column.

#include "analysis/RTAPanel.h"

#include "core/Utf8.h"
#include "shell/Palette.h"

#include <algorithm>

namespace
{
    // With these heights the body starts at y = 44 + 6 + 34 + 12 = 96, and at 136 when the view's
    // buttons take a row of their own, which adds another 6 + 34.
    constexpr int toolbarHeight = 44;
    constexpr int secondRowGap = 6;
    constexpr int secondRowHeight = 34;
    constexpr int bodyGap = 12;
    constexpr int gap = 8;
    constexpr int cardRadius = 16;

    // A row filled from the left; widths shrink to what is left of the row.
    struct Row
    {
        juce::Rectangle<int> area;
        // The next free x. It never passes the area's right edge, so room() is never negative and
        // a full row hands out zero-width rectangles.
        int x;

        explicit Row (juce::Rectangle<int> r) : area (r), x (r.getX()) {}

        // Cuts the next piece off the row. With 50 px left, take (92, 8) gives 50 px and leaves x
        // at the right edge, so the following take gives 0. The width must not be negative,
        // because std::clamp needs its bounds in order. The inset comes off top and bottom: the 44
        // px toolbar gives 40 px controls.
        juce::Rectangle<int> take (int width, int gapAfter, int inset = 2)
        {
            const int w = std::clamp (area.getRight() - x, 0, width);
            const juce::Rectangle<int> r (x, area.getY() + inset, w, std::max (0, area.getHeight() - 2 * inset));
            x = std::min (x + w + gapAfter, area.getRight());
            return r;
        }

        // Returns the x of a 1 px line with 4 px before it and 12 after, 17 px in all;
        // viewButtonsWidth in computeLayout counts on that sum.
        int separator()
        {
            x = std::min (x + 4, area.getRight());
            const int at = x;
            x = std::min (x + 1 + 12, area.getRight());
            return at;
        }

        int room() const noexcept { return area.getRight() - x; }
    };

    void drawCard (juce::Graphics& g, juce::Rectangle<int> r, const juce::String& title)
    {
        const auto f = r.toFloat();
        g.setColour (Palette::cardFill);
        g.fillRoundedRectangle (f, cardRadius);
        g.setColour (Palette::edge);
        // Half a pixel inwards, so that the 1 px outline covers whole pixels instead of straddling
        // the card's edge.
        g.drawRoundedRectangle (f.reduced (0.5f), cardRadius, 1.0f);

        g.setColour (Palette::hintText);
        g.setFont (juce::Font (11.0f, juce::Font::bold));
        // The title ends 26 px below the card's top; whoever fills the card starts its content at
        // 34 or 36 px.
        g.drawText (title, r.getX() + 16, r.getY() + 12, std::max (0, r.getWidth() - 32), 14,
                    juce::Justification::centredLeft, true);
    }

    // In a 74 px tile the padding leaves 58 px: 18 for the caption, taken off the bottom first,
    // and 40 for the value. Both texts keep to one line and may be squeezed to 70 % of their
    // width.
    void drawValueTile (juce::Graphics& g, juce::Rectangle<int> r, const juce::String& value, juce::Colour valueColour,
                        const juce::String& caption)
    {
        g.setColour (Palette::secondaryFill);
        g.fillRoundedRectangle (r.toFloat(), 10.0f);

        auto inner = r.reduced (10, 8);
        const auto captionBox = inner.removeFromBottom (18);

        g.setColour (valueColour);
        g.setFont (juce::Font (23.0f));
        g.drawFittedText (value, inner, juce::Justification::centredLeft, 1, 0.7f);

        g.setColour (Palette::hintText);
        g.setFont (juce::Font (12.0f));
        g.drawFittedText (caption, captionBox, juce::Justification::centredLeft, 1, 0.7f);
    }

    // Label and value are drawn into the same rectangle from opposite sides, so together they have
    // to be narrower than the row. The line on top separates it from what is above.
    void drawValueRow (juce::Graphics& g, juce::Rectangle<int> r, const juce::String& label, const juce::String& value)
    {
        g.setColour (Palette::edge);
        g.fillRect (r.getX(), r.getY(), r.getWidth(), 1);

        g.setFont (juce::Font (13.0f));
        g.setColour (Palette::labelText);
        g.drawText (label, r, juce::Justification::centredLeft, true);
        g.setColour (Palette::brightText);
        g.drawText (value, r, juce::Justification::centredRight, true);
    }
}

// Works by cutting pieces off one shrinking rectangle, so the order of the cuts decides who keeps
// its size when space runs out. It reads no member, and a negative size counts as 0. Rectangles
// that the current mode does not use stay empty.
RTAPanel::Layout RTAPanel::computeLayout (int width, int height, bool transfer, int smoothingWidth, int averagingWidth)
{
    Layout l;
    const juce::Rectangle<int> all (0, 0, std::max (0, width), std::max (0, height));
    auto area = all;

    l.toolbar = area.removeFromTop (toolbarHeight);
    Row top (l.toolbar);
    l.startButton = top.take (128, gap);
    l.modeBox = top.take (112, gap);
    l.separators.push_back (top.separator());

    // Keeps room for the caption, which is then placed backwards from the selector: 42 px of text
    // and 4 px of space. The averaging caption does the same with 30 + 4 = 34.
    top.take (46, 0);
    l.smoothingSelector = top.take (smoothingWidth, gap);
    l.smoothingCaption = { l.smoothingSelector.getX() - 4 - 42, l.smoothingSelector.getY(), 42, l.smoothingSelector.getHeight() };

    if (! transfer)
    {
        top.take (34, 0);
        l.averagingSelector = top.take (averagingWidth, gap);
        l.averagingCaption = { l.averagingSelector.getX() - 4 - 30, l.averagingSelector.getY(), 30, l.averagingSelector.getHeight() };
    }

    l.rangeBox = top.take (140, gap);
    l.peakHoldButton = top.take (92, gap);

    // The view's buttons. On a screen that has no room for them at the toolbar's end (the window
    // the program opens with already lacks it) they take a row of their own (with the noise
    // criterion, which the second row then has no room for either) instead of shrinking to nothing.
    const int viewButtonsWidth = 17 + (transfer ? 72 : 92 + 84 + 84 + 72 + 3 * gap);
    // The need is 17 + 92 + 84 + 84 + 72 + 3 * 8 = 373 px, or 17 + 72 = 89 in transfer mode.
    // Outside transfer mode the controls before it use 617 px plus both selectors, so the buttons
    // stay in the toolbar from a width of 990 px plus the selectors.
    const bool viewRowBelow = top.room() < viewButtonsWidth;

    // Shared by both places so that order and widths agree. The widths here have to match the sum
    // in viewButtonsWidth, or the last button would be cut although the toolbar seemed to have
    // room.
    const auto placeViewButtons = [&l, transfer] (Row& row)
    {
        if (! transfer)
        {
            l.targetButton = row.take (92, gap);
            l.snapshotAButton = row.take (84, gap);
            l.snapshotBButton = row.take (84, gap);
        }
        l.resetViewButton = row.take (72, gap);
    };

    if (! viewRowBelow)
    {
        l.separators.push_back (top.separator());
        placeViewButtons (top);
    }

    area.removeFromTop (secondRowGap);
    l.secondRow = area.removeFromTop (secondRowHeight);
    auto second = l.secondRow;
    // Taken from the right before the row is filled from the left, so on a narrow screen the
    // controls on the left shrink first.
    const auto clearPeak = second.removeFromRight (std::min (110, second.getWidth()));
    l.clearPeakButton = clearPeak.reduced (0, 2);

    if (! transfer)
    {
        second.removeFromRight (std::min (gap, second.getWidth()));
        Row row (second);
        l.referenceSlider = row.take (140, 0, 4);
        l.referenceLabel = row.take (130, 0, 0);
        l.calibrateButton = row.take (110, gap);
        l.calibrationLabel = row.take (230, 0, 0);
        if (! viewRowBelow)
        {
            l.ncBox = row.take (110, gap);
            l.ncLabel = row.take (200, 0, 0);
        }
    }

    // Has to come before the body's gap is removed, since this row pushes the cards and charts
    // down by 40 px. Outside transfer mode the four buttons use 364 px with their gaps, which puts
    // the noise criterion box at x = 380.
    if (viewRowBelow)
    {
        area.removeFromTop (secondRowGap);
        l.viewRow = area.removeFromTop (secondRowHeight);
        Row row (l.viewRow);
        placeViewButtons (row);
        if (! transfer)
        {
            row.take (16, 0);
            l.ncBox = row.take (110, gap);
            l.ncLabel = row.take (200, 0, 0);
        }
    }

    area.removeFromTop (bodyGap);

    // At a width of 1100 the column takes 300 px, from 1101 on 360; the charts get the rest.
    l.sideColumn = area.removeFromRight (std::min (width < 1101 ? 300 : 360, area.getWidth()));
    auto side = l.sideColumn;
    l.qualityCard = side.removeFromTop (std::min (176, side.getHeight()));
    side.removeFromTop (std::min (bodyGap, side.getHeight()));
    // Taken from the bottom before the result card gets what remains, so the result card is the
    // first to vanish. A 300 px column gives 176 to the quality card, 12 to the gap, 112 to this
    // card and nothing to the result.
    l.nextStepCard = side.removeFromBottom (std::min (156, side.getHeight()));
    side.removeFromBottom (std::min (bodyGap, side.getHeight()));
    l.resultCard = side;

    const auto q = l.qualityCard;
    // A 300 px card gives (300 - 20) / 3 = 93 px per gauge, at offsets 10, 103 and 196. In the
    // full 176 px height the gauges are 176 - 8 - 16 - 34 = 118 px high, with the caption line
    // right below them.
    const int gaugeWidth = std::max (0, q.getWidth() - 20) / 3;
    const int gaugeTop = q.getY() + 34;
    const int captionHeight = std::min (16, std::max (0, q.getBottom() - gaugeTop));
    const int gaugeHeight = std::max (0, q.getBottom() - 8 - captionHeight - gaugeTop);
    for (int i = 0; i < 3; ++i)
        l.gauges[static_cast<size_t> (i)] = { q.getX() + 10 + i * gaugeWidth, gaugeTop, gaugeWidth, gaugeHeight };
    l.snrCaption = { q.getX() + 10, gaugeTop + gaugeHeight, std::max (0, q.getWidth() - 20), captionHeight };

    const auto n = l.nextStepCard.reduced (16, 0).withTrimmedBottom (16);
    const int buttonHeight = std::min (42, std::max (0, n.getHeight() - 36));
    l.guideButton = n.withTop (n.getBottom() - buttonHeight);

    area.removeFromRight (std::min (bodyGap, area.getWidth()));

    if (transfer)
    {
        l.phaseStrip = area.removeFromBottom (std::min (110, area.getHeight()));
        area.removeFromBottom (std::min (8, area.getHeight()));
        l.transferChart = area;
    }
    else
    {
        // The strip takes its height first and the chart the rest: 500 px of body become 150 for
        // the strip, 12 for the gap and 338 for the chart.
        l.strip = area.removeFromBottom (std::min (150, area.getHeight()));
        area.removeFromBottom (std::min (bodyGap, area.getHeight()));
        l.chart = area;
    }

    return l;
}

// In a 156 px card the text gets 104 px, or 56 with the button, whose 42 px plus 6 px of space
// make up the 48. Trimming the bottom can make the height negative (a 60 px card ends at -40),
// hence the final step to 0.
juce::Rectangle<int> RTAPanel::guideTextArea (juce::Rectangle<int> card, bool buttonShown) noexcept
{
    auto r = card.reduced (16, 0).withTrimmedTop (36).withTrimmedBottom (16);
    if (buttonShown)
        r = r.withTrimmedBottom (48);
    return r.getHeight() > 0 ? r : r.withHeight (0);
}

void RTAPanel::resized()
{
    // The mode and the selectors' ideal widths go into the result, so a change of either needs
    // another call before paint and the widgets agree with it. paint reads the stored layout and
    // computes none itself.
    layout = computeLayout (getWidth(), getHeight(), transferMode, smoothingSelector.getIdealWidth(),
                            averagingSelector.getIdealWidth());
    const auto& l = layout;

    startButton.setBounds (l.startButton);
    modeBox.setBounds (l.modeBox);
    smoothingSelector.setBounds (l.smoothingSelector);
    averagingSelector.setBounds (l.averagingSelector);
    rangeBox.setBounds (l.rangeBox);
    peakHoldButton.setBounds (l.peakHoldButton);
    targetButton.setBounds (l.targetButton);
    snapshotAButton.setBounds (l.snapshotAButton);
    snapshotBButton.setBounds (l.snapshotBButton);
    resetViewButton.setBounds (l.resetViewButton);

    clearPeakButton.setBounds (l.clearPeakButton);
    referenceSlider.setBounds (l.referenceSlider);
    referenceLabel.setBounds (l.referenceLabel);
    calibrateButton.setBounds (l.calibrateButton);
    calibrationLabel.setBounds (l.calibrationLabel);
    ncBox.setBounds (l.ncBox);
    ncLabel.setBounds (l.ncLabel);

    snrGauge.setBounds (l.gauges[0]);
    inputGauge.setBounds (l.gauges[1]);
    deviationGauge.setBounds (l.gauges[2]);
    snrCaption.setBounds (l.snrCaption);
    guideButton.setBounds (l.guideButton);

    // Hidden members keep the bounds of the mode they belong to.
    if (transferMode)
    {
        transferChart.setBounds (l.transferChart);
        phaseStrip.setBounds (l.phaseStrip);
    }
    else
    {
        chart.setBounds (l.chart);
        strip.setBounds (l.strip);
    }
}

//==================================================================================================
void RTAPanel::paint (juce::Graphics& g)
{
    const auto& l = layout;

    g.setColour (Palette::edge);
    for (const int x : l.separators)
        g.fillRect (x, l.toolbar.getY() + 8, 1, std::max (0, l.toolbar.getHeight() - 16));

    if (! transferMode)
    {
        g.setColour (Palette::hintText);
        g.setFont (juce::Font (11.0f, juce::Font::bold));
        g.drawText (u8 ("해상도"), l.smoothingCaption, juce::Justification::centredRight, true);
        g.drawText (u8 ("평균"), l.averagingCaption, juce::Justification::centredRight, true);
    }

    if (l.sideColumn.getWidth() <= 0 || l.qualityCard.getHeight() <= 0)
        return;

    drawCard (g, l.qualityCard, u8 ("측정 품질"));
    paintResultCard (g, l.resultCard);
    paintNextStepCard (g, l.nextStepCard);
}

void RTAPanel::paintResultCard (juce::Graphics& g, juce::Rectangle<int> card) const
{
    if (card.getHeight() <= 0)
        return;

    drawCard (g, card, u8 ("결과"));

    auto inner = card.reduced (14, 0).withTrimmedTop (36).withTrimmedBottom (14);
    auto tiles = inner.removeFromTop (std::min (74, inner.getHeight()));
    // The first tile gets half of the width without the 10 px between them, rounded down; the
    // second takes whatever is left, including an odd pixel.
    const int tileWidth = std::max (0, tiles.getWidth() - 10) / 2;
    drawValueTile (g, tiles.removeFromLeft (tileWidth), levelTileValue(), Palette::brightText, levelTileCaption());
    tiles.removeFromLeft (10);
    drawValueTile (g, tiles, ncTileValue(), ncTileColour(), u8 ("배경 소음 등급"));

    inner.removeFromTop (std::min (10, inner.getHeight()));
    drawValueRow (g, inner.removeFromTop (std::min (26, inner.getHeight())), u8 ("목표 대비 (200 Hz–8 kHz)"), deviationRowValue());
    drawValueRow (g, inner.removeFromTop (std::min (26, inner.getHeight())), u8 ("가장 큰 차이"), biggestRowValue());

    const auto advice = adviceText();
    // The tiles, the gap and the two rows use 136 px and the card's margins 50, so the advice
    // needs a card higher than 216 px; below that it is left out rather than squeezed.
    if (advice.isEmpty() || inner.getHeight() <= 30)
        return;

    inner.removeFromTop (6);
    const auto box = inner.removeFromTop (std::min (52, inner.getHeight()));
    g.setColour (juce::Colour (adviceIsNarrowDip() ? 0x1fff9f43u : 0x1f4fd1ffu));
    g.fillRoundedRectangle (box.toFloat(), 8.0f);

    g.setColour (Palette::labelText);
    g.setFont (juce::Font (13.0f));
    g.drawFittedText (advice, box.reduced (10), juce::Justification::centredLeft, 2, 0.9f);
}

void RTAPanel::paintNextStepCard (juce::Graphics& g, juce::Rectangle<int> card) const
{
    if (card.getHeight() <= 0)
        return;

    drawCard (g, card, u8 ("다음 단계"));

    // A link changes two things: this outline is drawn over the plain one from drawCard, and the
    // text area gives up the space of the button.
    const bool linked = guideLink.isNotEmpty();
    if (linked)
    {
        g.setColour (juce::Colour (0x991592c8u));
        g.drawRoundedRectangle (card.toFloat().reduced (0.5f), cardRadius, 1.0f);
    }

    g.setColour (Palette::labelText);
    g.setFont (juce::Font (13.0f));
    g.drawFittedText (guideText, guideTextArea (card, linked), juce::Justification::topLeft, 3, 0.9f);
}
