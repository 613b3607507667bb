/*
 * Runs one impedance measurement from the sweep to the displayed result. startMeasurement plans
 * the take, hands it to the recorder and starts a timer. The timer, the stop button and leaving
 * the screen all lead to finishMeasurement, which stops the run first and then passes whatever was
 * recorded to analyseCapture. That puts the summary in the session model, the curve in the display
 * and the outcome in the labels. The running flag blocks a second start and keeps the timer and
 * deactivate from finishing an idle panel.
 */
#include "distortion/ImpedancePanel.h"

#include "core/AudioEngine.h"
#include "shell/Palette.h"
#include "shell/SmallWidgets.h"

#include <algorithm>
#include <cstddef>

using namespace Impedance;

ImpedancePanel::ImpedancePanel (AudioEngine& e, SessionModel& m) : engine (e), model (m), recorder (e.getDeviceManager())
{
    display = std::make_unique<ImpedanceDisplay>();
    addAndMakeVisible (*display);

    refSlider.setSliderStyle (juce::Slider::LinearHorizontal);
    refSlider.setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
    refSlider.setRange (1.0, 100.0, 0.1);
    // Set without notification, so the callback does not run; refOhms already holds the same
    // default and the label is filled in below.
    refSlider.setValue (static_cast<double> (defaultRefOhms), juce::dontSendNotification);
    refSlider.onValueChange = [this]
    {
        // The value is read when the capture is analysed, not when the sweep starts, so a change
        // during a run still counts. A finished curve is not recalculated.
        refOhms = static_cast<float> (refSlider.getValue());
        refLabel.setText (refLabelText (refOhms), juce::dontSendNotification);
    };
    addAndMakeVisible (refSlider);

    refLabel.setText (refLabelText (refOhms), juce::dontSendNotification);
    refLabel.setColour (juce::Label::textColourId, Palette::labelText);
    addAndMakeVisible (refLabel);

    styleAccentButton (measureButton);
    measureButton.onClick = [this] { startMeasurement(); };
    addAndMakeVisible (measureButton);

    styleDangerButton (stopButton);
    stopButton.setEnabled (false);
    stopButton.onClick = [this] { finishMeasurement(); };
    addAndMakeVisible (stopButton);

    statusLabel.setColour (juce::Label::textColourId, Palette::hintText);
    addAndMakeVisible (statusLabel);

    resultLabel.setColour (juce::Label::textColourId, Palette::accent);
    resultLabel.setFont (juce::Font (12.0f, juce::Font::bold));
    addAndMakeVisible (resultLabel);
}

ImpedancePanel::~ImpedancePanel()
{
    // Cancels a running take without analysing it.
    stopRunning();
}

// Rebuilt from the model at each call, so it follows whatever the model holds. The model's reOhms
// carries the minimum impedance, as analyseCapture stores it.
Summary ImpedancePanel::getSummary() const
{
    const auto& stored = model.getImpedance();
    Summary s;
    s.valid = stored.valid;
    s.zMinOhms = stored.reOhms;
    s.resonanceHz = stored.fsHz;
    return s;
}

size_t ImpedancePanel::getCaptureLength() const noexcept
{
    return static_cast<size_t> (recorder.getRecordedSamples());
}

void ImpedancePanel::startMeasurement()
{
    if (running)
        return;

    // The rate the device runs at now: the stored one is 48000 until a run has started on a device.
    auto* device = engine.getDeviceManager().getCurrentAudioDevice();
    // Without a device the previous rate stays in use for the planning, and both channel counts
    // below become 0.
    if (device != nullptr)
        sampleRate = device->getCurrentSampleRate();

    plan = planMeasurement (sampleRate);
    sweep = makeSweep (sampleRate);
    targetSamples = plan.targetSamples;

    // The sweep at full scale on every active output; the reference is recorded when the device
    // has a second input, and its absence is said after the run.
    const int numInputs = device != nullptr ? device->getActiveInputChannels().countNumberOfSetBits() : 0;
    const int numOutputs = device != nullptr ? device->getActiveOutputChannels().countNumberOfSetBits() : 0;

    StimulusRecorder::Take take;
    take.stimulus = sweep;
    // One bit per active output, counted from 0: two active outputs set bits 0 and 1, whichever
    // device channels they are.
    take.outputs.setRange (0, numOutputs, true);
    take.length = targetSamples;
    take.micInput = 0;
    // -1 stands for no second input. The sweep still runs, and analyseCapture then reports the
    // missing reference.
    take.secondInput = numInputs >= 2 ? 1 : -1;
    take.sampleRate = sampleRate;

    // A refused start returns before the running flag, the buttons and the timer change, so the
    // panel stays idle and can be started again. The plan, sweep and rate already describe the
    // refused take.
    if (const auto started = recorder.start (std::move (take)); started.failed())
    {
        statusLabel.setText (started.getErrorMessage(), juce::dontSendNotification);
        return;
    }

    running = true;

    measureButton.setEnabled (false);
    stopButton.setEnabled (true);
    statusLabel.setText (measuringText(), juce::dontSendNotification);
    startTimer (tickMs);
}

