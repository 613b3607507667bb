// The report's pictures of the sweep results (time alignment, crossover alignment) and the order
// of all four.

#include "session/charts/ReportCharts.h"

#include "core/Utf8.h"
#include "session/charts/ReportChartPainting.h"
#include "shell/Palette.h"
#include "timealign/IRLanes.h"
#include "timealign/XoverAlignChart.h"
#include "timealign/sweep/XoverAlignAnalysis.h"

#include <cmath>

namespace
{
    // The first sample of largest magnitude, as the lanes mark it.
    int peakIndexOf (const std::vector<float>& ir)
    {
        size_t best = 0;

        // The strict comparison keeps the earliest of equal peaks: for 0.2, -0.9, 0.9 the result
        // is 1. An empty response gives 0, which is no valid index, so timeAlignment drops such
        // channels before it builds lanes.
        for (size_t k = 1; k < ir.size(); ++k)
            if (std::abs (ir[k]) > std::abs (ir[best]))
                best = k;

        return static_cast<int> (best);
    }

    // The crossover analysis's records of the takes, as XoverAlignAnalysis::fromResults makes them
    // from a plain list.
    std::vector<XoverAlignAnalysis::Measured> measuredOf (const Session::Takes& takes)
    {
        // One record per take, in the same order and with none skipped. crossover and
        // crossoverPair rely on this, since they use a position in one list as a position in the
        // other. The values are filled by position, so their order must match the fields of
        // Measured.
        std::vector<XoverAlignAnalysis::Measured> records;
        records.reserve (takes.size());

        for (const auto& m : takes)
            records.push_back ({ m.id, m.name, m.colour, m.magDb, m.phaseDeg, m.sampleRate, m.delayMs, m.levelDb });

        return records;
    }

    // A channel's lane as measured: its arrival on the lanes' axis, no reference offset.
    IRLanes::Lane laneOf (const Session::Measurement& m)
    {
        IRLanes::Lane lane;
        lane.id = m.id;
        lane.name = m.name;
        lane.ir = m.ir;
        // A missing or negative rate falls back to 48000, so the lane never gets a rate it cannot
        // turn into time.
        lane.sampleRate = m.sampleRate > 0.0 ? m.sampleRate : 48000.0;
        lane.peakIndex = peakIndexOf (m.ir);
        // The arrival comes from the measured delay, not from the peak's index, so the lane shows
        // the same figure as the measurement.
        lane.peakTimeMs = m.delayMs;
        lane.hasResult = true;
        lane.uncertain = ! m.polarityCertain;
        // Inversion is claimed only when the polarity is certain. A take with an uncertain
        // polarity is marked uncertain and not inverted, even if its stored sign is negative.
        lane.inverted = ! lane.uncertain && ! m.polarityPositive;
        lane.clipped = m.clipped;
        return lane;
    }
}

//==================================================================================================
namespace ReportChartPainting
{
    bool timeAlignment (juce::Graphics& g, const Session::Takes& channels, juce::Rectangle<int> area)
    {
        std::vector<IRLanes::Lane> lanes;

        for (const auto& m : channels)
            if (Session::hasCurves (m) && ! m.ir.empty())
                lanes.push_back (laneOf (m));

        // Decided before the first fill, which keeps the promise that false means nothing was
        // painted.
        if (lanes.empty())
            return false;

        g.setColour (Palette::background);
        g.fillRect (area);

        // The margin the screens keep around their views. Off the window the lanes show at once:
        // no wipe waits for a frame that never comes.
        const auto inner = area.reduced (6);
        IRLanes view;
        view.setSize (inner.getWidth(), inner.getHeight());
        view.setLanes (std::move (lanes));
        // The picture shows the arrivals as measured, without the delays applied.
        view.setAfterDelay (false);
        paintWhole (g, view, inner);
        return true;
    }

