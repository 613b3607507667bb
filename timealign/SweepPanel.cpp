/*
 * Builds the controls and views of a sweep measurement screen and ties them to the measuring logic
 * it inherits from SweepSequenceProcessing. User actions enter through the callbacks set in
 * buildControls and buildViews; those that start a measurement or clear results first check
 * isIdle. The base's state, such as hintText, sequenceButtonText and currentChannel, is carried to
 * the widgets by the hook methods. While a measurement runs, progressTicker moves the lanes and
 * cards, and a slower timer keeps the status line and the list of device outputs current. Combo
 * item ids are 1-based and have to stay in step with the tables they index.
 */
#include "timealign/SweepPanel.h"

#include "core/LevelText.h"
#include "core/Utf8.h"
#include "shell/Palette.h"
#include "shell/SmallWidgets.h"
#include "timealign/SweepViewData.h"

#include <algorithm>
#include <cmath>

namespace
{
    constexpr int tabRadioGroup = 4711;
    // Also the longest a changed set of device outputs normally waits before timerCallback offers
    // it in outputCombo.
    constexpr int statusPeriodMs = 500;

    // The sweep-length items 1..4 and the averaging items 1..3.
    constexpr int sweepLengthsMs[] = { 500, 1000, 2000, 4000 };
    constexpr int averagingChoices[] = { 1, 2, 4 };

    // The smoothing items 1..6 ("없음" last).
    constexpr float smoothingChoices[] = { 1.0f / 48.0f, 1.0f / 12.0f, 1.0f / 6.0f, 1.0f / 3.0f, 1.0f, 0.0f };

    void styleLabel (juce::Label& label, juce::Colour colour, float height)
    {
        label.setColour (juce::Label::textColourId, colour);
        label.setFont (juce::Font (height));
        label.setJustificationType (juce::Justification::centredLeft);
    }

    // Turns a 1-based combo item id into its table entry: id 3 in sweepLengthsMs reads index 2 and
    // gives 2000. Id 0, which a combo reports when nothing is selected, and ids past the end give
    // the fallback, so the table is never read out of bounds. The array length is deduced, so a
    // table can grow without a change here.
    template <size_t n, typename T>
    T choiceOf (const T (&choices)[n], int itemId, T fallback)
    {
        return itemId >= 1 && itemId <= static_cast<int> (n) ? choices[itemId - 1] : fallback;
    }
}

//==================================================================================================
SweepPanel::SweepPanel (AudioEngine& engineToUse, SessionModel& model)
    : SweepSequenceProcessing (engineToUse, model),
      progressTicker (*this, [this] (double) { return progressStep(); }),
      deviceEngine (engineToUse)
{
    reloadChannelList();

    buildControls();
    buildViews();

    // Results the model held before the screen existed got the store's plain display curves.
    applyDisplayOptionsToAll();
    refreshCharts();
    refreshDelayTable();
    refreshChannelViews();
    // Tabs are numbered from 1 here, while tabButtons is indexed from 0.
    selectTab (1);
    startTimer (statusPeriodMs);
}

SweepPanel::~SweepPanel()
{
    // The stops run in this destructor's body, while the views are still alive and virtual calls
    // still reach this class. Left to the base's destructor, a hook called on stopping would no
    // longer find these overrides, and the widgets would already be gone.
    closeColourSelector();
    stopTimer();
    stopSequence();
    stopMeasurement();
}

// Ends any measuring but keeps the timer running, so the output list still follows the device
// afterwards.
void SweepPanel::deactivate()
{
    stopSequence();
    stopMeasurement();
}

// The gate for everything that must not overlap a measurement. A sequence counts as busy even
// between two of its channels, when isMeasuring alone could be false.
bool SweepPanel::isIdle() const noexcept
{
    return ! isMeasuring() && ! isAveragingSeries() && ! sequenceRunning;
}

