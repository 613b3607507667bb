/*
 * Fits out and restyles the controls that the one-row-at-a-time screens share, and cuts their
 * layout cells off a shrinking rectangle. The functions keep no state of their own: the caller
 * owns the widgets and passes them in again at each change. Toggle states and the selected item
 * are set without notification, so restyling does not fire a click or change handler.
 */
#include "levels/LevelRows.h"

#include "core/MicCalibration.h"
#include "core/Utf8.h"
#include "shell/Palette.h"
#include "shell/SmallWidgets.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace LevelRows
{
    juce::Rectangle<int> takeLeft (juce::Rectangle<int>& free, int wanted)
    {
        // With 50 pixels free, a request for 120 gets 50 and leaves `free` empty; a negative
        // request gets 0.
        return free.removeFromLeft (std::min (std::max (wanted, 0), free.getWidth()));
    }

    juce::Rectangle<int> takeRight (juce::Rectangle<int>& free, int wanted)
    {
        return free.removeFromRight (std::min (std::max (wanted, 0), free.getWidth()));
    }

    std::unique_ptr<SpectrumDisplay> addSpectrum (juce::Component& parent)
    {
        auto chart = std::make_unique<SpectrumDisplay>();
        chart->setSampleRate (48000.0);
        chart->setBinCount (16384);
        chart->setDbRange (-90.0f, 15.0f);
        // The parent does not take ownership, so the caller has to keep the returned pointer for
        // as long as the chart is to show.
        parent.addAndMakeVisible (*chart);
        return chart;
    }

    void showMicSpectrum (AudioEngine& engine, SpectrumDisplay& chart, double sampleRate)
    {
        std::vector<float> spectrum;
        if (! engine.getInputAnalyser().getLatest (spectrum))
            return;

        MicCalibration::instance().applyToSpectrum (spectrum, sampleRate);
        chart.setSampleRate (sampleRate);
        chart.setSpectrum (0, spectrum, Palette::trace, u8 ("마이크"), true, false);
    }

    void styleMicButton (juce::TextButton& button)
    {
        button.setButtonText (u8 ("마이크 시작"));
        styleToggleButton (button);
        // A click must not light the button by itself: a refused start returns without calling
        // showMicRunning, which would have to put it out again.
        button.setClickingTogglesState (false);
    }

    void showMicRunning (juce::TextButton& button, bool running)
    {
        button.setButtonText (running ? u8 ("마이크 중지") : u8 ("마이크 시작"));
        button.setToggleState (running, juce::dontSendNotification);
    }

    void fillOutputChoice (juce::ComboBox& box)
    {
        box.addItem (u8 ("출력: 전체"), 1);
        // "출력: 3" gets id 4, which outputForItem turns into output 2.
        for (int n = 1; n <= 8; ++n)
            box.addItem (u8 ("출력: ") + juce::String (n), n + 1);
        box.setSelectedId (1, juce::dontSendNotification);
        box.setTooltip (outputChoiceTooltip());
    }

    juce::String measuringText (double secondsLeft)
    {
        // Rounded up, so 11.2 shows as 12, while 0.0 still shows as 1.
        const auto whole = std::max (1, static_cast<int> (std::ceil (secondsLeft)));
        return u8 ("측정 중... ") + juce::String (whole) + u8 ("초");
    }

    void showPlayButton (juce::TextButton& b, bool rowPlays, const juce::String& name)
    {
        const auto text = rowPlays ? u8 ("중지") : u8 ("재생");
        b.setButtonText (name.isEmpty() ? text : text + " " + name);

        if (rowPlays)
        {
            b.setColour (juce::TextButton::buttonColourId, Palette::bad);
            b.setColour (juce::TextButton::buttonOnColourId, Palette::bad);
            b.setColour (juce::TextButton::textColourOffId, juce::Colours::white);
            b.setColour (juce::TextButton::textColourOnId, juce::Colours::white);
            return;
        }

        // The button may have been red until now, so all four colours are set again.
        b.setClickingTogglesState (true);
        b.setColour (juce::TextButton::buttonColourId, Palette::toggleFill);
        b.setColour (juce::TextButton::textColourOffId, Palette::toggleText);
        b.setColour (juce::TextButton::buttonOnColourId, Palette::accent);
        b.setColour (juce::TextButton::textColourOnId, juce::Colours::white);
    }
}
