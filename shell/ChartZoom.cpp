#include "shell/ChartZoom.h"
#include "shell/Palette.h"

ChartZoom::ChartZoom() = default;

// The buttons are members, so they leave the chart as they are destroyed.
ChartZoom::~ChartZoom() = default;

void ChartZoom::attachTo (juce::Component& chart, Axes axesInUse)
{
    axes = axesInUse;

    juce::TextButton* const order[] = { &yIn, &yOut, &xIn, &xOut };

    for (auto* b : order)
    {
        if (axes == XOnly && (b == &yIn || b == &yOut))
            continue;

        // The look and feel rounds the button by this property instead of its own default.
        b->getProperties().set ("cornerRadius", 4.0);
        b->setColour (juce::TextButton::buttonColourId, juce::Colour (0x30ffffffu));
        b->setColour (juce::TextButton::textColourOffId, Palette::softText);
        chart.addAndMakeVisible (*b);
    }

    // Each click reads its callback when it happens, so the chart may set the callbacks after
    // attaching and replace them later.
    xIn.onClick = [this] { if (onZoomX) onZoomX (zoomInFactor); };
    xOut.onClick = [this] { if (onZoomX) onZoomX (zoomOutFactor); };
    yIn.onClick = [this] { if (onZoomY) onZoomY (zoomInFactor); };
    yOut.onClick = [this] { if (onZoomY) onZoomY (zoomOutFactor); };
}

void ChartZoom::layout (juce::Rectangle<int> plot)
{
    const int x = plot.getX(), y = plot.getY(), w = plot.getWidth(), h = plot.getHeight();

    xIn.setBounds (x + w - 44, y + h - 18, buttonWidth, buttonHeight);
    xOut.setBounds (x + w - 22, y + h - 18, buttonWidth, buttonHeight);

    if (axes == XY)
    {
        yIn.setBounds (x + 2, y + 2, buttonWidth, buttonHeight);
        yOut.setBounds (x + 24, y + 2, buttonWidth, buttonHeight);
    }
}

juce::TextButton& ChartZoom::getButton (Button which) noexcept
{
    switch (which)
    {
        case Button::xIn:  return xIn;
        case Button::xOut: return xOut;
        case Button::yIn:  return yIn;
        case Button::yOut: return yOut;
    }
    return xIn;
}

const juce::TextButton& ChartZoom::getButton (Button which) const noexcept
{
    return const_cast<ChartZoom&> (*this).getButton (which);
}
