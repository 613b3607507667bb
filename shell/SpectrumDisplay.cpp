/*
 * Draws levels over a logarithmic frequency axis, as lines or bars, with peak hold, a dashed
 * overlay, panning and zooming. Data setters store their input and call dataArrived, which marks
 * it as changed and lets a timer make one repaint for all that arrives within a frame, and only
 * while the chart is on view. Gestures compute a wished range, which setFrequencyView and
 * setLevelView bring within the bounds before an immediate repaint. paint gets its geometry from
 * the point, bar and label builders, which read the stored traces and the current view and return
 * empty lists when nothing can be drawn.
 */
#include "shell/SpectrumDisplay.h"

#include "shell/ChartViewport.h"
#include "shell/Palette.h"
#include "shell/PixelColumns.h"

#include <cmath>

namespace
{
    const std::vector<float> labelledHz { 20.0f, 50.0f, 100.0f, 200.0f, 500.0f, 1000.0f, 2000.0f, 5000.0f, 10000.0f, 20000.0f };
    const std::vector<float> minorHz { 30.0f, 40.0f, 60.0f, 70.0f, 80.0f, 150.0f, 300.0f, 400.0f, 700.0f, 800.0f,
                                       1500.0f, 3000.0f, 4000.0f, 7000.0f, 8000.0f, 15000.0f };

    // Per-bin data is sampled at a fixed number of frequencies so painting cost does not grow
    // with the FFT size.
    constexpr int linePointCount = 600;
    constexpr int peakPointCount = 400;
    constexpr int barCount = 60;

    // Per-bin data is only drawn where an analyser has meaningful content.
    constexpr double lowestDrawnHz = 20.0;
    constexpr double highestDrawnHz = 24000.0;

    // A range set by hand can be arbitrarily wide; beyond this many 10 dB lines the grid is
    // solid anyway, and the cap keeps a wild range from stalling the paint.
    constexpr int maxGridLines = 1000;

    juce::Font axisFont() { return juce::Font ("Consolas", 9.5f, juce::Font::plain); }

    // False for NaN as well, so a point with such a frequency is dropped.
    bool inRange (float v, float lo, float hi) noexcept { return v >= lo && v <= hi; }

    // Logarithmic sweep from lo to hi: point i of count, with exponent i / divisor.
    double logStep (double lo, double hi, int i, int divisor) noexcept
    {
        // Equal steps of i are equal ratios: from 20 to 20000 with divisor 3, the points are 20,
        // 200, 2000 and 20000.
        return lo * std::pow (hi / lo, static_cast<double> (i) / static_cast<double> (divisor));
    }

    // Calls visit (f) for each of count log-spaced frequencies from lo to hi (both included) that
    // lies in the range per-bin data is drawn in.
    template <typename Visit>
    void forEachDrawnFrequency (double lo, double hi, int count, Visit&& visit)
    {
        for (int i = 0; i < count; ++i)
        {
            // Dividing by count - 1 puts the last point exactly on hi.
            const double f = logStep (lo, hi, i, count - 1);
            // Frequencies outside the drawn range are dropped, not moved to its edge, so a view
            // that reaches beyond it gets fewer than count visits.
            if (! (f < lowestDrawnHz || f > highestDrawnHz))
                visit (f);
        }
    }

    // Index of the bin at position p (>= 0), clamped to [0, last].
    size_t binIndex (double p, size_t last) noexcept
    {
        // The limits are compared as doubles, because converting a value too large for size_t is
        // undefined. NaN fails the first test and gives bin 0. With last 1022, position 42.7 gives
        // 42 and position 5000 gives 1022.
        const double whole = std::floor (p);
        if (! (whole >= 0.0))
            return 0;
        if (whole >= static_cast<double> (last))
            return last;
        return static_cast<size_t> (whole);
    }

    // Points closer than this across are joined straight: a curve within two pixel columns looks
    // the same either way, and straight segments that narrow are drawn column by column.
    constexpr float straightBelowPx = 2.0f;

    // Needs at least one point, since it reads the first without a check; paint skips empty lists
    // before calling.
    juce::Path smoothLine (const std::vector<juce::Point<float>>& pts)
    {
        juce::Path p;
        p.startNewSubPath (pts.front());
        for (size_t i = 1; i < pts.size(); ++i)
        {
            const auto prev = pts[i - 1], cur = pts[i];
            if (std::abs (cur.x - prev.x) < straightBelowPx)
            {
                p.lineTo (cur);
                continue;
            }
            // Both control points sit halfway across, each at the height of its own end. The curve
            // is therefore level at every point and never rises above or falls below the two
            // points it joins.
            const float midX = (prev.x + cur.x) * 0.5f;
            p.cubicTo (midX, prev.y, midX, cur.y, cur.x, cur.y);
        }
        return p;
    }

    // Like smoothLine, this needs at least one point.
    juce::Path straightLine (const std::vector<juce::Point<float>>& pts)
    {
        juce::Path p;
        p.startNewSubPath (pts.front());
        for (size_t i = 1; i < pts.size(); ++i)
            p.lineTo (pts[i]);
        return p;
    }
}