//==================================================================================================
void SweepPanel::buildControls()
{
    loopbackButton.setButtonText (u8 ("루프백 보정"));
    loopbackButton.setTooltip (u8 ("출력을 입력에 바로 연결(루프백)한 뒤 누르면 인터페이스 자체의 왕복 지연을 재서 빼 줍니다.\n"
                                   "보정하면 지연값이 실제 소리 이동 시간이 되고, 카드에 거리 추정도 표시됩니다."));
    loopbackButton.onClick = [this] { loopbackButtonClicked(); };
    addAndMakeVisible (loopbackButton);

    styleLabel (loopbackLabel, Palette::labelText, 12.0f);
    loopbackLabel.setText (u8 ("루프백 미보정 · 드라이버가 알려준 지연으로 보정 중"), juce::dontSendNotification);
    addAndMakeVisible (loopbackLabel);

    const char* tabTexts[] = { "채널별", "임펄스", "주파수·위상", "표" };

    for (int i = 0; i < 4; ++i)
    {
        auto& tab = tabButtons[i];
        tab.setButtonText (u8 (tabTexts[i]));
        tab.setClickingTogglesState (true);
        tab.setRadioGroupId (tabRadioGroup, juce::dontSendNotification);
        tab.setColour (juce::TextButton::buttonOnColourId, Palette::accent);
        tab.setColour (juce::TextButton::textColourOnId, juce::Colours::white);
        tab.setColour (juce::TextButton::textColourOffId, Palette::labelText);
        // In a radio group the button being switched off reports a click too. The toggle test lets
        // only the newly chosen tab switch the view; without it the old tab would call selectTab
        // as well. i is captured by value because the loop variable is gone by the time of a
        // click.
        tab.onClick = [this, i] { if (tabButtons[i].getToggleState()) selectTab (i + 1); };
        addAndMakeVisible (tab);
    }
}

