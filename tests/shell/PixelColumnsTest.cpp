#include "shell/PixelColumns.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>
#include <string>
#include <vector>

namespace
{
    constexpr int width = 300, height = 120;
    const juce::PathStrokeType stroke (1.8f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded);

    // A curve broken into lines, in pixels.
    using Lines = std::vector<std::vector<juce::Point<float>>>;

    // A phase-like curve: a slope that wraps from the bottom of the plot to its top, with scatter of
    // a sixth of the height from point to point, so that near every wrap it crosses back and forth
    // many times inside one column; `perColumn` points per column. Each wrap (a jump of more than half
    // the height) breaks the curve, as the sweep chart breaks a phase curve.
    Lines raggedWrappingCurve (int perColumn, unsigned seed)
    {
        std::mt19937 random (seed);
        std::normal_distribution<float> scatter (0.0f, height / 6.0f);
        Lines lines (1);
        float previous = 0.0f;
        const int n = (width - 20) * perColumn;

        for (int i = 0; i < n; ++i)
        {
            const float x = 10.0f + static_cast<float> (i) / static_cast<float> (perColumn);
            float y = std::fmod (0.9f * x + scatter (random) + 10.0f * height, static_cast<float> (height - 10)) + 5.0f;
            if (i > 0 && std::abs (y - previous) > height / 2.0f)
                lines.emplace_back();
            lines.back().push_back ({ x, y });
            previous = y;
        }
        return lines;
    }

    juce::Image blank()
    {
        juce::Image image (juce::Image::RGB, width, height, true);
        juce::Graphics (image).fillAll (juce::Colours::black);
        return image;
    }

    // The rows of column x lit clearly (more than a faint antialiased edge).
    std::vector<bool> litRows (const juce::Image& image, int x)
    {
        std::vector<bool> rows (static_cast<size_t> (height));
        for (int y = 0; y < height; ++y)
            rows[static_cast<size_t> (y)] = image.getPixelAt (x, y).getBrightness() > 0.5f;
        return rows;
    }

    // Whether every row lit in column x of `a` has a lit row of `b` within `rows` rows, in column x or
    // a neighbour.
    bool covered (const juce::Image& a, const juce::Image& b, int x, int rows)
    {
        const auto mine = litRows (a, x);
        std::vector<bool> theirs (static_cast<size_t> (height));
        for (int dx = -1; dx <= 1; ++dx)
        {
            const auto near = litRows (b, x + dx);
            for (int y = 0; y < height; ++y)
                for (int dy = -rows; dy <= rows; ++dy)
                    if (y + dy >= 0 && y + dy < height && near[static_cast<size_t> (y + dy)])
                        theirs[static_cast<size_t> (y)] = true;
        }
        for (int y = 0; y < height; ++y)
            if (mine[static_cast<size_t> (y)] && ! theirs[static_cast<size_t> (y)])
                return false;
        return true;
    }
}

// A curve summarised by column, its wraps inside one column joined, reaches the same rows in every
// column as every one of its segments stroked on its own: no wrap, peak or notch lost, none added,
// and no gap between two lines of one column bridged.
TEST (PixelColumns, ColumnStrokeOfAWrappingRaggedCurveLooksAsEverySegmentStroked)
{
    struct Case
    {
        const char* what;
        int perColumn;
    };
    const Case cases[] = { { "one point per column", 1 }, { "dense: 40 points per column", 40 } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto lines = raggedWrappingCurve (c.perColumn, 11);
        ASSERT_GT (lines.size(), 20u) << "the curve must wrap often";

        auto summarised = blank();
        {
            PixelColumns::ColumnStroke s (stroke.getStrokeThickness(), 2.0f);
            for (const auto& line : lines)
            {
                s.moveTo (line.front());
                for (size_t k = 1; k < line.size(); ++k)
                    s.lineTo (line[k]);
                s.endLine();
            }
            const auto before = s.barCount();
            s.mergeColumns();
            if (c.perColumn > 1)
            {
                EXPECT_LT (s.barCount(), before) << "wraps inside one column are drawn together";
            }

            juce::Graphics g (summarised);
            s.draw (g, stroke, juce::Colours::white);
        }

        auto reference = blank();
        {
            juce::Graphics g (reference);
            g.setColour (juce::Colours::white);
            for (const auto& line : lines)
                for (size_t k = 1; k < line.size(); ++k)
                {
                    juce::Path segment;
                    segment.startNewSubPath (line[k - 1]);
                    segment.lineTo (line[k]);
                    g.strokePath (segment, stroke);
                }
        }

        for (int x = 12; x < width - 12; ++x)
        {
            EXPECT_TRUE (covered (summarised, reference, x, 1)) << "a row added in column " << x;
            EXPECT_TRUE (covered (reference, summarised, x, 1)) << "a row lost in column " << x;
        }
    }
}

