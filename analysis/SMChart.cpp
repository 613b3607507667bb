/*
 * Draws impulse responses, frequency curves or a spectrogram on a plot that can be panned and
 * zoomed, with a selector for the chart type. The type decides the axes, their limits, the grid
 * steps and which traces appear; the visible range is held in one viewport. Setters copy data into
 * the live trace, the named overlays or the spectrum history and ask for a repaint, and painting
 * reads them back. Wheel, drag and zoom-control changes reach the viewport first and then pass
 * through normalised, which brings the range within the type's limits before it is painted.
 */
#include "analysis/SMChart.h"

#include "core/LevelText.h"
#include "core/Utf8.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace
{
    const juce::Colour chartBackground (0xff07101cu), plotBackground (0xff050d17u), spectrogramBackground (0xff020810u);
    const juce::Colour plotBorder (0xff1a2e4au), gridColour (0x12ffffffu), strongGrid (0x35ffffffu);
    const juce::Colour labelColour (0xff3d5978u), liveColour (0xff4fc3f7u);
    const juce::Colour spectrogramLine (0x22ffffffu), spectrogramLabel (0xff5a8aaau), scaleLabel (0xff6090b0u);
    const juce::Colour spectrogramTitle (0xff3a4a5au), emptyMessage (0x801a3060u), hintColour (0x4c3d5978u);
    const juce::Colour peakAmber (0xfffbbf24u), peakGreen (0xff34d399u), peakRed (0xfff87171u);
    const juce::Colour zeroLine (0x665eead4u);

    // Factors of one wheel step; their product is 1.0004, so a step in followed by a step out
    // brings the range back almost exactly.
    constexpr float wheelIn = 0.82f, wheelOut = 1.22f;
    // minHz and maxLowHz bound the left edge of a frequency view, maxHz its right edge. The left
    // edge must stay above zero because the axis is logarithmic.
    constexpr float minHz = 10.0f, maxHz = 25000.0f, maxLowHz = 24000.0f, minOctaveRatio = 1.05f;
    // Level of a history row in which no bin is louder; quieter bins are raised to it.
    constexpr float historyFloorDb = -120.0f;
    // Columns up to this length are kept as raw bins, longer ones are resampled to logarithmic
    // rows. spectrogramColumn and paintSpectrogram must use the same limit, or raw columns would
    // be read as frequencies.
    constexpr int rawColumnMax = 8;

    juce::Font textFont (float height) { return juce::Font (height, juce::Font::plain); }

    // The spectrogram counts as a frequency view too: its x range is in Hz even though it is
    // painted upwards.
    bool isFrequencyView (SMChartType t) noexcept { return t != SMChartType::Impulse; }

    juce::String typeText (SMChartType t)
    {
        switch (t)
        {
            case SMChartType::Impulse:     return u8 ("임펄스");
            case SMChartType::Magnitude:   return u8 ("크기");
            case SMChartType::Phase:       return u8 ("위상");
            case SMChartType::Coherence:   return u8 ("코히런스");
            case SMChartType::GroupDelay:  return u8 ("군지연");
            case SMChartType::Spectrum:    return u8 ("스펙트럼");
            case SMChartType::Spectrogram: return u8 ("스펙트로그램");
        }
        return {};
    }

    // The order here is the order in the selector. The size is also the highest id selectorChanged
    // accepts, so the enumerators have to run from 0 without gaps.
    constexpr std::array<SMChartType, 7> allTypes { SMChartType::Impulse, SMChartType::Magnitude, SMChartType::Phase,
                                                    SMChartType::Coherence, SMChartType::GroupDelay, SMChartType::Spectrum,
                                                    SMChartType::Spectrogram };

    // Shifted by one because a ComboBox reserves id 0 for "nothing selected".
    int itemId (SMChartType t) noexcept { return static_cast<int> (t) + 1; }

    // The level limits of a frequency view: minimum span, bottom clamp and top bound.
    struct LevelLimits
    {
        // highestBottom + span must not exceed top, so that the smallest range still fits when the
        // bottom is at its highest: 35 + 5 = 40 for magnitude, 98 + 2 = 100 for group delay.
        float span, lowest, highestBottom, top;
    };

    // Serves the impulse view as well. The phase limits are in degrees and reach 40 beyond a half
    // turn on either side, so a curve at 180 can be seen clear of the plot's edge.
    LevelLimits levelLimits (SMChartType t) noexcept
    {
        switch (t)
        {
            case SMChartType::Impulse:    return { 0.2f, -2.0f, 1.8f, 2.0f };
            case SMChartType::Phase:      return { 20.0f, -220.0f, 180.0f, 220.0f };
            case SMChartType::Coherence:  return { 0.1f, -0.05f, 0.9f, 1.05f };
            case SMChartType::GroupDelay: return { 2.0f, -100.0f, 98.0f, 100.0f };
            case SMChartType::Magnitude:
            case SMChartType::Spectrum:
            case SMChartType::Spectrogram: break;
        }
        return { 5.0f, -100.0f, 35.0f, 40.0f };
    }

    // Distance between horizontal grid lines in the unit of the type's level axis. The default
    // magnitude range of -80 to 15 gets ten lines, from -80 to 10.
    float levelStep (SMChartType t) noexcept
    {
        switch (t)
        {
            case SMChartType::Impulse:    return 0.5f;
            case SMChartType::Phase:      return 45.0f;
            case SMChartType::Coherence:  return 0.2f;
            case SMChartType::GroupDelay: return 5.0f;
            case SMChartType::Magnitude:
            case SMChartType::Spectrum:
            case SMChartType::Spectrogram: break;
        }
        return 10.0f;
    }

    // The view's axes for a type: the frequency limits and the wheel's steps as data; the time and
    // level limits, which depend on the type and keep the zero line in sight, are SMChart::normalised's.
    ChartViewport viewportFor (SMChartType t)
    {
        using Axis = ChartViewport::Axis;
        // Starting from the default view means that a new viewport is also a reset one, which is
        // what resetView relies on.
        const auto v = SMChart::defaultView (t);
        const auto from = [] (float value) { return static_cast<double> (value); };

        const auto x = isFrequencyView (t) ? Axis::logarithmicFrom (from (v.minX), from (v.maxX))
                                                 .minWithin (from (minHz), from (maxLowHz))
                                                 .maxAtMost (from (maxHz))
                                                 .spanAtLeast (from (minOctaveRatio))
                                                 .wheelSteps (wheelIn, wheelOut)
                                           : Axis::linearFrom (from (v.minX), from (v.maxX)).wheelSteps (wheelIn, wheelOut);
        return ChartViewport (x, Axis::linearFrom (from (v.minY), from (v.maxY)).wheelSteps (wheelIn, wheelOut));
    }

    struct ColourStop
    {
        // Position on the scale from 0 to 1, with the colour's channels from 0 to 255.
        float v;
        int r, g, b;
    };

    // The positions must start at 0, end at 1 and rise strictly: spectrogramColour searches them
    // in order and divides by the distance between neighbours.
    constexpr std::array<ColourStop, 8> colourStops { { { 0.0f, 0, 0, 40 },
                                                        { 0.1f, 0, 0, 180 },
                                                        { 0.28f, 0, 200, 220 },
                                                        { 0.48f, 0, 200, 0 },
                                                        { 0.65f, 220, 220, 0 },
                                                        { 0.8f, 255, 100, 0 },
                                                        { 0.92f, 255, 0, 0 },
                                                        { 1.0f, 255, 255, 255 } } };

    // Linear blend from a to b, with the fraction cut off. Halfway from 40 to 180 gives 110.
    juce::uint8 channel (int a, int b, float t) noexcept
    {
        const auto v = static_cast<float> (a) + t * static_cast<float> (b - a);
        return static_cast<juce::uint8> (juce::jlimit (0, 255, static_cast<int> (v)));
    }

    // Frequency grid lines: their values and labels.
    constexpr std::array<float, 12> gridFrequencies { 20.0f, 31.5f, 63.0f, 125.0f, 250.0f, 500.0f,
                                                      1000.0f, 2000.0f, 4000.0f, 8000.0f, 16000.0f, 20000.0f };
    // 20 Hz and 20 kHz are left out; in the default view they would fall on the plot's bottom and
    // top edges.
    constexpr std::array<float, 10> spectrogramFrequencies { 31.5f, 63.0f, 125.0f, 250.0f, 500.0f,
                                                             1000.0f, 2000.0f, 4000.0f, 8000.0f, 16000.0f };

    // Cuts toward zero instead of rounding: -12.7 becomes "-12".
    juce::String truncated (float v) { return juce::String (static_cast<int> (v)); }
}

