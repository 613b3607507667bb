/*
 * Runs a sweep measurement from the controls to the shown result. startSweep hands a take to the
 * recorder and starts a timer that only updates the progress text; the recorder's onFinished leads
 * through takeFinished to analyse, which puts the result into the session model. The panel
 * subscribes to that model, so showResult serves both its own measurements and results set from
 * elsewhere. The member sweep has to stay unchanged between start and analysis, since the
 * recording is evaluated against it, and running marks that period.
 */
#include "distortion/DistortionPanel.h"

#include "core/AudioEngine.h"
#include "core/HarmonicDistortion.h"
#include "core/Utf8.h"
#include "shell/Palette.h"
#include "shell/SmallWidgets.h"

#include <algorithm>

using namespace SweptDistortion;

DistortionPanel::DistortionPanel (AudioEngine& e, SessionModel& m)
    : engine (e), model (m), recorder (e.getDeviceManager())
{
    // Called for failed takes as well as complete ones; takeFinished tells them apart by the
    // recorder's state.
    recorder.onFinished = [this] { takeFinished(); };

    sweep.sampleRate = 48000.0;
    sweep.durationSeconds = 1.0;
    sweep.startHz = sweepStartHz;
    sweep.endHz = sweepEndHz;

    chart = std::make_unique<DistortionChart>();
    addAndMakeVisible (*chart);

    lengthBox.addItemList ({ "1s", "2s", "4s" }, 1);
    lengthBox.setSelectedId (2, juce::dontSendNotification);
    addAndMakeVisible (lengthBox);

    levelBox.addItemList ({ "-20 dBFS", "-12 dBFS", "-6 dBFS" }, 1);
    levelBox.setSelectedId (2, juce::dontSendNotification);
    levelBox.onChange = [this] { amplitude = amplitudeForItem (levelBox.getSelectedId()); };
    // The selection above was made without a notification, so the handler is run once by hand to
    // bring amplitude in line with the level shown.
    levelBox.onChange();
    addAndMakeVisible (levelBox);

    outputBox.addItem (u8 ("출력: 전체"), 1);
    // Item 1 stands for all outputs, so output k has id k + 1: output 3 is item 4.
    for (int k = 1; k <= 8; ++k)
        outputBox.addItem (u8 ("출력: ") + juce::String (k), k + 1);
    outputBox.setSelectedId (1, juce::dontSendNotification);
    outputBox.setTooltip (u8 ("테스트 신호를 인터페이스의 어느 출력으로 내보낼지 고릅니다.") + "\n"
                          + u8 ("전체 = 모든 출력으로 동시에. 1~8 = 그 출력 하나로만.") + "\n"
                          + u8 ("채널을 하나씩 재려면 그 스피커가 연결된 출력 번호를 고르세요."));
    outputBox.onChange = [this] { outputChanged(); };
    addAndMakeVisible (outputBox);

    styleToggleButton (startButton);
    startButton.onClick = [this]
    {
        if (running)
            deactivate();
        else
            startSweep();
    };
    addAndMakeVisible (startButton);

    statusLabel.setText (levelHintText(), juce::dontSendNotification);
    statusLabel.setColour (juce::Label::textColourId, Palette::hintText);
    statusLabel.setFont (juce::Font (11.5f));
    addAndMakeVisible (statusLabel);

    headlineLabel.setColour (juce::Label::textColourId, Palette::brightText);
    headlineLabel.setFont (juce::Font (13.0f, juce::Font::bold));
    addAndMakeVisible (headlineLabel);

    tableLabel.setColour (juce::Label::textColourId, Palette::labelText);
    tableLabel.setFont (juce::Font (juce::Font::getDefaultMonospacedFontName(), "Regular", 11.5f));
    tableLabel.setJustificationType (juce::Justification::topLeft);
    addAndMakeVisible (tableLabel);

    // Comes last because showResult writes to the chart and labels set up above. The direct call
    // picks up a result the model already holds, for which no notification would come.
    subscription = model.subscribe ({ SessionModel::Part::distortion }, [this] (SessionModel::Part) { showResult(); });
    showResult();
}

DistortionPanel::~DistortionPanel()
{
    deactivate();
}

