/*
 * Draws a spectrum plot on a logarithmic frequency axis, with an average, a target, two snapshots,
 * octave bands, held peaks and a highlighted point over it. The setters store copies and ask for a
 * repaint; setCurrent also starts the ticker, whose tick moves the shown trace toward the newest
 * data and lets the peaks fall. Dragging and the wheel replace the view, the frequency and level
 * range through which paint maps values to pixels. View changes, grid lines, legend entries and
 * label boxes are computed as plain values, apart from the drawing that uses them.
 */
#include "analysis/RtaChart.h"

#include "core/Utf8.h"
#include "shell/LogFrequencyAxis.h"
#include "shell/Palette.h"

#include <algorithm>
#include <cmath>

namespace
{
    const juce::Colour snapshotAColour { 0xff8c6bff };
    const juce::Colour peakLegendColour { 0x8cecf1f6 };

    // The outer limits of the frequency view, 20 Hz to 20 kHz, in the log units in which panned
    // and wheeled calculate.
    const double log10Of20 = std::log10 (20.0);
    const double log10Of20k = std::log10 (20000.0);

    // How far outside the plot a level may be drawn. Points beyond it are left to the clip anyway;
    // the bound keeps an infinite level (a log of silence) a real coordinate.
    constexpr float drawingMargin = 2000.0f;

    // Traces find a value's frequency from its index alone, so a vector of another length would be
    // drawn at wrong frequencies. Such a vector, or an empty one, is not drawn.
    bool hasGrid (const std::vector<float>& db) noexcept
    {
        return db.size() == static_cast<size_t> (RtaChart::numPoints);
    }

    juce::Font plainFont (float height) { return juce::Font (height, juce::Font::plain); }
    juce::Font boldFont (float height) { return juce::Font (height, juce::Font::bold); }

    void strokeDashed (juce::Graphics& g, const juce::Path& p, float thickness, float dash, float gap)
    {
        const float pattern[] = { dash, gap };
        juce::Path dashed;
        // The dashed stroke comes out as an outline that already has its thickness, which is why
        // it is filled and not stroked. The 2 is the number of entries in the pattern.
        juce::PathStrokeType (thickness).createDashedStroke (dashed, p, pattern, 2);
        g.fillPath (dashed);
    }
}

// The ticker calls back with the elapsed time, and tick's result tells it whether something is
// still moving.
RtaChart::RtaChart()
    : ticker (*this, [this] (double dt) { return tick (dt); })
{
    setMouseCursor (juce::MouseCursor::CrosshairCursor);
}

//==================================================================================================
// Data

void RtaChart::setCurrent (const std::vector<float>& db)
{
    currentDb = db;

    // The trace can only ease when it has an old value for each new one, so a change of length
    // takes the new data at once. So do a chart that is not showing and switched-off animations.
    // Otherwise shownDb keeps its old values and tick moves them.
    if (db.empty())
        shownDb.clear();
    else if (shownDb.size() != db.size() || ! isShowing() || ! Motion::animationsEnabled.load())
        shownDb = db;

    // Peaks rise here at once and fall only in tick. An empty spectrum leaves them standing; after
    // a change of length they start again from the new spectrum.
    if (! db.empty() && peakHold)
    {
        if (peakDb.size() != db.size())
            peakDb = db;

        // A held value that is no number gives way to the spectrum; a spectrum value that is none
        // leaves the held one alone.
        for (size_t i = 0; i < db.size(); ++i)
            if (db[i] > peakDb[i] || std::isnan (peakDb[i]))
                peakDb[i] = db[i];
    }

    if (! db.empty())
        ticker.start();

    repaint();
}

void RtaChart::setAverage (const std::vector<float>& db)
{
    averageDb = db;
    repaint();
}

void RtaChart::setTarget (const std::vector<float>& db)
{
    targetDb = db;
    repaint();
}

void RtaChart::setTargetVisible (bool on)
{
    targetVisible = on;
    repaint();
}

// An empty vector takes the snapshot off the plot and out of the legend.
void RtaChart::setSnapshot (int slot, const std::vector<float>& db)
{
    snapshotDb[slotIndex (slot)] = db;
    repaint();
}