//==================================================================================================
SMChart::SMChart (SMChartType chartType)
    : type (chartType), viewport (viewportFor (chartType))
{
    setMouseCursor (juce::MouseCursor::CrosshairCursor);

    for (const auto t : allTypes)
        viewSelector.addItem (typeText (t), itemId (t));
    // The selector only mirrors the type the chart already has, so no change is announced.
    viewSelector.setSelectedId (itemId (type), juce::dontSendNotification);
    viewSelector.onChange = [this] { selectorChanged(); };
    addAndMakeVisible (viewSelector);

    // The zoom controls report factors through these callbacks; they go through the same limiting
    // as the wheel and the drag.
    zoom.attachTo (*this, ChartZoom::XY);
    zoom.onZoomX = [this] (float factor) { zoomX (factor); };
    zoom.onZoomY = [this] (float factor) { zoomY (factor); };

    resetView();
}

SMChart::~SMChart() = default;

std::unique_ptr<SMChart> makeSMChart (SMChartType type)
{
    return std::make_unique<SMChart> (type);
}

void SMChart::selectorChanged()
{
    const int id = viewSelector.getSelectedId();
    // Id 0 means nothing is selected, and ids beyond the list have no type; either would make the
    // cast below produce a value outside the enumeration.
    if (id < 1 || id > static_cast<int> (allTypes.size()))
        return;

    setType (static_cast<SMChartType> (id - 1));
}

// Switches the type and discards pan and zoom, since a range in milliseconds means nothing on a
// frequency axis. Traces and history are kept. Choosing the current type again also resets the
// view.
void SMChart::setType (SMChartType t)
{
    // Must come first: resetView builds the axes from the type.
    type = t;
    resetView();
    // When the call comes from code, a notification would lead through selectorChanged back into
    // setType and reset the view a second time.
    viewSelector.setSelectedId (itemId (t), juce::dontSendNotification);
    // The spectrogram's plot is narrower than the others, so the zoom controls have to follow a
    // change of type as well as a change of size.
    layoutZoom();
    repaint();
}

void SMChart::setLive (const Trace& trace)
{
    live = trace;
    hasLive = true;
    repaint();
}

void SMChart::setShowLive (bool on)
{
    showLive = on;
    repaint();
}

void SMChart::setReference (float ms)
{
    // In milliseconds. A negative value means that there is no reference: each impulse is then
    // aligned on its own peak and labelled with its absolute time.
    referenceMs = ms;
    repaint();
}

void SMChart::setTrace (const juce::String& name, const Trace& trace)
{
    // Adds the overlay or replaces the one of the same name, including its colour and visibility.
    traces[name] = trace;
    repaint();
}

void SMChart::removeTrace (const juce::String& name)
{
    traces.erase (name);
    repaint();
}

void SMChart::renameTrace (const juce::String& from, const juce::String& to)
{
    // Renaming onto a name in use would merge two overlays and lose one of them.
    if (from == to || traces.count (to) != 0)
        return;

    const auto it = traces.find (from);
    if (it == traces.end())
        return;

    // The trace is moved out before the erase, which destroys the element and invalidates the
    // iterator. The label is changed with the key so that the two stay equal.
    auto trace = std::move (it->second);
    traces.erase (it);
    trace.label = to;
    traces.emplace (to, std::move (trace));
    repaint();
}

void SMChart::setTraceColour (const juce::String& name, juce::uint32 colour)
{
    const auto it = traces.find (name);
    if (it == traces.end())
        return;

    // The alpha of this colour has no effect on screen; painting replaces it with the common alpha
    // of the overlays.
    it->second.colour = colour;
    repaint();
}

