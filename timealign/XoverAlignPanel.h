#pragma once

#include "session/model/SessionModel.h"
#include "shell/PanelActivity.h"
#include "timealign/XoverAlignChart.h"
#include "timealign/sweep/XoverAlignAnalysis.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>
#include <vector>

// The "xoveralign" screen: two measured channels, A and B, their responses, their acoustic sum
// before and after a delay and polarity on B, and the band where both play; the user sets B's delay
// and polarity by hand or has them found ("자동 정렬"). It plays and records nothing: it reads the
// sweep results from the session model each time it is shown and on "채널 새로고침". The analysis
// itself is XoverAlignAnalysis (timealign/sweep/), which this screen feeds with its control values.
class XoverAlignPanel : public juce::Component,
                        public PanelActivity
{
public:
    using Measured = XoverAlignAnalysis::Measured;
    using Curve = XoverAlignAnalysis::Curve;

    explicit XoverAlignPanel (SessionModel& model);
    ~XoverAlignPanel() override;

    // Nothing runs here, so leaving the screen stops nothing.
    void deactivate() override {}

    // Reads the results and refills both combos, keeping the selected names where they still exist,
    // then recomputes.
    void refresh();

    // Curves, band and result line from the records and the controls.
    void recompute();

    // Searches B's delay and polarity, sets both controls without their handlers, recomputes and
    // writes the recommendation.
    void autoAlign();

    // Public so that the main component's captures and the tests reach them as the user does.
    std::unique_ptr<XoverAlignChart> chart;
    juce::ComboBox channelACombo, channelBCombo;
    juce::Slider delaySlider;
    juce::TextButton polarityButton, autoAlignButton, refreshButton;
    juce::Label delayLabel, resultLabel, helpLabel;

    // Whether both takes carried their levels, or the curves are summed as stored.
    juce::Label levelLabel;

    std::vector<Measured> measured;     // combo id i stands for element i - 1
    bool polarityInverted = false;

    void paint (juce::Graphics&) override;
    void resized() override;
    void visibilityChanged() override;

private:
    SessionModel& model;

    void showLevelNote (bool visible, bool levelsKnown);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (XoverAlignPanel)
};
