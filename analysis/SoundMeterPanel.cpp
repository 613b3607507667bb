/*
 * Runs the sound meter screen: it builds the controls and charts, passes the user's choices to the
 * measuring base class and copies the texts and colours kept there into the widgets. wireHandlers
 * connects the controls once their first choices are in place. start checks the device, begins
 * measuring and starts a timer; each tick advances the measurement, then updates the level, the
 * delay and the visible charts, until deactivate stops both. Saved curves take a separate path
 * through savedTraces to the charts, with a list of rows that is rebuilt when entries change. Rows
 * ask for that rebuild later, since it destroys them.
 */
#include "analysis/SoundMeterPanel.h"

#include "core/DeviceCheck.h"
#include "core/Utf8.h"
#include "shell/Palette.h"
#include "shell/SmallWidgets.h"

#include <algorithm>

namespace
{
    constexpr juce::uint32 quietText = 0xff3d5978;
    constexpr juce::uint32 stepFill = 0xff0d1828, stepText = 0xff4a90d9, stepValueFill = 0xff0a1830;

    void styleLabel (juce::Label& label, const juce::String& text, juce::uint32 colour, juce::Justification j)
    {
        label.setText (text, juce::dontSendNotification);
        label.setColour (juce::Label::textColourId, juce::Colour (colour));
        label.setJustificationType (j);
    }

    // Ids count up from 1 in list order, because a combo box uses 0 for nothing selected. The
    // handlers work from these ids, so inserting or reordering texts changes what a choice means.
    void addItems (juce::ComboBox& box, std::initializer_list<const char*> texts)
    {
        int id = 1;
        for (const auto* text : texts)
            box.addItem (u8 (text), id++);
    }

    // A typed value: every "dB" removed, the rest read as a number (text that is none reads 0).
    float typedDb (const juce::String& text)
    {
        return static_cast<float> (text.replace ("dB", "").getDoubleValue());
    }
}

SoundMeterPanel::SoundMeterPanel (AudioEngine& engineToUse, SessionModel& modelToUse)
    : SoundMeterPanel (engineToUse, modelToUse, ReferenceLevels::instance(), MicCalibration::instance())
{
}

