/*
 * Draws an oscilloscope view and turns mouse input into cursor moves and trigger-level requests.
 * Sample windows enter through pushFrames, wait in short histories and become paths when paint
 * runs; setters store a value and ask for a repaint. Drawing and mouse handling share plotArea, so
 * a press is measured against the rectangle the traces lie in. The wheel's callback may call back
 * into setTriggerMarkerLevel, and the steps in mouseWheelMove are ordered for that.
 */
#include "analysis/ScopeDisplay.h"

#include "analysis/scope/ScopeTexts.h"
#include "shell/Palette.h"

#include <algorithm>
#include <cmath>

namespace
{
    constexpr int sideMargin = 40, topMargin = 8, bottomMargin = 28;
    constexpr float wheelVoltsPerUnit = 0.05f;

    // A path point per this many samples at most, twice: long windows cost what short ones do.
    constexpr std::size_t pointsPerWindow = 1200;

    const juce::Colour minorGrid (0x10ffffff), majorGrid (0x20ffffff), centreLines (0x40ffffff);
    const juce::Colour markerLine (0xaaf59e0b);
    const juce::Colour cursorColour (0x80ffffff);

    // Histories run oldest first, which windowAlpha and drawHistory rely on: the newest window
    // goes in at the back and the oldest leaves at the front.
    void appendWindow (std::deque<std::vector<float>>& history, const std::vector<float>& window)
    {
        history.push_back (window);
        while (history.size() > ScopeDisplay::historyLength)
            history.pop_front();
    }

    juce::Path triangle (float x1, float y1, float x2, float y2, float x3, float y3)
    {
        juce::Path p;
        p.addTriangle (x1, y1, x2, y2, x3, y3);
        return p;
    }
}

ScopeDisplay::ScopeDisplay()
{
    zoom.attachTo (*this, ChartZoom::XY);
    // The callback is looked up at each press, so the owner can set it after construction; an
    // unset one is skipped.
    zoom.onZoomX = [this] (float factor) { if (onTimeZoom) onTimeZoom (factor); };
    zoom.onZoomY = [this] (float factor) { if (onVoltZoom) onVoltZoom (factor); };
}

//==================================================================================================
void ScopeDisplay::pushFrames (const std::vector<float>& window1, const std::vector<float>& window2)
{
    if (! window1.empty())
        appendWindow (ch1History, window1);
    if (! window2.empty())
        appendWindow (ch2History, window2);

    // Combining needs a partner for each sample: a missing channel or unequal lengths add no math
    // window, so the histories can differ in length.
    if (mathOn && ! window1.empty() && window1.size() == window2.size())
    {
        std::vector<float> m (window1.size());
        for (std::size_t i = 0; i < m.size(); ++i)
        {
            const auto a = window1[i], b = window2[i];
            // Any mode other than sum or product, including a number outside the enum, falls
            // through to CH1 - CH2.
            m[i] = mathMode == sum ? a + b : mathMode == product ? a * b : a - b;
        }
        appendWindow (mathHistory, m);
    }

    repaint();
}

void ScopeDisplay::clearPersistence()
{
    ch1History.clear();
    ch2History.clear();
    mathHistory.clear();
    repaint();
}

void ScopeDisplay::setSnapshots (const std::vector<Snapshot>& list)
{
    snapshots = list;
    repaint();
}

void ScopeDisplay::setCh1Visible (bool on) { ch1Visible = on; repaint(); }
void ScopeDisplay::setCh2Visible (bool on) { ch2Visible = on; repaint(); }
void ScopeDisplay::setMathOn (bool on) { mathOn = on; repaint(); }
void ScopeDisplay::setCh1VoltsPerDiv (float volts) { ch1VoltsPerDiv = volts; repaint(); }
void ScopeDisplay::setCh2VoltsPerDiv (float volts) { ch2VoltsPerDiv = volts; repaint(); }
void ScopeDisplay::setMathVoltsPerDiv (float volts) { mathVoltsPerDiv = volts; repaint(); }
void ScopeDisplay::setCh1Offset (float volts) { ch1Offset = volts; repaint(); }
void ScopeDisplay::setCh2Offset (float volts) { ch2Offset = volts; repaint(); }
void ScopeDisplay::setCursorsOn (bool on) { cursorsOn = on; repaint(); }

