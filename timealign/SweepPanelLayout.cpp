// Where the time-alignment screen's parts go, which of them each tab shows, and the screen's own
// painting (the cards behind the middle band and the gauges' title).

#include "timealign/SweepPanel.h"

#include "timealign/IRLanes.h"

#include "core/Utf8.h"
#include "shell/Palette.h"
#include "shell/SmallWidgets.h"

#include <algorithm>

namespace
{
    constexpr int topRowHeight = 44;
    constexpr int controlHeight = 30;
    constexpr int labelRowHeight = 20;
    constexpr int labelGap = 24;
    constexpr int cardStripHeight = 150;
    constexpr int gaugeAreaHeight = 150;

    // Below this height the car plan's car is too short for its speakers and their labels to be
    // told apart once every channel is on (the car is the plan's height less 86 px).
    constexpr int minStackedCarPlanHeight = 300;

    // The plan beside the gauges: room for the car and its side labels with their delays, and for
    // the gauges' title line with a channel's name.
    constexpr int sideBySidePlanWidth = 310;
    constexpr int sideBySideGaugeWidth = 174;

    // Takes a control of the given width off the row's left or right end, vertically centred.
    juce::Rectangle<int> centredHeight (juce::Rectangle<int> r)
    {
        return r.withSizeKeepingCentre (r.getWidth(), std::min (r.getHeight(), controlHeight));
    }

    juce::Rectangle<int> fromLeft (juce::Rectangle<int>& row, int width, int gapAfter)
    {
        const auto r = centredHeight (row.removeFromLeft (width));
        row.removeFromLeft (gapAfter);
        return r;
    }

    juce::Rectangle<int> fromRight (juce::Rectangle<int>& row, int width, int gapBefore)
    {
        const auto r = centredHeight (row.removeFromRight (width));
        row.removeFromRight (gapBefore);
        return r;
    }
}

