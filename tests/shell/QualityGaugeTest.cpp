/*
 * Checks a ring-shaped gauge from its state to its pixels. A value set with a text and a colour is
 * clamped to a shown fraction, which sets the arc's end angle and whether an arc is drawn at all;
 * clearing undoes the value but not the colour or title. The layout comes from a static function
 * of width and height alone, so the rendering test can ask it where the stroke lies and sample the
 * snapshot there. Tests that read the shown fraction straight after setting a value either hold
 * animations off or use a gauge that is not on screen.
 */
#include "core/Utf8.h"
#include "shell/QualityGauge.h"
#include "tests/shell/ShellTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace
{
    using shelltest::opaquePixels;
    using shelltest::ScopedAnimations;

    constexpr float pi = juce::MathConstants<float>::pi;
    const juce::Colour green (0xff3ddc97), orange (0xffff9f43), red (0xffff5d6c);
    const juce::Colour brightText (0xffecf1f6), greyText (0xff5e6b7b);

    // The pixel on the middle of the arc's stroke at an angle (clockwise from twelve o'clock).
    juce::Colour arcPixel (const juce::Image& image, const QualityGauge::Geometry& geo, float angle)
    {
        // Image y grows downwards, so the cosine is subtracted: 1.5 pi gives sine -1 and cosine 0,
        // the point one radius left of the centre.
        const auto c = geo.square.getCentre();
        const float x = c.x + geo.radius * std::sin (angle);
        const float y = c.y - geo.radius * std::cos (angle);
        return image.getPixelAt (static_cast<int> (x), static_cast<int> (y));
    }
}

TEST (QualityGauge, StartsEmptyAndLetsClicksThrough)
{
    QualityGauge g;
    EXPECT_TRUE (g.getTitle().isEmpty());
    EXPECT_EQ (g.getValueText(), "-");
    EXPECT_EQ (g.getColour(), green);
    EXPECT_FALSE (g.hasValue());
    EXPECT_EQ (g.getShownFraction(), 0.0f);
    EXPECT_FALSE (g.drawsValueArc());
    EXPECT_EQ (g.valueTextColour(), greyText);

    // Both start as true, so the two false results can only have been written by the call.
    bool self = true, children = true;
    g.getInterceptsMouseClicks (self, children);
    EXPECT_FALSE (self);
    EXPECT_FALSE (children);
}

TEST (QualityGauge, FractionIsClampedAndDecidesTheArc)
{
    ScopedAnimations off (false);
    const float kNaN = std::numeric_limits<float>::quiet_NaN();
    const float kInf = std::numeric_limits<float>::infinity();

    struct Case { float fraction; float shown; bool arc; };
    const Case cases[] = {
        { 1.7f, 1.0f, true },      // full 270 degrees
        { 1.0f, 1.0f, true },
        { 0.5f, 0.5f, true },
        { 0.0021f, 0.0021f, true },
        { 0.002f, 0.002f, false },  // at the threshold: no arc
        { 0.001f, 0.001f, false },
        { -0.3f, 0.0f, false },
        { kNaN, 0.0f, false },
        { kInf, 1.0f, true },
        { -kInf, 0.0f, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.fraction);
        QualityGauge g;
        g.setValue (c.fraction, "87%", orange);
        EXPECT_TRUE (g.hasValue());
        EXPECT_EQ (g.getValueText(), "87%");  // the text is drawn whatever the fraction
        EXPECT_EQ (g.valueTextColour(), brightText);
        EXPECT_EQ (g.getColour(), orange);
        EXPECT_FLOAT_EQ (g.getShownFraction(), c.shown);
        EXPECT_EQ (g.drawsValueArc(), c.arc);
        // The arc starts at 1.25 pi, lower left, and sweeps up to 1.5 pi clockwise: a fraction of
        // 0.5 ends at 2 pi, the top, and 1.0 at 2.75 pi, lower right.
        EXPECT_NEAR (g.valueArcEndAngle(), 1.25f * pi + 1.5f * pi * c.shown, 1e-5f);
    }
}

TEST (QualityGauge, JumpsToTheTargetWhenItCannotAnimate)
{
    // Animations on, but a gauge that is not on screen receives no frames: it must not wait for them.
    {
        // The inner block ends this setting's lifetime before the opposite one is made below.
        ScopedAnimations on (true);
        QualityGauge g;
        g.setValue (0.8f, "80", green);
        EXPECT_FALSE (g.isShowing());
        EXPECT_EQ (g.getShownFraction(), 0.8f);
        EXPECT_EQ (g.getTargetFraction(), 0.8f);
    }

    // Capture mode: final state in the first paint.
    ScopedAnimations off (false);
    QualityGauge g;
    g.setValue (0.35f, "35", red);
    EXPECT_EQ (g.getShownFraction(), 0.35f);
}