void SweepPanel::buildViews()
{
    lanes = std::make_unique<IRLanes>();
    lanes->onViewChanged = [this] (bool) { refreshChannelViews(); };
    addAndMakeVisible (*lanes);

    carPlan = std::make_unique<CarPlanView>();
    carPlan->onSpeakerClicked = [this] (const juce::String& id) { speakerClicked (id); };
    addAndMakeVisible (*carPlan);

    cards = std::make_unique<ChannelCards>();
    cards->onCardClicked = [this] (const juce::String& id) { cardClicked (id); };
    cards->onCardMenu = [this] (const juce::String& id) { showCardMenu (id); };
    // False leaves ownership with the cards pointer; with true the viewport would delete the
    // component a second time.
    cardViewport.setViewedComponent (cards.get(), false);
    // The arguments are vertical, then horizontal: the cards scroll sideways only.
    cardViewport.setScrollBarsShown (false, true);
    cardViewport.setScrollBarThickness (6);
    addAndMakeVisible (cardViewport);

    snrGauge.setTitle (u8 ("신호 대 소음"));
    clarityGauge.setTitle (u8 ("피크 선명도 (극성 판정)"));
    addAndMakeVisible (snrGauge);
    addAndMakeVisible (clarityGauge);

    dspCard = std::make_unique<DspValuesCard>();
    // addChildComponent, here and below, adds a widget without showing it. It is used for what
    // belongs to another tab or to a state not reached yet, while addAndMakeVisible is for what
    // shows from the start.
    addChildComponent (*dspCard);

    sequenceButton.setButtonText (sequenceButtonText);
    sequenceButton.setTooltip (u8 ("켜 둔 채널을 순서대로 모두 측정합니다. 출력 번호를 지정한 채널(카드 오른쪽 클릭)은 자동으로 넘어가고, "
                                   "지정하지 않은 채널은 DSP에서 그 채널만 켤 수 있도록 매번 잠깐 멈춥니다."));
    styleAccentButton (sequenceButton);
    sequenceButton.onClick = [this] { sequenceButtonClicked(); };
    addAndMakeVisible (sequenceButton);

    stopButton.setButtonText (u8 ("중지"));
    stopButton.onClick = [this] { stopButtonClicked(); };
    addChildComponent (stopButton);

    SweepTableModel::setUpTable (table);
    table.setModel (&tableModel);
    addChildComponent (table);

    referenceCombo.addItem (DelayTableAnalysis::automaticText(), DelayTableAnalysis::automaticItemId);
    referenceCombo.setSelectedId (DelayTableAnalysis::automaticItemId, juce::dontSendNotification);
    referenceCombo.onChange = [this]
    {
        // The combo yields only an item id; referenceIds is what links it back to a channel, so
        // the list and the items have to be changed together.
        referenceChannel = DelayTableAnalysis::referenceForItem (referenceCombo.getSelectedId(), referenceIds);
        refreshDelayTable();
    };
    addChildComponent (referenceCombo);

    instructionLabel.setColour (juce::Label::textColourId, Palette::warning);
    instructionLabel.setJustificationType (juce::Justification::topLeft);
    addChildComponent (instructionLabel);

    impulseChart = std::make_unique<SweepChart>();
    magnitudeChart = std::make_unique<SweepChart>();
    phaseChart = std::make_unique<SweepChart>();
    // The modes are set while the charts are still empty. A chart prepares its curves for its
    // mode, so a later change would make it work through every trace again.
    impulseChart->setMode (SweepChart::Impulse);
    magnitudeChart->setMode (SweepChart::Frequency);
    phaseChart->setMode (SweepChart::Phase);

    for (auto* chart : { impulseChart.get(), magnitudeChart.get(), phaseChart.get() })
        addChildComponent (*chart);

    // Ids count from 1 in the order of the texts, which must match sweepLengthsMs: item 2,
    // selected below, is 1000 ms. The selection is silent and does not write sweepLengthMs, so
    // that field's initial value has to agree with it.
    lengthCombo.addItemList ({ u8 ("0.5초"), u8 ("1초"), u8 ("2초"), u8 ("4초") }, 1);
    lengthCombo.setSelectedId (2, juce::dontSendNotification);
    lengthCombo.onChange = [this] { sweepLengthMs = choiceOf (sweepLengthsMs, lengthCombo.getSelectedId(), 1000); };
    addAndMakeVisible (lengthCombo);

    averagingCombo.addItemList ({ u8 ("평균 1회"), u8 ("평균 2회"), u8 ("평균 4회") }, 1);
    averagingCombo.setSelectedId (1, juce::dontSendNotification);
    averagingCombo.setTooltip (u8 ("같은 채널을 여러 번 재서 평균합니다. 두 배마다 SNR이 3 dB 좋아집니다 — 차 안이 시끄러울 때 쓰세요."));
    averagingCombo.onChange = [this] { averagingPasses = choiceOf (averagingChoices, averagingCombo.getSelectedId(), 1); };
    addAndMakeVisible (averagingCombo);

    phaseModeCombo.addItem (u8 ("위상: 도달시간 제거"), SweepViewData::phaseWithoutArrival);
    phaseModeCombo.addItem (u8 ("위상: 원본"), SweepViewData::phaseAsMeasured);
    phaseModeCombo.setSelectedId (SweepViewData::phaseWithoutArrival, juce::dontSendNotification);
    phaseModeCombo.setTooltip (u8 ("도달시간 제거: 유닛이 멀리 있어서 생기는 위상 회전을 빼고, 그 유닛 자체의 위상만 봅니다.\n"
                                   "원본: 잰 그대로. 지연이 있으면 1/지연 Hz마다 한 바퀴씩 돌기 때문에 고역으로 갈수록 촘촘해집니다."));
    // The curves are reworked with the new option before the charts are refilled; in the other
    // order the charts would be given the previous phase curves.
    phaseModeCombo.onChange = [this] { applyDisplayOptionsToAll(); refreshCharts(); };
    addChildComponent (phaseModeCombo);

    offerDeviceOutputs();
    outputCombo.setTooltip (outputChoiceTooltip());
    // Output n has item id n + 1 and the zero-based channel n - 1, hence the 2 taken off: output 3
    // is item 4 and becomes channel 2. All outputs together are -1.
    outputCombo.onChange = [this]
    {
        outputChoiceId = outputCombo.getSelectedId();
        outputChannel = outputChoiceId > allOutputsItem ? outputChoiceId - 2 : -1;
    };
    addAndMakeVisible (outputCombo);

    // The order must match smoothingChoices. Item 3 is 1/6 octave, the same value onChange falls
    // back to, and the last item maps to 0, meaning no smoothing.
    smoothingCombo.addItemList ({ "1/48 oct", "1/12 oct", "1/6 oct", "1/3 oct", "1/1 oct", u8 ("없음") }, 1);
    smoothingCombo.setSelectedId (3, juce::dontSendNotification);
    smoothingCombo.onChange = [this]
    {
        smoothingOctaves = choiceOf (smoothingChoices, smoothingCombo.getSelectedId(), 1.0f / 6.0f);
        applyDisplayOptionsToAll();
        refreshCharts();
    };
    addAndMakeVisible (smoothingCombo);

    resetButton.setButtonText (u8 ("초기화"));
    resetButton.onClick = [this] { resetButtonClicked(); };
    addAndMakeVisible (resetButton);

    styleLabel (hintLabel, Palette::labelText, 13.0f);
    addAndMakeVisible (hintLabel);
    styleLabel (statusLabel, Palette::hintText, 12.0f);
    addAndMakeVisible (statusLabel);

    offsetSlider.setSliderStyle (juce::Slider::LinearHorizontal);
    offsetSlider.setTextBoxStyle (juce::Slider::TextBoxLeft, false, 60, 20);
    // The slider snaps to its 0.1 ms step and its limits, so an offset set from code is rounded as
    // well: 12.34 becomes 12.3.
    offsetSlider.setRange (-2000.0, 2000.0, 0.1);
    offsetSlider.setValue (0.0, juce::dontSendNotification);
    // The lanes show arrivals less the offset too; without their own refresh they would keep the
    // old offset until the next result.
    offsetSlider.onValueChange = [this]
    {
        refreshCharts();
        refreshChannelViews();
    };
    addChildComponent (offsetSlider);

    styleLabel (offsetLabel, Palette::hintText, 13.0f);
    offsetLabel.setText (u8 ("기준 오프셋:"), juce::dontSendNotification);
    addChildComponent (offsetLabel);

    autoButton.setButtonText (u8 ("자동"));
    autoButton.onClick = [this] { autoOffsetClicked(); };
    zeroButton.setButtonText ("0");
    zeroButton.onClick = [this] { zeroOffsetClicked(); };
    showAllButton.setButtonText (u8 ("모두 표시"));
    showAllButton.onClick = [this] { showAll (true); };
    hideAllButton.setButtonText (u8 ("모두 숨김"));
    hideAllButton.onClick = [this] { showAll (false); };

    for (auto* button : { &autoButton, &zeroButton, &showAllButton, &hideAllButton })
        addChildComponent (*button);
}

