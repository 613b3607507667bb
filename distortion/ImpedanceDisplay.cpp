/*
 * Draws the impedance magnitude curve and its phase curve over a logarithmic frequency axis.
 * setData stores three parallel arrays, takes the top of the ohm axis from the magnitudes and
 * builds a new viewport, and the next paint works from that state. Grid, ohm labels, reference
 * lines and the magnitude curve are placed through the viewport, so they follow zoom and pan. The
 * phase takes only its x from the viewport; its y comes from phaseY, a fixed mapping into the plot
 * rectangle.
 */
#include "distortion/ImpedanceDisplay.h"

#include "core/LevelText.h"
#include "core/Utf8.h"
#include "distortion/readings/ImpedanceAnalysis.h"
#include "shell/Palette.h"
#include "shell/PixelColumns.h"

#include <algorithm>
#include <cmath>

namespace
{
    ChartViewport::Axis frequencyAxis() { return ChartScheme::frequencyAxis (20000.0, 10.0); }

    // The limits fit together: the lower end may rise to 3999 and the span may shrink to 1, which
    // just meets the 4000 ohm ceiling.
    ChartViewport::Axis ohmAxis (float top)
    {
        return ChartViewport::Axis::linearFrom (0.0, static_cast<double> (top)).minWithin (0.0, 3999.0).maxAtMost (4000.0).spanAtLeast (1.0);
    }

    const juce::Colour gridLine { 0x15ffffff };
}

// The 32 ohm top matches autoTop's initial value, so the axis and getAutoTop agree before the
// first data.
ImpedanceDisplay::ImpedanceDisplay() : ViewportChart (ChartViewport (frequencyAxis(), ohmAxis (32.0f)))
{
}

void ImpedanceDisplay::setData (std::vector<float> f, std::vector<float> z, std::vector<float> p)
{
    freqs = std::move (f);
    ohms = std::move (z);
    degrees = std::move (p);
    // Read from the member, because z has already been moved from.
    autoTop = Impedance::autoTopOhms (ohms);
    // A new viewport drops the zoom and pan of the previous curve.
    viewport = ChartViewport (frequencyAxis(), ohmAxis (autoTop));
    repaint();
}

juce::Rectangle<int> ImpedanceDisplay::plotAreaFor (int width, int height)
{
    // Leaves 50 pixels on each side for the ohm and phase labels, 10 above and 34 below for the
    // frequencies: 600 x 300 gives a plot of 500 x 256.
    return { 50, 10, width > 100 ? width - 100 : 0, juce::jmax (0, height - 44) };
}

juce::Rectangle<int> ImpedanceDisplay::plotArea() const
{
    return plotAreaFor (getWidth(), getHeight());
}

// Tries 0.1, 0.2, 0.5, 1, 2, 5 and so on upwards. A span of 32 rejects 2 (16 steps) and takes 5
// (6.4 steps). A span of 40 also takes 5, at exactly 8, where the small tolerance absorbs
// rounding. The span must be finite for the search to end.
double ImpedanceDisplay::valueStep (double span)
{
    // The smallest round step (1, 2 or 5 times a power of ten, at least half an ohm) that leaves at
    // most eight lines over the span.
    for (double decade = 0.1;; decade *= 10.0)
        for (const double m : { 1.0, 2.0, 5.0 })
            if (const double step = m * decade; step >= 0.5 && span / step <= maxValueLines + 1.0e-9)
                return step;
}

juce::String ImpedanceDisplay::valueLabel (double value, double step)
{
    // The only step valueStep returns below 1 is 0.5, so one decimal is enough there; the larger
    // steps are whole numbers.
    return LevelText::fixed (value, step < 1.0 ? 1 : 0) + u8 (" Ω");
}

juce::String ImpedanceDisplay::referenceLabel (double ohms)
{
    return LevelText::general (ohms) + u8 (" Ω");
}

float ImpedanceDisplay::phaseY (float angle, juce::Rectangle<int> plot) noexcept
{
    const auto height = static_cast<float> (plot.getHeight());
    const auto middle = static_cast<float> (plot.getY() + plot.getHeight() / 2);
    // With the plot at y 10 and 256 high the middle is 138, so +90° lands at 22.8 and -90° at
    // 253.2. The curve meets the plot's edge at about 100°, and larger angles are held two pixels
    // outside.
    return juce::jlimit (static_cast<float> (plot.getY()) - 2.0f, static_cast<float> (plot.getBottom()) + 2.0f,
                         middle - angle / 90.0f * 0.45f * height);
}

juce::String ImpedanceDisplay::phaseLabel (int angle)
{
    // The sign is added by hand and the number made absolute, so a negative angle does not get a
    // second minus.
    const auto sign = angle > 0 ? juce::String ("+") : angle < 0 ? u8 ("−") : juce::String();
    return sign + juce::String (std::abs (angle)) + u8 ("°");
}

juce::String ImpedanceDisplay::frequencyLabel (double hz)
{
    return LevelText::hertzShort (hz);
}