void RtaChart::setOctaveBands (const std::vector<float>& reference, const std::vector<float>& measured)
{
    octaveReferenceDb = reference;
    octaveMeasuredDb = measured;
    repaint();
}

void RtaChart::setPeakHold (bool on)
{
    peakHold = on;

    // Forgets the peaks, so switching the hold on again starts from the next spectrum instead of
    // from old values.
    if (! on)
        peakDb.clear();

    repaint();
}

void RtaChart::clearPeakHold()
{
    // The next setCurrent finds a length that differs from its own and fills the peaks afresh.
    peakDb.clear();
    repaint();
}

void RtaChart::setRange (float minDb, float maxDb)
{
    // The level mapping divides by the span, so an empty, reversed or non-finite range is ignored
    // and the old one stays.
    if (! std::isfinite (minDb) || ! std::isfinite (maxDb) || ! (maxDb > minDb))
        return;

    // The range becomes the default as well, so resetView returns to it; a level zoom or pan made
    // before is dropped, while the frequency view stays.
    defaultMinDb = viewMinDb = minDb;
    defaultMaxDb = viewMaxDb = maxDb;
    repaint();
}

void RtaChart::resetView()
{
    setView (getDefaultView());
    repaint();
}

void RtaChart::setUnitLabel (const juce::String& text)
{
    unitLabel = text;
    repaint();
}

void RtaChart::setMessage (const juce::String& text)
{
    message = text;
    repaint();
}

void RtaChart::setHighlight (const Highlight& h)
{
    highlight = h;
    repaint();
}

// Takes the view unchecked and does not repaint. Callers pass a view from panned, wheeled or the
// default one, and repaint themselves.
void RtaChart::setView (View v) noexcept
{
    viewMinHz = v.minHz;
    viewMaxHz = v.maxHz;
    viewMinDb = v.minDb;
    viewMaxDb = v.maxDb;
}

//==================================================================================================
// The display grid

std::vector<float> RtaChart::toDisplayGrid (const std::vector<float>& binsDb, double sampleRate)
{
    return RtaGrid::fromBins (binsDb, sampleRate);
}

std::vector<float> RtaChart::curveToDisplayGrid (const std::vector<float>& freqsHz, const std::vector<float>& db)
{
    return RtaGrid::fromCurve (freqsHz, db);
}

float RtaChart::displayFrequency (int i)
{
    return RtaGrid::frequency (i);
}

//==================================================================================================
// Animation

bool RtaChart::tick (double dt)
{
    bool moving = false;

    if (! currentDb.empty() && shownDb.size() == currentDb.size())
        moving = easeToward (shownDb, currentDb, dt, Motion::animationsEnabled.load());

    // decayPeaks stands before the || on purpose: the other way round, a trace still in motion
    // would skip the call and the peaks would hang.
    if (peakHold && ! peakDb.empty() && ! currentDb.empty())
        moving = decayPeaks (peakDb, currentDb, dt) || moving;

    repaint();
    return moving;
}

bool RtaChart::easeToward (std::vector<float>& shown, const std::vector<float>& current, double dt, bool animate)
{
    // The exponential makes the motion independent of the tick rate: two ticks of half the time
    // end where one full tick does. When dt equals easingSeconds, k is about 0.63 and a value on
    // its way from -60 to -50 dB reaches about -53.7. Without animation k is 1 and the value
    // arrives at once.
    const float k = animate ? static_cast<float> (1.0 - std::exp (-std::max (0.0, dt) / easingSeconds)) : 1.0f;
    const size_t n = std::min (shown.size(), current.size());
    bool moving = false;

    for (size_t i = 0; i < n; ++i)
    {
        auto& s = shown[i];
        const float c = current[i];

        // Judged before the step, so the tick that arrives still reports motion and at least one
        // more is asked for. A difference that is no number does not count as motion.
        if (std::abs (c - s) > 0.05f)
            moving = true;

        // Easing away from an infinite value would give no number, and that would never recover,
        // so such a value is replaced outright.
        if (std::isfinite (s))
            s += (c - s) * k;
        else
            s = c;
    }

    return moving;
}

