#include "shell/HarmanGauge.h"

#include "core/Utf8.h"
#include "setup/ChannelsPanel.h"
#include "shell/MainComponent.h"
#include "shell/Palette.h"
#include "shell/ScreenTable.h"
#include "tests/shell/ShellTestSupport.h"
#include "tests/support/TestSupport.h"
#include "tests/support/UiTestSupport.h"
#include "tests/support/ViewPictures.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <set>
#include <vector>

// The suite compiles several test files as one: this file's own names stay in a namespace of its own.
namespace harman_gauge_test
{

namespace
{
    constexpr float pi = juce::MathConstants<float>::pi;
    const juce::Colour green (0xff3ddc97), orange (0xffff9f43), red (0xffff5d6c), grey (0xff5e6b7b);
    const float kNaN = std::numeric_limits<float>::quiet_NaN();
    const float kInf = std::numeric_limits<float>::infinity();
}

TEST (HarmanGauge, StartsWithoutAScore)
{
    HarmanGaugeComponent g;
    EXPECT_FALSE (g.hasGaugeValue());
    EXPECT_EQ (g.getGaugeValue(), 0.0f);
    EXPECT_EQ (g.scoreText(), "--");
    EXPECT_EQ (g.captionText(), u8 ("신호 없음"));
    EXPECT_EQ (g.captionColour(), orange);
    EXPECT_EQ (g.scoreColour(), grey);
    EXPECT_EQ (g.bandAlpha(), 46);
    EXPECT_EQ (g.getNumChildComponents(), 0);
}

TEST (HarmanGauge, AngleRunsClockwiseFromLowerRightAndStopsAtTheEnds)
{
    struct Case { float score; float angle; };
    const Case cases[] = {
        { 0.0f, 0.75f * pi },
        { 50.0f, 1.5f * pi },   // nine o'clock
        { 100.0f, 2.25f * pi },
        { -3.7f, 0.75f * pi },
        { 105.0f, 2.25f * pi },
        { kNaN, 0.75f * pi },
        { kInf, 2.25f * pi },
        { -kInf, 0.75f * pi },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.score);
        EXPECT_NEAR (HarmanGaugeComponent::angleFor (c.score), c.angle, 1e-5f);
    }

    // 0 at the lower right, 50 on the left, 100 at the upper right of the centre.
    const juce::Point<float> centre (100.0f, 100.0f);
    const auto p0 = HarmanGaugeComponent::pointAt (centre, 10.0f, HarmanGaugeComponent::angleFor (0.0f));
    const auto p50 = HarmanGaugeComponent::pointAt (centre, 10.0f, HarmanGaugeComponent::angleFor (50.0f));
    const auto p100 = HarmanGaugeComponent::pointAt (centre, 10.0f, HarmanGaugeComponent::angleFor (100.0f));
    EXPECT_NEAR (p0.x, 107.071f, 1e-3f);
    EXPECT_NEAR (p0.y, 107.071f, 1e-3f);
    EXPECT_NEAR (p50.x, 90.0f, 1e-3f);
    EXPECT_NEAR (p50.y, 100.0f, 1e-3f);
    EXPECT_NEAR (p100.x, 107.071f, 1e-3f);
    EXPECT_NEAR (p100.y, 92.929f, 1e-3f);
}

TEST (HarmanGauge, ColourAndTextByScore)
{
    struct Case { float score; juce::Colour colour; const char* text; };
    const Case cases[] = {
        { 100.0f, green, "100" },
        { 70.5f, green, "70" },
        { 70.0f, orange, "70" },    // strict: exactly 70 is orange
        { 40.01f, orange, "40" },
        { 40.0f, red, "40" },       // exactly 40 is red
        { 72.9f, green, "72" },     // truncated, not rounded
        { 0.0f, red, "0" },
        { -3.7f, red, "-3" },       // toward zero
        { 105.0f, green, "105" },   // shown unclamped
        { kNaN, red, "--" },
        { kInf, green, "999" },
        { -kInf, red, "-999" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.score);
        HarmanGaugeComponent g;
        g.setGaugeValue (c.score);
        EXPECT_TRUE (g.hasGaugeValue());
        EXPECT_EQ (HarmanGaugeComponent::needleColour (c.score), c.colour);
        EXPECT_EQ (g.scoreColour(), c.colour);
        EXPECT_EQ (g.scoreText(), c.text);
        EXPECT_EQ (g.captionText(), u8 ("Harman 점수"));
        EXPECT_EQ (g.captionColour(), grey);
        EXPECT_EQ (g.bandAlpha(), 217);
    }
}

