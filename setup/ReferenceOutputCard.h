#pragma once

#include "core/ReferenceLevels.h"
#include "setup/ReferenceLevelAnalysis.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

// The reference-level screen's output card: the level the test signals leave the program at, the
// SPL wanted at the listening position, the button of the pink reference and the advice on the head
// unit's volume while it plays.
//
// The card keeps its two settings itself (stored and saved as its sliders move). Starting and
// stopping the reference is the screen's: it wires referenceButton and tells the card what plays.
// Message thread only.
class ReferenceOutputCard : public juce::Component
{
public:
    explicit ReferenceOutputCard (ReferenceLevels& settings);

    // After outputRefSlider has stored its value and before it is saved: a playing reference follows
    // the slider at once.
    std::function<void()> onOutputLevelChanged;

    // The button's text and toggle state for a playing or stopped reference. Playing clears a
    // refusal.
    void showReferencePlaying (bool playing);

    // Why the reference did not start, beside its button.
    void showRefusal (const juce::String& why);

    // The volume advice for the input measured now.
    void showReadout (bool referencePlaying, const ReferenceLevelAnalysis::Input& input,
                      const ReferenceLevelAnalysis::Calibration& calibration);

    bool showsPeakWarning() const;

    void paint (juce::Graphics& g) override;
    void resized() override;

    // Public so that the screen's captures and tests reach them as the user does.
    juce::Label outputRefLabel, targetSplLabel;
    juce::Slider outputRefSlider, targetSplSlider;
    juce::TextButton referenceButton;
    juce::Label splReadoutLabel, usageLabel;
    juce::Label refusalLabel;

private:
    ReferenceLevels& settings;
    bool referenceHasPlayed = false;   // until then there is no stopped reference to speak of

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ReferenceOutputCard)
};
