// What the time-alignment screen hands its views after a change, and the card menu with its
// colour choice. The records themselves come from SweepViewData and DelayTableAnalysis.

#include "timealign/SweepPanel.h"

#include "core/ChannelCatalogue.h"
#include "core/Utf8.h"
#include "timealign/SweepViewData.h"

//==================================================================================================
SweepStore::DisplayOptions SweepPanel::displayOptions() const
{
    // The settings as values: the store applies them on its worker too.
    return [octaves = static_cast<double> (smoothingOctaves), phaseMode = phaseModeCombo.getSelectedId()] (ChannelData& data)
    {
        SweepViewData::applyDisplayOptions (data, octaves, phaseMode);
    };
}

void SweepPanel::applyDisplayOptionsToAll()
{
    reapplyDisplayOptions();
}

void SweepPanel::refreshChannelViews()
{
    if (lanes == nullptr)
        return;

    // A distance holds only for a take whose delay used the calibration in use.
    auto views = SweepViewData::channelViews (*this, outputAssignments, referenceOffsetMs(), calibrationInUseMs(),
                                              SweepViewData::lookupIn (ChannelCatalogue::instance()));

    // The lanes replaced share their takes' curves, perhaps as the last holder of a session just
    // replaced by a load: they go to the store's worker, not to the allocator here.
    std::vector<SharedCurve> released;

    for (auto& lane : lanes->setLanes (std::move (views.lanes)))
        if (lane.ir)
            released.push_back (std::move (lane.ir));

    dropLater (std::move (released));
    carPlan->setSpeakers (std::move (views.speakers));
    cards->setCards (std::move (views.cards));
    dspCard->setRows (std::move (views.dspRows));

    if (qualityChannel.isNotEmpty() && ! hasResult (qualityChannel))
        qualityChannel = {};

    updateQualityGauges();
    resized();
    repaint();
}

void SweepPanel::refreshCharts()
{
    if (impulseChart == nullptr)
        return;

    showChartCurves (SweepViewData::chartCurves (*this, referenceOffsetMs()));
}

SweepStore::ChartWork SweepPanel::chartWork()
{
    // On the store's worker: the curves of views about to land, from what it hands over and the
    // offset of the moment. The call it returns runs on the message thread, while the screen exists.
    return [panel = this, offset = referenceOffsetMs()] (const std::vector<Labelled>& results)
    {
        auto curves = std::make_shared<SweepViewData::ChartCurves> (SweepViewData::chartCurves (results, offset));

        return std::function<void()> ([panel, offset, curves]
        {
            // An offset moved meanwhile puts the impulses elsewhere.
            if (panel->impulseChart == nullptr || offset != panel->referenceOffsetMs())
                panel->refreshCharts();
            else
                panel->showChartCurves (std::move (*curves));
        });
    };
}

void SweepPanel::showChartCurves (SweepViewData::ChartCurves curves)
{
    const auto fill = [] (SweepChart& chart, std::vector<SweepViewData::KeyedTrace>& traces)
    {
        chart.clearTraces();

        for (auto& [id, trace] : traces)
            chart.setTrace (id, std::move (trace));
    };

    fill (*impulseChart, curves.impulse);
    fill (*magnitudeChart, curves.magnitude);
    fill (*phaseChart, curves.phase);

    if (curves.timeSpan.has_value())
        impulseChart->showTimeSpan (curves.timeSpan->first, curves.timeSpan->second);
}

void SweepPanel::refreshDelayTable()
{
    if (impulseChart == nullptr)
        return;

    auto built = DelayTableAnalysis::build (*this, referenceChannel);

    referenceCombo.clear (juce::dontSendNotification);

    for (const auto& item : built.referenceItems)
        referenceCombo.addItem (item.text, item.itemId);

    referenceCombo.setSelectedId (built.selectedItemId, juce::dontSendNotification);
    referenceIds = std::move (built.referenceIds);
    referenceChannel = built.referenceChannel;
    instructionLabel.setText (built.instruction, juce::dontSendNotification);

    tableModel.setRows (std::move (built.rows));
    table.updateContent();
    table.repaint();
}

