/*
 * Runs the spectrum analyser screen: it wires the controls to RtaProcessing, drives the analysis
 * from a timer while a measurement runs, and hands the results to charts, gauges and labels
 * through hooks. Starting checks the device, then starts the processing, then the timer. One flag
 * chooses between the RTA view and the transfer function view, and changing it ends a run and
 * clears the results. A target set here goes to the SessionModel and comes back through a
 * subscription. The last functions turn the processing's fields into texts for the result card and
 * change no state.
 */
#include "analysis/RTAPanel.h"

#include "core/DeviceCheck.h"
#include "core/LevelText.h"
#include "core/Utf8.h"
#include "shell/Palette.h"

#include <cmath>

namespace
{
    // ARGB as juce::Colour reads it: the alpha byte 0x2e is about 18 %, so a lit button is tinted,
    // not covered.
    constexpr juce::uint32 toggledFill = 0x2e4fd1ff;

    juce::String fixed (double value, int decimals)
    {
        return LevelText::fixed (value, decimals, LevelText::NegativeZero::keepMinus);
    }

    // The look of the peak-hold and target buttons: lit while their flag is on.
    void styleFlagButton (juce::TextButton& button)
    {
        button.setColour (juce::TextButton::buttonOnColourId, juce::Colour (toggledFill));
        button.setColour (juce::TextButton::textColourOnId, Palette::highlight);
    }

    void styleLabel (juce::Label& label, const juce::String& text, juce::Colour colour)
    {
        label.setText (text, juce::dontSendNotification);
        label.setColour (juce::Label::textColourId, colour);
    }
}

