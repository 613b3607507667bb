/*
 * Shows how a channel's response and delay changed between a baseline and the current results: a
 * chart of one channel beside a table of the channels. Data flows through refresh, which reads
 * target, baseline and results from the model, lets CompareAnalysis build the rows, refills the
 * channel box and then calls showChannel for the chart. The box, the chart and the table's
 * highlight agree through one rule: row i has item id i + 1. The layout helpers build on one
 * another from chartBounds down to rowAreas, and both resized and paint use them.
 */
#include "timealign/ComparePanel.h"

#include "core/Utf8.h"
#include "shell/Palette.h"
#include "shell/SmallWidgets.h"

#include <algorithm>

namespace
{
    constexpr int margin = 8;
    constexpr int topRowHeight = 44;
    constexpr int channelBoxWidth = 240;
    constexpr int baselineButtonWidth = 230;
    constexpr int tableMinWidth = 300;
    constexpr int tableGap = 12;
    constexpr int panelPadding = 16;

    // Indexed by the chart's trace slot: 0 is before the correction, 1 after it.
    const juce::Colour chartSlotColours[] = { Palette::hintText, Palette::trace };

    juce::Rectangle<int> innerArea (int w, int h)
    {
        return { margin, margin, std::max (0, w - 2 * margin), std::max (0, h - 2 * margin) };
    }

    // What is left of the area below its top row and the gap under it.
    juce::Rectangle<int> belowTopRow (int w, int h)
    {
        auto area = innerArea (w, h);
        area.removeFromTop (std::min (area.getHeight(), topRowHeight));
        area.removeFromTop (std::min (area.getHeight(), margin));
        return area;
    }
}

ComparePanel::ComparePanel (SessionModel& sessionModel) : model (sessionModel)
{
    chart = std::make_unique<SpectrumDisplay>();
    chart->setDbRange (chartMinDb, chartMaxDb);
    addAndMakeVisible (*chart);

    const auto nothingToCompare = u8 ("비교할 측정이 없습니다");
    channelBox.setTextWhenNothingSelected (nothingToCompare);
    channelBox.setTextWhenNoChoicesAvailable (nothingToCompare);
    // showChannel changes just the chart; the repaint moves the highlight in the table, which
    // paint takes from the box's selection.
    channelBox.onChange = [this]
    {
        showChannel (channelBox.getSelectedId() - 1);
        repaint();
    };
    addAndMakeVisible (channelBox);

    baselineButton.setButtonText (u8 ("지금 측정을 '보정 전'으로"));
    baselineButton.setTooltip (u8 ("마이크 위치를 바꿨거나 처음부터 다시 비교하려면, 현재 측정을 새 기준(보정 전)으로 삼습니다."));
    styleAccentButton (baselineButton);
    // The refresh comes after the callback so that the rows are rebuilt from whatever baseline the
    // model holds by then.
    baselineButton.onClick = [this]
    {
        if (onMakeBaseline)
            onMakeBaseline();
        refresh();
    };
    addAndMakeVisible (baselineButton);

    summaryLabel.setFont (juce::Font (13.0f));
    summaryLabel.setColour (juce::Label::textColourId, Palette::labelText);
    addAndMakeVisible (summaryLabel);
}

ComparePanel::~ComparePanel() = default;

//==================================================================================================
void ComparePanel::refresh()
{
    targetFreqs = model.getTarget().freqs;
    targetDb = model.getTarget().db;

    // A target needs both lists. Emptying both when either is missing lets the rest of the class
    // test targetFreqs alone.
    if (targetFreqs.empty() || targetDb.empty())
    {
        targetFreqs.clear();
        targetDb.clear();
    }

    // Showing a channel sets the overlay but never takes it away: without this, the target of an
    // earlier refresh would still be drawn as though the curves were scored against it.
    if (targetFreqs.empty())
        chart->clearOverlay();

    const auto baseline = CompareAnalysis::takesFrom (model.getBaseline());
    const auto current = CompareAnalysis::takesFrom (model.getResults());
    rows = CompareAnalysis::buildRows (baseline, current, targetFreqs, targetDb);

    // Has to be read before the box is cleared, which drops the selection.
    const auto remembered = channelBox.getSelectedId();
    channelBox.clear (juce::dontSendNotification);

    // Ids start at 1 because a combo box keeps 0 for no selection. A row without a name is left
    // out, since items need a text, but its number stays unused: with the second of three rows
    // unnamed, the ids are 1 and 3.
    for (size_t i = 0; i < rows.size(); ++i)
        if (rows[i].name.isNotEmpty())
            channelBox.addItem (rows[i].name, static_cast<int> (i) + 1);

    if (! rows.empty())
    {
        // The selection is kept by row number. An old id of 3 with two rows left falls back to the
        // first row, as does 0 when nothing was selected.
        const bool stillThere = remembered >= 1 && remembered <= static_cast<int> (rows.size());
        channelBox.setSelectedId (stillThere ? remembered : 1, juce::dontSendNotification);
    }

    // The box was changed without notifications, so onChange has not run and the chart must be
    // updated here. With no rows the id is 0, and index -1 just clears the traces.
    showChannel (channelBox.getSelectedId() - 1);
    summaryLabel.setText (CompareAnalysis::summary (rows), juce::dontSendNotification);
    repaint();
}

