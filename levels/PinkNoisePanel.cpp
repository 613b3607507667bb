/*
 * Drives a pink-noise measurement from one start/stop switch. toggleRun registers the panel as a
 * device callback and starts a timer; from then on the audio thread fills the outputs while the
 * timer pulls spectra from the engine's analyser, corrects and averages them, and hands them to
 * the chart. The two threads meet only in two atomics, the gain (written by the slider) and the
 * sample rate (written when the device starts). deactivate undoes both registrations and has to
 * run before the panel goes away.
 */
#include "levels/PinkNoisePanel.h"

#include "core/DeviceCheck.h"
#include "core/MicCalibration.h"
#include "core/TargetMatch.h"
#include "core/Utf8.h"
#include "levels/LevelRows.h"
#include "shell/Palette.h"
#include "shell/SmallWidgets.h"

#include <algorithm>
#include <cmath>

const std::array<juce::uint32, 5> PinkNoisePanel::snapshotColours { 0xfff87171, 0xfffbbf24, 0xff6bcb77, 0xff60a5fa, 0xffc084fc };

PinkNoisePanel::PinkNoisePanel (AudioEngine& e) : engine (e)
{
    startButton.setButtonText (u8 ("시작"));
    styleToggleButton (startButton);
    // A click does not flip the button by itself: toggleRun and deactivate set its state, so a
    // refused start leaves it off.
    startButton.setClickingTogglesState (false);
    startButton.onClick = [this] { toggleRun(); };
    addAndMakeVisible (startButton);

    levelSlider.setSliderStyle (juce::Slider::LinearHorizontal);
    levelSlider.setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
    levelSlider.setRange (5.0, 100.0, 1.0);
    // 100 * sqrt(0.1) is 31.6, which the slider's step of 1 rounds to 32; levelChanged squares it,
    // so the starting gain is 0.1024.
    levelSlider.setValue (juce::jlimit (0.0, 100.0, 100.0 * std::sqrt (0.1)), juce::sendNotificationAsync);
    levelSlider.onValueChange = [this] { levelChanged(); };
    addAndMakeVisible (levelSlider);

    levelLabel.setFont (juce::Font (10.5f));
    levelLabel.setColour (juce::Label::textColourId, Palette::labelText);
    addAndMakeVisible (levelLabel);

    averagingBox.addItem (u8 ("즉시"), 1);
    averagingBox.addItem (u8 ("평균 x3"), 2);
    averagingBox.addItem (u8 ("평균 x5"), 3);
    averagingBox.addItem (u8 ("평균 x10"), 4);
    averagingBox.setSelectedId (2, juce::dontSendNotification);
    addAndMakeVisible (averagingBox);

    snapshotButton.setButtonText (u8 ("스냅샷"));
    snapshotButton.onClick = [this] { takeSnapshot(); };
    addAndMakeVisible (snapshotButton);

    statusLabel.setColour (juce::Label::textColourId, Palette::hintText);
    addAndMakeVisible (statusLabel);

    chart = LevelRows::addSpectrum (*this);

    // The slider's own notification arrives later through the message queue, so the gain and the
    // label are set here first.
    levelChanged();
}

PinkNoisePanel::~PinkNoisePanel()
{
    // The device manager holds a plain pointer to this panel, so the callback must be removed
    // before the members it uses are destroyed.
    deactivate();
}

//==================================================================================================
int PinkNoisePanel::averagingFrames (int selectedId)
{
    // Id 2 gives index 1, three readings. A box with nothing selected reports id 0, which is
    // clamped to 1 and means no averaging.
    static constexpr int frames[] = { 1, 3, 5, 10 };
    return frames[juce::jlimit (1, 4, selectedId) - 1];
}

// n must be at least 1. Snapshot 6 gives 2 + 5 % 4 = 3, the slot that snapshot 2 had.
int PinkNoisePanel::snapshotSlot (int n)
{
    return 2 + (n - 1) % 4;
}

// Uses the same cycle as snapshotSlot, so a slot keeps its colour when a later snapshot replaces
// the earlier one. Change both together.
juce::Colour PinkNoisePanel::snapshotColour (int n)
{
    return juce::Colour (snapshotColours[static_cast<size_t> ((n - 1) % 4)]);
}