RTAPanel::RTAPanel (AudioEngine& engineToUse, SessionModel& modelToUse, MicCalibration& correctionToUse)
    : RtaProcessing (engineToUse, correctionToUse), model (modelToUse)
{
    // While no target was applied, the curve the target screen shows is lent from the model.
    getTargetCurve = [this] (std::vector<float>& freqs, std::vector<float>& db)
    {
        // Both vectors are overwritten even when the model has no curve; the return value tells
        // the caller whether they hold one. This is the model's target, not the applied one, which
        // followAppliedTarget handles.
        freqs = model.getTarget().freqs;
        db = model.getTarget().db;
        return ! freqs.empty();
    };

    snrGauge.setTitle (u8 ("신호 대 소음"));
    inputGauge.setTitle (u8 ("입력 레벨 dBFS"));
    deviationGauge.setTitle (u8 ("목표 편차 dB"));

    guideButton.setColour (juce::TextButton::buttonColourId, Palette::accent);
    guideButton.setColour (juce::TextButton::textColourOffId, Palette::brightText);
    guideButton.onClick = [this]
    {
        // Both are checked because the owner may not have set onNavigate, and a refused start
        // empties the link.
        if (onNavigate && guideLink.isNotEmpty())
            onNavigate (guideLink);
    };

    styleLabel (snrCaption, u8 ("신호 대 소음 = 지금 입력 \xe2\x88\x92 이번 측정의 가장 조용한 순간"), Palette::hintText);
    snrCaption.setFont (juce::Font (12.0f));
    snrCaption.setJustificationType (juce::Justification::centred);
    snrCaption.setMinimumHorizontalScale (0.7f);

    modeBox.addItem ("RTA", 1);
    modeBox.addItem (u8 ("전달함수"), 2);
    // Id 2 is the transfer function, which modeChanged tests for. The choice is silent, as the
    // members are built for RTA mode anyway.
    modeBox.setSelectedId (1, juce::dontSendNotification);
    modeBox.onChange = [this] { modeChanged(); };

    startButton.setButtonText (u8 ("측정 시작"));
    styleToggleButton (startButton);
    startButton.onClick = [this]
    {
        // The processing's running flag decides, not the button's state; start and deactivate then
        // set the button to match.
        if (running)
            deactivate();
        else
            start();
    };

    smoothingSelector.setOptions ({ "1/3", "1/6", "1/12", "1/24", "FFT" });
    // Selects "1/6" before onChange is attached, so setSmoothingChoice is not called. The
    // processing has to start with the same choice; the averaging selector below works the same
    // way.
    smoothingSelector.setSelectedIndex (1, false);
    smoothingSelector.onChange = [this] (int index) { setSmoothingChoice (index); };

    averagingSelector.setOptions ({ u8 ("빠름"), u8 ("5초"), u8 ("누적") });
    averagingSelector.setSelectedIndex (0, false);
    averagingSelector.onChange = [this] (int index) { setAveragingChoice (index); };

    // The order is tied to two other places: rangeForId holds the same limits by id, and
    // calibrationFollowUp relies on ids 1 to 5 being dBFS and 6 to 8 dB SPL.
    const char* ranges[] = { "-90 ~ +15 dB", "-60 ~ +10 dB", "-80 ~ +10 dB", "-40 ~ +10 dB",
                             "-120 ~ +15 dB", "0 ~ 110 dBSPL", "20 ~ 100 dBSPL", "30 ~ 90 dBSPL" };
    for (int i = 0; i < 8; ++i)
        rangeBox.addItem (ranges[i], i + 1);
    rangeBox.setSelectedId (1, juce::dontSendNotification);
    rangeBox.onChange = [this] { applyRange(); };

    peakHoldButton.setButtonText (u8 ("피크 홀드"));
    styleFlagButton (peakHoldButton);
    peakHoldButton.onClick = [this]
    {
        // The member is the state and the button only shows it. Both charts are told, so the
        // setting holds when the mode changes.
        peakHold = ! peakHold;
        peakHoldButton.setToggleState (peakHold, juce::dontSendNotification);
        transferChart.setPeakHold (peakHold);
        chart.setPeakHold (peakHold);
    };

    targetButton.setButtonText (u8 ("목표 곡선"));
    styleFlagButton (targetButton);
    targetButton.setToggleState (targetShown, juce::dontSendNotification);
    targetButton.onClick = [this]
    {
        // Only hides or shows the curve in the chart; the target itself and the deviation worked
        // out from it are not touched.
        targetShown = ! targetShown;
        targetButton.setToggleState (targetShown, juce::dontSendNotification);
        chart.setTargetVisible (targetShown);
    };

    snapshotAButton.setButtonText (u8 ("스냅샷 A"));
    snapshotBButton.setButtonText (u8 ("스냅샷 B"));
    snapshotAButton.onClick = [this] { takeSnapshot (0); };
    snapshotBButton.onClick = [this] { takeSnapshot (1); };

    resetViewButton.setButtonText (u8 ("초기화"));
    // Undoes zooming without changing a setting: the frequency axis returns to 20 Hz to 20 kHz,
    // and applyRange brings back the level range still selected in the box.
    resetViewButton.onClick = [this]
    {
        chart.resetView();
        transferChart.setFreqRange (20.0f, 20000.0f);
        applyRange();
    };

    clearPeakButton.setButtonText (u8 ("피크 지우기"));
    clearPeakButton.onClick = [this]
    {
        transferChart.resetPeakHold();
        chart.clearPeakHold();
    };

    referenceSlider.setSliderStyle (juce::Slider::LinearHorizontal);
    referenceSlider.setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
    // Half-dB steps, which the one decimal in the label shows exactly. Moving the slider changes
    // only the label; the value is read when the calibrate button is pressed.
    referenceSlider.setRange (50.0, 110.0, 0.5);
    referenceSlider.setValue (94.0, juce::dontSendNotification);
    referenceSlider.onValueChange = [this]
    {
        referenceLabel.setText (u8 ("기준 SPL ") + fixed (referenceSlider.getValue(), 1) + " dB", juce::dontSendNotification);
    };

    // Written out because the slider was set silently, so its handler has not run; it must agree
    // with the 94.0 above.
    styleLabel (referenceLabel, u8 ("기준 SPL 94.0 dB"), Palette::labelText);
    styleLabel (calibrationLabel, calibrationLabelText, Palette::colourOf (calibrationLabelTone));

    calibrateButton.setButtonText (calibrateButtonText);
    calibrateButton.onClick = [this] { calibrateClicked(); };

    ncBox.addItem (u8 ("NC: 끔"), 1);
    // Id 1 is "off", so curve i gets id i + 2: the first curve is 2.
    for (size_t i = 0; i < ncCurves.size(); ++i)
        ncBox.addItem ("NC-" + juce::String (ncCurves[i].rating), static_cast<int> (i) + 2);
    ncBox.setSelectedId (1, juce::dontSendNotification);
    ncBox.onChange = [this]
    {
        // ncBoxId is the copy the processing reads. Switching off clears the bands at once, as
        // there is no need to wait for new data; with a curve chosen, they arrive through
        // octaveBandsChanged.
        ncBoxId = ncBox.getSelectedId();
        if (ncBoxId == 1)
            chart.setOctaveBands ({}, {});
    };

    styleLabel (ncLabel, ncLabelText, Palette::labelText);

    // Starting values until data arrives: transferMagnitudeChanged replaces the sample rate with
    // the real one. The level range is that of item 1, selected above.
    transferChart.setBinCount (16384);
    transferChart.setSampleRate (48000.0);
    transferChart.setDbRange (-90.0f, 15.0f);
    // Added hidden, because the screen opens in RTA mode; showModeMembers shows them when the mode
    // changes.
    addChildComponent (transferChart);
    addChildComponent (phaseStrip);

    chart.setRange (-90.0f, 15.0f);
    chart.setMessage (u8 ("측정 시작을 누르면 마이크가 듣는 스펙트럼이 여기에 나타납니다"));
    strip.clear();

    for (auto* c : std::initializer_list<juce::Component*> {
             &snrGauge, &inputGauge, &deviationGauge, &snrCaption, &modeBox, &startButton, &smoothingSelector,
             &averagingSelector, &rangeBox, &peakHoldButton, &targetButton, &snapshotAButton, &snapshotBButton,
             &resetViewButton, &clearPeakButton, &referenceSlider, &referenceLabel, &calibrationLabel,
             &calibrateButton, &ncBox, &ncLabel, &chart, &strip })
        addAndMakeVisible (c);

    addChildComponent (guideButton);

    // A target applied before the screen was made counts as well.
    if (! model.getAppliedTarget().isEmpty())
        followAppliedTarget();
    // The callback captures this, so the subscription is kept in a member and must not outlive the
    // panel.
    targetSubscription = model.subscribe ({ SessionModel::Part::appliedTarget }, [this] (SessionModel::Part) { followAppliedTarget(); });

    updateGuide();
}

