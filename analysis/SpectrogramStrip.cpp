/*
 * Keeps a scrolling picture of recent spectra and paints it on a card with titles and frequency
 * labels. pushColumn first moves the level reference, then shifts the picture, and turns the
 * spectrum into row levels and colours for the freed right edge. paint only scales the stored
 * picture into pictureArea, so a resize needs no recomputation. Columns already drawn keep the
 * colours of the reference they were drawn with.
 */
#include "analysis/SpectrogramStrip.h"

#include "core/Utf8.h"
#include "shell/Palette.h"

#include <algorithm>
#include <cmath>

SpectrogramStrip::SpectrogramStrip()
{
    // Neither the strip nor its children take mouse clicks; they go to whatever lies behind.
    setInterceptsMouseClicks (false, false);
    clear();
}

void SpectrogramStrip::clear()
{
    image.clear (image.getBounds(), Palette::plotBackground);
    levelReference = initialReference;
    columnCount = 0;
    repaint();
}

// Starting the search at initialReference also bounds the result: the reference never falls below
// -200 dB. From -20 dB, a column peaking at -30 dB gives -20.2, and one peaking at -12 dB gives
// -12.
float SpectrogramStrip::nextReference (float reference, const std::vector<float>& displayDb) noexcept
{
    float m = initialReference;
    for (float v : displayDb)
        if (std::isfinite (v) && v > m)
            m = v;

    return std::max (reference - referenceFallPerColumn, m);
}

std::array<float, SpectrogramStrip::numRows> SpectrogramStrip::rowLevels (const std::vector<float>& displayDb, float reference) noexcept
{
    std::array<float, numRows> levels {};
    const int n = static_cast<int> (displayDb.size());

    if (n == 0)
        return levels;

    const float bottom = reference - scaleSpanDb;

    for (int r = 0; r < numRows; ++r)
    {
        // With 480 values row 0 reads index 479, row 1 index 474 (473.96 rounded) and row 95 index
        // 0. Neighbouring rows are about five values apart, and the values between them are not
        // read.
        const int j = juce::jlimit (0, n - 1, static_cast<int> (std::lround ((1.0 - r / static_cast<double> (numRows - 1)) * (n - 1))));
        const float v = (displayDb[static_cast<size_t> (j)] - bottom) / scaleSpanDb;
        // For a reference of -20 dB the bottom is -60 dB, so -40 dB gives 0.5. Infinite values end
        // at 0 or 1 through the limits; a NaN has to be tested first because limits cannot order
        // it.
        levels[static_cast<size_t> (r)] = std::isnan (v) ? 0.0f : juce::jlimit (0.0f, 1.0f, v);
    }

    return levels;
}

juce::Colour SpectrogramStrip::colourFor (float v)
{
    const float t = std::isnan (v) ? 0.0f : juce::jlimit (0.0f, 1.0f, v);
    // The hue runs from 200 down to 35 degrees while the lightness rises from 0.06 to 0.56, so a
    // louder level is also a brighter one.
    return juce::Colour::fromHSL ((200.0f - 165.0f * t) / 360.0f, 0.85f, 0.06f + 0.5f * t, 1.0f);
}

void SpectrogramStrip::pushColumn (const std::vector<float>& displayDb)
{
    if (displayDb.size() < 2)
        return;

    // The reference moves before the levels are taken, so a new maximum lands exactly at the top
    // of the scale instead of being cut off there.
    levelReference = nextReference (levelReference, displayDb);

    const int newest = numColumns - 1;
    const auto scrolled = juce::Rectangle<int> (1, 0, newest, numRows).getIntersection (image.getBounds());
    // The source starts at x = 1 and lands at x = 0, which drops the oldest column. Column 239
    // still holds the previous spectrum until the loop below overwrites it.
    image.moveImageSection (0, 0, scrolled.getX(), scrolled.getY(), scrolled.getWidth(), scrolled.getHeight());

    if (image.getWidth() >= numColumns)
    {
        const auto levels = rowLevels (displayDb, levelReference);
        for (int r = 0; r < numRows && r < image.getHeight(); ++r)
            image.setPixelAt (newest, r, colourFor (levels[static_cast<size_t> (r)]));
    }

    ++columnCount;
    repaint();
}

