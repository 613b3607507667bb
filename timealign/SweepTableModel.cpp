/*
 * Turns ready-made delay rows into the coloured cells of a JUCE table. setUpTable creates the
 * columns whose ids cellOf later switches on, and the paint calls read the list that setRows last
 * stored. Storing rows tells the table nothing, so the caller follows setRows with updateContent
 * and a repaint, as refreshDelayTable does. toCardRows is separate from the model and only
 * converts rows for the DSP values card.
 */
#include "timealign/SweepTableModel.h"

#include "core/Utf8.h"
#include "shell/Palette.h"

#include <utility>

namespace
{
    juce::Colour snrColour (const juce::String& snrText)
    {
        // By the number as shown, so that a "15.0" never reads green while looking like the limit.
        const auto snr = snrText.getDoubleValue();
        // Both limits are exclusive: "15.0" gets the warning colour and "5.0" the bad one. Text
        // without a leading number reads as 0 and so counts as bad.
        return snr > 15.0 ? Palette::good : snr > 5.0 ? Palette::warning : Palette::bad;
    }
}

void SweepTableModel::setRows (std::vector<Row> newRows)
{
    rows = std::move (newRows);
}

void SweepTableModel::setUpTable (juce::TableListBox& table)
{
    auto& header = table.getHeader();
    // Clearing first lets a second call rebuild the columns instead of adding the same ids again.
    header.removeAllColumns();
    // The numbers after each id are the starting, least and greatest width.
    header.addColumn (u8 ("채널"), channelColumn, 120, 50, 200);
    header.addColumn (u8 ("지연"), delayColumn, 70, 40, 100);
    header.addColumn (u8 ("기준 대비"), vsRefColumn, 70, 40, 100);
    header.addColumn ("SNR", snrColumn, 50, 30, 80);
    header.addColumn (u8 ("극성"), polarityColumn, 64, 40, 110);
    header.setColour (juce::TableHeaderComponent::backgroundColourId, Palette::secondaryFill);
    header.setColour (juce::TableHeaderComponent::textColourId, Palette::hintText);

    table.setRowHeight (rowHeight);
    table.setColour (juce::ListBox::backgroundColourId, Palette::cardFill);
}

SweepTableModel::Cell SweepTableModel::cellOf (const Row& row, int columnId)
{
    switch (columnId)
    {
        case channelColumn:
            return { row.name, juce::Colour (row.colour) };
        case delayColumn:
            return { row.delayText, Palette::highlight };
        case vsRefColumn:
            // Off the reference row only the text's first character decides: "+0.35" is a warning,
            // while "-0.35" or a text with no sign is bad.
            return { row.vsRefText, row.isReference ? Palette::good : row.vsRefText.startsWith ("+") ? Palette::warning : Palette::bad };
        case snrColumn:
            // A clipped take shows the overload text in place of its SNR, whatever the figure.
            return row.clipped ? Cell { u8 ("과부하"), Palette::bad } : Cell { row.snrText, snrColour (row.snrText) };
        case polarityColumn:
            // Doubt outranks the sign: an uncertain polarity gets the warning colour even when it
            // reads positive.
            return { row.polarityText, ! row.polarityCertain ? Palette::warning : row.polarityPositive ? Palette::good : Palette::bad };
        default:
            return { {}, Palette::labelText };
    }
}

int SweepTableModel::getNumRows()
{
    return static_cast<int> (rows.size());
}

void SweepTableModel::paintRowBackground (juce::Graphics& g, int rowNumber, int, int, bool rowIsSelected)
{
    g.fillAll (rowIsSelected ? Palette::trackFill : rowNumber % 2 != 0 ? Palette::secondaryFill : Palette::cardFill);
}

void SweepTableModel::paintCell (juce::Graphics& g, int rowNumber, int columnId, int width, int height, bool)
{
    // The table can still hold an older row count between setRows and updateContent, and the
    // indexing below has no check of its own.
    if (rowNumber < 0 || static_cast<std::size_t> (rowNumber) >= rows.size())
        return;

    const auto cell = cellOf (rows[static_cast<std::size_t> (rowNumber)], columnId);
    g.setColour (cell.colour);
    g.setFont (juce::Font (fontHeight));
    g.drawText (cell.text, textInset, 0, juce::jmax (0, width - textInset), height, juce::Justification::centredLeft, true);
}

// Taking the rows by value lets their strings be moved out without touching a list the caller
// keeps.
std::vector<DspValuesCard::Row> toCardRows (std::vector<DelayTableAnalysis::CardRow> rows)
{
    std::vector<DspValuesCard::Row> converted;
    converted.reserve (rows.size());

    for (auto& row : rows)
        converted.push_back ({ std::move (row.name), std::move (row.polarityText), std::move (row.delayText), row.warn });

    return converted;
}