// Summarised and drawn later, a path gives the pixels strokeByColumns gives it at once, translucent
// colours included; and a path fed twice draws no denser than once where its bars are joined.
TEST (PixelColumns, ColumnStrokeDrawsWhatStrokeByColumnsDraws)
{
    const auto lines = raggedWrappingCurve (6, 3);
    juce::Path path;
    for (const auto& line : lines)
    {
        path.startNewSubPath (line.front());
        for (size_t k = 1; k < line.size(); ++k)
            path.lineTo (line[k]);
    }
    // A sparse stretch as well: points far apart, joined by a curve.
    path.startNewSubPath (20.0f, 20.0f);
    path.cubicTo (40.0f, 20.0f, 40.0f, 60.0f, 60.0f, 60.0f);

    for (const auto colour : { juce::Colours::white, juce::Colours::white.withAlpha (0.5f) })
    {
        SCOPED_TRACE (colour.isOpaque() ? "opaque" : "translucent");
        auto atOnce = blank();
        {
            juce::Graphics g (atOnce);
            PixelColumns::strokeByColumns (g, path, stroke, colour, 2.0f);
        }

        auto later = blank();
        {
            PixelColumns::ColumnStroke s (stroke.getStrokeThickness(), 2.0f);
            for (juce::Path::Iterator it (path); it.next();)
            {
                if (it.elementType == juce::Path::Iterator::startNewSubPath)
                    s.moveTo ({ it.x1, it.y1 });
                else if (it.elementType == juce::Path::Iterator::lineTo)
                    s.lineTo ({ it.x1, it.y1 });
                else if (it.elementType == juce::Path::Iterator::cubicTo)
                    s.cubicTo ({ it.x1, it.y1 }, { it.x2, it.y2 }, { it.x3, it.y3 });
            }
            s.endLine();
            juce::Graphics g (later);
            s.draw (g, stroke, colour);
        }

        int differing = 0;
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                differing += atOnce.getPixelAt (x, y) != later.getPixelAt (x, y) ? 1 : 0;
        EXPECT_EQ (differing, 0);
    }

    // The same lines fed twice and joined: a translucent stroke no denser than once.
    const auto draw = [&] (int times)
    {
        PixelColumns::ColumnStroke s (stroke.getStrokeThickness(), 2.0f);
        for (int t = 0; t < times; ++t)
            for (const auto& line : lines)
            {
                s.moveTo (line.front());
                for (size_t k = 1; k < line.size(); ++k)
                    s.lineTo (line[k]);
                s.endLine();
            }
        s.mergeColumns();
        auto image = blank();
        juce::Graphics g (image);
        s.draw (g, stroke, juce::Colours::white.withAlpha (0.5f));
        return image;
    };
    const auto once = draw (1), twice = draw (2);
    int brighter = 0;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            brighter += twice.getPixelAt (x, y).getBrightness() > once.getPixelAt (x, y).getBrightness() + 0.02f ? 1 : 0;
    EXPECT_EQ (brighter, 0);
}