SweepPanel::Layout SweepPanel::computeLayout (int width, int height, bool stopButtonShown, int dspCardHeight)
{
    Layout l;
    juce::Rectangle<int> area (0, 0, std::max (0, width), std::max (0, height));

    // Top row: the actions and settings from the left, the reset button and the tabs from the right.
    auto top = area.removeFromTop (topRowHeight);
    l.resetButton = fromRight (top, 76, 8);

    const int tabWidths[] = { 72, 104, 72, 72 };   // "표", "주파수·위상", "임펄스", "채널별"
    for (int i = 0; i < 4; ++i)
        l.tabs[3 - i] = fromRight (top, tabWidths[i], i < 3 ? 2 : 8);

    l.sequenceButton = fromLeft (top, 196, 8);
    if (stopButtonShown)
        l.stopButton = fromLeft (top, 72, 8);
    l.loopbackButton = fromLeft (top, 168, 8);

    // The settings follow on the same row where it holds them beside the stop button of a running
    // sequence (so that they do not jump when it shows), else on a row of their own below: squeezed
    // against the tabs they would read "1/…" or nothing at all.
    constexpr int settingsWidth = 96 + 4 + 108 + 4 + 108 + 4 + 104;
    const int roomBesideStop = top.getWidth() - (stopButtonShown ? 0 : 72 + 8);
    auto settings = roomBesideStop >= settingsWidth ? top : area.removeFromTop (topRowHeight - 6);
    l.lengthCombo = fromLeft (settings, 96, 4);
    l.averagingCombo = fromLeft (settings, 108, 4);
    l.outputCombo = fromLeft (settings, 108, 4);
    l.smoothingCombo = fromLeft (settings, 104, 0);

    // The label row. The three labels share one colour and long texts fill them to the edge (JUCE
    // squeezes them first), so room between them keeps two of them from reading as one sentence.
    area.removeFromTop (4);
    auto labels = area.removeFromTop (labelRowHeight);
    l.hintLabel = labels.removeFromLeft (labels.getWidth() / 2);
    l.loopbackLabel = labels.removeFromLeft (labels.getWidth() * 2 / 3).withTrimmedLeft (labelGap);
    l.statusLabel = labels.withTrimmedLeft (labelGap);

    // The card strip at the bottom, then the middle band between.
    l.cardStrip = area.removeFromBottom (std::min (cardStripHeight, area.getHeight()));
    area.removeFromTop (4);
    area.removeFromBottom (12);
    l.middleBand = area;

    // The right column: the car plan above the gauges. Where that would leave the plan too low for
    // a car whose speakers and labels can be told apart (the smallest window), the column widens and
    // holds the plan and the gauges side by side, each the band's full height, the gauges stacked.
    auto band = area;
    const bool stacked = band.getHeight() - gaugeAreaHeight - 12 >= minStackedCarPlanHeight;
    if (stacked)
    {
        const int columnWidth = std::min (band.getWidth(), juce::jlimit (300, 390, width / 3));
        auto column = band.removeFromRight (columnWidth);
        l.gaugeArea = column.removeFromBottom (std::min (gaugeAreaHeight, column.getHeight()));
        column.removeFromBottom (12);
        l.carPlan = column;

        const int gaugeWidth = std::max (0, std::min ((columnWidth - 24) / 2, 150));
        auto gauges = l.gaugeArea.withTrimmedTop (26).withTrimmedBottom (8);
        const int gaugesLeft = gauges.getCentreX() - gaugeWidth;
        l.snrGauge = { gaugesLeft, gauges.getY(), gaugeWidth, gauges.getHeight() };
        l.clarityGauge = l.snrGauge.withX (gaugesLeft + gaugeWidth);
    }
    else
    {
        auto column = band.removeFromRight (std::min (band.getWidth(), sideBySidePlanWidth + 12 + sideBySideGaugeWidth));
        l.gaugeArea = column.removeFromRight (std::min (sideBySideGaugeWidth, column.getWidth()));
        column.removeFromRight (std::min (12, column.getWidth()));
        l.carPlan = column;

        const int gaugeWidth = std::max (0, std::min (l.gaugeArea.getWidth() - 24, 150));
        auto gauges = l.gaugeArea.withTrimmedTop (26).withTrimmedBottom (8);
        const int gaugeHeight = gauges.getHeight() / 2;
        l.snrGauge = { gauges.getCentreX() - gaugeWidth / 2, gauges.getY(), gaugeWidth, gaugeHeight };
        l.clarityGauge = l.snrGauge.withY (gauges.getY() + gaugeHeight);
    }

    band.removeFromRight (12);
    l.mainArea = band;
    l.views = band.reduced (12, 8);

    // Tab 3: the phase mode above two charts.
    auto charts = l.views;
    l.phaseCombo = charts.removeFromTop (30).removeFromRight (180);
    charts.removeFromTop (4);
    l.magnitudeChart = charts.removeFromTop ((charts.getHeight() - 4) / 2);
    charts.removeFromTop (4);
    l.phaseChart = charts;

    // Tab 4: the control row above the table and the instructions.
    auto tableArea = l.views;
    auto controls = tableArea.removeFromTop (32);
    const auto next = [&controls] (int w, int gapAfter)
    {
        auto r = centredHeight (controls.removeFromLeft (w));
        controls.removeFromLeft (gapAfter);
        return r;
    };
    l.offsetLabel = next (96, 0);
    l.offsetSlider = next (220, 4);
    l.autoButton = next (60, 4);
    l.zeroButton = next (40, 12);

    // Beside the car plan and the gauges (the smallest window) the row lacks the room for the
    // reference and the show/hide buttons: they take a second row.
    constexpr int controlRowWidth = 96 + 220 + 4 + 60 + 4 + 40 + 12 + 200 + 4 + 76 + 4 + 76;
    if (l.views.getWidth() < controlRowWidth)
    {
        tableArea.removeFromTop (4);
        controls = tableArea.removeFromTop (32);
    }
    l.referenceCombo = next (200, 4);
    l.showAllButton = next (76, 4);
    l.hideAllButton = next (76, 0);
    tableArea.removeFromTop (8);
    l.instructionLabel = tableArea.removeFromRight (std::min (320, tableArea.getWidth() / 3));
    tableArea.removeFromRight (8);
    l.table = tableArea;

    // The DSP values card floats over the lanes, low on the right, above the time axis' labels. The
    // lanes keep their peaks left of it (IRLanes::setKeepClear): the later part of each response,
    // its decay, is what the card covers.
    const int cardWidth = std::max (0, std::min (l.mainArea.getWidth() - 224, 300));
    const int cardHeight = std::max (0, std::min (l.middleBand.getHeight() - 76, dspCardHeight));
    l.dspCard = { l.views.getRight() - 8 - cardWidth, l.views.getBottom() - 26 - cardHeight, cardWidth, cardHeight };

    // Where that would cut rows off or leave the peaks' labels under the card, the card takes the
    // right column, from its top, as high as its rows.
    const auto plot = IRLanes::plotArea (l.views.getWidth(), l.views.getHeight());
    if (cardHeight < dspCardHeight || ! IRLanes::leavesRoomForPeaks (l.dspCard - l.views.getPosition(), plot))
    {
        const auto column = l.carPlan.getUnion (l.gaugeArea);
        l.dspCard = column.withHeight (std::min (column.getHeight(), dspCardHeight));
        l.dspCardInColumn = true;
    }

    return l;
}

