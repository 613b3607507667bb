// The logo, apart from the splash window: it is part of the shared shell library, so that other
// windows (the start-up mode choice) draw the same artwork without the application frame.
#include "shell/SplashScreen.h"

// The gradient of the splash's progress bar, reused by the logo so that the two belong together.
const juce::Colour SplashScreen::logoTeal { 0xff00c9a7 };
const juce::Colour SplashScreen::logoViolet { 0xff7c3aed };

juce::Image SplashScreen::drawLogo (int size)
{
    juce::Image image (juce::Image::ARGB, size, size, true);
    juce::Graphics g (image);

    const auto s = static_cast<float> (size);
    const auto box = juce::Rectangle<float> (s, s).reduced (s * 0.06f);

    // A rounded tile in the product's dark blue with a thin gradient rim.
    g.setColour (juce::Colour (0xff0d1a2c));
    g.fillRoundedRectangle (box, s * 0.2f);
    g.setGradientFill (juce::ColourGradient (logoTeal, box.getTopLeft(), logoViolet, box.getBottomRight(), false));
    g.drawRoundedRectangle (box.reduced (s * 0.01f), s * 0.19f, s * 0.02f);

    // A loudspeaker seen from the front: cone rings around a dust cap, left of centre.
    const auto centre = juce::Point<float> (box.getX() + box.getWidth() * 0.38f, box.getCentreY());
    const float ring = box.getWidth() * 0.25f;

    for (int i = 0; i < 3; ++i)
    {
        const float r = ring * (1.0f - 0.28f * static_cast<float> (i));
        g.setColour (juce::Colour (0xffe8f0ff).withAlpha (0.85f - 0.2f * static_cast<float> (i)));
        g.drawEllipse (juce::Rectangle<float> (r * 2.0f, r * 2.0f).withCentre (centre), s * 0.018f);
    }

    g.setGradientFill (juce::ColourGradient (logoTeal, centre.translated (-ring * 0.3f, -ring * 0.3f),
                                             logoViolet, centre.translated (ring * 0.3f, ring * 0.3f), false));
    g.fillEllipse (juce::Rectangle<float> (ring * 0.5f, ring * 0.5f).withCentre (centre));

    // Three sound arcs to the right, growing and fading.
    for (int i = 0; i < 3; ++i)
    {
        const float r = ring * (1.35f + 0.35f * static_cast<float> (i));
        juce::Path arc;
        arc.addCentredArc (centre.x, centre.y, r, r, 0.0f,
                           juce::MathConstants<float>::pi * 0.32f, juce::MathConstants<float>::pi * 0.68f, true);
        g.setColour (logoTeal.interpolatedWith (logoViolet, 0.5f * static_cast<float> (i)).withAlpha (1.0f - 0.22f * static_cast<float> (i)));
        g.strokePath (arc, juce::PathStrokeType (s * 0.03f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
    }

    return image;
}