// Merging a column's bars does not depend on the order they came in: bars fed out of column order
// (as a curve's lines leave them, each beginning in the column the one before ended in, or wholly
// shuffled, or with columns far off the image) draw the pixels and leave the bars of the same bars
// fed column by column.
TEST (PixelColumns, MergedBarsAreTheSameInAnyOrder)
{
    struct Bar
    {
        long column;
        float top, bottom;
    };
    std::mt19937 random (11);
    std::uniform_real_distribution<float> row (0.0f, static_cast<float> (height));
    std::vector<Bar> inOrder;
    for (long column = 10; column < width - 10; ++column)
        for (int k = 0; k < 1 + static_cast<int> (column % 4); ++k)
        {
            const float a = row (random), b = row (random);
            inOrder.push_back ({ column, std::min (a, b), std::max (a, b) });
        }

    const auto draw = [] (const std::vector<Bar>& bars)
    {
        PixelColumns::ColumnStroke s (stroke.getStrokeThickness(), 2.0f);
        for (const auto& b : bars)
            s.barLine (b.column, b.top, b.bottom);
        s.mergeColumns();
        auto image = blank();
        juce::Graphics g (image);
        s.draw (g, stroke, juce::Colours::white.withAlpha (0.6f));
        return std::make_pair (image, s.barCount());
    };
    const auto reference = draw (inOrder);

    auto stepsBack = inOrder;
    for (size_t k = 5; k < stepsBack.size(); k += 7)
        std::swap (stepsBack[k], stepsBack[k - 1]);
    auto shuffled = inOrder;
    std::shuffle (shuffled.begin(), shuffled.end(), random);
    auto farOff = shuffled;
    farOff.push_back ({ -5000000L, 10.0f, 20.0f });
    farOff.push_back ({ 5000000L, 10.0f, 20.0f });

    const std::pair<const char*, const std::vector<Bar>*> cases[] = {
        { "a bar out of place every few", &stepsBack },
        { "shuffled", &shuffled },
        { "with columns far off the image", &farOff },
    };
    for (const auto& [what, bars] : cases)
    {
        SCOPED_TRACE (what);
        const auto [image, count] = draw (*bars);
        EXPECT_EQ (count, reference.second + (bars == &farOff ? 2 : 0));
        int differing = 0;
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                differing += image.getPixelAt (x, y) != reference.first.getPixelAt (x, y) ? 1 : 0;
        EXPECT_EQ (differing, 0);
    }
}

// The blocks of a curve only save work: thinning with them keeps the very points thinning without
// them keeps, whatever the curve does inside a block.
TEST (PixelColumns, ThinningWithBlocksKeepsTheSamePoints)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    std::mt19937 random (9);
    std::normal_distribution<float> scatter (0.0f, 1.0f);

    struct Case
    {
        const char* what;
        std::vector<float> xs, ys;
        std::size_t begin, end;
    };

    // A long rising curve over a log-like axis: many points per column at its end, few at its start.
    const auto rising = [&] (std::size_t n, auto&& y)
    {
        Case c { "", {}, {}, 0, n };
        for (std::size_t i = 0; i < n; ++i)
        {
            c.xs.push_back (static_cast<float> (i + 1) * 0.1f);
            c.ys.push_back (y (i));
        }
        return c;
    };

    std::vector<Case> cases;
    cases.push_back (rising (200000, [&] (std::size_t) { return scatter (random); }));
    cases.back().what = "scatter";
    cases.push_back (rising (200000, [&] (std::size_t i) { return i % 1000 == 17 || i % 1000 == 80 ? 50.0f : (i % 1000 == 500 ? -50.0f : 1.0f); }));
    cases.back().what = "ties and lone peaks: the first index of an extreme";
    cases.push_back (rising (200000, [&] (std::size_t i) { return i == 150001 ? -inf : (i == 170003 ? inf : scatter (random)); }));
    cases.back().what = "infinite levels";
    auto sub = rising (200000, [&] (std::size_t) { return scatter (random); });
    sub.what = "a run that starts and ends inside blocks";
    sub.begin = 1000 * 64 + 5;
    sub.end = 3000 * 64 - 7;
    cases.push_back (sub);
    auto back = rising (200000, [&] (std::size_t) { return scatter (random); });
    back.what = "x turning back inside a block, and a NaN x";
    for (std::size_t i = 180000; i < 180040; ++i)
        back.xs[i] = 17000.0f - static_cast<float> (i - 180000);
    back.xs[190010] = nan;
    cases.push_back (back);

    // Columns 20 .. 20000 on a log scale over 1000 pixels, as a frequency chart has them, and a view
    // zoomed in on 10 .. 15 kHz that leaves most of the curve off both of its sides.
    const std::pair<const char*, std::vector<double>> views[] = {
        { "the whole curve", PixelColumns::edges (1000, [] (int c) { return 20.0 * std::pow (1000.0, c / 1000.0); }) },
        { "zoomed in", PixelColumns::edges (1000, [] (int c) { return 10000.0 * std::pow (1.5, c / 1000.0); }) },
    };

    for (const auto& [view, edges] : views)
        for (const auto& c : cases)
        {
            SCOPED_TRACE (std::string (view) + ": " + c.what);
            const PixelColumns::Blocks blocks (c.xs.data(), c.ys.data(), c.xs.size());
            std::vector<std::size_t> plain, quick;
            PixelColumns::thin (c.xs.data(), c.ys.data(), c.begin, c.end, edges, plain);
            PixelColumns::thin (c.xs.data(), c.ys.data(), c.begin, c.end, edges, quick, blocks);
            EXPECT_GT (plain.size(), 100u);
            EXPECT_EQ (quick, plain);
        }
}