// The gain is the square of the slider's fraction: 50 % gives 0.25 and 100 % gives 1. The store is
// atomic because the audio thread loads the gain while the slider moves.
void PinkNoisePanel::levelChanged()
{
    const double p = levelSlider.getValue();
    const double g = juce::jlimit (0.0, 1.0, p / 100.0);
    gain.store (static_cast<float> (g * g));
    levelLabel.setText (formatLevelText (p), juce::dontSendNotification);
}

void PinkNoisePanel::toggleRun()
{
    if (running)
    {
        deactivate();
        return;
    }

    // An empty text means the device can be used. Otherwise the reason goes to the status line and
    // nothing has been started that would need undoing.
    if (const auto why = DeviceCheck::refusal (engine); why.isNotEmpty())
    {
        statusLabel.setText (why, juce::dontSendNotification);
        startButton.setToggleState (false, juce::dontSendNotification);
        return;
    }

    // Cleared before the run begins so that the mean never mixes readings of two runs. lastLive
    // and the snapshots stay, which keeps the curves of an earlier run available for comparison.
    frameCount = 0;
    averaged.clear();
    history.clear();
    engine.getDeviceManager().addAudioCallback (this);
    running = true;
    startButton.setButtonText (u8 ("중지"));
    startButton.setToggleState (true, juce::dontSendNotification);
    statusLabel.setText (u8 ("측정 중..."), juce::dontSendNotification);
    startTimer (timerMs);
}

void PinkNoisePanel::deactivate()
{
    // Makes a second call harmless: the destructor calls this as well, and without the check it
    // would overwrite the status text of a panel that is already stopped.
    if (! running)
        return;

    running = false;
    startButton.setButtonText (u8 ("시작"));
    startButton.setToggleState (false, juce::dontSendNotification);
    statusLabel.setText (u8 ("정지  (") + juce::String (frameCount) + u8 (" 프레임)"), juce::dontSendNotification);
    // Once this returns the audio thread no longer calls into the panel.
    engine.getDeviceManager().removeAudioCallback (this);
    stopTimer();
}

// Stores the latest corrected live spectrum, not the mean. Every snapshot stays in the vector, so
// the numbering goes on past 4 while the chart shows the last four. It also works after a stop, as
// lastLive is kept.
void PinkNoisePanel::takeSnapshot()
{
    if (lastLive.empty())
        return;

    snapshots.push_back (lastLive);
    const int n = static_cast<int> (snapshots.size());
    chart->setSpectrum (snapshotSlot (n), snapshots.back(), snapshotColour (n), u8 ("스냅 ") + juce::String (n), false, false);
    statusLabel.setText (u8 ("스냅샷 ") + juce::String (n) + u8 (" 저장됨"), juce::dontSendNotification);
}

//==================================================================================================
void PinkNoisePanel::timerCallback()
{
    std::vector<float> spectrum;
    // A tick without a spectrum changes nothing, so frameCount counts readings and not timer
    // ticks.
    if (! engine.getInputAnalyser().getLatest (spectrum))
        return;

    const double rate = sampleRate.load();
    // Corrected before anything is stored, so the live trace, the mean and the snapshots all carry
    // the same correction.
    MicCalibration::instance().applyToSpectrum (spectrum, rate);

    const int frames = averagingFrames (averagingBox.getSelectedId());
    if (frames > 1)
    {
        // The mean of the dB values, not of powers: what the installer compares by eye.
        history.push_back (spectrum);
        // A loop rather than a single pop, because the user may go from x10 to x3 and several old
        // readings then have to leave at once.
        while (static_cast<int> (history.size()) > frames)
            history.pop_front();

        // Sized to the newest spectrum; the std::min below keeps the index inside both vectors if
        // the length changed within the history.
        averaged.assign (spectrum.size(), 0.0f);
        for (const auto& h : history)
            for (size_t i = 0; i < std::min (h.size(), averaged.size()); ++i)
                averaged[i] += h[i];
        // Divides by the readings actually held, so the mean is right before the history has
        // filled: with x5 chosen, the second reading gives a mean of two. The push above rules out
        // a division by zero. Readings of -60, -50 and -40 dB give -50 dB.
        for (auto& v : averaged)
            v /= static_cast<float> (history.size());
    }
    else
    {
        averaged = spectrum;
        // Going back to an averaging setting later starts from new readings only.
        history.clear();
    }

    ++frameCount;
    lastLive = spectrum;

    // Slots 0 and 1 belong to the live and the mean trace; snapshotSlot starts at 2 for that
    // reason.
    chart->setSampleRate (rate);
    chart->setSpectrum (0, lastLive, Palette::trace, u8 ("실시간"), true, false);
    chart->setSpectrum (1, averaged, Palette::averageTrace, u8 ("평균"), false, false);
    statusLabel.setText (u8 ("측정 중... (") + juce::String (frameCount) + u8 (" 프레임)"), juce::dontSendNotification);
}

