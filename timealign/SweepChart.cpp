#include "timealign/SweepChart.h"

#include "core/LevelText.h"
#include "core/ParallelTasks.h"
#include "core/Utf8.h"
#include "shell/LogFrequencyAxis.h"
#include "shell/Palette.h"
#include "shell/PixelColumns.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <mutex>

namespace
{
    const juce::Colour gridLine { 0x12ffffff };
    const juce::Colour brightGridLine { 0x30ffffff };

    constexpr float traceThickness = 1.8f;

    // Horizontal distance in pixels below which neighbouring points are joined by a straight line.
    constexpr float denseSpacing = 2.0f;

    // Neighbouring phase values further apart than this are a wrap, not a slope.
    constexpr float phaseWrapDegrees = 160.0f;

    // The frequency grid of both frequency modes.
    const std::vector<float> gridFrequencies { 20.0f, 31.5f, 63.0f, 125.0f, 250.0f, 500.0f, 1000.0f,
                                               2000.0f, 4000.0f, 8000.0f, 16000.0f, 20000.0f };

    juce::String frequencyLabel (float hz)
    {
        const int whole = static_cast<int> (hz);
        return whole >= 1000 ? juce::String (whole / 1000) + "K" : juce::String (whole);
    }

    bool isLogAxis (SweepChart::Mode m) noexcept
    {
        return m != SweepChart::Impulse;
    }

    // The four limits of one mode's y axis: minimum span, lowest yMin, highest yMin, highest yMax.
    struct YLimits
    {
        float minSpan, lowest, highestMin, highest;
    };

    YLimits yLimits (SweepChart::Mode m) noexcept
    {
        switch (m)
        {
            case SweepChart::Frequency: return { 5.0f, -100.0f, 35.0f, 40.0f };
            case SweepChart::Phase:     return { 20.0f, -220.0f, 180.0f, 220.0f };
            case SweepChart::Impulse:   break;
        }
        return { 0.2f, -2.0f, 1.8f, 2.0f };
    }

    float horizontalStep (SweepChart::Mode m) noexcept
    {
        switch (m)
        {
            case SweepChart::Frequency: return 10.0f;
            case SweepChart::Phase:     return 45.0f;
            case SweepChart::Impulse:   break;
        }
        return 0.5f;
    }

    juce::Font tickFont()
    {
        // Readable at a glance: the monospaced face at 8 px drew 6 px digits.
        return juce::Font (10.0f);
    }
}

struct SweepChart::Retired
{
    void add (std::vector<float>&& points)
    {
        if (points.capacity() == 0)
            return;

        const std::lock_guard<std::mutex> hold (lock);
        waiting.push_back (std::move (points));
    }

    bool holdsAny()
    {
        const std::lock_guard<std::mutex> hold (lock);
        return ! waiting.empty();
    }

    // On the worker only.
    void drop()
    {
        std::vector<std::vector<float>> going;
        {
            const std::lock_guard<std::mutex> hold (lock);
            going.swap (waiting);
        }
        // Freed here, outside the lock.
    }

private:
    std::mutex lock;
    std::vector<std::vector<float>> waiting;
};

SweepChart::SweepChart()
    : retired (std::make_shared<Retired>())
{
    zoom.attachTo (*this, ChartZoom::XY);
    zoom.onZoomX = [this] (float factor) { zoomX (factor); };
    zoom.onZoomY = [this] (float factor) { zoomY (factor); };
}

//==================================================================================================
void SweepChart::setMode (Mode newMode)
{
    mode = newMode;
    resetRange();
    prepareAtOnceOrLater();
    repaint();
}

void SweepChart::resetRange()
{
    const auto v = defaultView (mode);
    xMin = v.xMin;
    xMax = v.xMax;
    yMin = v.yMin;
    yMax = v.yMax;
}

void SweepChart::setView (View v) noexcept
{
    xMin = v.xMin;
    xMax = v.xMax;
    yMin = v.yMin;
    yMax = v.yMax;
}

void SweepChart::setTrace (const juce::String& id, Trace trace)
{
    auto& stored = traces[id];
    retire (stored);
    stored = std::move (trace);
    auto& summary = summaries[id];
    summary.prepared = false;
    summary.version = ++lastVersion;
    summary.forgetView();
    prepareAtOnceOrLater();
    repaint();
}

bool SweepChart::isReady (const juce::String& id) const
{
    const auto s = summaries.find (id);
    return s != summaries.end() && madeForMode (s->second);
}

