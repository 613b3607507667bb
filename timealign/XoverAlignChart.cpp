/*
 * Draws response curves over a logarithmic frequency axis and a linear level axis, with a shaded
 * band and a legend. The setters store their data and ask for a repaint, and paint does the
 * drawing from the stored traces and band. The visible range lives in the base class's viewport,
 * which is started with the two axis descriptions. Grid, band and curves go through the same two
 * mapping helpers in paint, so they stay in step when the view is panned or zoomed.
 */
#include "timealign/XoverAlignChart.h"

#include "core/Utf8.h"
#include "shell/Palette.h"

#include <algorithm>
#include <cmath>

namespace
{
    // These colours are ARGB, so the first byte is the opacity: about 10 % for the band fill,
    // which lets the grid show clearly over it. The zero line shares its colour with the other
    // level lines but has 70 % opacity against their 30 %.
    const juce::Colour bandFill { 0x1a1592c8 };
    const juce::Colour gridLine { 0x592a3644 };
    const juce::Colour zeroLine { 0xb22a3644 };
    const juce::Colour levelLine { 0x4c2a3644 };

    struct GridFrequency
    {
        float hz;
        const char* label;
    };

    constexpr GridFrequency gridFrequencies[] = { { 20.0f, "20" }, { 50.0f, "50" }, { 100.0f, "100" }, { 200.0f, "200" },
                                                  { 500.0f, "500" }, { 1000.0f, "1k" }, { 2000.0f, "2k" }, { 5000.0f, "5k" },
                                                  { 10000.0f, "10k" }, { 20000.0f, "20k" } };
}

// The axis functions are static, so they can be called here before any member of this class
// exists.
XoverAlignChart::XoverAlignChart() : ViewportChart (ChartViewport (frequencyAxis(), levelAxis()))
{
}

ChartViewport::Axis XoverAlignChart::frequencyAxis()
{
    return ChartViewport::Axis::logarithmicFrom (20.0, 20000.0).minWithin (10.0, 19000.0).maxAtMost (25000.0).spanAtLeast (1.05);
}

ChartViewport::Axis XoverAlignChart::levelAxis()
{
    return ChartViewport::Axis::linearFrom (-50.0, 10.0).minWithin (-140.0, 0.0).maxWithin (-40.0, 40.0).spanAtLeast (6.0).wheelSteps (0.85f, 1.18f).draggedPastLimits();
}

std::unique_ptr<XoverAlignChart> makeXoverAlignChart()
{
    return std::make_unique<XoverAlignChart>();
}

void XoverAlignChart::setTraces (std::vector<Trace>&& newTraces)
{
    traces = std::move (newTraces);
    repaint();
}

void XoverAlignChart::setBand (float lo, float hi)
{
    bandLoHz = lo;
    bandHiHz = hi;
    repaint();
}

XoverAlignChart::View XoverAlignChart::getView() const noexcept
{
    const auto& x = viewport.x();
    const auto& y = viewport.y();
    // View lists the top level before the bottom one, so y.max goes ahead of y.min.
    return { static_cast<float> (x.min), static_cast<float> (x.max), static_cast<float> (y.max), static_cast<float> (y.min) };
}

//==================================================================================================
juce::Rectangle<float> XoverAlignChart::plotRect (int width, int height)
{
    // The height loses 28 + 20 = 48 px, the sum of topMargin and bottomMargin. A chart of 800 x
    // 400 gives a plot of 712 x 352 at (44, 14). The clamps keep a component smaller than its
    // margins from yielding a negative size.
    const auto w = std::max (0, width - 2 * sideMargin);
    const auto h = std::max (0, std::max (0, height - 28) - 20);
    return { static_cast<float> (sideMargin), static_cast<float> (topMargin), static_cast<float> (w), static_cast<float> (h) };
}

juce::String XoverAlignChart::emptyText()
{
    return u8 ("타임 얼라인먼트 › 측정에서 두 채널 이상 측정한 뒤 여기서 합산을 확인하세요.");
}

