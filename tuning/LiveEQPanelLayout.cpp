// Where the live EQ screen's parts go, and its painting.

#include "shell/Palette.h"
#include "tuning/LiveEQPanel.h"

#include <algorithm>

namespace
{
    constexpr int margin = 6;
    constexpr int topRowHeight = 40;
    constexpr int playReserve = 112;
    constexpr int positionRowHeight = 26;
    constexpr int noticeRowHeight = 22;
    constexpr int maxPhaseStripHeight = 90;
    constexpr int dialGap = 10;

    juce::Rectangle<int> fromLeft (juce::Rectangle<int>& row, int width)
    {
        return row.removeFromLeft (std::min (width, row.getWidth()));
    }

    juce::Rectangle<int> fromRight (juce::Rectangle<int>& row, int width)
    {
        return row.removeFromRight (std::min (width, row.getWidth()));
    }
}

LiveEQPanel::Layout LiveEQPanel::computeLayout (int width, int height, bool fileMode, bool transferView, bool notice)
{
    Layout l;
    auto content = juce::Rectangle<int> (0, 0, width, height).reduced (margin);
    const auto contentWidth = content.getWidth();

    auto top = content.removeFromTop (topRowHeight);
    l.playButton = { width - 106, 2, 100, 36 };
    top.removeFromRight (std::min (playReserve, top.getWidth()));

    l.sourceBox = fromLeft (top, 130).reduced (2);
    l.browseButton = fromLeft (top, 28).reduced (2);
    l.volumeSlider = fromLeft (top, 120).reduced (2);
    l.volumeLabel = fromLeft (top, 88).reduced (2);
    // Each cell is as wide as its widest text needs in the look's fonts ("1/12 oct" in the combo,
    // "크로스오버" in a 36 px button), and not much more: on the smallest window (a 968 px row)
    // every cell still gets its full width, with only the file name hidden.
    l.delayBox = fromRight (top, 112).reduced (2);
    l.delayCaption = fromRight (top, 74).reduced (2);
    l.smoothingBox = fromLeft (top, 98).reduced (2);
    l.barsButton = fromLeft (top, 48).reduced (2);
    l.crossoverButton = fromLeft (top, 82).reduced (2);
    l.transferButton = fromLeft (top, 72).reduced (2);
    l.fileLabelShown = top.getWidth() >= 110;
    l.fileLabel = top.reduced (2);

    content.removeFromTop (std::min (4, content.getHeight()));

    // The refusal reads whole on every window, right under the button that was pressed: beside the
    // file name the smallest window has no room for it.
    if (notice)
    {
        l.notice = content.removeFromTop (std::min (noticeRowHeight, content.getHeight()));
        content.removeFromTop (std::min (4, content.getHeight()));
    }

    if (fileMode)
    {
        auto row = content.removeFromTop (std::min (positionRowHeight, content.getHeight()));
        l.positionCaption = fromLeft (row, 72).reduced (2, 0);
        l.timeLabel = fromRight (row, 110).reduced (2, 0);
        l.positionSlider = row.reduced (2, 0);
        content.removeFromTop (std::min (6, content.getHeight()));
    }

    auto chartArea = content.removeFromTop (static_cast<int> (content.getHeight() * 0.45));
    const auto stripHeight = transferView ? std::min (maxPhaseStripHeight, chartArea.getHeight()) : 0;
    const auto chartHeight = std::max (0, chartArea.getHeight() - stripHeight - (transferView ? 4 : 0));

    // The dial stands in a column of its own right of the chart and the phase strip (which share
    // the frequency axis, so both lose the same width): over the chart it hid the top of the
    // curves at 20 kHz.
    const auto side = std::clamp (2 * std::min (chartHeight, contentWidth) / 5, 110, 190);
    const auto dialColumn = fromRight (chartArea, side + dialGap);
    // Below the disc the column has room for the caption line the small dials need.
    l.gauge = { dialColumn.getRight() - side, dialColumn.getY() + 10, side, HarmanGaugeComponent::heightFor (side) };

    if (transferView)
    {
        l.phaseStrip = chartArea.removeFromBottom (stripHeight);
        chartArea.removeFromBottom (std::min (4, chartArea.getHeight()));
    }

    l.chart = chartArea;

    content.removeFromTop (std::min (6, content.getHeight()));
    auto buttons = content.removeFromTop (std::min (34, content.getHeight()));
    l.eqButton = fromLeft (buttons, 88).reduced (2);
    l.autoButton = fromLeft (buttons, 96).reduced (2);
    l.resetButton = fromLeft (buttons, 76).reduced (2);
    l.channelBox = fromLeft (buttons, 140).reduced (2);
    content.removeFromTop (std::min (2, content.getHeight()));
    l.editor = content;

    return l;
}

void LiveEQPanel::resized()
{
    const auto l = computeLayout (getWidth(), getHeight(), fileMode(), transferView, noticeLabel.getText().isNotEmpty());

    sourceBox.setBounds (l.sourceBox);
    browseButton.setBounds (l.browseButton);
    volumeSlider.setBounds (l.volumeSlider);
    volumeLabel.setBounds (l.volumeLabel);
    playButton.setBounds (l.playButton);
    delayBox.setBounds (l.delayBox);
    delayCaption.setBounds (l.delayCaption);
    smoothingBox.setBounds (l.smoothingBox);
    barsButton.setBounds (l.barsButton);
    crossoverButton.setBounds (l.crossoverButton);
    transferButton.setBounds (l.transferButton);
    fileLabel.setBounds (l.fileLabel);
    fileLabel.setVisible (l.fileLabelShown);
    noticeLabel.setBounds (l.notice);
    noticeLabel.setVisible (! l.notice.isEmpty());
    positionCaption.setBounds (l.positionCaption);
    positionSlider.setBounds (l.positionSlider);
    timeLabel.setBounds (l.timeLabel);
    chart->setBounds (l.chart);
    phaseStrip->setBounds (l.phaseStrip);
    gauge->setBounds (l.gauge);
    eqButton.setBounds (l.eqButton);
    autoButton.setBounds (l.autoButton);
    resetButton.setBounds (l.resetButton);
    channelBox.setBounds (l.channelBox);
    editor.setBounds (l.editor);
}

void LiveEQPanel::paint (juce::Graphics& g)
{
    g.fillAll (Palette::background);

    const auto card = editor.getBounds().toFloat().expanded (6.0f);
    g.setColour (Palette::cardFill);
    g.fillRoundedRectangle (card, 16.0f);
    g.setColour (Palette::outlineSoft);
    g.drawRoundedRectangle (card.reduced (0.5f), 16.0f, 1.0f);
}