void SweepChart::prepareAtOnceOrLater()
{
    std::vector<Points> later;

    for (auto& [id, summary] : summaries)
    {
        if (madeForMode (summary))
            continue;

        const auto& t = traces[id];
        const size_t n = std::min (t.xs.size(), t.ys.size());
        if (preparedSincePaint + n <= preparedAtOnce)
        {
            prepare (mode, t.xs.data(), t.ys.data(), n, summary);
            preparedSincePaint += n;
        }
        else
        {
            later.push_back ({ id, summary.version, t.xs.data(), t.ys.data(), n });
        }
    }

    if (later.empty())
    {
        worker.cancel();
        releaseRetired();
        return;
    }

    // The job reads only the points, which stay where they are until it has ended (retire), and
    // makes each trace's data into a summary of its own.
    worker.submit ([this, m = mode, later = std::move (later), bin = retired] (const std::atomic<bool>& cancelled)
    {
        bin->drop();
        std::vector<std::pair<Points, Summary>> made;
        made.reserve (later.size());
        for (const auto& p : later)
        {
            if (cancelled.load())
                return AnalysisWorker::Landing();
            made.emplace_back (p, Summary());
            prepare (m, p.xs, p.ys, p.n, made.back().second);
        }

        return AnalysisWorker::Landing ([this, m, made = std::move (made)]() mutable { land (m, made); });
    });
    releaseRetired();
}

void SweepChart::land (Mode m, std::vector<std::pair<Points, Summary>>& made)
{
    for (auto& [points, summary] : made)
    {
        const auto s = summaries.find (points.id);
        if (m != mode || s == summaries.end() || s->second.version != points.version || madeForMode (s->second))
            continue;

        summary.version = points.version;
        s->second = std::move (summary);
    }

    releaseRetired();
    repaint();
}

void SweepChart::retire (Trace& t)
{
    retired->add (std::move (t.xs));
    retired->add (std::move (t.ys));
}

void SweepChart::releaseRetired()
{
    // A job waiting or landing frees them when it starts, or the next one does; a job cancelled but
    // still running read them until it ends, and runs before this one.
    if (worker.isBusy() || ! retired->holdsAny())
        return;

    worker.submit ([bin = retired] (const std::atomic<bool>&)
                   {
                       bin->drop();
                       return AnalysisWorker::Landing ([] {});
                   });
}

void SweepChart::setTraceVisible (const juce::String& id, bool visible)
{
    const auto it = traces.find (id);

    if (it == traces.end())
        return;

    it->second.visible = visible;
    if (const auto s = summaries.find (id); s != summaries.end())
        s->second.forgetView();
    repaint();
}

void SweepChart::clearTraces()
{
    for (auto& [id, t] : traces)
        retire (t);

    traces.clear();
    summaries.clear();
    worker.cancel();
    releaseRetired();
    repaint();
}

void SweepChart::showTimeSpan (float firstMs, float lastMs)
{
    const auto v = timeSpanShown (mode, getView(), firstMs, lastMs);

    if (v == getView())
        return;

    setView (v);
    repaint();
}

bool SweepChart::plotIsEmpty() const noexcept
{
    return plotArea().isEmpty();
}

void SweepChart::zoomX (float factor)
{
    // Every mouse and button action divides by the plot's size or happens on a chart that cannot
    // be seen; on an empty plot none of them moves the view.
    if (plotIsEmpty())
        return;

    setView (zoomedX (mode, getView(), factor));
    repaint();
}

void SweepChart::zoomY (float factor)
{
    if (plotIsEmpty())
        return;

    setView (zoomedY (mode, getView(), factor));
    repaint();
}

float SweepChart::xToPixel (float x, juce::Rectangle<float> plot) const noexcept
{
    return xToPixel (mode, getView(), x, plot);
}

//==================================================================================================
juce::Rectangle<int> SweepChart::plotArea (int width, int height) noexcept
{
    return { plotLeft, plotTop, std::max (0, width - 48), std::max (0, height - 22) };
}

SweepChart::View SweepChart::defaultView (Mode m) noexcept
{
    switch (m)
    {
        case Frequency: return { 20.0f, 20000.0f, -40.0f, 20.0f };
        case Phase:     return { 20.0f, 20000.0f, -180.0f, 180.0f };
        case Impulse:   break;
    }
    return { -5.0f, 80.0f, -1.2f, 1.2f };
}

SweepChart::View SweepChart::clamped (Mode m, View v) noexcept
{
    if (isLogAxis (m))
    {
        v.xMax = std::max (v.xMax, 1.05f * v.xMin);
        v.xMin = juce::jlimit (10.0f, 24000.0f, v.xMin);
        v.xMax = 1.05f * v.xMin > v.xMax ? 1.05f * v.xMin : std::min (v.xMax, 25000.0f);
    }
    else
    {
        if (v.xMax - v.xMin < 2.0f)
            v.xMax = v.xMin + 2.0f;
        v.xMin = juce::jlimit (-2000.0f, 9000.0f, v.xMin);
        v.xMax = v.xMin + 2.0f > v.xMax ? v.xMin + 2.0f : std::min (v.xMax, 10000.0f);
    }

    const auto y = yLimits (m);

    if (v.yMax - v.yMin < y.minSpan)
        v.yMax = v.yMin + y.minSpan;
    v.yMin = juce::jlimit (y.lowest, y.highestMin, v.yMin);
    v.yMax = v.yMin + y.minSpan > v.yMax ? v.yMin + y.minSpan : std::min (v.yMax, y.highest);

    // The zero line stays in view.
    if (v.yMin > 0.0f)
    {
        v.yMax -= v.yMin;
        v.yMin = 0.0f;
    }
    else if (v.yMax < 0.0f)
    {
        v.yMin -= v.yMax;
        v.yMax = 0.0f;
    }

    return v;
}

