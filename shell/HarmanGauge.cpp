/*
 * Draws a round score dial whose parts are mostly proportions of one radius. A layout step
 * measures the caption texts to choose between the face and a line under the disc, and painting
 * takes its positions from that one result. A score becomes a position through its angle and a
 * colour through fixed limits. The stored score and a flag for its presence are the only state;
 * changing either just asks for a repaint. Painting runs back to front: disc, bands, scale,
 * needle, hub, then the texts.
 */
#include "shell/HarmanGauge.h"

#include "core/Utf8.h"
#include "shell/Palette.h"

#include <algorithm>
#include <cmath>

namespace
{
    constexpr float pi = juce::MathConstants<float>::pi;

    using Palette::bad;
    using Palette::brightText;
    using Palette::good;
    using Palette::hintText;
    using Palette::warning;

    struct Band
    {
        float from, to;
        juce::Colour colour;
    };

    // Neighbouring bands share an end point, so the arcs meet without a gap. The limits 40 and 70
    // are repeated in needleColour; change both together or the needle's colour will disagree with
    // the band it points at.
    const Band bands[] = { { 0.0f, 40.0f, bad }, { 40.0f, 70.0f, warning }, { 70.0f, 100.0f, good } };

    juce::Font boldFont (float height)
    {
        return juce::Font (height, juce::Font::bold);
    }

    juce::String scoredCaption()
    {
        return u8 ("Harman 점수");
    }

    juce::String noSignalCaption()
    {
        return u8 ("신호 없음");
    }

    using Geometry = HarmanGaugeComponent::Geometry;

    // The dial with its caption within the face, in an area of this size.
    Geometry faceGeometry (int width, int height) noexcept
    {
        Geometry geo;
        const float w = static_cast<float> (width);
        const float h = static_cast<float> (height);
        geo.centre = { w / 2.0f, h / 2.0f };
        // The factor leaves room for the scale numbers. In 200 x 200 the radius is 68 and their
        // boxes are centred about 76 px out, so half a box, 16 px, still ends inside the 100 px
        // available.
        geo.radius = 0.34f * std::min (w, h);
        geo.bandRadius = 0.86f * geo.radius;
        geo.bandThickness = 0.14f * geo.radius;
        geo.scoreFontHeight = 0.42f * geo.radius;
        // The proportional height takes over only above a radius of about 85, which is a shorter
        // side of about 249 px.
        geo.captionFontHeight = std::max (0.13f * geo.radius, HarmanGaugeComponent::minimumCaptionHeight);

        const float cx = geo.centre.x;
        const float cy = geo.centre.y;
        const float r = geo.radius;
        geo.scoreBox = { static_cast<int> (cx - r), static_cast<int> (cy + 0.12f * r),
                         static_cast<int> (2.0f * r), static_cast<int> (0.5f * r) };
        // The box grows downwards to the font's height: centred in a shorter box, the caption would
        // reach up into the score.
        geo.captionBox = { static_cast<int> (cx - r), static_cast<int> (cy + 0.56f * r), static_cast<int> (2.0f * r),
                           std::max (static_cast<int> (0.2f * r), static_cast<int> (std::ceil (geo.captionFontHeight))) };
        return geo;
    }

    float captionWidth (const Geometry& geo, const juce::String& caption)
    {
        return boldFont (geo.captionFontHeight).getStringWidthFloat (caption);
    }

    // Whether the caption's text, as drawText centres it in the caption box, keeps all four corners
    // inside the band's centre line. At full size the dial's own design lets the text's corners touch
    // the inner half of the band; further out the band's colours run through the letters.
    bool liesWithinFace (const Geometry& geo, float textWidth)
    {
        const auto text = juce::Rectangle<float> (textWidth, geo.captionFontHeight)
                              .withCentre (geo.captionBox.toFloat().getCentre());

        for (const auto corner : { text.getTopLeft(), text.getTopRight(), text.getBottomLeft(), text.getBottomRight() })
            if (corner.getDistanceFrom (geo.centre) > geo.bandRadius)
                return false;

        return true;
    }

    bool captionsLieWithinFace (const Geometry& geo)
    {
        // The wider of the two texts decides for both, so the placement depends on the size alone
        // and not on whether a score is present.
        return liesWithinFace (geo, std::max (captionWidth (geo, scoredCaption()), captionWidth (geo, noSignalCaption())));
    }

    // The score reads truncated toward zero (72.9 is still "72"), but without the undefined behaviour of
    // converting a non-finite or huge float to int.
    juce::String truncatedScore (float score)
    {
        // NaN has to be caught first: it fails every comparison in jlimit and would come out
        // unchanged into the cast. Infinities need no such test, since they are limited to 999 or
        // -999.
        if (std::isnan (score))
            return "--";

        return juce::String (static_cast<int> (juce::jlimit (-999.0f, 999.0f, score)));
    }
}