//==================================================================================================
// The user's actions

void SweepPanel::sequenceButtonClicked()
{
    // One button with three meanings: go on after a pause, stop, or start. The pause is tested
    // first because a paused sequence may still count as running, and the isIdle branch would then
    // stop it instead of resuming it.
    if (sequencePaused)
    {
        sequencePaused = false;
        sequenceStep (true);
    }
    else if (! isIdle())
    {
        stopButtonClicked();
    }
    else
    {
        startSequence();
    }
}

// The sequence is stopped before the measurement, the same order as in deactivate and the
// destructor.
void SweepPanel::stopButtonClicked()
{
    stopSequence();
    stopMeasurement();
    refreshChannelViews();
}

void SweepPanel::loopbackButtonClicked()
{
    if (! isIdle())
        return;

    // Read from the combo again because outputChannel may lag behind it: offerDeviceOutputs
    // changes the selection during a measurement but leaves outputChannel alone.
    const auto choice = outputCombo.getSelectedId();
    outputChannel = choice > allOutputsItem ? choice - 2 : -1;
    startMeasurement (loopbackChannel);
}

void SweepPanel::resetButtonClicked()
{
    if (! isIdle())
        return;

    qualityChannel = {};
    clearResults();
    dspCard->setShown (false);
    // Laid out after the card is hidden, so that the layout sees its new state.
    resized();
    lanes->setAfterDelay (false);

    for (auto* chart : { impulseChart.get(), magnitudeChart.get(), phaseChart.get() })
        chart->clearTraces();

    refreshDelayTable();
    refreshChannelViews();
}