SweepChart::View SweepChart::zoomedX (Mode m, View v, float factor) noexcept
{
    if (isLogAxis (m))
    {
        const float g = std::sqrt (v.xMin * v.xMax);
        v.xMin = std::max (g / std::pow (g / v.xMin, factor), 10.0f);
        v.xMax = std::min (g * std::pow (v.xMax / g, factor), 25000.0f);
    }
    else
    {
        const float c = (v.xMin + v.xMax) / 2.0f;
        const float half = (v.xMax - v.xMin) * factor / 2.0f;
        v.xMin = c - half;
        v.xMax = c + half;
    }

    return clamped (m, v);
}

SweepChart::View SweepChart::zoomedY (Mode m, View v, float factor) noexcept
{
    const float c = (v.yMin + v.yMax) / 2.0f;
    const float half = (v.yMax - v.yMin) * factor / 2.0f;
    v.yMin = c - half;
    v.yMax = c + half;
    return clamped (m, v);
}

SweepChart::View SweepChart::timeSpanShown (Mode m, View v, float firstMs, float lastMs) noexcept
{
    if (m != Impulse || ! std::isfinite (firstMs) || ! std::isfinite (lastMs) || (firstMs >= v.xMin && lastMs <= v.xMax))
        return v;

    // Half the default view's 85 ms around the span, so a single arrival lands as the default does.
    const float centre = (firstMs + lastMs) / 2.0f;
    const float half = std::max ((lastMs - firstMs) / 2.0f + 42.5f, 42.5f);
    v.xMin = centre - half;
    v.xMax = centre + half;
    return clamped (m, v);
}

SweepChart::View SweepChart::dragged (Mode m, View v, float dx, float dy, float plotWidth, float plotHeight) noexcept
{
    if (! (plotWidth > 0.0f && plotHeight > 0.0f))
        return v;

    // The curves follow the pointer: dragging right shows what lay to the left.
    if (isLogAxis (m))
    {
        const float r = std::pow (v.xMax / v.xMin, -dx / plotWidth);
        const float lo = v.xMin * r, hi = v.xMax * r;
        v.xMax = std::min (hi, 25000.0f);
        v.xMin = std::max (lo, 10.0f);
    }
    else
    {
        const float shift = (v.xMax - v.xMin) / plotWidth * dx;
        v.xMin -= shift;
        v.xMax -= shift;
    }

    const float shift = (v.yMax - v.yMin) / plotHeight * dy;
    v.yMin += shift;
    v.yMax += shift;
    return clamped (m, v);
}

SweepChart::View SweepChart::wheeled (Mode m, View v, int eventX, float deltaY, float plotWidth) noexcept
{
    if (! (plotWidth > 0.0f))
        return v;

    const float factor = deltaY > 0.0f ? 0.82f : 1.22f;
    const float a = static_cast<float> (eventX - plotLeft) / plotWidth;

    if (isLogAxis (m))
    {
        const float g = v.xMin * std::pow (v.xMax / v.xMin, a);
        const float lo = std::max (g / std::pow (g / v.xMin, factor), 10.0f);
        const float hi = std::min (g * std::pow (v.xMax / g, factor), 25000.0f);
        v.xMin = lo;
        v.xMax = hi;
    }
    else
    {
        const float s = v.xMax - v.xMin;
        v.xMin = v.xMin + s * a - s * factor * a;
        v.xMax = v.xMin + s * factor;
    }

    return clamped (m, v);
}

float SweepChart::xToPixel (Mode m, View v, float x, juce::Rectangle<float> plot) noexcept
{
    if (isLogAxis (m))
    {
        const LogFrequencyAxis axis { static_cast<double> (v.xMin), static_cast<double> (v.xMax),
                                      static_cast<double> (plot.getX()), static_cast<double> (plot.getWidth()) };
        return static_cast<float> (axis.xFor (static_cast<double> (x)));
    }

    return plot.getX() + plot.getWidth() * (x - v.xMin) / (v.xMax - v.xMin);
}

std::vector<SweepChart::GridLine> SweepChart::verticalGrid (Mode m, View v, juce::Rectangle<int> plot)
{
    std::vector<GridLine> lines;
    const auto area = plot.toFloat();

    if (isLogAxis (m))
    {
        const LogFrequencyAxis axis { static_cast<double> (v.xMin), static_cast<double> (v.xMax), 0.0, 0.0 };

        for (const float f : axis.within (gridFrequencies))
            lines.push_back ({ f, static_cast<int> (xToPixel (m, v, f, area)), f == 1000.0f, frequencyLabel (f) });

        return lines;
    }

    const float span = v.xMax - v.xMin;
    const float step = span > 60.0f ? 20.0f : (span > 30.0f ? 10.0f : 5.0f);

    // Counted from the first tick rather than summed, so a long range does not drift off the step.
    const float first = std::ceil (v.xMin / step) * step;

    for (int k = 0;; ++k)
    {
        const float t = first + static_cast<float> (k) * step;

        if (! (t <= v.xMax))
            break;

        lines.push_back ({ t, static_cast<int> (xToPixel (m, v, t, area)), std::abs (t) < 0.01f,
                           LevelText::fixed (static_cast<double> (t), 0, LevelText::NegativeZero::keepMinus) });
    }

    return lines;
}