RTAPanel::~RTAPanel()
{
    // Ends the timer and the measurement while the widgets that the hooks write to still exist.
    deactivate();
}

//==================================================================================================
void RTAPanel::start()
{
    if (const auto why = DeviceCheck::refusal (engine); why.isNotEmpty())
    {
        // The card's next step is the one that matters now; the next guide update replaces it.
        guideText = why;
        guideLink = {};
        guideChanged();
        startButton.setToggleState (false, juce::dontSendNotification);
        return;
    }

    // The processing must be running before the timer starts, since each tick goes straight to
    // analysisTick.
    startRunning();
    startButton.setButtonText (u8 ("측정 중지"));
    startButton.setToggleState (true, juce::dontSendNotification);
    startTimer (tickMs);
}

// Returns at once when nothing runs, so the destructor and a mode change can call it without
// knowing the state.
void RTAPanel::deactivate()
{
    if (! running)
        return;

    // The timer goes first, so that no tick reaches the processing once it has stopped.
    stopTimer();
    stopRunning();
    startButton.setButtonText (u8 ("측정 시작"));
    startButton.setToggleState (false, juce::dontSendNotification);
}

// Sets nothing in the processing directly. The model stores the target and its notification brings
// it to followAppliedTarget, so a target applied here takes the same way as one applied elsewhere.
void RTAPanel::setTargetCurve (const std::vector<float>& frequencies, const std::vector<float>& levelsDb)
{
    model.setAppliedTarget ({ frequencies, levelsDb });
}