SoundMeterPanel::SoundMeterPanel (AudioEngine& engineToUse, SessionModel& modelToUse, ReferenceLevels& levelsToUse,
                                  MicCalibration& correctionToUse)
    : SoundMeterProcessing (engineToUse, correctionToUse), model (modelToUse), levels (levelsToUse)
{
    // Slot order decides which charts go first when fewer are wanted: with a count of 2,
    // timerCallback feeds slots 0 and 1 and leaves slot 2 out.
    charts[0] = makeSMChart (SMChartType::Impulse);
    charts[1] = makeSMChart (SMChartType::Phase);
    charts[2] = makeSMChart (SMChartType::Magnitude);
    for (auto& c : charts)
        addAndMakeVisible (*c);

    addItems (chartCountBox, { "1개", "2개", "3개" });
    chartCountBox.setSelectedId (3, juce::dontSendNotification);

    generatorToggle.setButtonText (u8 ("발생기"));
    generatorToggle.setColour (juce::ToggleButton::textColourId, Palette::softText);
    styleLabel (generatorLabel, "0dB", quietText, juce::Justification::centredRight);

    outputBox.addItem (u8 ("출력: 전체"), 1);
    for (int i = 1; i <= 8; ++i)
        outputBox.addItem (u8 ("출력: ") + juce::String (i), i + 1);
    outputBox.setSelectedId (1, juce::dontSendNotification);
    outputBox.setTooltip (outputChoiceTooltip());

    addItems (averagingModeBox, { "LPF", "이동", "끔" });
    averagingModeBox.setTooltip (u8 ("평균 방식: LPF는 지수 평균, 이동은 최근 몇 회의 이동 평균입니다."));
    averagingModeBox.setSelectedId (1, juce::dontSendNotification);
    addItems (averagingAmountBox, { "0.25Hz/4", "0.5Hz/8", "1Hz/16", "32회", "64회", "100회" });
    averagingAmountBox.setSelectedId (1, juce::dontSendNotification);

    calibrateButton.setButtonText (u8 ("보정..."));
    calibrateButton.setColour (juce::TextButton::buttonColourId, juce::Colour (0));
    calibrateButton.setColour (juce::TextButton::textColourOffId, juce::Colour (quietText));

    addItems (weightingBox, { "Z", "A", "C" });
    weightingBox.setTooltip (u8 ("주파수 가중: Z는 평탄, A와 C는 청감 가중입니다."));
    weightingBox.setSelectedId (2, juce::dontSendNotification);

    magnitudeOffsetDownButton.setButtonText ("-");
    magnitudeOffsetUpButton.setButtonText ("+");
    referenceTrimDownButton.setButtonText ("-");
    referenceTrimUpButton.setButtonText ("+");
    styleStepGroup (magnitudeOffsetDownButton, magnitudeOffsetLabel, magnitudeOffsetUpButton);
    styleStepGroup (referenceTrimDownButton, referenceTrimLabel, referenceTrimUpButton);
    magnitudeOffsetLabel.setText (magnitudeOffsetText, juce::dontSendNotification);
    referenceTrimLabel.setText (referenceTrimText, juce::dontSendNotification);

    styleLabel (levelLabel, levelText, quietText, juce::Justification::centred);
    levelLabel.setFont (juce::Font (15.0f, juce::Font::bold));

    delayButton.setButtonText ("---.--ms");
    delayButton.setColour (juce::TextButton::buttonColourId, juce::Colour (delayIdleButton));
    delayButton.setColour (juce::TextButton::textColourOffId, juce::Colour (delayIdleText));
    styleLabel (delayDifferenceLabel, "---", quietText, juce::Justification::centred);

    // Ids 1 to 5 stand for 4096, 8192, 16384, 32768 and 65536 points, so the id 3 chosen below
    // starts with 16384.
    for (int p = 12; p <= 16; ++p)
        fftSizeBox.addItem ("FFT " + juce::String (1 << p), p - 11);   // the frame in points
    fftSizeBox.setSelectedId (3, juce::dontSendNotification);
    addItems (windowBox, { "Hann", "Hamming", "Blackman", "사각" });
    windowBox.setSelectedId (1, juce::dontSendNotification);
    addItems (smoothingBox, { "끔", "1/6", "1/12", "1/24" });
    smoothingBox.setTooltip (u8 ("크기 곡선의 스무딩 (옥타브 단위)"));
    smoothingBox.setSelectedId (3, juce::dontSendNotification);

    referenceInputButton.setButtonText (u8 ("기준: 끔"));
    styleLabel (noticeLabel, {}, noticeColour, juce::Justification::centredLeft);
    noticeLabel.setMinimumHorizontalScale (0.7f);

    saveButton.setButtonText (u8 ("저장"));
    saveButton.setColour (juce::TextButton::buttonColourId, juce::Colour (0xff0d2a40));
    saveButton.setColour (juce::TextButton::textColourOffId, juce::Colour (0xff4fc3f7));

    startButton.setButtonText (u8 ("시작"));
    styleAccentButton (startButton);

    for (auto* c : std::initializer_list<juce::Component*> {
             &chartCountBox, &generatorToggle, &generatorLabel, &outputBox, &averagingModeBox, &averagingAmountBox,
             &calibrateButton, &weightingBox, &magnitudeOffsetDownButton, &magnitudeOffsetLabel,
             &magnitudeOffsetUpButton, &referenceTrimDownButton, &referenceTrimLabel, &referenceTrimUpButton,
             &levelLabel, &delayButton, &delayDifferenceLabel, &fftSizeBox, &windowBox, &smoothingBox, &micInputBox,
             &referenceInputBox, &referenceInputButton, &noticeLabel, &saveButton, &startButton, &traceList })
        addAndMakeVisible (c);

    wireHandlers();
    // The weighting box was set without notification and before its handler existed, so the choice
    // is passed on by hand: id 2 becomes weighting 1, which is A.
    weightingChosen();

    refreshInputChannels();

    traceListContent.setSize (162, 400);
    // Passing false leaves the content's ownership with this panel; the viewport would otherwise
    // delete it.
    traceList.setViewedComponent (&traceListContent, false);
    traceList.setScrollBarsShown (true, false);
    rebuildSourceRows();

    // This runs from the message loop after the constructor has returned, when the panel may
    // already have been deleted again; the safe pointer then gives null and nothing is touched.
    juce::MessageManager::callAsync ([safe = juce::Component::SafePointer<SoundMeterPanel> (this)]
    {
        if (auto* self = safe.getComponent())
        {
            self->chartCount = 3;
            self->resized();
        }
    });
}

