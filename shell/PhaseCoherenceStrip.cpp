/*
 * Draws a phase curve and, when switched on, a coherence area below it, both over one logarithmic
 * frequency range. setData copies the measured values and makeDrawnCurves turns them into cleaned
 * frequency and value pairs; each paint then cuts these to the shown range, thins them to the
 * panel's pixel columns and builds the paths. Zooming, dragging and the wheel change only minHz
 * and maxHz, through setRange, so they never touch the data. Both panels take their rectangles
 * from layoutFor, which gives them the same left edge and width.
 */
#include "shell/PhaseCoherenceStrip.h"

#include "core/Utf8.h"
#include "shell/Palette.h"
#include "shell/PixelColumns.h"

#include <algorithm>
#include <cmath>

namespace
{
    // Translucent white, so the lines lighten whatever lies below them. The zero line has twice
    // the alpha of the others (40 against 20 of 255).
    const juce::Colour gridLine { 0x14ffffff };
    const juce::Colour zeroLine { 0x28ffffff };
    const juce::Colour phaseColour { 0xffffd60a };
    const juce::Colour referenceColour { 0xfff87171 };
    const juce::Colour coherenceColour { 0xff34d399 };

    // Limits of the shown range, applied by setRange. The highest lower end times the minimum span
    // is 19000 x 1.05 = 19950 Hz, still below highestMaxHz, so keeping the span can never push the
    // upper end past its limit.
    constexpr float lowestMinHz = 10.0f;
    constexpr float highestMinHz = 19000.0f;
    constexpr float highestMaxHz = 24000.0f;
    constexpr float minimumSpan = 1.05f;

    // 1, 2 and 5 times each decade from 10 Hz.
    const std::vector<float> gridHz { 10.0f, 20.0f, 50.0f, 100.0f, 200.0f, 500.0f, 1000.0f, 2000.0f, 5000.0f,
                                      10000.0f, 20000.0f, 50000.0f };

    // Phase beyond +-180 is drawn outside the panel on purpose (the component clips it), but an
    // infinite value would make a path the renderer cannot handle.
    constexpr float phaseDrawLimit = 720.0f;

    juce::Font axisFont()
    {
        return juce::Font ("Consolas", 8.5f, juce::Font::plain);
    }

    juce::Font titleFont()
    {
        return juce::Font (9.5f, juce::Font::bold);
    }
}

PhaseCoherenceStrip::PhaseCoherenceStrip()
{
    zoom.attachTo (*this, ChartZoom::XOnly);
    // The callback brings a factor but no position, so zoomBy zooms about the centre of the axis,
    // unlike the wheel, which zooms about the pointer.
    zoom.onZoomX = [this] (float factor) { zoomBy (factor); };
}

std::unique_ptr<PhaseCoherenceStrip> makePhaseCoherenceStrip()
{
    return std::make_unique<PhaseCoherenceStrip>();
}

void PhaseCoherenceStrip::setData (const std::vector<float>& newPhase, const std::vector<float>& newCoherence,
                                   double newSampleRate)
{
    phaseDeg = newPhase;
    coherence = newCoherence;
    // Written as a positive test so that NaN also falls back to the default.
    sampleRate = (newSampleRate > 0.0 && std::isfinite (newSampleRate)) ? newSampleRate : 48000.0;
    // Must follow the sample rate, from which frequencyAt places every value.
    makeDrawnCurves();
    repaint();
}

// Empties the curves only; the sample rate, the zoomed range and the coherence switch stay as they
// are.
void PhaseCoherenceStrip::clear()
{
    phaseDeg.clear();
    coherence.clear();
    makeDrawnCurves();
    repaint();
}

