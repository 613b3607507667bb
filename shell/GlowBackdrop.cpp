/*
 * Paints the backdrop through a cached image, which draw renders with paintDirectly when the size,
 * rail width or display scale differs from the last one, and otherwise just blits.
 */
#include "shell/GlowBackdrop.h"

#include "shell/Palette.h"

#include <algorithm>
#include <cmath>

void GlowBackdrop::paintDirectly (juce::Graphics& g, int width, int height, int railWidth)
{
    const auto w = static_cast<float> (width);
    const auto h = static_cast<float> (height);

    g.fillAll (Palette::background);

    const juce::Point<float> centre (0.72f * w, -80.0f);
    const juce::Colour glow { 0xff0f1c2a };
    // The second point sets the radius, 0.75 of the height: at a height of 800 the glow has faded
    // out 600 below its centre, at y = 520.
    g.setGradientFill (juce::ColourGradient (glow, centre, Palette::background, centre.translated (0.0f, 0.75f * h), true));
    g.fillRect (juce::Rectangle<float> (static_cast<float> (railWidth), 0.0f, std::max (0.0f, w - static_cast<float> (railWidth)), h));
}

void GlowBackdrop::draw (juce::Graphics& g, int width, int height, int railWidth)
{
    if (width <= 0 || height <= 0)
        return;

    const float scale = g.getInternalContext().getPhysicalPixelScaleFactor();

    if (width != imageWidth || height != imageHeight || railWidth != imageRail || scale != imageScale)
    {
        const int pixelWidth = std::max (1, juce::roundToInt (static_cast<float> (width) * scale));
        const int pixelHeight = std::max (1, juce::roundToInt (static_cast<float> (height) * scale));
        // The image starts uncleared, which is fine because paintDirectly first fills all of it.
        image = juce::Image (juce::Image::RGB, pixelWidth, pixelHeight, false);
        {
            juce::Graphics ig (image);
            // Uses the ratio of the rounded pixel size rather than scale itself, so the drawing
            // ends exactly at the image's edges.
            ig.addTransform (juce::AffineTransform::scale (static_cast<float> (pixelWidth) / static_cast<float> (width),
                                                           static_cast<float> (pixelHeight) / static_cast<float> (height)));
            paintDirectly (ig, width, height, railWidth);
        }
        imageWidth = width;
        imageHeight = height;
        imageRail = railWidth;
        imageScale = scale;
        ++imagesMade;
    }

    g.drawImage (image, juce::Rectangle<float> (0.0f, 0.0f, static_cast<float> (width), static_cast<float> (height)));
}