HarmanGaugeComponent::HarmanGaugeComponent() = default;

void HarmanGaugeComponent::setGaugeValue (float score)
{
    value = score;
    hasValue = true;
    repaint();
}

void HarmanGaugeComponent::clearGaugeValue()
{
    hasValue = false;
    repaint();
}

float HarmanGaugeComponent::angleFor (float score) noexcept
{
    const float t = std::isnan (score) ? 0.0f : juce::jlimit (0.0f, 1.0f, score / 100.0f);
    // The sweep starts at 135 degrees and covers 270. A score of 50 gives 270 degrees, nine
    // o'clock, and 100 gives 405. The angle is not wrapped at a full turn, so a higher score never
    // has a smaller angle and the band arcs run forwards.
    return 0.75f * pi + 1.5f * pi * t;
}

juce::Point<float> HarmanGaugeComponent::pointAt (juce::Point<float> centre, float radius, float angle) noexcept
{
    // Sine for x and minus cosine for y, because angles run clockwise from the top and y grows
    // downwards. addCentredArc measures angles the same way, which keeps ticks and needle in line
    // with the bands.
    return { centre.x + radius * std::sin (angle), centre.y - radius * std::cos (angle) };
}

juce::Colour HarmanGaugeComponent::needleColour (float score) noexcept
{
    // NaN fails both comparisons and ends up red, matching angleFor, which puts it at 0.
    if (score > 70.0f)
        return good;

    if (score > 40.0f)
        return warning;

    return bad;
}

HarmanGaugeComponent::Geometry HarmanGaugeComponent::geometry (int width, int height)
{
    const auto within = faceGeometry (width, height);
    // The caption line only ever comes from height to spare under the disc, never off the disc: in
    // bounds without it the captions stay within the face, however narrow.
    if (captionsLieWithinFace (within) || height - captionLineHeight < width)
        return within;

    // Here the height less the caption line is at least the width, so the disc keeps its radius
    // and only moves up. At 110 x 123 it is laid out in 110 x 110 with radius 37.4, and the
    // caption line starts at y = 110.
    auto below = faceGeometry (width, height - captionLineHeight);
    below.captionBelow = true;
    below.captionBox = { 0, height - captionLineHeight, width, captionLineHeight };
    return below;
}

int HarmanGaugeComponent::heightFor (int width)
{
    // A square has no height to spare, so it shows whether the line is needed. The height added is
    // exactly what geometry requires before it moves the captions down.
    return captionsLieWithinFace (faceGeometry (width, width)) ? width : width + captionLineHeight;
}

juce::Rectangle<int> HarmanGaugeComponent::captionArea (const Geometry& geo, const juce::String& caption)
{
    // Rounded up, since an area even a fraction narrower than the text could make drawText shorten
    // it.
    const auto width = static_cast<int> (std::ceil (captionWidth (geo, caption)));
    if (width <= geo.captionBox.getWidth())
        return geo.captionBox;

    return geo.captionBox.withSizeKeepingCentre (width, geo.captionBox.getHeight());
}

juce::Rectangle<int> HarmanGaugeComponent::scaleLabelBox (const Geometry& geo, float scaleValue) noexcept
{
    // Half the band's thickness of 0.14 R, as in paint. The label is centred 13 px beyond the
    // band's outer edge, and the tick ends 5 px beyond it, which leaves 8 px between them.
    const float halfBand = 0.07f * geo.radius;
    const auto p = pointAt (geo.centre, geo.bandRadius + halfBand + 13.0f, angleFor (scaleValue));
    return { static_cast<int> (p.x) - 16, static_cast<int> (p.y) - 8, 32, 16 };
}

juce::String HarmanGaugeComponent::scoreText() const
{
    return hasValue ? truncatedScore (value) : juce::String ("--");
}

juce::String HarmanGaugeComponent::captionText() const
{
    return hasValue ? scoredCaption() : noSignalCaption();
}

juce::Colour HarmanGaugeComponent::scoreColour() const noexcept
{
    return hasValue ? needleColour (value) : hintText;
}

juce::Colour HarmanGaugeComponent::captionColour() const noexcept
{
    // The emphasis swaps with scoreColour: with a score the number is coloured and the caption
    // muted, without one the dashes are muted and the caption takes the warning colour.
    return hasValue ? hintText : warning;
}