// Runs when the data changes, not on every paint. The frequencies come out in ascending order
// because the index only grows, and thinnedPoints relies on that order for its binary searches.
void PhaseCoherenceStrip::makeDrawnCurves()
{
    drawnPhase.hz.clear();
    drawnPhase.values.clear();
    drawnCoherence.hz.clear();
    drawnCoherence.values.clear();

    // Fewer than two values draw no curve.
    if (phaseDeg.size() >= 2)
    {
        for (size_t i = 0; i < phaseDeg.size(); ++i)
        {
            // A bin without a phase (NaN) has nothing to show; its neighbours are joined instead.
            if (std::isnan (phaseDeg[i]))
                continue;

            // The frequency comes from the original index, so leaving out a bin does not shift the
            // ones after it.
            drawnPhase.hz.push_back (static_cast<float> (frequencyAt (i, phaseDeg.size())));
            drawnPhase.values.push_back (juce::jlimit (-phaseDrawLimit, phaseDrawLimit, phaseDeg[i]));
        }
    }

    if (coherence.size() >= 2)
    {
        drawnCoherence.hz.reserve (coherence.size());
        drawnCoherence.values.reserve (coherence.size());

        for (size_t i = 0; i < coherence.size(); ++i)
        {
            // Uses the coherence's own count: arrays of different lengths still both run from 0 Hz
            // to half the sample rate.
            drawnCoherence.hz.push_back (static_cast<float> (frequencyAt (i, coherence.size())));
            // An undefined coherence reads as none at all.
            drawnCoherence.values.push_back (std::isnan (coherence[i]) ? 0.0f : juce::jlimit (0.0f, 1.0f, coherence[i]));
        }
    }
}

// Turns the visible part of a curve into panel points. yFor is phaseY or coherenceY, so both
// curves share the range search and the thinning and differ only in their vertical scale.
std::vector<juce::Point<float>> PhaseCoherenceStrip::thinnedPoints (const DrawnCurve& curve, juce::Rectangle<int> panel,
                                                                    float (*yFor) (float, juce::Rectangle<int>)) const
{
    std::vector<juce::Point<float>> points;
    const auto& hz = curve.hz;

    // Only the values within the shown range are drawn, as the whole curve was before it was thinned.
    const auto begin = static_cast<size_t> (std::lower_bound (hz.begin(), hz.end(), minHz) - hz.begin());
    // One past the last value shown. lower_bound and upper_bound together keep values lying
    // exactly on minHz or maxHz.
    const auto end = static_cast<size_t> (std::upper_bound (hz.begin(), hz.end(), maxHz) - hz.begin());
    // Also true for an empty curve, and when the view is zoomed in so far that it falls between
    // two neighbouring values.
    if (begin >= end)
        return points;

    const auto axis = frequencyAxis (panel);
    // The column borders are expressed in Hz like the curve itself, so only the values that are
    // kept need converting to pixels.
    const auto edges = PixelColumns::edges (panel.getWidth(), [&] (int c) { return axis.frequencyAt (axis.left + c); });
    std::vector<size_t> kept;
    PixelColumns::thin (hz.data(), curve.values.data(), begin, end, edges, kept);

    points.reserve (kept.size());
    for (const auto i : kept)
        points.push_back ({ xForFrequency (static_cast<double> (hz[i]), panel), yFor (curve.values[i], panel) });
    return points;
}

void PhaseCoherenceStrip::setShowCoherence (bool show)
{
    showCoherence = show;
    // The component keeps its size here, so JUCE would not call resized itself, yet the phase
    // panel's height changes and the zoom controls have to follow it.
    resized();
    repaint();
}

//==================================================================================================
PhaseCoherenceStrip::Layout PhaseCoherenceStrip::layoutFor (int width, int height, bool withCoherence) noexcept
{
    Layout l;
    const int pw = std::max (0, width - 46);
    // Leaves two pixels free at the top and two at the bottom.
    const int inner = std::max (0, height - 4);

    // Very low strips would give negative heights; a panel never gets less than nothing.
    const int ph = withCoherence ? std::max (0, std::min (inner, height / 2 - 4)) : std::max (0, height - 18);
    l.phase = { plotLeft, 2, pw, ph };

    if (withCoherence)
    {
        // Ten pixels lower than the phase panel and set against the bottom edge. At a height of
        // 200 the phase panel spans y 2 to 98 and this one 112 to 198; the 14 pixels between them
        // hold the label row, which starts 2 below the phase panel and is 12 high.
        const int c = std::max (0, std::min (inner, height / 2 - 14));
        l.coherence = { plotLeft, inner - c + 2, pw, c };
    }

    return l;
}