void ImpedanceDisplay::paint (juce::Graphics& g)
{
    g.fillAll (Palette::plotBackground);

    if (ohms.empty())
    {
        g.setColour (Palette::hintText);
        g.drawText (Impedance::hintText(), getLocalBounds(), juce::Justification::centred, true);
        g.setColour (Palette::outlineSoft);
        g.drawRect (getLocalBounds().reduced (1), 1);
        return;
    }

    g.setFont (juce::Font (tickFontHeight));

    const auto plot = plotArea();
    const auto plotF = plot.toFloat();
    const auto& xv = viewport.x();
    const auto& yv = viewport.y();

    const double step = valueStep (yv.max - yv.min);
    // Starts at the first multiple of the step inside the view, so labels stay on round values
    // while panning: a minimum of 3 with step 5 starts at 5.
    for (double v = std::ceil (yv.min / step) * step; v <= yv.max; v += step)
    {
        const int y = static_cast<int> (viewport.yToPixel (v, plotF));
        // Rows move up as v grows, so once one is above the plot the rest are too.
        if (y < plot.getY())
            break;
        g.setColour (gridLine);
        g.fillRect (plot.getX(), y, plot.getWidth(), 1);
        g.setColour (Palette::hintText);
        g.drawText (valueLabel (v, step), 0, y - 7, 46, 14, juce::Justification::centredRight);
    }

    // The phase's own scale in the right margin, in its colour: the |Z| labels on the left say
    // nothing about it.
    g.setColour (juce::Colour (phaseColour));
    for (const int angle : phaseTicks)
    {
        // The same mapping as the phase curve uses, which keeps labels and curve aligned.
        const int y = juce::roundToInt (phaseY (static_cast<float> (angle), plot));
        g.drawText (phaseLabel (angle), plot.getRight() + 4, y - 7, 44, 14, juce::Justification::centredLeft);
    }

    ChartScheme::forEachDecadeMark (xv, 0, 4, { 1.0, 2.0, 5.0 }, [&] (double f)
    {
        const int x = static_cast<int> (viewport.xToPixel (f, plotF));
        g.setColour (gridLine);
        g.fillRect (x, plot.getY(), 1, plot.getHeight());
        g.setColour (Palette::hintText);
        g.drawText (frequencyLabel (f), x - 14, plot.getBottom() + 2, 28, 14, juce::Justification::centred);
    });

    {
        // Keeps zoomed curves out of the label margins until this block ends. Phase clamped by
        // phaseY lies two pixels outside the clip, so its thin stroke does not run along the edge.
        juce::Graphics::ScopedSaveState state (g);
        g.reduceClipRegion (plot);

        // The nominal impedances, each named at the plot's left end: a line without a number would
        // read as one more grid line.
        for (const double reference : referenceOhms)
            if (reference > yv.min && reference < yv.max)
            {
                const int y = static_cast<int> (viewport.yToPixel (reference, plotF));
                g.setColour (juce::Colour (0x40ffffff));
                g.fillRect (plot.getX(), y, plot.getWidth(), 1);
                g.setColour (Palette::hintText);
                g.drawText (referenceLabel (reference), plot.getX() + 4, y - 14, 40, 13, juce::Justification::bottomLeft);
            }

        // Both curves by pixel column and only as far as the view reaches: the 109117 bins of a
        // measurement would otherwise each be a path segment, about a hundred per column.
        const auto edges = PixelColumns::edges (plot.getWidth(), [&] (int c)
        {
            return viewport.pixelToX (static_cast<float> (plot.getX() + c), plotF);
        });
        std::vector<size_t> kept;
        // A logarithmic axis has no place for 0 Hz, so lower frequencies are drawn as 1 Hz.
        const auto xAt = [&] (size_t i) { return viewport.xToPixel (std::max (1.0, static_cast<double> (freqs[i])), plotF); };

        // Arrays of unequal length are cut to the shorter, so a kept index is valid in both.
        const auto n = std::min (freqs.size(), ohms.size());
        PixelColumns::thin (freqs.data(), ohms.data(), 0, n, edges, kept);
        juce::Path magnitude;
        // A JUCE path stores a marker and two coordinates per point, hence three values each.
        magnitude.preallocateSpace (static_cast<int> (3 * kept.size() + 3));
        for (const auto i : kept)
        {
            const juce::Point<float> p { xAt (i), viewport.yToPixel (static_cast<double> (ohms[i]), plotF) };
            if (i == kept.front())
                magnitude.startNewSubPath (p);
            else
                magnitude.lineTo (p);
        }
        PixelColumns::strokeByColumns (g, magnitude, juce::PathStrokeType (2.0f, juce::PathStrokeType::mitered, juce::PathStrokeType::butt),
                                      juce::Colour (magnitudeColour));

        // Missing or shorter phase data is allowed: the magnitude is still drawn in full.
        const auto phases = std::min (n, degrees.size());
        if (phases > 0)
        {
            // The phase is thinned by its own values, so the magnitude's indices must not remain.
            kept.clear();
            PixelColumns::thin (freqs.data(), degrees.data(), 0, phases, edges, kept);
            juce::Path phase;
            phase.preallocateSpace (static_cast<int> (3 * kept.size() + 3));
            for (const auto i : kept)
            {
                const juce::Point<float> p { xAt (i), phaseY (degrees[i], plot) };
                if (i == kept.front())
                    phase.startNewSubPath (p);
                else
                    phase.lineTo (p);
            }
            PixelColumns::strokeByColumns (g, phase, juce::PathStrokeType (1.5f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded),
                                          juce::Colour (phaseColour));
        }

        g.setColour (Palette::outlineSoft);
        g.drawRect (plot, 1);
    }
}