//==================================================================================================
void SweepPanel::showCardMenu (const juce::String& channelId)
{
    const bool idle = isIdle();
    const auto assigned = outputAssignments.find (channelId);

    juce::PopupMenu outputs;
    outputs.addItem (followOutputChoiceItem, u8 ("상단 출력 설정 따름"), true, assigned == outputAssignments.end());

    offerDeviceOutputs();
    for (int i = 0; i < offeredOutputs; ++i)
        outputs.addItem (firstOutputItem + i, "Out " + juce::String (i + 1), true,
                         assigned != outputAssignments.end() && assigned->second == i);

    juce::PopupMenu menu;
    menu.addItem (measureItem, u8 ("이 채널 측정"), idle);
    menu.addSubMenu (u8 ("출력 지정 (연속 측정 자동 진행)"), outputs);

    if (const auto* view = findView (channelId))
        menu.addItem (toggleVisibleItem, view->visible ? u8 ("그래프에서 숨기기") : u8 ("그래프에 표시"));

    menu.addItem (colourItem, u8 ("그래프 색 바꾸기..."));

    menu.showMenuAsync (juce::PopupMenu::Options().withMousePosition(),
                        [safe = juce::Component::SafePointer<SweepPanel> (this), channelId] (int result)
                        {
                            if (auto* self = safe.getComponent(); self != nullptr && result != 0)
                                self->cardMenuChosen (channelId, result);
                        });
}

void SweepPanel::cardMenuChosen (const juce::String& channelId, int itemId)
{
    if (itemId == measureItem)
    {
        // The item is disabled while busy; a choice that crossed a start still must not measure.
        if (isIdle())
            measureChannel (channelId);
    }
    else if (itemId == followOutputChoiceItem)
    {
        outputAssignments.erase (channelId);
    }
    else if (itemId >= firstOutputItem && itemId < firstOutputItem + numOutputItems)
    {
        outputAssignments[channelId] = itemId - firstOutputItem;
    }
    else if (itemId == toggleVisibleItem)
    {
        if (const auto* view = findView (channelId))
        {
            const bool visible = ! view->visible;
            setTraceShown (channelId, visible);
            setTraceVisibleEverywhere (channelId, visible);
        }
    }
    else if (itemId == colourItem)
    {
        colourEditChannel = channelId;

        auto selector = std::make_unique<juce::ColourSelector> (juce::ColourSelector::showColourAtTop
                                                                | juce::ColourSelector::showSliders
                                                                | juce::ColourSelector::showColourspace);
        selector->setSize (260, 300);
        selector->setCurrentColour (juce::Colour (colourFor (channelId)), juce::dontSendNotification);
        selector->addChangeListener (&colourListener);
        colourSelector = selector.get();

        const auto mouse = juce::Desktop::getInstance().getMainMouseSource().getScreenPosition().roundToInt();
        juce::CallOutBox::launchAsynchronously (std::move (selector), { mouse.x, mouse.y, 1, 1 }, nullptr);
    }

    refreshChannelViews();
}

void SweepPanel::colourChosen (juce::Colour colour)
{
    if (colourEditChannel.isEmpty())
        return;

    // The selector shows no alpha slider: a trace colour is always opaque.
    colourOverrides[colourEditChannel] = colour.withAlpha (static_cast<juce::uint8> (0xff)).getARGB();
    relabelResults();
    refreshCharts();
    refreshDelayTable();
}

void SweepPanel::ColourListener::changeListenerCallback (juce::ChangeBroadcaster* source)
{
    if (auto* selector = dynamic_cast<juce::ColourSelector*> (source))
        panel.colourChosen (selector->getCurrentColour());
}

void SweepPanel::closeColourSelector()
{
    if (auto* selector = colourSelector.getComponent())
    {
        selector->removeChangeListener (&colourListener);

        if (auto* box = selector->findParentComponentOfClass<juce::CallOutBox>())
            box->dismiss();
    }
}
