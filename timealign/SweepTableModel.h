#pragma once

#include "timealign/DspValuesCard.h"
#include "timealign/sweep/DelayTableAnalysis.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <vector>

// The channel table of the time-alignment screen's "표" tab: one row per result with its arrival,
// its arrival against the reference channel, its SNR and its polarity, each in the colour that
// says whether it is good. The rows come ready-made from DelayTableAnalysis; the model only paints them.
// Nothing sorts and clicks do nothing: the order is the results' key order, as everywhere else.
class SweepTableModel : public juce::TableListBoxModel
{
public:
    using Row = DelayTableAnalysis::Row;

    enum ColumnId
    {
        channelColumn = 1,
        delayColumn,
        vsRefColumn,
        snrColumn,
        polarityColumn
    };

    static constexpr int rowHeight = 28;
    static constexpr float fontHeight = 13.0f;
    static constexpr int textInset = 4;

    void setRows (std::vector<Row> newRows);
    const std::vector<Row>& getRows() const noexcept { return rows; }

    // The table's columns, row height and colours.
    static void setUpTable (juce::TableListBox& table);

    // A cell's text and colour; empty for a row beyond the list or an unknown column.
    struct Cell
    {
        juce::String text;
        juce::Colour colour;
    };

    static Cell cellOf (const Row& row, int columnId);

    int getNumRows() override;
    void paintRowBackground (juce::Graphics&, int rowNumber, int width, int height, bool rowIsSelected) override;
    void paintCell (juce::Graphics&, int rowNumber, int columnId, int width, int height, bool rowIsSelected) override;

private:
    std::vector<Row> rows;
};

// The DSP values card's rows as the widget takes them.
std::vector<DspValuesCard::Row> toCardRows (std::vector<DelayTableAnalysis::CardRow> rows);