void SMChart::setTraceVisible (const juce::String& name, bool on)
{
    const auto it = traces.find (name);
    if (it == traces.end())
        return;

    it->second.visible = on;
    repaint();
}

//==================================================================================================
// The spectrogram's history

std::vector<float> SMChart::spectrogramColumn (const std::vector<float>& spectrumDb, double sampleRate)
{
    // Turns a spectrum into one history column. Short spectra are copied as they are; longer ones
    // become rows of equal width on a logarithmic scale from 20 Hz to 20 kHz, each holding the
    // largest level in its band.
    const auto n = spectrumDb.size();
    if (n <= static_cast<size_t> (rawColumnMax))
        return { spectrumDb.begin(), spectrumDb.begin() + static_cast<std::ptrdiff_t> (std::min<size_t> (n, maxHistoryColumns)) };

    // 20 Hz to 20 kHz is a ratio of 1000, or about 9.97 octaves. The number of rows does not
    // depend on the number of bins, so spectra of different sizes give columns of equal height.
    const int rows = juce::jlimit (16, 512, static_cast<int> (std::log2 (1000.0) * historyRowsPerOctave));
    const double rate = sampleRate > 0.0 ? sampleRate : 48000.0;
    // The bins run from 0 Hz to half the sample rate inclusive, hence n - 1 steps. With 1025 bins
    // at 48 kHz a step is 24000 / 1024 = 23.4375 Hz.
    const double binHz = rate * 0.5 / static_cast<double> (std::max<size_t> (1, n - 1));
    const auto lastBin = static_cast<long> (n - 1);

    // Held to the last bin, because at low sample rates the upper rows lie above half the rate and
    // would index past the end.
    const auto binAt = [&] (double hz) { return juce::jlimit (0L, lastBin, static_cast<long> (hz / binHz)); };

    std::vector<float> column (static_cast<size_t> (rows));
    for (int i = 0; i < rows; ++i)
    {
        // Neighbouring rows share a boundary: the upper edge of row i is the lower edge of row i +
        // 1, so no frequency between 20 Hz and 20 kHz falls between rows.
        const double lo = 20.0 * std::pow (1000.0, static_cast<double> (i) / rows);
        const double hi = 20.0 * std::pow (1000.0, static_cast<double> (i + 1) / rows);

        // A bin that is no number does not count: the floor stands for it.
        float largest = historyFloorDb;
        // Both ends are included, so a band narrower than one bin still reads the bin it lies in.
        // With steps of 23.4375 Hz, 100 to 105 Hz covers positions 4.27 to 4.48 and takes bin 4.
        // Taking the largest level keeps a narrow tone visible in a wide band.
        for (long k = binAt (lo); k <= binAt (hi); ++k)
            if (spectrumDb[static_cast<size_t> (k)] > largest)
                largest = spectrumDb[static_cast<size_t> (k)];

        column[static_cast<size_t> (i)] = largest;
    }

    return column;
}

void SMChart::pushHistory (const std::vector<float>& spectrumDb, double sampleRate)
{
    // An empty column would become the newest one and leave the picture without rows to map.
    if (spectrumDb.empty())
        return;

    // The newest column is at the back and the oldest is dropped from the front, so the picture
    // runs from left to right in time.
    history.push_back (spectrogramColumn (spectrumDb, sampleRate));
    while (history.size() > static_cast<size_t> (maxHistoryColumns))
        history.pop_front();

    repaint();
}

// Maps a position on the colour scale to a colour by blending between the two stops around it.
// Values outside 0 to 1 take the colour of the nearer end.
juce::Colour SMChart::spectrogramColour (float v) noexcept
{
    // NaN gets the colour of the top of the scale. In the history it can come from raw columns,
    // which are copied as they are, while resampled columns hold the floor instead.
    if (std::isnan (v))
        return juce::Colours::white;

    v = juce::jlimit (0.0f, 1.0f, v);

    for (size_t i = 0; i + 1 < colourStops.size(); ++i)
    {
        const auto& a = colourStops[i];
        const auto& b = colourStops[i + 1];
        // The first stop at or above v closes the segment. For v = 0.05 that is the stop at 0.1: t
        // = 0.5, and blue becomes 40 + 0.5 * 140 = 110.
        if (v <= b.v)
        {
            const float t = (v - a.v) / (b.v - a.v);
            return juce::Colour (channel (a.r, b.r, t), channel (a.g, b.g, t), channel (a.b, b.b, t));
        }
    }

    return juce::Colours::white;
}

//==================================================================================================
// The view

SMChart::View SMChart::defaultView (SMChartType t) noexcept
{
    // Order of the values: minX, maxX, minY, maxY. The impulse's x range is in milliseconds around
    // its zero point and starts at -5, so that the peak stands clear of the left edge; the other
    // types have x in Hz.
    switch (t)
    {
        case SMChartType::Impulse:     return { -5.0f, 80.0f, -1.2f, 1.2f };
        case SMChartType::Magnitude:   return { 20.0f, 20000.0f, -80.0f, 15.0f };
        case SMChartType::Phase:       return { 20.0f, 20000.0f, -180.0f, 180.0f };
        case SMChartType::Coherence:   return { 20.0f, 20000.0f, 0.0f, 1.0f };
        case SMChartType::GroupDelay:  return { 20.0f, 20000.0f, -20.0f, 20.0f };
        case SMChartType::Spectrum:    return { 20.0f, 20000.0f, -80.0f, 15.0f };
        case SMChartType::Spectrogram: return { 20.0f, 20000.0f, -90.0f, 0.0f };
    }
    return { 20.0f, 20000.0f, -80.0f, 15.0f };
}