SpectrumDisplay::SpectrumDisplay()
{
    setMouseCursor (juce::MouseCursor::CrosshairCursor);
    zoom.attachTo (*this, ChartZoom::XY);
    zoom.onZoomX = [this] (float k) { zoomX (k); };
    zoom.onZoomY = [this] (float k) { zoomY (k); };
}

SpectrumDisplay::~SpectrumDisplay()
{
    stopTimer();
    // Parents can outlive the display, and one that still had it as a listener would call into a
    // destroyed object.
    forgetParents();
}

//==================================================================================================
void SpectrumDisplay::setTrace (int slot, const std::vector<float>& freqs, const std::vector<float>& db,
                                juce::Colour colour, const juce::String& label, bool fill, bool alwaysLine)
{
    if (slot < 0 || slot >= numSlots)
        return;

    // The lengths of freqs and db are not compared here; drawing stops at the shorter one. Empty
    // freqs mean that the levels lie on evenly spaced bins, whose width follows from the sample
    // rate.
    auto& t = traces[static_cast<size_t> (slot)];
    t.freqs = freqs;
    t.db = db;
    t.colour = colour;
    t.label = label;
    t.fill = fill;
    t.alwaysLine = alwaysLine;
    t.active = true;
    dataArrived();
}

void SpectrumDisplay::setSpectrum (int slot, const std::vector<float>& db, juce::Colour colour,
                                   const juce::String& label, bool fill, bool alwaysLine)
{
    // A trace on the analyser's bins: no frequencies of its own. A slot out of range sets nothing.
    setTrace (slot, {}, db, colour, label, fill, alwaysLine);

    // Only spectra set through this method in slot 0 feed the held line; setTrace on the same slot
    // leaves it alone.
    if (slot == 0 && peakHold)
        updatePeakHold (db);
}

void SpectrumDisplay::clearTrace (int slot)
{
    if (slot < 0 || slot >= numSlots)
        return;

    // The held peaks stay even when slot 0 is cleared; resetPeakHold is what lowers them.
    auto& t = traces[static_cast<size_t> (slot)];
    t.db.clear();
    t.freqs.clear();
    t.active = false;
    dataArrived();
}

void SpectrumDisplay::clearAllTraces()
{
    for (int slot = 0; slot < numSlots; ++slot)
        clearTrace (slot);
}

void SpectrumDisplay::setOverlay (const std::vector<float>& freqs, const std::vector<float>& db)
{
    overlayFreqs = freqs;
    overlayDb = db;
    overlayOn = true;
    dataArrived();
}

void SpectrumDisplay::clearOverlay()
{
    overlayFreqs.clear();
    overlayDb.clear();
    overlayOn = false;
    dataArrived();
}

void SpectrumDisplay::setPeakHold (bool on)
{
    // peakDb is kept while off, so switching back on shows the held line again.
    peakHold = on;
    dataArrived();
}

void SpectrumDisplay::resetPeakHold()
{
    // The size is kept and each value drops to the level floor, so the next spectrum of the same
    // size raises the line from there.
    std::fill (peakDb.begin(), peakDb.end(), lowestDb);
    dataArrived();
}

void SpectrumDisplay::updatePeakHold (const std::vector<float>& db)
{
    // Another number of bins puts each index at another frequency, so the old peaks cannot be
    // carried over and holding starts afresh.
    if (peakDb.size() != db.size())
        peakDb.assign (db.size(), lowestDb);

    // jmax keeps the held value when the new one is NaN, so a bad frame cannot poison the line.
    for (size_t i = 0; i < db.size(); ++i)
        peakDb[i] = juce::jmax (peakDb[i], db[i]);
}

void SpectrumDisplay::setBarMode (bool on)
{
    barMode = on;
    repaint();
}

void SpectrumDisplay::setSampleRate (double hz)
{
    // The width of a bin depends on the rate, so traces without their own frequencies move along
    // the axis.
    sampleRate = hz;
    dataArrived();
}

void SpectrumDisplay::setBinCount (int n)
{
    binCount = n;
    repaint();
}

// Sets both the current view and the one a double click returns to. An empty, reversed or
// non-finite range is ignored. The range is taken as given, without the bounds that setLevelView
// puts on gestures, which apply from the next pan or zoom.
void SpectrumDisplay::setDbRange (float newMinDb, float newMaxDb)
{
    if (! std::isfinite (newMinDb) || ! std::isfinite (newMaxDb) || ! (newMaxDb > newMinDb))
        return;

    defaultMinDb = minDb = newMinDb;
    defaultMaxDb = maxDb = newMaxDb;
    // Zooming and panning may go up to 30 dB even when the set range ends lower: a top of 10 gives
    // a limit of 30, a top of 120 a limit of 120.
    maxDbLimit = juce::jmax (newMaxDb, 30.0f);
    repaint();
}

// Works like setDbRange for the other axis. The lower end must be above 0 Hz, which has no place
// on a logarithmic axis.
void SpectrumDisplay::setFreqRange (float newMinHz, float newMaxHz)
{
    if (! std::isfinite (newMinHz) || ! std::isfinite (newMaxHz) || ! (newMinHz > 0.0f) || ! (newMaxHz > newMinHz))
        return;

    defaultMinHz = minHz = newMinHz;
    defaultMaxHz = maxHz = newMaxHz;
    repaint();
}