juce::uint8 HarmanGaugeComponent::bandAlpha() const noexcept
{
    // Out of 255: about 85 % with a score and 18 % without.
    return static_cast<juce::uint8> (hasValue ? 217 : 46);
}

void HarmanGaugeComponent::paint (juce::Graphics& g)
{
    // Worked out afresh on each paint, so a resize leaves no stored layout to update.
    const auto geo = geometry (getWidth(), getHeight());
    const auto c = geo.centre;
    const float r = geo.radius;

    const auto circle = [c] (float radius) { return juce::Rectangle<float> (2.0f * radius, 2.0f * radius).withCentre (c); };

    g.setColour (Palette::background.withAlpha (static_cast<juce::uint8> (0x8c)));
    g.fillEllipse (circle (r + 8.0f));

    g.setColour (Palette::outlineSoft);
    g.drawEllipse (circle (r + 6.0f), 1.5f);

    g.setColour (Palette::secondaryFill.withAlpha (static_cast<juce::uint8> (0xeb)));
    g.fillEllipse (circle (r));

    // Butt ends stop exactly at the limits. Rounded or square ends would run over the neighbouring
    // band, and the overlap would show because the bands are translucent.
    const juce::PathStrokeType bandStroke (geo.bandThickness, juce::PathStrokeType::mitered,
                                           juce::PathStrokeType::butt);

    for (const auto& band : bands)
    {
        juce::Path arc;
        arc.addCentredArc (c.x, c.y, geo.bandRadius, geo.bandRadius, 0.0f, angleFor (band.from),
                           angleFor (band.to), true);
        g.setColour (band.colour.withAlpha (bandAlpha()));
        g.strokePath (arc, bandStroke);
    }

    const float halfBand = 0.07f * r;
    g.setFont (boldFont (11.0f));

    for (int v = 0; v <= 100; v += 20)
    {
        const float angle = angleFor (static_cast<float> (v));
        g.setColour (brightText.withAlpha (static_cast<juce::uint8> (0xd9)));
        // Ticks come after the bands because they cross them, from 2 px inside the inner edge to 5
        // px past the outer one.
        g.drawLine (juce::Line<float> (pointAt (c, geo.bandRadius - halfBand - 2.0f, angle),
                                       pointAt (c, geo.bandRadius + halfBand + 5.0f, angle)),
                    1.8f);

        g.setColour (hintText);
        g.drawText (juce::String (v), scaleLabelBox (geo, static_cast<float> (v)),
                    juce::Justification::centred, true);
    }

    // After clearGaugeValue this is still the colour of the last score, so both uses below depend
    // on hasValue.
    const auto e = needleColour (value);

    if (hasValue)
    {
        const float angle = angleFor (value);
        juce::Path needle;
        // Adding pi puts the tail on the opposite side of the centre. The tip lies at 0.78 R, just
        // short of the band's inner edge at 0.79 R.
        needle.startNewSubPath (pointAt (c, 0.16f * r, angle + pi));
        needle.lineTo (pointAt (c, 0.78f * r, angle));
        g.setColour (e);
        g.strokePath (needle, juce::PathStrokeType (3.5f, juce::PathStrokeType::curved,
                                                    juce::PathStrokeType::rounded));
    }

    g.setColour (brightText.withAlpha (static_cast<juce::uint8> (hasValue ? 255 : 89)));
    // The hub is painted after the needle to cover the place where it crosses the centre.
    g.fillEllipse (circle (7.0f));
    g.setColour (hasValue ? e : hintText);
    g.fillEllipse (circle (3.5f));

    g.setColour (scoreColour());
    g.setFont (boldFont (geo.scoreFontHeight));
    g.drawText (scoreText(), geo.scoreBox, juce::Justification::centred, true);

    const auto caption = captionText();
    // The halo and the text share this area, so they stay centred on each other even when it is
    // wider than the caption box.
    const auto area = captionArea (geo, caption);

    if (geo.captionBelow)
    {
        // Under the disc the caption may lie over a chart's curves (the channel target's dial stands
        // on its chart): a halo like the disc's, but denser, keeps the small text readable there.
        const auto halo = area.toFloat().withSizeKeepingCentre (captionWidth (geo, caption) + 10.0f,
                                                                 static_cast<float> (area.getHeight()));
        g.setColour (Palette::background.withAlpha (static_cast<juce::uint8> (0xd9)));
        // A corner radius of half the height makes both ends semicircles.
        g.fillRoundedRectangle (halo, halo.getHeight() / 2.0f);
    }

    g.setColour (captionColour());
    g.setFont (boldFont (geo.captionFontHeight));
    g.drawText (caption, area, juce::Justification::centred, true);
}
