#include "shell/LogFrequencyAxis.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

// The suite compiles several test files as one: this file's own names stay in a namespace of its own.
namespace log_frequency_axis_test
{

namespace
{
    constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
    constexpr double kInf = std::numeric_limits<double>::infinity();

    // 20 Hz to 20 kHz over 1000 px from x = 52: three decades, so each decade is 1000/3 px.
    const LogFrequencyAxis standard { 20.0, 20000.0, 52.0, 1000.0 };
    constexpr double decadePx = 1000.0 / 3.0;
}

TEST (LogFrequencyAxis, DecadesAreEvenlySpacedAndPositionsOutsideTheViewAreNotClamped)
{
    struct Case { double hz; double x; };
    const Case cases[] = {
        { 20.0, 52.0 },
        { 200.0, 52.0 + decadePx },
        { 2000.0, 52.0 + 2.0 * decadePx },
        { 20000.0, 1052.0 },
        { std::sqrt (20.0 * 20000.0), 552.0 },            // the geometric centre lies in the middle
        { 40.0, 52.0 + decadePx * std::log10 (2.0) },     // an octave is log10(2) of a decade
        { 10.0, 52.0 - decadePx * std::log10 (2.0) },     // below the view: left of the span
        { 40000.0, 1052.0 + decadePx * std::log10 (2.0) } // above it: right of the span
    };

    for (const auto& c : cases)
        EXPECT_NEAR (standard.xFor (c.hz), c.x, 1e-9) << c.hz;
}

TEST (LogFrequencyAxis, ClampedPositionsStayOnTheSpan)
{
    EXPECT_DOUBLE_EQ (standard.clampedXFor (10.0), 52.0);
    EXPECT_DOUBLE_EQ (standard.clampedXFor (40000.0), 1052.0);
    EXPECT_DOUBLE_EQ (standard.clampedXFor (kInf), 1052.0);
    EXPECT_NEAR (standard.clampedXFor (200.0), 52.0 + decadePx, 1e-9);
}

TEST (LogFrequencyAxis, FrequenciesWithoutAPositionAndBrokenViewsMapToTheLeftEdge)
{
    for (const double hz : { 0.0, -100.0, kNaN, -kInf })
    {
        EXPECT_EQ (standard.xFor (hz), 52.0) << hz;
        EXPECT_EQ (standard.clampedXFor (hz), 52.0) << hz;
    }

    const LogFrequencyAxis brokenViews[] = {
        { 1000.0, 1000.0, 52.0, 1000.0 },  // empty
        { 2000.0, 1000.0, 52.0, 1000.0 },  // inverted
        { 0.0, 1000.0, 52.0, 1000.0 },     // starts at 0 Hz
        { -20.0, 1000.0, 52.0, 1000.0 },
        { kNaN, 1000.0, 52.0, 1000.0 },
        { 20.0, kNaN, 52.0, 1000.0 },
    };

    for (const auto& axis : brokenViews)
    {
        EXPECT_EQ (axis.xFor (500.0), 52.0) << axis.minHz << " .. " << axis.maxHz;
        EXPECT_EQ (axis.clampedXFor (500.0), 52.0) << axis.minHz << " .. " << axis.maxHz;
    }

    // An infinite frequency over no width has no position at all; it still lands on the span.
    const LogFrequencyAxis noWidth { 20.0, 20000.0, 52.0, 0.0 };
    EXPECT_EQ (noWidth.clampedXFor (kInf), 52.0);
    EXPECT_EQ (noWidth.xFor (500.0), 52.0);
}

TEST (LogFrequencyAxis, FrequencyUnderAPixelInvertsThePosition)
{
    for (const double hz : { 15.0, 20.0, 63.0, 1000.0, 12345.0, 20000.0, 24000.0 })
        EXPECT_NEAR (standard.frequencyAt (standard.xFor (hz)), hz, hz * 1e-12) << hz;

    EXPECT_DOUBLE_EQ (standard.frequencyAt (52.0), 20.0);
    EXPECT_DOUBLE_EQ (standard.frequencyAt (1052.0), 20000.0);
    EXPECT_NEAR (standard.frequencyAt (552.0), std::sqrt (20.0 * 20000.0), 1e-9);

    // With no width there is nothing to invert: the view's start.
    EXPECT_DOUBLE_EQ ((LogFrequencyAxis { 20.0, 20000.0, 52.0, 0.0 }).frequencyAt (300.0), 20.0);
}

TEST (LogFrequencyAxis, ZoomKeepsTheChosenFrequencyUnderItsPixel)
{
    // Zooming in by 0.8 about the centre shrinks the 1.5 decades on each side to 1.2 decades.
    const auto in = standard.zoomedAbout (standard.centreHz(), 0.8);
    EXPECT_NEAR (in.minHz, std::pow (10.0, std::log10 (20.0) + 0.3), 1e-9);      // about 39.9 Hz
    EXPECT_NEAR (in.maxHz, std::pow (10.0, std::log10 (20000.0) - 0.3), 1e-6);   // about 10 024 Hz
    EXPECT_NEAR (in.minHz, 39.905, 1e-3);
    EXPECT_NEAR (in.maxHz, 10023.7, 0.1);

    const auto out = standard.zoomedAbout (standard.centreHz(), 1.25);
    EXPECT_NEAR (std::log10 (out.maxHz / out.minHz), 3.0 * 1.25, 1e-12);
    EXPECT_NEAR (std::sqrt (out.minHz * out.maxHz), standard.centreHz(), 1e-9);

    // About any pointer frequency, that frequency stays where it was on the span.
    for (const double x : { 52.0, 200.0, 552.0, 1000.0, 1052.0 })
        for (const double k : { 0.8, 1.25 })
        {
            const double fc = standard.frequencyAt (x);
            const auto view = standard.zoomedAbout (fc, k);
            const LogFrequencyAxis zoomed { view.minHz, view.maxHz, standard.left, standard.width };
            EXPECT_NEAR (zoomed.xFor (fc), x, 1e-9) << "x " << x << ", factor " << k;
            EXPECT_NEAR (std::log10 (view.maxHz / view.minHz), 3.0 * k, 1e-12);
        }
}

TEST (LogFrequencyAxis, PanningMovesThePictureWithThePointer)
{
    for (const double dx : { -300.0, -1.0, 0.0, 25.0, 1000.0 })
    {
        const auto view = standard.pannedBy (dx);
        const LogFrequencyAxis panned { view.minHz, view.maxHz, standard.left, standard.width };

        // What was under x - dx is now under x, and the span keeps its three decades.
        for (const double x : { 52.0, 400.0, 1052.0 })
            EXPECT_NEAR (panned.frequencyAt (x) / standard.frequencyAt (x - dx), 1.0, 1e-12) << "dx " << dx;

        EXPECT_NEAR (view.maxHz / view.minHz, 1000.0, 1e-9);
    }

    // Dragging right by a whole decade's width shows the decade below.
    const auto right = standard.pannedBy (decadePx);
    EXPECT_NEAR (right.minHz, 2.0, 1e-12);
    EXPECT_NEAR (right.maxHz, 2000.0, 1e-9);

    const auto still = (LogFrequencyAxis { 20.0, 20000.0, 52.0, 0.0 }).pannedBy (100.0);
    EXPECT_EQ (still.minHz, 20.0);
    EXPECT_EQ (still.maxHz, 20000.0);
}

TEST (LogFrequencyAxis, GridTablesAreCutToTheViewWithItsEndsIncluded)
{
    const std::vector<float> table { 20, 50, 100, 200, 500, 1000, 2000, 5000, 10000, 20000 };

    EXPECT_EQ (standard.within (table), table);
    EXPECT_EQ ((LogFrequencyAxis { 45.0, 1200.0, 0.0, 100.0 }).within (table), (std::vector<float> { 50, 100, 200, 500, 1000 }));
    EXPECT_EQ ((LogFrequencyAxis { 50.0, 1000.0, 0.0, 100.0 }).within (table), (std::vector<float> { 50, 100, 200, 500, 1000 }));
    EXPECT_TRUE ((LogFrequencyAxis { 21.0, 49.0, 0.0, 100.0 }).within (table).empty());
    EXPECT_TRUE (standard.within ({}).empty());

    // The table's order is kept, whatever it is.
    EXPECT_EQ (standard.within ({ 5000, 20, 30000, 100 }), (std::vector<float> { 5000, 20, 100 }));
}

// Every chart's grid names its frequencies as every frequency text reads, without the unit: three
// significant digits, kilohertz from what rounds to 1000 Hz (999.7 Hz never reads "1000").
TEST (LogFrequencyAxis, LabelsReadAsEveryFrequencyAndSwitchToKilohertzFromOneThousand)
{
    struct Case { double hz; const char* text; };
    const Case cases[] = {
        { 10, "10" }, { 20, "20" }, { 50, "50" }, { 100, "100" }, { 500, "500" },
        { 1000, "1k" }, { 2000, "2k" }, { 5000, "5k" }, { 10000, "10k" }, { 20000, "20k" }, { 50000, "50k" },
        { 1500, "1.5k" }, { 2500, "2.5k" }, { 1250, "1.25k" }, { 15000, "15k" }, { 1001, "1k" }, { 100000, "100k" },
        { 20.4, "20.4" }, { 31.5, "31.5" }, { 20.7, "20.7" }, { 999.4, "999" }, { 999.7, "1k" },
        { 1000.4, "1k" }, { 1234.4, "1.23k" }, { 1499.6, "1.5k" }, { 12345.6, "12.3k" },
        { 0, "0" }, { 0.04, "0" }, { -0.3, "0" },
        { -20, "" }, { kNaN, "" }, { kInf, "" }, { -kInf, "" },
    };

    for (const auto& c : cases)
        EXPECT_EQ (LogFrequencyAxis::label (c.hz), juce::String (c.text)) << c.hz;
}

//==================================================================================================
// Labels placed along the axis at 7 px a character (the unit "Hz" 14 px): none overlaps another
// (4 px apart at least), none leaves the span, the unit takes the right end, and the grid's last
// label ("20k" on a full view) stays readable beside it instead of under it.
TEST (LogFrequencyAxis, PlacedLabelsNeitherOverlapNorLeaveTheSpan)
{
    const std::vector<float> grid { 20.0f, 50.0f, 100.0f, 200.0f, 500.0f, 1000.0f, 2000.0f, 5000.0f, 10000.0f, 20000.0f };
    const auto textWidth = [] (const juce::String& text) { return 7.0 * text.length(); };

    struct Case { const char* what; double minHz, maxHz, left, width; const char* unit; const char* lastLabel; };
    const Case cases[] = {
        { "a wide chart with its unit", 20.0, 20000.0, 48.0, 900.0, "Hz", "20k" },
        { "a narrow chart with its unit", 20.0, 20000.0, 48.0, 220.0, "Hz", "" },
        { "a wide chart without unit", 20.0, 20000.0, 0.0, 900.0, "", "20k" },
        { "a view inside the grid", 60.0, 4000.0, 10.0, 400.0, "Hz", "2k" },
        { "a span too small for any", 20.0, 20000.0, 0.0, 10.0, "Hz", "" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const LogFrequencyAxis axis { c.minHz, c.maxHz, c.left, c.width };
        const auto labels = axis.placeLabels (grid, textWidth, c.unit);

        for (size_t i = 0; i < labels.size(); ++i)
        {
            EXPECT_GE (labels[i].x, c.left) << labels[i].text;
            EXPECT_LE (labels[i].x + labels[i].width, c.left + c.width + 1e-9) << labels[i].text;
            if (i > 0)
            {
                EXPECT_GE (labels[i].x, labels[i - 1].x + labels[i - 1].width + 4.0 - 1e-9) << labels[i - 1].text << " / " << labels[i].text;
            }
        }

        if (juce::String (c.unit).isEmpty() || c.width < 14.0)
        {
            EXPECT_TRUE (labels.empty() || labels.back().hz > 0.0);
        }
        else
        {
            ASSERT_FALSE (labels.empty());
            EXPECT_EQ (labels.back().text, c.unit);
            EXPECT_DOUBLE_EQ (labels.back().x + labels.back().width, c.left + c.width);
        }

        // The last grid label, where named: still shown, within a label's width of its own line.
        if (juce::String (c.lastLabel).isNotEmpty())
        {
            const auto last = std::find_if (labels.begin(), labels.end(), [&c] (const auto& l) { return l.text == c.lastLabel; });
            ASSERT_NE (last, labels.end());
            EXPECT_NEAR (last->x + last->width / 2.0, axis.clampedXFor (last->hz), last->width + 16.0);
        }
    }

    // A gridline's own label is centred on it where nothing is in the way.
    const LogFrequencyAxis wide { 20.0, 20000.0, 0.0, 900.0 };
    const auto labels = wide.placeLabels (grid, textWidth, "Hz");
    const auto thousand = std::find_if (labels.begin(), labels.end(), [] (const auto& l) { return l.text == "1k"; });
    ASSERT_NE (thousand, labels.end());
    EXPECT_NEAR (thousand->x + thousand->width / 2.0, wide.xFor (1000.0), 1e-9);
}

} // namespace log_frequency_axis_test