std::vector<SweepChart::GridLine> SweepChart::horizontalGrid (Mode m, View v, juce::Rectangle<int> plot)
{
    std::vector<GridLine> lines;
    const auto area = plot.toFloat();
    const float step = horizontalStep (m);
    const int decimals = m == Frequency ? 0 : 1;

    // The lines start at the bottom of the view, not at a multiple of the step: they move with a
    // pan, and the bottom one always carries the lowest value shown.
    for (int k = 0;; ++k)
    {
        const float value = v.yMin + static_cast<float> (k) * step;

        if (! (value <= v.yMax + 0.001f))
            break;

        const float row = yToPixel (v, value, area);

        if (row < 3.0f || row > static_cast<float> (plot.getHeight()) + 5.0f)
            continue;

        lines.push_back ({ value, static_cast<int> (row), std::abs (value) < 0.001f,
                           LevelText::fixed (static_cast<double> (value), decimals, LevelText::NegativeZero::keepMinus) });
    }

    return lines;
}

const std::vector<double>& SweepChart::columnEdges (Mode m, View v, int width, Scratch& scratch)
{
    if (scratch.edgesMode != m || scratch.edgesView != v || scratch.edgesWidth != width)
    {
        PixelColumns::edges (width, [&] (int c)
        {
            if (isLogAxis (m))
                return LogFrequencyAxis { static_cast<double> (v.xMin), static_cast<double> (v.xMax), 0.0,
                                          static_cast<double> (width) }.frequencyAt (static_cast<double> (c));

            return static_cast<double> (v.xMin) + static_cast<double> (v.xMax - v.xMin) * c / width;
        }, scratch.edges);
        scratch.edgesMode = m;
        scratch.edgesView = v;
        scratch.edgesWidth = width;
    }

    return scratch.edges;
}