// Brings a range within the limits of the type. Each axis is handled in the same order: widen it
// if it is too narrow, limit the lower end, then correct the upper end, because moving the lower
// end can close or invert the range again.
SMChart::View SMChart::normalised (SMChartType t, View v) noexcept
{
    // A range that is no number cannot be limited into shape; the view falls back to its default.
    const auto fallback = defaultView (t);
    if (! std::isfinite (v.minX) || ! std::isfinite (v.maxX))
    {
        // Both ends are replaced even if just one is bad: a kept lower end of 21000 Hz with the
        // default upper end of 20000 Hz would be inverted.
        v.minX = fallback.minX;
        v.maxX = fallback.maxX;
    }
    if (! std::isfinite (v.minY) || ! std::isfinite (v.maxY))
    {
        v.minY = fallback.minY;
        v.maxY = fallback.maxY;
    }

    if (t == SMChartType::Impulse)
    {
        // At least 2 ms must stay visible. A range of -2500 to -2400 has its lower end moved to
        // -2000, which leaves the upper end below it; the last step then sets that to -1998.
        if (v.maxX - v.minX < 2.0f)
            v.maxX = v.minX + 2.0f;
        v.minX = juce::jlimit (-2000.0f, 9000.0f, v.minX);
        v.maxX = v.maxX < v.minX + 2.0f ? v.minX + 2.0f : std::min (v.maxX, 10000.0f);
    }
    else
    {
        // The smallest span is a ratio here, as the axis is logarithmic. A range of 5 to 10.2 Hz
        // gets 10 as its lower end, and since 10.2 is below 1.05 * 10, the upper end becomes 10.5.
        // The upper end stays above the lower one, so the logarithms of their ratio used in
        // painting are above zero.
        v.maxX = std::max (v.maxX, minOctaveRatio * v.minX);
        v.minX = juce::jlimit (minHz, maxLowHz, v.minX);
        v.maxX = v.maxX < minOctaveRatio * v.minX ? minOctaveRatio * v.minX : std::min (v.maxX, maxHz);
    }

    const auto limits = levelLimits (t);
    // The level axis follows the same steps: for magnitude, -120 to -110 first gets -100 as its
    // bottom and then -95 as its top. The span therefore stays above zero, which painting divides
    // by.
    if (v.maxY - v.minY < limits.span)
        v.maxY = v.minY + limits.span;
    v.minY = juce::jlimit (limits.lowest, limits.highestBottom, v.minY);
    v.maxY = v.maxY < v.minY + limits.span ? v.minY + limits.span : std::min (v.maxY, limits.top);

    // Every range but the coherence's keeps its zero line in sight.
    if (t != SMChartType::Coherence)
    {
        // The range is shifted with its span kept: 10 to 30 becomes 0 to 20, and -90 to -50
        // becomes -40 to 0. Zero lies inside the limits of these types, so the shift cannot push
        // the range out of them.
        const auto span = v.maxY - v.minY;
        if (v.minY > 0.0f)
        {
            v.minY = 0.0f;
            v.maxY = span;
        }
        else if (v.maxY < 0.0f)
        {
            v.minY = -span;
            v.maxY = 0.0f;
        }
    }

    return v;
}

SMChart::View SMChart::getView() const noexcept
{
    const auto& x = viewport.x();
    const auto& y = viewport.y();
    return { static_cast<float> (x.min), static_cast<float> (x.max), static_cast<float> (y.min), static_cast<float> (y.max) };
}

// Builds a new viewport instead of just setting ranges, because the kind of the x axis, linear or
// logarithmic, also depends on the type. It does not repaint; callers do that when needed.
void SMChart::resetView()
{
    viewport = viewportFor (type);
}

// Applies the limits to whatever a zoom or drag has left in the viewport. It has to run after each
// such change and before the next paint.
void SMChart::normaliseView()
{
    const auto v = normalised (type, getView());
    viewport.setView ({ static_cast<double> (v.minX), static_cast<double> (v.maxX) },
                      { static_cast<double> (v.minY), static_cast<double> (v.maxY) });
}

void SMChart::setView (View v)
{
    v = normalised (type, v);
    viewport.setView ({ static_cast<double> (v.minX), static_cast<double> (v.maxX) },
                      { static_cast<double> (v.minY), static_cast<double> (v.maxY) });
    repaint();
}

// Called by the zoom controls; the limits are applied afterwards, so any factor may be passed.
void SMChart::zoomX (float factor)
{
    viewport.zoomX (factor);
    normaliseView();
    repaint();
}

void SMChart::zoomY (float factor)
{
    viewport.zoomY (factor);
    normaliseView();
    repaint();
}

// Shifts the window lo to hi just far enough to contain x and keeps its width: 10 to 30 with x = 4
// becomes 4 to 24. The far end is moved first, since its shift is worked out from the old near
// end. An x already inside changes nothing.
void SMChart::keepInWindow (float& lo, float& hi, float x) noexcept
{
    if (x < lo)
    {
        hi -= lo - x;
        lo = x;
    }
    else if (x > hi)
    {
        lo += x - hi;
        hi = x;
    }
}

//==================================================================================================
// Geometry

juce::Rectangle<int> SMChart::plotArea (int width, int height) noexcept
{
    // The fixed amounts leave room for the level labels on the left, the strip on top and the x
    // labels below. A component smaller than that gets a plot of size zero, not a negative one.
    return { leftMargin, topStrip, std::max (0, width - 48), std::max (0, height - 44) };
}

juce::Rectangle<int> SMChart::plotAreaFor (SMChartType t, int width, int height) noexcept
{
    auto plot = plotArea (width, height);
    // The colour scale and its two level labels stand to the right of the spectrogram, so its plot
    // gives up that width.
    if (t == SMChartType::Spectrogram)
        plot.setWidth (std::max (0, plot.getWidth() - spectrogramScaleRoom));
    return plot;
}

float SMChart::xForValue (float v, juce::Rectangle<int> plot) const noexcept
{
    // Uses the same viewport as the mouse handling, so grid lines and markers stay where the
    // pointer finds their values.
    return viewport.xToPixel (static_cast<double> (v), plot.toFloat());
}

float SMChart::yForValue (float v, juce::Rectangle<int> plot) const noexcept
{
    return viewport.yToPixel (static_cast<double> (v), plot.toFloat());
}

void SMChart::resized()
{
    viewSelector.setBounds (getWidth() - 118, 3, 116, 20);
    layoutZoom();
}

