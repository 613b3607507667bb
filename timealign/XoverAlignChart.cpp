#include "timealign/XoverAlignChart.h"

#include "core/Utf8.h"
#include "shell/Palette.h"

#include <algorithm>
#include <cmath>

namespace
{
    constexpr float lowestHz = 10.0f, highestMinHz = 19000.0f, highestHz = 25000.0f;
    constexpr float narrowestRatio = 1.05f, narrowestDb = 6.0f;

    // The frequency limits every horizontal change keeps.
    void limitFrequencies (XoverAlignChart::View& v)
    {
        v.minHz = std::clamp (v.minHz, lowestHz, highestMinHz);
        v.maxHz = std::max (std::min (v.maxHz, highestHz), v.minHz * narrowestRatio);
    }

    void limitLevels (XoverAlignChart::View& v)
    {
        v.topDb = std::clamp (v.topDb, -40.0f, 40.0f);
        v.bottomDb = std::clamp (v.bottomDb, -140.0f, 0.0f);

        if (v.topDb - v.bottomDb < narrowestDb)
            v.topDb = v.bottomDb + narrowestDb;
    }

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

XoverAlignChart::XoverAlignChart()
{
    zoom.attachTo (*this, ChartZoom::XY);
    zoom.onZoomX = [this] (float factor) { setView (zoomX (getView(), factor)); };
    zoom.onZoomY = [this] (float factor) { setView (zoomY (getView(), factor)); };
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

void XoverAlignChart::setView (View v)
{
    minHz = v.minHz;
    maxHz = v.maxHz;
    topDb = v.topDb;
    bottomDb = v.bottomDb;
    repaint();
}

//==================================================================================================
juce::Rectangle<float> XoverAlignChart::plotRect (int width, int height)
{
    const auto w = std::max (0, width - 2 * sideMargin);
    const auto h = std::max (0, std::max (0, height - 28) - 20);
    return { static_cast<float> (sideMargin), static_cast<float> (topMargin), static_cast<float> (w), static_cast<float> (h) };
}

float XoverAlignChart::xOf (float hz, const View& v, juce::Rectangle<float> plot)
{
    const auto f = std::clamp (hz, v.minHz, v.maxHz);
    return plot.getX() + plot.getWidth() * (std::log10 (f) - std::log10 (v.minHz)) / (std::log10 (v.maxHz) - std::log10 (v.minHz));
}

float XoverAlignChart::yOf (float db, const View& v, juce::Rectangle<float> plot)
{
    const auto level = std::clamp (db, v.bottomDb, v.topDb);
    return plot.getY() + plot.getHeight() * (v.topDb - level) / (v.topDb - v.bottomDb);
}

XoverAlignChart::View XoverAlignChart::zoomX (View v, float k)
{
    const auto c = std::sqrt (v.minHz * v.maxHz);
    v.minHz = c / std::pow (c / v.minHz, k);
    v.maxHz = c * std::pow (v.maxHz / c, k);
    limitFrequencies (v);
    return v;
}

XoverAlignChart::View XoverAlignChart::zoomY (View v, float k)
{
    const auto half = (v.topDb - v.bottomDb) * 0.5f * k;
    const auto middle = (v.topDb + v.bottomDb) / 2.0f;
    v.topDb = middle + half;
    v.bottomDb = middle - half;
    limitLevels (v);
    return v;
}

XoverAlignChart::View XoverAlignChart::wheel (View v, juce::Point<float> pointer, juce::Rectangle<float> plot,
                                              bool positiveDelta, bool levelAxis)
{
    if (! levelAxis)
    {
        const auto p = v.minHz * std::pow (v.maxHz / v.minHz, (pointer.x - plot.getX()) / std::max (plot.getWidth(), 1.0f));
        const auto k = positiveDelta ? 0.8f : 1.25f;
        v.minHz = p / std::pow (p / v.minHz, k);
        v.maxHz = p * std::pow (v.maxHz / p, k);
        limitFrequencies (v);
        return v;
    }

    const auto q = v.topDb - (pointer.y - plot.getY()) / std::max (plot.getHeight(), 1.0f) * (v.topDb - v.bottomDb);
    const auto k = positiveDelta ? 0.85f : 1.18f;
    v.topDb = q + (v.topDb - q) * k;
    v.bottomDb = q - (q - v.bottomDb) * k;
    limitLevels (v);
    return v;
}

XoverAlignChart::View XoverAlignChart::drag (View start, juce::Point<float> offset, juce::Rectangle<float> plot)
{
    if (plot.getWidth() < 2.0f || plot.getHeight() < 2.0f)
        return start;

    auto v = start;
    const auto l = std::pow (10.0f, -std::log10 (start.maxHz / start.minHz) * offset.x / plot.getWidth());
    v.minHz = start.minHz * l;
    v.maxHz = start.maxHz * l;
    limitFrequencies (v);

    const auto shift = offset.y / plot.getHeight() * (start.topDb - start.bottomDb);
    v.topDb = start.topDb + shift;
    v.bottomDb = start.bottomDb + shift;
    return v;
}

juce::String XoverAlignChart::emptyText()
{
    return u8 ("Time Alignment에서 두 채널 이상 측정한 뒤 여기서 합산을 확인하세요.");
}

//==================================================================================================
void XoverAlignChart::paint (juce::Graphics& g)
{
    g.fillAll (Palette::plotBackground);

    const auto p = plot();
    const auto v = getView();

    if (0.0f < bandLoHz && bandLoHz < bandHiHz)
    {
        const auto x0 = xOf (bandLoHz, v, p), x1 = xOf (bandHiHz, v, p);
        g.setColour (bandFill);
        g.fillRect (juce::Rectangle<float> (x0, p.getY(), x1 - x0, p.getHeight()));
    }

    g.setFont (juce::Font (9.5f));
    for (const auto& grid : gridFrequencies)
    {
        const auto x = std::round (xOf (grid.hz, v, p));
        g.setColour (gridLine);
        g.fillRect (juce::Rectangle<float> (x, p.getY(), 1.0f, p.getHeight()));
        g.setColour (Palette::hintText);
        g.drawText (grid.label, juce::Rectangle<float> (x - 18.0f, p.getBottom() + 3.0f, 36.0f, 14.0f), juce::Justification::centred, false);
    }

    for (auto level = v.topDb; level >= v.bottomDb; level -= 10.0f)
    {
        const auto y = std::round (yOf (level, v, p));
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
            if (trace.x.size() != trace.y.size() || trace.x.size() < 2)
                continue;

            juce::Path path;
            for (size_t i = 0; i < trace.x.size(); ++i)
            {
                const juce::Point<float> point (xOf (trace.x[i], v, p), yOf (trace.y[i], v, p));
                if (i == 0)
                    path.startNewSubPath (point);
                else
                    path.lineTo (point);
            }

            g.setColour (juce::Colour (trace.colour));
            g.strokePath (path, juce::PathStrokeType (trace.width, juce::PathStrokeType::curved));
        }

        g.setFont (juce::Font (10.5f, juce::Font::bold));
        auto x = static_cast<float> (legendStartX);
        for (const auto& trace : traces)
        {
            g.setColour (juce::Colour (trace.colour));
            g.fillRect (juce::Rectangle<float> (x, 20.0f, 14.0f, 3.0f));
            g.drawText (trace.name, juce::Rectangle<float> (x + 18.0f, 14.0f, 130.0f, 14.0f), juce::Justification::centredLeft, false);
            x += 8.0f * static_cast<float> (trace.name.length()) + 34.0f;
        }
    }

    g.setColour (Palette::outlineSoft);
    g.drawRect (p, 1.0f);
}

void XoverAlignChart::resized()
{
    zoom.layout (plot().toNearestInt());
}

void XoverAlignChart::mouseDown (const juce::MouseEvent& e)
{
    dragStart = e.position;
    dragView = getView();
}

void XoverAlignChart::mouseDrag (const juce::MouseEvent& e)
{
    setView (drag (dragView, e.position - dragStart, plot()));
}

void XoverAlignChart::mouseDoubleClick (const juce::MouseEvent&)
{
    setView (View {});
}

void XoverAlignChart::mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& details)
{
    const auto p = plot();
    if (! p.contains (e.position))
        return;

    setView (wheel (getView(), e.position, p, details.deltaY > 0.0f, e.mods.isCtrlDown()));
}
