#include "core/LevelText.h"

#include <algorithm>
#include <cmath>

namespace
{
    // value · 10^exponent. Powers of ten up to 10^22 are exact doubles, so in the range texts use
    // the scaling adds no rounding of its own; beyond it the steps only keep the result finite.
    double timesPowerOfTen (double value, int exponent)
    {
        constexpr int exactLimit = 22;

        while (exponent > exactLimit)
        {
            value *= 1.0e22;
            exponent -= exactLimit;
        }

        while (exponent < -exactLimit)
        {
            value /= 1.0e22;
            exponent += exactLimit;
        }

        double power = 1.0;
        for (int i = 0; i < std::abs (exponent); ++i)
            power *= 10.0;

        return exponent >= 0 ? value * power : value / power;
    }

    juce::String withoutTrailingZeros (juce::String digits)
    {
        return digits.trimCharactersAtEnd ("0");
    }
}

namespace LevelText
{
    juce::String fixed (double value, int decimals, NegativeZero negativeZero)
    {
        if (! std::isfinite (value))
            return "--";

        decimals = std::clamp (decimals, 0, 6);
        long long scale = 1;
        for (int i = 0; i < decimals; ++i)
            scale *= 10;

        // Levels never come near the limit; it only keeps llround defined.
        const auto units = std::llround (std::min (std::abs (value) * static_cast<double> (scale), 1.0e17));
        const bool minus = value < 0.0 && (units != 0 || negativeZero == NegativeZero::keepMinus);
        auto text = (minus ? juce::String ("-") : juce::String()) + juce::String (units / scale);

        if (decimals > 0)
            text << "." << juce::String (units % scale).paddedLeft ('0', decimals);

        return text;
    }

    juce::String oneDecimal (double value) { return fixed (value, 1); }

    juce::String general (double value)
    {
        constexpr int significant = 6;
        constexpr long long lowest = 100000;    // the six digits as a whole number: 10^5 .. 10^6 - 1
        constexpr long long beyond = 1000000;

        if (! std::isfinite (value))
            return "--";

        if (value == 0.0)
            return "0";

        const double magnitude = std::abs (value);

        // The decimal exponent of the leading digit after rounding to six digits; log10 may be off
        // by one near a power of ten, and rounding may carry into a new digit (999999.5 -> 1e+06).
        int exponent = static_cast<int> (std::floor (std::log10 (magnitude)));
        long long digits = 0;

        for (int attempt = 0; attempt < 4; ++attempt)
        {
            digits = std::llround (timesPowerOfTen (magnitude, significant - 1 - exponent));

            if (digits >= beyond)
                ++exponent;
            else if (digits < lowest)
                --exponent;
            else
                break;
        }

        const auto text = juce::String (digits);
        juce::String out (value < 0.0 ? "-" : "");

        if (exponent < -4 || exponent >= significant)
        {
            const auto rest = withoutTrailingZeros (text.substring (1));
            out << text.substring (0, 1) << (rest.isEmpty() ? juce::String() : "." + rest)
                << "e" << (exponent < 0 ? "-" : "+") << juce::String (std::abs (exponent)).paddedLeft ('0', 2);
        }
        else if (exponent >= 0)
        {
            const auto fraction = withoutTrailingZeros (text.substring (exponent + 1));
            out << text.substring (0, exponent + 1) << (fraction.isEmpty() ? juce::String() : "." + fraction);
        }
        else
        {
            out << "0." << juce::String::repeatedString ("0", -exponent - 1) << withoutTrailingZeros (text);
        }

        return out;
    }

    juce::String hertz (double hz)
    {
        if (! std::isfinite (hz))
            return "--";

        if (std::llround (hz) < 1000)
            return fixed (hz, 0) + " Hz";

        // Below 10 kHz in hundredths, above in tenths; a value that rounds up to 10 kHz is written
        // with the coarser step, so 9999 Hz reads "10.0 kHz" rather than "10.00 kHz".
        const double khz = hz / 1000.0;
        const bool fine = std::llround (khz * 100.0) < 1000;
        return fixed (khz, fine ? 2 : 1) + " kHz";
    }

    juce::String decibels (double db) { return std::isfinite (db) ? fixed (db, 1) + " dB" : juce::String ("--"); }
}
