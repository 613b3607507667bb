#pragma once

#include "shell/Motion.h"
#include "shell/Palette.h"

#include <juce_gui_basics/juce_gui_basics.h>

// A small round gauge: a 270-degree arc filled in proportion to a fraction, a short value text in
// the middle and a caption underneath. The gauge has no thresholds of its own: the owning screen
// decides fraction, text and colour. The filled arc glides to each new fraction.
class QualityGauge : public juce::Component
{
public:
    QualityGauge();

    // The fraction is clamped to [0, 1] (NaN counts as 0).
    void setValue (float fraction, const juce::String& text, juce::Colour colour);

    // Back to "no value": "-" in grey and an empty arc. The colour is kept.
    void clear();

    void setTitle (const juce::String& title);

    const juce::String& getTitle() const noexcept { return title; }
    const juce::String& getValueText() const noexcept { return valueText; }
    juce::Colour getColour() const noexcept { return colour; }
    bool hasValue() const noexcept { return valueShown; }
    float getShownFraction() const noexcept { return fraction.current; }
    float getTargetFraction() const noexcept { return fraction.target; }

    // Drawing rules, public so the geometry and the choices can be checked without pixels.
    static constexpr float arcStart = 1.25f * juce::MathConstants<float>::pi;
    static constexpr float arcSweep = 1.5f * juce::MathConstants<float>::pi;

    struct Geometry
    {
        bool drawn = false;                  // false: the gauge is too small, nothing is painted
        float diameter = 0.0f;               // d
        juce::Rectangle<float> square;       // d x d, centred in the gauge area
        float stroke = 0.0f;                 // t
        float radius = 0.0f;                 // arc radius
        juce::Rectangle<float> textBox;      // where the value text is fitted
        float fontHeight = 0.0f;             // value text
        juce::Rectangle<int> captionBox;
    };

    static Geometry geometry (int width, int height);

    bool drawsValueArc() const noexcept;
    float valueArcEndAngle() const noexcept;  // clockwise from twelve o'clock
    juce::Colour valueTextColour() const noexcept;

    void paint (juce::Graphics&) override;

private:
    juce::String title;
    juce::String valueText { "-" };
    juce::Colour colour { Palette::good };
    bool valueShown = false;
    Motion::Value fraction { 0.0f, 0.0f, 0.18f };
    Motion::Ticker ticker;

    void retarget (float newTarget);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (QualityGauge)
};
