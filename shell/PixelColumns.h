#pragma once

#include <juce_graphics/juce_graphics.h>

#include <cstddef>
#include <cstdint>
#include <limits>
#include <utility>
#include <vector>

// Long curves drawn by pixel column. A magnitude curve of a long sweep holds a quarter of a million
// bins over a plot about a thousand pixels wide; stroking every bin as a path segment costs a large
// part of a second per repaint, and all but a handful of them per column land on pixels already
// drawn. A line through the points of one column covers, within that column, exactly the rows from
// its lowest to its highest point and meets its neighbours at its first and last point: keeping
// those four per column (in their own order) draws the same picture to the eye, narrow peaks and
// notches included, at a cost bounded by the plot's width instead of the data's length.
//
// Points beyond the view are dropped except the one next to each edge, so that the line still runs
// out to the plot's border.
//
// The arithmetic is in the curve's own values, not in pixels: a point's column is found by comparing
// its x with the columns' edges (no logarithm per point on a frequency axis), and its extremes are
// those of y, which every chart maps to rows monotonically.
namespace PixelColumns
{
    // The x values of the edges of `columns` pixel columns: edge c is where column c begins, edge
    // `columns` where the last one ends. valueAt (c) gives the x value at the pixel offset c from the
    // plot's left side; it must rise with c.
    // The same, into e (emptied first): a chart that repaints while the view moves keeps its storage.
    template <typename ValueAt>
    void edges (int columns, ValueAt&& valueAt, std::vector<double>& e)
    {
        e.clear();
        if (columns < 1)
            return;

        e.reserve (static_cast<std::size_t> (columns) + 1);
        for (int c = 0; c <= columns; ++c)
            e.push_back (static_cast<double> (valueAt (c)));
    }

    template <typename ValueAt>
    std::vector<double> edges (int columns, ValueAt&& valueAt)
    {
        std::vector<double> e;
        edges (columns, valueAt, e);
        return e;
    }

    // Appends to `kept`, in ascending order, the indices of the points in [begin, end) to draw the
    // unbroken line through them: in every column the first, lowest, highest and last point, and of
    // each run of points outside the view (left of edges.front(), at or right of edges.back()) only
    // the ones that join it to the visible line: its last point before the view and its first point
    // after it; a run that is the whole line keeps its first and last point, so a curve wholly off the
    // view still makes a (clipped) stroke. Fewer than two edges leave no view: every point lies off it.
    //
    // x values need not rise (a curve that turns back is thinned per run of points in one column); a
    // NaN x counts as beyond the right edge. y values may be infinite; the caller leaves out NaN ys.
    void thin (const float* xs, const float* ys, std::size_t begin, std::size_t end,
               const std::vector<double>& edges, std::vector<std::size_t>& kept);

    // A curve's extremes per block of `size` points, made once when its data changes: thin then
    // passes over a block that lies inside one column in one step instead of point by point. The
    // columns of the high frequencies of a long sweep hold hundreds of bins each, so a new view (a
    // drag, a zoom, a resize) costs a small part of a pass over every point.
    struct Blocks
    {
        static constexpr std::size_t size = 64;

        struct Block
        {
            float xLow = 0.0f, xHigh = -1.0f;     // xHigh < xLow: the block has a NaN x, never skipped
            std::size_t lowest = 0, highest = 0;  // the first index of its lowest and of its highest y
            float yLow = 0.0f, yHigh = 0.0f;      // their values, at hand without a look into the curve
        };

        // Eighths of a block, for the points between a column's edge and the nearest whole block:
        // the two offsets of the first lowest and highest y, and whether x rises through it (false
        // where an x is NaN). Three bytes for eight points, so that they stay small beside the data.
        static constexpr std::size_t fineSize = 8;

        struct Fine
        {
            std::uint8_t lowest = 0, highest = 0;
            bool rising = false;
        };

        std::vector<Block> blocks;   // block k holds the points [k * size, (k + 1) * size)
        std::vector<Fine> fine;      // fine block k holds the points [k * fineSize, (k + 1) * fineSize)
        std::size_t points = 0;