SoundMeterPanel::~SoundMeterPanel()
{
    // The timer goes first so that no tick reaches a measurement being shut down. The viewport
    // then lets go of the content before the rows inside it are destroyed.
    stopTimer();
    stopMeasuring();
    traceList.setViewedComponent (nullptr, false);
    traceRows.clear();
}

void SoundMeterPanel::styleStepGroup (juce::TextButton& down, juce::Label& value, juce::TextButton& up)
{
    for (auto* b : { &down, &up })
    {
        b->setColour (juce::TextButton::buttonColourId, juce::Colour (stepFill));
        b->setColour (juce::TextButton::textColourOffId, juce::Colour (stepText));
    }

    value.setJustificationType (juce::Justification::centred);
    value.setColour (juce::Label::textColourId, juce::Colour (stepText));
    value.setColour (juce::Label::backgroundColourId, juce::Colour (stepValueFill));
    // One click opens the editor, and leaving the field keeps the text instead of discarding it,
    // so clicking elsewhere can also fire onTextChange.
    value.setEditable (true, false, false);
}

//==================================================================================================
void SoundMeterPanel::wireHandlers()
{
    chartCountBox.onChange = [this] { chartCountChanged(); };
    generatorToggle.onClick = [this] { setGeneratorOn (generatorToggle.getToggleState()); };
    outputBox.onChange = [this] { outputChosen(); };
    weightingBox.onChange = [this] { weightingChosen(); };

    calibrateButton.onClick = [this]
    {
        showNotice (! calibrate());
        magnitudeOffsetLabel.setText (magnitudeOffsetText, juce::dontSendNotification);
    };

    magnitudeOffsetDownButton.onClick = [this]
    {
        stepMagnitudeOffset (-0.5f);
        // Written without notification: otherwise the label would report its own refresh as
        // typing, and the shown text would be parsed back into the offset.
        magnitudeOffsetLabel.setText (magnitudeOffsetText, juce::dontSendNotification);
    };
    magnitudeOffsetUpButton.onClick = [this]
    {
        stepMagnitudeOffset (0.5f);
        magnitudeOffsetLabel.setText (magnitudeOffsetText, juce::dontSendNotification);
    };
    magnitudeOffsetLabel.onTextChange = [this]
    {
        // The label keeps what was typed, unless the value had to be brought into range.
        if (setMagnitudeOffsetFromText (magnitudeOffsetLabel.getText()))
            magnitudeOffsetLabel.setText (magnitudeOffsetText, juce::dontSendNotification);
    };

    referenceTrimDownButton.onClick = [this]
    {
        setReferenceTrim (referenceTrimDb - 0.5f);
        referenceTrimLabel.setText (referenceTrimText, juce::dontSendNotification);
    };
    referenceTrimUpButton.onClick = [this]
    {
        setReferenceTrim (referenceTrimDb + 0.5f);
        referenceTrimLabel.setText (referenceTrimText, juce::dontSendNotification);
    };
    referenceTrimLabel.onTextChange = [this] { applyReferenceTrimText (referenceTrimLabel.getText()); };

    delayButton.onClick = [this] { delayClicked(); };
    micInputBox.setTooltip (u8 ("마이크가 꽂힌 입력 (M)"));
    referenceInputBox.setTooltip (u8 ("기준 신호를 되받는 입력 (R)"));
    micInputBox.onChange = [this] { micInputChosen(); };
    // Another reference signal makes the analyser's averages of the old one meaningless: a mix of
    // the two would show both delays and neither magnitude.
    referenceInputBox.onChange = [this]
    {
        // Item ids start at 1 and channels at 0; with nothing selected the id is 0, and max keeps
        // the channel from becoming -1.
        setReferenceChannel (std::max (0, referenceInputBox.getSelectedId() - 1));
        if (isUsingReferenceInput())
            getAnalyser().reset();
    };

    referenceInputButton.onClick = [this]
    {
        // Switching in either direction changes the reference the averages were built on, so they
        // restart both ways, after the new source is set.
        const bool on = ! isUsingReferenceInput();
        setUseReferenceInput (on);
        getAnalyser().reset();
        referenceInputButton.setButtonText (on ? u8 ("기준: 켬") : u8 ("기준: 끔"));
        referenceInputButton.setToggleState (on, juce::dontSendNotification);
    };

    auto averaging = [this] { setAveraging (averagingModeBox.getSelectedId(), averagingAmountBox.getSelectedId()); };
    averagingModeBox.onChange = averaging;
    averagingAmountBox.onChange = averaging;
    smoothingBox.onChange = [this] { setSmoothing (smoothingBox.getSelectedId()); };
    auto analysis = [this] { setAnalysisSettings (fftSizeBox.getSelectedId(), windowBox.getSelectedId()); };
    fftSizeBox.onChange = analysis;
    windowBox.onChange = analysis;

    saveButton.onClick = [this] { saveClicked(); };
    startButton.onClick = [this]
    {
        if (isRunning())
            deactivate();
        else
            start();
    };
}