// The slider itself holds the offset; there is no separate copy here to keep in step.
float SweepPanel::referenceOffsetMs() const
{
    return static_cast<float> (offsetSlider.getValue());
}

void SweepPanel::setOffset (double ms)
{
    // The slider takes the value at once but calls onValueChange later. The charts can therefore
    // be refreshed right below with the new offset, while the lanes follow with the callback.
    offsetSlider.setValue (ms, juce::sendNotificationAsync);
    refreshCharts();
}

void SweepPanel::autoOffsetClicked()
{
    const auto results = shownResults();

    if (results.empty())
        return;

    auto earliest = results.front().record.delayMs;

    for (const auto& result : results)
        earliest = std::min (earliest, result.record.delayMs);

    setOffset (static_cast<double> (earliest));
}

void SweepPanel::zeroOffsetClicked()
{
    setOffset (0.0);
}

// Records the choice for each result and also switches the existing traces directly, so no curve
// has to be handed to the charts again. A chart without a trace for an id ignores the call.
void SweepPanel::showAll (bool visible)
{
    for (const auto& result : shownResults())
    {
        setTraceShown (result.id, visible);
        setTraceVisibleEverywhere (result.id, visible);
    }

    refreshChannelViews();
}

void SweepPanel::setTraceVisibleEverywhere (const juce::String& channelId, bool visible)
{
    for (auto* chart : { impulseChart.get(), magnitudeChart.get(), phaseChart.get() })
        chart->setTraceVisible (channelId, visible);
}

// A speaker that already has a result first brings that result to the gauges, then is measured
// again. A click on a card starts the measurement without that step.
void SweepPanel::speakerClicked (const juce::String& channelId)
{
    if (! isIdle())
        return;

    if (hasResult (channelId))
    {
        qualityChannel = channelId;
        updateQualityGauges();
        repaint();
    }

    measureChannel (channelId);
}

void SweepPanel::cardClicked (const juce::String& channelId)
{
    if (isIdle())
        measureChannel (channelId);
}

//==================================================================================================
// The measurement's hooks

void SweepPanel::hintChanged()
{
    hintLabel.setText (hintText, juce::dontSendNotification);
}

void SweepPanel::loopbackLabelChanged()
{
    loopbackLabel.setText (loopbackText, juce::dontSendNotification);

    // The cards' distances hold only while the calibration applies.
    refreshChannelViews();
}

void SweepPanel::measurementStarted (const juce::String& channelId)
{
    // With an empty id no speaker, card or lane is marked, but the ticker still starts.
    if (channelId.isNotEmpty())
    {
        carPlan->setMeasuring (channelId);
        cards->setMeasuring (channelId);
        lanes->setProgress (channelId, 0.0f, {});
    }

    progressTicker.start();
}

// Takes back the marks set by measurementStarted; an empty id stands for no channel.
void SweepPanel::clearMeasuringMarks()
{
    carPlan->setMeasuring ({});
    cards->setMeasuring ({});
    lanes->setProgress ({}, 0.0f, {});
}

void SweepPanel::sequenceButtonChanged()
{
    sequenceButton.setButtonText (sequenceButtonText);

    if (sequenceButtonStyle == ButtonStyle::danger)
        styleDangerButton (sequenceButton);
    else
        styleAccentButton (sequenceButton);
}

void SweepPanel::stopButtonChanged()
{
    stopButton.setVisible (stopButtonShown);
}

void SweepPanel::layOutAgain()
{
    resized();
    repaint();
}

void SweepPanel::showDspValues (bool shown)
{
    dspCard->setShown (shown);
    resized();

    // The card belongs to the first tab; it keeps its state on the others and shows on return.
    if (activeTab != 1)
        dspCard->setVisible (false);
}

void SweepPanel::showLanesAfterDelay (bool afterDelay)
{
    lanes->setAfterDelay (afterDelay);
}