//==================================================================================================
void XoverAlignChart::paint (juce::Graphics& g)
{
    g.fillAll (Palette::plotBackground);

    const auto p = plot();
    const auto v = getView();
    // Values beyond the view are drawn at its edge.
    const auto xOf = [this, &p] (float hz)
    {
        // The clamp also keeps zero or negative frequencies out of the logarithmic mapping,
        // because the axis minimum stays at 10 Hz or more.
        const auto& x = viewport.x();
        return viewport.xToPixel (std::clamp (static_cast<double> (hz), x.min, x.max), p);
    };
    const auto yOf = [this, &p] (float db)
    {
        const auto& y = viewport.y();
        return viewport.yToPixel (std::clamp (static_cast<double> (db), y.min, y.max), p);
    };

    if (0.0f < bandLoHz && bandLoHz < bandHiHz)
    {
        // Both edges are clamped to the view, so a band partly outside is cut at the plot's edge
        // and one wholly outside gets no width.
        const auto x0 = xOf (bandLoHz), x1 = xOf (bandHiHz);
        g.setColour (bandFill);
        g.fillRect (juce::Rectangle<float> (x0, p.getY(), x1 - x0, p.getHeight()));
    }

    g.setFont (juce::Font (9.5f));
    for (const auto& grid : gridFrequencies)
    {
        // Rounding puts the 1 px line on whole pixels, so it is not blurred over two columns.
        const auto x = std::round (xOf (grid.hz));
        g.setColour (gridLine);
        g.fillRect (juce::Rectangle<float> (x, p.getY(), 1.0f, p.getHeight()));
        g.setColour (Palette::hintText);
        g.drawText (grid.label, juce::Rectangle<float> (x - 18.0f, p.getBottom() + 3.0f, 36.0f, 14.0f), juce::Justification::centred, false);
    }

    // Lines are counted down from the top of the view in steps of 10 dB; the initial view gives
    // seven, from 10 to -50. The exact comparison with 0 below works there because floats hold
    // these whole numbers exactly.
    for (auto level = v.topDb; level >= v.bottomDb; level -= 10.0f)
    {
        const auto y = std::round (yOf (level));
        g.setColour (level == 0.0f ? zeroLine : levelLine);
        g.fillRect (juce::Rectangle<float> (p.getX(), y, p.getWidth(), 1.0f));
        g.setColour (Palette::hintText);
        g.drawText (juce::String (static_cast<int> (level)), juce::Rectangle<float> (0.0f, y - 7.0f, 39.0f, 14.0f),
                    juce::Justification::centredRight, false);
    }

    if (traces.empty())
    {
        g.setColour (Palette::hintText);
        g.setFont (juce::Font (13.0f));
        g.drawText (emptyText(), getLocalBounds(), juce::Justification::centred, false);
    }
    else
    {
        for (const auto& trace : traces)
        {
            // Points are paired by index, so both lists need the same length, and a line needs at
            // least two points.
            if (trace.x.size() != trace.y.size() || trace.x.size() < 2)
                continue;

            juce::Path path;
            for (size_t i = 0; i < trace.x.size(); ++i)
            {
                const juce::Point<float> point (xOf (trace.x[i]), yOf (trace.y[i]));
                if (i == 0)
                    path.startNewSubPath (point);
                else
                    path.lineTo (point);
            }

            g.setColour (juce::Colour (trace.colour));
            // The curved style rounds the joints between segments; it does not smooth the data,
            // and the path still passes through each point.
            g.strokePath (path, juce::PathStrokeType (trace.width, juce::PathStrokeType::curved));
        }

        g.setFont (juce::Font (10.5f, juce::Font::bold));
        auto x = static_cast<float> (legendStartX);
        for (const auto& trace : traces)
        {
            g.setColour (juce::Colour (trace.colour));
            g.fillRect (juce::Rectangle<float> (x, 20.0f, 14.0f, 3.0f));
            g.drawText (trace.name, juce::Rectangle<float> (x + 18.0f, 14.0f, 130.0f, 14.0f), juce::Justification::centredLeft, false);
            // The step to the next entry is estimated from the name's length, not measured: 8 px
            // per character plus 34, which covers the 18 px before the text and a gap of 16. A
            // name of 5 characters advances by 74 px.
            x += 8.0f * static_cast<float> (trace.name.length()) + 34.0f;
        }
    }

    // The frame comes last so that it covers band and curves where they meet the plot's edge.
    g.setColour (Palette::outlineSoft);
    g.drawRect (p, 1.0f);
}
