#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <vector>

// The graphic-equaliser editor: one gain per band, drawn as a smooth curve with a handle per band.
// The user drags a band up or down, turns the wheel over it, or double-clicks it back to 0 dB. The
// editor keeps the gains and reports every user edit through onGainChanged; what the gains mean is
// its owner's business (the live EQ's bands, the target screen's hand-drawn curve).
class EQ31Display : public juce::Component
{
public:
    // Band index and its new gain in dB, after every user edit (never after setGains or resetGains).
    std::function<void (int band, float gainDb)> onGainChanged;

    // n bands at bandFrequencies(n), gains limited to -limit..+limit dB by the user's edits.
    EQ31Display (int numBands, float gainLimitDb);

    // Taken as they are, unclamped, when there is one value per band; otherwise ignored.
    void setGains (const std::vector<float>& newGains);
    void resetGains();

    const std::vector<float>& getGains() const noexcept { return gains; }
    const std::vector<float>& getBandFrequencies() const noexcept { return bandHz; }
    int getNumBands() const noexcept { return numBands; }
    float getGainLimit() const noexcept { return gainLimit; }

    //==============================================================================================
    // Geometry: the bands fill the width between side margins; +limit sits 12 px below the top,
    // -limit 12 px above the bottom.
    static constexpr int sideMargin = 52;
    static constexpr int levelInset = 12;

    float bandToX (int band) const noexcept;
    int bandAtX (float x) const noexcept;
    float gainToY (float gainDb) const noexcept;

    // The grid levels -G/2, -G, +G/2, +G in drawing order, and their labels ("-6dB" at G 12).
    std::vector<float> levelLineValues() const;
    static juce::String levelLabel (float levelDb);

    // A band's caption under the plot: "31" for 31.5 Hz, "1.0k", "16k".
    static juce::String frequencyLabel (float hz);

    // The value shown over a handle ("-3.5", "12.0"), empty within 0.1 dB of zero.
    static juce::String gainLabel (float gainDb);

    //==============================================================================================
    void mouseDown (const juce::MouseEvent& e) override;
    void mouseDrag (const juce::MouseEvent& e) override;
    void mouseDoubleClick (const juce::MouseEvent& e) override;
    void mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel) override;
    void paint (juce::Graphics& g) override;

private:
    float clampGain (float gainDb) const noexcept;
    void edit (int band, float gainDb);

    const int numBands;
    const float gainLimit;
    const std::vector<float> bandHz;
    std::vector<float> gains;

    int dragBand = -1;
    float dragStartY = 0.0f;
    float dragStartGain = 0.0f;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (EQ31Display)
};
