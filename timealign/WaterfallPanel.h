#pragma once

#include "core/AudioEngine.h"
#include "shell/PhaseCoherenceStrip.h"
#include "shell/SpectrumDisplay.h"
#include "timealign/WaterfallDisplay.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>
#include <vector>

// The "waterfall" screen: how the spectrum of the last channel measured on the time-alignment
// screen decays over time, beside the channel's frequency response and a phase strip that shows
// the measured, minimum or excess phase. It measures nothing itself: the main component hands it
// every completed sweep result through setMeasurement. A plain component: no timer, no audio.
class WaterfallPanel : public juce::Component
{
public:
    // The engine is kept as every screen keeps it; this screen does not use it.
    explicit WaterfallPanel (AudioEngine& engine);
    ~WaterfallPanel() override;

    // A new result: its data replaces the screen's, the response chart shows the magnitude (when
    // there is one), then the phase strip and the heat map are recomputed.
    void setMeasurement (const std::vector<float>& impulse, double rate,
                         const std::vector<float>& magnitude, const std::vector<float>& phase);

    // The channel the result belongs to, named over the response chart ("채널: <name>").
    void setChannelName (const juce::String& name);

    // The heat map again from the stored impulse response, with the current step and length.
    void computeWaterfall();

    // The phase strip and the delay label for the current phase mode.
    void updatePhaseStrip();

    // Phase modes of phaseModeBox.
    enum PhaseMode
    {
        measuredPhase = 1,
        minimumPhase = 2,
        excessPhase = 3
    };

    // The controls and views are public so that the main component's captures and the tests reach
    // them as the user does.
    std::unique_ptr<WaterfallDisplay> display;
    std::unique_ptr<SpectrumDisplay> response;
    std::unique_ptr<PhaseCoherenceStrip> phaseStrip;
    juce::ComboBox phaseModeBox;
    juce::Label delayLabel;
    juce::ComboBox stepBox;
    juce::ComboBox lengthBox;
    juce::Label infoLabel;
    juce::Label channelLabel;   // over the response chart's top edge: the control row has no room
    juce::TextButton refreshButton;

    const std::vector<float>& getImpulse() const noexcept { return ir; }
    const std::vector<float>& getMagnitude() const noexcept { return magDb; }
    const std::vector<float>& getPhase() const noexcept { return phaseDeg; }
    double getSampleRate() const noexcept { return sampleRate; }

    void paint (juce::Graphics&) override;
    void resized() override;

private:
    AudioEngine& engine;

    std::vector<float> ir;
    std::vector<float> magDb;
    std::vector<float> phaseDeg;
    double sampleRate = 48000.0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (WaterfallPanel)
};
