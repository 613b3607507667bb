#pragma once

#include "core/RoomAcoustics.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <vector>

// The octave-band T20 values as bars with their times above and band names below; a band whose fit
// failed shows "-" and keeps its name. Without bands it shows a start hint.
class BandRTStrip : public juce::Component
{
public:
    using Band = BandDecay;

    BandRTStrip() = default;

    void setBands (std::vector<Band> bands);
    const std::vector<Band>& getBands() const noexcept { return bands; }

    // What each column shows, in list order: the name, and the value text ("0.31" or "-").
    struct Column
    {
        juce::String name, value;
        juce::uint32 barColour = 0;   // 0 when no bar
        float barFraction = 0.0f;     // of the bar area, before the 2-px minimum
    };
    std::vector<Column> columns() const;

    static juce::String titleText();
    static juce::String hintText();

    void paint (juce::Graphics&) override;

private:
    std::vector<Band> bands;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (BandRTStrip)
};