    bool crossover (juce::Graphics& g, const Session::Takes& channels, juce::Rectangle<int> whole)
    {
        const auto pair = Session::crossoverPair (channels);
        if (pair.size() != 2)
            return false;

        const auto records = measuredOf (channels);
        // The analysis names channels by position counted from 1, not by the take's own id: a pair
        // of 0 and 2 becomes 1 and 3. This is why the whole list of records is passed on and not
        // just the two chosen.
        const int idA = static_cast<int> (pair[0]) + 1, idB = static_cast<int> (pair[1]) + 1;

        using Outcome = XoverAlignAnalysis::Alignment::Outcome;
        const auto alignment = XoverAlignAnalysis::autoAlign (records, idA, idB);
        const bool found = alignment.outcome == Outcome::found;
        // Without a found alignment the view is computed with no delay and no inversion, so the
        // chart shows the two channels as they were measured.
        auto view = XoverAlignAnalysis::recompute (records, idA, idB, found ? alignment.delayMs : 0.0f, found && alignment.inverted);

        // The last way out before painting starts; from here on the function must return true.
        if (view.kind != XoverAlignAnalysis::View::Kind::analysed)
            return false;

        // The line the screen shows after "자동 정렬".
        const auto resultLine = found                                  ? XoverAlignAnalysis::recommendationLine (records[pair[1]].name, alignment)
                                : alignment.outcome == Outcome::noBand ? XoverAlignAnalysis::cannotAlignText()
                                                                       : view.resultLine;

        g.setColour (Palette::background);
        g.fillRect (whole);
        // What the chart gets: for a height of 400 the margin leaves 388, then the result line
        // takes 30, the level note 22 and the gap 4, so 332 remain.
        auto area = whole.reduced (6);

        g.setColour (Palette::brightText);
        g.setFont (juce::Font (13.0f, juce::Font::bold));
        g.drawText (resultLine, area.removeFromTop (30).reduced (6, 0), juce::Justification::centredLeft, true);

        // The note changes to the warning colour when the levels are not known, along with its
        // text.
        g.setColour (view.levelsKnown ? Palette::labelText : Palette::warning);
        g.setFont (juce::Font (11.5f));
        g.drawText (XoverAlignAnalysis::levelNote (view.levelsKnown), area.removeFromTop (22).reduced (6, 0),
                    juce::Justification::centredLeft, true);
        area.removeFromTop (4);

        XoverAlignChart chart;
        chart.setTraces (std::move (view.traces));
        chart.setBand (view.band.lo, view.band.hi);
        paintAlone (g, chart, area);
        return true;
    }
}

//==================================================================================================
namespace Session
{
    // Paints the charts one by one into images of their own and keeps those that had something to
    // show, so the result can be shorter than the list of charts, or empty. Each title travels
    // with its image, and a reader should not identify a chart by its position.
    ChartImages reportCharts (const Data& data, int width, int height)
    {
        ChartImages charts;
        if (width <= 0 || height <= 0)
            return charts;

        for (const auto which : allReportCharts)
        {
            auto image = ReportChartPainting::blank (width, height);
            bool painted = false;
            {
                // The inner braces end the graphics context before the image is moved into the
                // list; it must not still be drawing on an image that has been handed over.
                juce::Graphics g (image);
                painted = paintReportChart (g, data, which, width, height);
            }

            if (painted)
                charts.emplace_back (reportChartTitle (which), std::move (image));
        }

        return charts;
    }

    juce::String reportChartTitle (ReportChart which)
    {
        // The screens' own names, as the navigation shows them.
        switch (which)
        {
            case ReportChart::timeAlignment: return u8 ("타임 얼라인먼트");
            case ReportChart::crossover:     return u8 ("크로스오버 정렬");
            case ReportChart::distortion:    return u8 ("전 대역 왜율");
            case ReportChart::acoustics:     return u8 ("실내 음향");
        }

        return {};
    }

    bool paintReportChart (juce::Graphics& g, const Data& data, ReportChart which, int width, int height)
    {
        if (width <= 0 || height <= 0)
            return false;

        // The area starts at the context's own origin, so a caller that wants the picture
        // elsewhere on a page has to shift the origin first.
        const juce::Rectangle<int> area (0, 0, width, height);

        switch (which)
        {
            case ReportChart::timeAlignment: return ReportChartPainting::timeAlignment (g, data.channels, area);
            case ReportChart::crossover:     return ReportChartPainting::crossover (g, data.channels, area);
            case ReportChart::distortion:    return ReportChartPainting::distortion (g, data.distortion, area);
            case ReportChart::acoustics:     return ReportChartPainting::acoustics (g, data.acoustics, area);
        }

        return false;
    }

    // Picks the first two channels that have a name and a curve that can be analysed, as positions
    // in the list. With four channels, the first unnamed and the third without a curve, it gives 1
    // and 3.
    std::vector<size_t> crossoverPair (const Takes& channels)
    {
        const auto records = measuredOf (channels);
        std::vector<size_t> pair;

        // Stops as soon as two are found, so no curve is built for the channels after them.
        for (size_t i = 0; i < records.size() && pair.size() < 2; ++i)
            if (records[i].name.isNotEmpty() && ! XoverAlignAnalysis::makeCurve (records[i]).empty())
                pair.push_back (i);

        // One usable channel is no pair: the result holds either two positions or none.
        if (pair.size() < 2)
            pair.clear();

        return pair;
    }
}