template <typename Line, typename Bar>
void SweepChart::forEachStroke (Mode m, View v, const Trace& t, juce::Rectangle<int> plot, const PixelColumns::Blocks* blocks,
                                const std::vector<std::pair<size_t, size_t>>* runs,
                                const std::vector<PixelColumns::RunExtremes>* extremes,
                                const PixelColumns::RunGroups* groups, const std::vector<double>& edges, Scratch& scratch,
                                Line&& line, Bar&& bar)
{
    const size_t n = std::min (t.xs.size(), t.ys.size());

    if (! t.visible || n < 2)
        return;

    const auto area = plot.toFloat();
    const float top = 2.0f, bottom = static_cast<float> (plot.getHeight()) + 6.0f;

    // A long curve is drawn by pixel column (its first, lowest, highest and last point in each) and
    // only as far as the view reaches: a sweep's hundreds of thousands of bins would otherwise each
    // become a curve segment, most of them on the same pixels or off the plot.
    auto& kept = scratch.kept;
    auto& keptColumns = scratch.keptColumns;
    auto& points = scratch.points;

    // Room for a line across the whole plot at the four points a column keeps (and its ends beyond
    // the view), so that a first paint does not grow them step by step.
    const auto room = 4 * edges.size() + 8;
    kept.reserve (room);
    keptColumns.reserve (room);
    points.reserve (room);
    scratch.placed.reserve (room);
    long columnHint = 0;

    // xToPixel, with the logarithms of the view's ends taken once rather than for every point: the
    // same arithmetic as LogFrequencyAxis::xFor, so the same pixels, at a third of the logarithms.
    const double lo = std::log10 (static_cast<double> (v.xMin)), hi = std::log10 (static_cast<double> (v.xMax));
    const bool quickLog = isLogAxis (m) && v.xMin > 0.0f && hi > lo;
    const auto left = static_cast<double> (area.getX()), width = static_cast<double> (area.getWidth());
    const auto pixelX = [&] (size_t i)
    {
        if (! quickLog || ! (t.xs[i] > 0.0f))
            return xToPixel (m, v, t.xs[i], area);

        return static_cast<float> (left + width * ((std::log10 (static_cast<double> (t.xs[i])) - lo) / (hi - lo)));
    };

    // Where a line's ends lie closer to a column's edge than this (relatively), the rounding of the
    // pixel arithmetic might place them in the neighbouring column: far more than that rounding.
    constexpr double clearOfEdges = 1.0e-5;
    const long columns = static_cast<long> (edges.size()) - 1;
    const auto firstColumn = static_cast<long> (area.getX());

    const auto addStroke = [&] (size_t begin, size_t end, const PixelColumns::RunExtremes* runExtremes)
    {
        kept.clear();
        keptColumns.clear();
        if (blocks != nullptr && runExtremes != nullptr)
            PixelColumns::thin (t.xs.data(), t.ys.data(), begin, end, edges, kept, *blocks, *runExtremes, &columnHint, &keptColumns);
        else if (blocks != nullptr)
            PixelColumns::thin (t.xs.data(), t.ys.data(), begin, end, edges, kept, *blocks);
        else
            PixelColumns::thin (t.xs.data(), t.ys.data(), begin, end, edges, kept);

        // A rising run's points lie left to right: when its first and last share a pixel column,
        // all of them do, and every segment is a straight one inside it. Such a line (a phase curve
        // near its wraps has tens of thousands) is only the rows it spans there.
        const bool rising = runExtremes != nullptr && runExtremes->rising;
        float firstX = 0.0f, lastX = 0.0f;
        const bool endsPlaced = rising && kept.size() > 1;
        if (endsPlaced)
        {
            firstX = pixelX (kept.front());
            lastX = pixelX (kept.back());
            const auto column = static_cast<long> (std::floor (firstX));
            if (column == static_cast<long> (std::floor (lastX)))
            {
                float high = bottom, low = top;
                for (const auto i : kept)
                {
                    const float py = juce::jlimit (top, bottom, yToPixel (v, t.ys[i], area));
                    high = std::min (high, py);
                    low = std::max (low, py);
                }
                bar (column, high, low);
                return;
            }
        }

        // The kept points of one column of a rising line, in order of x: x rises through them, and
        // the pixel arithmetic with it (a logarithm's rounding is far finer than the step from one
        // float to the next), so where the column's first and last point lie in one pixel column,
        // the points between them do too, and both segments of each stay inside it, where the
        // column stroke keeps only their rows. They stand at the first one's place, a logarithm
        // each saved: each column's lowest and highest point, half of all.
        const bool byColumn = rising && keptColumns.size() == kept.size();
        auto& placed = scratch.placed;
        placed.resize (kept.size());
        for (size_t k = 0; k < kept.size();)
        {
            size_t e = k + 1;
            while (byColumn && e < kept.size() && keptColumns[e] == keptColumns[k])
                ++e;

            placed[k] = endsPlaced && k == 0 ? firstX : pixelX (kept[k]);
            if (e - k >= 2)
                placed[e - 1] = endsPlaced && e == kept.size() ? lastX : pixelX (kept[e - 1]);

            const bool oneColumn = e - k >= 3 && std::floor (placed[k]) == std::floor (placed[e - 1]);
            for (size_t j = k + 1; j + 1 < e; ++j)
                placed[j] = oneColumn ? placed[k] : pixelX (kept[j]);
            k = e;
        }

        points.clear();
        float qx = 0.0f;

        for (size_t k = 0; k < kept.size(); ++k)
        {
            const float px = placed[k];
            const float py = juce::jlimit (top, bottom, yToPixel (v, t.ys[kept[k]], area));

            // Points closer than denseSpacing are pixel column neighbours, joined straight: a curve
            // between them would only cost the renderer its flattening. The others get horizontal
            // tangents at the samples: a smooth curve that never overshoots a sample.
            points.push_back ({ { px, py }, k > 0 && std::abs (px - qx) < denseSpacing });
            qx = px;
        }

        if (points.size() > 1)
            line (points);
    };

    // Not `runs != nullptr ? *runs : runsOf (...)`: that conditional is a copy of the runs, tens of
    // thousands of them for a phase curve, made again at every view.
    std::vector<std::pair<size_t, size_t>> ownRuns;
    if (runs == nullptr)
        ownRuns = runsOf (m, t);
    const auto& lines = runs != nullptr ? *runs : ownRuns;
    const bool withExtremes = runs != nullptr && extremes != nullptr && extremes->size() == lines.size();

    // A line inside one column of a log axis becomes its bar without a logarithm: its column is
    // found among the edges, and where its ends lie clear of the column's edges (by far more than
    // the rounding of the pixel arithmetic) its pixel column is that column. Lines near an edge
    // take the way of every other line, which places them as before.
    const bool byColumns = withExtremes && quickLog && edges.size() > 1;
    const bool byGroups = byColumns && groups != nullptr && groups->covers (lines.size());
    long hint = 0;
    const auto columnClearlyHolding = [&] (float first, float last)
    {
        const auto a = static_cast<double> (first), b = static_cast<double> (last);
        if (! (a >= edges.front() && b < edges.back()))
            return -1L;

        const auto e = [&edges] (long c) { return edges[static_cast<size_t> (c)]; };
        if (! (e (hint) <= a && a < e (hint + 1)))
        {
            if (hint + 2 <= columns && e (hint + 1) <= a && a < e (hint + 2))
                ++hint;
            else
                hint = std::upper_bound (edges.begin(), edges.end(), a) - edges.begin() - 1;
        }

        return a >= e (hint) * (1.0 + clearOfEdges) && b <= e (hint + 1) * (1.0 - clearOfEdges) ? hint : -1L;
    };
    const auto rowOf = [&] (float y) { return juce::jlimit (top, bottom, yToPixel (v, y, area)); };

    // A rising line that begins two pixel columns or more right of the plot stays out there, as do
    // its bars (which the stroke does not keep) and its stroke: a phase curve wraps thousands of
    // times between the view's right edge and the Nyquist frequency.
    const double farRight = byColumns ? LogFrequencyAxis { static_cast<double> (v.xMin), static_cast<double> (v.xMax), 0.0,
                                                           static_cast<double> (plot.getWidth()) }.frequencyAt (static_cast<double> (plot.getWidth() + 2))
                                            * (1.0 + clearOfEdges)
                                      : 0.0;

    for (size_t r = 0; r < lines.size();)
    {
        if (byColumns && (*extremes)[r].rising && static_cast<double> (t.xs[lines[r].first]) >= farRight)
        {
            ++r;
            continue;
        }

        if (byGroups && r % PixelColumns::RunGroups::size == 0)
        {
            const auto& g = groups->groups[r / PixelColumns::RunGroups::size];
            const long column = g.xLast >= g.xFirst ? columnClearlyHolding (g.xFirst, g.xLast) : -1L;
            if (column >= 0)
            {
                for (size_t k = g.firstSpan; k < g.firstSpan + g.spans; ++k)
                    bar (firstColumn + column, rowOf (groups->spans[k].high), rowOf (groups->spans[k].low));
                r += PixelColumns::RunGroups::size;
                continue;
            }
        }

        const auto [begin, end] = lines[r];
        const auto* e = withExtremes ? &(*extremes)[r] : nullptr;
        if (end - begin < 2)
        {
            ++r;   // a lone point between wraps or gaps has nothing to draw
            continue;
        }

        if (byGroups && e->rising)
        {
            const auto& run = groups->perRun[r];
            const long column = columnClearlyHolding (run.xFirst, run.xLast);
            if (column >= 0)
            {
                bar (firstColumn + column, rowOf (run.span.high), rowOf (run.span.low));
                ++r;
                continue;
            }
        }
        else if (byColumns && e->rising)
        {
            const long column = columnClearlyHolding (t.xs[begin], t.xs[end - 1]);
            if (column >= 0)
            {
                bar (firstColumn + column, rowOf (t.ys[e->highest]), rowOf (t.ys[e->lowest]));
                ++r;
                continue;
            }
        }

        addStroke (begin, end, e);
        ++r;
    }
}

