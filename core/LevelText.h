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

    // A frequency as the installer reads it: whole hertz below 1 kHz ("130 Hz"), kilohertz with two
    // decimals up to 10 kHz ("1.25 kHz") and with one above ("12.5 kHz"). A value that rounds to
    // 1000 Hz is written in kilohertz, so 999.6 Hz never reads "1000 Hz".
    juce::String hertz (double hz);

    // A level or a level difference with one decimal and its unit: "-7.2 dB", "30.0 dB" ("--", no
    // unit, for a value that is not finite).
    juce::String decibels (double db);
}