// Spreads the values evenly from 0 Hz to exactly half the sample rate. With 1025 values at 48000
// Hz there are 1024 steps, so index 1 lies at 23.4375 Hz and index 1024 at 24000 Hz.
double PhaseCoherenceStrip::frequencyAt (size_t index, size_t count) const noexcept
{
    // A count of 0 or 1 would otherwise divide by zero or wrap around below it.
    const size_t steps = count > 1 ? count - 1 : 1;
    return static_cast<double> (index) * (sampleRate / 2.0) / static_cast<double> (steps);
}

LogFrequencyAxis PhaseCoherenceStrip::frequencyAxis (juce::Rectangle<int> panel) const noexcept
{
    return { minHz, maxHz, static_cast<double> (panel.getX()), static_cast<double> (panel.getWidth()) };
}

float PhaseCoherenceStrip::xForFrequency (double hz, juce::Rectangle<int> panel) const noexcept
{
    return static_cast<float> (frequencyAxis (panel).clampedXFor (hz));
}

// Puts +180 degrees at the panel's top and -180 at its bottom. In a panel at y 2 with height 96, 0
// degrees lands on 50 and the drawing limit of 720 on -142, well outside the component.
float PhaseCoherenceStrip::phaseY (float degrees, juce::Rectangle<int> panel) noexcept
{
    const auto top = static_cast<float> (panel.getY());
    const auto h = static_cast<float> (panel.getHeight());
    return top + h - (degrees + 180.0f) / 360.0f * h;
}

// A coherence of 1 lies at the panel's top and 0 at its bottom.
float PhaseCoherenceStrip::coherenceY (float value, juce::Rectangle<int> panel) noexcept
{
    const auto top = static_cast<float> (panel.getY());
    const auto h = static_cast<float> (panel.getHeight());
    return top + h - value * h;
}

// The phase panel stands for both: the coherence panel has the same left edge and width, so the
// same frequencies fit it.
std::vector<float> PhaseCoherenceStrip::gridFrequencies() const
{
    return frequencyAxis (getLayout().phase).within (gridHz);
}

juce::Path PhaseCoherenceStrip::phasePath() const
{
    juce::Path p;
    const auto points = thinnedPoints (drawnPhase, getLayout().phase, &PhaseCoherenceStrip::phaseY);

    for (size_t i = 0; i < points.size(); ++i)
    {
        if (i == 0)
            p.startNewSubPath (points[i]);
        else
            p.lineTo (points[i]);
    }

    return p;
}

// A closed area rather than a line, so that paint can fill it. Empty while the coherence is hidden
// or has no value in the shown range.
juce::Path PhaseCoherenceStrip::coherencePath() const
{
    juce::Path p;

    if (! showCoherence)
        return p;

    const auto panel = getLayout().coherence;
    const auto points = thinnedPoints (drawnCoherence, panel, &PhaseCoherenceStrip::coherenceY);

    if (points.empty())
        return p;

    const auto bottom = static_cast<float> (panel.getBottom());
    // Starts and ends on the panel's bottom edge, straight below the first and last points;
    // closing the path between the points themselves would cut a slanted edge through the area.
    p.startNewSubPath (points.front().x, bottom);
    for (const auto& pt : points)
        p.lineTo (pt);
    p.lineTo (points.back().x, bottom);
    p.closeSubPath();
    return p;
}

//==================================================================================================
int PhaseCoherenceStrip::panelWidth() const noexcept
{
    // The same 46 pixels as in layoutFor. The two must agree, or a drag would move the curve by a
    // different distance than the pointer.
    return std::max (0, getWidth() - 46);
}

