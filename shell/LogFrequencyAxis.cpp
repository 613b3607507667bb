#include "shell/LogFrequencyAxis.h"

#include <cmath>

double LogFrequencyAxis::xFor (double hz) const noexcept
{
    if (! (hz > 0.0) || ! (minHz > 0.0))
        return left;

    const double lo = std::log10 (minHz), hi = std::log10 (maxHz);

    if (! (hi > lo))
        return left;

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
    return { hz / std::pow (hz / minHz, factor), hz * std::pow (maxHz / hz, factor) };
}

LogFrequencyAxis::Range LogFrequencyAxis::pannedBy (double dx) const noexcept
{
    if (! (width > 0.0))
        return { minHz, maxHz };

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
    if (! std::isfinite (hz))
        return {};

    // Rounded first, so that the unit follows the text: 999.7 Hz reads "1k", not "1000".
    const double whole = std::round (hz);

    if (whole < 0.0)
        return {};

    if (whole < 1000.0)
        return juce::String (static_cast<juce::int64> (whole));

    // Whole hertz in kilohertz have at most three decimals; the trailing zeros are dropped.
    auto text = juce::String (whole / 1000.0, 3);

    if (text.containsChar ('.'))
        text = text.trimCharactersAtEnd ("0").trimCharactersAtEnd (".");

    return text + "k";
}