void SMChart::layoutZoom()
{
    // Depends on both the component's size and the type, so it is called from resized and from
    // setType.
    zoom.layout (currentPlot());
}

//==================================================================================================
// Mouse

void SMChart::mouseDown (const juce::MouseEvent& e)
{
    // The strip belongs to the selector; a press there starts nothing, so its drag pans nothing.
    dragging = e.position.y >= static_cast<float> (topStrip);
    if (dragging)
        viewport.mouseDown (e.position);
}

void SMChart::mouseDrag (const juce::MouseEvent& e)
{
    const auto plot = currentPlot();
    // Without the flag, a drag begun on the strip would pan from the position of an earlier press.
    // An empty plot offers no scale to turn pixels into values.
    if (! dragging || plot.isEmpty())
        return;

    if (viewport.mouseDrag (e.position, plot.toFloat()))
    {
        // Panning can carry the range past the type's limits, so it is limited before it is shown.
        normaliseView();
        repaint();
    }
}

void SMChart::mouseDoubleClick (const juce::MouseEvent& e)
{
    if (e.position.y < static_cast<float> (topStrip))
        return;

    resetView();
    repaint();
}

void SMChart::mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel)
{
    const auto plot = currentPlot();
    // A sideways scroll has no direction to zoom in; a plot without size has no pointer position.
    if (e.position.y < static_cast<float> (topStrip) || plot.isEmpty() || wheel.deltaY == 0.0f)
        return;

    const auto plotF = plot.toFloat();
    const bool ctrl = e.mods.isCtrlDown();
    // Ctrl selects the level axis, otherwise the x axis is zoomed. The step comes from the axis,
    // where viewportFor has put it.
    const auto& axis = ctrl ? viewport.yAxis() : viewport.xAxis();
    const auto k = wheel.deltaY > 0.0f ? axis.wheelIn : axis.wheelOut;

    // Over the plot or beside it: the wheel zooms about the value under the pointer, but the impulse
    // view's level about its centre, where the peaks stand whatever the pointer.
    if (! ctrl)
        viewport.zoomXAbout (viewport.pixelToX (e.position.x, plotF), k);
    else if (type == SMChartType::Impulse)
        viewport.zoomY (k);
    else
        viewport.zoomYAbout (viewport.pixelToY (e.position.y, plotF), k);

    normaliseView();
    repaint();
}

//==================================================================================================
// Peak labels

SMChart::PeakLabel SMChart::peakLabel (float peakMs, float refMs)
{
    // Without a reference the label gives the absolute time: a peak at 12.5 ms reads "12.50 ms".
    if (refMs < 0.0f)
        return { LevelText::fixed (static_cast<double> (peakMs), 2, LevelText::NegativeZero::keepMinus) + " ms", peakAmber };

    // With a reference the label gives the signed distance: a peak at 12.25 ms against 12 ms reads
    // "+0.25 ms".
    const auto d = peakMs - refMs;
    const auto text = (d >= 0.0f ? "+" : "") + LevelText::fixed (static_cast<double> (d), 2, LevelText::NegativeZero::keepMinus) + " ms";
    // Less than 0.1 ms from the reference is green, later is amber, earlier is red. With a
    // reference of 12 ms, 12.05 is green and 11.5 is red.
    const auto colour = std::abs (d) < 0.1f ? peakGreen : (d > 0.0f ? peakAmber : peakRed);
    return { text, colour };
}

//==================================================================================================
// Painting

void SMChart::paint (juce::Graphics& g)
{
    g.fillAll (chartBackground);

    const auto plot = currentPlot();
    if (type == SMChartType::Spectrogram)
        paintSpectrogram (g, plot);
    else
        paintGridAndTraces (g, plot);
}

