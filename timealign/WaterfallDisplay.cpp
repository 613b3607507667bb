/*
 * Paints rows of levels as a heat map and lets the mouse and zoom buttons move the window onto
 * them. setData stores the rows, works out their full extent and resets the window to it. Each
 * gesture then has WaterfallAnalysis compute a new window and passes it to setView, which stores
 * it and asks for a repaint. paint maps every cell through that window, so the stored rows
 * themselves do not change while zooming or panning.
 */
#include "timealign/WaterfallDisplay.h"

#include "core/Utf8.h"
#include "shell/Palette.h"

#include <algorithm>

WaterfallDisplay::WaterfallDisplay()
{
    zoom.onZoomX = [this] (float factor) { zoomFrequency (factor); };
    zoom.onZoomY = [this] (float factor) { zoomTime (factor); };
    zoom.attachTo (*this, ChartZoom::XY);
}

void WaterfallDisplay::setData (std::vector<std::vector<float>> rows, std::vector<float> freqs, float newStepMs)
{
    slices = std::move (rows);
    frequencies = std::move (freqs);
    stepMs = newStepMs;

    // The frequencies are expected in ascending order, as the ends are taken for the limits. With
    // fewer than two there is no cell to draw, and the earlier limits stay.
    if (frequencies.size() >= 2)
    {
        dataLoHz = frequencies.front();
        dataHiHz = frequencies.back();
    }

    // 40 rows of 5 ms span 200 ms. The floor of 1 ms keeps an empty set from giving a window of no
    // height.
    spanMs = std::max (1.0f, static_cast<float> (slices.size()) * stepMs);
    view = { dataLoHz, dataHiHz, 0.0f, spanMs };
    repaint();
}

void WaterfallDisplay::setView (const WaterfallAnalysis::View& v)
{
    view = v;
    repaint();
}

void WaterfallDisplay::zoomFrequency (float factor) { setView (WaterfallAnalysis::zoomedFrequency (view, factor)); }
void WaterfallDisplay::zoomTime (float factor) { setView (WaterfallAnalysis::zoomedTime (view, factor, spanMs)); }

juce::Rectangle<float> WaterfallDisplay::getPlotArea() const noexcept
{
    return WaterfallAnalysis::plotArea (static_cast<float> (getWidth()), static_cast<float> (getHeight()));
}

//==================================================================================================
void WaterfallDisplay::mouseDown (const juce::MouseEvent& e)
{
    dragStart = e.position;
    viewAtDragStart = view;
}

void WaterfallDisplay::mouseDrag (const juce::MouseEvent& e)
{
    const auto travel = e.position - dragStart;
    // The travel is measured from the press and applied to the window as it was then, so steps do
    // not add up: events at 10 and then 25 pixels pan by 25, not 35.
    setView (WaterfallAnalysis::dragged (viewAtDragStart, travel.x, travel.y, getPlotArea()));
}

void WaterfallDisplay::mouseDoubleClick (const juce::MouseEvent&)
{
    setView ({ dataLoHz, dataHiHz, 0.0f, spanMs });
}

void WaterfallDisplay::mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel)
{
    const auto plot = getPlotArea();
    // The wheel acts only over the plot, and a plot without area is turned away before its size
    // reaches the zoom arithmetic.
    if (! plot.contains (e.position) || plot.getWidth() <= 0.0f || plot.getHeight() <= 0.0f)
        return;

    const float factor = wheel.deltaY > 0.0f ? ChartZoom::zoomInFactor : ChartZoom::zoomOutFactor;

    if (e.mods.isCtrlDown())
        setView (WaterfallAnalysis::wheelTime (view, e.position.y, plot, factor));
    else
        setView (WaterfallAnalysis::wheelFrequency (view, e.position.x, plot, factor));
}

void WaterfallDisplay::resized()
{
    zoom.layout (getPlotArea().toNearestInt());
}

void WaterfallDisplay::paint (juce::Graphics& g)
{
    g.fillAll (Palette::plotBackground);

    // Without rows only the hint and a border are drawn; returning here keeps the axis labels off
    // an empty chart.
    if (slices.empty())
    {
        g.setColour (Palette::hintText);
        g.setFont (juce::Font (13.0f));
        g.drawText (u8 ("타임 얼라인먼트 측정 후 새로고침을 누르세요"), getLocalBounds(), juce::Justification::centred, false);
        g.setColour (Palette::outlineSoft);
        g.drawRect (getLocalBounds().toFloat().reduced (1.0f), 1.0f);
        return;
    }

    const auto plot = getPlotArea();

    {
        // The clip ends with this block, so cells are cut at the plot's edge but the labels and
        // border drawn afterwards are not.
        juce::Graphics::ScopedSaveState clipped (g);
        g.reduceClipRegion (plot.toNearestInt());

        for (size_t s = 0; s < slices.size(); ++s)
        {
            const auto& row = slices[s];

            // Cells need a pair of neighbouring frequencies, so N of them give N - 1 cells.
            // Writing i + 1 on the left avoids the unsigned wrap that size() - 1 would have on an
            // empty list.
            for (size_t i = 0; i + 1 < frequencies.size(); ++i)
            {
                const auto cell = WaterfallAnalysis::cellArea (view, plot, frequencies, i, static_cast<int> (s), stepMs);
                if (! cell)
                    continue;

                // A row shorter than the frequency list is filled up at -60 instead of being read
                // past its end: with 3 levels and 5 frequencies, cell 3 gets -60.
                const float level = i < row.size() ? row[i] : -60.0f;
                g.setColour (WaterfallAnalysis::levelColour (WaterfallAnalysis::levelFraction (level)));
                g.fillRect (*cell);
            }
        }
    }

    g.setColour (Palette::hintText);
    g.setFont (juce::Font (10.0f));

    for (const auto& label : WaterfallAnalysis::frequencyLabels (view))
    {
        const float x = WaterfallAnalysis::xForFrequency (view, plot, label.value);
        // The box is 28 wide and starts 14 to the left, which centres the text on its frequency.
        g.drawText (label.text, juce::Rectangle<float> (x - 14.0f, plot.getHeight() + 10.0f, 28.0f, 14.0f), juce::Justification::centred, false);
    }

    for (const auto& label : WaterfallAnalysis::timeLabels (view))
    {
        const float y = WaterfallAnalysis::yForTime (view, plot, label.value);
        // Starting 7 above a box 14 high centres the label on its time, and the texts line up on
        // the right at x = 48.
        g.drawText (label.text, juce::Rectangle<float> (2.0f, y - 7.0f, 46.0f, 14.0f), juce::Justification::centredRight, false);
    }

    g.setColour (Palette::outlineSoft);
    g.drawRect (plot, 1.0f);
}