std::vector<std::pair<size_t, size_t>> SweepChart::runsOf (Mode m, const Trace& t)
{
    return runsOf (m, t.xs.data(), t.ys.data(), std::min (t.xs.size(), t.ys.size()));
}

std::vector<std::pair<size_t, size_t>> SweepChart::runsOf (Mode m, const float* xs, const float* ys, size_t n)
{
    std::vector<std::pair<size_t, size_t>> runs;

    // Runs of points that join: a value that is no number (or a frequency not above 0 Hz) leaves a
    // gap, and so does a phase wrap.
    size_t runStart = 0;
    bool inRun = false;

    const bool positiveX = isLogAxis (m);
    constexpr float largest = std::numeric_limits<float>::max();

    for (size_t i = 0; i < n; ++i)
    {
        // An infinite level (the log of a silent bin) lies beyond the edge like any other; only a
        // value that is no number at all has no place, and leaves a gap. Written as comparisons that
        // a NaN fails: this runs over every point of every curve when its data arrives.
        const bool placed = (positiveX ? xs[i] > 0.0f : xs[i] >= -largest) && xs[i] <= largest && ys[i] == ys[i];

        if (! placed)
        {
            if (inRun)
                runs.emplace_back (runStart, i);
            inRun = false;
            continue;
        }

        if (! inRun)
        {
            runStart = i;
            inRun = true;
        }
        else if (m == Phase && std::abs (ys[i] - ys[i - 1]) > phaseWrapDegrees)
        {
            runs.emplace_back (runStart, i);
            runStart = i;
        }
    }

    if (inRun)
        runs.emplace_back (runStart, n);

    return runs;
}

std::vector<juce::Path> SweepChart::traceStrokes (Mode m, View v, const Trace& t, juce::Rectangle<int> plot)
{
    std::vector<juce::Path> strokes;
    Scratch scratch;
    const auto& edges = columnEdges (m, v, plot.getWidth(), scratch);

    forEachStroke (m, v, t, plot, nullptr, nullptr, nullptr, nullptr, edges, scratch, [&strokes] (const std::vector<StrokePoint>& points)
    {
        juce::Path path;
        path.preallocateSpace (static_cast<int> (7 * points.size() + 3));
        path.startNewSubPath (points.front().at);

        for (size_t k = 1; k < points.size(); ++k)
        {
            const auto q = points[k - 1].at, p = points[k].at;

            if (points[k].straight)
                path.lineTo (p);
            else
                path.cubicTo ((q.x + p.x) / 2.0f, q.y, (q.x + p.x) / 2.0f, p.y, p.x, p.y);
        }

        strokes.push_back (std::move (path));
    }, [] (long, float, float) {});

    return strokes;
}

void SweepChart::prepare (Mode m, const float* xs, const float* ys, size_t n, Summary& s)
{
    s.stroke = PixelColumns::ColumnStroke (traceThickness, denseSpacing);
    s.runs = runsOf (m, xs, ys, n);
    s.blocks = PixelColumns::Blocks (xs, ys, n);
    s.extremes.clear();
    s.extremes.reserve (s.runs.size());
    for (const auto& [begin, end] : s.runs)
        s.extremes.push_back (PixelColumns::runExtremes (xs, ys, begin, end));
    s.groups = PixelColumns::RunGroups (xs, ys, s.runs, s.extremes);
    s.prepared = true;
    s.preparedMode = m;
    s.forgetView();
}

