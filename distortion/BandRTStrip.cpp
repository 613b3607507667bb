/*
 * Draws one column per octave band, with the reverberation time as a number above a coloured bar
 * and the band's name below. setBands replaces the data and asks for a repaint; paint then has
 * columns turn the bands into texts, colours and relative heights, and only adds the pixel layout.
 * Nothing is cached between paints, so a column always reflects the bands last set.
 */
#include "distortion/BandRTStrip.h"

#include "distortion/readings/AcousticsAnalysis.h"
#include "shell/Palette.h"

#include <algorithm>

juce::String BandRTStrip::titleText() { return juce::String::fromUTF8 ("옥타브 밴드별 T20 (초)"); }
juce::String BandRTStrip::hintText() { return juce::String::fromUTF8 ("측정을 시작하면 밴드별 잔향시간이 표시됩니다."); }

void BandRTStrip::setBands (std::vector<Band> b)
{
    bands = std::move (b);
    repaint();
}

std::vector<BandRTStrip::Column> BandRTStrip::columns() const
{
    // Bars are relative to the longest valid band: 400 ms and 800 ms give 0.5 and 1. The 0.1 s
    // floor prevents a division by zero and keeps very short times from filling the strip: 50 ms
    // alone gives 0.5.
    float scale = 0.1f;
    for (const auto& b : bands)
        if (b.t20Valid)
            scale = std::max (scale, b.t20Ms / 1000.0f);

    std::vector<Column> out;
    for (const auto& b : bands)
    {
        Column c;
        c.name = Acoustics::bandName (b.centreHz);
        if (b.t20Valid)
        {
            const float s = b.t20Ms / 1000.0f;
            c.value = juce::String (s, 2);
            c.barFraction = std::clamp (s / scale, 0.0f, 1.0f);
            // The limits belong to the upper class: 0.35 s already counts as target and 0.6 s as
            // bad.
            c.barColour = (s < 0.35f ? Palette::good : s < 0.6f ? Palette::target : Palette::bad).getARGB();
        }
        else
        {
            // No colour is set here; paint takes a colour of 0 to mean that the band has no bar.
            c.value = "-";
        }
        out.push_back (c);
    }
    return out;
}

void BandRTStrip::paint (juce::Graphics& g)
{
    g.fillAll (Palette::plotBackground);
    auto inner = getLocalBounds().toFloat().reduced (6.0f);

    const auto title = inner.removeFromTop (std::min (15.0f, inner.getHeight()));
    g.setColour (Palette::labelText);
    g.setFont (juce::Font (11.0f, juce::Font::bold));
    g.drawText (titleText(), title, juce::Justification::centredLeft, false);

    // Also keeps the division by the number of columns below from meeting zero.
    if (bands.empty())
    {
        g.setColour (Palette::hintText);
        g.setFont (juce::Font (11.0f));
        g.drawText (hintText(), inner, juce::Justification::centred, false);
        return;
    }

    const auto cols = columns();
    // The column pitch includes a 3 px gap: 488 px over 8 columns gives a pitch of 61 and bars 58
    // wide.
    const float c = inner.getWidth() / static_cast<float> (cols.size());
    const float textWidth = std::round (c - 3.0f);

    for (size_t k = 0; k < cols.size(); ++k)
    {
        const auto& col = cols[k];
        auto area = juce::Rectangle<float> (inner.getX() + c * static_cast<float> (k), inner.getY(), c, inner.getHeight());
        // The text rows are cut off first and the bar gets the rest. In a strip 74 px high, the
        // margins, title and two rows leave 21 px for it.
        const auto nameRow = area.removeFromBottom (std::min (13.0f, area.getHeight()));
        const auto valueRow = area.removeFromTop (std::min (13.0f, area.getHeight()));
        const auto barArea = area;

        if (col.barColour != 0)
        {
            // At least 2 px, so that a band with a very small share still shows a bar. Bars stand
            // on the bottom edge and grow upwards.
            const float h = std::max (2.0f, barArea.getHeight() * col.barFraction);
            g.setColour (juce::Colour (col.barColour));
            g.fillRoundedRectangle (barArea.getX(), barArea.getBottom() - h, c - 3.0f, h, 3.0f);
            g.setColour (Palette::brightText);
            g.setFont (juce::Font (10.5f, juce::Font::bold));
            g.drawText (col.value, juce::Rectangle<float> (valueRow.getX(), valueRow.getY(), textWidth, valueRow.getHeight()),
                        juce::Justification::centred, false);
        }
        else
        {
            g.setColour (Palette::hintText);
            g.setFont (juce::Font (10.5f));
            g.drawText (col.value, juce::Rectangle<float> (valueRow.getX(), valueRow.getY(), textWidth, valueRow.getHeight()),
                        juce::Justification::centred, false);
        }

        g.setColour (Palette::hintText);
        g.setFont (juce::Font (9.5f));
        g.drawText (col.name, juce::Rectangle<float> (nameRow.getX(), nameRow.getY(), textWidth, nameRow.getHeight()),
                    juce::Justification::centred, false);
    }
}
