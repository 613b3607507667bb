#include "timealign/SweepTableModel.h"

#include "core/Utf8.h"

#include <utility>

namespace
{
    constexpr juce::uint32 good = 0xff3ddc97;
    constexpr juce::uint32 caution = 0xffff9f43;
    constexpr juce::uint32 bad = 0xffff5d6c;
    constexpr juce::uint32 delayColour = 0xff4fd1ff;
    constexpr juce::uint32 otherColour = 0xff93a0b0;

    juce::Colour snrColour (const juce::String& snrText)
    {
        // By the number as shown, so that a "15.0" never reads green while looking like the limit.
        const auto snr = snrText.getDoubleValue();
        return juce::Colour (snr > 15.0 ? good : snr > 5.0 ? caution : bad);
    }
}

void SweepTableModel::setRows (std::vector<Row> newRows)
{
    rows = std::move (newRows);
}

void SweepTableModel::setUpTable (juce::TableListBox& table)
{
    auto& header = table.getHeader();
    header.removeAllColumns();
    header.addColumn ("Channel", channelColumn, 120, 50, 200);
    header.addColumn ("Delay", delayColumn, 70, 40, 100);
    header.addColumn ("vs Ref", vsRefColumn, 70, 40, 100);
    header.addColumn ("SNR", snrColumn, 50, 30, 80);
    header.addColumn (u8 ("극성"), polarityColumn, 64, 40, 110);
    header.setColour (juce::TableHeaderComponent::backgroundColourId, juce::Colour (headerBackground));
    header.setColour (juce::TableHeaderComponent::textColourId, juce::Colour (headerText));

    table.setRowHeight (rowHeight);
    table.setColour (juce::ListBox::backgroundColourId, juce::Colour (listBackground));
}

SweepTableModel::Cell SweepTableModel::cellOf (const Row& row, int columnId)
{
    switch (columnId)
    {
        case channelColumn:
            return { row.name, juce::Colour (row.colour) };
        case delayColumn:
            return { row.delayText, juce::Colour (delayColour) };
        case vsRefColumn:
            return { row.vsRefText, juce::Colour (row.isReference ? good : row.vsRefText.startsWith ("+") ? caution : bad) };
        case snrColumn:
            return row.clipped ? Cell { u8 ("과부하"), juce::Colour (bad) } : Cell { row.snrText, snrColour (row.snrText) };
        case polarityColumn:
            return { row.polarityText, juce::Colour (! row.polarityCertain ? caution : row.polarityPositive ? good : bad) };
        default:
            return { {}, juce::Colour (otherColour) };
    }
}

int SweepTableModel::getNumRows()
{
    return static_cast<int> (rows.size());
}

void SweepTableModel::paintRowBackground (juce::Graphics& g, int rowNumber, int, int, bool rowIsSelected)
{
    g.fillAll (juce::Colour (rowIsSelected ? selectedRow : rowNumber % 2 != 0 ? oddRow : evenRow));
}

void SweepTableModel::paintCell (juce::Graphics& g, int rowNumber, int columnId, int width, int height, bool)
{
    if (rowNumber < 0 || static_cast<std::size_t> (rowNumber) >= rows.size())
        return;

    const auto cell = cellOf (rows[static_cast<std::size_t> (rowNumber)], columnId);
    g.setColour (cell.colour);
    g.setFont (juce::Font (fontHeight));
    g.drawText (cell.text, textInset, 0, juce::jmax (0, width - textInset), height, juce::Justification::centredLeft, true);
}

std::vector<DspValuesCard::Row> toCardRows (std::vector<DelayTable::CardRow> rows)
{
    std::vector<DspValuesCard::Row> converted;
    converted.reserve (rows.size());

    for (auto& row : rows)
        converted.push_back ({ std::move (row.name), std::move (row.polarityText), std::move (row.delayText), row.warn });

    return converted;
}
