#include "distortion/ImpedancePanel.h"

#include "core/AudioEngine.h"
#include "shell/SmallWidgets.h"

#include <algorithm>

using namespace impedance;

ImpedancePanel::ImpedancePanel (AudioEngine& e, SessionModel& m) : engine (e), model (m), run (e.getDeviceManager(), *this)
{
    display = std::make_unique<ImpedanceDisplay>();
    addAndMakeVisible (*display);

    refSlider.setSliderStyle (juce::Slider::LinearHorizontal);
    refSlider.setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
    refSlider.setRange (1.0, 100.0, 0.1);
    refSlider.setValue (static_cast<double> (defaultRefOhms), juce::dontSendNotification);
    refSlider.onValueChange = [this]
    {
        refOhms = static_cast<float> (refSlider.getValue());
        refLabel.setText (refLabelText (refOhms), juce::dontSendNotification);
    };
    addAndMakeVisible (refSlider);

    refLabel.setText (refLabelText (refOhms), juce::dontSendNotification);
    refLabel.setColour (juce::Label::textColourId, juce::Colour (0xff93a0b0));
    addAndMakeVisible (refLabel);

    styleAccentButton (measureButton);
    measureButton.onClick = [this] { startMeasurement(); };
    addAndMakeVisible (measureButton);

    styleDangerButton (stopButton);
    stopButton.setEnabled (false);
    stopButton.onClick = [this] { finishMeasurement(); };
    addAndMakeVisible (stopButton);

    statusLabel.setColour (juce::Label::textColourId, juce::Colour (0xff5e6b7b));
    addAndMakeVisible (statusLabel);

    resultLabel.setColour (juce::Label::textColourId, juce::Colour (0xff1592c8));
    resultLabel.setFont (juce::Font (12.0f, juce::Font::bold));
    addAndMakeVisible (resultLabel);
}

ImpedancePanel::~ImpedancePanel()
{
    stopRunning();
}

Summary ImpedancePanel::getSummary() const
{
    const auto& stored = model.getImpedance();
    Summary s;
    s.valid = stored.valid;
    s.zMinOhms = stored.reOhms;
    s.resonanceHz = stored.fsHz;
    return s;
}

size_t ImpedancePanel::getCaptureCapacity()
{
    const std::lock_guard<std::mutex> lock (captureLock);
    return std::min (speakerCapture.capacity(), referenceCapture.capacity());
}

size_t ImpedancePanel::getCaptureLength()
{
    const std::lock_guard<std::mutex> lock (captureLock);
    return speakerCapture.size();
}

void ImpedancePanel::startMeasurement()
{
    if (running)
        return;

    // The rate the device runs at now: the stored one is 48000 until a device has started with
    // this screen's callback on it.
    if (auto* device = engine.getDeviceManager().getCurrentAudioDevice())
        sampleRate = device->getCurrentSampleRate();

    plan = planMeasurement (sampleRate);
    sweep = makeSweep (sampleRate);
    targetSamples = plan.targetSamples;

    {
        const std::lock_guard<std::mutex> lock (captureLock);
        speakerCapture.clear();
        referenceCapture.clear();
        speakerCapture.reserve (static_cast<size_t> (plan.reservedSamples));
        referenceCapture.reserve (static_cast<size_t> (plan.reservedSamples));
    }

    running = true;
    run.begin();

    measureButton.setEnabled (false);
    stopButton.setEnabled (true);
    statusLabel.setText (measuringText(), juce::dontSendNotification);
    startTimer (tickMs);
}

void ImpedancePanel::stopRunning()
{
    running = false;
    run.end();

    stopTimer();
    measureButton.setEnabled (true);
    stopButton.setEnabled (false);
}

void ImpedancePanel::finishMeasurement()
{
    stopRunning();

    bool empty = false;
    {
        const std::lock_guard<std::mutex> lock (captureLock);
        empty = speakerCapture.empty();
    }

    if (empty)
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
    Curve curve;
    {
        const std::lock_guard<std::mutex> lock (captureLock);
        if (! referencePresent.load() || referenceCapture.empty())
        {
            statusLabel.setText (needTwoInputsText(), juce::dontSendNotification);
            resultLabel.setText (noReferenceText(), juce::dontSendNotification);
            return;
        }

        curve = analyse (speakerCapture, referenceCapture, targetSamples, sampleRate, refOhms);
    }

    ++analyses;
    if (curve.ohms.empty())
    {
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
    stored.maxOhms = *std::max_element (curve.ohms.begin(), curve.ohms.end());
    stored.fromHz = curve.freqs.front();
    stored.toHz = curve.freqs.back();
    model.setImpedance (stored);

    display->setData (std::move (curve.freqs), std::move (curve.ohms), std::move (curve.degrees));
    resultLabel.setText (resultText (summary), juce::dontSendNotification);
    statusLabel.setText (doneText(), juce::dontSendNotification);
}

void ImpedancePanel::timerCallback()
{
    if (! running)
        return;

    if (run.isCompleted())
    {
        finishMeasurement();
        return;
    }

    size_t captured = 0;
    {
        const std::lock_guard<std::mutex> lock (captureLock);
        captured = speakerCapture.size();
    }

    if (run.hasTimedOut (captured, captureTimeoutSeconds (sampleRate)))
        finishMeasurement();
}

void ImpedancePanel::audioDeviceAboutToStart (juce::AudioIODevice* device)
{
    sampleRate = device->getCurrentSampleRate();
}

void ImpedancePanel::audioDeviceIOCallbackWithContext (const float* const* inputs, int numInputs, float* const* outputs,
                                                       int numOutputs, int numSamples, const juce::AudioIODeviceCallbackContext&)
{
    // The sweep at full scale on every output.
    if (! run.playBlock (sweep, 1.0f, -1, outputs, numOutputs, numSamples))
        return;

    const std::lock_guard<std::mutex> lock (captureLock);
    referencePresent.store (numInputs >= 2 && inputs[1] != nullptr);

    // Never past the target: the captures hold what the start reserved and the audio thread never
    // reallocates them.
    const auto target = static_cast<size_t> (targetSamples);
    const auto append = [numSamples, target] (std::vector<float>& capture, const float* input)
    {
        const auto room = target > capture.size() ? target - capture.size() : size_t { 0 };
        const auto count = std::min (room, static_cast<size_t> (numSamples));
        capture.insert (capture.end(), input, input + count);
    };

    if (numInputs >= 1 && inputs[0] != nullptr)
        append (speakerCapture, inputs[0]);
    if (numInputs >= 2 && inputs[1] != nullptr)
        append (referenceCapture, inputs[1]);

    if (speakerCapture.size() >= target && ! run.isPlaying())
        run.markCompleted();
}

void ImpedancePanel::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (backgroundColour));
}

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