//==================================================================================================
// Every pan and zoom ends here: each end is held at its own bound, and a range that the bounds
// squeezed below the narrowest view is widened again away from the bound it hit.
void SpectrumDisplay::setFrequencyView (double lo, double hi)
{
    // A wish that came out as NaN or infinite leaves the view as it is.
    if (! std::isfinite (lo) || ! std::isfinite (hi))
        return;

    lo = juce::jmax (lo, static_cast<double> (lowestHz));
    hi = juce::jmin (hi, static_cast<double> (highestHz));

    // The narrowest view is given in decades, which makes it a ratio between the ends: a span of
    // 0.3 would ask for hi to be about twice lo.
    const double minRatio = std::pow (10.0, static_cast<double> (minLog10HzSpan));
    // This also catches a wish lying wholly beyond a bound. Clamping then leaves lo above hi, and
    // the branch for that bound rebuilds a valid range from it.
    if (! (hi >= lo * minRatio))
    {
        if (lo <= static_cast<double> (lowestHz))
            hi = lo * minRatio;
        else if (hi >= static_cast<double> (highestHz))
            lo = hi / minRatio;
        else
        {
            // The geometric mean is the middle on a log axis, so widening about it does not shift
            // the view. If the smallest ratio were 4, a wish of 900 to 1600 would have centre 1200
            // and become 600 to 2400.
            const double centre = std::sqrt (lo * hi), half = std::sqrt (minRatio);
            lo = centre / half;
            hi = centre * half;
        }
    }

    minHz = static_cast<float> (lo);
    maxHz = static_cast<float> (hi);
}

// The counterpart of setFrequencyView on a linear scale, with differences in place of ratios. If
// the narrowest span were 10 dB, a wish of -42 to -38 away from the bounds would become -45 to
// -35.
void SpectrumDisplay::setLevelView (double lo, double hi)
{
    if (! std::isfinite (lo) || ! std::isfinite (hi))
        return;

    const double bottomBound = static_cast<double> (lowestDb), topBound = static_cast<double> (maxDbLimit);
    lo = juce::jmax (lo, bottomBound);
    hi = juce::jmin (hi, topBound);

    const double span = static_cast<double> (minDbSpan);
    if (! (hi - lo >= span))
    {
        if (lo <= bottomBound)
            hi = lo + span;
        else if (hi >= topBound)
            lo = hi - span;
        else
        {
            const double centre = (lo + hi) * 0.5;
            lo = centre - span * 0.5;
            hi = centre + span * 0.5;
        }
    }

    minDb = static_cast<float> (lo);
    maxDb = static_cast<float> (hi);
}

void SpectrumDisplay::zoomX (float factor)
{
    if (! std::isfinite (factor) || ! (factor > 0.0f))
        return;

    const auto axis = frequencyAxis();
    // Zooms about the axis's centre frequency, since a zoom control has no pointer position to
    // hold on to as the wheel does.
    const auto view = axis.zoomedAbout (axis.centreHz(), static_cast<double> (factor));
    setFrequencyView (view.minHz, view.maxHz);
    repaint();
}

void SpectrumDisplay::zoomY (float factor)
{
    if (! std::isfinite (factor) || ! (factor > 0.0f))
        return;

    const double lo = static_cast<double> (minDb), hi = static_cast<double> (maxDb);
    const double m = (lo + hi) / 2.0;
    // The factor scales half the span about the middle: -90 to -10 with factor 0.5 becomes -70 to
    // -30. A factor above 1 shows more.
    const double h = (hi - lo) / 2.0 * static_cast<double> (factor);
    setLevelView (m - h, m + h);
    repaint();
}

//==================================================================================================
void SpectrumDisplay::mouseDown (const juce::MouseEvent& e)
{
    // The whole view is saved at the press because mouseDrag works from it each time. Adding up
    // small moves would collect rounding, and a drag past a bound and back would not return to the
    // same view.
    dragStart = e.position;
    dragMinHz = minHz;
    dragMinDb = minDb;
    dragMaxHz = maxHz;
    dragMaxDb = maxDb;
}

void SpectrumDisplay::mouseDrag (const juce::MouseEvent& e)
{
    const auto plot = getPlotBounds();
    const double dx = static_cast<double> (e.position.x - dragStart.x);
    const double dy = static_cast<double> (e.position.y - dragStart.y);

    // With no plot there is no scale to pan by; that axis stays where it is.
    if (plot.getWidth() > 0)
    {
        const LogFrequencyAxis atDragStart { dragMinHz, dragMaxHz, plotLeft, static_cast<double> (plot.getWidth()) };
        const auto view = atDragStart.pannedBy (dx);
        setFrequencyView (view.minHz, view.maxHz);
    }

    if (plot.getHeight() > 0)
    {
        // Level per pixel times the distance moved. With 80 dB over 400 px, a drag of 50 px
        // downwards raises both ends by 10 dB, so the curve follows the pointer.
        const double r = (static_cast<double> (dragMaxDb) - static_cast<double> (dragMinDb)) / plot.getHeight() * dy;
        setLevelView (static_cast<double> (dragMinDb) + r, static_cast<double> (dragMaxDb) + r);
    }

    repaint();
}

