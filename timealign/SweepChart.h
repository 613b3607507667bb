#pragma once

#include "core/AnalysisWorker.h"
#include "shell/ChartZoom.h"
#include "shell/PixelColumns.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdint>
#include <map>
#include <memory>
#include <utility>
#include <vector>

// The zoomable chart of the time-alignment screen: one curve per measured channel over time
// (impulse responses) or over frequency (magnitude, phase). The screen owns one per mode and fills
// it through setTrace; the user pans by dragging, zooms with the wheel and the attached buttons, and
// double-clicks back to the mode's default view.
//
// The view arithmetic (defaults, limits, zoom, pan, wheel, time span) and what is painted (plot
// rectangle, grid, curve strokes, label boxes) are static functions of a view, so that every rule can
// be checked without a window.
class SweepChart : public juce::Component
{
public:
    enum Mode
    {
        Impulse = 0,    // time in ms (linear) against the normalised impulse response
        Frequency = 1,  // frequency in Hz (log) against magnitude in dB
        Phase = 2       // frequency in Hz (log) against phase in degrees
    };

    // One curve, keyed by channel id in the chart.
    struct Trace
    {
        std::vector<float> xs;       // ms in Impulse mode, Hz otherwise
        std::vector<float> ys;
        juce::uint32 colour = 0xffffffff;
        juce::String name;           // drawn at the right end of the curve; empty for none
        bool visible = true;         // a hidden trace stays in the chart but is not drawn
    };

    // The visible ranges.
    struct View
    {
        float xMin = 0.0f, xMax = 0.0f, yMin = 0.0f, yMax = 0.0f;

        bool operator== (const View& o) const noexcept
        {
            return xMin == o.xMin && xMax == o.xMax && yMin == o.yMin && yMax == o.yMax;
        }
        bool operator!= (const View& o) const noexcept { return ! operator== (o); }
    };

    SweepChart();

    //==============================================================================================
    // Sets the mode and its default view.
    void setMode (Mode newMode);
    Mode getMode() const noexcept { return mode; }

    // The current mode's default view; no repaint of its own.
    void resetRange();

    // Taken by value: a screen that hands over curves it made moves them in (a sweep's curves are
    // megabytes, and a copy costs their pages).
    //
    // What every paint works from (the curve's blocks, runs and their extremes) is made from its
    // points here, or for a mode at setMode: at once while the points so made since the last paint
    // stay within getPreparedAtOnce(), otherwise on the chart's worker, and the call returns at once.
    // Until the worker's result lands, a paint leaves that curve and its name out and draws the rest
    // of the chart as it will draw it then; when it lands the chart repaints with the curve. A result
    // for points or a mode since replaced is dropped.
    void setTrace (const juce::String& id, Trace trace);
    // An id without a trace changes nothing.
    void setTraceVisible (const juce::String& id, bool visible);
    void clearTraces();
    const std::map<juce::String, Trace>& getTraces() const noexcept { return traces; }

    // A trace whose points are worked out, so that a paint draws it (hidden or not).
    bool isReady (const juce::String& id) const;

    // About a millisecond of work: an impulse response, or a short sweep's curve. Eight curves of a
    // long sweep in three charts, made at once, would hold the message thread for frames.
    static constexpr size_t defaultPreparedAtOnce = size_t (1) << 17;
    size_t getPreparedAtOnce() const noexcept { return preparedAtOnce; }
    // For the tests: 0 hands every curve to the worker, a large number makes each at once.
    void setPreparedAtOnce (size_t points) noexcept { preparedAtOnce = points; }

    // For the tests: the worker that makes long curves' data (hold its jobs with HeldJob).
    AnalysisWorker& getWorker() noexcept { return worker; }

    // Impulse mode only: brings firstMs..lastMs into view unless it already lies inside it.
    void showTimeSpan (float firstMs, float lastMs);

    // The zoom buttons' factors: 0.8 zooms in, 1.25 out. Nothing happens while the plot has no
    // width or height, as for the mouse.
    void zoomX (float factor);
    void zoomY (float factor);

    View getView() const noexcept { return { xMin, xMax, yMin, yMax }; }
    ChartZoom& getZoom() noexcept { return zoom; }

    // Pixel column of an x value in a plot rectangle, for the current mode and view.
    float xToPixel (float x, juce::Rectangle<float> plot) const noexcept;

    //==============================================================================================
    // The rules, as functions of a view.

    static constexpr int plotLeft = 44;
    static constexpr int plotTop = 4;
    static constexpr int titleBottom = 19;  // the mode's title, right-aligned at the top of the plot