TEST (HarmanGauge, ClearingDimsButKeepsTheLastScore)
{
    HarmanGaugeComponent g;
    g.setGaugeValue (88.0f);
    g.clearGaugeValue();

    EXPECT_FALSE (g.hasGaugeValue());
    EXPECT_EQ (g.getGaugeValue(), 88.0f);
    EXPECT_EQ (g.bandAlpha(), 46);
    EXPECT_EQ (g.scoreText(), "--");
    EXPECT_EQ (g.scoreColour(), grey);
    EXPECT_EQ (g.captionText(), u8 ("신호 없음"));
    EXPECT_EQ (g.captionColour(), orange);

    g.setGaugeValue (12.0f);
    EXPECT_EQ (g.scoreText(), "12");
    EXPECT_EQ (g.bandAlpha(), 217);
}

TEST (HarmanGauge, GeometryOfASquareAndAWideGauge)
{
    const auto square = HarmanGaugeComponent::geometry (200, 200);
    EXPECT_FLOAT_EQ (square.radius, 68.0f);
    EXPECT_NEAR (square.bandRadius, 58.48f, 1e-4f);
    EXPECT_NEAR (square.bandThickness, 9.52f, 1e-4f);
    EXPECT_NEAR (square.scoreFontHeight, 28.56f, 1e-4f);
    EXPECT_NEAR (square.captionFontHeight, 11.0f, 1e-4f);   // 0.13 R = 8.84 is below the minimum
    EXPECT_EQ (square.scoreBox, juce::Rectangle<int> (32, 108, 136, 34));     // cy + 8.16, 0.5 R = 34
    EXPECT_EQ (square.captionBox, juce::Rectangle<int> (32, 138, 136, 13));   // cy + 38.08, 0.2 R = 13.6

    // R follows the shorter side; the centre stays in the middle.
    const auto wide = HarmanGaugeComponent::geometry (301, 100);
    EXPECT_FLOAT_EQ (wide.radius, 34.0f);
    EXPECT_EQ (wide.centre, juce::Point<float> (150.5f, 50.0f));
    EXPECT_EQ (wide.scoreBox.getX(), 116);  // (int) (150.5 - 34)

    // Scale labels: a 32 x 16 box centred (truncated) on radius Rb + 0.07 R + 13.
    const auto box50 = HarmanGaugeComponent::scaleLabelBox (square, 50.0f);
    const float r50 = 58.48f + 4.76f + 13.0f;
    EXPECT_EQ (box50, juce::Rectangle<int> (static_cast<int> (100.0f - r50) - 16, 100 - 8, 32, 16));
    const auto box0 = HarmanGaugeComponent::scaleLabelBox (square, 0.0f);
    EXPECT_EQ (box0.getX(), static_cast<int> (100.0f + r50 * std::sin (0.75f * pi)) - 16);
}