void SpectrumDisplay::mouseDoubleClick (const juce::MouseEvent&)
{
    // The defaults are the ranges last given to setFreqRange and setDbRange; panning and zooming
    // never change them.
    minHz = defaultMinHz;
    maxHz = defaultMaxHz;
    minDb = defaultMinDb;
    maxDb = defaultMaxDb;
    repaint();
}

void SpectrumDisplay::mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel)
{
    const auto plot = getPlotBounds();
    const int px = static_cast<int> (e.position.x), py = static_cast<int> (e.position.y);

    // The wheel acts only over the plot. A plot without height or width contains no position, so
    // the division by the height below cannot meet a zero.
    if (! (px >= plot.getX() && px < plot.getRight() && py >= plot.getY() && py < plot.getBottom()))
        return;

    const bool zoomIn = wheel.deltaY > 0.0f;

    if (e.mods.isCtrlDown())
    {
        const double lo = static_cast<double> (minDb), hi = static_cast<double> (maxDb);
        // The level under the pointer, which stays in place while both ends move towards or away
        // from it. In a view of -100 to 0 with the pointer a quarter of the way up, c is -75;
        // zooming in gives -96.25 to -11.25, and -75 is still a quarter of the way up.
        const double c = lo + (plot.getBottom() - static_cast<double> (e.position.y)) / plot.getHeight() * (hi - lo);
        const double k = zoomIn ? 0.85 : 1.18;
        setLevelView (c - (c - lo) * k, c + (hi - c) * k);
    }
    else
    {
        const auto axis = frequencyAxis();
        // One step in and one step out cancel, as 0.8 * 1.25 = 1. The level steps above nearly do,
        // at 0.85 * 1.18 = 1.003.
        const auto view = axis.zoomedAbout (axis.frequencyAt (static_cast<double> (e.position.x)), zoomIn ? 0.8 : 1.25);
        setFrequencyView (view.minHz, view.maxHz);
    }

    repaint();
}

void SpectrumDisplay::resized()
{
    // The zoom controls are placed from the plot's bounds, which depend on the component's size.
    zoom.layout (getPlotBounds());
}

void SpectrumDisplay::timerCallback()
{
    // One repaint per wake: whatever arrives later wakes the timer again.
    stopTimer();

    if (! dataChanged)
        return;

    dataChanged = false;
    repaint();
}

//==================================================================================================
bool SpectrumDisplay::isOnView() const noexcept
{
    // isVisible reports a component's own flag only, so a chart inside a hidden screen still calls
    // itself visible. Every parent has to be asked too.
    for (const auto* c = static_cast<const juce::Component*> (this); c != nullptr; c = c->getParentComponent())
        if (! c->isVisible())
            return false;

    return true;
}

void SpectrumDisplay::dataArrived()
{
    // While the chart is hidden only this mark is left, and followVisibility starts the timer when
    // the chart comes back. While the timer runs, further data joins the repaint already due.
    dataChanged = true;

    if (! isTimerRunning() && isOnView())
        startTimer (frameMs);
}

void SpectrumDisplay::followVisibility()
{
    // Stopping the timer leaves dataChanged set, so what arrived before or during hiding is
    // painted one frame after the chart is shown again.
    if (! isOnView())
        stopTimer();
    else if (dataChanged && ! isTimerRunning())
        startTimer (frameMs);
}

void SpectrumDisplay::visibilityChanged()
{
    followVisibility();
}

void SpectrumDisplay::parentHierarchyChanged()
{
    // A screen hides its chart by hiding itself (or the shell hides the screen), which tells only
    // the hidden component: the display listens to every parent up to its top level.
    forgetParents();
    // The old chain is released before the new one is recorded; otherwise former parents would go
    // on reporting to the display.
    watchParents();
    followVisibility();
}

void SpectrumDisplay::watchParents()
{
    for (auto* p = getParentComponent(); p != nullptr; p = p->getParentComponent())
    {
        p->addComponentListener (this);
        // The parents are remembered because the old chain can no longer be walked from here once
        // the hierarchy has changed.
        watchedParents.emplace_back (p);
    }
}

void SpectrumDisplay::forgetParents()
{
    for (auto& p : watchedParents)
        if (p != nullptr)
            p->removeComponentListener (this);

    watchedParents.clear();
}

void SpectrumDisplay::componentVisibilityChanged (juce::Component&)
{
    followVisibility();
}

void SpectrumDisplay::componentBeingDeleted (juce::Component& c)
{
    // Only the listener is removed here; the entry itself stays in watchedParents until the next
    // forgetParents.
    c.removeComponentListener (this);
}

