/*
 * Runs a room measurement as a loop between threads: the audio callback plays generated noise and
 * pushes it, paired with the microphone block, into the analyser; a timer tick takes the averaged
 * result, analyses it and passes it on to the chart, the labels and the session model. The slower
 * STI and band figures go through stiWorker and come back as a landing that updates the same
 * state. startStop and deactivate bracket a run. Settings are applied before the callback is
 * registered and again when a device starts, because its sample rate enters the configuration.
 */
#include "distortion/AcousticsPanel.h"

#include "core/AudioEngine.h"
#include "core/DeviceCheck.h"
#include "core/Utf8.h"
#include "shell/Palette.h"
#include "shell/SmallWidgets.h"
#include "shell/ZELLookAndFeel.h"

#include <algorithm>
#include <cstring>

namespace
{
    // Same order as the fits array in show and as fitColours: one index picks the fit, its colour
    // and its name.
    const char* const fitNames[] { "EDT", "T20", "T30" };
}

AcousticsPanel::AcousticsPanel (AudioEngine& e, SessionModel& m) : engine (e), model (m), analyser (makeTransferAnalyser())
{
    chart = std::make_unique<DecayChart>();
    addAndMakeVisible (*chart);
    strip = std::make_unique<BandRTStrip>();
    addAndMakeVisible (*strip);

    for (int id = 1; id <= 6; ++id)
        fftBox.addItem ("FFT " + juce::String (1 << (id + Acoustics::fftOrderOffset)), id);   // the frame in points
    fftBox.setSelectedId (5, juce::dontSendNotification);
    fftBox.onChange = [this] { applySettings(); };
    addAndMakeVisible (fftBox);

    // Ids start at 1 because JUCE keeps 0 for "nothing selected", hence the id - 1 when indexing
    // the lengths.
    for (int id = 1; id <= 6; ++id)
        irBox.addItem (juce::String (Acoustics::irLengthsMs[static_cast<size_t> (id - 1)]) + "ms", id);
    irBox.setSelectedId (4, juce::dontSendNotification);
    irBox.onChange = [this] { applySettings(); };
    addAndMakeVisible (irBox);

    levelSlider.setSliderStyle (juce::Slider::LinearHorizontal);
    levelSlider.setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
    levelSlider.setRange (5.0, 100.0, 1.0);
    // Set without notification, so setLevel does not run here: 40 has to agree with the 0.16 that
    // level starts from (0.4 squared) and with the label text below.
    levelSlider.setValue (40.0, juce::dontSendNotification);
    levelSlider.onValueChange = [this] { setLevel (levelSlider.getValue()); };
    addAndMakeVisible (levelSlider);

    levelLabel.setText ("40%", juce::dontSendNotification);
    levelLabel.setColour (juce::Label::textColourId, Palette::labelText);
    addAndMakeVisible (levelLabel);

    startButton.setButtonText (u8 ("시작"));
    styleToggleButton (startButton);
    startButton.onClick = [this] { startStop(); };
    addAndMakeVisible (startButton);

    hintLabel.setText (Acoustics::hintText (state), juce::dontSendNotification);
    hintLabel.setColour (juce::Label::textColourId, Palette::hintText);
    addAndMakeVisible (hintLabel);

    const auto initial = Acoustics::initialLabelTexts();
    for (size_t k = 0; k < valueLabels.size(); ++k)
    {
        valueLabels[k].setText (initial[k], juce::dontSendNotification);
        valueLabels[k].setColour (juce::Label::textColourId, Palette::brightText);
        valueLabels[k].setFont (juce::Font (14.0f, juce::Font::bold));
        addAndMakeVisible (valueLabels[k]);
    }

    // Comes last because it reads the selected ids of both boxes.
    applySettings();
}

AcousticsPanel::~AcousticsPanel()
{
    // Takes the audio callback off the device before the members it uses are destroyed.
    deactivate();
}

void AcousticsPanel::applySettings()
{
    // Without an analyser the noise still plays, but there is nothing to configure or to read
    // results from.
    if (analyser == nullptr)
        return;

    config = Acoustics::configFor (fftBox.getSelectedId(), irBox.getSelectedId(), sampleRate);
    Acoustics::apply (config, *analyser);
}