void PhaseCoherenceStrip::setRange (double newMin, double newMax)
{
    // The lower end is limited first because the upper end's minimum depends on it. A request for
    // 5 to 30000 Hz becomes 10 to 24000, and one for 1000 to 1010 becomes 1000 to 1050.
    minHz = static_cast<float> (juce::jlimit (static_cast<double> (lowestMinHz), static_cast<double> (highestMinHz), newMin));
    maxHz = std::max (minHz * minimumSpan, static_cast<float> (std::min (newMax, static_cast<double> (highestMaxHz))));
    repaint();
}

void PhaseCoherenceStrip::zoomAbout (double centreHz, float factor)
{
    const auto view = frequencyAxis (getLayout().phase).zoomedAbout (centreHz, static_cast<double> (factor));
    setRange (view.minHz, view.maxHz);
}

void PhaseCoherenceStrip::zoomBy (float factor)
{
    zoomAbout (frequencyAxis (getLayout().phase).centreHz(), factor);
}

void PhaseCoherenceStrip::mouseDown (const juce::MouseEvent& e)
{
    dragStart = e.position;
    // The range at the press is kept with the position, and each drag event pans from these
    // instead of from the previous event. Rounding therefore does not add up, and a drag that ran
    // into a limit comes back as soon as the pointer does.
    dragMinHz = minHz;
    dragMaxHz = maxHz;
}

void PhaseCoherenceStrip::mouseDrag (const juce::MouseEvent& e)
{
    const int pw = panelWidth();

    // A panel this narrow has no usable relation between pixels and frequencies.
    if (pw < 2)
        return;

    // Dragging right moves the view towards lower frequencies, like pulling the curve along.
    const LogFrequencyAxis atDragStart { dragMinHz, dragMaxHz, plotLeft, static_cast<double> (pw) };
    const auto view = atDragStart.pannedBy (static_cast<double> (e.position.x - dragStart.x));
    setRange (view.minHz, view.maxHz);
}

void PhaseCoherenceStrip::mouseDoubleClick (const juce::MouseEvent&)
{
    // Both values lie within the limits of setRange, so they are set directly.
    minHz = 20.0f;
    maxHz = 20000.0f;
    repaint();
}

void PhaseCoherenceStrip::mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel)
{
    const int pw = panelWidth();

    if (pw < 2)
        return;

    // No area check: a wheel beside the panels zooms about the panel's nearer end.
    const auto axis = frequencyAxis (getLayout().phase);
    const double x = juce::jlimit (axis.left, axis.left + axis.width, static_cast<double> (e.position.x));
    // Only the direction of the wheel counts, not how far it turned. The factors are reciprocals
    // (0.8 x 1.25 = 1), so a step one way and a step back cancel in scale.
    zoomAbout (axis.frequencyAt (x), wheel.deltaY > 0.0f ? 0.8f : 1.25f);
}

void PhaseCoherenceStrip::resized()
{
    // The zoom controls sit in the phase panel, which is there with and without the coherence.
    zoom.layout (getLayout().phase);
}

//==================================================================================================
void PhaseCoherenceStrip::paintFrequencyGrid (juce::Graphics& g, juce::Rectangle<int> panel, bool withLabels) const
{
    g.setFont (axisFont());

    for (const float f : gridFrequencies())
    {
        // Cut to a whole pixel, so that the one-pixel line stays sharp instead of being spread
        // over two columns.
        const int x = static_cast<int> (xForFrequency (static_cast<double> (f), panel));

        if (panel.getHeight() > 0)
        {
            g.setColour (gridLine);
            g.fillRect (x, panel.getY(), 1, panel.getHeight());
        }

    }

    if (! withLabels)
        return;

    // Inside the panel's width: centred under their lines, the end ones moved in rather than cut.
    const auto font = axisFont();
    g.setColour (Palette::hintText);
    for (const auto& label : frequencyAxis (panel).placeLabels (gridFrequencies(),
                                                                [&font] (const juce::String& t) { return static_cast<double> (font.getStringWidthFloat (t)) + 2.0; }))
        g.drawText (label.text, juce::Rectangle<float> (static_cast<float> (label.x), static_cast<float> (panel.getBottom() + 2), static_cast<float> (label.width), 12.0f),
                    juce::Justification::centred, false);
}

