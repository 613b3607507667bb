#pragma once

#include "shell/Palette.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>
#include <functional>
#include <vector>

// A row of mutually exclusive text buttons (for example the analyser's mode selector). The
// segments share the inner width in proportion to their labels.
class Segmented : public juce::Component
{
public:
    Segmented();

    // Called with the new index when the user picks a segment. Single slot: setting it replaces
    // the previous closure.
    std::function<void (int)> onChange;

    // Replaces the buttons. The current selection is kept, clamped to the new options, and no
    // notification is sent for that.
    void setOptions (const juce::StringArray& options);

    // Not clamped: an index that matches no button leaves every button off (and still notifies
    // when asked to).
    void setSelectedIndex (int index, bool notify);

    int getSelectedIndex() const noexcept { return selected; }
    int getNumOptions() const noexcept { return buttons.size(); }
    juce::TextButton* getButton (int index) const noexcept { return buttons[index]; }

    // Width that shows every label comfortably; screens size the control with it.
    int getIdealWidth() const;

    void paint (juce::Graphics&) override;
    void resized() override;

private:
    juce::OwnedArray<juce::TextButton> buttons;
    int selected = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Segmented)
};

// Sliding-window RMS level meter. push() runs on the audio thread; only the level is shared with
// the message thread. The owner resets it before audio starts flowing.
class LevelMeter
{
public:
    LevelMeter() = default;

    void reset (int windowSamples);

    // Audio thread. Allocation-free and constant work per sample.
    void push (const float* samples, int count) noexcept;

    // Latest level in dBFS: -120 after a reset, -200 for digital silence.
    float getLevelDb() const noexcept { return levelDb.load (std::memory_order_relaxed); }

    int getWindowLength() const noexcept { return static_cast<int> (window.size()); }
    int getFilled() const noexcept { return filled; }

private:
    std::vector<float> window;
    int writePos = 0;
    int filled = 0;
    double sumSquares = 0.0;
    std::atomic<float> levelDb { -120.0f };
};

// Button looks shared by the screens. Each repaints the button.
void styleToggleButton (juce::TextButton& button);  // toggles on click: blue while off, red while on
void styleAccentButton (juce::TextButton& button);  // a screen's main action, blue
void styleDangerButton (juce::TextButton& button);  // the main action while a measurement runs, red

// The rounded "card" background of a screen section: the card fill, and a 1 px outline drawn half a
// pixel inside the edge. The shell's sections keep the faint outline; the setup screens draw their
// cards with Palette::outlineSoft.
void fillCardBackground (juce::Graphics& g, juce::Rectangle<float> r, float cornerSize,
                         juce::Colour outlineColour = Palette::outlineFaint);
