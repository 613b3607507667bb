// A session file of two channels measured on the simulated car, read by python3 and by the
// program: the arrivals, polarities and levels the car was built with, and the records bit for bit.

#include "session/file/SessionFile.h"
#include "tests/session/SessionCompare.h"
#include "tests/timealign/MeasuredOnCar.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

using carsession::paths;

// Python's JSON parser reads the file first, so an error that the program's writer and reader
// share cannot hide; the program's own load is compared after that.
TEST (SessionFileThroughCar, TheFileHoldsWhatTheCarGaveAndReadsBackBitForBit)
{
    Session::Data session;
    session.title = "car";
    ASSERT_TRUE (carsession::measure (session));
    ASSERT_EQ (session.channels.size(), 2u);
    ASSERT_EQ (session.baseline.size(), 2u);

    testsupport::TempFolder temp;
    const auto file = temp.file ("car.zel");
    juce::String error;
    ASSERT_TRUE (Session::save (session, file, error)) << error;

    // Prints one line per record: list name, id, then five values. repr keeps the decimal point of
    // the sample rate, so a rate written as an integer would show as 48000 and fail the comparison
    // below.
    const auto [ok, output] = sessiontest::runPython (temp.get(),
        "import json, sys\n"
        "d = json.load(open(sys.argv[1], encoding='utf-8'))\n"
        "for name in ('channels', 'baseline'):\n"
        "    for m in d[name]:\n"
        "        print(name, m['id'], m['delayMs'], m['polarityPositive'], m['polarityCertain'], repr(m['sampleRate']), m['levelDb'])\n",
        file);
    ASSERT_TRUE (ok) << output;

    for (const char* list : { "channels", "baseline" })
    {
        SCOPED_TRACE (list);
        double levels[2] = {};

        for (size_t i = 0; i < 2; ++i)
        {
            const auto& p = paths[i];
            juce::StringArray fields;
            // The list name and id select the line, leaving the five values: delay, polarity, its
            // certainty, sample rate and level.
            fields.addTokens (sessiontest::lineAfter (output, juce::String (list) + " " + p.id), " ", "");
            ASSERT_EQ (fields.size(), 5) << output;
            // Samples at 48 kHz divided by 48 give milliseconds, so 48 samples are 1 ms. The
            // tolerance of 0.01 ms is about half a sample.
            EXPECT_NEAR (fields[0].getDoubleValue(), p.delaySamples / 48.0, 0.01) << p.id;
            EXPECT_EQ (fields[1], p.inverted ? "False" : "True") << p.id;
            EXPECT_EQ (fields[2], "True") << p.id;
            EXPECT_EQ (fields[3], "48000.0") << p.id;
            levels[i] = fields[4].getDoubleValue();
        }

        // Only the difference between the two paths is checked, 2 dB from first to second, not
        // either absolute level.
        EXPECT_NEAR (levels[1] - levels[0], 2.0, 0.1);
    }

    Session::Data back;
    ASSERT_TRUE (Session::load (back, file, error)) << error;
    EXPECT_EQ (sessiontest::differences (session, back), "");

    // The comparison above would also pass if both sides lacked a level, so its presence is
    // checked separately.
    for (const auto& m : back.channels)
        EXPECT_TRUE (m.levelDb.has_value()) << m.id;
}
