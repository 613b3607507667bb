// The window's backdrop drawn from its cached image has the pixels of the gradient painted directly,
// at every size and display scale, and the image is made again only when the size or scale changes.

#include "shell/GlowBackdrop.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

namespace
{
    constexpr int rail = 76;

    // The picture of a width x height component at a display scale, by `paint`.
    template <typename Paint>
    juce::Image picture (int width, int height, float scale, Paint&& paint)
    {
        juce::Image image (juce::Image::ARGB, juce::roundToInt (static_cast<float> (width) * scale),
                           juce::roundToInt (static_cast<float> (height) * scale), true);
        juce::Graphics g (image);
        g.addTransform (juce::AffineTransform::scale (scale));
        paint (g);
        return image;
    }

    // The largest difference of any channel of any pixel, and where it is.
    ::testing::AssertionResult samePixels (const juce::Image& a, const juce::Image& b, int tolerance)
    {
        if (a.getWidth() != b.getWidth() || a.getHeight() != b.getHeight())
            return ::testing::AssertionFailure() << "sizes differ";

        const juce::Image::BitmapData da (a, juce::Image::BitmapData::readOnly), db (b, juce::Image::BitmapData::readOnly);
        for (int y = 0; y < a.getHeight(); ++y)
            for (int x = 0; x < a.getWidth(); ++x)
            {
                const auto p = da.getPixelColour (x, y), q = db.getPixelColour (x, y);
                const int d = std::max ({ std::abs (p.getRed() - q.getRed()), std::abs (p.getGreen() - q.getGreen()),
                                          std::abs (p.getBlue() - q.getBlue()), std::abs (p.getAlpha() - q.getAlpha()) });
                if (d > tolerance)
                    return ::testing::AssertionFailure() << "pixel (" << x << ", " << y << ") differs by " << d << ": "
                                                         << p.toDisplayString (true) << " against " << q.toDisplayString (true);
            }
        return ::testing::AssertionSuccess();
    }

    ::testing::AssertionResult cachedMatchesDirect (GlowBackdrop& backdrop, int width, int height, float scale)
    {
        const auto cached = picture (width, height, scale, [&] (juce::Graphics& g) { backdrop.draw (g, width, height, rail); });
        const auto direct = picture (width, height, scale, [&] (juce::Graphics& g) { GlowBackdrop::paintDirectly (g, width, height, rail); });
        return samePixels (cached, direct, 1);
    }
}

// Within one level per channel of the gradient painted directly: window sizes, a window no wider
// than the rail, a pixel, and a display at twice and one and a half times the scale.
TEST (GlowBackdrop, HasThePixelsOfTheGradientPaintedDirectly)
{
    const struct
    {
        int width, height;
        float scale;
    } cases[] = { { 1440, 900, 1.0f }, { 1000, 700, 1.0f }, { rail + 1, 60, 1.0f }, { 50, 30, 1.0f },
                  { 1, 1, 1.0f }, { 700, 450, 2.0f }, { 640, 400, 1.5f } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (std::to_string (c.width) + " x " + std::to_string (c.height) + " at scale " + std::to_string (c.scale));
        GlowBackdrop backdrop;
        EXPECT_TRUE (cachedMatchesDirect (backdrop, c.width, c.height, c.scale));
    }
}

// Repaints at one size reuse the image; a new size or scale makes it again, and the picture is
// then the new size's, not the old one's stretched.
TEST (GlowBackdrop, IsMadeAgainOnlyWhenTheSizeOrScaleChanges)
{
    GlowBackdrop backdrop;
    EXPECT_TRUE (cachedMatchesDirect (backdrop, 1000, 700, 1.0f));
    EXPECT_TRUE (cachedMatchesDirect (backdrop, 1000, 700, 1.0f));
    EXPECT_EQ (backdrop.getImagesMade(), 1);

    EXPECT_TRUE (cachedMatchesDirect (backdrop, 1000, 500, 1.0f)) << "a lower window";
    EXPECT_EQ (backdrop.getImagesMade(), 2);
    EXPECT_TRUE (cachedMatchesDirect (backdrop, 1200, 500, 1.0f)) << "a wider window";
    EXPECT_EQ (backdrop.getImagesMade(), 3);
    EXPECT_TRUE (cachedMatchesDirect (backdrop, 1200, 500, 2.0f)) << "a display of twice the scale";
    EXPECT_EQ (backdrop.getImagesMade(), 4);

    // A repaint of part of the window, as a screen's own repaint asks: the same pixels there.
    const auto part = picture (1200, 500, 1.0f, [&] (juce::Graphics& g)
    {
        g.reduceClipRegion (300, 100, 200, 80);
        backdrop.draw (g, 1200, 500, rail);
    });
    const auto whole = picture (1200, 500, 1.0f, [&] (juce::Graphics& g) { GlowBackdrop::paintDirectly (g, 1200, 500, rail); });
    EXPECT_TRUE (samePixels (part.getClippedImage ({ 300, 100, 200, 80 }), whole.getClippedImage ({ 300, 100, 200, 80 }), 1));
    EXPECT_EQ (backdrop.getImagesMade(), 5);
}