void SweepChart::summarise (Mode m, View v, const Trace& t, juce::Rectangle<int> plot, Summary& s, const std::vector<double>& edges)
{
    s.mode = m;
    s.view = v;
    s.plot = plot;
    s.lines = 0;

    // The stroke keeps its storage: a phase curve's tens of thousands of bars would otherwise be
    // allocated afresh at every view.
    s.stroke.clear();
    // Its bars reach a column and a half beyond their own at most; the plot clips the rest.
    s.stroke.keepColumns (static_cast<long> (plot.getX()) - 2, static_cast<long> (plot.getRight()) + 1);

    // The same lines as traceStrokes, fed straight to the column stroke: a phase curve near its wraps
    // breaks into thousands of short lines, and a path of its own for each costs more than drawing.
    forEachStroke (m, v, t, plot, &s.blocks, &s.runs, &s.extremes, &s.groups, edges, s.scratch, [&s] (const std::vector<StrokePoint>& points)
    {
        auto& stroke = s.stroke;
        stroke.moveTo (points.front().at);

        for (size_t k = 1; k < points.size(); ++k)
        {
            const auto q = points[k - 1].at, p = points[k].at;

            if (points[k].straight)
                stroke.lineTo (p);
            else
                stroke.cubicTo ({ (q.x + p.x) / 2.0f, q.y }, { (q.x + p.x) / 2.0f, p.y }, p);
        }

        stroke.endLine();
        ++s.lines;
    }, [&s] (long column, float top, float bottom)
    {
        s.stroke.barLine (column, top, bottom);
        ++s.lines;
    });

    s.stroke.mergeColumns();
}

juce::Rectangle<int> SweepChart::labelBox (Mode m, View v, const Trace& t, juce::Rectangle<int> plot)
{
    const size_t n = std::min (t.xs.size(), t.ys.size());

    if (t.name.isEmpty() || ! t.visible || n < 2)
        return {};

    juce::ignoreUnused (m);
    const float y = yToPixel (v, t.ys[n / 2], plot.toFloat());

    if (std::isnan (y))
        return {};

    // At the height of the curve's middle sample, but always where it can be read: the middle
    // sample of a magnitude curve lies at a quarter of the sample rate, far below the view for a
    // woofer, and its name would otherwise be clipped away with the curve. The bound keeps the row
    // defined.
    const int row = static_cast<int> (juce::jlimit (-1.0e6f, 1.0e6f, y));
    return juce::Rectangle<int> (plot.getWidth() - 38, row - labelHeight / 2, 80, labelHeight).constrainedWithin (labelArea (plot));
}

juce::Rectangle<int> SweepChart::labelArea (juce::Rectangle<int> plot) noexcept
{
    const auto area = plot.withTrimmedTop (titleBottom - plotTop).withTrimmedBottom (ChartZoom::buttonHeight + 2);
    return area.getHeight() >= labelHeight ? area : plot;
}

std::vector<juce::Rectangle<int>> SweepChart::separatedLabels (std::vector<juce::Rectangle<int>> boxes, juce::Rectangle<int> plot)
{
    // Curves of one kind end near each other (every impulse response near 0 at its middle sample,
    // every woofer below the magnitude view), and names drawn over each other cannot be read.
    const auto area = labelArea (plot);
    std::vector<juce::Rectangle<int>> placed;

    const auto isFree = [&] (juce::Rectangle<int> box)
    {
        return area.contains (box) && std::none_of (placed.begin(), placed.end(), [box] (auto p) { return p.intersects (box); });
    };

    for (auto& box : boxes)
    {
        if (box.isEmpty())
            continue;

        for (int step = 0; step <= 2 * area.getHeight() / labelHeight; ++step)
        {
            const int shift = (step + 1) / 2 * labelHeight * (step % 2 == 1 ? 1 : -1);

            if (isFree (box.translated (0, shift)))
            {
                box = box.translated (0, shift);
                break;
            }
        }

        placed.push_back (box);
    }

    return boxes;
}

juce::String SweepChart::title (Mode m)
{
    switch (m)
    {
        case Frequency: return u8 ("주파수");
        case Phase:     return u8 ("위상");
        case Impulse:   break;
    }
    return u8 ("임펄스");
}

juce::String SweepChart::hintText()
{
    return u8 ("휠: 확대  끌기: 이동  더블클릭: 초기화");
}

//==================================================================================================
void SweepChart::mouseDown (const juce::MouseEvent& e)
{
    dragging = true;
    dragStart = e.position;
    atPress = getView();
}

void SweepChart::mouseDrag (const juce::MouseEvent& e)
{
    if (! dragging || plotIsEmpty())
        return;

    const auto plot = plotArea();
    setView (dragged (mode, atPress, e.position.x - dragStart.x, e.position.y - dragStart.y,
                      static_cast<float> (plot.getWidth()), static_cast<float> (plot.getHeight())));
    repaint();
}

void SweepChart::mouseUp (const juce::MouseEvent&)
{
    dragging = false;
}

