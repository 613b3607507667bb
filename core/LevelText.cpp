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

    // A value rounded to a number of significant digits, never finer than maxDecimals: the value is
    // units · 10^-decimals (decimals below zero round to tens, hundreds, ...), halves away from zero.
    struct Rounded
    {
        long long units = 0;
        int decimals = 0;
        bool minus = false;

        // The units that make 1000 of the value's unit: where the text moves to kilo.
        long long kiloUnits() const
        {
            long long k = 1;
            for (int i = 0; i < decimals + 3; ++i)
                k *= 10;
            return decimals + 3 >= 0 ? k : 0;
        }

        // The value divided by 10^shift, written without trailing zeros ("1.25", "20", "0.05").
        juce::String text (int shift) const
        {
            const int point = decimals + shift;   // digits after the decimal point
            auto digits = juce::String (units);

            if (point <= 0)
                digits += juce::String::repeatedString ("0", units == 0 ? 0 : -point);
            else
            {
                digits = digits.paddedLeft ('0', point + 1);
                const auto whole = digits.dropLastCharacters (point);
                const auto fraction = withoutTrailingZeros (digits.getLastCharacters (point));
                digits = fraction.isEmpty() ? whole : whole + "." + fraction;
            }

            return (minus && units != 0 ? "-" : "") + digits;
        }
    };

    // Beyond a petahertz a value is no frequency, only a number read from a damaged file.
    bool isFrequency (double hz) { return std::isfinite (hz) && std::abs (hz) < 1.0e15; }

    Rounded roundedSignificant (double value, int significant, int maxDecimals)
    {
        Rounded r;
        r.minus = value < 0.0;
        const double magnitude = std::min (std::abs (value), 1.0e15);

        if (magnitude == 0.0)
            return r;

        long long limit = 1;
        for (int i = 0; i < significant; ++i)
            limit *= 10;

        // log10 may be off by one next to a power of ten, and rounding may carry into a new leading
        // digit (9.996 -> 10.00): one decimal fewer then.
        r.decimals = std::min (significant - 1 - static_cast<int> (std::floor (std::log10 (magnitude))), maxDecimals);
        r.units = std::llround (timesPowerOfTen (magnitude, r.decimals));

        if (r.units >= limit)
        {
            --r.decimals;
            r.units = std::llround (timesPowerOfTen (magnitude, r.decimals));
        }

        return r;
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
        if (! isFrequency (hz))
            return "--";

        const auto r = roundedSignificant (hz, 3, 1);
        return r.units >= r.kiloUnits() ? r.text (3) + " kHz" : r.text (0) + " Hz";
    }

    juce::String hertzShort (double hz)
    {
        if (! isFrequency (hz))
            return "--";

        const auto r = roundedSignificant (hz, 3, 1);
        return r.units >= r.kiloUnits() ? r.text (3) + "k" : r.text (0);
    }

    juce::String hertzRange (double lowHz, double highHz)
    {
        const auto low = hertz (lowHz), high = hertz (highHz);

        for (const auto* unit : { " kHz", " Hz" })
            if (low.endsWith (unit) && high.endsWith (unit))
                return low.dropLastCharacters (juce::String (unit).length()) + " ~ " + high;

        return low + " ~ " + high;
    }

    juce::String percent (double pct)
    {
        if (! std::isfinite (pct))
            return "--";

        if (pct > 0.0 && std::llround (std::min (pct, 1.0e15) * 100.0) == 0)
            return "<0.01%";

        return fixed (pct, 2) + "%";
    }

    juce::String decibels (double db) { return std::isfinite (db) ? fixed (db, 1) + " dB" : juce::String ("--"); }
}
