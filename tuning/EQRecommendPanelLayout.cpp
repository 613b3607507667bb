// Where the EQ recommendation screen's parts go, and its band table.

#include "shell/Palette.h"
#include "tuning/EQRecommendPanel.h"

#include <algorithm>

namespace
{
    constexpr int margin = 8;
    constexpr int gap = 8;
    constexpr int rowHeight = 44;
    constexpr int statusHeight = 36;
    constexpr int sliderGroupWidth = 200;
    constexpr int sliderGroupGap = 12;
    constexpr int captionHeight = 22;
    constexpr int toggleWidth = 190;
    constexpr int cardGap = 12;
    constexpr int minCardWidth = 260;

    constexpr int cardCorner = 16;
    constexpr int cardInset = 16;
    constexpr int titleHeight = 24;
    constexpr int hintHeight = 120;
    constexpr int rangeHeight = 18;
    constexpr int bandRowHeight = 22;
    constexpr int frequencyWidth = 90;
    constexpr int gainWidth = 80;
    constexpr int notesGap = 12;
    constexpr int noteHeight = 36;

    // Cuts a piece off the left and shrinks the row in place, so the order of calls is the order
    // on screen. When the row runs short the piece gets narrower, down to zero width.
    juce::Rectangle<int> take (juce::Rectangle<int>& row, int width)
    {
        return row.removeFromLeft (std::min (width, row.getWidth()));
    }

    void skip (juce::Rectangle<int>& row, int width) { row.removeFromLeft (std::min (width, row.getWidth())); }

    juce::Rectangle<int> takeTop (juce::Rectangle<int>& area, int height)
    {
        return area.removeFromTop (std::min (height, area.getHeight()));
    }
}

// Works down the screen in strips: the combos and buttons, the sliders with the toggle, the status
// line, then the chart and the card side by side in what remains. The result depends on the size
// alone, so resized and paint can each call it and agree on the card without storing it.
EQRecommendPanel::Layout EQRecommendPanel::computeLayout (int width, int height)
{
    Layout l;
    // Negative sizes count as zero, so a component not yet sized gets empty rectangles.
    auto work = juce::Rectangle<int> (0, 0, std::max (0, width), std::max (0, height)).reduced (margin);
    const auto workWidth = work.getWidth();

    // The full row needs 820 px of controls and five gaps of 8, 860 in all, or a screen 876 wide
    // with its margins. On a narrower one the rightmost controls shrink first.
    auto row = takeTop (work, rowHeight);
    l.channelBox = take (row, 220);
    skip (row, gap);
    l.targetBox = take (row, 160);
    skip (row, gap);
    l.bandBox = take (row, 100);
    skip (row, gap);
    l.calculateButton = take (row, 110);
    skip (row, gap);
    l.applyButton = take (row, 150);
    skip (row, gap);
    l.copyButton = take (row, 80);
    takeTop (work, gap);

    row = takeTop (work, rowHeight);
    for (size_t i = 0; i < l.sliders.size(); ++i)
    {
        auto group = take (row, sliderGroupWidth);
        // The caption takes the upper 22 px of the 44 px row and the slider gets the 22 left below
        // it.
        l.sliderCaptions[i] = takeTop (group, captionHeight);
        l.sliders[i] = group;
        skip (row, sliderGroupGap);
    }
    l.toggle = take (row, toggleWidth);
    takeTop (work, gap);

    l.status = takeTop (work, statusHeight);
    takeTop (work, gap);

    // The card is a third of the width but at least 260 px, and the chart takes the rest. A screen
    // 1016 wide has 1000 to share: card 333, gap 12, chart 655. At 616 wide a third would be 200,
    // so the card gets 260 and the chart 328.
    const auto chartWidth = std::max (0, workWidth - std::max (minCardWidth, workWidth / 3) - cardGap);
    l.chart = work.withWidth (chartWidth);
    const auto cardLeft = l.chart.getRight() + cardGap;
    // Measured from the right margin, not from the wanted card width, so the card gives way once
    // the chart has shrunk to nothing: at 216 wide it starts at 20 and is 188 wide.
    l.card = { cardLeft, work.getY(), std::max (0, width - margin - cardLeft), work.getHeight() };
    return l;
}