// Lowers each peak by the time's share of the fall rate, but never below the spectrum. With a fall
// of 0.5 dB, a peak at -40 over a spectrum at -60 goes to -40.5; over one at -40.2 it stops at
// -40.2. A negative dt counts as 0, so peaks cannot rise through it.
bool RtaChart::decayPeaks (std::vector<float>& peaks, const std::vector<float>& current, double dt)
{
    const float fall = static_cast<float> (peakFallDbPerSecond * std::max (0.0, dt));
    const size_t n = std::min (peaks.size(), current.size());
    bool moving = false;

    for (size_t i = 0; i < n; ++i)
    {
        const float fallen = peaks[i] - fall;
        const float c = current[i];

        // Written out rather than std::max so that a held value that is no number gives way to the
        // spectrum, and a spectrum value that is none lets the held one fall on.
        peaks[i] = c > fallen || std::isnan (fallen) ? c : fallen;

        if (peaks[i] > c + 0.05f)
            moving = true;
    }

    return moving;
}

//==================================================================================================
// Geometry and view

juce::Rectangle<int> RtaChart::plotArea (int width, int height) noexcept
{
    // The margins leave room for the level labels on the left and the frequency labels below. A
    // component smaller than its margins gives a plot of size 0, never a negative one.
    return { plotLeft, plotTop, std::max (0, std::max (0, width - plotLeft) - rightMargin),
             std::max (0, std::max (0, height - plotTop) - bottomMargin) };
}

// Equal ratios take equal widths: in a view of 20 Hz to 20 kHz, 200 Hz lies one decade into three,
// 200 px from the left of a 600 px plot. Frequencies below 1 Hz count as 1 so that the logarithm
// stays finite. Results outside the plot are not limited.
float RtaChart::xForFrequency (float hz, juce::Rectangle<float> plot) const noexcept
{
    const double lo = std::log10 (static_cast<double> (viewMinHz));
    const double hi = std::log10 (static_cast<double> (viewMaxHz));
    const double f = std::max (static_cast<double> (hz), 1.0);
    return static_cast<float> (static_cast<double> (plot.getX()) + (std::log10 (f) - lo) / (hi - lo) * static_cast<double> (plot.getWidth()));
}

// The inverse of xForFrequency; the plot must have a width, since it is divided by.
float RtaChart::frequencyAtX (float x, juce::Rectangle<float> plot) const noexcept
{
    const double lo = std::log10 (static_cast<double> (viewMinHz));
    const double hi = std::log10 (static_cast<double> (viewMaxHz));
    return static_cast<float> (std::pow (10.0, lo + static_cast<double> (x - plot.getX()) / static_cast<double> (plot.getWidth()) * (hi - lo)));
}

// Pixels grow downwards, so the distance is taken from the bottom: in a range of -100 to 0 dB, -25
// dB lies 300 px above the bottom of a 400 px plot. Nothing is limited here, so the drawing code
// bounds the result.
float RtaChart::yForDb (float db, juce::Rectangle<float> plot) const noexcept
{
    return plot.getBottom() - (db - viewMinDb) / (viewMaxDb - viewMinDb) * plot.getHeight();
}

float RtaChart::dbAtY (float y, juce::Rectangle<float> plot) const noexcept
{
    return viewMinDb + (plot.getBottom() - y) / plot.getHeight() * (viewMaxDb - viewMinDb);
}

// Works from the view at the press and the whole offset since then, so rounding does not add up
// during a drag. The plot follows the pointer: with 200 Hz to 2 kHz over 600 px, dragging 300 px
// right shifts by half a decade down, to about 63 to 632 Hz.
RtaChart::View RtaChart::panned (View atPress, int dx, int dy, juce::Rectangle<float> plot) noexcept
{
    if (plot.getWidth() <= 0.0f || plot.getHeight() <= 0.0f)
        return atPress;

    const double lo = std::log10 (static_cast<double> (atPress.minHz));
    const double hi = std::log10 (static_cast<double> (atPress.maxHz));
    double s = -dx / static_cast<double> (plot.getWidth()) * (hi - lo);

    const double lowest = log10Of20 - lo;
    const double highest = log10Of20k - hi;
    // Limiting the shift rather than each end keeps the span, and a full 20 Hz to 20 kHz view does
    // not move sideways. Unlike std::clamp, this form also has a defined result if rounding puts
    // lowest just above highest.
    s = s < lowest ? lowest : std::min (s, highest);

    // Dragging down raises both ends, so that the curve moves down with the pointer. 40 px in a
    // 400 px plot showing 100 dB add 10 dB; there is no outer limit for levels.
    const float d = static_cast<float> (dy) / plot.getHeight() * (atPress.maxDb - atPress.minDb);

    return { static_cast<float> (std::pow (10.0, lo + s)), static_cast<float> (std::pow (10.0, hi + s)),
             atPress.minDb + d, atPress.maxDb + d };
}