// Paints the history with time running to the right. The view's x range, in Hz, runs upwards here,
// and its level range sets which levels the colour scale spans, so zooming the level axis changes
// the contrast and not the geometry.
void SMChart::paintSpectrogram (juce::Graphics& g, juce::Rectangle<int> plot)
{
    const auto view = getView();
    const float viewMinX = view.minX, viewMaxX = view.maxX, viewMinY = view.minY, viewMaxY = view.maxY;
    const int pw = plot.getWidth(), ph = plot.getHeight();
    const auto x0 = plot.getX(), y0 = plot.getY();
    g.setColour (spectrogramBackground);
    g.fillRect (plot);

    if (! history.empty() && pw > 0 && ph > 0)
    {
        const auto columns = static_cast<int> (history.size());
        // The newest column decides how pixel rows map to history rows. Older columns of another
        // length use the same map, with the row held to their own last one.
        const auto& newest = history.back();
        const auto rows = static_cast<int> (newest.size());
        const float range = viewMaxY - viewMinY;

        // Columns of spectra (more than 8 bins) run 20 Hz to 20 kHz; the picture shows the view's
        // frequency range of them, so the lines and labels beside it tell the truth when zoomed.
        // Raw columns have no frequency axis and fill the height as they are.
        const bool logRows = rows > rawColumnMax;
        // Rows per unit of natural logarithm, as the rows divide a ratio of 1000 evenly. At 632
        // Hz, the logarithmic middle of 20 Hz to 20 kHz, the result is half the rows.
        const double rowsPerLn = static_cast<double> (rows) / std::log (1000.0);
        const double lnLow = std::log (static_cast<double> (viewMinX) / 20.0);
        const double lnSpan = std::log (static_cast<double> (viewMaxX) / static_cast<double> (viewMinX));

        std::vector<int> rowOf (static_cast<size_t> (ph));
        for (int j = 0; j < ph; ++j)
        {
            // Pixel row 0 is the top of the plot, so the height is counted from the other end.
            const double up = 1.0 - static_cast<double> (j) / ph;
            const double r = logRows ? rowsPerLn * (lnLow + up * lnSpan) : rows * up;
            // -1 marks a pixel row outside the stored frequencies, which shows the background.
            // With 120 rows, 10 Hz gives about -12 and so -1, while 20 kHz gives 120 and is held
            // to row 119.
            rowOf[static_cast<size_t> (j)] = r < 0.0 || r >= rows + 1.0 ? -1 : std::min (rows - 1, static_cast<int> (r));
        }

        // The image is not cleared on creation; the loops below write each of its pixels.
        juce::Image picture (juce::Image::RGB, pw, ph, false);
        {
            // The inner scope ends this access before the picture is drawn, as JUCE may hand the
            // pixels back to the image only when the BitmapData is destroyed.
            juce::Image::BitmapData pixels (picture, juce::Image::BitmapData::writeOnly);

            // A history column usually spans two or more picture columns and a row one or more
            // pixel rows: each colour is worked out once per column and row and then copied.
            std::vector<juce::PixelRGB> shades (static_cast<size_t> (ph));
            int shadedColumn = -1;

            for (int i = 0; i < pw; ++i)
            {
                // Stretches the columns present over the whole width. With 4 columns on 400 px,
                // pixels 0 to 99 show column 0 and 100 to 199 column 1.
                const int index = juce::jlimit (0, columns - 1, static_cast<int> (static_cast<double> (i) / pw * columns));
                if (index != shadedColumn)
                {
                    shadedColumn = index;
                    const auto& column = history[static_cast<size_t> (index)];
                    const auto length = static_cast<int> (column.size());
                    // Starts at -2 because -1 is a real entry of rowOf, the one for the
                    // background; starting there would leave the first shade unset.
                    int shadedRow = -2;
                    juce::PixelRGB shade;

                    for (int j = 0; j < ph; ++j)
                    {
                        const int row = length > 0 ? rowOf[static_cast<size_t> (j)] : -1;
                        if (row != shadedRow)
                        {
                            shadedRow = row;
                            auto c = spectrogramBackground;
                            if (row >= 0)
                            {
                                const float value = column[static_cast<size_t> (std::min (row, length - 1))];
                                // Places the level within the visible range: -45 dB in a view of
                                // -90 to 0 gives 0.5.
                                c = spectrogramColour (range > 0.0f ? (value - viewMinY) / range : value - viewMinY);
                            }
                            shade.set (juce::PixelARGB (0xff, c.getRed(), c.getGreen(), c.getBlue()));
                        }
                        shades[static_cast<size_t> (j)] = shade;
                    }
                }

                // The cast holds only while the picture is created as Image::RGB; another format
                // would have a different pixel layout.
                for (int j = 0; j < ph; ++j)
                    reinterpret_cast<juce::PixelRGB*> (pixels.getPixelPointer (i, j))->set (shades[static_cast<size_t> (j)]);
            }
        }
        g.drawImageAt (picture, x0, y0);
    }
    else if (history.empty())
    {
        g.setColour (emptyMessage);
        g.setFont (textFont (12.0f));
        g.drawText (u8 ("스펙트로그램  --  측정을 시작하세요"), plot, juce::Justification::centred, false);
    }

    g.setFont (textFont (8.5f));
    for (const auto f : spectrogramFrequencies)
    {
        if (f < viewMinX || f > viewMaxX)
            continue;

        // The same logarithmic mapping as the picture's rows. In a view of 20 Hz to 20 kHz, 300 px
        // high, 1 kHz lies at ln 50 / ln 1000 = 0.566 of the height, 169 px above the bottom.
        const int y = y0 + ph - static_cast<int> (static_cast<float> (ph) * std::log (f / viewMinX) / std::log (viewMaxX / viewMinX));
        if (pw > 0)
        {
            g.setColour (spectrogramLine);
            g.fillRect (x0, y, pw, 1);
        }
        g.setColour (spectrogramLabel);
        const auto label = LevelText::hertzShort (static_cast<double> (f));
        g.drawText (label, 0, y - 7, 42, 14, juce::Justification::centredRight, false);
    }

    // The colour scale right of the plot, its top and bottom levels beside it.
    const int scaleX = plot.getRight() + 3;
    for (int i = 0; i < ph; ++i)
    {
        // Runs from 1 at the top to just above 0 at the bottom, through the same function that
        // colours the picture, so scale and picture agree.
        g.setColour (spectrogramColour (1.0f - static_cast<float> (i) / static_cast<float> (ph)));
        g.fillRect (scaleX, y0 + i, 6, 1);
    }

    g.setColour (scaleLabel);
    g.setFont (textFont (7.5f));
    const int labelX = scaleX + 8, labelWidth = getWidth() - labelX;
    g.drawText (truncated (viewMaxY) + "dB", labelX, y0, labelWidth, 10, juce::Justification::centredLeft, false);
    g.drawText (truncated (viewMinY) + "dB", labelX, y0 + ph - 10, labelWidth, 10, juce::Justification::centredLeft, false);

    g.setColour (spectrogramTitle);
    g.setFont (textFont (10.0f));
    g.drawText (u8 ("스펙트로그램"), getWidth() - 118, 3, 116, 20, juce::Justification::centredRight, false);
}

