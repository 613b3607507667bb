#pragma once

#include <juce_core/juce_core.h>

// Numbers in the program's texts, written without the C locale and with halves rounded away from
// zero (juce::String (x, n) rounds binary ties to even: 94.25 would read 94.2). A value that is not
// finite reads "--".
namespace LevelText
{
    // What a negative value that rounds to zero shows: the setup screens read it as plain zero
    // ("0.0"); the time-alignment texts keep the sign, so an arrival a hair early reads "-0.00".
    enum class NegativeZero
    {
        plain,
        keepMinus
    };

    // The value with a fixed number of decimals (0..6).
    juce::String fixed (double value, int decimals, NegativeZero negativeZero = NegativeZero::plain);

    // fixed (value, 1): every level and offset the setup screens show.
    juce::String oneDecimal (double value);

    // The value with at most six significant digits and no trailing zeros, as C's "%g" writes it
    // (343.42, 250, 0.0001, 1.23457e+06): a number printed without a stated number of decimals.
    // Zero reads "0", whatever its sign.
    juce::String general (double value);

    // A frequency as the installer reads it, the one rule of every screen, report and verdict:
    // three significant digits, never finer than a tenth of a hertz, no trailing zeros, kilohertz
    // from 1000 Hz: "20 Hz", "31.5 Hz", "46.9 Hz", "131 Hz", "1 kHz", "1.25 kHz", "8 kHz", "16 kHz".
    // The unit follows the rounded value, so 999.6 Hz reads "1 kHz", never "1000 Hz". A value that
    // is not finite, or beyond any frequency (10^15 Hz and more, from a damaged file), reads "--".
    juce::String hertz (double hz);

    // The same digits without the unit, "k" for kilohertz ("31.5", "500", "1.25k", "16k"): axis
    // ticks, band captions and table cells whose heading or margin names the unit.
    juce::String hertzShort (double hz);

    // A band between two frequencies with the unit once where both ends share it: "200 ~ 500 Hz",
    // "2.5 ~ 8 kHz", "20 Hz ~ 16 kHz".
    juce::String hertzRange (double lowHz, double highHz);

    // A distortion in percent, the one rule of every screen, verdict and report: hundredths
    // ("0.05%", "1.25%", "3.01%", "12.50%"), so a reading just past a limit reads past it; a
    // positive value too small for hundredths reads "<0.01%".
    juce::String percent (double pct);

    // A level or a level difference with one decimal and its unit: "-7.2 dB", "30.0 dB" ("--", no
    // unit, for a value that is not finite).
    juce::String decibels (double db);
}