// Also called by the destructor when nothing is running, so each step has to tolerate an idle
// panel. finishMeasurement reads the recorder's count and buffers afterwards, so cancelling must
// leave them in place.
void ImpedancePanel::stopRunning()
{
    running = false;
    recorder.cancel();

    stopTimer();
    measureButton.setEnabled (true);
    stopButton.setEnabled (false);
}

void ImpedancePanel::finishMeasurement()
{
    stopRunning();

    // With nothing recorded only the labels change; the model and the curve keep the previous
    // measurement.
    if (recorder.getRecordedSamples() <= 0)
    {
        statusLabel.setText (noInputText(), juce::dontSendNotification);
        resultLabel.setText ({}, juce::dontSendNotification);
        return;
    }

    analyseCapture();
}

void ImpedancePanel::deactivate()
{
    if (running)
        finishMeasurement();
}

void ImpedancePanel::analyseCapture()
{
    // Without a reference there is no ratio to form. This returns before the analysis is counted
    // or the model and display are touched.
    if (recorder.getSecond().empty())
    {
        statusLabel.setText (needTwoInputsText(), juce::dontSendNotification);
        resultLabel.setText (noReferenceText(), juce::dontSendNotification);
        return;
    }

    // What arrived: all of the take, or what a stop or a failing device left of it.
    const auto recorded = static_cast<std::ptrdiff_t> (recorder.getRecordedSamples());
    // Both inputs are cut to the samples that arrived, while targetSamples still gives the planned
    // length. A stop after one second at 48000 Hz passes 48000 samples of each.
    const std::vector<float> speaker (recorder.getMic().begin(), recorder.getMic().begin() + recorded);
    const std::vector<float> reference (recorder.getSecond().begin(), recorder.getSecond().begin() + recorded);
    auto curve = analyse (speaker, reference, targetSamples, sampleRate, refOhms);

    // Counts analyses that find no points as well.
    ++analyses;
    if (curve.ohms.empty())
    {
        // The stored summary is reset so that it does not pass for this sweep's result; the
        // display keeps its last curve.
        model.setImpedance ({});
        statusLabel.setText (noPointsText(), juce::dontSendNotification);
        resultLabel.setText ({}, juce::dontSendNotification);
        return;
    }

    const auto summary = summarise (curve);
    Session::ImpedanceSummary stored;
    stored.valid = summary.valid;
    stored.refOhms = refOhms;
    stored.reOhms = summary.zMinOhms;
    stored.fsHz = summary.resonanceHz;
    // The early return above guarantees a largest element to dereference. The first and last
    // frequencies below are taken as the ends of the range, which relies on ascending order.
    stored.maxOhms = *std::max_element (curve.ohms.begin(), curve.ohms.end());
    stored.fromHz = curve.freqs.front();
    stored.toHz = curve.freqs.back();
    model.setImpedance (stored);

    // The vectors are moved out here, so everything needed from the curve has to be read before
    // this call.
    display->setData (std::move (curve.freqs), std::move (curve.ohms), std::move (curve.degrees));
    resultLabel.setText (resultText (summary), juce::dontSendNotification);
    statusLabel.setText (doneText(), juce::dontSendNotification);
}

// Polls the recorder, so a take that ends by itself is analysed at the next tick, about 200 ms
// later at most unless the message thread is busy.
void ImpedancePanel::timerCallback()
{
    // The take has completed, or ended with its device.
    if (running && ! recorder.isRunning())
        finishMeasurement();
}

void ImpedancePanel::paint (juce::Graphics& g)
{
    g.fillAll (Palette::background);
}

// Rectangles are cut off in sequence, so the order of the calls sets the positions. At 800 x 400
// the margin leaves 788 x 388; the controls take the bottom 76 and the display gets 312. The four
// fixed widths use 432 of the row, which leaves 356 for the status before its inset.
ImpedancePanel::Layout ImpedancePanel::computeLayout (int width, int height)
{
    Layout layout;
    auto area = juce::Rectangle<int> (0, 0, width, height).reduced (6);
    auto controls = area.removeFromBottom (76);
    layout.display = area;

    auto row = controls.removeFromTop (34);
    layout.measureButton = row.removeFromLeft (90).reduced (2);
    layout.stopButton = row.removeFromLeft (72).reduced (2);
    layout.refSlider = row.removeFromLeft (130).reduced (2);
    layout.refLabel = row.removeFromLeft (140).reduced (2);
    layout.statusLabel = row.reduced (2);
    layout.resultLabel = controls.reduced (2);
    return layout;
}

void ImpedancePanel::resized()
{
    const auto layout = computeLayout (getWidth(), getHeight());
    display->setBounds (layout.display);
    measureButton.setBounds (layout.measureButton);
    stopButton.setBounds (layout.stopButton);
    refSlider.setBounds (layout.refSlider);
    refLabel.setBounds (layout.refLabel);
    statusLabel.setBounds (layout.statusLabel);
    resultLabel.setBounds (layout.resultLabel);
}