//==================================================================================================
const SpectrumDisplay::Trace* SpectrumDisplay::getTrace (int slot) const noexcept
{
    // Null stands for a slot out of range only. A cleared slot still returns its trace, so callers
    // check active and the data themselves.
    if (slot < 0 || slot >= numSlots)
        return nullptr;
    return &traces[static_cast<size_t> (slot)];
}

juce::Rectangle<int> SpectrumDisplay::getPlotBounds() const noexcept
{
    // The subtracted amounts cover the margins on both sides, where the labels and units stand: a
    // component of 704 x 348 leaves a plot of 600 x 300. A component smaller than its margins gets
    // an empty plot, never a negative size.
    return { plotLeft, plotTop, juce::jmax (0, getWidth() - 104), juce::jmax (0, getHeight() - 48) };
}

// The builders ask this before mapping anything: equal ends would divide by zero, and a minimum of
// 0 Hz has no logarithm.
bool SpectrumDisplay::viewIsUsable() const noexcept
{
    return std::isfinite (minHz) && std::isfinite (maxHz) && minHz > 0.0f && maxHz > minHz
        && std::isfinite (minDb) && std::isfinite (maxDb) && maxDb > minDb;
}

LogFrequencyAxis SpectrumDisplay::frequencyAxis() const noexcept
{
    return { minHz, maxHz, plotLeft, static_cast<double> (getPlotBounds().getWidth()) };
}

float SpectrumDisplay::xForFrequency (float hz) const noexcept
{
    return static_cast<float> (frequencyAxis().xFor (static_cast<double> (hz)));
}

float SpectrumDisplay::yForLevel (float db) const noexcept
{
    const auto plot = getPlotBounds();
    const double span = static_cast<double> (maxDb) - static_cast<double> (minDb);

    // A plot with no height maps every level onto its one line; the formula would give NaN for
    // an infinite level there (0 * inf).
    if (! (span > 0.0) || plot.getHeight() <= 0)
        return static_cast<float> (plot.getBottom());

    // Pixels grow downwards, so the height is taken off the bottom. In a 300 px plot showing -100
    // to 0 dB, a level of -25 lies 225 px above the bottom. Levels outside the view land outside
    // the plot and are limited by the callers that need it.
    return static_cast<float> (plot.getBottom() - plot.getHeight() * (static_cast<double> (db) - static_cast<double> (minDb)) / span);
}

float SpectrumDisplay::clampLevel (float db) const noexcept
{
    return juce::jlimit (lowestDb, maxDbLimit, db);
}

float SpectrumDisplay::clampY (float y) const noexcept
{
    // A curve that leaves the level range runs along the edge of the chart and does not hand
    // far-off coordinates to the path.
    return juce::jlimit (8.0f, static_cast<float> (getPlotBounds().getBottom() + 2), y);
}

void SpectrumDisplay::addLinePoint (std::vector<juce::Point<float>>& pts, float x, float level) const
{
    // A NaN level is a gap; an infinite one is drawn at the level bound, so that no infinity
    // reaches the mapping (inf - inf, 0 * inf) and every point handed to a Path is finite.
    if (std::isnan (level))
        return;

    const float y = clampY (yForLevel (clampLevel (level)));
    if (std::isfinite (x) && std::isfinite (y))
        pts.emplace_back (x, y);
}

double SpectrumDisplay::binWidthFor (size_t values) const noexcept
{
    if (values == 0)
        return 0.0;
    // The values are spread evenly from 0 Hz up to half the sample rate: 1024 values at 48000 Hz
    // are 48000 / 2048 = 23.4375 Hz apart. A result of 0 tells the callers that there is no usable
    // scale, for example before a valid rate is set.
    const double w = sampleRate / (2.0 * static_cast<double> (values));
    return std::isfinite (w) && w > 0.0 ? w : 0.0;
}

std::vector<float> SpectrumDisplay::levelGridValues() const
{
    std::vector<float> values;
    if (! viewIsUsable())
        return values;

    // The first multiple of 10 at or above the lower end: -87 gives -80, followed by -70, -60 and
    // so on up to maxDb.
    const float first = std::ceil (minDb / 10.0f) * 10.0f;
    for (int i = 0; i < maxGridLines; ++i)
    {
        // Each value is computed from the first one, not added to the previous one, so rounding
        // does not build up.
        const float d = first + 10.0f * static_cast<float> (i);
        if (! (d <= maxDb))
            break;
        values.push_back (d);
    }
    return values;
}

std::vector<float> SpectrumDisplay::labelledFrequenciesInView() const
{
    return frequencyAxis().within (labelledHz);
}

std::vector<float> SpectrumDisplay::minorFrequenciesInView() const
{
    return frequencyAxis().within (minorHz);
}

juce::String SpectrumDisplay::levelLabel (float db)
{
    // The cast drops any fraction, which changes nothing for the grid's multiples of 10.
    return juce::String (static_cast<int> (db)) + " dB";
}

juce::Rectangle<float> SpectrumDisplay::levelUnitBox() const noexcept
{
    return { 0.0f, static_cast<float> (plotTop), 48.0f, 14.0f };
}

