/*
 * Plays a test tone, records the microphone into a ring and measures distortion from the newest
 * half second. The widgets write atomics that the audio callback reads once per block; the
 * callback fills the ring, and the timer's analyse() copies from it under ringLock, measures the
 * copy without the lock and passes the result to the display, the result line and the model.
 * start() and deactivate() add and remove the callback and the timer together.
 */
#include "distortion/THDPanel.h"

#include "core/AudioEngine.h"
#include "core/DeviceCheck.h"
#include "core/LevelText.h"
#include "core/Utf8.h"
#include "shell/Palette.h"
#include "shell/SmallWidgets.h"

#include <algorithm>
#include <cmath>

// The widgets are given their first values without notification, because the atomics already start
// with matching ones: mode 0, 1000 Hz, 60 Hz and an amplitude of 0.25, which is about -12 dBFS.
// Changing a default means changing it in both places.
THDPanel::THDPanel (AudioEngine& e, SessionModel& m) : engine (e), model (m)
{
    display = std::make_unique<THDBarDisplay>();
    addAndMakeVisible (*display);

    // The item IDs are the mode plus 1, since a ComboBox keeps ID 0 for no selection;
    // modeChanged() takes the 1 off again.
    modeBox.addItem (u8 ("THD (단일 주파수)"), 1);
    modeBox.addItem (u8 ("IMD-SMPTE (2 주파수)"), 2);
    modeBox.setSelectedId (1, juce::dontSendNotification);
    modeBox.onChange = [this] { modeChanged(); };
    addAndMakeVisible (modeBox);

    f1Slider.setSliderStyle (juce::Slider::LinearHorizontal);
    f1Slider.setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
    f1Slider.setRange (20.0, 20000.0, 1.0);
    // Puts 1 kHz at the middle of the travel; on a linear scale the low frequencies would be
    // squeezed into the left end.
    f1Slider.setSkewFactorFromMidPoint (1000.0);
    f1Slider.setValue (1000.0, juce::dontSendNotification);
    f1Slider.onValueChange = [this]
    {
        f1.store (static_cast<float> (f1Slider.getValue()));
        f1Label.setText (LevelText::hertz (f1Slider.getValue()), juce::dontSendNotification);
    };
    addAndMakeVisible (f1Slider);

    f1Label.setText (LevelText::hertz (1000.0), juce::dontSendNotification);
    f1Label.setColour (juce::Label::textColourId, Palette::labelText);
    addAndMakeVisible (f1Label);

    f2Slider.setSliderStyle (juce::Slider::LinearHorizontal);
    f2Slider.setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
    f2Slider.setRange (20.0, 1000.0, 1.0);
    f2Slider.setValue (60.0, juce::dontSendNotification);
    f2Slider.onValueChange = [this]
    {
        f2.store (static_cast<float> (f2Slider.getValue()));
        f2Label.setText (LevelText::hertz (f2Slider.getValue()), juce::dontSendNotification);
    };
    addAndMakeVisible (f2Slider);

    f2Label.setText (LevelText::hertz (60.0), juce::dontSendNotification);
    f2Label.setColour (juce::Label::textColourId, Palette::hintText);
    addAndMakeVisible (f2Label);

    // IDs count up from 1, so ID 2, selected next, is -12 dBFS.
    levelBox.addItemList ({ "-6 dBFS", "-12 dBFS", "-18 dBFS", "-24 dBFS" }, 1);
    levelBox.setSelectedId (2, juce::dontSendNotification);
    levelBox.onChange = [this] { amplitude.store (ToneDistortion::amplitudeForLevelItem (levelBox.getSelectedId())); };
    addAndMakeVisible (levelBox);

    styleToggleButton (startButton);
    startButton.onClick = [this]
    {
        // The running flag decides, not the button's toggle state, which start() and deactivate()
        // set themselves.
        if (running)
            deactivate();
        else
            start();
    };
    addAndMakeVisible (startButton);

    resultLabel.setColour (juce::Label::textColourId, Palette::labelText);
    resultLabel.setFont (juce::Font (juce::Font::getDefaultMonospacedFontName(), 10.5f, juce::Font::plain));
    addAndMakeVisible (resultLabel);

    noticeLabel.setColour (juce::Label::textColourId, Palette::warning);
    noticeLabel.setFont (juce::Font (13.0f));
    addAndMakeVisible (noticeLabel);
}

THDPanel::~THDPanel()
{
    // The device manager and the timer must let go of this object before its members are
    // destroyed.
    deactivate();
}

// Takes effect in the callback from its next block. The empty bar list removes the other mode's
// result, so the hint shows until the next analysis.
void THDPanel::modeChanged()
{
    mode.store (modeBox.getSelectedId() - 1);
    if (mode.load() == 1)
        display->setBars ({}, 0.0f, "IMD", "IM");
    else
        display->setBars ({}, 0.0f, "THD", "H");
}