RtaChart::View RtaChart::wheeled (View v, int x, int y, float deltaY, bool shift, juce::Rectangle<float> plot) noexcept
{
    if (plot.getWidth() <= 0.0f || plot.getHeight() <= 0.0f)
        return v;

    const float k = deltaY > 0.0f ? wheelZoomIn : 1.0f / wheelZoomIn;

    if (shift)
    {
        // The level under the pointer stays in place because both distances from it are scaled
        // alike. For a k of 0.8, a range of -100 to 0 with the pointer at -25 becomes -85 to -5,
        // where -25 is still three quarters of the way up.
        const float c = v.minDb + (plot.getBottom() - static_cast<float> (y)) / plot.getHeight() * (v.maxDb - v.minDb);
        v.maxDb = c + (v.maxDb - c) * k;
        v.minDb = c - (c - v.minDb) * k;

        // A span that got too small is set to the minimum around its own centre, so the range
        // always keeps a height to divide by.
        if (v.maxDb - v.minDb < minSpanDb)
        {
            const float centre = (v.maxDb + v.minDb) * 0.5f;
            v.minDb = centre - minSpanDb * 0.5f;
            v.maxDb = centre + minSpanDb * 0.5f;
        }

        return v;
    }

    const double lo = std::log10 (static_cast<double> (v.minHz));
    const double hi = std::log10 (static_cast<double> (v.maxHz));
    const double c = lo + static_cast<double> (static_cast<float> (x) - plot.getX()) / static_cast<double> (plot.getWidth()) * (hi - lo);
    // Both ends are held within 20 Hz and 20 kHz. Where one of them is cut off, the frequency
    // under the pointer no longer stays exactly in place.
    const double newHi = std::min (c + (hi - c) * static_cast<double> (k), log10Of20k);
    const double newLo = std::max (c - (c - lo) * static_cast<double> (k), log10Of20);

    // Too narrow a result is dropped and the view stays as it was, whereas the level range above
    // is widened to its minimum.
    if (newHi - newLo > static_cast<double> (minSpanDecades))
    {
        v.minHz = static_cast<float> (std::pow (10.0, newLo));
        v.maxHz = static_cast<float> (std::pow (10.0, newHi));
    }

    return v;
}

//==================================================================================================
// Mouse

void RtaChart::mouseDown (const juce::MouseEvent&)
{
    // mouseDrag measures from this view, so it has to be stored before the first movement.
    dragStartView = getView();
}

void RtaChart::mouseDrag (const juce::MouseEvent& e)
{
    const auto offset = e.position - e.mouseDownPosition;
    setView (panned (dragStartView, juce::roundToInt (offset.x), juce::roundToInt (offset.y), plotArea().toFloat()));
    repaint();
}

void RtaChart::mouseDoubleClick (const juce::MouseEvent&)
{
    resetView();
}

void RtaChart::mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel)
{
    setView (wheeled (getView(), e.x, e.y, wheel.deltaY, e.mods.isShiftDown(), plotArea().toFloat()));
    repaint();
}

//==================================================================================================
// What is painted, as data

std::vector<RtaChart::GridLine> RtaChart::frequencyGrid (juce::Rectangle<float> plot) const
{
    std::vector<GridLine> lines;

    // Covers 10 Hz to 90 kHz and skips what the view does not show. From 20 Hz to 20 kHz that
    // leaves 28 lines, of which the 10 at 1, 2 and 5 times a decade are major and carry a label.
    for (float decade : { 10.0f, 100.0f, 1000.0f, 10000.0f })
        for (int m = 1; m <= 9; ++m)
        {
            const float f = static_cast<float> (m) * decade;

            if (f < viewMinHz || f > viewMaxHz)
                continue;

            GridLine line;
            line.value = f;
            line.pixel = xForFrequency (f, plot);
            line.major = m == 1 || m == 2 || m == 5;

            if (line.major)
                line.label = LogFrequencyAxis::label (static_cast<double> (f));

            lines.push_back (line);
        }

    return lines;
}