// noticeText is read at the time of the call, so this has to come after the action whose refusal
// it reports.
void SoundMeterPanel::showNotice (bool refused)
{
    noticeLabel.setText (refused ? noticeText : juce::String(), juce::dontSendNotification);
}

void SoundMeterPanel::chartCountChanged()
{
    const int id = chartCountBox.getSelectedId();
    chartCount = id == 0 ? 1 : juce::jlimit (1, 3, id);
    resized();
}

void SoundMeterPanel::outputChosen()
{
    const int id = outputBox.getSelectedId();
    // Id 5 gives channel 3, counted from 0. Id 1, or nothing selected, gives -1 for all outputs.
    const int channel = id >= 2 && id <= 9 ? id - 2 : -1;

    if (chooseOutput (channel))
    {
        previousOutputId = id;
        showNotice (false);
        return;
    }

    // A refused output puts the last accepted choice back, silently, so that this handler does not
    // run again for it.
    outputBox.setSelectedId (previousOutputId, juce::dontSendNotification);
    showNotice (true);
}

void SoundMeterPanel::weightingChosen()
{
    const int id = weightingBox.getSelectedId();
    // Ids 1, 2 and 3 become weightings 0, 1 and 2, the order of the letters in timerCallback.
    // Nothing selected means Z, and larger ids end at C.
    setWeighting (id == 0 ? 0 : (id <= 3 ? id - 1 : 2));
}

void SoundMeterPanel::micInputChosen()
{
    const int id = micInputBox.getSelectedId();
    const int index = id >= 2 ? id - 1 : 0;

    // The device screen reads the same setting: the choice is one, and it is kept across runs.
    engine.setInputChannel (index);
    levels.micInputChannel.store (index);
    levels.save();
}

void SoundMeterPanel::applyReferenceTrimText (const juce::String& text)
{
    setReferenceTrim (typedDb (text));
    // The typed text is replaced whatever it was, so after words that are no number the label
    // shows the trim set from 0.
    referenceTrimLabel.setText (referenceTrimText, juce::dontSendNotification);
}

void SoundMeterPanel::delayClicked()
{
    // The toggle comes first because it returns the reference for the chart, and showDelay then
    // reads the delay texts as they stand after it. Charts are found by type, not by slot, so an
    // impulse chart in another slot follows too.
    const float reference = toggleReferenceDelay();
    showDelay();

    for (auto& c : charts)
        if (c->getType() == SMChartType::Impulse)
            c->setReference (reference);
}

void SoundMeterPanel::showDelay()
{
    delayButton.setButtonText (delayButtonText);
    delayButton.setColour (juce::TextButton::buttonColourId, juce::Colour (delayButtonColour));
    delayButton.setColour (juce::TextButton::textColourOffId, juce::Colour (delayButtonTextColour));
    delayDifferenceLabel.setText (delayDifferenceText, juce::dontSendNotification);
    delayDifferenceLabel.setColour (juce::Label::textColourId, juce::Colour (delayDifferenceColour));
}

void SoundMeterPanel::setMicCalibration (float offsetDb, bool calibrated)
{
    // The qualified name calls the base version; the bare name would call this method again
    // without end.
    SoundMeterProcessing::setMicCalibration (offsetDb, calibrated);
    magnitudeOffsetLabel.setText (magnitudeOffsetText, juce::dontSendNotification);
}