        Blocks() = default;
        Blocks (const float* xs, const float* ys, std::size_t n);
    };

    // The same as above, the same points kept, with the blocks of the whole curve (xs, ys) at hand.
    void thin (const float* xs, const float* ys, std::size_t begin, std::size_t end,
               const std::vector<double>& edges, std::vector<std::size_t>& kept, const Blocks& blocks);

    // A run's first lowest and first highest point, and whether its x never falls, made once with
    // its data. A phase curve near +-180 degrees breaks into thousands of short runs, most of them
    // inside one pixel column: with these at hand such a run is thinned by two look-ups of its ends
    // instead of a pass over its points, whatever the view.
    struct RunExtremes
    {
        std::size_t lowest = 0, highest = 0;
        bool rising = false;
    };

    RunExtremes runExtremes (const float* xs, const float* ys, std::size_t begin, std::size_t end);

    // Consecutive runs taken `size` at a time, each group with the union of the spans of y of its
    // runs of two points or more (a run of one point draws nothing), made once with the data. A
    // phase curve near +-180 degrees breaks into tens of thousands of runs, hundreds of them inside
    // one pixel column at the top of a long sweep: a group that lies inside one column is drawn from
    // its few merged spans instead of a bar per run. Spans that overlap or touch are joined, as
    // ColumnStroke::mergeColumns joins their bars, so the bars drawn stay the same.
    struct RunGroups
    {
        static constexpr std::size_t size = 16;

        struct Span
        {
            float low = 0.0f, high = 0.0f;
        };

        struct Group
        {
            // Every x of the group's runs lies in [xFirst, xLast]; xLast < xFirst where x falls
            // somewhere in it (such a group never lies in one column).
            float xFirst = 0.0f, xLast = -1.0f;
            std::size_t firstSpan = 0, spans = 0;
        };

        // Each run's first and last x and its span of y, side by side: a run that lies in one
        // column but in a group that does not is drawn from these, not from four looks into the
        // curve's far-apart points.
        struct Run
        {
            float xFirst = 0.0f, xLast = 0.0f;
            Span span;
        };

        std::vector<Group> groups;   // group g holds the runs [g * size, (g + 1) * size)
        std::vector<Span> spans;     // each group's in turn
        std::vector<Run> perRun;     // one per run

        RunGroups() = default;
        RunGroups (const float* xs, const float* ys, const std::vector<std::pair<std::size_t, std::size_t>>& runs,
                   const std::vector<RunExtremes>& extremes);

        bool covers (std::size_t runCount) const noexcept
        {
            return groups.size() == (runCount + size - 1) / size && perRun.size() == runCount;
        }
    };

    // The same points kept as the thin above, with the run's extremes (of [begin, end)) at hand.
    // columnHint, where given, is where the run before ended (any column to begin with): runs thinned
    // in rising order find their column from it instead of searching; it is updated. keptColumns,
    // where given, gets the column of each point appended to kept (-1 left of the view, the number
    // of columns right of it), so that the caller knows which kept points share a column.
    void thin (const float* xs, const float* ys, std::size_t begin, std::size_t end,
               const std::vector<double>& edges, std::vector<std::size_t>& kept, const Blocks& blocks,
               const RunExtremes& extremes, long* columnHint = nullptr, std::vector<long>* keptColumns = nullptr);

    // Strokes a path in pieces of segmentsPerPiece segments, each piece repeating the segment the
    // one before it ended with, so that every segment and every joint is drawn. The renderer's edge
    // table for one path is as wide as the most crossed row is crowded: a ragged curve at four points
    // per column crosses the rows of its ripple thousands of times across the plot, and the table
    // grows to tens of megabytes. Pieces a few columns wide keep it small. With round joints and caps
    // the union of the pieces is the stroke itself; a translucent colour is laid on through one
    // transparency layer so that the repeated segments do not show twice as dense.
    void strokeInPieces (juce::Graphics& g, const juce::Path& path, const juce::PathStrokeType& type,
                         juce::Colour colour, int segmentsPerPiece = 64);