std::vector<SpectrumDisplay::LevelText> SpectrumDisplay::levelTexts() const
{
    const auto levels = levelGridValues();
    std::vector<float> positions;
    // Cut to whole pixels just as paint cuts the grid lines, so each label is centred on the line
    // it names.
    for (auto d : levels)
        positions.push_back (static_cast<float> (static_cast<int> (yForLevel (d))));

    // The unit's row is kept clear: a label beside it would print its own "dB" over the unit's.
    const auto unit = levelUnitBox();
    const auto plot = getPlotBounds();
    std::vector<LevelText> texts;
    // Thinning can drop labels, so each one kept carries the index of its level. Its box is 14 px
    // high and starts 7 px above the centre.
    for (const auto& label : ChartViewport::thinnedLabels (positions, 14.0f, 2.0f, static_cast<float> (plot.getY()),
                                                           static_cast<float> (plot.getBottom()), { { unit.getY(), unit.getBottom() } }))
        texts.push_back ({ levelLabel (levels[label.index]), { 0.0f, label.centre - 7.0f, 48.0f, 14.0f } });
    return texts;
}

bool SpectrumDisplay::drawsAsBars (int slot) const noexcept
{
    const auto* t = getTrace (slot);
    // A trace marked alwaysLine remains a curve when the display is switched to bars.
    return t != nullptr && barMode && ! t->alwaysLine;
}

//==================================================================================================
std::vector<juce::Point<float>> SpectrumDisplay::linePoints (int slot) const
{
    std::vector<juce::Point<float>> pts;
    const auto* t = getTrace (slot);
    if (t == nullptr || ! t->active || t->db.empty() || ! viewIsUsable())
        return pts;

    auto add = [&] (float x, float level) { addLinePoint (pts, x, level); };

    if (! t->freqs.empty())
    {
        // A trace with its own frequencies is drawn at exactly those points, without resampling.
        // The shorter list sets the count, so neither is read past its end.
        const size_t n = juce::jmin (t->db.size(), t->freqs.size());
        for (size_t i = 0; i < n; ++i)
            if (inRange (t->freqs[i], minHz, maxHz))
                add (xForFrequency (t->freqs[i]), t->db[i]);
        return pts;
    }

    const size_t n = t->db.size();
    const double bw = binWidthFor (n);
    // Blending needs two neighbouring bins, so a single value gives no line.
    if (n < 2 || bw <= 0.0)
        return pts;

    // Infinite levels are taken to the level bounds first, so the blend between two bins stays
    // finite; finite levels are blended as they are and clamped afterwards.
    auto finiteLevel = [this] (float v) { return std::isinf (v) ? clampLevel (v) : v; };

    const double lo = static_cast<double> (minHz), hi = static_cast<double> (maxHz);
    pts.reserve (static_cast<size_t> (linePointCount));
    forEachDrawnFrequency (lo, hi, linePointCount, [&] (double f)
    {
        const double p = f / bw;
        // Limited to n - 2 so that index + 1 is still a bin. With bins 23.4375 Hz apart, 1000 Hz
        // is position 42.67, which mixes one third of bin 42 with two thirds of bin 43.
        const size_t index = binIndex (p, n - 2);
        const double frac = p - std::floor (p);
        const double a = static_cast<double> (finiteLevel (t->db[index]));
        const double b = static_cast<double> (finiteLevel (t->db[index + 1]));
        // NaN in either bin makes the blend NaN, and addLinePoint then leaves the point out.
        add (xForFrequency (static_cast<float> (f)), static_cast<float> ((1.0 - frac) * a + frac * b));
    });
    return pts;
}

