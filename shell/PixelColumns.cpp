#include "shell/PixelColumns.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>

namespace
{
    // The points of one run that fall in one column (or off the view on one side).
    struct Bucket
    {
        long column = 0;
        std::size_t first = 0, last = 0, lowest = 0, highest = 0;
    };

    class Thinner
    {
    public:
        Thinner (const float* x, const float* y, const std::vector<double>& e, std::vector<std::size_t>& out,
                 const PixelColumns::Blocks* b)
            : xs (x), ys (y), edges (e), columns (e.size() < 2 ? 0L : static_cast<long> (e.size()) - 1), kept (out), blocks (b)
        {
        }

        // A rising run whose ends lie in one column (or off the view on one side) is one bucket:
        // kept as run() would keep it, from its extremes. False where run() must pass over it.
        bool runInOneColumn (std::size_t begin, std::size_t end, const PixelColumns::RunExtremes& extremes, long& hint)
        {
            if (begin >= end || ! extremes.rising)
                return false;

            const long column = columnOf (xs[begin], hint);
            hint = columnOf (xs[end - 1], column);
            if (hint != column)
                return false;

            start = kept.size();
            flush ({ column, begin, end - 1, extremes.lowest, extremes.highest }, true, true);
            return true;
        }

        void run (std::size_t begin, std::size_t end)
        {
            if (begin >= end)
                return;

            start = kept.size();
            Bucket b = startAt (begin, columnOf (xs[begin], 0));
            bool bucketIsFirst = true;

            for (std::size_t i = begin + 1; i < end; ++i)
            {
                // The common case, a rising curve with many points per column, in a tight loop:
                // the points until the column's right edge.
                if (! offView (b.column))
                {
                    const double lo = edges[static_cast<std::size_t> (b.column)];
                    const double hi = edges[static_cast<std::size_t> (b.column) + 1];
                    float low = ys[b.lowest], high = ys[b.highest];

                    for (; i < end; ++i)
                    {
                        // A whole block inside the column and the run: its extremes in one step.
                        // Strict comparisons, as below, keep the first index of an extreme.
                        if (blocks != nullptr && i % PixelColumns::Blocks::size == 0 && i + PixelColumns::Blocks::size <= end
                            && i / PixelColumns::Blocks::size < blocks->blocks.size())
                        {
                            const auto& k = blocks->blocks[i / PixelColumns::Blocks::size];
                            if (static_cast<double> (k.xLow) >= lo && static_cast<double> (k.xHigh) < hi)
                            {
                                if (k.yLow < low)
                                {
                                    low = k.yLow;
                                    b.lowest = k.lowest;
                                }
                                if (k.yHigh > high)
                                {
                                    high = k.yHigh;
                                    b.highest = k.highest;
                                }
                                i += PixelColumns::Blocks::size - 1;
                                b.last = i;
                                continue;
                            }
                        }

                        // An eighth of a block inside the column and the run, x rising through it.
                        if (blocks != nullptr && i % PixelColumns::Blocks::fineSize == 0 && i + PixelColumns::Blocks::fineSize <= end
                            && i / PixelColumns::Blocks::fineSize < blocks->fine.size())
                        {
                            const auto& k = blocks->fine[i / PixelColumns::Blocks::fineSize];
                            if (k.rising && static_cast<double> (xs[i]) >= lo
                                && static_cast<double> (xs[i + PixelColumns::Blocks::fineSize - 1]) < hi)
                            {
                                if (ys[i + k.lowest] < low)
                                {
                                    low = ys[i + k.lowest];
                                    b.lowest = i + k.lowest;
                                }
                                if (ys[i + k.highest] > high)
                                {
                                    high = ys[i + k.highest];
                                    b.highest = i + k.highest;
                                }
                                i += PixelColumns::Blocks::fineSize - 1;
                                b.last = i;
                                continue;
                            }
                        }

                        const auto x = static_cast<double> (xs[i]);
                        if (! (x >= lo && x < hi))
                            break;

                        const float y = ys[i];
                        if (y < low)
                        {
                            low = y;
                            b.lowest = i;
                        }
                        if (y > high)
                        {
                            high = y;
                            b.highest = i;
                        }
                        b.last = i;
                    }

                    if (i == end)
                        break;
                }
                else if (blocks != nullptr && columns > 0)
                {
                    // Off the view a bucket keeps only its first and last point: whole blocks on the
                    // same side pass in one step. A zoomed view leaves most of a long sweep there.
                    const std::size_t size = PixelColumns::Blocks::size;
                    while (i % size == 0 && i + size <= end && i / size < blocks->blocks.size())
                    {
                        const auto& k = blocks->blocks[i / size];
                        const bool sameSide = k.xHigh >= k.xLow
                                           && (b.column < 0 ? static_cast<double> (k.xHigh) < edges.front()
                                                            : static_cast<double> (k.xLow) >= edges.back());
                        if (! sameSide)
                            break;
                        i += size;
                        b.last = i - 1;
                    }

                    if (i == end)
                        break;
                }

                const long c = columnOf (xs[i], b.column);

                if (c == b.column)
                {
                    b.last = i;
                    if (ys[i] < ys[b.lowest])
                        b.lowest = i;
                    if (ys[i] > ys[b.highest])
                        b.highest = i;
                    continue;
                }

                flush (b, bucketIsFirst, false);
                bucketIsFirst = false;
                b = startAt (i, c);
                fetchAhead (i, c);
            }

            flush (b, bucketIsFirst, true);
        }

