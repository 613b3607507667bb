// Where the response analysis screen's parts go: the two-row control strip at the bottom, the column
// of chart count, generator, output and trace list at the right, and the charts in the rest.

#include "analysis/SoundMeterPanel.h"

#include <algorithm>

namespace
{
    constexpr int stripHeight = 56;
    constexpr int columnWidth = 170;
    constexpr int columnInset = 4;
    constexpr int boxHeight = 22;
    constexpr int stripMargin = 4;
    // The notice's longest text, the refusal without a running device, on one line in the 15 px
    // font. Where the second row leaves it less, the notice gets a row of its own below it.
    constexpr int noticeWidth = 490;
    // The second row's cells before the notice, and the save button's after it.
    constexpr int secondRowCells = 108 + 101 + 87 + 76 + 76 + 80;
    constexpr int saveWidth = 62;

    // A row of cells filled from the left, each fixed width taken from what is left, so the last
    // cells shrink first on a narrow screen. A control sits 1 px into its cell and is 2 px narrower,
    // so neighbours keep 2 px between them.
    struct Row
    {
        int x, right, y, height;

        Row (int left, int rightEdge, int top, int h) : x (left), right (rightEdge), y (top), height (h) {}

        juce::Rectangle<int> take (int width)
        {
            const int w = std::clamp (right - x, 0, width);
            const juce::Rectangle<int> control (x + 1, y, std::max (0, w - 2), height);
            x += w;
            return control;
        }

        void gap (int width) { x = std::min (x + width, right); }

        int left() const { return std::max (0, right - x); }
    };
}

SoundMeterPanel::Layout SoundMeterPanel::computeLayout (int width, int height, int chartCount)
{
    Layout l;
    width = std::max (0, width);
    height = std::max (0, height);

    // The rows keep a margin of 4 px at both ends of the strip.
    const int rowLeft = std::min (stripMargin, width), rowRight = std::max (rowLeft, width - stripMargin);
    const bool noticeRow = rowRight - rowLeft - secondRowCells - saveWidth < noticeWidth;

    const int rows = noticeRow ? 3 : 2;
    const int strip = std::min (height, stripHeight + (rows - 2) * (stripHeight - 6) / 2);
    l.strip = { 0, height - strip, width, strip };

    const int rowPitch = std::max (0, strip - 6) / rows;
    const int rowHeight = std::max (0, rowPitch - 2);
    // The boxes and the level are as wide as their widest text needs in the look's 15 px font
    // ("이동", "0.25Hz/4", "1Hz/16", "-200.0 dB(A)", "Hamming"): both rows still end well inside
    // the smallest window's 980 px screen.
    Row first (rowLeft, rowRight, l.strip.getY() + 4, rowHeight);
    l.startButton = first.take (62);
    first.gap (4);
    l.averagingModeBox = first.take (72);
    l.averagingAmountBox = first.take (98);
    first.gap (4);
    l.calibrateButton = first.take (84);
    first.gap (4);
    l.magnitudeOffsetDownButton = first.take (18);
    l.magnitudeOffsetLabel = first.take (58);
    l.magnitudeOffsetUpButton = first.take (18);
    first.gap (6);
    l.referenceTrimDownButton = first.take (18);
    l.referenceTrimLabel = first.take (58);
    l.referenceTrimUpButton = first.take (18);
    first.gap (4);
    l.weightingBox = first.take (82);
    l.levelLabel = first.take (86);
    l.delayButton = first.take (82);
    l.delayDifferenceLabel = first.take (62);

    // The save button keeps the right end of the second row; the notice takes what is between.
    Row second (rowLeft, rowRight, l.strip.getY() + 4 + rowPitch, rowHeight);
    const int saveCell = std::min (saveWidth, rowRight - rowLeft);
    second.right = rowRight - saveCell;
    l.fftSizeBox = second.take (108);
    l.windowBox = second.take (101);
    l.smoothingBox = second.take (87);
    l.micInputBox = second.take (76);
    l.referenceInputBox = second.take (76);
    l.referenceInputButton = second.take (80);
    if (noticeRow)
    {
        Row third (rowLeft, rowRight, second.y + rowPitch, rowHeight);
        l.noticeLabel = third.take (third.left());
    }
    else
    {
        l.noticeLabel = second.take (second.left());
    }
    Row saveRow (rowRight - saveCell, rowRight, second.y, rowHeight);
    l.saveButton = saveRow.take (saveCell);

    const int above = l.strip.getY();
    const int column = std::min (width, columnWidth);
    l.column = { width - column, 0, column, above };

    const auto inner = l.column.reduced (std::min (columnInset, column / 2), 0);
    int y = std::min (columnInset, above);
    auto takeHeight = [&] (int h)
    {
        const int top = y;
        const int used = std::clamp (above - y, 0, h);
        y += used;
        return std::make_pair (top, used);
    };

    const auto [countTop, countHeight] = takeHeight (boxHeight);
    l.chartCountBox = { inner.getX(), countTop, inner.getWidth(), countHeight };
    takeHeight (4);
    const auto [generatorTop, generatorHeight] = takeHeight (boxHeight);
    const int toggleWidth = inner.getWidth() * 72 / 100;
    l.generatorToggle = { inner.getX(), generatorTop, toggleWidth, generatorHeight };
    l.generatorLabel = { inner.getX() + toggleWidth, generatorTop, inner.getWidth() - toggleWidth, generatorHeight };
    takeHeight (2);
    const auto [outputTop, outputHeight] = takeHeight (boxHeight);
    l.outputBox = { inner.getX(), outputTop, inner.getWidth(), outputHeight };
    takeHeight (10);
    l.traceList = { inner.getX(), y, inner.getWidth(), std::max (0, above - columnInset - y) };

    const int n = std::clamp (chartCount, 1, 3);
    const int areaWidth = width - column;
    for (int i = 0; i < 3; ++i)
    {
        const auto index = static_cast<size_t> (i);
        l.chartVisible[index] = i < n;
        const int shownRow = std::min (i, n - 1);
        const int top = above * shownRow / n;
        const int bottom = above * (shownRow + 1) / n;
        l.charts[index] = { 0, top, areaWidth, bottom - top };
    }

    return l;
}

