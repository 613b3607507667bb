#pragma once

#include "levels/LevelNoiseProcessing.h"
#include "shell/SpectrumDisplay.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

// What the level screens that play one speaker row at a time (level matching, left/right level)
// share, so that the two keep the same looks and the same output numbering. The pink-noise screen
// takes only the spectrum chart from here. Message thread.
namespace LevelRows
{
    // Up to `wanted` pixels off the left (right) of what is still free, never more than is left, so
    // a narrow panel squeezes its last cells instead of laying them outside itself.
    juce::Rectangle<int> takeLeft (juce::Rectangle<int>& free, int wanted);
    juce::Rectangle<int> takeRight (juce::Rectangle<int>& free, int wanted);

    // The microphone's spectrum chart above the rows, made and shown in `parent`.
    std::unique_ptr<SpectrumDisplay> addSpectrum (juce::Component& parent);

    // The engine's newest input spectrum, with the microphone correction at `sampleRate`, as the
    // chart's live trace. Leaves the chart alone when the analyser has nothing new.
    void showMicSpectrum (AudioEngine& engine, SpectrumDisplay& chart, double sampleRate);

    // The microphone button: a toggle look, but the screen sets its state (starting the microphone
    // can also come from a row's play button).
    void styleMicButton (juce::TextButton& button);
    void showMicRunning (juce::TextButton& button, bool running);

    // The output choice: item 1 is every output, item n + 2 output n (0-based, 8 outputs).
    void fillOutputChoice (juce::ComboBox& box);
    inline int outputForItem (int itemId) { return itemId < 2 ? -1 : itemId - 2; }
    inline int itemForOutput (int output) { return output < 0 ? 1 : output + 2; }

    // A row's play button: blue "재생" while idle, red "중지" while its row plays; `name` (when
    // given) follows the word.
    void showPlayButton (juce::TextButton& button, bool rowPlays, const juce::String& name = {});

    // What a row shows while its save integrates: "측정 중... 12초", the whole seconds still to go
    // (at least 1).
    juce::String measuringText (double secondsLeft);

    // The index of the row with `id`, or -1.
    template <typename Rows>
    int findRow (const Rows& rows, const juce::String& id)
    {
        for (size_t i = 0; i < rows.size(); ++i)
            if (rows[i].id == id)
                return static_cast<int> (i);
        return -1;
    }

    // Silences the noise and releases every row's play button; the caller then restyles them.
    template <typename Rows>
    void stopRows (LevelNoiseProcessing& noise, Rows& rows)
    {
        noise.playing.store (false);
        noise.playingRow.store (-1);
        for (auto& row : rows)
            row.playButton->setToggleState (false, juce::dontSendNotification);
    }

    // Gives the playing row's button its stop look and the others their idle look; `named` puts
    // each row's name on its button.
    template <typename Rows>
    void showPlayButtons (const LevelNoiseProcessing& noise, Rows& rows, bool named)
    {
        const int marked = noise.playing.load() ? noise.playingRow.load() : -1;
        for (size_t i = 0; i < rows.size(); ++i)
        {
            auto& b = *rows[i].playButton;
            showPlayButton (b, static_cast<int> (i) == marked, named ? rows[i].name : juce::String());
            b.repaint();
        }
    }
}