    private:
        const float* xs;
        const float* ys;
        const std::vector<double>& edges;
        const long columns;
        std::vector<std::size_t>& kept;
        const PixelColumns::Blocks* blocks;

    public:
        std::vector<long>* keptColumns = nullptr;   // where given, each kept point's bucket column

    private:
        std::size_t start = 0;   // where this run's indices begin in kept
        std::size_t ahead = 0;   // the block fetchAhead last looked at

        // Asks for the points around the edge a few columns ahead while this column is worked out.
        // A long sweep's curves are megabytes each, far more than the caches hold, and each column
        // reads them only near its edges (the blocks stand for the rest): fetched when they are
        // needed, every column would wait for memory several times.
        void fetchAhead (std::size_t i, long column)
        {
            constexpr long columnsAhead = 3;
            if (blocks == nullptr || column < 0 || column + columnsAhead >= columns)
                return;

            constexpr std::size_t size = PixelColumns::Blocks::size;
            const auto& all = blocks->blocks;
            const double edge = edges[static_cast<std::size_t> (column + columnsAhead)];
            ahead = std::max (ahead, i / size);
            // Past the blocks wholly left of that edge (and only for rising x: a block with a NaN has
            // xHigh < xLow, and stops the walk, as does any block at or beyond the edge).
            while (ahead + 1 < all.size() && all[ahead].xLow <= all[ahead].xHigh && static_cast<double> (all[ahead].xHigh) < edge)
                ++ahead;

            const auto first = ahead * size;
            if (first + size > blocks->points)
                return;
            constexpr std::size_t perLine = 64 / sizeof (float);
            for (std::size_t k = 0; k < size; k += perLine)
            {
                __builtin_prefetch (xs + first + k);
                __builtin_prefetch (ys + first + k);
            }
            __builtin_prefetch (blocks->fine.data() + first / PixelColumns::Blocks::fineSize);
        }

        static Bucket startAt (std::size_t i, long column) { return { column, i, i, i, i }; }

        bool offView (long column) const noexcept { return column < 0 || column >= columns; }

