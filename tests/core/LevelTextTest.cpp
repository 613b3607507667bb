// Numbers in the program's texts (core/LevelText): fixed decimals rounded halves away from zero,
// with or without the minus of a negative value that rounds to zero, and the general format,
// checked against C's "%g" as the independent reference.
#include "core/LevelText.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <limits>
#include <random>

// The suite compiles several test files as one: this file's own names stay in a namespace of its own.
namespace level_text_test
{

namespace
{
    constexpr double inf = std::numeric_limits<double>::infinity();
    constexpr double notANumber = std::numeric_limits<double>::quiet_NaN();
}

TEST (LevelTextFormat, OneDecimalRoundsHalvesAwayFromZero)
{
    struct Case { double value; int decimals; const char* text; };
    const Case cases[] = {
        { 94.25, 1, "94.3" }, { -94.25, 1, "-94.3" }, { 126.5, 1, "126.5" }, { -0.04, 1, "0.0" },
        { -200.0, 1, "-200.0" }, { 0.05, 1, "0.1" }, { -1.5, 3, "-1.500" }, { 2.0625, 3, "2.063" },
        { 7.0, 0, "7" }, { std::numeric_limits<double>::infinity(), 1, "--" },
    };
    for (const auto& c : cases)
        EXPECT_EQ (LevelText::fixed (c.value, c.decimals), c.text) << c.value;
}

TEST (LevelTextFormat, KeepingTheMinusOfANegativeValueThatRoundsToZero)
{
    using LevelText::NegativeZero;
    struct Case { double value; int decimals; NegativeZero zero; const char* text; };
    const Case cases[] = {
        { -0.004, 2, NegativeZero::keepMinus, "-0.00" },
        { -0.004, 2, NegativeZero::plain, "0.00" },     // what the setup screens show
        { -0.4, 0, NegativeZero::keepMinus, "-0" },
        { -0.0004, 3, NegativeZero::keepMinus, "-0.000" },
        { 0.004, 2, NegativeZero::keepMinus, "0.00" },
        { -0.0, 2, NegativeZero::keepMinus, "0.00" },    // negative zero is no negative value
        { -0.005, 2, NegativeZero::keepMinus, "-0.01" },
        { -1.5, 3, NegativeZero::keepMinus, "-1.500" },
        { 2.0625, 3, NegativeZero::keepMinus, "2.063" },
        { -inf, 2, NegativeZero::keepMinus, "--" },
        { notANumber, 2, NegativeZero::keepMinus, "--" },
    };
    for (const auto& c : cases)
        EXPECT_EQ (LevelText::fixed (c.value, c.decimals, c.zero), c.text)
            << c.value << " with " << c.decimals << " decimals, minus " << (c.zero == NegativeZero::keepMinus ? "kept" : "dropped");
}

TEST (LevelTextFormat, GeneralHasAtMostSixSignificantDigitsAndNoTrailingZeros)
{
    struct Case { double value; const char* text; };
    const Case cases[] = {
        { 343.42, "343.42" }, { 250.0, "250" }, { 20.0, "20" }, { -7.25, "-7.25" },
        { static_cast<double> (12.3f), "12.3" },         // a float's binary tail is not shown
        { 0.1 + 0.2, "0.3" },
        { 0.0, "0" }, { -0.0, "0" },
        { 123456.4, "123456" }, { 3.14159265, "3.14159" }, { -2.0 / 3.0, "-0.666667" },
        { 100000.5, "100001" },                           // a half goes away from zero ("%g": 100000)
        { 999999.5, "1e+06" },                            // rounding carries into a seventh digit
        { 1234567.0, "1.23457e+06" }, { -1.0e7, "-1e+07" }, { 1.5e300, "1.5e+300" },
        { 0.0001, "0.0001" }, { 0.000123456789, "0.000123457" },
        { 0.00001234, "1.234e-05" }, { 9.9999996e-5, "0.0001" },
        { inf, "--" }, { -inf, "--" }, { notANumber, "--" },
    };
    for (const auto& c : cases)
        EXPECT_EQ (LevelText::general (c.value), c.text) << c.value;
}

TEST (LevelTextFormat, GeneralWritesWhatPercentGWrites)
{
    // Values from 1e-9 to 1e12 with random digits: exact binary halves at the seventh digit, where
    // the two round differently, do not occur among them.
    std::mt19937_64 random (20240612);
    std::uniform_real_distribution<double> exponent (-9.0, 12.0);

    for (int i = 0; i < 20000; ++i)
    {
        const double value = (i % 2 == 0 ? 1.0 : -1.0) * std::pow (10.0, exponent (random));
        char reference[64];
        std::snprintf (reference, sizeof (reference), "%g", value);
        ASSERT_EQ (LevelText::general (value), juce::String (reference)) << std::hexfloat << value;
    }
}

// Frequencies as every screen, report and verdict writes them: three significant digits, never
// finer than a tenth of a hertz, no trailing zeros, kilohertz from 1000 Hz. The edges are where a
// value rounds into the next unit or loses a decimal; the ISO third-octave centres read as their
// nominal names.
TEST (LevelTextFormat, FrequenciesAndLevelsReadTheSameOnEveryScreen)
{
    struct Hz { double value; const char* text; const char* shortText; };
    const Hz frequencies[] = {
        { 130.713, "131 Hz", "131" }, { 20.0, "20 Hz", "20" }, { 0.0, "0 Hz", "0" },
        { 31.5, "31.5 Hz", "31.5" }, { 46.875, "46.9 Hz", "46.9" }, { 45.0, "45 Hz", "45" },
        { 99.96, "100 Hz", "100" }, { 5.25, "5.3 Hz", "5.3" }, { 0.04, "0 Hz", "0" },
        { 999.4, "999 Hz", "999" }, { 999.5, "1 kHz", "1k" }, { 1000.0, "1 kHz", "1k" },
        { 1250.0, "1.25 kHz", "1.25k" }, { 1235.0, "1.24 kHz", "1.24k" }, { 3150.0, "3.15 kHz", "3.15k" },
        { 6300.0, "6.3 kHz", "6.3k" }, { 8000.0, "8 kHz", "8k" }, { 9994.0, "9.99 kHz", "9.99k" },
        { 9996.0, "10 kHz", "10k" }, { 12500.0, "12.5 kHz", "12.5k" }, { 15849.0, "15.8 kHz", "15.8k" },
        { 16000.0, "16 kHz", "16k" }, { 20000.0, "20 kHz", "20k" }, { 19960.0, "20 kHz", "20k" },
        { 96000.0, "96 kHz", "96k" }, { 250000.0, "250 kHz", "250k" },
        { notANumber, "--", "--" }, { inf, "--", "--" }, { 1.0e30, "--", "--" },
    };

    for (const auto& c : frequencies)
    {
        EXPECT_EQ (LevelText::hertz (c.value), c.text) << c.value;
        EXPECT_EQ (LevelText::hertzShort (c.value), c.shortText) << c.value;
    }

    struct Band { double low, high; const char* text; };
    const Band bands[] = {
        { 200.0, 500.0, "200 ~ 500 Hz" }, { 2500.0, 8000.0, "2.5 ~ 8 kHz" }, { 20.0, 16000.0, "20 Hz ~ 16 kHz" },
        { 999.7, 4000.0, "1 ~ 4 kHz" },
    };

    for (const auto& b : bands)
        EXPECT_EQ (LevelText::hertzRange (b.low, b.high), b.text) << b.low << " " << b.high;

    struct Db { double value; const char* text; };
    const Db levels[] = {
        { -7.19522, "-7.2 dB" }, { 30.0414, "30.0 dB" }, { 7.25, "7.3 dB" }, { -0.04, "0.0 dB" }, { 0.0, "0.0 dB" },
        { 120.0, "120.0 dB" }, { notANumber, "--" },
    };

    for (const auto& c : levels)
        EXPECT_EQ (LevelText::decibels (c.value), c.text) << c.value;
}

// Distortion in hundredths of a percent, so the same THD reads the same on the bar display, the
// sweep, the guide and the reports ("0.05%" on one and "0.047%" on another was the fault).
TEST (LevelTextFormat, PercentagesReadTheSameOnEveryScreen)
{
    struct Case { double value; const char* text; };
    const Case cases[] = {
        { 0.047, "0.05%" }, { 0.35, "0.35%" }, { 0.5, "0.50%" }, { 0.996, "1.00%" }, { 1.2515, "1.25%" },
        { 3.01, "3.01%" }, { 0.125, "0.13%" }, { 12.5, "12.50%" }, { 150.0, "150.00%" },
        { 0.0, "0.00%" }, { 0.005, "0.01%" }, { 0.0049, "<0.01%" }, { -2.5, "-2.50%" }, { notANumber, "--" },
    };
    for (const auto& c : cases)
        EXPECT_EQ (LevelText::percent (c.value), c.text) << c.value;
}

} // namespace level_text_test
