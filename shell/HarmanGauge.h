#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// A round dial for a 0..100 score of how well a response matches the Harman target. The owning
// screen computes the score; the dial only draws it, or a "no signal" state.
class HarmanGaugeComponent : public juce::Component
{
public:
    HarmanGaugeComponent();

    // Stored unchanged (not clamped): the text shows e.g. 105, only the needle stops at the scale.
    void setGaugeValue (float score);

    // Dims the dial and hides the needle; the last score is kept.
    void clearGaugeValue();

    float getGaugeValue() const noexcept { return value; }
    bool hasGaugeValue() const noexcept { return hasValue; }

    //==============================================================================================
    // Drawing rules, public so that geometry, colours and texts can be checked without pixels.

    // Angle of a score, clockwise from twelve o'clock: 0 at the lower right, through the bottom,
    // the left and the top to 100 at the upper right. Out-of-range scores (and NaN) stop at the ends.
    static float angleFor (float score) noexcept;

    // The point at a radius on an angle about a centre.
    static juce::Point<float> pointAt (juce::Point<float> centre, float radius, float angle) noexcept;

    // Red up to 40, orange above 40 up to 70, green above 70 (strict comparisons).
    static juce::Colour needleColour (float score) noexcept;

    // The caption's smallest font height: that of the dial's own scale numbers, the smallest text
    // the screens show beside it. At 0.13 R alone the caption of live EQ's 110 px dial was 5 px high.
    static constexpr float minimumCaptionHeight = 11.0f;

    // Where the captions cannot lie whole within the face at that height (HARMAN SCORE is wider than
    // the face of dials below about 170 px), both go on a line of this height under the disc. Both,
    // so that a score arriving does not move the caption.
    static constexpr int captionLineHeight = 13;

    // The height a screen gives a dial of this width: the width, plus the caption line where the
    // dial puts its captions under the disc.
    static int heightFor (int width);

    struct Geometry
    {
        juce::Point<float> centre;
        float radius = 0.0f;           // R, the face
        float bandRadius = 0.0f;       // Rb = 0.86 R
        float bandThickness = 0.0f;    // 0.14 R
        float scoreFontHeight = 0.0f;  // 0.42 R
        float captionFontHeight = 0.0f;    // 0.13 R, at least minimumCaptionHeight
        bool captionBelow = false;         // on the caption line under the disc, not within the face
        juce::Rectangle<int> scoreBox;
        // Within the face: from 0.56 R below the centre, 0.2 R high or the font's height. Below: the
        // caption line, the component's width, at the bottom.
        juce::Rectangle<int> captionBox;
    };

    // The disc is as large as the bounds allow; the captions go on the line under it where they do
    // not lie whole within the face and the bounds are at least the width plus that line high.
    static Geometry geometry (int width, int height);

    // Where a caption is drawn: the caption box, widened about its centre where the caption is wider
    // in its bold font, so that no caption is ever cut or ended with "...".
    static juce::Rectangle<int> captionArea (const Geometry& geo, const juce::String& caption);

    // The 32 x 16 box of a scale number (0, 20, ... 100).
    static juce::Rectangle<int> scaleLabelBox (const Geometry& geo, float scaleValue) noexcept;

    juce::String scoreText() const;
    juce::String captionText() const;
    juce::Colour scoreColour() const noexcept;
    juce::Colour captionColour() const noexcept;
    juce::uint8 bandAlpha() const noexcept;

    void paint (juce::Graphics&) override;

private:
    float value = 0.0f;
    bool hasValue = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (HarmanGaugeComponent)
};