        // -1 left of the view, `columns` at or right of its right edge (NaN too), else the column. A
        // rising curve moves on by at most a column or two between points; the search is for the rest.
        long columnOf (float xf, long hint) const noexcept
        {
            if (columns == 0)
                return 0;

            const auto x = static_cast<double> (xf);
            if (x < edges.front())
                return -1;
            if (! (x < edges.back()))
                return columns;

            const auto e = [this] (long c) { return edges[static_cast<std::size_t> (c)]; };
            if (hint >= 0 && hint < columns && e (hint) <= x)
            {
                if (x < e (hint + 1))
                    return hint;
                if (hint + 1 < columns && x < e (hint + 2))
                    return hint + 1;
            }

            return std::upper_bound (edges.begin(), edges.end(), x) - edges.begin() - 1;
        }

        // Buckets follow each other in index order and each one's points are sorted: a repeat can only
        // be the index kept last.
        void keep (std::size_t i, long column)
        {
            if (kept.size() == start || kept.back() != i)
            {
                kept.push_back (i);
                if (keptColumns != nullptr)
                    keptColumns->push_back (column);
            }
        }

        // isFirstBucket: the bucket begins the run; atEnd: it ends it.
        void flush (const Bucket& b, bool isFirstBucket, bool atEnd)
        {
            if (! offView (b.column))
            {
                std::array<std::size_t, 4> points { b.first, b.lowest, b.highest, b.last };
                std::sort (points.begin(), points.end());
                for (const auto i : points)
                    keep (i, b.column);
                return;
            }

            // Off the view only the points next to the visible line matter: the first after it, the
            // last before it. A line that is all off the view keeps its two ends.
            const bool wholeRun = isFirstBucket && atEnd;
            if (! isFirstBucket || wholeRun)
                keep (b.first, b.column);
            if (! atEnd || wholeRun)
                keep (b.last, b.column);
        }
    };
}

void PixelColumns::thin (const float* xs, const float* ys, std::size_t begin, std::size_t end,
                         const std::vector<double>& edges, std::vector<std::size_t>& kept)
{
    Thinner thinner (xs, ys, edges, kept, nullptr);
    thinner.run (begin, end);
}

void PixelColumns::thin (const float* xs, const float* ys, std::size_t begin, std::size_t end,
                         const std::vector<double>& edges, std::vector<std::size_t>& kept, const Blocks& blocks)
{
    Thinner thinner (xs, ys, edges, kept, blocks.points >= end ? &blocks : nullptr);
    thinner.run (begin, end);
}

PixelColumns::RunExtremes PixelColumns::runExtremes (const float* xs, const float* ys, std::size_t begin, std::size_t end)
{
    RunExtremes e { begin, begin, true };
    for (std::size_t i = begin + 1; i < end; ++i)
    {
        // Strict comparisons keep the first index of an extreme, as thin does.
        if (ys[i] < ys[e.lowest])
            e.lowest = i;
        if (ys[i] > ys[e.highest])
            e.highest = i;
        if (! (xs[i] >= xs[i - 1]))
            e.rising = false;
    }
    return e;
}

PixelColumns::RunGroups::RunGroups (const float* xs, const float* ys, const std::vector<std::pair<std::size_t, std::size_t>>& runs,
                                    const std::vector<RunExtremes>& extremes)
{
    if (extremes.size() != runs.size())
        return;

    groups.reserve ((runs.size() + size - 1) / size);
    perRun.reserve (runs.size());
    for (std::size_t r = 0; r < runs.size(); ++r)
        perRun.push_back ({ xs[runs[r].first], xs[runs[r].second - 1], { ys[extremes[r].lowest], ys[extremes[r].highest] } });

    std::vector<Span> own;
    own.reserve (size);

    for (std::size_t first = 0; first < runs.size(); first += size)
    {
        const std::size_t last = std::min (first + size, runs.size());
        Group g;
        g.firstSpan = spans.size();
        g.xFirst = xs[runs[first].first];
        g.xLast = xs[runs[last - 1].second - 1];
        own.clear();
        bool rising = true;

        for (std::size_t r = first; r < last; ++r)
        {
            const auto [begin, end] = runs[r];
            // Rising within each run and from one run to the next: then every x lies between the
            // group's first and last.
            if (! extremes[r].rising || (r > first && ! (xs[begin] >= xs[runs[r - 1].second - 1])))
                rising = false;
            if (end - begin >= 2)
                own.push_back ({ ys[extremes[r].lowest], ys[extremes[r].highest] });
        }

        if (! rising || ! (g.xLast >= g.xFirst))
        {
            g.xFirst = 0.0f;
            g.xLast = -1.0f;
        }

        std::sort (own.begin(), own.end(), [] (const Span& a, const Span& b) { return a.low < b.low; });
        for (const auto& span : own)
        {
            if (spans.size() > g.firstSpan && span.low <= spans.back().high)
                spans.back().high = std::max (spans.back().high, span.high);
            else
                spans.push_back (span);
        }
        g.spans = spans.size() - g.firstSpan;
        groups.push_back (g);
    }
}