// Paints from back to front: surfaces, grid, curves, and last the titles, which stay readable
// where a curve passes beneath them.
void PhaseCoherenceStrip::paint (juce::Graphics& g)
{
    const auto l = getLayout();
    const auto& P = l.phase;
    const auto& C = l.coherence;

    g.fillAll (Palette::background);
    g.setColour (Palette::plotBackground);
    g.fillRect (P);

    if (showCoherence)
        g.fillRect (C);

    g.setFont (axisFont());

    for (int deg = -180; deg <= 180; deg += 90)
    {
        // The label's box is 12 high and starts 6 above the line, which centres the text on it.
        const int y = static_cast<int> (phaseY (static_cast<float> (deg), P));
        g.setColour (deg == 0 ? zeroLine : gridLine);
        g.fillRect (P.getX(), y, P.getWidth(), 1);
        g.setColour (Palette::hintText);
        g.drawText (juce::String (deg), 0, y - 6, 38, 12, juce::Justification::centredRight);
    }

    // With both panels the band between them is exactly one label row high, so the frequency
    // labels of the phase panel sit there and serve both panels.
    paintFrequencyGrid (g, P, true);

    const auto phase = phasePath();

    if (! phase.isEmpty())
    {
        // Up to four points per column, a ragged curve: drawn column by column, not as an outline.
        PixelColumns::strokeByColumns (g, phase, juce::PathStrokeType (1.5f, juce::PathStrokeType::mitered, juce::PathStrokeType::butt),
                                       phaseColour);
    }

    if (! showCoherence)
    {
        // Without the coherence the painting ends here, so the phase title is drawn in this branch
        // as well as at the end.
        g.setColour (Palette::labelText);
        g.setFont (titleFont());
        g.drawText (u8 ("위상"), P.getRight() - 44, P.getY() + 2, 40, 12, juce::Justification::centredRight);
        return;
    }

    const float cLeft = static_cast<float> (C.getX());
    const float cRight = static_cast<float> (C.getRight());

    g.setFont (axisFont());

    for (const float v : { 0.0f, 0.5f, 1.0f })
    {
        const int y = static_cast<int> (coherenceY (v, C));
        g.setColour (gridLine);
        g.fillRect (C.getX(), y, C.getWidth(), 1);
        g.setColour (Palette::hintText);
        g.drawText (juce::String (static_cast<double> (v), 1), 0, y - 6, 38, 12, juce::Justification::centredRight);
    }

    {
        const float y = coherenceY (referenceCoherence, C);
        juce::Path line;
        line.startNewSubPath (cLeft, y);
        line.lineTo (cRight, y);

        const float dashes[] = { 4.0f, 3.0f };
        juce::Path dashed;
        // createDashedStroke returns the outline of the dashes, 4 pixels drawn and 3 left out,
        // which is why the result is filled and not stroked.
        juce::PathStrokeType (1.0f).createDashedStroke (dashed, line, dashes, 2);
        g.setColour (referenceColour.withAlpha (0.5f));
        g.fillPath (dashed);
    }

    paintFrequencyGrid (g, C, false);

    const auto area = coherencePath();

    if (! area.isEmpty())
    {
        // The cast picks the byte version of withAlpha, where 89 of 255 is about 0.35; the float
        // version expects 0 to 1. The grid and the reference line stay visible through the area.
        g.setColour (coherenceColour.withAlpha (static_cast<juce::uint8> (89)));
        g.fillPath (area);
    }

    g.setColour (Palette::labelText);
    g.setFont (titleFont());
    g.drawText (u8 ("위상"), P.getRight() - 44, P.getY() + 2, 40, 12, juce::Justification::centredRight);
    g.drawText (u8 ("코히런스"), C.getRight() - 64, C.getY() + 2, 60, 12, juce::Justification::centredRight);
}
