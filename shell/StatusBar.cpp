/*
 * Shows the input level, its recent history and the audio device in a bar that a timer refreshes
 * about 30 times a second. Each tick takes one peak from the engine and stores its level twice:
 * raw in history, which feeds the trace, and as a slowly falling heldLevel, which feeds the meter,
 * the number and its colour. The device text is built in the tick too, so paint works from stored
 * state.
 */
#include "shell/StatusBar.h"

#include "core/LevelText.h"

#include "core/Utf8.h"
#include "shell/Palette.h"

#include <cmath>

namespace
{
    juce::Font statusFont()
    {
        return juce::Font (juce::Font::getDefaultMonospacedFontName(), 11.5f, juce::Font::plain);
    }

    using Palette::hintText;
    using Palette::warning;
}

StatusBar::StatusBar (AudioEngine& e)
    : history (historyLength, silenceDb), engine (e)
{
    startTimer (33);
}

StatusBar::~StatusBar()
{
    stopTimer();
}

void StatusBar::timerCallback()
{
    pushPeak (engine.getAndResetPeak());
    deviceStopped = engine.getDeviceState() == AudioEngine::DeviceState::stopped;
    deviceText = deviceStopped ? AudioEngine::deviceStoppedText() : describeDevice (engine.getDeviceManager());
    repaint();
}

// The held level drops by at most 1.2 dB a call, about 36 dB a second: at -10 with -40 arriving,
// it goes to -11.2.
void StatusBar::pushPeak (float peak)
{
    // The threshold (-120 dB) keeps log10 away from zero, where it gives minus infinity. A peak of
    // 0.5 becomes about -6 dB.
    const float level = peak > 0.000001f ? 20.0f * std::log10 (peak) : silenceDb;

    // One out, one in keeps the length fixed; history must not be empty here.
    history.erase (history.begin());
    history.push_back (level);

    // A falling hold keeps short peaks readable without freezing the meter at them.
    heldLevel = level > heldLevel ? level : juce::jmax (heldLevel - 1.2f, level);
}

juce::String StatusBar::levelText() const
{
    if (heldLevel <= -89.0f)
        return "-- dBFS";

    return juce::String (static_cast<int> (std::lround (heldLevel))) + " dBFS";
}

juce::Colour StatusBar::levelColour() const
{
    // Compared before rounding, so "-1 dBFS" can appear in either colour: -0.9 is marked bad, -1.2
    // is not.
    return heldLevel > -1.0f ? Palette::bad : Palette::labelText;
}

int StatusBar::meterFillWidth() const
{
    // Maps -60..0 dB onto the 110-pixel track in paint; -30 gives 55.
    return juce::roundToInt (110.0f * juce::jlimit (0.0f, 1.0f, (heldLevel + 60.0f) / 60.0f));
}

juce::Path StatusBar::historyPath() const
{
    juce::Path p;
    const auto n = history.size();

    if (n == 0)
        return p;

    const auto h = static_cast<float> (getHeight());
    const auto m = static_cast<float> (getHeight() / 2);
    const auto xAt = [n] (size_t i) { return 250.0f + 260.0f * static_cast<float> (i) / static_cast<float> (n); };
    // Levels of -70 dB and below are flat; 0 dB reaches 38 % of the bar's height on either side of
    // the centre.
    const auto hAt = [this, h] (size_t i) { return 0.38f * h * juce::jlimit (0.0f, 1.0f, (history[i] + 70.0f) / 70.0f); };

    p.startNewSubPath (xAt (0), m - hAt (0));

    for (size_t i = 1; i < n; ++i)
        p.lineTo (xAt (i), m - hAt (i));

    // Returns along the mirrored lower edge to close the outline. Testing before decrementing lets
    // the unsigned index reach 0 and stop.
    for (size_t i = n; i-- > 0;)
        p.lineTo (xAt (i), m + hAt (i));

    p.closeSubPath();
    return p;
}

juce::String StatusBar::shortDeviceName (const juce::String& name)
{
    return name.upToFirstOccurrenceOf ("(", false, false).trim();
}

juce::String StatusBar::describeDevice (double sampleRate, int bufferSize,
                                        const juce::String& outputName, const juce::String& inputName)
{
    return LevelText::hertz (sampleRate) + u8 (" · ")
         + juce::String (bufferSize) + u8 (" 샘플   출력 ") + shortDeviceName (outputName)
         + u8 (" · 입력 ") + shortDeviceName (inputName);
}

juce::String StatusBar::describeDevice (juce::AudioDeviceManager& manager)
{
    auto* device = manager.getCurrentAudioDevice();

    if (device == nullptr)
        return u8 ("오디오 장치 없음");

    const auto setup = manager.getAudioDeviceSetup();
    return describeDevice (device->getCurrentSampleRate(), device->getCurrentBufferSizeSamples(),
                           setup.outputDeviceName, setup.inputDeviceName);
}

void StatusBar::paint (juce::Graphics& g)
{
    const int w = getWidth(), h = getHeight();

    g.fillAll (Palette::statusBarFill);
    g.setColour (Palette::edge);
    g.fillRect (0, 0, w, 1);

    g.setFont (statusFont());

    g.setColour (hintText);
    g.drawText (u8 ("입력"), 22, 0, 30, h, juce::Justification::centredLeft, true);

    const int y = h / 2 - 3;
    const juce::Rectangle<float> track (56.0f, static_cast<float> (y), 110.0f, 6.0f);
    g.setColour (Palette::trackFill);
    g.fillRoundedRectangle (track, 3.0f);

    {
        const juce::Graphics::ScopedSaveState saved (g);
        // Clipping, rather than narrowing the track, ties the gradient's colours to fixed levels.
        // The saved state then lifts the clip, which would otherwise cut off everything drawn
        // below.
        g.reduceClipRegion (56, y, meterFillWidth(), 6);
        g.setGradientFill (juce::ColourGradient (Palette::good, 56.0f, 0.0f,
                                                 Palette::bad, 166.0f, 0.0f, false));
        g.fillRoundedRectangle (track, 3.0f);
    }

    g.setColour (levelColour());
    g.drawText (levelText(), 174, 0, 70, h, juce::Justification::centredLeft, true);

    g.setColour (Palette::highlight.withAlpha (static_cast<juce::uint8> (0x8c)));
    g.fillPath (historyPath());

    g.setColour (deviceStopped ? warning : hintText);
    g.drawText (deviceText, 528, 0, w - 648, h, juce::Justification::centredLeft, true);
    g.setColour (hintText);
    g.drawText ("ZEL 2.0.0", w - 140, 0, 118, h, juce::Justification::centredRight, true);
}