void PixelColumns::thin (const float* xs, const float* ys, std::size_t begin, std::size_t end,
                         const std::vector<double>& edges, std::vector<std::size_t>& kept, const Blocks& blocks,
                         const RunExtremes& extremes, long* columnHint, std::vector<long>* keptColumns)
{
    long ownHint = 0;
    Thinner thinner (xs, ys, edges, kept, blocks.points >= end ? &blocks : nullptr);
    thinner.keptColumns = keptColumns;
    if (! thinner.runInOneColumn (begin, end, extremes, columnHint != nullptr ? *columnHint : ownHint))
        thinner.run (begin, end);
}

PixelColumns::Blocks::Blocks (const float* xs, const float* ys, std::size_t n)
    : points (n)
{
    fine.reserve (n / fineSize);
    for (std::size_t first = 0; first + fineSize <= n; first += fineSize)
    {
        Fine k;
        k.rising = ! std::isnan (xs[first]);
        for (std::size_t i = first + 1; i < first + fineSize; ++i)
        {
            k.rising = k.rising && xs[i] >= xs[i - 1];
            if (ys[i] < ys[first + k.lowest])
                k.lowest = static_cast<std::uint8_t> (i - first);
            if (ys[i] > ys[first + k.highest])
                k.highest = static_cast<std::uint8_t> (i - first);
        }
        fine.push_back (k);
    }

    blocks.reserve (n / size);

    for (std::size_t first = 0; first + size <= n; first += size)
    {
        Block k;
        k.xLow = k.xHigh = xs[first];
        k.lowest = k.highest = first;
        bool placed = ! std::isnan (xs[first]);

        for (std::size_t i = first + 1; i < first + size; ++i)
        {
            placed = placed && ! std::isnan (xs[i]);
            k.xLow = std::min (k.xLow, xs[i]);
            k.xHigh = std::max (k.xHigh, xs[i]);
            if (ys[i] < ys[k.lowest])
                k.lowest = i;
            if (ys[i] > ys[k.highest])
                k.highest = i;
        }

        if (! placed)
            k = Block { 0.0f, -1.0f, first, first };
        k.yLow = ys[k.lowest];
        k.yHigh = ys[k.highest];
        blocks.push_back (k);
    }
}

namespace
{
    // Draws with the colour made opaque, inside one transparency layer of its alpha where it has one:
    // pieces and rectangles that overlap then show as one stroke would.
    template <typename Draw>
    void inOneLayer (juce::Graphics& g, juce::Colour colour, Draw&& draw)
    {
        const bool translucent = ! colour.isOpaque();
        if (translucent)
            g.beginTransparencyLayer (colour.getFloatAlpha());
        g.setColour (colour.withAlpha (1.0f));
        draw();
        if (translucent)
            g.endTransparencyLayer();
    }