TEST (QualityGauge, ClearReturnsToTheGreyDashButKeepsColourAndTitle)
{
    ScopedAnimations off (false);
    QualityGauge g;
    g.setTitle (u8 ("측정 품질"));
    g.setValue (0.9f, "90", orange);
    g.clear();

    EXPECT_FALSE (g.hasValue());
    EXPECT_EQ (g.getValueText(), "-");
    EXPECT_EQ (g.valueTextColour(), greyText);
    EXPECT_EQ (g.getShownFraction(), 0.0f);
    EXPECT_EQ (g.getTargetFraction(), 0.0f);
    EXPECT_FALSE (g.drawsValueArc());
    EXPECT_EQ (g.getColour(), orange);
    EXPECT_EQ (g.getTitle(), u8 ("측정 품질"));
}

TEST (QualityGauge, GeometryBySize)
{
    struct Case
    {
        int w, h;
        bool drawn;
        float d, stroke, fontHeight;
    };
    // The diameter is the smaller of the width and the height less 18, less 6: 100 x 118 gives 100
    // - 6 = 94. Stroke and font are 0.11 and 0.22 of it, here 10.34 and 20.68, within their
    // limits.
    const Case cases[] = {
        { 60, 30, false, 0, 0, 0 },        // d = 12 - 6 = 6
        { 16, 100, false, 0, 0, 0 },       // d = 10: still nothing
        { 17, 100, true, 11, 6, 12 },      // d = 11: stroke and font at their minimums
        { 100, 118, true, 94, 10.34f, 20.68f },
        { 400, 218, true, 194, 21.34f, 24 },  // font capped at 24
        { 10, 10, false, 0, 0, 0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << c.w << " x " << c.h);
        const auto geo = QualityGauge::geometry (c.w, c.h);
        ASSERT_EQ (geo.drawn, c.drawn);
        if (! c.drawn)
            continue;

        // The bottom 18 pixels belong to the caption, so the ring is centred in what remains above
        // them.
        const float areaHeight = static_cast<float> (c.h - 18);
        EXPECT_FLOAT_EQ (geo.diameter, c.d);
        EXPECT_NEAR (geo.stroke, c.stroke, 1e-4f);
        EXPECT_NEAR (geo.radius, (c.d - c.stroke) / 2.0f, 1e-4f);
        EXPECT_NEAR (geo.fontHeight, c.fontHeight, 1e-4f);
        EXPECT_EQ (geo.square.getCentre(), juce::Point<float> (static_cast<float> (c.w) / 2.0f, areaHeight / 2.0f));
        EXPECT_FLOAT_EQ (geo.square.getWidth(), c.d);

        const float inset = geo.stroke + 2.0f;
        EXPECT_NEAR (geo.textBox.getX(), geo.square.getX() + inset, 1e-4f);
        EXPECT_NEAR (geo.textBox.getY(), geo.square.getY() + inset, 1e-4f);
        // At the smallest drawn size, 11 - 12 - 4 is negative, so the text box has to stop at zero
        // width.
        EXPECT_NEAR (geo.textBox.getWidth(), std::max (c.d - 2.0f * c.stroke - 4.0f, 0.0f), 1e-4f);
        EXPECT_EQ (geo.textBox.getWidth(), geo.textBox.getHeight());
        EXPECT_EQ (geo.captionBox, juce::Rectangle<int> (0, c.h - 18, c.w, 18));
    }
}

TEST (QualityGauge, RendersArcInItsColourAndNothingWhenTooSmall)
{
    ScopedAnimations off (false);
    QualityGauge g;
    g.setTitle ("Quality");

    g.setSize (60, 30);
    g.setValue (1.0f, "100", green);
    // The title is set too, so a count of zero shows that the caption is left out along with the
    // ring.
    EXPECT_EQ (opaquePixels (g.createComponentSnapshot (g.getLocalBounds(), true, 1.0f)), 0);

    g.setSize (120, 138);
    // Same size as the component, so the sampled points match the painting: diameter 114, stroke
    // 12.54, radius 50.73 around (60, 60).
    const auto geo = QualityGauge::geometry (120, 138);
    g.setValue (0.5f, "50", green);
    const auto half = g.createComponentSnapshot (g.getLocalBounds(), true, 1.0f);
    EXPECT_GT (opaquePixels (half), 500);

    // Nine o'clock lies inside a half-full arc (drawn green) and on the track otherwise.
    EXPECT_EQ (arcPixel (half, geo, 1.5f * pi), green);
    // 2.5 pi is three o'clock, past the half-full arc's end at 2 pi but before the track's end at
    // 2.75 pi.
    EXPECT_EQ (arcPixel (half, geo, 2.5f * pi), juce::Colour (0xff1c2530));

    g.clear();
    const auto cleared = g.createComponentSnapshot (g.getLocalBounds(), true, 1.0f);
    // The point that was green before now shows the track, which is therefore painted even without
    // a value.
    EXPECT_EQ (arcPixel (cleared, geo, 1.5f * pi), juce::Colour (0xff1c2530));
}