void ComparePanel::showChannel (int index)
{
    // Both slots are cleared before the range check, so an invalid index leaves no old curve
    // behind, and a channel with one take does not keep the other curve of the previous channel.
    chart->clearTrace (0);
    chart->clearTrace (1);

    if (index < 0 || index >= static_cast<int> (rows.size()))
        return;

    const auto& row = rows[static_cast<size_t> (index)];

    if (row.hasBefore)
        chart->setTrace (0, row.freqsHz, row.beforeDb, chartSlotColours[0], u8 ("보정 전"));
    if (row.hasAfter)
        chart->setTrace (1, row.freqsHz, row.afterDb, chartSlotColours[1], u8 ("보정 후"));
    if (! targetFreqs.empty())
        chart->setOverlay (targetFreqs, targetDb);
}

void ComparePanel::responseFromMagnitude (const Take& take, std::vector<float>& freqs, std::vector<float>& db)
{
    CompareAnalysis::responseFromMagnitude (take, freqs, db);
}

ComparePanel::Row& ComparePanel::findOrAddRow (const Take& take)
{
    return CompareAnalysis::findOrAddRow (rows, take);
}

float ComparePanel::alignToTarget (Band band, const std::vector<float>& freqs, std::vector<float>& curve) const
{
    // Aligns against the target stored by the last refresh, not the one the model holds now.
    return CompareAnalysis::alignToTarget (band, freqs, curve, targetFreqs, targetDb);
}

juce::String ComparePanel::formatOptional (bool present, float value, int decimals)
{
    return CompareAnalysis::formatOptional (present, value, decimals);
}

int ComparePanel::selectedRow() const
{
    // With nothing selected the id is 0, which becomes -1 and is returned as such.
    const auto index = channelBox.getSelectedId() - 1;
    return index >= 0 && index < static_cast<int> (rows.size()) ? index : -1;
}

//==================================================================================================
juce::Rectangle<int> ComparePanel::chartBounds (int w, int h)
{
    const auto area = belowTopRow (w, h);
    const auto innerWidth = area.getWidth();
    // The table takes a third of the width but at least 300 px, and the chart gets the rest. A
    // view 1000 px wide has 984 inside the margins: 328 for the table, 12 for the gap, 644 for the
    // chart. Below 328 px of view the chart's width is held at zero.
    const auto width = innerWidth - std::max (tableMinWidth, innerWidth / 3) - tableGap;
    return { area.getX(), area.getY(), std::max (0, width), area.getHeight() };
}

juce::Rectangle<int> ComparePanel::tablePanelBounds (int w, int h)
{
    const auto c = chartBounds (w, h);
    // Starts from the chart's real right edge, so the table shrinks once the chart has none left:
    // a 300 px view puts it at x 20 with 272 px.
    const auto x = c.getRight() + tableGap;
    return { x, c.getY(), std::max (0, w - margin - x), c.getHeight() };
}

juce::Rectangle<int> ComparePanel::tableInner() const
{
    const auto panel = tablePanelBounds (getWidth(), getHeight());
    return { panel.getX() + panelPadding, panel.getY() + panelPadding,
             std::max (0, panel.getWidth() - 2 * panelPadding), std::max (0, panel.getHeight() - 2 * panelPadding) };
}

juce::Rectangle<int> ComparePanel::tableTitleArea() const
{
    auto inner = tableInner();
    return inner.removeFromTop (std::min (inner.getHeight(), 24));
}

// The heights removed here are repeated by tableTitleArea and by the caption in paint; change them
// together or the rows run into the heading. In a panel too short for them this ends at the inner
// bottom, and no row fits.
int ComparePanel::firstRowY() const
{
    auto inner = tableInner();
    inner.removeFromTop (std::min (inner.getHeight(), 24));     // title
    inner.removeFromTop (std::min (inner.getHeight(), 4));
    inner.removeFromTop (std::min (inner.getHeight(), 18));     // what the rows show
    inner.removeFromTop (std::min (inner.getHeight(), 8));
    return inner.getY();
}