void SweepPanel::updateQualityGauges()
{
    const auto readings = qualityReadings();

    const auto show = [] (QualityGauge& gauge, const SweepTexts::GaugeReading& reading)
    {
        // A reading that is not to be shown clears its gauge, so the value of an earlier channel
        // does not linger.
        if (reading.shown)
            gauge.setValue (reading.fraction, reading.text, Palette::colourOf (reading.tone));
        else
            gauge.clear();
    };

    show (snrGauge, readings.snr);
    show (clarityGauge, readings.clarity);
}

//==================================================================================================
// Timer and progress

int SweepPanel::deviceOutputCount() const
{
    auto* device = deviceEngine.getDeviceManager().getCurrentAudioDevice();
    // Counts the outputs ticked in the device, not the highest one: with 1, 2 and 5 ticked the
    // count is 3, given that numOutputItems allows it. Without an open device it is 0, which
    // leaves only the item for all outputs.
    return device != nullptr ? std::clamp (device->getActiveOutputChannels().countNumberOfSetBits(), 0, numOutputItems) : 0;
}

void SweepPanel::offerDeviceOutputs()
{
    const int count = deviceOutputCount();
    // Called on every timer tick, so the list is rebuilt only when the count differs; otherwise it
    // would be cleared and refilled twice a second, even under the user's hand.
    if (count == offeredOutputs)
        return;

    offeredOutputs = count;
    // On the first call the combo is still empty and has no selection to keep.
    const int chosen = outputCombo.getNumItems() > 0 ? outputCombo.getSelectedId() : allOutputsItem;
    outputCombo.clear (juce::dontSendNotification);
    outputCombo.addItem (u8 ("출력: 전체"), allOutputsItem);
    for (int i = 1; i <= count; ++i)
        outputCombo.addItem (u8 ("출력 ") + juce::String (i), i + 1);

    // The item id less 1 is the output's number. If the count falls from 8 to 2, item 3 (output 2)
    // stays selected, while item 4 (output 3) falls back to all outputs.
    const int stays = chosen > allOutputsItem && chosen - 1 <= count ? chosen : allOutputsItem;
    outputCombo.setSelectedId (stays, juce::dontSendNotification);
    // The silent selection above does not run onChange, so its two fields are set by hand.
    // outputChannel waits while a measurement or sequence is under way, so that its output does
    // not change midway.
    outputChoiceId = stays;
    if (isIdle())
        outputChannel = stays > allOutputsItem ? stays - 2 : -1;
}

void SweepPanel::timerCallback()
{
    // The device can change under the screen (another device, fewer outputs ticked).
    offerDeviceOutputs();

    // A finished pass leaves nothing behind: the hint line carries its result.
    if (! isMeasuring())
    {
        statusLabel.setText ({}, juce::dontSendNotification);
        return;
    }

    if (currentChannel == loopbackChannel)
        statusLabel.setText (u8 ("루프백 보정 중 (출력을 입력에 직접 연결)"), juce::dontSendNotification);
    else
        statusLabel.setText (SweepTexts::measuring (displayNameOf (currentChannel), false), juce::dontSendNotification);
}

juce::String SweepPanel::progressText (const juce::String& name, float progress)
{
    juce::String frequency;

    // Written as a negation so that a NaN lands here too, along with zero and negative values.
    if (! (progress > 0.0f))
    {
        frequency = u8 ("준비");
    }
    else
    {
        // Progress is mapped to a logarithmic sweep from 20 Hz over a factor of 1000: 0.5 gives
        // about 632 Hz and 1 gives 20 kHz. The cap keeps a slight overshoot from showing more than
        // that.
        const auto hz = 20.0 * std::pow (1000.0, static_cast<double> (std::min (progress, 1.0f)));
        frequency = LevelText::hertz (hz);
    }

    return name + u8 (" 스윕 ") + frequency;
}

// The result tells progressTicker whether there is still something to follow; measurementStarted
// starts it again for the next measurement.
bool SweepPanel::progressStep()
{
    if (! isMeasuring())
        return false;

    // The loopback pass has no lane or card to update, but the ticker keeps going until the
    // measurement ends.
    if (currentChannel == loopbackChannel)
        return true;

    const auto progress = measurementProgress();
    lanes->setProgress (currentChannel, progress, progressText (displayNameOf (currentChannel), progress));
    cards->setProgress (progress);
    return true;
}