    void strokeOpaqueInPieces (juce::Graphics& g, const juce::Path& path, const juce::PathStrokeType& type, int segmentsPerPiece)
    {
    struct Segment
    {
        juce::Path::Iterator::PathElementType type = juce::Path::Iterator::lineTo;
        float x1 = 0.0f, y1 = 0.0f, x2 = 0.0f, y2 = 0.0f, x3 = 0.0f, y3 = 0.0f;

        void addTo (juce::Path& p) const
        {
            if (type == juce::Path::Iterator::quadraticTo)
                p.quadraticTo (x1, y1, x2, y2);
            else if (type == juce::Path::Iterator::cubicTo)
                p.cubicTo (x1, y1, x2, y2, x3, y3);
            else
                p.lineTo (x1, y1);
        }

        juce::Point<float> end() const noexcept
        {
            if (type == juce::Path::Iterator::quadraticTo)
                return { x2, y2 };
            if (type == juce::Path::Iterator::cubicTo)
                return { x3, y3 };
            return { x1, y1 };
        }
    };

    juce::Path piece;
    int segments = 0;
    juce::Point<float> current, lastStart;
    Segment last;
    bool hasLast = false;

    for (juce::Path::Iterator it (path); it.next();)
    {
        if (it.elementType == juce::Path::Iterator::startNewSubPath)
        {
            piece.startNewSubPath (it.x1, it.y1);
            current = { it.x1, it.y1 };
            hasLast = false;
            continue;
        }

        if (it.elementType == juce::Path::Iterator::closePath)
        {
            piece.closeSubPath();
            hasLast = false;
            continue;
        }

        if (segments >= segmentsPerPiece && hasLast)
        {
            g.strokePath (piece, type);
            piece.clear();
            piece.startNewSubPath (lastStart);
            last.addTo (piece);
            segments = 1;
        }

        const Segment s { it.elementType, it.x1, it.y1, it.x2, it.y2, it.x3, it.y3 };
        s.addTo (piece);
        lastStart = current;
        last = s;
        current = s.end();
        hasLast = true;
        ++segments;
    }

    if (! piece.isEmpty())
        g.strokePath (piece, type);
    }
}

void PixelColumns::strokeInPieces (juce::Graphics& g, const juce::Path& path, const juce::PathStrokeType& type,
                                   juce::Colour colour, int segmentsPerPiece)
{
    inOneLayer (g, colour, [&] { strokeOpaqueInPieces (g, path, type, segmentsPerPiece); });
}

void PixelColumns::strokeInBands (juce::Graphics& g, const juce::Path& path, const juce::PathStrokeType& type, int bandHeight)
{
    // What Graphics::strokePath fills, made the same way.
    const float scale = g.getInternalContext().getPhysicalPixelScaleFactor();
    juce::Path outline;
    type.createStrokedPath (outline, path, {}, scale);

    // A pixel's row more on each side: a band only has to hold every row the outline touches.
    const auto bounds = outline.getBounds();
    const auto clip = g.getClipBounds();
    const auto top = std::max (clip.getY(), static_cast<int> (std::floor (bounds.getY())) - 1);
    const auto bottom = std::min (clip.getBottom(), static_cast<int> (std::ceil (bounds.getBottom())) + 1);
    if (bounds.isEmpty() || bandHeight < 1 || scale != 1.0f || top >= bottom)
    {
        g.fillPath (outline);
        return;
    }

    // Each band as wide as the clip: the renderer pins the outline's edges beyond the clip's sides
    // to them, and only where the sides are those of the whole clip do the pixels next to them come
    // out as they would at once.
    for (int y = top; y < bottom; y += bandHeight)
    {
        const juce::Graphics::ScopedSaveState state (g);
        if (g.reduceClipRegion (clip.getX(), y, clip.getWidth(), std::min (bandHeight, bottom - y)))
            g.fillPath (outline);
    }
}