// Paints everything but the spectrogram, from back to front: background, grid and labels, border,
// zero line, overlays, live trace and the mouse hint.
void SMChart::paintGridAndTraces (juce::Graphics& g, juce::Rectangle<int> plot)
{
    const auto view = getView();
    const float viewMinX = view.minX, viewMaxX = view.maxX, viewMinY = view.minY, viewMaxY = view.maxY;
    const int pw = plot.getWidth(), ph = plot.getHeight();
    const auto x0 = plot.getX(), y0 = plot.getY();

    g.setColour (plotBackground);
    g.fillRect (plot);
    g.setFont (textFont (8.0f));

    // Draws one vertical grid line over the full height, with its label centred below it.
    const auto xLine = [&] (int x, bool strong, const juce::String& label)
    {
        g.setColour (strong ? strongGrid : gridColour);
        g.fillRect (x, y0, 1, ph);
        g.setColour (labelColour);
        // The labels of the plot's ends would be cut by the chart's edges; they stay inside it.
        g.drawText (label, juce::jlimit (0, std::max (0, getWidth() - 28), x - 14), ph + 28, 28, 14, juce::Justification::centred, false);
    };

    if (isFrequencyView (type))
    {
        for (const auto f : gridFrequencies)
            if (f >= viewMinX && f <= viewMaxX)
                xLine (static_cast<int> (xForValue (f, plot)), static_cast<int> (f) == 1000,
                       LevelText::hertzShort (static_cast<double> (f)));
    }
    else
    {
        const auto span = viewMaxX - viewMinX;
        // The step grows with the visible span. The default view of 85 ms uses 10 ms.
        const float step = span > 200.0f ? 50.0f : span > 50.0f ? 10.0f : span > 20.0f ? 5.0f : 2.0f;
        // Lines lie on multiples of the step, so 0 is among them whenever it is in view: from -5
        // to 80 they run 0, 10, ... 80. The small allowance keeps a last line that rounding has
        // put just past the edge.
        for (float v = std::ceil (viewMinX / step) * step; v <= viewMaxX + 0.001f; v += step)
        {
            const auto x = static_cast<int> (xForValue (v, plot));
            if (x >= x0 && x <= x0 + pw)
                xLine (x, std::abs (v) < 0.01f, truncated (v));
        }
    }

    const auto yStep = levelStep (type);
    // These two types have steps of 0.5 and 0.2, whose labels would lose their fraction as whole
    // numbers.
    const bool oneDecimal = type == SMChartType::Impulse || type == SMChartType::Coherence;
    // Counted, not summed, so that a long run of steps does not drift off the labels' values.
    for (int n = 0;; ++n)
    {
        const float v = viewMinY + static_cast<float> (n) * yStep;
        if (v > viewMaxY + 0.001f)
            break;

        const auto y = yForValue (v, plot);
        if (y < static_cast<float> (y0 - 1) || y > static_cast<float> (y0 + 1 + ph))
            continue;

        const int yi = static_cast<int> (y);
        if (pw > 0)
        {
            g.setColour (std::abs (v) < 0.001f ? strongGrid : gridColour);
            g.fillRect (x0, yi, pw, 1);
        }
        g.setColour (labelColour);
        g.drawText (oneDecimal ? LevelText::fixed (static_cast<double> (v), 1) : truncated (v), 0, yi - 7, 42, 14,
                    juce::Justification::centredRight, false);
    }

    g.setColour (plotBorder);
    g.drawRect (plot, 1);

    const bool impulseView = type == SMChartType::Impulse;
    // A trace says only whether it is an impulse. The frequency views draw any other trace with
    // its values as they stand, so whoever sets the traces must supply data that fits the type
    // shown.
    const auto drawnHere = [impulseView] (const Trace& t) { return t.isImpulse == impulseView; };

    bool anyImpulse = false;
    for (const auto& [name, trace] : traces)
        anyImpulse = anyImpulse || (trace.visible && drawnHere (trace) && trace.data.size() > 1);
    const bool liveDrawn = hasLive && showLive && drawnHere (live);
    // The zero line is drawn only with an impulse to refer to. Traces of fewer than two samples do
    // not count, as drawTrace skips them.
    anyImpulse = impulseView && (anyImpulse || (liveDrawn && live.data.size() > 1));

    if (anyImpulse && viewMinX <= 0.0f && viewMaxX >= 0.0f)
    {
        const auto x = xForValue (0.0f, plot);
        const float pattern[] = { 4.0f, 3.0f };
        g.setColour (zeroLine);
        g.drawDashedLine ({ x, static_cast<float> (y0), x, static_cast<float> (y0 + ph) }, pattern, 2, 1.0f);
    }

    // drawTrace adds to this list as it places labels. Left over from an earlier paint, the old
    // boxes would push the labels further down with each repaint.
    peakLabelsPlaced.clear();
    for (const auto& [name, trace] : traces)
        if (trace.visible && drawnHere (trace))
            drawTrace (g, trace, plot, juce::Colour (trace.colour).withAlpha (static_cast<juce::uint8> (0xd1)), 1.6f);

    // Drawn last, so the live trace lies on top of the overlays and its peak label gives way to
    // theirs.
    if (liveDrawn)
        drawTrace (g, live, plot, liveColour, 2.0f);

    g.setColour (hintColour);
    g.setFont (textFont (7.5f));
    g.drawText (u8 ("휠: 확대  Ctrl+휠: Y  끌기: 이동  더블클릭: 초기화"), 92, 29, 280, 11, juce::Justification::centredLeft, false);
}

