/*
 * Converts between frequency and pixel position by giving equal frequency ratios equal distances.
 * A frequency goes to a pixel through xFor and back through frequencyAt, while zooming and panning
 * return a new Range and leave the axis unchanged. Label placement chains the rest: within picks
 * the table entries, label words them and xFor centres them.
 */
#include "shell/LogFrequencyAxis.h"

#include "core/LevelText.h"

#include <algorithm>
#include <cmath>

double LogFrequencyAxis::xFor (double hz) const noexcept
{
    // The negated tests also catch NaN, which fails every ordered comparison, before log10 sees
    // it.
    if (! (hz > 0.0) || ! (minHz > 0.0))
        return left;

    const double lo = std::log10 (minHz), hi = std::log10 (maxHz);

    if (! (hi > lo))
        return left;

    // In a view of 20 to 20000 Hz, 200 Hz is one decade of three in, a third of the width.
    return left + width * ((std::log10 (hz) - lo) / (hi - lo));
}

double LogFrequencyAxis::clampedXFor (double hz) const noexcept
{
    // Written as a positive test so that a NaN position (an infinite frequency over no width) gives
    // left.
    const double x = xFor (hz);
    return x > left ? juce::jmin (x, left + width) : left;
}

double LogFrequencyAxis::frequencyAt (double x) const noexcept
{
    if (! (width > 0.0))
        return minHz;

    return minHz * std::pow (maxHz / minHz, (x - left) / width);
}

double LogFrequencyAxis::centreHz() const noexcept
{
    return std::sqrt (minHz * maxHz);
}

LogFrequencyAxis::Range LogFrequencyAxis::zoomedAbout (double hz, double factor) const noexcept
{
    // With 20 to 20000 Hz, hz 200 and factor 0.5, the ends become about 63 and 2000 Hz.
    return { hz / std::pow (hz / minHz, factor), hz * std::pow (maxHz / hz, factor) };
}

LogFrequencyAxis::Range LogFrequencyAxis::pannedBy (double dx) const noexcept
{
    if (! (width > 0.0))
        return { minHz, maxHz };

    // Both ends take the same factor, so their ratio holds: dragging right by a third of the width
    // turns 20 to 20000 Hz into 2 to 2000 Hz.
    const double g = std::pow (maxHz / minHz, -dx / width);
    return { minHz * g, maxHz * g };
}

std::vector<float> LogFrequencyAxis::within (const std::vector<float>& table) const
{
    std::vector<float> values;

    for (const float f : table)
        if (static_cast<double> (f) >= minHz && static_cast<double> (f) <= maxHz)
            values.push_back (f);

    return values;
}

juce::String LogFrequencyAxis::label (double hz)
{
    // A negative frequency is no grid line; one that rounds to zero reads "0".
    if (! std::isfinite (hz) || hz < -0.5)
        return {};

    return LevelText::hertzShort (std::max (0.0, hz));
}

std::vector<LogFrequencyAxis::PlacedLabel> LogFrequencyAxis::placeLabels (const std::vector<float>& table,
                                                                          const std::function<double (const juce::String&)>& textWidth,
                                                                          const juce::String& unit, double gap) const
{
    std::vector<PlacedLabel> placed;
    const double lo = left, hi = left + width;

    for (const float f : within (table))
    {
        PlacedLabel p { static_cast<double> (f), label (static_cast<double> (f)), 0.0, 0.0 };
        p.width = textWidth (p.text);
        if (p.text.isEmpty() || ! (p.width <= width))
            continue;

        // The width check above keeps the upper limit from falling below lo, as jlimit requires.
        p.x = juce::jlimit (lo, hi - p.width, xFor (p.hz) - p.width / 2.0);
        if (! placed.empty() && p.x < placed.back().x + placed.back().width + gap)
            continue;

        placed.push_back (std::move (p));
    }

    if (unit.isEmpty())
        return placed;

    const double unitWidth = textWidth (unit);
    if (! (unitWidth <= width))
        return placed;

    const PlacedLabel unitLabel { 0.0, unit, hi - unitWidth, unitWidth };

    // The last labels give way to the unit: moved left where the label before leaves room, else left out.
    while (! placed.empty() && placed.back().x + placed.back().width + gap > unitLabel.x)
    {
        auto& last = placed.back();
        // With gap 4 and the unit at 84, a label 20 wide moves to 60, if the one before ends by
        // 56.
        const double movedX = unitLabel.x - gap - last.width;
        const double before = placed.size() > 1 ? placed[placed.size() - 2].x + placed[placed.size() - 2].width + gap : lo;

        if (movedX >= before)
        {
            last.x = movedX;
            break;
        }

        placed.pop_back();
    }

    placed.push_back (unitLabel);
    return placed;
}