void RTAPanel::followAppliedTarget()
{
    const auto& target = model.getAppliedTarget();
    // The qualified name is essential: plain setTargetCurve would be this class's own and would
    // hand the target back to the model instead of to the processing.
    RtaProcessing::setTargetCurve (target.freqs, target.db);
}

void RTAPanel::timerCallback()
{
    analysisTick();
}

// Acts only when the screen appears; hiding it does not stop a measurement here. The target is
// fetched before the guide is updated, so that the guide can take it into account.
void RTAPanel::visibilityChanged()
{
    if (! isVisible())
        return;

    fetchTargetIfMissing();
    updateGuide();
}

// The order matters: a run is stopped while transferMode still describes it, then the flag
// changes, then old results go, and only then are visibility, layout and guide worked out from the
// new flag. The new mode does not start by itself.
void RTAPanel::modeChanged()
{
    if (running)
        deactivate();

    transferMode = modeBox.getSelectedId() == 2;
    // The result card reads the RTA's spectrum; the transfer function's are other results.
    clearResults();
    transferChart.clearAllTraces();
    phaseStrip.clear();
    showModeMembers();
    resized();
    updateGuide();
}

// The listed widgets belong to the RTA alone, and the two charts below take their place in the
// other mode. Controls not named here, such as smoothing, range and peak hold, stay visible in
// both.
void RTAPanel::showModeMembers()
{
    for (auto* c : std::initializer_list<juce::Component*> {
             &referenceSlider, &referenceLabel, &calibrateButton, &calibrationLabel, &ncBox, &ncLabel,
             &averagingSelector, &snapshotAButton, &snapshotBButton, &targetButton, &chart, &strip })
        c->setVisible (! transferMode);

    transferChart.setVisible (transferMode);
    phaseStrip.setVisible (transferMode);
}

// Id 7, for example, is index 6: 20 to 100. The clamp keeps any id inside the table, so 0 gives
// the first range and 9 the last.
std::array<float, 2> RTAPanel::rangeForId (int id) noexcept
{
    static constexpr std::array<std::array<float, 2>, 8> ranges { { { -90.0f, 15.0f }, { -60.0f, 10.0f },
        { -80.0f, 10.0f }, { -40.0f, 10.0f }, { -120.0f, 15.0f }, { 0.0f, 110.0f }, { 20.0f, 100.0f }, { 30.0f, 90.0f } } };

    return ranges[static_cast<size_t> (juce::jlimit (1, 8, id) - 1)];
}

void RTAPanel::applyRange()
{
    const int id = rangeBox.getSelectedId();
    // With nothing selected the id is 0. rangeForId would turn that into the first range, so the
    // check is what leaves the axes as they are.
    if (id < 1 || id > 8)
        return;

    const auto range = rangeForId (id);
    transferChart.setDbRange (range[0], range[1]);
    chart.setRange (range[0], range[1]);
}

//==================================================================================================
void RTAPanel::setMicCalibration (bool isCalibrated, float offsetDb)
{
    // The qualified call does the processing's part first, because the follow-up reads the
    // calibrated flag it sets. Unlike a button press, this runs the follow-up even if the flag did
    // not change.
    RtaProcessing::setMicCalibration (isCalibrated, offsetDb);
    calibrationFollowUp();
}

void RTAPanel::calibrateClicked()
{
    // A refused press (no input) only changes the label; the range and the peaks stay.
    const bool wasCalibrated = calibrated;
    // Comparing the flag before and after is how a press that took effect is told from a refused
    // one.
    calibratePressed (static_cast<float> (referenceSlider.getValue()));

    if (calibrated != wasCalibrated)
        calibrationFollowUp();
}