// Draws one trace with one point per pixel column. Frequency data is read by interpolating between
// bins; an impulse is aligned on the reference or its own peak and also gets a marker and a time
// label.
void SMChart::drawTrace (juce::Graphics& g, const Trace& trace, juce::Rectangle<int> plot, juce::Colour colour, float thickness) const
{
    const auto view = getView();
    const float viewMinX = view.minX, viewMaxX = view.maxX, viewMinY = view.minY, viewMaxY = view.maxY;
    const auto n = trace.data.size();
    if (n <= 1)
        return;

    const int pw = plot.getWidth(), ph = plot.getHeight();
    // At least 2, because the loops divide by it and the plot can have no width.
    const int w = pw < 3 ? 2 : pw;
    const auto x0 = static_cast<float> (plot.getX()), y0 = static_cast<float> (plot.getY());
    const float range = viewMaxY - viewMinY;
    const auto yOf = [&] (float v)
    {
        const auto y = y0 + static_cast<float> (ph) - (v - viewMinY) / range * static_cast<float> (ph);
        // Values outside the view are held 2 px beyond the plot's edge, so a curve runs along the
        // edge instead of across the labels.
        return juce::jlimit (y0 - 2.0f, y0 + static_cast<float> (ph) + 2.0f, y);
    };

    const juce::PathStrokeType stroke (thickness, juce::PathStrokeType::mitered, juce::PathStrokeType::butt);
    g.setColour (colour);
    juce::Path path;
    const auto& data = trace.data;
    const double rate = trace.sampleRate > 0.0 ? trace.sampleRate : 48000.0;

    if (! trace.isImpulse)
    {
        const bool phase = type == SMChartType::Phase;
        const double binHz = rate * 0.5 / static_cast<double> (std::max<size_t> (1, n - 1));
        const double lnRatio = std::log (static_cast<double> (viewMaxX) / static_cast<double> (viewMinX));
        float previous = 0.0f;

        for (int i = 0; i <= w; ++i)
        {
            // Equal pixel steps are equal frequency ratios, from viewMinX at i = 0 to viewMaxX at
            // i = w.
            const double f = static_cast<double> (viewMinX) * std::exp (lnRatio * i / w);
            // Position in bins, split into a whole bin k and a fraction t. With 1025 bins at 48
            // kHz, 1000 Hz is position 42.67, so bins 42 and 43 are blended with t = 0.67. Beyond
            // the last bin its value is held.
            const double p = f / binHz;
            const double k = std::floor (p);
            const auto t = static_cast<float> (p - k);
            float v;
            if (k < 0.0)
                v = data.front();
            else if (k + 1.0 >= static_cast<double> (n))
                v = data.back();
            else
            {
                const auto a = data[static_cast<size_t> (k)], b = data[static_cast<size_t> (k) + 1];
                if (phase)
                {
                    // Angles are blended as vectors because they wrap: halfway between 170 and
                    // -170 degrees lies a half turn, whereas a plain average would give 0.
                    const auto ra = juce::degreesToRadians (a), rb = juce::degreesToRadians (b);
                    v = juce::radiansToDegrees (std::atan2 ((1.0f - t) * std::sin (ra) + t * std::sin (rb),
                                                            (1.0f - t) * std::cos (ra) + t * std::cos (rb)));
                }
                else
                {
                    v = (1.0f - t) * a + t * b;
                }
            }

            const auto point = juce::Point<float> (x0 + static_cast<float> (i), yOf (v));
            // A wrap of the phase starts a new stroke, so no line crosses the plot at it.
            if (i == 0 || (phase && std::abs (v - previous) > 160.0f))
            {
                // The stroke so far is drawn and cleared before the new one begins.
                if (! path.isEmpty())
                {
                    g.strokePath (path, stroke);
                    path.clear();
                }
                path.startNewSubPath (point);
            }
            else
            {
                path.lineTo (point);
            }
            previous = v;
        }

        g.strokePath (path, stroke);
        return;
    }

    const bool hasReference = referenceMs >= 0.0f;
    // Without a reference each trace is shifted by its own peak time, which puts every peak at 0
    // ms.
    const double reference = static_cast<double> (hasReference ? referenceMs : trace.peakMs);
    const double msPerSample = 1000.0 / rate;
    // Time of sample 0, worked back from the peak. At 48 kHz a peak at index 480 and 10 ms gives
    // 0; with a reference of 8 ms that sample then appears at 2 ms on the axis.
    const double t0 = static_cast<double> (trace.peakMs) - static_cast<double> (trace.peakIndex) * msPerSample;

    // Zoomed out, one pixel column spans several samples: a column then shows the sample of largest
    // magnitude among those it covers. Sampling one point per column would step over the impulse's
    // peak, a sample or two wide, and draw a response a fraction of its height.
    const double samplesPerColumn = static_cast<double> (viewMaxX - viewMinX) / w / msPerSample;

    for (int i = 0; i <= w; ++i)
    {
        const double tau = static_cast<double> (viewMinX) + static_cast<double> (viewMaxX - viewMinX) * i / w;
        const double p = (tau + reference - t0) / msPerSample;
        float v = 0.0f;

        if (samplesPerColumn > 1.0)
        {
            // The window reaches half a column to either side of p, so neighbouring columns leave
            // no sample out. Before the first and after the last sample the loop finds nothing and
            // v stays 0.
            const auto first = std::max (0.0, std::ceil (p - 0.5 * samplesPerColumn));
            const auto last = std::min (static_cast<double> (n) - 1.0, std::floor (p + 0.5 * samplesPerColumn));
            for (auto k = first; k <= last; k += 1.0)
            {
                const auto sample = data[static_cast<size_t> (k)];
                // Compares magnitudes but keeps the sample's sign, so negative peaks point down.
                if (std::abs (sample) > std::abs (v))
                    v = sample;
            }
        }
        else if (const double k = std::floor (p); k >= 0.0 && k + 1.0 < static_cast<double> (n))
        {
            // Zoomed in to one sample per column or less, the line is interpolated between the two
            // neighbouring samples.
            const auto t = static_cast<float> (p - k);
            v = (1.0f - t) * data[static_cast<size_t> (k)] + t * data[static_cast<size_t> (k) + 1];
        }

        const auto point = juce::Point<float> (x0 + static_cast<float> (i), yOf (v));
        if (i == 0)
            path.startNewSubPath (point);
        else
            path.lineTo (point);
    }
    g.strokePath (path, stroke);

    const auto d = hasReference ? trace.peakMs - referenceMs : 0.0f;
    // A peak outside the visible time range gets neither marker nor label, and takes no place in
    // the list of labels.
    if (d < viewMinX || d > viewMaxX)
        return;

    // The marker stands at level 1, whatever the value of the peak sample.
    const auto x = xForValue (d, plot), y = yForValue (1.0f, plot);
    g.setColour (peakAmber);
    g.fillEllipse (x - 4.0f, y - 4.0f, 8.0f, 8.0f);

    // Peaks at one time (every peak sits at 0 ms without a reference) would write their labels
    // over each other; each later one goes below those already there.
    juce::Rectangle<int> box (static_cast<int> (x) + 6, static_cast<int> (y) - 10, 80, 14);
    // The search starts over after a move, since the new place can hit a label already checked.
    // Each move goes further down and the list is finite, so it ends. Three labels at y 50 end up
    // at 50, 64 and 78.
    for (bool moved = true; moved;)
    {
        moved = false;
        for (const auto& other : peakLabelsPlaced)
            if (other.intersects (box))
            {
                box.setY (other.getBottom());
                moved = true;
            }
    }
    peakLabelsPlaced.push_back (box);

    const auto label = peakLabel (trace.peakMs, referenceMs);
    g.setColour (label.colour);
    g.setFont (textFont (9.0f));
    g.drawText (label.text, box, juce::Justification::centredLeft, false);
}