void ScopeDisplay::setTriggerMarkerLevel (float volts)
{
    triggerMarkerLevel = volts;
    // A new level is a new starting point: a fraction left by earlier wheel turns would otherwise
    // be added to a level it does not belong to.
    wheelRemainder = 0.0f;
    repaint();
}

void ScopeDisplay::setPersistence (bool on)
{
    persistence = on;
    if (on)
        repaint();
    else
        clearPersistence();
}

//==================================================================================================
juce::Rectangle<int> ScopeDisplay::plotArea (int w, int h) noexcept
{
    // A display of 480 x 436 gives a plot at (40, 8) of 400 x 400; one smaller than the margins
    // gives a size of 0, never a negative one.
    return { sideMargin, topMargin, std::max (0, w - 2 * sideMargin), std::max (0, h - topMargin - bottomMargin) };
}

float ScopeDisplay::valueY (float value, float voltsPerDiv, float offset, juce::Rectangle<int> plot) noexcept
{
    const auto centre = static_cast<float> (plot.getY() + plot.getHeight() / 2);
    // Eight divisions fill the height and y grows downwards, hence the subtraction. In a plot 400
    // px high at 0.5 V per division, 4 V span the height, so 1 V with no offset lies 100 px above
    // the centre. The scale must not be zero, and the result is not limited to the plot.
    return centre - (offset + value) * static_cast<float> (plot.getHeight()) / (voltsPerDiv * 8.0f);
}

int ScopeDisplay::windowAlpha (int i, int count, bool persistenceOn) noexcept
{
    if (! persistenceOn || i >= count - 1)
        return 255;

    // Halves away from zero: three windows give 43, 85 and 255.
    return static_cast<int> (std::lround (255.0 * (i + 1) / count * 0.5));
}

juce::Path ScopeDisplay::tracePath (const std::vector<float>& window, float voltsPerDiv, float offset, juce::Rectangle<int> plot)
{
    juce::Path path;
    const auto n = window.size();
    if (n == 0)
        return path;

    // The division rounds down: 2399 samples keep a step of 1 and give 2399 points, while 2400
    // give a step of 2 and 1200 points. The max keeps short windows from a step of 0, which would
    // loop forever.
    const auto step = std::max<std::size_t> (1, n / pointsPerWindow);
    const auto left = static_cast<float> (plot.getX());
    const auto width = static_cast<float> (plot.getWidth());
    const auto lowest = static_cast<float> (plot.getY() - 2);
    const auto highest = static_cast<float> (plot.getBottom() + 2);

    for (std::size_t i = 0; i < n; i += step)
    {
        const auto x = left + static_cast<float> (static_cast<double> (i) / static_cast<double> (n)) * width;
        const auto y = juce::jlimit (lowest, highest, valueY (window[i], voltsPerDiv, offset, plot));
        if (i == 0)
            path.startNewSubPath (x, y);
        else
            path.lineTo (x, y);
    }

    return path;
}

int ScopeDisplay::cursorNearest (float x, float a, float b, juce::Rectangle<int> plot) noexcept
{
    const auto width = static_cast<float> (plot.getWidth());
    // The lines are cut to whole pixels as paint does, so the distances are to the lines seen on
    // screen. In a plot at 40 and 400 px wide, 0.25 and 0.75 lie at 140 and 340; a press at 240 is
    // a tie and takes B.
    const auto lineA = static_cast<float> (static_cast<int> (static_cast<float> (plot.getX()) + a * width));
    const auto lineB = static_cast<float> (static_cast<int> (static_cast<float> (plot.getX()) + b * width));
    return std::abs (x - lineA) < std::abs (x - lineB) ? 0 : 1;
}