std::vector<juce::Rectangle<float>> SpectrumDisplay::barRects (int slot) const
{
    std::vector<juce::Rectangle<float>> bars;
    const auto* t = getTrace (slot);
    if (t == nullptr || ! t->active || t->db.empty() || ! viewIsUsable())
        return bars;

    const auto plot = getPlotBounds();
    const float bottom = static_cast<float> (plot.getBottom());
    const float left = static_cast<float> (plot.getX()), right = static_cast<float> (plot.getRight());

    auto add = [&] (float x0, float x1, float level)
    {
        if (std::isnan (level) || ! std::isfinite (x0) || ! std::isfinite (x1))
            return;
        // Limited to the plot, so a level above the view fills the full height, and one at or
        // below its lower end has no height and gives no bar.
        const float top = juce::jlimit (static_cast<float> (plot.getY()), bottom, yForLevel (clampLevel (level)));
        const float height = bottom - top;
        if (! (height > 0.0f))
            return;
        // One pixel is taken off as a gap to the next bar, so edges at 10 and 20 give a width of
        // 9. Bars too narrow for that stay 1 px wide and remain visible.
        bars.emplace_back (x0, top, juce::jmax (x1 - x0 - 1.0f, 1.0f), height);
    };

    if (t->freqs.empty())
    {
        const size_t n = t->db.size();
        const double bw = binWidthFor (n);
        if (bw <= 0.0)
            return bars;

        const double lo = static_cast<double> (minHz), hi = static_cast<double> (maxHz);
        for (int i = 0; i < barCount; ++i)
        {
            // Dividing by barCount makes each band end where the next begins. A view of 20 to
            // 20000 Hz gives 60 bands, each about 1.122 times as high at its end as at its start.
            const double bandLo = logStep (lo, hi, i, barCount);
            const double bandHi = logStep (lo, hi, i + 1, barCount);
            const double fc = std::sqrt (bandLo * bandHi);
            if (fc < lowestDrawnHz || fc > highestDrawnHz)
                continue;

            // A bar shows the one bin at or just below its centre frequency, not a mean or maximum
            // over the band. At low frequencies, where bands are narrower than bins, neighbouring
            // bars can show the same bin.
            const float level = t->db[binIndex (fc / bw, n - 1)];
            add (xForFrequency (static_cast<float> (bandLo)), xForFrequency (static_cast<float> (bandHi)), level);
        }
        return bars;
    }

    const size_t n = juce::jmin (t->db.size(), t->freqs.size());
    const auto& f = t->freqs;
    auto ln = [] (float v) { return std::log (static_cast<double> (v)); };

    for (size_t i = 0; i < n; ++i)
    {
        if (! inRange (f[i], minHz, maxHz))
            continue;

        // Each bar reaches halfway (on the log axis) to its neighbours; the outer bars mirror
        // their inner half. A neighbour at or below 0 Hz has no log position: that side of the
        // bar then stops at its own frequency.
        double edgeLo = static_cast<double> (f[i]), edgeHi = edgeLo;
        if (n > 1)
        {
            // Averaging logarithms gives the geometric mean. For 100, 200 and 400 Hz the middle
            // bar runs from 141.4 to 282.8 Hz. A single point skips this and gets the 1 px minimum
            // width at its own frequency.
            edgeLo = i > 0 ? std::exp ((ln (f[i - 1]) + ln (f[i])) / 2.0) : std::exp (2.0 * ln (f[0]) - ln (f[1]));
            edgeHi = i + 1 < n ? std::exp ((ln (f[i]) + ln (f[i + 1])) / 2.0) : std::exp (2.0 * ln (f[n - 1]) - ln (f[n - 2]));
        }
        if (! (std::isfinite (edgeLo) && edgeLo > 0.0))
            edgeLo = static_cast<double> (f[i]);
        if (! (std::isfinite (edgeHi) && edgeHi > 0.0))
            edgeHi = static_cast<double> (f[i]);

        // A bar near the end of the view can reach past it, so its edges are held to the plot and
        // do not spill into the margins.
        const float x0 = juce::jlimit (left, right, xForFrequency (static_cast<float> (edgeLo)));
        const float x1 = juce::jlimit (left, right, xForFrequency (static_cast<float> (edgeHi)));
        add (x0, x1, t->db[i]);
    }
    return bars;
}

std::vector<juce::Point<float>> SpectrumDisplay::overlayPoints() const
{
    return overlayPoints (0.0f);
}

std::vector<juce::Point<float>> SpectrumDisplay::overlayPoints (float offsetDb) const
{
    std::vector<juce::Point<float>> pts;
    if (! overlayOn || overlayFreqs.empty() || ! viewIsUsable())
        return pts;

    const size_t n = juce::jmin (overlayFreqs.size(), overlayDb.size());
    for (size_t i = 0; i < n; ++i)
    {
        // The offset is added before the level is clamped, so a shifted curve obeys the same
        // limits as the curve itself.
        if (inRange (overlayFreqs[i], minHz, maxHz))
            addLinePoint (pts, xForFrequency (overlayFreqs[i]), overlayDb[i] + offsetDb);
    }
    return pts;
}

std::vector<juce::Point<float>> SpectrumDisplay::peakHoldPoints() const
{
    std::vector<juce::Point<float>> pts;
    const size_t n = peakDb.size();
    // The spacing comes from the number of held values, so the line fits the spectrum that last
    // updated it.
    const double bw = binWidthFor (n);
    if (! peakHold || n < 2 || bw <= 0.0 || ! viewIsUsable())
        return pts;

    const double lo = static_cast<double> (minHz), hi = static_cast<double> (maxHz);
    pts.reserve (static_cast<size_t> (peakPointCount));
    forEachDrawnFrequency (lo, hi, peakPointCount, [&] (double f)
    {
        // Each point takes the held value of a single bin without blending.
        addLinePoint (pts, xForFrequency (static_cast<float> (f)), peakDb[binIndex (f / bw, n - 2)]);
    });
    return pts;
}