// A run's extremes only save work: a run thinned with them keeps the very points it keeps without
// them, whether it lies in one column, on the view's edges or off it, has one point, or turns back.
TEST (PixelColumns, ThinningWithRunExtremesKeepsTheSamePoints)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    std::mt19937 random (11);
    std::normal_distribution<float> scatter (0.0f, 20.0f);

    // A phase over a linear frequency axis that wraps, with scatter: near each wrap it breaks into
    // short runs, most of them inside one column at the high end of a log axis.
    constexpr std::size_t n = 100000;
    std::vector<float> xs (n), ys (n);
    for (std::size_t i = 0; i < n; ++i)
    {
        xs[i] = 0.2f * static_cast<float> (i + 1);
        ys[i] = std::remainder (-0.05f * static_cast<float> (i) + scatter (random), 360.0f);
    }
    for (std::size_t i = 60000; i < 60010; ++i)
        xs[i] = xs[60000] - static_cast<float> (i - 60000);   // turns back
    xs[70005] = nan;

    std::vector<std::pair<std::size_t, std::size_t>> runs;
    std::size_t start = 0;
    for (std::size_t i = 1; i <= n; ++i)
        if (i == n || std::abs (ys[i] - ys[i - 1]) > 160.0f)
        {
            runs.emplace_back (start, i);
            start = i;
        }
    runs.emplace_back (59995, 60015);     // across the turn
    runs.emplace_back (70000, 70010);     // over the NaN x
    runs.emplace_back (30000, 30001);     // one point
    ASSERT_GT (runs.size(), 1000u);

    const PixelColumns::Blocks blocks (xs.data(), ys.data(), n);
    const std::pair<const char*, std::vector<double>> views[] = {
        { "the whole curve on a log axis", PixelColumns::edges (1000, [] (int c) { return 0.2 * std::pow (100000.0, c / 1000.0); }) },
        { "zoomed in: runs off both sides", PixelColumns::edges (700, [] (int c) { return 5000.0 + 10.0 * c; }) },
        { "no view", {} },
    };

    for (const auto& [what, edges] : views)
    {
        SCOPED_TRACE (what);
        int oneColumn = 0;
        long hint = 0;
        for (const auto& [begin, end] : runs)
        {
            const auto extremes = PixelColumns::runExtremes (xs.data(), ys.data(), begin, end);
            std::vector<std::size_t> plain, quick, hinted;
            PixelColumns::thin (xs.data(), ys.data(), begin, end, edges, plain);
            PixelColumns::thin (xs.data(), ys.data(), begin, end, edges, quick, blocks, extremes);
            PixelColumns::thin (xs.data(), ys.data(), begin, end, edges, hinted, blocks, extremes, &hint);
            ASSERT_EQ (quick, plain) << "run " << begin << " .. " << end;
            ASSERT_EQ (hinted, plain) << "run " << begin << " .. " << end << ", from the run before's column";
            oneColumn += plain.size() <= 4 ? 1 : 0;
        }
        EXPECT_GT (oneColumn, 100) << "the case the extremes are for";
    }
}