//==================================================================================================
void SoundMeterPanel::start()
{
    // An empty answer lets the start go ahead. Otherwise the reason goes straight to the notice
    // and nothing is started, so the button still offers a start.
    if (const auto why = DeviceCheck::refusal (engine); why.isNotEmpty())
    {
        noticeLabel.setText (why, juce::dontSendNotification);
        return;
    }

    // Measuring begins before the timer, so the first tick finds it started; deactivate undoes the
    // two in reverse order.
    startMeasuring();
    startButton.setButtonText (u8 ("중지"));
    styleDangerButton (startButton);
    startTimer (tickMs);
}

void SoundMeterPanel::deactivate()
{
    stopTimer();
    stopMeasuring();
    startButton.setButtonText (u8 ("시작"));
    styleAccentButton (startButton);
}

void SoundMeterPanel::timerCallback()
{
    measurementTick();

    // Only the car's own noise, read while the user has the screen measuring, is the session's.
    if (isNoiseReading())
        model.setNoise ({ true, getLevelDb(), true, isOffsetCalibrated(), "ZAC"[std::clamp (getWeighting(), 0, 2)] });

    // A device that stopped leaves the meter reading silence: that is no level of anything.
    const auto shown = engine.isDeviceRunning() ? levelText : juce::String (noLevelText);
    levelLabel.setText (shown, juce::dontSendNotification);
    levelLabel.setColour (juce::Label::textColourId, juce::Colour (shown == noLevelText ? quietText : levelReadingText));
    showDelay();

    // Hidden charts are not fed: they take the live trace again on the first tick after they show.
    for (size_t i = 0; i < charts.size(); ++i)
    {
        auto& c = *charts[i];

        if (static_cast<int> (i) >= chartCount)
        {
            fed[i].valid = false;
            continue;
        }

        // The spectrogram scrolls with every tick, new spectrum or not.
        if (c.getType() == SMChartType::Spectrogram)
        {
            c.pushHistory (spectrumDb, getSampleRate());
            continue;
        }

        const auto generation = liveGeneration (c.getType());
        // The chart is left alone while it still shows the same data. The type is compared as well
        // because a chart that switched type may meet an equal generation number, and a live trace
        // that has gone has to be set again.
        if (fed[i].valid && fed[i].type == c.getType() && fed[i].generation == generation && c.hasLiveTrace())
            continue;

        SMTrace trace;
        if (liveTrace (c.getType(), trace))
        {
            c.setLive (trace);
            fed[i] = { true, c.getType(), generation };
        }
    }
}

void SoundMeterPanel::visibilityChanged()
{
    if (! isVisible())
        return;

    // The device may have changed while the panel was hidden, so the input lists are filled anew
    // each time it shows.
    refreshInputChannels();
    resized();
}

void SoundMeterPanel::parentSizeChanged()
{
    resized();
}

void SoundMeterPanel::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (backgroundColour));
}

//==================================================================================================
void SoundMeterPanel::refreshInputChannels()
{
    // Without a device the count stays 0: each box then gets a single entry and is disabled.
    int active = 0;
    if (auto* device = engine.getDeviceManager().getCurrentAudioDevice())
        active = device->getActiveInputChannels().countNumberOfSetBits();

    // With four active inputs the last index is 3, so a stored channel 6 becomes 3 and selects
    // "M:4".
    const int last = active >= 2 ? active - 1 : 0;
    const int mic = juce::jlimit (0, last, engine.getInputChannel());
    const int ref = juce::jlimit (0, last, getReferenceChannel());

    micInputBox.clear (juce::dontSendNotification);
    referenceInputBox.clear (juce::dontSendNotification);
    for (int i = 1; i <= std::max (active, 1); ++i)
    {
        micInputBox.addItem ("M:" + juce::String (i), i);
        referenceInputBox.addItem ("R:" + juce::String (i), i);
    }

    // Silent selection keeps micInputChosen from running, which would save a channel that was only
    // cut down to fit this device.
    micInputBox.setSelectedId (mic + 1, juce::dontSendNotification);
    referenceInputBox.setSelectedId (ref + 1, juce::dontSendNotification);
    micInputBox.setEnabled (active > 1);
    referenceInputBox.setEnabled (active > 1);

    // The boxes and the channels in use have to agree, so the limited values are passed back;
    // levels is not written here.
    engine.setInputChannel (mic);
    setReferenceChannel (ref);
}

