/*
 * Draws a graphic equaliser as a smooth curve with one handle per band, and turns mouse gestures
 * into gain changes. A press, wheel turn or double click is mapped from its x position to a band,
 * and the new gain goes through edit(), which stores it, tells the listener and repaints. Gains
 * loaded through setGains() or resetGains() repaint without telling the listener. Painting and hit
 * testing share the same column geometry, so bandToX() and bandAtX() must change together.
 */
#include "tuning/EQ31Display.h"

#include "core/FilterSections.h"
#include "core/LevelText.h"
#include "shell/Palette.h"

#include <algorithm>
#include <cmath>

namespace
{
    // Eight-digit colours are ARGB, so the first byte is the opacity: 0x40 is about 25 %, 0x18
    // about 9 % and 0x0d about 5 %.
    const juce::Colour zeroLineColour { 0x40ffffff };
    const juce::Colour levelLineColour { 0x18ffffff };
    const juce::Colour bandLineColour { 0x0dffffff };
    const juce::Colour areaTopColour { 0x401592c8 };
    const juce::Colour areaBottomColour { 0x0d1592c8 };

    // Handles shrink and captions thin out once the bands get too narrow for them.
    constexpr int crowdedBands = 40;
    // "1.25k", the widest caption, at 10 px.
    constexpr float captionFontHeight = 10.0f;
    // Also the smallest band spacing at which paint() names every band.
    constexpr int captionWidth = 30;
}

// A negative band count becomes zero bands. limitDb has to be above zero: gainToY() divides by it
// and clampGain() uses it as both ends of its range. bandHz needs an entry for each band, since
// paint() indexes it by band.
EQ31Display::EQ31Display (int n, float limitDb)
    : numBands (std::max (0, n)),
      gainLimit (limitDb),
      bandHz (bandFrequencies (n)),
      gains (static_cast<size_t> (std::max (0, n)), 0.0f)
{
    setMouseCursor (juce::MouseCursor::UpDownResizeCursor);
}

void EQ31Display::setGains (const std::vector<float>& newGains)
{
    // A list of another length is ignored and the old curve stays, which keeps gains at one entry
    // per band, as the indexing elsewhere relies on. Values are taken without clamping.
    if (newGains.size() != gains.size())
        return;

    gains = newGains;
    repaint();
}

void EQ31Display::resetGains()
{
    std::fill (gains.begin(), gains.end(), 0.0f);
    repaint();
}

//==================================================================================================
float EQ31Display::bandToX (int band) const noexcept
{
    // The half puts a band in the middle of its column: with 31 bands over 620 px, columns are 20
    // px wide and band 0 sits 10 px right of the margin.
    const auto columns = static_cast<float> (getWidth() - 2 * sideMargin);
    return columns * (static_cast<float> (band) + 0.5f) / static_cast<float> (std::max (1, numBands))
           + static_cast<float> (sideMargin);
}

int EQ31Display::bandAtX (float x) const noexcept
{
    const auto columns = static_cast<float> (getWidth() - 2 * sideMargin);
    if (numBands <= 0)
        return 0;

    // A component narrower than its margins has no columns; every press lands on the first band.
    const float position = columns > 0.0f ? (x - static_cast<float> (sideMargin)) / columns * static_cast<float> (numBands)
                                          : 0.0f;
    // Presses in the side margins fall to the first or last band.
    return std::clamp (static_cast<int> (position), 0, numBands - 1);
}

float EQ31Display::gainToY (float gainDb) const noexcept
{
    // The limit maps to the top inset and its negative to the bottom one. With a limit of 12, +6
    // dB gives (12 - 6) / 24, a quarter of the way down.
    return (gainLimit - gainDb) / (2.0f * gainLimit) * static_cast<float> (getHeight() - 2 * levelInset)
           + static_cast<float> (levelInset);
}

std::vector<float> EQ31Display::levelLineValues() const
{
    // Zero is left out because paint() draws that line itself, in a stronger colour.
    return { -gainLimit / 2.0f, -gainLimit, gainLimit / 2.0f, gainLimit };
}

juce::String EQ31Display::levelLabel (float levelDb)
{
    return juce::String (static_cast<int> (levelDb)) + "dB";
}

juce::String EQ31Display::frequencyLabel (float hz)
{
    return LevelText::hertzShort (static_cast<double> (hz));
}

juce::String EQ31Display::gainLabel (float gainDb)
{
    return std::abs (gainDb) > 0.1f ? LevelText::oneDecimal (static_cast<double> (gainDb)) : juce::String();
}

//==================================================================================================
float EQ31Display::clampGain (float gainDb) const noexcept
{
    return std::clamp (gainDb, -gainLimit, gainLimit);
}

void EQ31Display::edit (int band, float gainDb)
{
    // With no bands bandAtX() still answers 0, and this check turns it away.
    if (band < 0 || band >= numBands)
        return;

    // Stored before the callback, so a listener that reads the gains back sees the new value. No
    // clamping happens here; callers pass a gain already in range.
    gains[static_cast<size_t> (band)] = gainDb;

    if (onGainChanged)
        onGainChanged (band, gainDb);

    repaint();
}

void EQ31Display::mouseDown (const juce::MouseEvent& e)
{
    dragBand = bandAtX (static_cast<float> (e.x));
    dragStartY = static_cast<float> (e.y);
    // The drag is measured from this starting gain rather than step by step, so a pointer that
    // overshoots the limit and returns finds the same gain at the same height.
    dragStartGain = gains.empty() ? 0.0f : gains[static_cast<size_t> (dragBand)];
}