//==================================================================================================
void SpectrumDisplay::paint (juce::Graphics& g)
{
    const auto plot = getPlotBounds();
    const int bottom = plot.getBottom(), right = plot.getRight();

    g.fillAll (Palette::background);
    g.setColour (Palette::plotBackground);
    g.fillRect (plot);

    g.setFont (axisFont());

    for (auto d : levelGridValues())
    {
        const int y = static_cast<int> (yForLevel (d));
        // The 0 dB line is drawn more opaque than the rest, so it stands out as the reference.
        g.setColour (juce::Colour (d == 0.0f ? 0x30ffffffu : 0x18ffffffu));
        if (plot.getWidth() != 0)
            g.fillRect (plotLeft, y, plot.getWidth(), 1);
    }

    // On a low chart only every other level line (or fewer) keeps its label.
    g.setColour (Palette::hintText);
    for (const auto& label : levelTexts())
        g.drawText (label.text, label.box, juce::Justification::centredRight, false);

    for (auto f : labelledFrequenciesInView())
    {
        if (plot.getHeight() != 0)
        {
            g.setColour (juce::Colour (0x20ffffffu));
            g.fillRect (static_cast<int> (xForFrequency (f)), plotTop, 1, plot.getHeight());
        }
    }

    // The frequency labels inside the plot's width (the unit "Hz" stands in the margin right of it).
    const auto font = axisFont();
    g.setColour (Palette::hintText);
    // The axis decides which labels fit and where, using the widths measured here; 2 px are added
    // to each text so that it is not cut off in its box.
    for (const auto& label : frequencyAxis().placeLabels (labelledFrequenciesInView(),
                                                          [&font] (const juce::String& t) { return static_cast<double> (font.getStringWidthFloat (t)) + 2.0; }))
        g.drawText (label.text, juce::Rectangle<float> (static_cast<float> (label.x), static_cast<float> (bottom + 4), static_cast<float> (label.width), 16.0f),
                    juce::Justification::centred, false);

    if (plot.getHeight() != 0)
    {
        g.setColour (juce::Colour (0x0dffffffu));
        for (auto f : minorFrequenciesInView())
            g.fillRect (static_cast<int> (xForFrequency (f)), plotTop, 1, plot.getHeight());
    }

    if (overlayToleranceDb > 0.0f)
    {
        const auto upper = overlayPoints (overlayToleranceDb);
        const auto lower = overlayPoints (-overlayToleranceDb);
        // The band needs both edges point for point. If the two lists differ in length, it is left
        // out.
        if (! upper.empty() && upper.size() == lower.size())
        {
            juce::Path band;
            band.startNewSubPath (upper.front());
            for (const auto& p : upper)
                band.lineTo (p);
            // The lower edge is followed backwards, so the outline goes round the band and does
            // not cross itself.
            for (auto it = lower.rbegin(); it != lower.rend(); ++it)
                band.lineTo (*it);
            band.closeSubPath();
            g.setColour (Palette::target.withAlpha (0.12f));
            g.fillPath (band);
        }
    }

    if (const auto pts = overlayPoints(); ! pts.empty())
    {
        // Dashes of 6 px with gaps of 4 px. The result is already the outline of the dashes, which
        // is why it is filled below and not stroked.
        const float dashes[] = { 6.0f, 4.0f };
        juce::Path dashed;
        juce::PathStrokeType (2.0f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded)
            .createDashedStroke (dashed, straightLine (pts), dashes, 2);
        g.setColour (Palette::target.withAlpha (0.9f));
        g.fillPath (dashed);
    }

    if (const auto pts = peakHoldPoints(); ! pts.empty())
    {
        PixelColumns::strokeByColumns (g, straightLine (pts), juce::PathStrokeType (1.2f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded),
                                       Palette::bad.withAlpha (0.8f));
    }

    // Slot 0 is painted last so the live spectrum lies on top of references and comparisons.
    for (int slot = numSlots - 1; slot >= 0; --slot)
    {
        const auto& t = traces[static_cast<size_t> (slot)];
        if (! t.active || t.db.empty())
            continue;

        if (drawsAsBars (slot))
        {
            for (const auto& bar : barRects (slot))
            {
                g.setColour (t.colour.withAlpha (0.55f));
                g.fillRect (bar);
                g.setColour (t.colour);
                g.drawRect (bar, 1.0f);
            }
            continue;
        }

        const auto pts = linePoints (slot);
        if (pts.empty())
            continue;

        if (t.fill)
        {
            // The area starts and ends on the plot's bottom edge, below the first and last points,
            // so the fill reaches no further sideways than the curve.
            juce::Path area;
            area.startNewSubPath (pts.front().x, static_cast<float> (bottom));
            for (const auto& p : pts)
                area.lineTo (p);
            area.lineTo (pts.back().x, static_cast<float> (bottom));
            area.closeSubPath();
            g.setColour (t.colour.withAlpha (static_cast<juce::uint8> (46)));
            g.fillPath (area);
        }

        // A measured curve is ragged from point to point, and its points lie less than two pixels
        // apart: drawn column by column, not as an outline whose edges the renderer sorts row by row.
        PixelColumns::strokeByColumns (g, smoothLine (pts), juce::PathStrokeType (t.thickness, juce::PathStrokeType::curved, juce::PathStrokeType::rounded),
                                       t.colour, straightBelowPx);
    }

    // The frame is drawn after the traces so that fills and curves do not cover it.
    g.setColour (Palette::outlineSoft);
    g.drawRect (plot, 1);

    g.setColour (Palette::hintText);
    g.setFont (juce::Font ("Consolas", "Regular", 9.5f));
    g.drawText ("dB", levelUnitBox(), juce::Justification::centredRight);
    g.drawText ("Hz", right + 4, bottom + 4, 24, 14, juce::Justification::centredLeft);
}