//==================================================================================================
void PinkNoisePanel::audioDeviceIOCallbackWithContext (const float* const*, int, float* const* outputChannelData,
                                                       int numOutputChannels, int numSamples,
                                                       const juce::AudioIODeviceCallbackContext&)
{
    // Inactive outputs may come as null pointers, so the first real buffer is searched for. With
    // none, the block ends before the generator runs.
    int first = 0;
    while (first < numOutputChannels && outputChannelData[first] == nullptr)
        ++first;
    if (first >= numOutputChannels)
        return;

    // Straight into the first output and copied from there: no block of its own to size or grow.
    pink.generate (random, outputChannelData[first], numSamples, static_cast<double> (gain.load()));

    // All outputs get identical samples from one generator run; running it per channel would
    // advance its state several times per block.
    for (int c = first + 1; c < numOutputChannels; ++c)
        if (outputChannelData[c] != nullptr)
            std::copy (outputChannelData[first], outputChannelData[first] + numSamples, outputChannelData[c]);
}

void PinkNoisePanel::audioDeviceAboutToStart (juce::AudioIODevice* device)
{
    // Without a device or a valid rate the previous value stays, 48000 at first, so the timer
    // never works with a rate of 0.
    if (device != nullptr && device->getCurrentSampleRate() > 0.0)
        sampleRate.store (device->getCurrentSampleRate());
}

//==================================================================================================
void PinkNoisePanel::paint (juce::Graphics& g)
{
    g.fillAll (Palette::background);
}

void PinkNoisePanel::resized()
{
    // 12 is the 6-px margin on both sides. The row gets at most 38 px of the height, and the
    // clamps keep a tiny panel from producing negative sizes.
    const int a = std::max (0, getWidth() - 12);
    const int b = std::max (0, getHeight() - 12);
    const int h = std::min (b, 38);

    juce::Rectangle<int> row (6, 6, a, h);
    // Takes cells from the left, each cut to what is left. At a width of 400 the row has 388 px:
    // after 80, 120 and 88 the averaging box gets 100 of its 104, and the controls behind it get
    // none.
    auto cell = [&row] (int wanted) { return row.removeFromLeft (std::min (wanted, row.getWidth())); };
    auto inset = [] (juce::Rectangle<int> r)
    {
        return juce::Rectangle<int> (r.getX() + 2, r.getY() + 2, std::max (0, r.getWidth() - 4), std::max (0, r.getHeight() - 4));
    };

    startButton.setBounds (inset (cell (80)));
    const auto sliderCell = cell (120);
    levelSlider.setBounds (sliderCell.getWidth() < 5 ? inset (sliderCell).withWidth (0) : inset (sliderCell));
    levelLabel.setBounds (inset (cell (88)));
    averagingBox.setBounds (inset (cell (104)));   // "평균 x10" whole
    snapshotButton.setBounds (inset (cell (90)));
    statusLabel.setBounds (inset (row));

    // At a height of 300, b is 288, h 38 and the gap 4: the chart starts at 48 and is 246 px tall,
    // ending 6 px above the bottom edge.
    const int gap = std::min (b - h, 4);
    chart->setBounds (6, 6 + h + gap, a, b - h - gap);
}