void PixelColumns::strokeByColumns (juce::Graphics& g, const juce::Path& path, const juce::PathStrokeType& type,
                                    juce::Colour colour, float denseSpacing)
{
    ColumnStroke stroke (type.getStrokeThickness(), denseSpacing);

    for (juce::Path::Iterator it (path); it.next();)
    {
        using E = juce::Path::Iterator;

        if (it.elementType == E::startNewSubPath)
            stroke.moveTo ({ it.x1, it.y1 });
        else if (it.elementType == E::lineTo)
            stroke.lineTo ({ it.x1, it.y1 });
        else if (it.elementType == E::quadraticTo)
            stroke.quadraticTo ({ it.x1, it.y1 }, { it.x2, it.y2 });
        else if (it.elementType == E::cubicTo)
            stroke.cubicTo ({ it.x1, it.y1 }, { it.x2, it.y2 }, { it.x3, it.y3 });
    }

    stroke.endLine();
    stroke.draw (g, type, colour);
}

//==================================================================================================
PixelColumns::ColumnStroke::ColumnStroke (float thickness, float spacing)
    : half (thickness / 2.0f), denseSpacing (spacing)
{
}

void PixelColumns::ColumnStroke::clear()
{
    bars.clear();
    gathering = false;
    sparse.clear();
    sparseOpen = false;
}

void PixelColumns::ColumnStroke::moveTo (juce::Point<float> p)
{
    // A new subpath does not end the bar being gathered: a path's subpaths are one stroke, as
    // strokeByColumns has always drawn them.
    current = p;
}

void PixelColumns::ColumnStroke::gather (long column, float top, float bottom)
{
    // The rows the dense segments cover in one pixel column, gathered until they move on to another
    // column.
    if (gathering && column == open.column)
    {
        open.top = std::min (open.top, top);
        open.bottom = std::max (open.bottom, bottom);
        return;
    }

    flush();
    gathering = true;
    open = { column, top, bottom };
}

void PixelColumns::ColumnStroke::flush()
{
    if (gathering && open.column >= firstKept && open.column <= lastKept)
        bars.push_back (open);
    gathering = false;
}

void PixelColumns::ColumnStroke::endLine()
{
    flush();
}

void PixelColumns::ColumnStroke::barLine (long column, float top, float bottom)
{
    flush();
    if (column >= firstKept && column <= lastKept)
        bars.push_back ({ column, top, bottom });
}

void PixelColumns::ColumnStroke::lineTo (juce::Point<float> end)
{
    if (std::abs (end.x - current.x) >= denseSpacing)
    {
        startSparse();
        sparse.lineTo (end);
        sparseEnd = end;
        current = end;
        return;
    }

    // The segment's rows in each column it crosses, in the order it crosses them.
    const auto a = current.x <= end.x ? current : end;
    const auto b = current.x <= end.x ? end : current;
    const auto first = static_cast<long> (std::floor (a.x)), last = static_cast<long> (std::floor (b.x));
    const auto rowAt = [&] (float x) { return b.x > a.x ? a.y + (b.y - a.y) * (x - a.x) / (b.x - a.x) : a.y; };

    const bool forwards = current.x <= end.x;
    for (long k = 0; k <= last - first; ++k)
    {
        const long c = forwards ? first + k : last - k;
        const float y0 = rowAt (std::max (a.x, static_cast<float> (c)));
        const float y1 = rowAt (std::min (b.x, static_cast<float> (c + 1)));
        if (first == last)
            gather (c, std::min (a.y, b.y), std::max (a.y, b.y));
        else
            gather (c, std::min (y0, y1), std::max (y0, y1));
    }

    current = end;
}

void PixelColumns::ColumnStroke::startSparse()
{
    if (! sparseOpen || sparseEnd != current)
        sparse.startNewSubPath (current);
    sparseOpen = true;
}

void PixelColumns::ColumnStroke::quadraticTo (juce::Point<float> control, juce::Point<float> end)
{
    startSparse();
    sparse.quadraticTo (control, end);
    sparseEnd = current = end;
}

void PixelColumns::ColumnStroke::cubicTo (juce::Point<float> c1, juce::Point<float> c2, juce::Point<float> end)
{
    startSparse();
    sparse.cubicTo (c1, c2, end);
    sparseEnd = current = end;
}