void AcousticsPanel::startStop()
{
    if (running)
    {
        deactivate();
        return;
    }

    // Asked before anything is changed, so a refused start leaves no callback or timer to undo.
    // The reason stays in the hint until showLabels next writes it.
    if (const auto why = DeviceCheck::refusal (engine); why.isNotEmpty())
    {
        hintLabel.setText (why, juce::dontSendNotification);
        startButton.setToggleState (false, juce::dontSendNotification);
        return;
    }

    applySettings();
    // An STI still being computed belongs to earlier data and must not land among the new run's
    // figures. For the same reason the analyser is reset before it is enabled.
    stiWorker.cancel();
    if (analyser != nullptr)
    {
        analyser->reset();
        analyser->setEnabled (true);
    }

    // With a device open, JUCE calls audioDeviceAboutToStart from inside this call, so the sample
    // rate and the scratch buffer are set before the first block arrives.
    engine.getDeviceManager().addAudioCallback (this);
    running = true;
    startButton.setButtonText (u8 ("중지"));
    startButton.setToggleState (true, juce::dontSendNotification);
    startTimer (tickMs);
}

void AcousticsPanel::deactivate()
{
    // Ahead of the running test because analyse can be called, and can submit an STI, without a
    // run. A second call to deactivate does no more than this.
    stiWorker.cancel();
    if (! running)
        return;

    running = false;
    startButton.setButtonText (u8 ("시작"));
    startButton.setToggleState (false, juce::dontSendNotification);
    if (analyser != nullptr)
        analyser->setEnabled (false);
    // Once this returns, the audio thread is out of the callback and will not enter it again,
    // which the destructor relies on.
    engine.getDeviceManager().removeAudioCallback (this);
    stopTimer();
}

void AcousticsPanel::setLevel (double value)
{
    // Squared so that the lower part of the slider gives finer steps: 100 becomes 1.0, 50 becomes
    // 0.25 and 5 becomes 0.0025. Relaxed order is enough, since no other data is published along
    // with the value.
    const auto fraction = value / 100.0;
    level.store (static_cast<float> (fraction * fraction), std::memory_order_relaxed);
    levelLabel.setText (juce::String (juce::roundToInt (value)) + "%", juce::dontSendNotification);
}

void AcousticsPanel::update()
{
    // Ticks come at a fixed pace whether or not a new average is ready; one without leaves the
    // last figures standing.
    if (analyser == nullptr || ! analyser->hasNewResult())
        return;

    analyser->getResult (latest);
    analyse (latest);
}

void AcousticsPanel::analyse (const TransferResult& result)
{
    // Deferred: the tick only reports that the STI and the band times are due, and show hands them
    // to the worker.
    auto tick = Acoustics::update (state, result, config.irPostMs, Acoustics::StiStep::deferred, workspace);
    if (tick.decay.analysed)
        show (tick);
    // Given back only after show has read it, so that the next tick can reuse its storage.
    workspace.decay = std::move (tick.decay);
}

void AcousticsPanel::show (const Acoustics::Tick& tick)
{
    const auto& d = tick.decay;

    // The STI and the band times take several frames' time: the worker computes them on this
    // tick's tail while the ticks go on with the last ones. One still running is left to finish.
    if (tick.stiAndBandsDue && ! stiWorker.isBusy())
    {
        // The inputs are captured by value because the decay goes back to the workspace when
        // analyse ends, while the worker may still be running. On the worker, this is only passed
        // along: state, widgets and model are touched in the landing, on the message thread.
        stiWorker.submit ([tail = d.tail, fs = d.sampleRate, usable = d.usable, this] (const std::atomic<bool>&)
        {
            auto computed = Acoustics::stiAndBandsOfTail (tail, fs, usable);
            return AnalysisWorker::Landing ([this, computed = std::move (computed)]() mutable
            {
                // The tick that asked for these figures has already drawn its labels and stored
                // its record, so the landing does both again with the new values in state.
                Acoustics::applyStiAndBands (state, std::move (computed));
                ++stiComputations;
                strip->setBands (state.bands);
                showLabels();
                model.setAcoustics (state.result);
            });
        });
    }

    // A decay that outgrew the window has withdrawn the band times with the rest of its figures.
    if (d.outgrown)
        strip->setBands (state.bands);

    chart->setCurve (d.curve, d.sampleRate);
    const DecayFit* fits[] { &d.edt, &d.t20, &d.t30 };
    // Invalid fits are passed too, so the chart learns that a line from an earlier tick no longer
    // holds.
    for (int k = 0; k < 3; ++k)
        chart->setFit (k, fits[k]->valid, fits[k]->rtMs, fitColours[static_cast<size_t> (k)], fitNames[k]);

    showLabels();

    // The timer's tick: the message thread, as the model requires.
    model.setAcoustics (state.result);
}

