/*
 * Paints a round gauge whose arc glides while its text and colour change at once. The setters
 * store what to show and hand a clamped target to retarget, which starts the ticker. Each tick
 * advances the shared fraction and asks for a repaint, and paint reads that moving fraction for
 * the arc's end. All sizes come from geometry, worked out afresh from the component's bounds at
 * every paint.
 */
#include "shell/QualityGauge.h"

#include <algorithm>
#include <cmath>

namespace
{
    using Palette::brightText;
    using Palette::hintText;

    constexpr int captionHeight = 18;

    // Below this the arc would be invisible anyway, and its rounded caps would draw a dot.
    constexpr float minimumDrawnFraction = 0.002f;

    float clampFraction (float f) noexcept
    {
        // NaN is caught first because it fails both of jlimit's comparisons and would come out
        // unchanged; infinities clamp to 0 or 1.
        return std::isnan (f) ? 0.0f : juce::jlimit (0.0f, 1.0f, f);
    }
}

QualityGauge::QualityGauge()
    : ticker (*this, [this] (double dt)
              {
                  const bool moving = fraction.advance (dt);
                  // Repaints whatever advance returned, so the step that ends the glide is drawn
                  // too.
                  repaint();
                  return moving;
              })
{
    setInterceptsMouseClicks (false, false);
}

void QualityGauge::retarget (float newTarget)
{
    fraction.target = newTarget;

    // Frames arrive only while the gauge is on a real screen; otherwise (and in capture mode) the
    // end state must be visible in the very next paint.
    if (! Motion::animationsEnabled.load() || ! isShowing())
        fraction.current = fraction.target;

    ticker.start();
    repaint();
}

void QualityGauge::setValue (float newFraction, const juce::String& text, juce::Colour newColour)
{
    valueShown = true;
    valueText = text;
    colour = newColour;
    retarget (clampFraction (newFraction));
}

void QualityGauge::clear()
{
    valueShown = false;
    valueText = "-";
    // With valueShown already false the arc vanishes at the next paint, while the fraction may
    // still glide to 0 unseen; a setValue during that glide starts from wherever it has got to.
    retarget (0.0f);
}

void QualityGauge::setTitle (const juce::String& newTitle)
{
    title = newTitle;
    repaint();
}

QualityGauge::Geometry QualityGauge::geometry (int width, int height)
{
    Geometry g;
    const int areaHeight = std::max (height - captionHeight, 0);
    // The 6 pixels leave 3 on each side, just what the halo in paint reaches beyond the square.
    const int d = std::min (areaHeight, width) - 6;

    if (d <= 10)
        return g;

    g.drawn = true;
    g.diameter = static_cast<float> (d);
    const float cx = static_cast<float> (width) / 2.0f;
    const float cy = static_cast<float> (areaHeight) / 2.0f;
    g.square = juce::Rectangle<float> (g.diameter, g.diameter).withCentre ({ cx, cy });
    // For 100 x 118, d is 94: stroke 10.34, radius 41.83, text box side 69.32. The radius runs
    // along the stroke's middle, so its outer edge touches the square.
    g.stroke = std::max (0.11f * g.diameter, 6.0f);
    g.radius = (g.diameter - g.stroke) / 2.0f;

    const float inset = g.stroke + 2.0f;
    const float side = std::max (g.diameter - 2.0f * g.stroke - 4.0f, 0.0f);
    g.textBox = { g.square.getX() + inset, g.square.getY() + inset, side, side };
    g.fontHeight = juce::jlimit (12.0f, 24.0f, 0.22f * g.diameter);

    const int stripHeight = std::min (height, captionHeight);
    g.captionBox = { 0, height - stripHeight, width, stripHeight };
    return g;
}

bool QualityGauge::drawsValueArc() const noexcept
{
    return valueShown && fraction.current > minimumDrawnFraction;
}

float QualityGauge::valueArcEndAngle() const noexcept
{
    // Half full gives 225 + 135 = 360 degrees, twelve o'clock.
    return arcStart + arcSweep * clampFraction (fraction.current);
}

juce::Colour QualityGauge::valueTextColour() const noexcept
{
    return valueShown ? brightText : hintText;
}

void QualityGauge::paint (juce::Graphics& g)
{
    const auto geo = geometry (getWidth(), getHeight());

    if (! geo.drawn)
        return;

    const auto centre = geo.square.getCentre();
    const auto arc = [&] (float endAngle)
    {
        juce::Path p;
        p.addCentredArc (centre.x, centre.y, geo.radius, geo.radius, 0.0f, arcStart, endAngle, true);
        return p;
    };
    const auto stroke = [] (float width)
    {
        return juce::PathStrokeType (width, juce::PathStrokeType::curved, juce::PathStrokeType::rounded);
    };

    g.setColour (Palette::trackFill);
    g.strokePath (arc (arcStart + arcSweep), stroke (geo.stroke));

    if (drawsValueArc())
    {
        const auto valueArc = arc (valueArcEndAngle());
        // The wider translucent arc goes first, so the solid one covers its middle and leaves a
        // halo.
        g.setColour (colour.withAlpha (static_cast<juce::uint8> (56)));
        g.strokePath (valueArc, stroke (geo.stroke + 6.0f));
        g.setColour (colour);
        g.strokePath (valueArc, stroke (geo.stroke));
    }

    g.setColour (valueTextColour());
    g.setFont (juce::Font (juce::Font::getDefaultMonospacedFontName(), geo.fontHeight, juce::Font::bold));
    g.drawFittedText (valueText, geo.textBox.toNearestInt(), juce::Justification::centred, 1);

    g.setColour (Palette::labelText);
    g.setFont (juce::Font (12.0f, juce::Font::plain));
    g.drawFittedText (title, geo.captionBox, juce::Justification::centred, 1);
}
