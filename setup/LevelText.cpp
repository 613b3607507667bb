/*
 * Prints a number as decimal text by rounding it once to a whole count of the smallest shown unit
 * and splitting that integer.
 */
#include "setup/LevelText.h"

#include <algorithm>
#include <cmath>

namespace LevelText
{
    juce::String fixed (double value, int decimals)
    {
        if (! std::isfinite (value))
            return "--";

        decimals = std::clamp (decimals, 0, 6);
        long long scale = 1;
        for (int i = 0; i < decimals; ++i)
            scale *= 10;

        // Levels never come near the limit; it only keeps llround defined.
        const auto units = std::llround (std::min (std::abs (value) * static_cast<double> (scale), 1.0e17));
        // At one decimal, -0.04 gives 0 units and so no minus, while -0.96 gives 10 units and
        // prints -1.0.
        const auto sign = value < 0.0 && units != 0 ? juce::String ("-") : juce::String();
        auto text = sign + juce::String (units / scale);

        if (decimals > 0)
            text << "." << juce::String (units % scale).paddedLeft ('0', decimals);

        return text;
    }

    juce::String oneDecimal (double value) { return fixed (value, 1); }
}