void THDPanel::start()
{
    // A refusal leaves everything stopped: no callback, no timer and running still false, with the
    // reason shown beside the button.
    if (const auto why = DeviceCheck::refusal (engine); why.isNotEmpty())
    {
        noticeLabel.setText (why, juce::dontSendNotification);
        startButton.setToggleState (false, juce::dontSendNotification);
        return;
    }

    noticeLabel.setText ({}, juce::dontSendNotification);

    // With an open device this first runs audioDeviceAboutToStart, which empties the ring, so a run
    // never analyses what an earlier one recorded.
    engine.getDeviceManager().addAudioCallback (this);
    running = true;
    startButton.setButtonText (u8 ("중지"));
    startButton.setToggleState (true, juce::dontSendNotification);
    startTimer (tickMs);
}

void THDPanel::deactivate()
{
    // Makes a second call harmless, as when the destructor follows a stop by the button.
    if (! running)
        return;

    running = false;
    startButton.setButtonText (u8 ("시작"));
    startButton.setToggleState (false, juce::dontSendNotification);
    engine.getDeviceManager().removeAudioCallback (this);
    stopTimer();
}

void THDPanel::audioDeviceAboutToStart (juce::AudioIODevice* device)
{
    sampleRate = device->getCurrentSampleRate();
    const std::lock_guard<std::mutex> lock (ringLock);
    // Two seconds at the device's rate, 96000 samples at 48 kHz. The length depends on the rate,
    // so it is set again whenever a device starts; at least one sample keeps the ring from being
    // empty.
    ring.assign (static_cast<size_t> (std::max (1, static_cast<int> (2.0 * sampleRate))), 0.0f);
    writePosition = 0;
    fillCount = 0;
    blockDropped = false;
}

// Writes the tone first and records second, so each early return below gives up only the recording
// and the outputs are already filled.
void THDPanel::audioDeviceIOCallbackWithContext (const float* const* inputs, int numInputs, float* const* outputs,
                                                 int numOutputs, int numSamples, const juce::AudioIODeviceCallbackContext&)
{
    // Read once per block, so a setting changed meanwhile applies from the next block on and not
    // in the middle of this one.
    const float a = amplitude.load();
    const int m = mode.load();
    const float twoPi = 6.2831855f;
    const float rate = static_cast<float> (sampleRate);
    // Radians per sample: 1000 Hz at 48 kHz advances the phase by about 0.131.
    const float step1 = f1.load() * twoPi / rate;
    const float step2 = f2.load() * twoPi / rate;

    for (int ch = 0; ch < numOutputs; ++ch)
        if (outputs[ch] != nullptr)
            juce::FloatVectorOperations::clear (outputs[ch], numSamples);

    for (int i = 0; i < numSamples; ++i)
    {
        // The pair has f2 at four times the strength of f1. Dividing by 1.25 keeps the peak within
        // a: with a = 0.25 the parts are 0.05 and 0.2.
        const float sample = m == 1 ? (0.25f * std::sin (phase1) + std::sin (phase2)) / 1.25f * a
                                    : a * std::sin (phase1);

        for (int ch = 0; ch < numOutputs; ++ch)
            if (outputs[ch] != nullptr)
                outputs[ch][i] = sample;

        // The phases carry over between blocks, so the wave has no jump at a block edge or when a
        // frequency changes. Wrapping at a full turn keeps them small, where a float is still
        // precise.
        phase1 = std::fmod (phase1 + step1, twoPi);
        phase2 = std::fmod (phase2 + step2, twoPi);
    }

    if (numInputs <= 0)
        return;

    const int setting = engine.getInputChannel();
    // A negative setting takes the first input, and one beyond the device takes its last: 5 with
    // two inputs reads index 1.
    const int index = setting < 0 ? 0 : std::min (setting, numInputs - 1);
    const float* input = inputs[index];
    if (input == nullptr)
        return;

    // A try-lock: a block that finds the timer copying is dropped rather than waited for, and the
    // ring counts its fill again from the next block, so no half second read spans the gap.
    const std::unique_lock<std::mutex> lock (ringLock, std::try_to_lock);
    if (! lock.owns_lock())
    {
        blockDropped = true;
        return;
    }

    const int size = static_cast<int> (ring.size());
    // The ring is empty until a device has started, and the write below needs at least one
    // element.
    if (size == 0)
        return;

    if (blockDropped)
    {
        // Only the count restarts. The write position stays, and the older samples are no longer
        // counted as part of the newest stretch.
        fillCount = 0;
        blockDropped = false;
    }

    for (int i = 0; i < numSamples; ++i)
    {
        ring[static_cast<size_t> (writePosition)] = input[i];
        if (++writePosition >= size)
            writePosition = 0;
    }

    // Capped at the ring's size, since older samples have been overwritten by then; the cap also
    // keeps the count from overflowing in a long run.
    fillCount = std::min (fillCount + numSamples, size);
}

THDPanel::Result THDPanel::measureThd (float f, const std::vector<float>& samples) const
{
    return ToneDistortion::measureThd (ToneDistortion::computeSpectrum (samples, sampleRate), f, sampleRate);
}