    // x 44, y 4, width w - 48, height h - 22, never negative.
    static juce::Rectangle<int> plotArea (int width, int height) noexcept;
    juce::Rectangle<int> plotArea() const noexcept { return plotArea (getWidth(), getHeight()); }

    static View defaultView (Mode m) noexcept;

    // The limits every zoom, pan and time span ends with (not the defaults): a minimum span, the
    // outer bounds, and a y range that always holds 0.
    static View clamped (Mode m, View v) noexcept;

    // Each returns the clamped result.
    static View zoomedX (Mode m, View v, float factor) noexcept;
    static View zoomedY (Mode m, View v, float factor) noexcept;
    static View timeSpanShown (Mode m, View v, float firstMs, float lastMs) noexcept;
    // A drag of dx, dy pixels from the view at the press, over a plot of plotWidth x plotHeight.
    static View dragged (Mode m, View atPress, float dx, float dy, float plotWidth, float plotHeight) noexcept;
    // The wheel over pixel column eventX: 0.82 for a positive deltaY (in), 1.22 otherwise (out),
    // keeping the value under the pointer in place.
    static View wheeled (Mode m, View v, int eventX, float deltaY, float plotWidth) noexcept;

    static float xToPixel (Mode m, View v, float x, juce::Rectangle<float> plot) noexcept;
    // Inline: a repaint places every kept point of every curve with it.
    static float yToPixel (View v, float y, juce::Rectangle<float> plot) noexcept
    {
        return plot.getBottom() - (y - v.yMin) / (v.yMax - v.yMin) * plot.getHeight();
    }

    struct GridLine
    {
        float value = 0.0f;
        int pixel = 0;          // the truncated column (vertical lines) or row (horizontal lines)
        bool bright = false;    // the 0 ms, 0 dB / 0 degree or 1 kHz line
        juce::String label;
    };

    // The lines the grid draws for a view in a plot rectangle, left to right and bottom to top.
    static std::vector<GridLine> verticalGrid (Mode m, View v, juce::Rectangle<int> plot);
    static std::vector<GridLine> horizontalGrid (Mode m, View v, juce::Rectangle<int> plot);

    // The paths a trace is stroked as: none when it is hidden or has fewer than two usable points;
    // a gap where a value is no number (or a frequency not above 0 Hz), and on the phase chart where
    // neighbouring values jump by more than 160 degrees (a wrap, not a slope).
    static std::vector<juce::Path> traceStrokes (Mode m, View v, const Trace& t, juce::Rectangle<int> plot);

    // Where the trace's name goes: near the right end of the plot at the height of the curve's
    // middle sample, moved into labelArea where that lies outside it. Empty when the trace has no
    // name or no strokes, or the plot no room.
    static juce::Rectangle<int> labelBox (Mode m, View v, const Trace& t, juce::Rectangle<int> plot);

    // Where names may lie: the plot less the title's row at its top and the zoom buttons' row at its
    // bottom, or the whole plot where that leaves no room for a name.
    static juce::Rectangle<int> labelArea (juce::Rectangle<int> plot) noexcept;

    // The label boxes of the traces drawn, in key order, each moved by whole label heights (down
    // first, then up, nearest first) until it covers none placed before it and stays in labelArea;
    // where no such place is left, it keeps its own.
    static std::vector<juce::Rectangle<int>> separatedLabels (std::vector<juce::Rectangle<int>> boxes, juce::Rectangle<int> plot);

    static constexpr int labelHeight = 12;

    static juce::String title (Mode m);
    static juce::String hintText();

    //==============================================================================================
    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void mouseDoubleClick (const juce::MouseEvent&) override;
    void mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails&) override;
    void paint (juce::Graphics&) override;
    void resized() override;