    // Strokes a path as one stroke would, filled band by band: the stroke's outline is made once and
    // filled bandHeight rows at a time over the rows it reaches, each band as wide as the clip. The
    // renderer's edge table for a path is as tall as the clip and as wide as the path is long,
    // whatever the path covers: a thin curve across a whole screen gets a table of megabytes, whose
    // first use in a process costs thousands of page faults. Bands of the curve's own rows keep it a
    // few kilobytes. The bands do not overlap and each pixel is worked out from the same edges, so
    // the pixels are those of one stroke (a scaled context, whose clip edges would be smoothed, takes
    // the outline whole). Draws with the current colour or fill.
    void strokeInBands (juce::Graphics& g, const juce::Path& path, const juce::PathStrokeType& type, int bandHeight = 16);

    // Strokes a path whose dense stretches hold up to four points per pixel column (as thin leaves
    // them): the straight segments less than denseSpacing pixels wide are drawn column by column, as
    // one bar per column over the rows they cover there, the stroke's thickness wide about the
    // column's centre and reaching half of it beyond those rows, as the stroke would; the other
    // segments (a curve's sparse stretches) are stroked in pieces as above. A ragged curve, such as
    // a phase or a magnitude with scatter from bin to bin, covers a band of rows in every column;
    // stroked, each of its segments is an outline with joints that the edge table sorts row by row,
    // at a hundred times the cost of filling the band.
    void strokeByColumns (juce::Graphics& g, const juce::Path& path, const juce::PathStrokeType& type,
                          juce::Colour colour, float denseSpacing = 2.0f);

    // What strokeByColumns draws, worked out once and drawn at every repaint: a chart keeps one per
    // curve while its data and view stay, so that a repaint costs a bar per column instead of a pass
    // over the curve's points. Lines are fed as a path is built; each ends with endLine, so that its
    // bars stay its own (a curve broken by gaps or phase wraps is many lines).
    class ColumnStroke
    {
    public:
        ColumnStroke() = default;
        ColumnStroke (float thickness, float denseSpacing);

        void clear();
        void moveTo (juce::Point<float> p);
        void lineTo (juce::Point<float> p);
        void quadraticTo (juce::Point<float> control, juce::Point<float> end);
        void cubicTo (juce::Point<float> c1, juce::Point<float> c2, juce::Point<float> end);
        void endLine();
        // A whole line whose points all lie in pixel column `column`, spanning rows top .. bottom
        // there: the bar its moveTo and straight lineTos would gather. Ends the line being fed.
        void barLine (long column, float top, float bottom);

        // Bars of columns outside first .. last are not kept: a chart that draws inside a plot
        // passes the columns its bars can reach from there (a bar reaches the thickness's half
        // beyond its column's middle). A phase curve beyond the view's right edge wraps thousands of
        // times in a few columns out there. By default every bar is kept.
        void keepColumns (long first, long last) noexcept
        {
            firstKept = first;
            lastKept = last;
        }

        // Joins the bars of one column that overlap or touch into one. A phase curve near +-180
        // degrees wraps many times inside one column, each wrap a short line of its own; drawn one
        // by one their bars lie over each other by the hundred. Ends the line being fed.
        void mergeColumns();

        // The bars, then the sparse stretches stroked in pieces; a translucent colour through one
        // transparency layer for the whole.
        void draw (juce::Graphics& g, const juce::PathStrokeType& type, juce::Colour colour) const;

        bool isEmpty() const noexcept { return bars.empty() && sparse.isEmpty(); }
        std::size_t barCount() const noexcept { return bars.size(); }

    private:
        struct Bar
        {
            long column = 0;
            float top = 0.0f, bottom = 0.0f;
        };

        float half = 1.0f, denseSpacing = 2.0f;
        long firstKept = std::numeric_limits<long>::min(), lastKept = std::numeric_limits<long>::max();
        std::vector<Bar> bars;
        std::vector<Bar> sorted;              // mergeColumns' storage, kept between views
        std::vector<std::uint32_t> counts;
        Bar open;
        bool gathering = false;
        juce::Path sparse;
        juce::Point<float> current, sparseEnd;
        bool sparseOpen = false;

        void gather (long column, float top, float bottom);
        void sortByColumns();
        void flush();
        void startSparse();
    };
}