void RTAPanel::calibrationFollowUp()
{
    // dB SPL ranges make no sense for dBFS levels and the other way round: the range follows,
    // through the range box's own handler.
    const int id = rangeBox.getSelectedId();
    // With "-90 ~ +15 dB" selected, a calibration moves to id 7, 20 to 100 dB SPL; losing it moves
    // ids 6 to 8 back to id 1. A range already in the right unit is the user's choice and stays.
    if (calibrated && id < 6)
        rangeBox.setSelectedId (7, juce::sendNotificationSync);
    else if (! calibrated && id > 5)
        rangeBox.setSelectedId (1, juce::sendNotificationSync);

    // Held peaks belong to the old scale and, left in place, would stand above or below every new
    // trace.
    transferChart.resetPeakHold();
    chart.clearPeakHold();
}

//==================================================================================================
// The hooks: RtaProcessing's data to the widgets.

void RTAPanel::currentChanged (const std::vector<float>& display) { chart.setCurrent (display); }
void RTAPanel::spectrogramColumn (const std::vector<float>& display) { strip.pushColumn (display); }
void RTAPanel::averageChanged (const std::vector<float>& average) { chart.setAverage (average); }
// Slot 0 is snapshot A and slot 1 is B, as the two buttons pass them.
void RTAPanel::snapshotTaken (int slot, const std::vector<float>& spectrum) { chart.setSnapshot (slot, spectrum); }

void RTAPanel::octaveBandsChanged (const std::vector<float>& limits, const std::vector<float>& levels)
{
    chart.setOctaveBands (limits, levels);
}

void RTAPanel::highlightChanged (const Highlight& h)
{
    // The advice is the result card's, drawn there whole; the chart only marks the point.
    chart.setHighlight ({ h.shown, h.frequencyHz, h.levelDb, {}, Palette::colourOf (h.tone) });
}

// The two charts take the target in different forms: the transfer chart gets the points as given,
// the RTA chart the processing's targetOnGrid. That member must therefore be up to date before
// this hook is called.
void RTAPanel::targetChanged (const std::vector<float>& frequencies, const std::vector<float>& levelsDb)
{
    if (frequencies.empty())
        transferChart.clearOverlay();
    else
        transferChart.setOverlay (frequencies, levelsDb);

    chart.setTarget (targetOnGrid);
}

void RTAPanel::ncLabelChanged()
{
    ncLabel.setText (ncLabelText, juce::dontSendNotification);
}

// Texts, tone and unit are decided in the processing; they change together here so that the label
// never names another unit than the chart's axis.
void RTAPanel::calibrationChanged()
{
    calibrateButton.setButtonText (calibrateButtonText);
    styleLabel (calibrationLabel, calibrationLabelText, Palette::colourOf (calibrationLabelTone));
    chart.setUnitLabel (unitLabel);
}

// A reading that is not shown clears the gauge, so that an old value does not stay on as if it
// were current.
void RTAPanel::showReading (QualityGauge& gauge, const GaugeReading& reading)
{
    if (reading.shown)
        gauge.setValue (reading.fraction, reading.text, Palette::colourOf (reading.tone));
    else
        gauge.clear();
}

void RTAPanel::guideChanged()
{
    // The widgets have the same names as the processing's readings and hide them, hence the
    // qualified second argument.
    showReading (snrGauge, RtaProcessing::snrGauge);
    showReading (inputGauge, RtaProcessing::inputGauge);
    showReading (deviationGauge, RtaProcessing::deviationGauge);

    guideButton.setButtonText (guideButtonText);
    // The button appears only when it has somewhere to lead; with an empty link a click would do
    // nothing.
    guideButton.setVisible (guideLink.isNotEmpty());

    // The cards are areas of this panel and not components, so setting a text does not redraw
    // them; only their two rectangles are repainted.
    repaint (layout.resultCard);
    repaint (layout.nextStepCard);
}

