#pragma once

#include "analysis/SpectrogramScale.h"
#include "shell/Palette.h"
#include "shell/PanelActivity.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <vector>

class AudioEngine;

// The "spectrogram" screen: the measurement input as a scrolling image, one column per 50 ms from
// the engine's input analyser, frequency on a log scale from 20 Hz at the bottom to 20 kHz at the
// top, level as colour on a 70 dB scale whose top follows the loudest recent peak. A button plays
// the engine's pink noise while the user watches.
//
// The screen neither records nor plays audio of its own: it reads the spectrum the input analyser
// publishes and switches the engine's pink-noise generator, so it is no device callback and
// everything here runs on the message thread. The arithmetic is SpectrogramScale's.
class SpectrogramPanel : public juce::Component,
                         public juce::Timer,
                         public PanelActivity
{
public:
    // The engine must outlive the screen. Starts stopped, with a cleared image.
    explicit SpectrogramPanel (AudioEngine& engine);

    // Pink noise this screen started stops with it.
    ~SpectrogramPanel() override;

    // Leaving the screen: the same as the stop button, which also ends the pink noise.
    void deactivate() override;

    // The whole image back to SpectrogramScale::clearedPixel and the scale's top to -60 dB.
    void clearImage();

    // One column from the input analyser's latest spectrum (none while it has published nothing),
    // then the image area repainted either way.
    void timerCallback() override;

    // Moves the image one column left and draws the spectrum (bins binWidthHz apart) into the
    // newest column, after moving the scale's top. An empty spectrum adds nothing.
    void addColumn (const std::vector<float>& spectrumDb, double binWidthHz);

    const juce::Image& getImage() const noexcept { return image; }
    float getColourTop() const noexcept { return colourTop; }
    bool isRunning() const noexcept { return running; }
    bool isPinkOn() const noexcept { return pinkOn; }

    void paint (juce::Graphics&) override;
    void resized() override;

    //==============================================================================================
    // Geometry, for a screen w wide and h high.

    // Where the image is drawn, stretched: the image area less a 40 px column for the axis labels.
    static juce::Rectangle<int> imageBounds (int w, int h);

    // What each tick repaints: the image and its axis labels.
    static juce::Rectangle<int> imageAreaBounds (int w, int h);

    // The height of an axis frequency: 20 Hz on the image's bottom edge, 20 kHz on its top edge.
    static int axisY (float frequencyHz, int h);

    // "20", "100", "1k", "10k", "20k".
    static juce::String axisLabel (float frequencyHz);

    static constexpr std::array<float, 5> axisFrequencies { 20.0f, 100.0f, 1000.0f, 10000.0f, 20000.0f };

    static constexpr int tickMs = 50;

    // The pink-noise button's colour while the noise is off and while it plays.
    static inline const juce::uint32 pinkOffColour = Palette::secondaryFill.getARGB();

private:
    AudioEngine& engine;

    // Column 479 is the newest; row 0 is 20 kHz, row 199 is 20 Hz.
    juce::Image image;
    float colourTop = SpectrogramScale::clearedTopDb;

public:
    juce::TextButton startButton, stopButton, clearButton, pinkButton;
    juce::Label statusLabel, noteLabel;

private:
    bool running = false;
    bool pinkOn = false;

    // Reused by every tick, so the copy only allocates when the spectrum's size changes.
    std::vector<float> spectrum;
    std::array<juce::Colour, SpectrogramScale::rows> newColumn;

    void start();
    void stop();
    void togglePink();
    void stopPink();

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SpectrogramPanel)
};
