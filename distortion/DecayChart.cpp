/*
 * Draws a decay curve with up to three fit lines over a time and level grid. setCurve stores the
 * points and rebuilds the viewport for their length, which discards any zoom or pan; setFit fills
 * one line and leaves the view alone, so the two may be called in either order. paint then works
 * from the back forwards: ground, grid with labels, thinned curve, dashed fits, their names, and
 * last the outline. Positions for the curve and the fits go through the same viewport and plot
 * rectangle, which keeps them aligned at every zoom.
 */
#include "distortion/DecayChart.h"
#include "shell/Palette.h"

#include "shell/PixelColumns.h"

#include <algorithm>
#include <cmath>

namespace
{
    juce::Font axisFont() { return juce::Font ("Consolas", "Regular", 9.5f); }
}

// The time limits grow with the length. For 1000 ms the view opens at 0..1000, its start may move
// within -250..1000, its end no further than 1260, and at least 2 ms stay visible.
ChartViewport DecayChart::viewportFor (float length)
{
    const double l = static_cast<double> (length);

    using Axis = ChartViewport::Axis;
    return ChartViewport (Axis::linearFrom (0.0, l).minWithin (-0.25 * l, l).maxAtMost (1.25 * l + 10.0).spanAtLeast (2.0),
                          Axis::linearFrom (-80.0, 5.0).minWithin (-160.0, 0.0).maxAtMost (40.0).spanAtLeast (5.0));
}

DecayChart::DecayChart() : ViewportChart (viewportFor (1000.0f))
{
}

void DecayChart::setCurve (std::vector<float> curveDb, double sampleRate)
{
    curve = std::move (curveDb);
    curveRate = sampleRate > 0.0 ? sampleRate : 48000.0;
    curveMs.resize (curve.size());
    for (size_t i = 0; i < curve.size(); ++i)
        curveMs[i] = static_cast<float> (static_cast<double> (i) * 1000.0 / curveRate);
    // An empty curve keeps the previous length. Otherwise the axis spans at least 50 ms: 4800
    // points at 48 kHz give 100 ms, while 480 points would give 10 and are raised to 50.
    if (! curve.empty())
        lengthMs = std::max (50.0f, static_cast<float> (static_cast<double> (curve.size()) * 1000.0 / curveRate));

    viewport = viewportFor (lengthMs);
    repaint();
}

void DecayChart::setFit (int index, bool valid, float timeMs, juce::uint32 colour, const juce::String& label)
{
    if (index < 0 || index > 2)
        return;

    // A fit is stored as its end points, so the decay time alone sets the slope. An invalid one
    // keeps its colour and label but has zeroed ends, and paint skips it.
    auto& f = fits[static_cast<size_t> (index)];
    f.valid = valid;
    f.startMs = 0.0f;
    f.startDb = 0.0f;
    f.endMs = valid ? timeMs : 0.0f;
    f.endDb = valid ? -60.0f : 0.0f;
    f.colour = colour;
    f.label = label;
    repaint();
}

juce::Rectangle<int> DecayChart::plotArea() const
{
    // The 52 px on the left hold the 48 px wide level labels, and the 28 px left below the plot
    // hold the time labels.
    return { 52, 8, std::max (0, getWidth() - 60), std::max (0, getHeight() - 36) };
}

double DecayChart::niceStep (double span, int divisions)
{
    // Written as a negation so that NaN is caught too, before the logarithm.
    if (! (span > 0.0))
        return 1.0;

    // The raw step is split into a power of ten and a remainder of 1 to 10, which is then rounded.
    // A span of 85 over 7 divisions gives 12.1, so 10 times 1.21, and a step of 10; a span of 40
    // gives 5.7 and a step of 5.
    const double raw = span / divisions;
    const double p = std::pow (10.0, std::floor (std::log10 (raw)));
    const double r = raw / p;
    return p * (r < 1.5 ? 1.0 : r < 3.5 ? 2.0 : r < 7.5 ? 5.0 : 10.0);
}

