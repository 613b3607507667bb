#pragma once

#include "shell/Motion.h"
#include "shell/PanelActivity.h"
#include "shell/QualityGauge.h"
#include "timealign/CarPlanView.h"
#include "timealign/ChannelCards.h"
#include "timealign/DspValuesCard.h"
#include "timealign/IRLanes.h"
#include "timealign/SweepChart.h"
#include "timealign/SweepTableModel.h"
#include "timealign/SweepViewData.h"
#include "timealign/sweep/SweepSequenceProcessing.h"

#include <juce_gui_basics/juce_gui_basics.h>
#include <juce_gui_extra/juce_gui_extra.h>

#include <memory>

// The "sweep" screen: every channel of the car measured by log sweep, one at a time or all in a
// row, with the arrival times, polarities and signal-to-noise ratios that come back, and the
// delays and polarities to enter into the car's DSP.
//
// The measurement itself (passes, averaging, loopback calibration, the sequence over channels) is
// the class chain this screen derives from (timealign/sweep/); what the views show is made by
// SweepViewData and DelayTableAnalysis. This class owns the controls and the widgets, lays them out, wires
// the user's actions to the measurement and hands the views their data when the measurement's hooks
// say something changed.
//
// Message thread only; the sweep's device callback lives in the measurement's recorder.
class SweepPanel : public juce::Component,
                   public SweepSequenceProcessing,
                   public PanelActivity,
                   private juce::Timer
{
public:
    // The engine and the model must outlive the screen. The results and the enabled channels are
    // the model's; the screen shows what it holds from the start.
    SweepPanel (AudioEngine& engine, SessionModel& model);

    // Stops the measurement first, which also takes its callback off the device.
    ~SweepPanel() override;

    // Leaving the screen: the sequence stops, then the pass.
    void deactivate() override;

    //==============================================================================================
    // The tabs: 1 "채널별", 2 "임펄스", 3 "주파수·위상", 4 "표".
    void selectTab (int tab);
    int getActiveTab() const noexcept { return activeTab; }

    // The channel combo of other screens; this one lists channels in its cards, so there is
    // nothing to rebuild.
    void rebuildChannelChooser() {}

    // The view records rebuilt from the results (lanes, car plan, cards, DSP values), then the
    // gauges and the layout.
    void refreshChannelViews() override;

    // Every result's curves, on the three charts.
    void refreshCharts() override;

    // Hands the curves to the three charts.
    void showChartCurves (SweepViewData::ChartCurves curves);

    // The "표" tab: table rows, reference combo and instruction text.
    void refreshDelayTable() override;

    // The display options applied to every result.
    void applyDisplayOptionsToAll();

    // The card menu of a channel, at the mouse position. Asynchronous; a choice that arrives after
    // the screen is gone does nothing.
    void showCardMenu (const juce::String& channelId);

    // What a card-menu item does (the menu's callback); public so that tests choose items.
    enum MenuItem
    {
        measureItem = 1,
        toggleVisibleItem = 2,
        colourItem = 3,
        followOutputChoiceItem = 100,
        firstOutputItem = 101           // 101..108: "Out 1".."Out 8", as many as the device has
    };

    void cardMenuChosen (const juce::String& channelId, int itemId);

    // The colour call-out's selector reports to this.
    void colourChosen (juce::Colour colour);

    // The width of the display smoothing, in octaves (0 for none).
    float smoothingOctaves = 1.0f / 6.0f;

    // The offset slider's value, ms.
    float referenceOffsetMs() const;

    // The channel the colour selector edits (the last one after it closed).
    juce::String colourEditChannel;

    // The channel the "표" tab measures against; empty for the earliest.
    juce::String referenceChannel;
    std::vector<juce::String> referenceIds;

    //==============================================================================================
    // Geometry, as resized lays it out for a size.
    struct Layout
    {
        juce::Rectangle<int> sequenceButton, stopButton, loopbackButton;
        juce::Rectangle<int> lengthCombo, averagingCombo, outputCombo, smoothingCombo;
        juce::Rectangle<int> tabs[4], resetButton;
        juce::Rectangle<int> hintLabel, loopbackLabel, statusLabel;
        juce::Rectangle<int> middleBand, mainArea, views, carPlan, gaugeArea, snrGauge, clarityGauge;
        juce::Rectangle<int> cardStrip;
        juce::Rectangle<int> phaseCombo, magnitudeChart, phaseChart;
        juce::Rectangle<int> offsetLabel, offsetSlider, autoButton, zeroButton, referenceCombo;
        juce::Rectangle<int> showAllButton, hideAllButton, table, instructionLabel;
        juce::Rectangle<int> dspCard;
        // Where the lanes leave the card no room (the smallest window), it takes the place of the
        // car plan and the gauges instead, which step aside while it shows.
        bool dspCardInColumn = false;
    };

    static Layout computeLayout (int width, int height, bool stopButtonShown, int dspCardHeight);

    // The sweep progress text: "<name> 스윕 준비", then "… 스윕 20 Hz" up to "… 스윕 20 kHz".
    static juce::String progressText (const juce::String& name, float progress);

    // One frame of the sweep progress; false once no pass runs.
    bool progressStep();

    void paint (juce::Graphics&) override;
    void resized() override;

    //==============================================================================================
    // The controls and views are public so that the main component's captures and the tests reach
    // them as the user does. Declared in the order they are built.
    juce::TextButton loopbackButton;
    juce::Label loopbackLabel;
    juce::TextButton tabButtons[4];
    std::unique_ptr<IRLanes> lanes;
    std::unique_ptr<CarPlanView> carPlan;
    std::unique_ptr<ChannelCards> cards;
    juce::Viewport cardViewport;
    QualityGauge snrGauge, clarityGauge;
    std::unique_ptr<DspValuesCard> dspCard;
    Motion::Ticker progressTicker;
    juce::TextButton sequenceButton, stopButton;
    SweepTableModel tableModel;
    juce::TableListBox table;
    juce::ComboBox referenceCombo;
    juce::Label instructionLabel;
    std::unique_ptr<SweepChart> impulseChart, magnitudeChart, phaseChart;
    juce::ComboBox lengthCombo, averagingCombo, phaseModeCombo, outputCombo, smoothingCombo;
    juce::TextButton resetButton;
    juce::Label hintLabel, statusLabel;
    juce::Slider offsetSlider;
    juce::Label offsetLabel;
    juce::TextButton autoButton, zeroButton, showAllButton, hideAllButton;

    //==============================================================================================
    // The user's actions, as the controls call them.
    void sequenceButtonClicked();
    void stopButtonClicked();
    void loopbackButtonClicked();
    void resetButtonClicked();
    void autoOffsetClicked();
    void zeroOffsetClicked();

    // The outputs the running device has (none without one, at most numOutputItems): the output
    // combo and the card menu offer these only. The combo is filled again when the count changes;
    // a choice beyond the new count falls back to every output.
    int deviceOutputCount() const;
    void offerDeviceOutputs();
    AudioEngine& deviceEngine;
    int offeredOutputs = -1;
    void showAll (bool visible);
    void speakerClicked (const juce::String& channelId);
    void cardClicked (const juce::String& channelId);

    // No pass, averaging series or sequence runs.
    bool isIdle() const noexcept;

private:
    // The measurement's hooks.
    DisplayOptions displayOptions() const override;
    ChartWork chartWork() override;
    void hintChanged() override;
    void loopbackLabelChanged() override;
    void measurementStarted (const juce::String& channelId) override;
    void clearMeasuringMarks() override;
    void sequenceButtonChanged() override;
    void stopButtonChanged() override;
    void layOutAgain() override;
    void showDspValues (bool shown) override;
    // Whether the values card holds the right column now, the car plan and the gauges hidden.
    bool columnGivenToDspCard (const Layout&) const;
    void showLanesAfterDelay (bool afterDelay) override;

    void timerCallback() override;

    void buildControls();
    void buildViews();
    void updateQualityGauges();
    void setTraceVisibleEverywhere (const juce::String& channelId, bool visible);
    void setOffset (double ms);

    // Colour changes come from the selector in the call-out; a listener of its own keeps them apart
    // from the device notifications the measurement listens to.
    struct ColourListener : juce::ChangeListener
    {
        explicit ColourListener (SweepPanel& p) : panel (p) {}
        void changeListenerCallback (juce::ChangeBroadcaster* source) override;
        SweepPanel& panel;
    };

    ColourListener colourListener { *this };

    // The open selector, owned by its call-out box; cut loose when the screen goes first.
    juce::Component::SafePointer<juce::ColourSelector> colourSelector;
    void closeColourSelector();

    int activeTab = 1;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SweepPanel)
};