void SweepPanel::resized()
{
    const auto l = computeLayout (getWidth(), getHeight(), stopButton.isVisible(), dspCard->preferredHeight());

    sequenceButton.setBounds (l.sequenceButton);
    stopButton.setBounds (l.stopButton);
    loopbackButton.setBounds (l.loopbackButton);
    lengthCombo.setBounds (l.lengthCombo);
    averagingCombo.setBounds (l.averagingCombo);
    outputCombo.setBounds (l.outputCombo);
    smoothingCombo.setBounds (l.smoothingCombo);
    resetButton.setBounds (l.resetButton);

    for (int i = 0; i < 4; ++i)
        tabButtons[i].setBounds (l.tabs[i]);

    hintLabel.setBounds (l.hintLabel);
    loopbackLabel.setBounds (l.loopbackLabel);
    statusLabel.setBounds (l.statusLabel);

    cardViewport.setBounds (l.cardStrip);
    const int stripWidth = cards->minimumWidth (l.cardStrip.getWidth());
    const int stripHeight = l.cardStrip.getHeight() - (stripWidth > l.cardStrip.getWidth() ? 8 : 0);
    cards->setSize (stripWidth, std::max (0, stripHeight));

    carPlan->setBounds (l.carPlan);
    snrGauge.setBounds (l.snrGauge);
    clarityGauge.setBounds (l.clarityGauge);
    const bool columnShown = ! columnGivenToDspCard (l);
    for (auto* c : std::initializer_list<juce::Component*> { carPlan.get(), &snrGauge, &clarityGauge })
        c->setVisible (columnShown);

    lanes->setBounds (l.views);
    impulseChart->setBounds (l.views);
    phaseModeCombo.setBounds (l.phaseCombo);
    magnitudeChart->setBounds (l.magnitudeChart);
    phaseChart->setBounds (l.phaseChart);

    offsetLabel.setBounds (l.offsetLabel);
    offsetSlider.setBounds (l.offsetSlider);
    autoButton.setBounds (l.autoButton);
    zeroButton.setBounds (l.zeroButton);
    referenceCombo.setBounds (l.referenceCombo);
    showAllButton.setBounds (l.showAllButton);
    hideAllButton.setBounds (l.hideAllButton);
    table.setBounds (l.table);
    instructionLabel.setBounds (l.instructionLabel);

    dspCard->setBounds (l.dspCard);
    lanes->setKeepClear (dspCard->isShown() && ! l.dspCardInColumn ? l.dspCard - l.views.getPosition() : juce::Rectangle<int>());
}

bool SweepPanel::columnGivenToDspCard (const Layout& l) const
{
    return l.dspCardInColumn && dspCard->isShown() && activeTab == 1;
}

//==================================================================================================
void SweepPanel::selectTab (int tab)
{
    activeTab = juce::jlimit (1, 4, tab);

    for (int i = 0; i < 4; ++i)
        tabButtons[i].setToggleState (i + 1 == activeTab, juce::dontSendNotification);

    lanes->setVisible (activeTab == 1);
    dspCard->setVisible (activeTab == 1 && dspCard->isShown());

    impulseChart->setVisible (activeTab == 2);

    // The right column comes back on the tabs without the card.
    resized();

    magnitudeChart->setVisible (activeTab == 3);
    phaseChart->setVisible (activeTab == 3);
    phaseModeCombo.setVisible (activeTab == 3);

    for (juce::Component* c : std::initializer_list<juce::Component*> { &table, &referenceCombo, &instructionLabel, &offsetLabel,
                                                                         &offsetSlider, &autoButton, &zeroButton,
                                                                         &showAllButton, &hideAllButton })
        c->setVisible (activeTab == 4);

    repaint();
}

//==================================================================================================
void SweepPanel::paint (juce::Graphics& g)
{
    const auto l = computeLayout (getWidth(), getHeight(), stopButton.isVisible(), dspCard->preferredHeight());

    const bool columnShown = ! columnGivenToDspCard (l);
    for (auto area : { l.mainArea, l.carPlan, l.gaugeArea })
        if (! area.isEmpty() && (columnShown || area == l.mainArea))
            fillCardBackground (g, area.toFloat(), 16.0f);

    if (l.gaugeArea.isEmpty() || ! columnShown)
        return;

    auto title = u8 ("측정 품질");

    if (qualityChannel.isNotEmpty())
        for (const auto& channel : channels)
            if (channel.id == qualityChannel)
                title << u8 (" · ") << channel.name;

    g.setColour (Palette::hintText);
    g.setFont (12.0f);
    g.drawText (title, l.gaugeArea.getX() + 16, l.gaugeArea.getY() + 8, l.gaugeArea.getWidth() - 32, 16,
                juce::Justification::centredLeft, true);
}