std::vector<RtaChart::GridLine> RtaChart::levelGrid (juce::Rectangle<float> plot) const
{
    std::vector<GridLine> lines;
    const float span = viewMaxDb - viewMinDb;

    // An infinite lower end would keep the loop below running for ever, since adding a step to it
    // changes nothing.
    if (! std::isfinite (span) || ! (span > 0.0f))
        return lines;

    // Narrower ranges get finer steps. A range of -47 to -10 spans 37 dB, so the step is 5 and the
    // lines run from -45 to -10.
    const float step = span > 60.0f ? 10.0f : (span > 25.0f ? 5.0f : 2.0f);

    // The 0.01 keeps a line that lies exactly on the upper end when the sum of the steps comes out
    // slightly above it.
    for (float v = std::ceil (viewMinDb / step) * step; v <= viewMaxDb + 0.01f; v += step)
    {
        GridLine line;
        line.value = v;
        line.pixel = yForDb (v, plot);
        line.major = true;
        line.label = juce::String (juce::roundToInt (v));
        lines.push_back (line);
    }

    return lines;
}

// Entries appear in a fixed order, each with the colour its trace is based on. The peak hold is
// listed as soon as it is on, even before a peak exists; the octave bands have no entry.
std::vector<RtaChart::LegendEntry> RtaChart::legendEntries() const
{
    std::vector<LegendEntry> entries;

    if (! shownDb.empty())
        entries.push_back ({ currentText(), Palette::trace, false });
    if (! averageDb.empty())
        entries.push_back ({ averageText(), Palette::averageTrace, false });
    if (targetVisible && ! targetDb.empty())
        entries.push_back ({ targetText(), Palette::target, true });
    if (! snapshotDb[0].empty())
        entries.push_back ({ snapshotText (0), snapshotAColour, false });
    if (! snapshotDb[1].empty())
        entries.push_back ({ snapshotText (1), Palette::labelText, false });
    if (peakHold)
        entries.push_back ({ peakHoldText(), peakLegendColour, false });

    return entries;
}

// Each entry takes 22 px for the colour sample and its space, then the text, with 40 px more than
// the text's width to the next entry. Widths of 30 and 50 put the texts 22 and 92 px right of
// plotLeft. The row does not wrap.
std::vector<juce::Rectangle<float>> RtaChart::legendTextBoxes (const std::vector<float>& textWidths)
{
    std::vector<juce::Rectangle<float>> boxes;
    float x = static_cast<float> (plotLeft);

    for (float tw : textWidths)
    {
        boxes.push_back ({ x + 22.0f, 12.0f, tw + 4.0f, 16.0f });
        x += tw + 40.0f;
    }

    return boxes;
}

// The label stands right of the marker unless it would pass the plot's edge. With a 60 px text at
// x = 500 and the edge at 560, 500 + 12 + 64 is too far, so it starts at 424. In the upper half it
// goes below the marker, otherwise above, which keeps it away from the nearer edge.
juce::Rectangle<float> RtaChart::highlightLabelBox (float x, float y, float textWidth, juce::Rectangle<float> plot) noexcept
{
    const float tw = textWidth + 4.0f;
    const float left = x + 12.0f + tw > plot.getRight() ? x - 12.0f - tw : x + 12.0f;
    const float top = y < plot.getY() + plot.getHeight() / 2.0f ? y + 14.0f : y - 30.0f;
    return { left, top, tw, 18.0f };
}

juce::String RtaChart::currentText() { return u8 ("현재"); }
juce::String RtaChart::averageText() { return u8 ("평균"); }
juce::String RtaChart::targetText() { return u8 ("목표 곡선"); }
juce::String RtaChart::snapshotText (int slot) { return slotIndex (slot) == 0 ? u8 ("스냅샷 A") : u8 ("스냅샷 B"); }
juce::String RtaChart::peakHoldText() { return u8 ("피크 홀드"); }

