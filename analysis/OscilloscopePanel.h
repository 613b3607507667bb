#pragma once

#include "analysis/ScopeDisplay.h"
#include "analysis/scope/OscilloscopeProcessing.h"
#include "shell/PanelActivity.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>
#include <vector>

class AudioEngine;

// The "scope" screen: a two-channel oscilloscope with a test-signal generator of its own. The
// signal side (generator, capture rings, the 25 ms tick with its trigger, the readout, start and
// stop) is OscilloscopeProcessing; this class adds the three rows of controls above the ScopeDisplay,
// the two offset sliders beside it and the readout below it, and turns the capture's hooks into
// what the user sees.
//
// The trigger level has one value: the slider. Its handler sets the level the tick triggers on,
// the marker the display draws and the "T:" label together, and the display's wheel moves the
// slider, so the four never disagree.
class OscilloscopePanel : public juce::Component,
                          public OscilloscopeProcessing,
                          public PanelActivity
{
public:
    // The engine must outlive the screen. Starts stopped, the generator off.
    explicit OscilloscopePanel (AudioEngine& engine);

    // Stops capture and generator before the controls and the display go.
    ~OscilloscopePanel() override;

    // Leaving the screen: capture and generator stop, the buttons return to idle and the trace
    // histories are emptied. Snapshots stay.
    void deactivate() override;

    ScopeDisplay& getDisplay() noexcept { return *display; }
    const ScopeDisplay& getDisplay() const noexcept { return *display; }

    // The panel's snapshots, which the display draws a copy of.
    const std::vector<ScopeDisplay::Snapshot>& getSnapshots() const noexcept { return snapshots; }

    void paint (juce::Graphics&) override;
    void resized() override;

    // The controls, for the tests to press (row by row, as laid out).
    juce::TextButton ch1Button, ch2Button, mathButton;
    juce::ComboBox ch1VoltsBox, ch2VoltsBox, mathModeBox;
    juce::TextButton earlierButton, laterButton;        // "<" and ">"
    juce::ComboBox timeBaseBox, triggerModeBox;
    juce::Slider triggerLevelSlider;
    juce::Label levelLabel;
    juce::TextButton cursorsButton, persistenceButton, snapshotButton, clearSnapshotsButton, startButton;
    juce::ComboBox waveformBox;
    juce::Slider frequencySlider;
    juce::Label frequencyLabel;
    juce::TextButton vibratoButton, generatorButton;
    juce::Slider ch1OffsetSlider, ch2OffsetSlider;
    juce::Label readoutLabel;
    // Why the start was refused, on the row under the start button, until a capture starts.
    juce::Label noticeLabel;

protected:
    void windowsCaptured (const std::vector<float>& window1, const std::vector<float>& window2) override;
    void readoutChanged() override;
    void captureStopped() override;

private:
    std::unique_ptr<ScopeDisplay> display;
    std::vector<ScopeDisplay::Snapshot> snapshots;
    int snapshotCount = 0;

    void stepTimeBase (int step);
    void stepVoltsPerDiv (int step);
    void takeSnapshot();
    void clearSnapshots();

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (OscilloscopePanel)
};