void DistortionPanel::startSweep()
{
    if (running)
        return;

    lengthMs = lengthMsForItem (lengthBox.getSelectedId());
    auto* device = engine.getDeviceManager().getCurrentAudioDevice();
    // Without a device the last known rate is kept, and the recorder decides below whether the
    // take can start.
    if (device != nullptr)
        sampleRate = device->getCurrentSampleRate();

    sweep = generateLogSweep (sampleRate, lengthMs, sweepStartHz, sweepEndHz);
    targetSamples = planSweep (sampleRate, lengthMs).targetSamples;

    // The microphone and the outputs as the device has them now: the engine's microphone channel
    // among the active inputs (the first when none is chosen), the sweep on every active output or
    // on the one chosen.
    const int numInputs = device != nullptr ? device->getActiveInputChannels().countNumberOfSetBits() : 0;
    const int numOutputs = device != nullptr ? device->getActiveOutputChannels().countNumberOfSetBits() : 0;
    const int setting = engine.getInputChannel();

    StimulusRecorder::Take take;
    take.stimulus = sweep.sweep;
    // The level is applied to the take's own copy. sweep.sweep stays unscaled as the reference for
    // computeImpulseResponse.
    juce::FloatVectorOperations::multiply (take.stimulus.data(), amplitude, static_cast<int> (take.stimulus.size()));
    // A negative index means every active output, bits 0 to numOutputs - 1; otherwise the one
    // chosen bit is set.
    if (outputIndex < 0)
        take.outputs.setRange (0, numOutputs, true);
    else
        take.outputs.setBit (outputIndex);
    take.length = targetSamples;
    // A microphone setting beyond the active inputs falls back to the last one: setting 5 with 2
    // inputs gives 1. Without inputs the result is 0.
    take.micInput = setting < 0 ? 0 : std::min (setting, std::max (0, numInputs - 1));
    take.sampleRate = sampleRate;

    // A refused start returns before the model is touched, so an earlier result stays held and
    // only the headline gives way to the message.
    if (const auto started = recorder.start (std::move (take)); started.failed())
    {
        // Beside the button pressed, where the result would have stood, in the warning colour.
        headlineLabel.setText (started.getErrorMessage(), juce::dontSendNotification);
        headlineLabel.setColour (juce::Label::textColourId, Palette::warning);
        startButton.setToggleState (false, juce::dontSendNotification);   // the click toggled it
        return;
    }

    // A new run replaces the old result from its start: a run that is stopped or fails leaves none.
    model.setDistortion ({ {}, getChannelName() });
    headlineLabel.setText ({}, juce::dontSendNotification);
    statusLabel.setText (measuringText(), juce::dontSendNotification);

    running = true;
    startButton.setButtonText (u8 ("중지"));
    startButton.setToggleState (true, juce::dontSendNotification);
    startTimer (tickMs);
}

void DistortionPanel::outputChanged()
{
    outputIndex = outputIndexForItem (outputBox.getSelectedId());

    // A held result is reported under the selection as it reads now (what a snapshot takes), so the
    // model follows the box.
    if (getResult().valid)
    {
        // Changes a copy and hands it back through setDistortion, so that the model's subscribers
        // learn of the new name.
        auto held = model.getDistortion();
        held.channelName = getChannelName();
        model.setDistortion (held);
    }
}

// The common end of a stopped, failed or completed take. analyse reads the recording after this
// call, so cancelling a completed take has to leave its samples in place.
void DistortionPanel::stopRunning()
{
    running = false;
    recorder.cancel();

    stopTimer();
    startButton.setButtonText (u8 ("스윕 시작"));
    startButton.setToggleState (false, juce::dontSendNotification);
}

void DistortionPanel::deactivate()
{
    if (! running)
        return;

    stopRunning();
}

void DistortionPanel::takeFinished()
{
    if (recorder.getState() == StimulusRecorder::State::complete)
    {
        analyse();
        return;
    }

    // Where a refused start says it: beside the button pressed, in the warning colour.
    stopRunning();
    headlineLabel.setText (noCaptureText(), juce::dontSendNotification);
    headlineLabel.setColour (juce::Label::textColourId, Palette::warning);
    statusLabel.setText (levelHintText(), juce::dontSendNotification);
}

void DistortionPanel::timerCallback()
{
    // The text follows the samples recorded against the planned number; the end of the take is not
    // detected here but reported by the recorder.
    if (running)
        statusLabel.setText (progressText (progressPercent (static_cast<size_t> (recorder.getRecordedSamples()), targetSamples)),
                             juce::dontSendNotification);
}