//==================================================================================================
// Painting

juce::Path RtaChart::tracePath (const std::vector<float>& db, juce::Rectangle<float> plot) const
{
    // A value that is no number leaves a gap; the line starts again at the next one.
    juce::Path p;
    bool drawing = false;

    for (size_t i = 0; i < db.size(); ++i)
    {
        if (std::isnan (db[i]))
        {
            drawing = false;
            continue;
        }

        const float x = xForFrequency (displayFrequency (static_cast<int> (i)), plot);
        // The limit turns an infinite level into a point far outside the plot, so the line leaves
        // in the right direction. It cannot catch a value that is no number, which is why those
        // are skipped first.
        const float y = juce::jlimit (plot.getY() - drawingMargin, plot.getBottom() + drawingMargin, yForDb (db[i], plot));

        if (drawing)
            p.lineTo (x, y);
        else
            p.startNewSubPath (x, y);

        drawing = true;
    }

    return p;
}

void RtaChart::paint (juce::Graphics& g)
{
    const auto w = static_cast<float> (getWidth());
    const auto h = static_cast<float> (getHeight());
    const auto plot = plotArea().toFloat();

    g.setColour (Palette::plotBackground);
    g.fillRoundedRectangle (getLocalBounds().toFloat(), 16.0f);
    g.setColour (Palette::edge);
    g.drawRoundedRectangle (0.5f, 0.5f, w - 1.0f, h - 1.0f, 16.0f, 1.0f);
    // Keeps everything drawn after this inside the 1 px border.
    g.reduceClipRegion (1, 1, getWidth() - 2, getHeight() - 2);

    paintGrid (g, plot);

    {
        // The narrower clip holds for the traces and the highlight only; it ends with this block
        // so that it does not cut the legend. The 2 px above and below let a line on the edge of
        // the range keep its thickness.
        juce::Graphics::ScopedSaveState clipToPlot (g);
        g.reduceClipRegion (plotArea().withY (plotTop - 2).withHeight (plotArea().getHeight() + 4));
        paintTraces (g, plot);
        paintHighlight (g, plot);
    }

    paintLegend (g);

    // Depends on the shown trace alone, so the message can appear over a target or a snapshot.
    if (shownDb.empty() && message.isNotEmpty())
    {
        g.setColour (Palette::hintText);
        g.setFont (plainFont (15.0f));
        g.drawText (message, plot, juce::Justification::centred, true);
    }
}

void RtaChart::paintGrid (juce::Graphics& g, juce::Rectangle<float> plot) const
{
    const int pw = static_cast<int> (plot.getWidth());
    const int ph = static_cast<int> (plot.getHeight());

    g.setFont (plainFont (11.0f));

    for (const auto& line : frequencyGrid (plot))
    {
        if (ph > 0)
        {
            g.setColour (Palette::labelText.withAlpha (line.major ? 0.1f : 0.04f));
            g.fillRect (juce::roundToInt (line.pixel), plotTop, 1, ph);
        }

        if (line.major)
        {
            g.setColour (Palette::hintText);
            g.drawText (line.label, juce::Rectangle<float> (line.pixel - 24.0f, plot.getBottom() + 6.0f, 48.0f, 16.0f),
                        juce::Justification::centred, false);
        }
    }

    for (const auto& line : levelGrid (plot))
    {
        if (pw > 0)
        {
            g.setColour (Palette::labelText.withAlpha (0.08f));
            g.fillRect (plotLeft, juce::roundToInt (line.pixel), pw, 1);
        }

        g.setColour (Palette::hintText);
        g.drawText (line.label, juce::Rectangle<float> (6.0f, line.pixel - 8.0f, 44.0f, 16.0f),
                    juce::Justification::centredRight, false);
    }

    g.setColour (Palette::hintText);
    g.drawText (unitLabel, juce::Rectangle<float> (6.0f, 14.0f, 60.0f, 14.0f), juce::Justification::centredLeft, false);
}