void PixelColumns::ColumnStroke::mergeColumns()
{
    flush();
    const auto before = [] (const Bar& x, const Bar& y)
    {
        return x.column != y.column ? x.column < y.column : x.top < y.top;
    };

    // A curve's lines are fed in rising order, but each one's bars begin in the column the one before
    // ended in, and a column's bars come in the order of its lines: among tens of thousands of bars a
    // few stand a step or two from their place. They are moved there in place. A phase curve that
    // wraps back and forth inside one column brings that column's bars top and bottom by turns, far
    // out of order: then they are dealt out by column, each column's few sorted on their own.
    const std::size_t budget = 2 * bars.size() + 256;
    std::size_t moves = 0;
    for (std::size_t i = 1; i < bars.size() && moves <= budget; ++i)
    {
        if (! before (bars[i], bars[i - 1]))
            continue;

        const Bar b = bars[i];
        std::size_t j = i;
        for (; j > 0 && before (b, bars[j - 1]); --j, ++moves)
            bars[j] = bars[j - 1];
        bars[j] = b;
    }
    if (moves > budget)
        sortByColumns();

    std::size_t out = 0;
    for (std::size_t i = 0; i < bars.size(); ++i)
    {
        if (out > 0 && bars[out - 1].column == bars[i].column && bars[i].top <= bars[out - 1].bottom)
            bars[out - 1].bottom = std::max (bars[out - 1].bottom, bars[i].bottom);
        else
            bars[out++] = bars[i];
    }
    bars.resize (out);
}

void PixelColumns::ColumnStroke::sortByColumns()
{
    if (bars.empty())
        return;

    const auto [lowest, highest] = std::minmax_element (bars.begin(), bars.end(), [] (const Bar& x, const Bar& y) { return x.column < y.column; });
    const auto first = lowest->column;
    const auto span = static_cast<std::size_t> (highest->column - first) + 1;
    const auto byTop = [] (const Bar& x, const Bar& y) { return x.top < y.top; };

    // Columns beyond the plot by far (a point far off the view) would make the count as wide as
    // they lie: those few bars are sorted whole.
    if (span > 4 * bars.size() + 4096)
    {
        std::sort (bars.begin(), bars.end(), [byTop] (const Bar& x, const Bar& y) { return x.column != y.column ? x.column < y.column : byTop (x, y); });
        return;
    }

    // Counted per column, then dealt out in order: the storage is the stroke's own and kept, so a
    // repaint allocates nothing.
    counts.assign (span + 1, 0);
    for (const auto& b : bars)
        ++counts[static_cast<std::size_t> (b.column - first) + 1];
    for (std::size_t c = 1; c <= span; ++c)
        counts[c] += counts[c - 1];

    sorted.resize (bars.size());
    for (const auto& b : bars)
        sorted[counts[static_cast<std::size_t> (b.column - first)]++] = b;

    // counts[c] is now where column c ends.
    std::size_t begin = 0;
    for (std::size_t c = 0; c < span; ++c)
    {
        const std::size_t end = counts[c];
        if (end - begin > 1)
            std::sort (sorted.begin() + static_cast<std::ptrdiff_t> (begin), sorted.begin() + static_cast<std::ptrdiff_t> (end), byTop);
        begin = end;
    }
    bars.swap (sorted);
}

void PixelColumns::ColumnStroke::draw (juce::Graphics& g, const juce::PathStrokeType& type, juce::Colour colour) const
{
    if (isEmpty())
        return;

    inOneLayer (g, colour, [&]
    {
        // Each bar the stroke's thickness wide about its column's centre and half of it beyond the
        // rows at both ends, as the stroke would reach.
        for (const auto& b : bars)
            g.fillRect (juce::Rectangle<float> (static_cast<float> (b.column) + 0.5f - half, b.top - half,
                                                2.0f * half, b.bottom - b.top + 2.0f * half));

        if (! sparse.isEmpty())
            strokeOpaqueInPieces (g, sparse, type, 64);
    });
}
