/*
 * Plots distortion percentages over frequency on two logarithmic axes, with a legend or, without a
 * valid result, a hint. Two copies of the data are held: result stays as it was handed in and
 * decides whether anything is shown, while drawn supplies the curves and may have points blanked
 * by the floor given to setResult. paint lays down the grid and labels first, then the curves and
 * noise floor clipped to the plot, then the legend and the outline.
 */
#include "distortion/DistortionChart.h"

#include "core/LevelText.h"
#include "core/Utf8.h"
#include "shell/Palette.h"

#include <algorithm>
#include <cmath>

namespace
{
    // Opens at 0.01 to 100 %. The low end may move between 0.0001 and 50 %, the top goes up to 200
    // %, and the top stays at least 1.2 times the low end.
    ChartViewport::Axis percentAxis()
    {
        return ChartViewport::Axis::logarithmicFrom (0.01, 100.0).minWithin (1.0e-4, 50.0).maxAtMost (200.0).spanAtLeast (1.2);
    }

    struct Series
    {
        // A pointer to member, so that paint can run one loop over the series and apply each entry
        // to drawn.
        const std::vector<float> DistortionResult::*values;
        juce::uint32 colour;
        float width;
    };

    // Drawn in this order, THD last on top.
    const Series seriesInOrder[] {
        { &DistortionResult::h5Pct, 0x8cffd60a, 1.2f },
        { &DistortionResult::h4Pct, 0x8c8c6bff, 1.2f },
        { &DistortionResult::h3Pct, 0xffffb547, 1.6f },
        { &DistortionResult::h2Pct, 0xff4fd1ff, 1.6f },
        { &DistortionResult::rubBuzzPct, 0xffff5d6c, 2.0f },
        { &DistortionResult::thdPct, DistortionChart::thdColour, 2.6f },
    };

    // The legend has its own reading order and repeats the curve colours by hand, with H4 and H5
    // at full opacity; a colour changed in seriesInOrder has to be changed here too.
    struct LegendEntry
    {
        const char* text;
        juce::uint32 colour;
    };

    const LegendEntry legend[] {
        { "THD", 0xff3ddc97 }, { "H2", 0xff4fd1ff }, { "H3", 0xffffb547 },
        { "H4", 0xff8c6bff }, { "H5", 0xffffd60a }, { "Rub&Buzz", 0xffff5d6c },
    };

}

DistortionChart::DistortionChart() : ViewportChart (ChartViewport (ChartScheme::frequencyAxis (5000.0, 5.0), percentAxis()))
{
}

void DistortionChart::setResult (const DistortionResult& r)
{
    result = drawn = r;
    repaint();
}

void DistortionChart::setResult (const DistortionResult& r, const SweptDistortion::SweepFloor& floor)
{
    result = drawn = r;
    // Only the six series are replaced. The frequencies stay those of r, so each stated series has
    // to keep one value per frequency or paint leaves it out.
    auto stated = SweptDistortion::statedSeries (r, floor);
    drawn.thdPct = std::move (stated.thdPct);
    drawn.h2Pct = std::move (stated.h2Pct);
    drawn.h3Pct = std::move (stated.h3Pct);
    drawn.h4Pct = std::move (stated.h4Pct);
    drawn.h5Pct = std::move (stated.h5Pct);
    drawn.rubBuzzPct = std::move (stated.rubBuzzPct);
    repaint();
}

juce::Rectangle<int> DistortionChart::plotAreaFor (int width, int height)
{
    return { 46, 14, juce::jmax (0, width - 92), juce::jmax (0, juce::jmax (0, height - 28) - 20) };
}

juce::Rectangle<int> DistortionChart::plotArea() const
{
    return plotAreaFor (getWidth(), getHeight());
}

juce::String DistortionChart::hintText()
{
    return u8 ("'스윕 시작'을 눌러 측정하세요 — 스윕 한 번으로 전 대역 왜율이 나옵니다.");
}

juce::String DistortionChart::frequencyLabel (double hz)
{
    return LevelText::hertzShort (hz);
}

juce::String DistortionChart::percentLabel (double v)
{
    // The cast drops any fraction, which suits the grid's whole marks such as 1, 20 or 300.
    if (v >= 1.0)
        return juce::String (static_cast<int> (v)) + "%";

    const int decimals = v >= 0.1 ? 1 : (v >= 0.01 ? 2 : 3);
    return juce::String (v, decimals) + "%";
}