void EQRecommendPanel::resized()
{
    const auto l = computeLayout (getWidth(), getHeight());
    channelBox.setBounds (l.channelBox);
    targetBox.setBounds (l.targetBox);
    bandBox.setBounds (l.bandBox);
    calculateButton.setBounds (l.calculateButton);
    applyButton.setBounds (l.applyButton);
    copyButton.setBounds (l.copyButton);

    // The layout knows the sliders only by index, so both arrays must keep the same order for each
    // caption to sit above its own slider.
    juce::Label* captions[] = { &maxCutCaption, &maxBoostCaption, &minCorrectionCaption };
    juce::Slider* sliders[] = { &maxCutSlider, &maxBoostSlider, &minCorrectionSlider };
    for (size_t i = 0; i < l.sliders.size(); ++i)
    {
        captions[i]->setBounds (l.sliderCaptions[i]);
        sliders[i]->setBounds (l.sliders[i]);
    }

    continueToggle.setBounds (l.toggle);
    statusLabel.setBounds (l.status);
    chart->setBounds (l.chart);
}

void EQRecommendPanel::paint (juce::Graphics& g)
{
    g.fillAll (Palette::background);
    paintTable (g, computeLayout (getWidth(), getHeight()).card);
}

// Draws from the top down, each part cutting its strip off area, so whatever comes later gets only
// the height left over. Without a result, the title and the hint are all that is drawn.
void EQRecommendPanel::paintTable (juce::Graphics& g, juce::Rectangle<int> card) const
{
    if (card.isEmpty())
        return;

    g.setColour (Palette::cardFill);
    g.fillRoundedRectangle (card.toFloat(), static_cast<float> (cardCorner));
    auto area = card.reduced (cardInset);

    g.setColour (Palette::brightText);
    g.setFont (juce::Font (17.0f, juce::Font::bold));
    g.drawText (EqRecommend::tableTitle(), takeTop (area, titleHeight), juce::Justification::centredLeft, true);
    takeTop (area, gap);

    if (! hasResult)
    {
        g.setColour (Palette::hintText);
        g.setFont (juce::Font (15.0f));
        g.drawFittedText (EqRecommend::tableHint(), takeTop (area, hintHeight), juce::Justification::topLeft, 6, 1.0f);
        return;
    }

    g.setColour (Palette::hintText);
    g.setFont (juce::Font (12.0f));
    g.drawText (EqRecommend::rangeText (result.fromHz, result.toHz, result.gainsDb, passBand.bounded()), takeTop (area, rangeHeight), juce::Justification::centredLeft, true);

    g.setFont (juce::Font (15.0f));
    const auto rows = EqRecommend::bandRows (result.gainsDb);

    for (const auto& r : rows)
    {
        // Only whole rows are drawn. A card 400 high keeps 368 inside its inset and 318 below the
        // title, gap and range line, which holds 14 rows of 22; further rows are left out.
        if (area.getHeight() < bandRowHeight)
            break;

        auto line = area.removeFromTop (bandRowHeight);
        g.setColour (Palette::labelText);
        g.drawText (r.frequency, take (line, frequencyWidth), juce::Justification::centredLeft, true);
        g.setColour (r.boost ? Palette::good : Palette::highlight);
        g.drawText (r.gain, take (line, gainWidth), juce::Justification::centredRight, true);
    }

    if (rows.empty() && area.getHeight() >= bandRowHeight)
    {
        g.setColour (Palette::good);
        g.drawText (EqRecommend::nothingToCorrectText(), area.removeFromTop (bandRowHeight), juce::Justification::centredLeft, true);
    }

    // The notes share what the rows left, the boost limit before the dips, so they are the first
    // to vanish on a short card.
    takeTop (area, notesGap);
    g.setFont (juce::Font (13.0f));

    if (result.boostLimited && area.getHeight() > noteHeight)
    {
        g.setColour (Palette::target);
        g.drawFittedText (EqRecommend::boostLimitNote(), area.removeFromTop (noteHeight), juce::Justification::topLeft, 2, 1.0f);
    }

    for (const auto& dip : result.dips)
    {
        if (area.getHeight() < noteHeight)
            break;

        g.setColour (Palette::warning);
        g.drawFittedText (EqRecommend::dipNote (dip), area.removeFromTop (noteHeight), juce::Justification::topLeft, 2, 1.0f);
    }
}
