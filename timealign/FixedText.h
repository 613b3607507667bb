#pragma once

#include <juce_core/juce_core.h>

#include <cmath>

// Fixed-point text with exactly that many decimals, as the time-alignment views print their
// numbers. Halves round away from zero (juce::String (x, n) rounds exact binary ties to even), and a
// negative value that rounds to zero keeps its minus sign, so the text never claims a value it does
// not have. A value that is not finite reads "--".
inline juce::String fixedText (double value, int decimals)
{
    if (! std::isfinite (value))
        return "--";

    const int places = juce::jlimit (0, 9, decimals);
    const double units = std::round (std::abs (value) * std::pow (10.0, places));

    // Past what an int64 holds the digits would be noise anyway; the general format says enough.
    if (units >= 9.0e18)
        return juce::String (value);

    auto digits = juce::String (static_cast<juce::int64> (units)).paddedLeft ('0', places + 1);

    if (places > 0)
        digits = digits.dropLastCharacters (places) + "." + digits.getLastCharacters (places);

    return value < 0.0 ? "-" + digits : digits;
}