void DecayChart::paint (juce::Graphics& g)
{
    g.fillAll (Palette::background);
    const auto plot = plotArea().toFloat();
    g.setColour (Palette::plotBackground);
    g.fillRect (plot);

    const auto& xr = viewport.x();
    const auto& yr = viewport.y();
    g.setFont (axisFont());

    const double levelStep = niceStep (yr.max - yr.min, 7);
    // Grid values snap to zero so that the zero line never reads "-0".
    const auto snapped = [] (double v, double step) { return std::abs (v) < step * 1.0e-6 ? 0.0 : v; };

    std::vector<double> levels;
    std::vector<float> levelPositions;
    // Starts at the first multiple of the step inside the view. The 1e-9 keeps a line that lies
    // exactly on the view's edge from being lost to rounding.
    for (double first = std::ceil (yr.min / levelStep - 1e-9) * levelStep, v = first; v <= yr.max + 1e-9; v += levelStep)
    {
        v = snapped (v, levelStep);
        const float y = viewport.yToPixel (v, plot);
        g.setColour (juce::Colour (std::abs (v) < 0.001 ? 0x30ffffffu : 0x18ffffffu));
        g.fillRect (plot.getX(), std::round (y), plot.getWidth(), 1.0f);
        levels.push_back (v);
        levelPositions.push_back (y);
    }

    // Top down, so that the highest level keeps its label where a low chart drops some.
    std::reverse (levels.begin(), levels.end());
    // Both lists are reversed together, because label.index refers to the positions but is used to
    // look up the level.
    std::reverse (levelPositions.begin(), levelPositions.end());
    g.setColour (Palette::hintText);
    for (const auto& label : ChartViewport::thinnedLabels (levelPositions, 14.0f, 2.0f, plot.getY(), plot.getBottom()))
        g.drawText (juce::String (levels[label.index], levelStep < 1.0 ? 1 : 0) + " dB",
                    juce::Rectangle<float> (0.0f, label.centre - 7.0f, 48.0f, 14.0f), juce::Justification::centredRight, false);

    const double timeStep = niceStep (xr.max - xr.min, 8);
    for (double t = std::ceil (xr.min / timeStep - 1e-9) * timeStep; t <= xr.max + 1e-9; t += timeStep)
    {
        t = snapped (t, timeStep);
        const float x = viewport.xToPixel (t, plot);
        g.setColour (juce::Colour (0x18ffffffu));
        g.fillRect (std::round (x), plot.getY(), 1.0f, plot.getHeight());
        g.setColour (Palette::hintText);
        // The last tick's number ends at the chart's edge rather than past it, where it was cut.
        const auto right = static_cast<float> (getWidth());
        const auto box = juce::Rectangle<float> (x - 18.0f, plot.getBottom() + 2.0f, 36.0f, 14.0f);
        g.drawText (juce::String (t, timeStep < 1.0 ? 1 : 0), box.withX (std::min (box.getX(), right - box.getWidth())),
                    box.getRight() > right ? juce::Justification::centredRight : juce::Justification::centred, false);
    }

    {
        juce::Graphics::ScopedSaveState save (g);
        // A zoomed or panned curve can run far outside the plot. The saved state ends with this
        // block, so the outline below is drawn without the clip.
        g.reduceClipRegion (plotArea());

        // By pixel column, as far as the view reaches: a long decay holds hundreds of points per
        // column, and taking every n-th of them would drop a one-sample spike between the ones taken.
        const auto points = std::min (curve.size(), curveMs.size());
        if (points >= 2)
        {
            const auto area = plotArea();
            // The time at each column comes from the inverse of the mapping that draws the points,
            // so the thinning matches the pixels actually used.
            const auto edges = PixelColumns::edges (area.getWidth(), [&] (int c)
            {
                return viewport.pixelToX (static_cast<float> (area.getX() + c), plot);
            });
            std::vector<size_t> kept;
            PixelColumns::thin (curveMs.data(), curve.data(), 0, points, edges, kept);

            // The kept entries are indices into the curve, and their times are recomputed in
            // double here; the float times in curveMs serve only the column search.
            const double msPerPoint = 1000.0 / curveRate;
            juce::Path path;
            // A juce::Path stores each start or line as a marker and two coordinates, hence three
            // per point.
            path.preallocateSpace (static_cast<int> (3 * kept.size() + 3));
            for (const auto i : kept)
            {
                const juce::Point<float> p (viewport.xToPixel (static_cast<double> (i) * msPerPoint, plot),
                                            viewport.yToPixel (static_cast<double> (curve[i]), plot));
                if (i == kept.front())
                    path.startNewSubPath (p);
                else
                    path.lineTo (p);
            }
            g.setColour (Palette::trace);
            g.strokePath (path, juce::PathStrokeType (2.0f));
        }

        // The names at the lines' ends: fits of one decay end close together (T20 and T30 often
        // within a few pixels), so the names are spread apart along the level axis and kept in the
        // plot, where the clip would cut them.
        std::vector<const FitLine*> shown;
        // Runs parallel to shown: the place found for ends[i] belongs to the name of shown[i], so
        // both have to be filled together.
        std::vector<float> ends;
        const juce::Font nameFont (10.5f, juce::Font::bold);
        g.setFont (nameFont);
        for (const auto& f : fits)
        {
            if (! f.valid)
                continue;

            const juce::Point<float> a (viewport.xToPixel (f.startMs, plot), viewport.yToPixel (f.startDb, plot));
            const juce::Point<float> b (viewport.xToPixel (f.endMs, plot), viewport.yToPixel (f.endDb, plot));
            juce::Path line;
            line.startNewSubPath (a);
            line.lineTo (b);
            juce::Path dashed;
            const float dashes[] { 5.0f, 4.0f };
            // createDashedStroke yields the outlines of the dashes, 5 px on and 4 px off, so the
            // result is filled rather than stroked.
            juce::PathStrokeType (2.0f).createDashedStroke (dashed, line, dashes, 2);
            g.setColour (juce::Colour (f.colour));
            g.fillPath (dashed);
            shown.push_back (&f);
            ends.push_back (b.y);
        }

        const auto names = ChartViewport::spreadLabels (ends, 14.0f, 1.0f, plot.getY(), plot.getBottom());
        for (size_t i = 0; i < shown.size(); ++i)
        {
            const auto& f = *shown[i];
            const float width = nameFont.getStringWidthFloat (f.label) + 2.0f;
            // The name starts 4 px after the line's end but is pulled left to fit the plot, also
            // when the end itself lies beyond the right edge.
            const float x = std::min (viewport.xToPixel (f.endMs, plot) + 4.0f, plot.getRight() - width);
            g.setColour (juce::Colour (f.colour));
            g.drawText (f.label, juce::Rectangle<float> (x, names[i].centre - 7.0f, width, 14.0f), juce::Justification::centredLeft, false);
        }
    }

    g.setColour (Palette::outline);
    g.drawRect (plot, 1.0f);
}
