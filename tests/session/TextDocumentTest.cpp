/*
 * Checks how the session document words its numbers: whole values, band labels, worst readings,
 * delays to add and the minute of a date. Most tests walk a table that pairs an input with the
 * exact text, so a change in rounding or wording fails at one named row. Infinities and NaN sit
 * beside ordinary values because a record can hold them and the text must still read sensibly. The
 * last test also changes the process time zone while it runs.
 */
#include "session/file/TextDocument.h"

#include "core/Utf8.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <climits>
#include <ctime>
#include <limits>

namespace
{
    constexpr double inf = std::numeric_limits<double>::infinity();
    constexpr double notANumber = std::numeric_limits<double>::quiet_NaN();
}

TEST (TextDocument, WholeNumbersTruncateTowardZeroAndSaturate)
{
    // Rows just past the int range, such as 2147483647.9, pin the limits, where a plain cast would
    // be undefined. NaN is the one value whose two results part: the int is 0, but the text is
    // "--" so that it does not pass for a measured zero.
    const struct { double value; int whole; const char* text; } cases[] = {
        { 31.5, 31, "31" },
        { 999.99, 999, "999" },
        { -31.9, -31, "-31" },
        { -0.7, 0, "0" },
        { 2147483647.9, INT_MAX, "2147483647" },
        { 1.0e300, INT_MAX, "2147483647" },
        { inf, INT_MAX, "2147483647" },
        { -2147483648.9, INT_MIN, "-2147483648" },
        { -inf, INT_MIN, "-2147483648" },
        { notANumber, 0, "--" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.value);
        EXPECT_EQ (Session::truncatedInt (c.value), c.whole);
        EXPECT_EQ (Session::wholeNumberText (c.value).toStdString(), c.text);
    }
}

// The octave bands' headings read as every frequency does, the unit in the row's heading.
TEST (TextDocument, BandLabelsReadAsEveryFrequency)
{
    // 999.9 has to round before the unit is chosen, giving "1k" and not "1000" or "999.9".
    const struct { double hz; const char* label; } cases[] = {
        { 62.5, "62.5" }, { 63.0, "63" }, { 125.0, "125" }, { 999.9, "1k" },
        { 1000.0, "1k" }, { 1250.0, "1.25k" }, { 8000.0, "8k" }, { 16000.0, "16k" },
        { inf, "--" }, { notANumber, "--" },
    };

    for (const auto& c : cases)
        EXPECT_EQ (Session::bandCentreLabel (c.hz).toStdString(), c.label) << c.hz;
}

TEST (TextDocument, WorstReadingsRoundHalvesAwayAndACleanReadingSaysSo)
{
    const struct { double percent, hz; juce::String text; } cases[] = {
        { 0.35, 1250.7, "0.35% @ 1.25 kHz" },
        { 0.125, 80.0, "0.13% @ 80 Hz" },          // an exact binary tie: away from zero, not to even
        { 12.0, 31.5, "12.00% @ 31.5 Hz" },
        { 0.0, 1000.0, "0.00% @ 1 kHz" },         // a true zero at a frequency is a reading
        { 0.0, 0.0, u8 ("측정 한계 아래") },
        { 0.5, inf, "0.50% @ --" },
    };

    for (const auto& c : cases)
        EXPECT_EQ (Session::worstReadingText (c.percent, c.hz), c.text) << c.percent << " @ " << c.hz;
}

TEST (TextDocument, DelayToAddCountsFromTheLatestArrival)
{
    // The latest arrival is 3.456 ms, so the first channel needs 2.256 ms, shown as +2.26. The
    // third lags by only 0.004 ms, which rounds to 0.00 and therefore reads as the reference.
    std::vector<Session::Measurement> channels (3);
    channels[0].delayMs = 1.2f;
    channels[1].delayMs = 3.456f;
    channels[2].delayMs = 3.452f;

    const auto toAdd = Session::delaysToAddMs (channels);
    ASSERT_EQ (toAdd.size(), 3u);
    EXPECT_NEAR (toAdd[0], 3.456 - 1.2, 1.0e-6);
    EXPECT_EQ (Session::delayToAddText (toAdd[0]), "+2.26 ms");
    EXPECT_EQ (Session::delayToAddText (toAdd[1]), u8 ("기준 (0)"));
    EXPECT_EQ (Session::delayToAddText (toAdd[2]), u8 ("기준 (0)"));   // never "+0.00 ms"
    EXPECT_EQ (Session::delayToAddText (0.0051), "+0.01 ms");

    EXPECT_TRUE (Session::delaysToAddMs ({}).empty());
    std::vector<Session::Measurement> early (2);
    early[0].delayMs = -5.0f;
    early[1].delayMs = -2.5f;
    // With negative arrivals the latest is the one nearest zero: -2.5 - (-5.0) = 2.5. These values
    // are exact in binary, so no tolerance is needed.
    EXPECT_EQ (Session::delaysToAddMs (early), (std::vector<double> { 2.5, 0.0 }));
}

TEST (TextDocument, MinuteTextIsLocalTimeInFixedFields)
{
    {
        // POSIX counts the offset westward, so "KST-9" is nine hours ahead of UTC. tzset must
        // follow the change, because the C library keeps the zone it last read.
        testsupport::ScopedEnv tz ("TZ", "KST-9");
        ::tzset();
        // The 53 seconds are dropped, not rounded up to 09:27.
        EXPECT_EQ (Session::minuteText (juce::Time (1741912013042)), "2025-03-14 09:26");   // 00:26:53 UTC
        // The month argument counts from 0, so 0 is January.
        EXPECT_EQ (Session::minuteText (juce::Time (2025, 0, 5, 7, 3)), "2025-01-05 07:03");
    }

    ::tzset();
}