float ScopeDisplay::cursorAt (float x, juce::Rectangle<int> plot) noexcept
{
    // The width must be above zero, which mouseDrag checks before calling. Dragging beyond an edge
    // parks the cursor there, at 0 or 1.
    return juce::jlimit (0.0f, 1.0f, (x - static_cast<float> (plot.getX())) / static_cast<float> (plot.getWidth()));
}

//==================================================================================================
void ScopeDisplay::drawHistory (juce::Graphics& g, const std::deque<std::vector<float>>& history, juce::uint32 colour,
                                float voltsPerDiv, float offset, juce::Rectangle<int> plot) const
{
    const auto count = static_cast<int> (history.size());
    for (int i = 0; i < count; ++i)
    {
        const bool newest = i == count - 1;
        g.setColour (juce::Colour (colour).withAlpha (static_cast<juce::uint8> (windowAlpha (i, count, persistence))));
        g.strokePath (tracePath (history[static_cast<std::size_t> (i)], voltsPerDiv, offset, plot),
                      juce::PathStrokeType (newest ? 2.0f : 1.0f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
    }
}

void ScopeDisplay::paint (juce::Graphics& g)
{
    const auto plot = plotArea (getWidth(), getHeight());
    const auto left = static_cast<float> (plot.getX()), top = static_cast<float> (plot.getY());
    const auto right = static_cast<float> (plot.getRight()), bottom = static_cast<float> (plot.getBottom());
    const auto width = static_cast<float> (plot.getWidth()), height = static_cast<float> (plot.getHeight());

    g.fillAll (Palette::background);
    g.setColour (Palette::plotBackground);
    g.fillRect (plot);

    g.setColour (minorGrid);
    for (int k = 1; k < 50; ++k)
        g.drawVerticalLine (static_cast<int> (left + static_cast<float> (k) * width / 50.0f), top, bottom);
    for (int k = 1; k < 40; ++k)
        g.drawHorizontalLine (static_cast<int> (top + static_cast<float> (k) * height / 40.0f), left, right);

    g.setColour (majorGrid);
    for (int k = 1; k < 10; ++k)
        g.drawVerticalLine (static_cast<int> (left + static_cast<float> (k) * width / 10.0f), top, bottom);
    for (int k = 1; k < 8; ++k)
        g.drawHorizontalLine (static_cast<int> (top + static_cast<float> (k) * height / 8.0f), left, right);

    g.setColour (centreLines);
    g.drawHorizontalLine (plot.getY() + plot.getHeight() / 2, left, right);
    g.drawVerticalLine (plot.getX() + plot.getWidth() / 2, top, bottom);

    g.setColour (Palette::outlineSoft);
    g.drawRect (plot, 1);

    if (ch1Visible)
        drawHistory (g, ch1History, ch1Colour, ch1VoltsPerDiv, ch1Offset, plot);
    if (ch2Visible)
        drawHistory (g, ch2History, ch2Colour, ch2VoltsPerDiv, ch2Offset, plot);
    if (mathOn)
        drawHistory (g, mathHistory, mathColour, mathVoltsPerDiv, 0.0f, plot);

    for (const auto& snapshot : snapshots)
    {
        if (snapshot.samples.empty())
            continue;

        g.setColour (juce::Colour (snapshot.colour).withAlpha (static_cast<juce::uint8> (0xbf)));
        // Snapshots have no scale of their own: they follow CH1's present volts per division and
        // offset, and are drawn even while CH1 is hidden.
        g.strokePath (tracePath (snapshot.samples, ch1VoltsPerDiv, ch1Offset, plot),
                      juce::PathStrokeType (1.5f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
    }

    // The trigger marker and the ground markers stay on the plot's edge when their level is off it.
    const auto markerY = juce::jlimit (top, bottom, valueY (triggerMarkerLevel, ch1VoltsPerDiv, ch1Offset, plot));
    g.setColour (markerLine);
    g.drawHorizontalLine (static_cast<int> (markerY), left, right);
    g.setColour (Palette::warning);
    // The plot starts at x = 40 whatever the display's size, so the triangle reaches from 2 px
    // outside its left edge to 8 px inside. A change of sideMargin has to be carried over here.
    g.fillPath (triangle (38.0f, markerY - 5.0f, 38.0f, markerY + 5.0f, 48.0f, markerY));

    auto groundMarker = [&] (juce::uint32 colour, float voltsPerDiv, float offset)
    {
        // This is where the channel draws 0 V: at 0.5 V per division an offset of 0.5 puts it one
        // division above the centre.
        const auto y0 = juce::jlimit (top, bottom, valueY (0.0f, voltsPerDiv, offset, plot));
        g.setColour (juce::Colour (colour));
        g.fillPath (triangle (right + 2.0f, y0 - 5.0f, right + 2.0f, y0 + 5.0f, right - 8.0f, y0));
    };
    if (ch1Visible)
        groundMarker (ch1Colour, ch1VoltsPerDiv, ch1Offset);
    if (ch2Visible)
        groundMarker (ch2Colour, ch2VoltsPerDiv, ch2Offset);

    if (cursorsOn)
    {
        g.setColour (cursorColour);
        for (const auto c : { cursorA, cursorB })
            g.drawVerticalLine (static_cast<int> (left + c * width), top, bottom);
        for (const auto level : { levelA, levelB })
            g.drawHorizontalLine (static_cast<int> (valueY (level, ch1VoltsPerDiv, ch1Offset, plot)), left, right);
    }

    g.setColour (Palette::hintText);
    g.setFont (juce::Font (10.0f));
    for (const auto& label : ScopeTexts::voltScaleLabels (ch1VoltsPerDiv, ch1Offset, plot.getY(), plot.getHeight()))
        g.drawText (label.text, juce::Rectangle<int> (0, static_cast<int> (label.y) - 7, 38, 14), juce::Justification::centredRight, true);
}

void ScopeDisplay::resized()
{
    zoom.layout (plotArea (getWidth(), getHeight()));
}

//==================================================================================================
void ScopeDisplay::mouseDown (const juce::MouseEvent& e)
{
    // The choice is made once per press and kept for the whole drag, so one cursor can be pulled
    // past the other without swapping roles.
    if (cursorsOn)
        dragCursor = cursorNearest (e.position.x, cursorA, cursorB, plotArea (getWidth(), getHeight()));
}

void ScopeDisplay::mouseDrag (const juce::MouseEvent& e)
{
    const auto plot = plotArea (getWidth(), getHeight());

    // A plot with no width has no position to give; the cursors stay where they are.
    if (! cursorsOn || dragCursor < 0 || plot.getWidth() <= 0)
        return;

    (dragCursor == 0 ? cursorA : cursorB) = cursorAt (e.position.x, plot);
    repaint();
}

void ScopeDisplay::mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails& wheel)
{
    // A deltaY of 0.2 asks for 0.01 more. The carried remainder is inside the limit, so the level
    // asked for cannot run past either end.
    const auto wanted = juce::jlimit (-1.0f, 1.0f, triggerMarkerLevel + wheelRemainder + wheel.deltaY * wheelVoltsPerUnit);

    // This has to run before the remainder is taken, because setting the marker clears
    // wheelRemainder. If 0.104 is wanted and the handler settles on 0.10, then 0.004 is carried
    // over; without a handler nothing is.
    if (onTriggerLevelWheel)
        onTriggerLevelWheel (wanted);
    else
        setTriggerMarkerLevel (wanted);

    // The slider keeps whole hundredths: what it rounded away waits for the next turn.
    wheelRemainder = wanted - triggerMarkerLevel;
}