void AcousticsPanel::showLabels()
{
    // Must supply a text for each of the eight labels; the loop indexes it by label without a
    // check.
    const auto texts = Acoustics::labelTexts (state);
    for (size_t k = 0; k < valueLabels.size(); ++k)
        valueLabels[k].setText (texts[k], juce::dontSendNotification);
    hintLabel.setText (Acoustics::hintText (state), juce::dontSendNotification);
}

void AcousticsPanel::audioDeviceAboutToStart (juce::AudioIODevice* device)
{
    if (device == nullptr)
        return;

    // Stored before applySettings below, which builds the configuration from it.
    sampleRate = device->getCurrentSampleRate();
    if (analyser != nullptr)
        analyser->sampleRate = sampleRate;
    // Sized here so that the audio callback normally need not allocate: a device with 512-sample
    // blocks gets 1024 samples, one with 2048 gets 2048.
    scratch.assign (static_cast<size_t> (std::max (1024, device->getCurrentBufferSizeSamples())), 0.0f);
    // The message thread may be reading the configuration: the device starts while it waits in the
    // device manager's calls, never during a tick.
    applySettings();
}

void AcousticsPanel::audioDeviceIOCallbackWithContext (const float* const* inputs, int numInputs, float* const* outputs,
                                                       int numOutputs, int numSamples,
                                                       const juce::AudioIODeviceCallbackContext&)
{
    if (numSamples <= 0)
        return;

    // Only when the device delivers a larger block than it announced.
    if (scratch.size() < static_cast<size_t> (numSamples))
        scratch.resize (static_cast<size_t> (numSamples));

    // One mono block serves both as the sound on each output and as the analyser's reference, so
    // the two are sample for sample the same.
    pink.generate (random, scratch.data(), numSamples, static_cast<double> (level.load (std::memory_order_relaxed)));

    for (int ch = 0; ch < numOutputs; ++ch)
        if (outputs[ch] != nullptr)
            std::memcpy (outputs[ch], scratch.data(), sizeof (float) * static_cast<size_t> (numSamples));

    if (numInputs <= 0)
        return;

    // The chosen channel may lie beyond what this device has: index 3 with two inputs becomes 1.
    // The return above keeps the upper bound from falling below 0.
    const int mic = std::clamp (engine.getInputChannel(), 0, numInputs - 1);
    // Noise and microphone go in together with equal lengths, or not at all, which keeps the two
    // streams aligned.
    if (inputs[mic] != nullptr && analyser != nullptr)
        analyser->push (scratch.data(), inputs[mic], numSamples);
}

void AcousticsPanel::paint (juce::Graphics& g)
{
    g.fillAll (Palette::background);
}

void AcousticsPanel::resized()
{
    auto r = getLocalBounds().reduced (6);

    auto controls = r.removeFromTop (38);
    startButton.setBounds (controls.removeFromLeft (80).reduced (2));
    levelSlider.setBounds (controls.removeFromLeft (90).reduced (2));
    levelLabel.setBounds (controls.removeFromLeft (38).reduced (2));
    // Each box 90 px, or wider where its widest choice needs it.
    for (auto* box : { &fftBox, &irBox })
        box->setBounds (controls.removeFromLeft (std::max (90, ZELLookAndFeel::comboBoxWidthToFit (*box) + 4)).reduced (2));
    hintLabel.setBounds (controls.reduced (2));

    r.removeFromTop (4);
    auto values = r.removeFromTop (26);
    // The 8 is the size of valueLabels. Integer division leaves the remainder free at the right: a
    // 788 px row gives cells of 98 and 4 px over.
    const int cell = values.getWidth() / 8;
    for (auto& label : valueLabels)
        label.setBounds (values.removeFromLeft (cell).reduced (2));

    r.removeFromTop (4);
    strip->setBounds (r.removeFromBottom (74));
    r.removeFromBottom (4);
    // The chart takes whatever is left, so it alone absorbs a change of height: a panel 600 px
    // high leaves it 438.
    chart->setBounds (r);
}