TEST (HarmanGauge, RendersTheNeedleOnlyWhileAScoreIsShown)
{
    HarmanGaugeComponent g;
    g.setSize (200, 200);
    const auto geo = HarmanGaugeComponent::geometry (200, 200);
    g.setGaugeValue (85.0f);

    // Half way along the needle (radius 0.5 R on the score's angle).
    const auto onNeedle = HarmanGaugeComponent::pointAt (geo.centre, 0.5f * geo.radius,
                                                         HarmanGaugeComponent::angleFor (85.0f));
    const auto shown = g.createComponentSnapshot (g.getLocalBounds(), true, 1.0f);
    EXPECT_EQ (shown.getPixelAt (static_cast<int> (onNeedle.x), static_cast<int> (onNeedle.y)), green);

    g.clearGaugeValue();
    const auto cleared = g.createComponentSnapshot (g.getLocalBounds(), true, 1.0f);
    const auto face = cleared.getPixelAt (static_cast<int> (onNeedle.x), static_cast<int> (onNeedle.y));
    EXPECT_NE (face, green);
    EXPECT_LT (face.getBrightness(), 0.2f);

    // Degenerate sizes draw without trouble.
    for (auto size : { juce::Point<int> (0, 0), juce::Point<int> (1, 300), juce::Point<int> (110, 5) })
    {
        g.setSize (size.x, size.y);
        g.setGaugeValue (kNaN);
        juce::Image image (juce::Image::ARGB, 4, 4, true);
        juce::Graphics gr (image);
        g.paintEntireComponent (gr, false);
    }
}