void SweepChart::mouseDoubleClick (const juce::MouseEvent&)
{
    resetRange();
    repaint();
}

void SweepChart::mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel)
{
    if (plotIsEmpty())
        return;

    setView (wheeled (mode, getView(), e.x, wheel.deltaY, static_cast<float> (plotArea().getWidth())));
    repaint();
}

void SweepChart::resized()
{
    zoom.layout (plotArea());
}

void SweepChart::paint (juce::Graphics& g)
{
    const auto plot = plotArea();
    const auto v = getView();
    const int w = plot.getWidth(), h = plot.getHeight();

    {
        // The card around the plot only: the plot's own fill covers the rest, and a chart that
        // repaints at every step of a zoom would set its pixels twice.
        const juce::Graphics::ScopedSaveState around (g);
        g.excludeClipRegion (plot);
        g.fillAll (Palette::cardFill);
    }
    g.setColour (Palette::plotBackground);
    g.fillRect (plot);

    g.setFont (tickFont());

    for (const auto& line : verticalGrid (mode, v, plot))
    {
        if (h > 0)
        {
            g.setColour (line.bright ? brightGridLine : gridLine);
            g.fillRect (line.pixel, plotTop, 1, h);
        }

        // Kept inside the chart: the labels at the plot's ends would otherwise lose their edge.
        g.setColour (Palette::hintText);
        const int labelX = juce::jlimit (0, std::max (0, getWidth() - 28), line.pixel - 14);
        g.drawText (line.label, labelX, h + 6, 28, 14, juce::Justification::centred);
    }

    for (const auto& line : horizontalGrid (mode, v, plot))
    {
        g.setColour (line.bright ? brightGridLine : gridLine);
        g.fillRect (plotLeft, line.pixel, w, 1);
        g.setColour (Palette::hintText);
        g.drawText (line.label, 0, line.pixel - 7, 42, 14, juce::Justification::centredRight);
    }

    g.setColour (Palette::outline);
    g.drawRect (plot, 1);

    g.setFont (juce::Font (10.0f));
    g.setColour (Palette::labelText.withAlpha (static_cast<juce::uint8> (0xb2)));
    g.drawText (title (mode), w - 36, titleBottom - 12, 78, 12, juce::Justification::centredRight);

    juce::Graphics::ScopedSaveState clip (g);
    g.reduceClipRegion (plot);

    const juce::PathStrokeType strokeType (traceThickness, juce::PathStrokeType::curved, juce::PathStrokeType::rounded);
    std::vector<const Trace*> named;
    std::vector<juce::Rectangle<int>> boxes;

    // A new frame: the curves made at once before it are drawn, and the next ones may be made at once.
    preparedSincePaint = 0;

    // The curves are worked out again only when the curve, the view or the plot has changed since
    // the last paint: a repaint for anything else (a label, a neighbour) just draws. During a drag
    // or a turn of the wheel every curve is, each on its own: side by side.
    std::vector<std::pair<const Trace*, Summary*>> stale;
    for (const auto& [id, trace] : traces)
    {
        auto& summary = summaries[id];
        if (madeForMode (summary) && (summary.mode != mode || summary.view != v || summary.plot != plot))
            stale.emplace_back (&trace, &summary);
    }

    if (! stale.empty())
    {
        const auto& edges = columnEdges (mode, v, plot.getWidth(), scratch);
        ParallelTasks::run (stale.size(), [&] (size_t i) { summarise (mode, v, *stale[i].first, plot, *stale[i].second, edges); });
    }

    for (const auto& [id, trace] : traces)
    {
        // A curve whose data the worker is still making is left out, with its name, until it lands.
        auto& summary = summaries[id];
        if (! madeForMode (summary))
            continue;

        if (summary.lines == 0)
            continue;

        summary.stroke.draw (g, strokeType, juce::Colour (trace.colour));

        named.push_back (&trace);
        boxes.push_back (labelBox (mode, v, trace, plot));
    }

    // The names over every curve, each on a patch of the plot's background: a name sits where the
    // curves end, often on one of them, and a line through 9 px text makes it unreadable.
    const juce::Font labelFont (9.0f);
    g.setFont (labelFont);
    boxes = separatedLabels (std::move (boxes), plot);

    for (size_t i = 0; i < named.size(); ++i)
    {
        const auto box = boxes[i];

        if (box.isEmpty())
            continue;

        const float textWidth = std::min (labelFont.getStringWidthFloat (named[i]->name), static_cast<float> (box.getWidth()));
        g.setColour (Palette::plotBackground.withAlpha (0.85f));
        g.fillRoundedRectangle (box.toFloat().withWidth (textWidth).expanded (2.0f, -1.0f), 2.0f);
        g.setColour (juce::Colour (named[i]->colour).withAlpha (static_cast<juce::uint8> (0xe6)));
        g.drawText (named[i]->name, box, juce::Justification::centredLeft);
    }

    g.setFont (juce::Font (7.5f));
    g.setColour (Palette::hintText.withAlpha (static_cast<juce::uint8> (0x4c)));
    g.drawText (hintText(), 92, 7, 240, 11, juce::Justification::centredLeft);
}