void SoundMeterPanel::resized()
{
    if (getWidth() <= 0 || getHeight() <= 0)
        return;

    layout = computeLayout (getWidth(), getHeight(), chartCount);
    const auto& l = layout;

    startButton.setBounds (l.startButton);
    averagingModeBox.setBounds (l.averagingModeBox);
    averagingAmountBox.setBounds (l.averagingAmountBox);
    calibrateButton.setBounds (l.calibrateButton);
    magnitudeOffsetDownButton.setBounds (l.magnitudeOffsetDownButton);
    magnitudeOffsetLabel.setBounds (l.magnitudeOffsetLabel);
    magnitudeOffsetUpButton.setBounds (l.magnitudeOffsetUpButton);
    referenceTrimDownButton.setBounds (l.referenceTrimDownButton);
    referenceTrimLabel.setBounds (l.referenceTrimLabel);
    referenceTrimUpButton.setBounds (l.referenceTrimUpButton);
    weightingBox.setBounds (l.weightingBox);
    levelLabel.setBounds (l.levelLabel);
    delayButton.setBounds (l.delayButton);
    delayDifferenceLabel.setBounds (l.delayDifferenceLabel);

    fftSizeBox.setBounds (l.fftSizeBox);
    windowBox.setBounds (l.windowBox);
    smoothingBox.setBounds (l.smoothingBox);
    micInputBox.setBounds (l.micInputBox);
    referenceInputBox.setBounds (l.referenceInputBox);
    referenceInputButton.setBounds (l.referenceInputButton);
    noticeLabel.setBounds (l.noticeLabel);
    saveButton.setBounds (l.saveButton);

    chartCountBox.setBounds (l.chartCountBox);
    generatorToggle.setBounds (l.generatorToggle);
    generatorLabel.setBounds (l.generatorLabel);
    outputBox.setBounds (l.outputBox);
    traceList.setBounds (l.traceList);

    for (size_t i = 0; i < charts.size(); ++i)
    {
        charts[i]->setBounds (l.charts[i]);
        charts[i]->setVisible (l.chartVisible[i]);
    }

    placeTraceRows();
}

void SoundMeterPanel::placeTraceRows()
{
    if (traceRows.empty())
        return;

    const auto rows = TraceList::layout (traceList.getWidth(), traceList.getHeight(), static_cast<int> (traceRows.size()) - 1);
    auto place = [] (juce::Component& c, const TraceList::Bounds& b) { c.setBounds (b.x, b.y, b.width, b.height); };

    place (*traceRows.front(), rows.liveRow);
    for (size_t k = 0; k + 1 < traceRows.size() && k < rows.savedRows.size(); ++k)
        place (*traceRows[k + 1], rows.savedRows[k]);

    traceListContent.setSize (rows.contentWidth, rows.contentHeight);
}