THDPanel::Result THDPanel::measureImd (float fHigh, float fLow, const std::vector<float>& samples) const
{
    return ToneDistortion::measureImd (ToneDistortion::computeSpectrum (samples, sampleRate), fHigh, fLow, sampleRate);
}

void THDPanel::analyse()
{
    std::vector<float> samples;
    {
        const std::lock_guard<std::mutex> lock (ringLock);
        const int n = static_cast<int> (0.5 * sampleRate);
        const int size = static_cast<int> (ring.size());
        // Until half a second without a gap is there (24000 samples at 48 kHz), the tick changes
        // nothing and the last result stays on screen.
        if (n <= 0 || fillCount < n || size < n)
            return;

        // Two straight runs of the ring: the lock is held, and blocks dropped, as briefly as can be.
        samples.resize (static_cast<size_t> (n));
        // The remainder of a negative number is negative in C++, hence the second step. With
        // writePosition 10000, n 24000 and size 96000, -14000 becomes 82000; 14000 samples are
        // copied from there and 10000 from the ring's start.
        const int from = ((writePosition - n) % size + size) % size;
        const int firstRun = std::min (n, size - from);
        std::copy_n (ring.begin() + from, firstRun, samples.begin());
        std::copy_n (ring.begin(), n - firstRun, samples.begin() + firstRun);
    }

    // The callback compares this same number with 1, so the enum's imd has to keep that value.
    const auto m = static_cast<ToneDistortion::Mode> (mode.load());
    const bool imd = m == ToneDistortion::Mode::imd;
    const float tone = f1.load(), lowTone = f2.load();
    // From here on only the copy is used, so the audio thread can record while the spectrum is
    // computed. The high tone goes first in measureImd().
    const auto result = imd ? measureImd (tone, lowTone, samples) : measureThd (tone, samples);

    if (imd)
        display->setBars (result.bars, result.percent, "IMD", "IM");
    else
        display->setBars (result.bars, result.percent, "THD", "H");

    resultLabel.setText (ToneDistortion::resultText (m, result), juce::dontSendNotification);
    // Counts finished analyses whatever their outcome; ticks that returned early are left out.
    ++analyses;

    // Only a measured outcome is a reading: a silent microphone, or a tone with no harmonic the
    // rate can hold, reads 0 % that is no result, so the model keeps the last real reading.
    if (result.outcome == ToneDistortion::Outcome::measured)
    {
        Session::ToneDistortion reading;
        reading.valid = true;
        reading.imd = imd;
        reading.percent = result.percent;
        reading.frequencyHz = imd ? lowTone : tone;   // IMD: the pair's low, modulating tone (f2)
        model.setToneDistortion (reading);
    }
}

void THDPanel::paint (juce::Graphics& g)
{
    g.fillAll (Palette::background);
}

// Works from the size alone, with no widget touched. Each removal takes its strip from what the
// one before left, so the order of the lines is the order on screen. At a height of 300 the
// margins leave 288, the controls take 72 and the display keeps 216.
THDPanel::Layout THDPanel::computeLayout (int width, int height)
{
    Layout layout;
    auto area = juce::Rectangle<int> (0, 0, width, height).reduced (6);
    auto controls = area.removeFromBottom (72);
    layout.display = area;

    auto row1 = controls.removeFromTop (34);
    auto row2 = controls.removeFromTop (34);
    layout.startButton = row1.removeFromLeft (80).reduced (2);
    layout.modeBox = row1.removeFromLeft (180).reduced (2);   // holds "IMD-SMPTE (2 주파수)" whole
    layout.levelBox = row1.removeFromLeft (100).reduced (2);
    // Trims no more than the row still has, so a narrow panel does not give a negative width.
    layout.noticeLabel = row1.withTrimmedLeft (std::min (8, row1.getWidth())).reduced (2);
    layout.f1Slider = row2.removeFromLeft (160).reduced (2);
    layout.f1Label = row2.removeFromLeft (70).reduced (2);
    layout.f2Slider = row2.removeFromLeft (120).reduced (2);
    layout.f2Label = row2.removeFromLeft (70).reduced (2);
    // Gets what the fixed 420 pixels leave: in a panel 600 wide, 588 - 420 = 168, less 2 on each
    // side.
    layout.resultLabel = row2.reduced (2);
    return layout;
}

void THDPanel::resized()
{
    const auto layout = computeLayout (getWidth(), getHeight());
    display->setBounds (layout.display);
    startButton.setBounds (layout.startButton);
    modeBox.setBounds (layout.modeBox);
    levelBox.setBounds (layout.levelBox);
    f1Slider.setBounds (layout.f1Slider);
    f1Label.setBounds (layout.f1Label);
    f2Slider.setBounds (layout.f2Slider);
    f2Label.setBounds (layout.f2Label);
    resultLabel.setBounds (layout.resultLabel);
    noticeLabel.setBounds (layout.noticeLabel);
}