void DistortionChart::paint (juce::Graphics& g)
{
    g.fillAll (Palette::plotBackground);
    g.setFont (9.5f);

    const auto plot = plotArea();
    const auto plotF = plot.toFloat();
    const auto& xv = viewport.x();
    const auto& yv = viewport.y();
    const auto multipliers = { 1.0, 2.0, 3.0, 5.0 };

    // Decades 0 to 4 give marks from 1 Hz to 50 kHz, which covers the 5 Hz to 24 kHz the view can
    // reach. Widening the axis limits needs a wider decade range here.
    ChartScheme::forEachDecadeMark (xv, 0, 4, multipliers, [&] (double f)
    {
        const int x = static_cast<int> (viewport.xToPixel (f, plotF));
        g.setColour (juce::Colour (0x592a3644));
        g.fillRect (x, plot.getY(), 1, plot.getHeight());
        g.setColour (Palette::hintText);
        g.drawText (frequencyLabel (f), x - 18, plot.getBottom() + 3, 36, 14, juce::Justification::centred);
    });

    ChartScheme::forEachDecadeMark (yv, -4, 2, multipliers, [&] (double v)
    {
        const int y = static_cast<int> (viewport.yToPixel (v, plotF));
        // The 1 % line gets the stronger colour as a reference; the tolerance absorbs rounding in
        // the computed mark.
        g.setColour (juce::Colour (std::abs (v - 1.0) < 1.0e-4 ? onePercentColour : gridColour));
        g.fillRect (plot.getX(), y, plot.getWidth(), 1);
        g.setColour (Palette::hintText);
        g.drawText (percentLabel (v), 0, y - 7, 41, 14, juce::Justification::centredRight);
    });

    if (result.valid)
    {
        juce::Graphics::ScopedSaveState state (g);
        g.reduceClipRegion (plot);

        const auto n = drawn.freqs.size();
        for (const auto& series : seriesInOrder)
        {
            const auto& values = drawn.*(series.values);
            // Values are paired with frequencies by index, so a series of another length is left
            // out as a whole.
            if (values.size() != n)
                continue;

            juce::Path path;
            bool started = false;
            for (size_t i = 0; i < n; ++i)
            {
                // The negated test also catches NaN, which marks a point with nothing stated, as
                // well as zero, which has no place on a logarithmic axis.
                if (! (values[i] > 0.0f))
                {
                    started = false;   // nothing stated there (or a marked point): the line breaks
                    continue;
                }

                // The lower bounds keep the logarithms finite. They lie below the lowest values
                // the view can show, 5 Hz and 0.0001 %, so no visible point is moved by them.
                const juce::Point<float> p { viewport.xToPixel (std::max (1.0, static_cast<double> (drawn.freqs[i])), plotF),
                                             viewport.yToPixel (std::max (1.0e-5, static_cast<double> (values[i])), plotF) };
                if (started)
                    path.lineTo (p);
                else
                    path.startNewSubPath (p);

                started = true;
            }

            g.setColour (juce::Colour (series.colour));
            g.strokePath (path, juce::PathStrokeType (series.width, juce::PathStrokeType::curved, juce::PathStrokeType::butt));
        }

        // Dashes of 4 px every 8 px. A floor outside the zoomed view falls to the clip, and a
        // floor of zero draws none.
        if (result.noiseFloorPct > 0.0f)
        {
            const float y = viewport.yToPixel (static_cast<double> (result.noiseFloorPct), plotF);
            g.setColour (juce::Colour (0x805e6b7b));
            for (int x = plot.getX(); x < plot.getRight(); x += 8)
                g.fillRect (juce::Rectangle<float> (static_cast<float> (x), y, 4.0f, 1.0f));
        }
    }

    if (result.valid)
    {
        g.setFont (juce::Font (10.5f, juce::Font::bold));
        float x = static_cast<float> (plot.getX() + 50);
        for (const auto& entry : legend)
        {
            g.setColour (juce::Colour (entry.colour));
            g.fillRect (juce::Rectangle<float> (x, static_cast<float> (plot.getY() + 6), 14.0f, 3.0f));
            g.drawText (entry.text, static_cast<int> (x) + 18, plot.getY(), 70, 14, juce::Justification::centredLeft);
            // The advance is estimated from the text length instead of measured: "THD" takes 3 x 9
            // + 32 = 59 px, "Rub&Buzz" 104 px.
            x += 9.0f * static_cast<float> (juce::String (entry.text).length()) + 32.0f;
        }
    }
    else
    {
        g.setColour (Palette::hintText);
        g.setFont (juce::Font (13.0f));
        g.drawText (hintText(), getLocalBounds(), juce::Justification::centred, true);
    }

    g.setColour (Palette::outlineSoft);
    g.drawRect (plot, 1);
}