void RtaChart::paintTraces (juce::Graphics& g, juce::Rectangle<float> plot) const
{
    // Painted from back to front: octave bands, snapshots, target, current trace, average, peaks.
    // The two octave curves are drawn together or not at all, and each needs one level per octave
    // frequency.
    if (octaveReferenceDb.size() == octaveFrequencies.size() && octaveMeasuredDb.size() == octaveFrequencies.size())
    {
        juce::Path reference, measured;
        std::vector<juce::Point<float>> dots;

        const auto addPoint = [&] (juce::Path& p, bool& drawing, size_t j, float db)
        {
            if (std::isnan (db))
            {
                drawing = false;
                return;
            }

            const juce::Point<float> pt { xForFrequency (octaveFrequencies[j], plot),
                                          juce::jlimit (plot.getY() - drawingMargin, plot.getBottom() + drawingMargin, yForDb (db, plot)) };
            if (drawing)
                p.lineTo (pt);
            else
                p.startNewSubPath (pt);
            drawing = true;

            // Both curves pass through this function, but only the measured one gets dots, so the
            // path's address tells them apart.
            if (&p == &measured)
                dots.push_back (pt);
        };

        // One flag per curve, so that a gap in one does not interrupt the other.
        bool drawingReference = false, drawingMeasured = false;
        for (size_t j = 0; j < octaveFrequencies.size(); ++j)
        {
            addPoint (reference, drawingReference, j, octaveReferenceDb[j]);
            addPoint (measured, drawingMeasured, j, octaveMeasuredDb[j]);
        }

        g.setColour (Palette::bad.withAlpha (0.6f));
        strokeDashed (g, reference, 1.5f, 4.0f, 4.0f);

        g.setColour (Palette::good.withAlpha (0.8f));
        g.strokePath (measured, juce::PathStrokeType (1.5f));
        for (const auto& pt : dots)
            g.fillEllipse (pt.x - 3.0f, pt.y - 3.0f, 6.0f, 6.0f);
    }

    if (hasGrid (snapshotDb[0]))
    {
        g.setColour (snapshotAColour.withAlpha (0.6f));
        g.strokePath (tracePath (snapshotDb[0], plot), juce::PathStrokeType (1.4f));
    }

    if (hasGrid (snapshotDb[1]))
    {
        g.setColour (Palette::labelText.withAlpha (0.45f));
        g.strokePath (tracePath (snapshotDb[1], plot), juce::PathStrokeType (1.4f));
    }

    if (targetVisible && hasGrid (targetDb))
    {
        g.setColour (Palette::target);
        strokeDashed (g, tracePath (targetDb, plot), 2.0f, 7.0f, 5.0f);
    }

    if (hasGrid (shownDb))
    {
        const auto line = tracePath (shownDb, plot);

        // The area under the trace, joined across gaps so that it stays one closed shape.
        juce::Path area;
        bool started = false;
        for (size_t i = 0; i < shownDb.size(); ++i)
        {
            if (std::isnan (shownDb[i]))
                continue;

            const juce::Point<float> pt { xForFrequency (displayFrequency (static_cast<int> (i)), plot),
                                          juce::jlimit (plot.getY() - drawingMargin, plot.getBottom() + drawingMargin, yForDb (shownDb[i], plot)) };
            if (started)
                area.lineTo (pt);
            else
                area.startNewSubPath (pt);
            started = true;
        }

        if (started)
        {
            // The points run from left to right, so the outline goes on to the bottom right
            // corner, then the bottom left one, and closes without crossing itself there.
            area.lineTo (plot.getRight(), plot.getBottom());
            area.lineTo (plot.getX(), plot.getBottom());
            area.closeSubPath();
            // The fade is tied to the plot's height, not to the trace, so a loud part looks
            // brighter than a quiet one. Both colours differ only in alpha, the lower one being
            // fully transparent.
            g.setGradientFill (juce::ColourGradient (juce::Colour (0x474fd1ff), 0.0f, plot.getY(),
                                                     juce::Colour (0x004fd1ff), 0.0f, plot.getBottom(), false));
            g.fillPath (area);
        }

        // The same line is stroked three times, from wide and faint to narrow and opaque, which
        // gives it a glow; the opaque one must come last. The parameter is a juce::uint8 so that
        // withAlpha takes it as 0 to 255 and not as a fraction.
        const auto stroke = [&] (juce::uint8 alpha, float thickness)
        {
            g.setColour (Palette::trace.withAlpha (alpha));
            g.strokePath (line, juce::PathStrokeType (thickness, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
        };
        stroke (0x12, 8.0f);
        stroke (0x24, 4.5f);
        stroke (0xff, 2.2f);
    }

    if (hasGrid (averageDb))
    {
        g.setColour (Palette::averageTrace);
        g.strokePath (tracePath (averageDb, plot), juce::PathStrokeType (1.8f));
    }

    if (peakHold && hasGrid (peakDb))
    {
        g.setColour (Palette::brightText.withAlpha (0.55f));
        // A small mark at every third grid point, centred on the value, makes the peaks a dotted
        // line rather than another trace.
        for (size_t i = 0; i < peakDb.size(); i += 3)
        {
            if (std::isnan (peakDb[i]))
                continue;

            const float x = xForFrequency (displayFrequency (static_cast<int> (i)), plot);
            const float y = juce::jlimit (plot.getY() - drawingMargin, plot.getBottom() + drawingMargin, yForDb (peakDb[i], plot));
            g.fillRect (x - 1.5f, y - 1.0f, 3.0f, 2.0f);
        }
    }
}

void RtaChart::paintHighlight (juce::Graphics& g, juce::Rectangle<float> plot) const
{
    // The range test is negated as a whole so that a frequency that is no number fails it too and
    // nothing is drawn.
    if (! highlight.shown || ! (highlight.frequencyHz >= viewMinHz && highlight.frequencyHz <= viewMaxHz)
        || std::isnan (highlight.levelDb))
        return;

    const float x = xForFrequency (highlight.frequencyHz, plot);
    const float y = juce::jlimit (plot.getY() - drawingMargin, plot.getBottom() + drawingMargin, yForDb (highlight.levelDb, plot));

    // Filled with the background first, so that the traces do not run through the ring.
    g.setColour (Palette::plotBackground);
    g.fillEllipse (x - 7.0f, y - 7.0f, 14.0f, 14.0f);
    g.setColour (highlight.colour);
    g.drawEllipse (x - 7.0f, y - 7.0f, 14.0f, 14.0f, 2.0f);

    if (highlight.label.isEmpty())
        return;

    // The label lies over the traces; a patch of the plot's own colour keeps it readable where a
    // curve runs through it.
    const auto font = boldFont (12.0f);
    const auto box = highlightLabelBox (x, y, font.getStringWidthFloat (highlight.label), plot);
    g.setColour (Palette::plotBackground.withAlpha (0.85f));
    g.fillRoundedRectangle (box.expanded (3.0f, 0.0f), 4.0f);
    g.setColour (highlight.colour);
    g.setFont (font);
    g.drawText (highlight.label, box, juce::Justification::centredLeft, false);
}

void RtaChart::paintLegend (juce::Graphics& g) const
{
    const auto entries = legendEntries();
    const auto font = plainFont (12.0f);

    std::vector<float> widths;
    // Measured with the font used for drawing below; another one would make the boxes too narrow
    // or too wide.
    for (const auto& e : entries)
        widths.push_back (font.getStringWidthFloat (e.text));

    const auto boxes = legendTextBoxes (widths);
    g.setFont (font);

    for (size_t i = 0; i < entries.size(); ++i)
    {
        // Goes back over the 22 px that legendTextBoxes put before the text, to where the colour
        // sample starts.
        const float x = boxes[i].getX() - 22.0f;
        const float y = boxes[i].getY();

        g.setColour (entries[i].colour);
        if (entries[i].dashed)
        {
            // Two 6 px pieces with 3 px between them, 15 px in all, about as long as the 16 px
            // solid sample.
            g.fillRect (x, y + 7.0f, 6.0f, 2.5f);
            g.fillRect (x + 9.0f, y + 7.0f, 6.0f, 2.5f);
        }
        else
        {
            g.fillRoundedRectangle (x, y + 6.5f, 16.0f, 3.0f, 1.5f);
        }

        g.setColour (Palette::labelText);
        g.drawText (entries[i].text, boxes[i], juce::Justification::centredLeft, false);
    }
}