void RTAPanel::transferMagnitudeChanged (const std::vector<float>& magnitudeDb, double rate)
{
    // The rate is set before the magnitudes, as the chart needs it to place the bins on the
    // frequency axis. Slot 0 holds the live curve; snapshots bring their own slot.
    transferChart.setSampleRate (rate);
    transferChart.setSpectrum (0, magnitudeDb, Palette::trace, "H1 Magnitude", true, false);
}

void RTAPanel::phaseChanged (const std::vector<float>& phaseDeg, const std::vector<float>& coherence, double rate)
{
    phaseStrip.setData (phaseDeg, coherence, rate);
}

void RTAPanel::transferSnapshotTaken (int displaySlot, const std::vector<float>& spectrum, juce::uint32 colour,
                                      const juce::String& label)
{
    transferChart.setSpectrum (displaySlot, spectrum, juce::Colour (colour), label, false, false);
}

//==================================================================================================
// The result card's texts.

juce::String RTAPanel::levelTileCaption() const
{
    return calibrated ? u8 ("평균 dB SPL") : u8 ("평균 dBFS · 보정 전");
}

juce::String RTAPanel::levelTileValue() const
{
    // Needs both a spectrum and a level history, so the tile shows dashes until a measurement has
    // delivered them.
    if (displaySpectrum.empty() || levelHistory.empty())
        return "--";

    // The microphone's offset turns the level into dB SPL: -32.5 with an offset of 120 reads
    // "87.5".
    return fixed (static_cast<double> (recentLevelDb + micOffsetDb), 1);
}

// The checks go from the most basic obstacle to the result. NC curves are defined in sound
// pressure, so nothing is shown without a calibration. A negative rating means none yet, 99 means
// above the highest curve, and 45 reads "NC-45". The 65 is written out here and not taken from
// ncCurves, so the two have to be kept in step.
juce::String RTAPanel::ncTileValue() const
{
    if (! calibrated)
        return u8 ("보정 필요");
    if (ncRating < 0)
        return "--";
    if (ncRating == 99)
        return "> 65";
    return "NC-" + juce::String (ncRating);
}

// Dimmed while the tile only asks for a calibration, so that the request does not look like a
// reading.
juce::Colour RTAPanel::ncTileColour() const
{
    return calibrated ? Palette::brightText : Palette::hintText;
}

// Tells two kinds of nothing apart: without a target the row says so, since waiting will not help;
// with one, dashes mean the deviation is still to come. A deviation of 2.34 reads as 2.3 dB.
juce::String RTAPanel::deviationRowValue() const
{
    if (hasDeviation)
        return u8 ("평균 ") + fixed (static_cast<double> (deviationDb), 1) + " dB";
    if (targetOnGrid.empty())
        return u8 ("목표 곡선 없음");
    return "--";
}

juce::String RTAPanel::biggestRowValue() const
{
    if (! hasBiggest)
        return "--";

    return formatFrequency (biggestFrequencyHz) + " " + formatSignedDb (biggestDifferenceDb) + " dB";
}

// Both limits are strict: -8 dB over 0.2 octaves counts, the same dip over 0.25 octaves does not,
// and a peak never does, however narrow.
bool RTAPanel::adviceIsNarrowDip() const noexcept
{
    return biggestDifferenceDb < 0.0f && biggestWidthOctaves < 0.25f;
}

juce::String RTAPanel::adviceText() const
{
    // No advice without both a difference and a label for it; the narrow dip, though it does not
    // use the label, waits for it as well.
    if (! hasBiggest || adviceLabel.isEmpty())
        return {};

    // Comes before the usual advice and replaces it, because boosting a narrow dip with EQ rarely
    // fills it; the text points to speaker position and phase instead.
    if (adviceIsNarrowDip())
        return formatFrequency (biggestFrequencyHz)
             + u8 ("는 좁고 깊은 딥이라 EQ로 채우기 어렵습니다. 스피커 위치나 위상을 먼저 확인하세요.");

    return formatFrequency (biggestFrequencyHz) + " " + formatSignedDb (biggestDifferenceDb) + u8 (" dB · ") + adviceLabel;
}