void EQ31Display::mouseDrag (const juce::MouseEvent& e)
{
    if (dragBand < 0 || getHeight() <= 0)
        return;

    // The whole height is the whole range, 2G: the band follows the pointer at the same rate
    // wherever the drag started, even outside the band's own column.
    const float moved = (dragStartY - static_cast<float> (e.y)) / static_cast<float> (getHeight()) * 2.0f * gainLimit;
    // With a limit of 12 and a height of 300 px, moving up 30 px adds 30 / 300 * 24 = 2.4 dB.
    edit (dragBand, clampGain (moved + dragStartGain));
}

void EQ31Display::mouseDoubleClick (const juce::MouseEvent& e)
{
    edit (bandAtX (static_cast<float> (e.x)), 0.0f);
}

void EQ31Display::mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel)
{
    // Needed because the gain is read below, before edit() can check the band.
    if (numBands <= 0)
        return;

    const int band = bandAtX (static_cast<float> (e.x));
    edit (band, clampGain (gains[static_cast<size_t> (band)] + 0.5f * wheel.deltaY));
}

//==================================================================================================
void EQ31Display::paint (juce::Graphics& g)
{
    const int w = getWidth();
    const int h = getHeight();

    g.fillAll (Palette::plotBackground);

    g.setColour (zeroLineColour);
    g.fillRect (0, static_cast<int> (gainToY (0.0f)), w, 1);

    g.setFont (juce::Font (10.0f));
    for (const float level : levelLineValues())
    {
        const int y = static_cast<int> (gainToY (level));
        g.setColour (levelLineColour);
        g.fillRect (0, y, w, 1);
        g.setColour (Palette::hintText);
        g.drawText (levelLabel (level), 2, y - 8, 30, 16, juce::Justification::centredLeft, false);
    }

    g.setColour (bandLineColour);
    for (int i = 0; i < numBands; ++i)
        g.fillRect (static_cast<int> (bandToX (i)), 0, 1, h);

    // The curve starts at band 0, which has to exist from here on.
    if (numBands <= 0)
        return;

    auto pointOf = [this] (int i) { return juce::Point<float> (bandToX (i), gainToY (gains[static_cast<size_t> (i)])); };

    // Flat tangents at every handle: both control points sit halfway across, one at each band's height.
    juce::Path curve;
    curve.startNewSubPath (pointOf (0));
    for (int i = 1; i < numBands; ++i)
    {
        const auto from = pointOf (i - 1);
        const auto to = pointOf (i);
        const float midX = (from.x + to.x) * 0.5f;
        curve.cubicTo (midX, from.y, midX, to.y, to.x, to.y);
    }

    // The fill runs back along the zero line, so boosts are shaded below the curve and cuts above
    // it.
    juce::Path area (curve);
    area.lineTo (bandToX (numBands - 1), gainToY (0.0f));
    area.lineTo (bandToX (0), gainToY (0.0f));
    area.closeSubPath();
    // The gradient spans the component's height, so the shade depends on the position on screen,
    // not on the band's gain.
    g.setGradientFill (juce::ColourGradient (areaTopColour, 0.0f, 0.0f, areaBottomColour, 0.0f, static_cast<float> (h), false));
    g.fillPath (area);

    g.setColour (Palette::accent);
    g.strokePath (curve, juce::PathStrokeType (2.0f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));

    const bool crowded = numBands > crowdedBands;
    // Band captions at a readable size: where they would touch, every other band is named.
    const bool captionsEveryOther = crowded || (numBands > 1 && bandToX (1) - bandToX (0) < static_cast<float> (captionWidth));
    // With 31 bands over 620 px the spacing is 20 px, under the caption width, so every other band
    // is named although the handles keep their full size.
    const float r = crowded ? 3.5f : 5.0f;

    for (int i = 0; i < numBands; ++i)
    {
        const auto p = pointOf (i);
        g.setColour (Palette::accent);
        g.fillEllipse (p.x - r, p.y - r, 2.0f * r, 2.0f * r);
        g.setColour (Palette::plotBackground);
        // The smaller disc in the background colour leaves a ring: at radius 5 the hole has radius
        // 3.
        g.fillEllipse (p.x - 0.6f * r, p.y - 0.6f * r, 1.2f * r, 1.2f * r);

        if (! captionsEveryOther || i % 2 == 0)
        {
            g.setColour (Palette::hintText);
            g.setFont (juce::Font (captionFontHeight));
            g.drawText (frequencyLabel (bandHz[static_cast<size_t> (i)]), static_cast<int> (p.x) - captionWidth / 2, h - 14, captionWidth, 13,
                        juce::Justification::centred, false);
        }

        const float gain = gains[static_cast<size_t> (i)];
        // Same threshold as gainLabel(), which returns an empty text for gains this close to zero.
        if (! crowded && std::abs (gain) > 0.1f)
        {
            g.setColour (gain > 0.0f ? Palette::good : Palette::bad);
            g.setFont (juce::Font (8.0f));
            g.drawText (gainLabel (gain), static_cast<int> (p.x) - 16, static_cast<int> (p.y) - 18, 32, 14,
                        juce::Justification::centred, false);
        }
    }

    // Drawn last, so the fill and the grid lines don't cover the frame.
    g.setColour (Palette::outlineSoft);
    g.drawRect (getLocalBounds(), 1);
}