int ComparePanel::visibleRowCapacity() const
{
    const auto inner = tableInner();
    // Whole rows only: the division drops a row that would be cut off at the bottom.
    return std::max (0, (inner.getBottom() - firstRowY()) / rowHeight);
}

ComparePanel::RowAreas ComparePanel::rowAreas (int index) const
{
    const auto inner = tableInner();
    const auto x0 = inner.getX();
    const auto iw = inner.getWidth();
    const auto y = firstRowY() + index * rowHeight;
    // The dot's column and the gap after it shrink with the panel, so the name's width never goes
    // below zero.
    const auto d = std::min (iw, 10);
    const auto g = std::min (iw - d, 6);

    return { { x0 - 4, y, iw + 8, rowHeight },
             { x0 + d + g, y, iw - d - g, 22 },
             { x0 + 16, y + 22, std::max (0, iw / 2 - 16), 22 },
             { x0 + iw / 2, y + 22, iw - iw / 2, 22 } };
}

//==================================================================================================
void ComparePanel::visibilityChanged()
{
    // Picks up what changed in the model while the panel was hidden.
    if (isVisible())
        refresh();
}

void ComparePanel::resized()
{
    auto top = innerArea (getWidth(), getHeight());
    top = top.removeFromTop (std::min (top.getHeight(), topRowHeight));

    channelBox.setBounds (top.removeFromLeft (std::min (top.getWidth(), channelBoxWidth)));
    top.removeFromLeft (std::min (top.getWidth(), margin));
    baselineButton.setBounds (top.removeFromLeft (std::min (top.getWidth(), baselineButtonWidth)));
    top.removeFromLeft (std::min (top.getWidth(), tableGap));
    // The summary takes what the box and button leave: 984 - 240 - 8 - 230 - 12 = 494 px in a view
    // 1000 px wide.
    summaryLabel.setBounds (top);

    chart->setBounds (chartBounds (getWidth(), getHeight()));
}

void ComparePanel::paint (juce::Graphics& g)
{
    g.fillAll (Palette::background);

    const auto panel = tablePanelBounds (getWidth(), getHeight());
    g.setColour (Palette::cardFill);
    g.fillRoundedRectangle (panel.toFloat(), 16.0f);

    const auto inner = tableInner();
    const auto title = tableTitleArea();
    g.setColour (Palette::brightText);
    g.setFont (juce::Font (17.0f, juce::Font::bold));
    g.drawText (u8 ("채널별 변화"), title, juce::Justification::centredLeft, true);

    // Follows the same steps as firstRowY, 4 px of gap and then 18 px of caption.
    auto below = inner.withTop (title.getBottom());
    below.removeFromTop (std::min (below.getHeight(), 4));
    const auto caption = below.removeFromTop (std::min (below.getHeight(), 18));
    g.setColour (Palette::hintText);
    g.setFont (juce::Font (12.0f));
    g.drawText (u8 ("목표 대비 오차 (dB RMS) · 딜레이 (ms)"), caption, juce::Justification::centredLeft, true);

    const auto selected = selectedRow();
    // Rows beyond the panel's capacity are not painted, though the channel box still offers them.
    const auto shown = std::min (visibleRowCapacity(), static_cast<int> (rows.size()));

    for (int i = 0; i < shown; ++i)
    {
        const auto& row = rows[static_cast<size_t> (i)];
        const auto areas = rowAreas (i);

        if (i == selected)
        {
            g.setColour (Palette::secondaryFill);
            g.fillRoundedRectangle (areas.background.toFloat(), 8.0f);
        }

        g.setColour (juce::Colour (row.colour));
        // Centres the 8 px dot in its 10 px column, and at 7 px down its middle lies 11 px below
        // the row's top, halfway down the 22 px name line.
        g.fillEllipse (static_cast<float> (inner.getX() + (std::min (inner.getWidth(), 10) - 8) / 2),
                       static_cast<float> (areas.background.getY() + 7), 8.0f, 8.0f);

        g.setColour (Palette::brightText);
        g.setFont (juce::Font (15.0f));
        g.drawText (row.name, areas.name, juce::Justification::centredLeft, true);

        g.setFont (juce::Font (13.0f));
        g.setColour (Palette::colourOf (CompareAnalysis::errorTone (row)));
        g.drawText (CompareAnalysis::errorLine (row), areas.errorLine, juce::Justification::centredLeft, true);
        g.setColour (Palette::colourOf (CompareAnalysis::delayTone (row)));
        g.drawText (CompareAnalysis::delayLine (row), areas.delayLine, juce::Justification::centredLeft, true);
    }
}