// The dials the screens use at 1440 x 900 and 1100 x 700: live EQ's 123 and 110 px, the channel
// target's 128 px, SPL's 260 and 184 px, each as high as heightFor gives it. Each caption is at least
// as high as the scale numbers, drawn whole, inside the component and clear of the score, the scale
// numbers and the rim: within the face where it lies there whole, else on its line under the disc.
// "Harman 점수" is about 60 px wide at 11 px: wider than the face of the three small dials at that height,
// and at SPL's 184 px dial it would run through the band, so there both captions go under the disc;
// SPL's 260 px dial keeps them within, reaching no further than the band's centre line.
TEST (HarmanGauge, TheCaptionIsReadableWholeAndBelowTheScoreOnEveryScreensDial)
{
    struct Case
    {
        int side;
        bool scored;
        bool belowTheDisc;
    };

    const Case cases[] = {
        { 110, false, true }, { 123, false, true }, { 128, false, true }, { 184, false, true }, { 260, false, false },
        { 110, true, true }, { 123, true, true }, { 128, true, true }, { 184, true, true }, { 260, true, false },
    };

    for (const auto& c : cases)
    {
        HarmanGaugeComponent g;
        const int height = HarmanGaugeComponent::heightFor (c.side);
        g.setSize (c.side, height);
        if (c.scored)
            g.setGaugeValue (75.0f);
        const auto caption = g.captionText();
        SCOPED_TRACE (juce::String (c.side) + " x " + juce::String (height) + " px, " + caption);

        const auto geo = HarmanGaugeComponent::geometry (c.side, height);
        EXPECT_EQ (geo.captionBelow, c.belowTheDisc);
        EXPECT_EQ (height, c.belowTheDisc ? c.side + HarmanGaugeComponent::captionLineHeight : c.side);
        EXPECT_GE (geo.captionFontHeight, 11.0f);
        EXPECT_GE (geo.captionFontHeight, 0.13f * geo.radius);
        // The disc keeps its size: the caption line comes on top of the side, not off it.
        EXPECT_FLOAT_EQ (geo.radius, 0.34f * static_cast<float> (c.side));

        // Drawn whole: the area is as wide as the text, centred on the dial.
        const juce::Font font (geo.captionFontHeight, juce::Font::bold);
        const auto textWidth = font.getStringWidthFloat (caption);
        const auto area = HarmanGaugeComponent::captionArea (geo, caption).toFloat();
        EXPECT_GE (area.getWidth(), textWidth);
        EXPECT_NEAR (area.getCentreX(), geo.centre.x, 1.0f);

        // The text's box as drawText centres it: inside the component, below the score's baseline,
        // clear of every scale number, and either all within the face or all outside the rim ring
        // (drawn at R + 6, 1.5 px wide).
        const auto text = juce::Rectangle<float> (textWidth, font.getHeight()).withCentre (area.getCentre());
        EXPECT_TRUE (g.getLocalBounds().toFloat().contains (text)) << text.toString();
        const auto scoreBox = geo.scoreBox.toFloat();
        const juce::Font scoreFont (geo.scoreFontHeight, juce::Font::bold);
        const auto scoreBaseline = scoreBox.getCentreY() - scoreFont.getHeight() / 2.0f + scoreFont.getAscent();
        EXPECT_GE (text.getY(), scoreBaseline);

        // A scale number's text, 11 px bold, as drawText centres it in its box.
        const juce::Font scaleFont (11.0f, juce::Font::bold);
        for (int v = 0; v <= 100; v += 20)
        {
            const auto box = HarmanGaugeComponent::scaleLabelBox (geo, static_cast<float> (v)).toFloat();
            const auto number = juce::Rectangle<float> (scaleFont.getStringWidthFloat (juce::String (v)), scaleFont.getHeight())
                                    .withCentre (box.getCentre());
            EXPECT_FALSE (text.intersects (number)) << v << " at " << number.toString() << ", caption at " << text.toString();
        }

        bool within = true;
        for (const auto corner : { text.getTopLeft(), text.getTopRight(), text.getBottomLeft(), text.getBottomRight() })
            within = within && corner.getDistanceFrom (geo.centre) <= geo.bandRadius;
        EXPECT_EQ (within, ! c.belowTheDisc);
        if (c.belowTheDisc)
        {
            EXPECT_GE (text.getY() - geo.centre.y, geo.radius + 6.75f);
        }

        // And drawn so, its ink spanning most of the text's width. Within the face: without a score
        // the caption's orange, unblended, is its own (the bands are dimmed). Under the disc nothing
        // but its halo lies behind it: on the screen's background, ink is any pixel nearer the
        // caption's colour than the background's.
        const auto picture = g.createComponentSnapshot (g.getLocalBounds(), true, 1.0f);
        juce::Image onScreen (juce::Image::ARGB, c.side, height, true);
        {
            juce::Graphics gr (onScreen);
            gr.fillAll (Palette::background);
            gr.drawImageAt (picture, 0, 0);
        }

        const auto distance = [] (juce::Colour a, juce::Colour b)
        {
            return std::abs (a.getRed() - b.getRed()) + std::abs (a.getGreen() - b.getGreen()) + std::abs (a.getBlue() - b.getBlue());
        };
        const auto isInk = [&] (int x, int y)
        {
            if (! c.belowTheDisc)
                return picture.getPixelAt (x, y) == g.captionColour();

            const auto p = onScreen.getPixelAt (x, y);
            return distance (p, g.captionColour()) < distance (p, Palette::background);
        };

        if (! c.scored || c.belowTheDisc)
        {
            int left = c.side, right = -1;
            for (int y = static_cast<int> (text.getY()); y < static_cast<int> (text.getBottom()); ++y)
                for (int x = 0; x < c.side; ++x)
                    if (isInk (x, y))
                    {
                        left = std::min (left, x);
                        right = std::max (right, x);
                    }
            EXPECT_GE (static_cast<float> (right - left + 1), 0.85f * textWidth);
        }

        if (c.side == 110)
        {
            EXPECT_TRUE (viewpictures::savePicture (picture.rescaled (3 * c.side, 3 * height),
                                                    "harman-gauge-110-" + juce::String (c.scored ? "scored" : "no-signal")));
        }
    }
}