private:
    // One point of a stroke in pixels; straight: joined to the one before by a line rather than a
    // curve.
    struct StrokePoint
    {
        juce::Point<float> at;
        bool straight = false;
    };

    // The working storage of one pass over a trace, kept between paints: made afresh at every view,
    // its pages would be faulted in again at every step of a drag. Each trace has its own, so that a
    // chart's traces are worked out side by side; the chart's own holds the columns' edges, which
    // every curve of a chart shares.
    struct Scratch
    {
        std::vector<double> edges;
        std::vector<size_t> kept;
        std::vector<long> keptColumns;
        std::vector<float> placed;   // the pixel column places of the kept points
        std::vector<StrokePoint> points;

        // What edges were made for: every curve of a chart shares one mode, view and plot width,
        // and a log axis costs a power per column.
        Mode edgesMode = Impulse;
        View edgesView { 0.0f, 0.0f, 0.0f, 0.0f };
        int edgesWidth = -1;
    };

    // Calls line (points) for each unbroken line of traceStrokes; blocks, runs, their extremes and
    // groups, where given, are the trace's, for a quicker pass over the same points. With the
    // extremes, a line whose points all lie in one pixel column (all of them straight, then) is
    // handed to bar (column, top, bottom) instead, as the rows its points span there; with the
    // groups, a group of such lines in one column is handed over as the merged rows they span.
    // edges are the columns' (columnEdges); scratch holds the pass's working storage.
    template <typename Line, typename Bar>
    static void forEachStroke (Mode m, View v, const Trace& t, juce::Rectangle<int> plot, const PixelColumns::Blocks* blocks,
                               const std::vector<std::pair<size_t, size_t>>* runs,
                               const std::vector<PixelColumns::RunExtremes>* extremes,
                               const PixelColumns::RunGroups* groups, const std::vector<double>& edges, Scratch& scratch,
                               Line&& line, Bar&& bar);

    // The x values of the edges of the plot's pixel columns in mode m and view v, made into
    // scratch.edges unless they were made there for the same mode, view and width.
    static const std::vector<double>& columnEdges (Mode m, View v, int width, Scratch& scratch);

    // The [begin, end) of each run of points joined in mode m: split where a value is no number, and
    // on the phase chart at a wrap.
    static std::vector<std::pair<size_t, size_t>> runsOf (Mode m, const Trace& t);

    // A trace as painted: its lines by pixel column for one mode, view and plot, and what it keeps
    // of the trace's points between views.
    struct Summary
    {
        Mode mode = Impulse;
        View view { 0.0f, 0.0f, 0.0f, 0.0f };
        juce::Rectangle<int> plot { -1, -1, 0, 0 };   // none yet: no plot lies there
        int lines = 0;
        PixelColumns::ColumnStroke stroke;
        PixelColumns::Blocks blocks;
        std::vector<std::pair<size_t, size_t>> runs;
        std::vector<PixelColumns::RunExtremes> extremes;   // one per run
        PixelColumns::RunGroups groups;
        Scratch scratch;
        bool prepared = false;
        Mode preparedMode = Impulse;
        std::uint64_t version = 0;   // of the trace's points: a result made from older ones is dropped

        // Worked out again at the next paint.
        void forgetView() noexcept { plot = { -1, -1, 0, 0 }; }
    };

    // The blocks, runs, extremes and groups of a trace in mode m: made when its data arrives (or the
    // mode changes), so that no paint, the first one included, passes over all of its points.
    static void prepare (Mode m, const float* xs, const float* ys, size_t n, Summary& s);
    static std::vector<std::pair<size_t, size_t>> runsOf (Mode m, const float* xs, const float* ys, size_t n);

    // Where a worker's job finds one trace's points; they stay in place while it runs (retire).
    struct Points
    {
        juce::String id;
        std::uint64_t version = 0;
        const float* xs = nullptr;
        const float* ys = nullptr;
        size_t n = 0;
    };

    // Makes each trace's data not made for the current mode: at once within the budget, the rest
    // in one job on the worker (replacing the job before it).
    void prepareAtOnceOrLater();
    void land (Mode m, std::vector<std::pair<Points, Summary>>& made);
    // A trace's points replaced or cleared: freed on the worker, never here. A job may still read
    // them, and at 19 curves of a long sweep the pages freed would hold the message thread for
    // frames. Every job frees what was retired before it started (nothing it reads: it reads only
    // the traces of the moment); with no job to come, a job of its own does.
    struct Retired;
    void retire (Trace& t);
    void releaseRetired();
    bool madeForMode (const Summary& s) const noexcept { return s.prepared && s.preparedMode == mode; }
    static void summarise (Mode m, View v, const Trace& t, juce::Rectangle<int> plot, Summary& s, const std::vector<double>& edges);

    Mode mode = Impulse;
    std::map<juce::String, Trace> traces;
    std::map<juce::String, Summary> summaries;
    Scratch scratch;
    float xMin = -5.0f, xMax = 80.0f, yMin = -1.2f, yMax = 1.2f;
    bool dragging = false;
    juce::Point<float> dragStart;
    View atPress;
    ChartZoom zoom;
    std::uint64_t lastVersion = 0;
    size_t preparedSincePaint = 0, preparedAtOnce = defaultPreparedAtOnce;
    std::shared_ptr<Retired> retired;
    // Last: destroyed first, so that it waits for a job that reads the traces' points.
    AnalysisWorker worker;

    void setView (View v) noexcept;
    bool plotIsEmpty() const noexcept;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SweepChart)
};