void DistortionPanel::analyse()
{
    // stopRunning below clears running, so one take is analysed once even if this is called again.
    if (! running || recorder.getState() != StimulusRecorder::State::complete)
        return;

    stopRunning();
    const auto& recording = recorder.getMic();

    const auto response = computeImpulseResponse (recording, sweep);
    // The model already holds the empty result set at the start, so only the status text has to
    // explain the failure.
    if (! response.valid)
    {
        statusLabel.setText (deconvolutionFailedText(), juce::dontSendNotification);
        return;
    }

    // The floor depends on rate, length and both sweep frequencies, and is kept while these four
    // match. It has to be current before setDistortion, because the result is rated against it;
    // showResult then finds it matching and does not derive it again.
    if (! floor.isFor (sweep.sampleRate, lengthMs, sweep.startHz, sweep.endHz))
        floor = *floorFor ({ {}, {}, sweep.sampleRate, lengthMs, sweep.startHz, sweep.endHz });

    ++analyses;
    model.setDistortion ({ rateAgainstFloor (analyseHarmonicDistortion (response, sweep), floor), getChannelName(),
                           sweep.sampleRate, lengthMs, sweep.startHz, sweep.endHz });
    // showResult clears the headline and table for an invalid result but writes no status, so the
    // reason is added here.
    if (! getResult().valid)
        showReport();   // says why nothing is shown
}

void DistortionPanel::showResult()
{
    // A result set from elsewhere (a loaded session) rates against the floor of its own sweep, or
    // against its noise alone when it does not know the sweep.
    const auto& held = model.getDistortion();
    if (! held.knowsSweep())
        floor = {};
    else if (! floor.isFor (held.sampleRate, held.sweepLengthMs, held.sweepStartHz, held.sweepEndHz))
        floor = *floorFor (held);

    const auto& result = getResult();
    chart->setResult (result, floor);
    if (result.valid)
    {
        showReport();
        return;
    }

    // The status line is left alone, because startSweep, a failed take or analyse puts its own
    // message there.
    headlineLabel.setText ({}, juce::dontSendNotification);
    tableLabel.setText ({}, juce::dontSendNotification);
}

void DistortionPanel::showReport()
{
    const auto& result = getResult();
    if (! result.valid)
    {
        statusLabel.setText (invalidResultText(), juce::dontSendNotification);
        return;
    }

    headlineLabel.setText (headlineText (result), juce::dontSendNotification);
    // A refused start or failed take may have left the warning colour on this label.
    headlineLabel.setColour (juce::Label::textColourId, Palette::brightText);
    tableLabel.setText (tableText (result, floor), juce::dontSendNotification);
    statusLabel.setText (notesText (result), juce::dontSendNotification);
}

void DistortionPanel::paint (juce::Graphics& g)
{
    g.fillAll (Palette::background);
}

// Works from the size alone, without touching the widgets. Each removeFrom call cuts its strip off
// the remaining area, so the order sets the arrangement and the chart gets what is left. At a
// width of 800 the row is 788 px, the four controls take 410, and the headline keeps 378 less its
// 6 px margins.
DistortionPanel::Layout DistortionPanel::computeLayout (int width, int height)
{
    Layout layout;
    auto area = juce::Rectangle<int> (0, 0, width, height).reduced (6);

    auto top = area.removeFromTop (38);
    layout.startButton = top.removeFromLeft (110).reduced (2);
    layout.lengthBox = top.removeFromLeft (80).reduced (2);
    layout.levelBox = top.removeFromLeft (110).reduced (2);
    layout.outputBox = top.removeFromLeft (110).reduced (2);   // holds "출력: 전체" whole
    layout.headlineLabel = top.reduced (6, 2);

    // The table's three rows, then the notes' three lines (four with the high-order note wrapped):
    // each block as tall as its lines.
    area.removeFromTop (4);
    auto bottom = area.removeFromBottom (bottomStripHeight);
    layout.tableLabel = bottom.removeFromTop (tableHeight).reduced (4, 0);
    layout.statusLabel = bottom.reduced (4, 0);

    area.removeFromBottom (4);
    layout.chart = area;
    return layout;
}

void DistortionPanel::resized()
{
    const auto layout = computeLayout (getWidth(), getHeight());
    chart->setBounds (layout.chart);
    startButton.setBounds (layout.startButton);
    lengthBox.setBounds (layout.lengthBox);
    levelBox.setBounds (layout.levelBox);
    outputBox.setBounds (layout.outputBox);
    headlineLabel.setBounds (layout.headlineLabel);
    tableLabel.setBounds (layout.tableLabel);
    statusLabel.setBounds (layout.statusLabel);
}