// Filled band by band, a stroke lights the very pixels (to the last bit of every channel) that
// strokePath lights: a thin arc across the plot, a steep ragged line, a vertical and a horizontal
// stroke, curves of several subpaths that cross each other, one within a band, one reaching beyond
// the image, with an opaque and a translucent colour, drawn at an origin that is not the image's and
// inside a clip that cuts the curves.
TEST (PixelColumns, StrokeInBandsLightsThePixelsOfOneStroke)
{
    struct Case
    {
        const char* name;
        juce::Path path;
        juce::PathStrokeType type;
    };

    const auto arc = []
    {
        juce::Path p;
        p.startNewSubPath (12.0f, 70.0f);
        p.quadraticTo (150.0f, 20.0f, 288.0f, 70.0f);
        return p;
    };
    const auto ragged = []
    {
        juce::Path p;
        std::mt19937 random (5);
        std::uniform_real_distribution<float> scatter (-30.0f, 30.0f);
        p.startNewSubPath (3.0f, 100.0f);
        for (float x = 6.0f; x < 297.0f; x += 3.0f)
            p.lineTo (x, std::clamp (60.0f + scatter (random), 2.0f, 118.0f));
        return p;
    };
    const auto crossing = []
    {
        juce::Path p;
        p.startNewSubPath (0.0f, 0.0f);
        p.lineTo (300.0f, 120.0f);
        p.startNewSubPath (0.0f, 120.0f);
        p.cubicTo (100.0f, -40.0f, 200.0f, 160.0f, 300.0f, 0.0f);
        p.addEllipse (100.0f, 30.0f, 80.0f, 50.0f);
        return p;
    };
    const auto line = [] (float x0, float y0, float x1, float y1)
    {
        juce::Path p;
        p.startNewSubPath (x0, y0);
        p.lineTo (x1, y1);
        return p;
    };

    const std::vector<Case> cases {
        { "arc", arc(), juce::PathStrokeType (2.0f) },
        { "ragged, rounded", ragged(), stroke },
        { "crossing subpaths", crossing(), juce::PathStrokeType (3.0f) },
        { "vertical", line (150.5f, 5.0f, 150.5f, 115.0f), juce::PathStrokeType (2.0f) },
        { "horizontal", line (5.0f, 60.3f, 295.0f, 60.3f), juce::PathStrokeType (1.0f) },
        { "within a band", line (20.0f, 50.0f, 280.0f, 58.0f), juce::PathStrokeType (2.0f) },
        { "beyond the image", line (-50.0f, -20.0f, 400.0f, 200.0f), juce::PathStrokeType (5.0f) },
    };

    for (const auto& c : cases)
        for (const auto colour : { juce::Colours::white, juce::Colour (0x80ffc040) })
            for (const int setting : { 0, 1, 2 })
            {
                SCOPED_TRACE (std::string (c.name) + (colour.isOpaque() ? ", opaque" : ", translucent")
                              + (setting == 1 ? ", moved" : setting == 2 ? ", clipped" : ""));
                const auto draw = [&] (bool inBands)
                {
                    auto image = blank();
                    juce::Graphics g (image);
                    if (setting == 1)
                        g.setOrigin ({ -7, 5 });
                    if (setting == 2)
                        g.reduceClipRegion (37, 23, 201, 71);
                    g.setColour (colour);
                    if (inBands)
                        PixelColumns::strokeInBands (g, c.path, c.type);
                    else
                        g.strokePath (c.path, c.type);
                    return image;
                };
                const auto whole = draw (false), bands = draw (true);

                int lit = 0, differing = 0;
                for (int y = 0; y < height; ++y)
                    for (int x = 0; x < width; ++x)
                    {
                        lit += whole.getPixelAt (x, y) != juce::Colours::black ? 1 : 0;
                        differing += whole.getPixelAt (x, y) != bands.getPixelAt (x, y) ? 1 : 0;
                    }
                EXPECT_GT (lit, 100);
                EXPECT_EQ (differing, 0);
            }
}