//==================================================================================================
SavedTraces::Charts SoundMeterPanel::chartOverlays() const
{
    return { charts[0].get(), charts[1].get(), charts[2].get() };
}

void SoundMeterPanel::saveClicked()
{
    if (savedTraces.save (currentMeasurement(), chartOverlays()))
        rebuildSourceRows();
}

void SoundMeterPanel::rebuildSourceRows()
{
    for (auto it = traceRows.rbegin(); it != traceRows.rend(); ++it)
        traceListContent.removeChildComponent (it->get());
    traceRows.clear();

    const auto& saved = savedTraces.getSavedTraces();
    // The live row comes first and has no entry in the saved list, hence index -1. Each other row
    // keeps its k for its callbacks, so once entries move after a deletion the old rows no longer
    // match them and have to be rebuilt.
    traceRows.push_back (makeTraceRow (u8 ("측정"), SavedTraces::liveColour, 0.0f, true, -1));
    for (size_t k = 0; k < saved.size(); ++k)
        traceRows.push_back (makeTraceRow (saved[k].name, saved[k].colour, saved[k].delayMs, false, static_cast<int> (k)));

    for (auto& row : traceRows)
        traceListContent.addAndMakeVisible (*row);

    // Without a size of its own yet the list still gets its rows at the viewport's fallback width.
    if (getWidth() > 0 && getHeight() > 0)
        resized();
    else
        placeTraceRows();
}

void SoundMeterPanel::rebuildSourceRowsLater()
{
    // These requests come from a row's own callback. Rebuilding there would destroy the row, and
    // the function being run, before it returned.
    juce::MessageManager::callAsync ([safe = juce::Component::SafePointer<SoundMeterPanel> (this)]
    {
        if (auto* self = safe.getComponent())
            self->rebuildSourceRows();
    });
}

std::unique_ptr<TraceRow> SoundMeterPanel::makeTraceRow (const juce::String& name, juce::uint32 colour, float rowDelayMs,
                                                         bool isLive, int index)
{
    const bool shown = isLive ? savedTraces.isLiveShown()
                              : savedTraces.getSavedTraces()[static_cast<size_t> (index)].visible;
    auto row = std::make_unique<TraceRow> (name, colour, rowDelayMs, isLive, shown);

    // The live row returns with just its show handler set; swatch, delete and rename are wired for
    // saved entries.
    if (isLive)
    {
        row->onShow = [this] (bool on)
        {
            savedTraces.setShowLive (on, chartOverlays());
            for (auto& c : charts)
                c->repaint();
        };
        return row;
    }

    row->onSwatch = [this, index]
    {
        if (savedTraces.cycleColour (index, chartOverlays()))
            rebuildSourceRowsLater();
    };
    row->onShow = [this, index] (bool on) { savedTraces.setVisible (index, on, chartOverlays()); };
    row->onDelete = [this, index]
    {
        if (savedTraces.remove (index, chartOverlays()))
            rebuildSourceRowsLater();
    };
    // The row's plain pointer is enough: the callback is stored in the very row it points to.
    row->onRename = [this, index, r = row.get()] (const juce::String& text)
    {
        const auto& saved = savedTraces.getSavedTraces();
        // Copied before the rename, because saved refers to the list itself, which the rename may
        // change. An index past the end gives an empty name.
        const auto oldName = index < static_cast<int> (saved.size()) ? saved[static_cast<size_t> (index)].name
                                                                     : juce::String();

        // Putting the old name back touches this row's text alone, while an accepted name rebuilds
        // the list after the callback has returned.
        switch (savedTraces.rename (index, text, chartOverlays()))
        {
            case SavedTraces::RenameOutcome::restoreOldName: r->restoreName (oldName); break;
            case SavedTraces::RenameOutcome::renamed: rebuildSourceRowsLater(); break;
            case SavedTraces::RenameOutcome::outsideList:
            case SavedTraces::RenameOutcome::unchanged: break;
        }
    };

    return row;
}
