#pragma once

#include "core/ChannelCatalogue.h"
#include "shell/TextClipboard.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>
#include <vector>

class AudioEngine;

// The "delay_calc" screen: the delay to add to each channel of the car, worked out without any
// measurement from its loudspeaker's distance to the listening position and the air temperature,
// relative to one reference channel, and the table copied as CSV text.
//
// One row per channel of the catalogue, rebuilt whenever the catalogue changes; distances and the
// reference live in memory only and survive a rebuild by channel id. The arithmetic and the texts
// are DelayCalcAnalysis's (timealign/sweep/). The screen plays and records nothing and has no timer.
class DelayCalcPanel : public juce::Component
{
public:
    struct Row
    {
        juce::String id;
        juce::String name;            // the channel's name when the rows were built
        float distanceCm = 0.0f;      // 0..500, whole centimetres
        float delayMs = 0.0f;         // as of the last recalculate
        std::unique_ptr<juce::Slider> slider;
        std::unique_ptr<juce::Label> nameLabel;
        std::unique_ptr<juce::Label> delayLabel;
    };

    // The engine is kept but not used. The catalogue and the clipboard must outlive the screen;
    // tests hand in a catalogue kept nowhere and a clipboard that keeps the text.
    explicit DelayCalcPanel (AudioEngine& engine,
                             ChannelCatalogue& catalogue = ChannelCatalogue::instance(),
                             TextClipboard& clipboard = TextClipboard::system());

    // Rebuilds the rows and the reference combo from the catalogue, keeping distances and the
    // reference of channels that are still there; new channels start at 100 + 5 × position cm.
    void refreshChannels();

    // Every row's delay, text and colour, and the speed line's hint. Without rows nothing changes.
    void recalculate();

    // The table as CSV text to the clipboard, header first.
    void copyTable();

    // The channel the reference combo selects, as a row index; the first row without a selection.
    int referenceRow() const;

    // The copied text: the header, then one line per row.
    juce::String tableText() const;

    const std::vector<Row>& getRows() const noexcept { return rows; }

    void paint (juce::Graphics&) override;
    void resized() override;

private:
    [[maybe_unused]] AudioEngine& engine;
    ChannelCatalogue& catalogue;
    TextClipboard& clipboard;

public:
    juce::Slider temperatureSlider;
    juce::Label temperatureLine;
    juce::Label speedLine;
    juce::ComboBox referenceCombo;
    juce::TextButton calculateButton;
    juce::TextButton copyButton;

private:
    std::vector<Row> rows;

    void temperatureChanged();
    void distanceChanged (const juce::String& id, float distanceCm);
    float temperature() const;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DelayCalcPanel)
};