// Whatever bounds a screen gives it, the dial stays round and centred in what the caption line leaves,
// and a screen that gives it the height heightFor asks finds the captions placed the same either way.
TEST (HarmanGauge, HeightForAndTheCaptionLineAtAnySize)
{
    for (const int side : { 0, 1, 20, 60, 110, 160, 200, 400 })
    {
        SCOPED_TRACE (side);
        const int height = HarmanGaugeComponent::heightFor (side);
        EXPECT_TRUE (height == side || height == side + HarmanGaugeComponent::captionLineHeight);
        const auto geo = HarmanGaugeComponent::geometry (side, height);
        EXPECT_EQ (geo.captionBelow, height != side);
        EXPECT_FLOAT_EQ (geo.radius, 0.34f * static_cast<float> (side));
        EXPECT_GE (geo.captionBox.getWidth(), 0);
        EXPECT_GE (geo.captionBox.getHeight(), 0);
        if (geo.captionBelow)
        {
            EXPECT_EQ (geo.captionBox, juce::Rectangle<int> (0, side, side, HarmanGaugeComponent::captionLineHeight));
        }
    }

    // Bounds without the caption line to spare keep the captions within the face (over the rim where
    // the face is too small), and never take the line off the disc.
    for (const auto size : { juce::Point<int> (110, 5), juce::Point<int> (301, 100), juce::Point<int> (110, 122) })
    {
        SCOPED_TRACE (size.toString());
        const auto geo = HarmanGaugeComponent::geometry (size.x, size.y);
        EXPECT_FALSE (geo.captionBelow);
        EXPECT_FLOAT_EQ (geo.radius, 0.34f * static_cast<float> (std::min (size.x, size.y)));
    }

    // A tall dial (SPL's own 260 px square with room to spare) keeps its caption within the face.
    EXPECT_FALSE (HarmanGaugeComponent::geometry (260, 400).captionBelow);
}

// Every screen's dial in the main window at 1440 x 900 and 1100 x 700, with a score: the screen
// gives it the height its captions need, so "Harman 점수" lies whole inside the dial's own bounds.
// Kept for review: each such window with its scored dial.
TEST (HarmanGaugeOnScreens, EveryScreenGivesItsDialTheHeightItsCaptionNeeds)
{
    testsupport::useTemporarySettingsFolder();
    const shelltest::ScopedAnimations animations { false };
    MainComponent mc;
    mc.channels().getAllOnButton().onClick();   // every channel: the screens as full as they get

    std::set<juce::String> screensWithADial;
    struct Size { int width, height; };
    for (const auto size : { Size { 1440, 900 }, Size { 1100, 700 } })
    {
        mc.setSize (size.width, size.height);
        const auto window = juce::String (size.width) + "x" + juce::String (size.height);

        for (const auto& row : screenTable())
        {
            mc.showPanel (row.key);
            testsupport::runPendingMessages();
            auto* screen = mc.findPanel (row.key);
            ASSERT_NE (screen, nullptr) << row.key;

            std::vector<HarmanGaugeComponent*> dials;
            std::function<void (juce::Component&)> visit = [&] (juce::Component& c)
            {
                if (auto* dial = dynamic_cast<HarmanGaugeComponent*> (&c))
                    dials.push_back (dial);
                for (auto* child : c.getChildren())
                    if (child->isVisible())
                        visit (*child);
            };
            visit (*screen);

            for (auto* dial : dials)
            {
                SCOPED_TRACE (window + " " + row.key + " " + dial->getBounds().toString());
                screensWithADial.insert (row.key);
                dial->setGaugeValue (75.0f);

                EXPECT_GE (dial->getHeight(), HarmanGaugeComponent::heightFor (dial->getWidth()));
                const auto geo = HarmanGaugeComponent::geometry (dial->getWidth(), dial->getHeight());
                EXPECT_FLOAT_EQ (geo.radius, 0.34f * static_cast<float> (dial->getWidth()));
                EXPECT_TRUE (dial->getLocalBounds().contains (HarmanGaugeComponent::captionArea (geo, dial->captionText())));
            }

            if (! dials.empty())
            {
                EXPECT_TRUE (viewpictures::savePicture (mc.createComponentSnapshot (mc.getLocalBounds(), true, 1.0f),
                                                        "window-" + window + "-" + row.key + "-scored"));
            }
        }
    }

    for (const auto* key : { "liveeq", "channel_target", "spl" })
        EXPECT_EQ (screensWithADial.count (key), 1u) << key;
}

} // namespace harman_gauge_test