juce::Rectangle<int> SpectrogramStrip::pictureArea (int width, int height) noexcept
{
    // The inner limits keep a width under 48 from going negative before the right margin comes
    // off. A 400 x 200 strip gives a 338 x 158 picture.
    return { 48, 32, std::max (0, std::max (0, width - 48) - 14), std::max (0, std::max (0, height - 32) - 10) };
}

juce::Rectangle<float> SpectrogramStrip::frequencyLabelBox (float hz, juce::Rectangle<int> area) noexcept
{
    const double position = (std::log10 (static_cast<double> (hz)) - std::log10 (20.0)) / (std::log10 (20000.0) - std::log10 (20.0));
    // The position counts upwards from the bottom edge: 100 Hz lies log10(5) / 3 = 0.233 of the
    // height above it. Subtracting 7, half the box height, centres the text on that line.
    const float y = static_cast<float> (area.getBottom() - position * area.getHeight() - 7.0);
    return { 4.0f, y, 38.0f, 14.0f };
}

juce::String SpectrogramStrip::titleText() { return u8 ("스펙트로그램"); }
juce::String SpectrogramStrip::captionText() { return u8 ("지난 8초 · 오른쪽이 지금"); }
juce::String SpectrogramStrip::emptyText() { return u8 ("측정을 시작하면 시간에 따른 변화가 흐릅니다"); }

void SpectrogramStrip::paint (juce::Graphics& g)
{
    const auto w = static_cast<float> (getWidth());
    const auto h = static_cast<float> (getHeight());

    g.setColour (Palette::cardFill);
    g.fillRoundedRectangle (getLocalBounds().toFloat(), 16.0f);
    g.setColour (Palette::edge);
    g.drawRoundedRectangle (0.5f, 0.5f, w - 1.0f, h - 1.0f, 16.0f, 1.0f);

    g.setColour (Palette::brightText);
    g.setFont (juce::Font (13.0f, juce::Font::bold));
    g.drawText (titleText(), juce::Rectangle<int> (16, 8, 120, 18), juce::Justification::centredLeft, false);

    g.setColour (Palette::hintText);
    g.setFont (juce::Font (12.0f, juce::Font::plain));
    g.drawText (captionText(), juce::Rectangle<int> (120, 8, 260, 18), juce::Justification::centredLeft, false);

    const auto area = pictureArea (getWidth(), getHeight());

    // A strip too small for a picture keeps its titles; the labels and the hint would only pile up
    // on one line.
    if (area.isEmpty())
        return;

    {
        const auto areaF = area.toFloat();
        // The radius shrinks with a very small picture so that opposite corners cannot overlap.
        const float corner = std::min ({ 6.0f, areaF.getWidth() / 2.0f, areaF.getHeight() / 2.0f });
        juce::Path rounded;
        rounded.addRoundedRectangle (areaF, corner);

        // The rounded clip ends with this block; left in force it would cut away the frequency
        // labels, which lie to the left of the picture.
        juce::Graphics::ScopedSaveState clip (g);
        g.reduceClipRegion (rounded);
        g.drawImage (image, areaF, juce::RectanglePlacement::stretchToFit);
    }

    g.setColour (Palette::hintText);
    g.setFont (juce::Font (10.5f, juce::Font::plain));
    for (const auto& [hz, text] : { std::pair<float, const char*> { 100.0f, "100" }, { 1000.0f, "1k" }, { 10000.0f, "10k" } })
        g.drawText (text, frequencyLabelBox (hz, area), juce::Justification::centredRight, false);

    if (columnCount == 0)
    {
        g.setFont (juce::Font (13.0f, juce::Font::plain));
        g.drawText (emptyText(), area, juce::Justification::centred, false);
    }
}
