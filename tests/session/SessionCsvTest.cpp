/*
 * Holds the CSV export to its exact bytes and then to what an independent reader makes of it. The
 * first test builds records in memory and compares the whole text, so byte-order mark, line ends,
 * rounding and empty cells all count. The second writes a file and lets Python's csv module split
 * it into fields again, which shows that the quoting can be undone. The last one checks that a
 * path that cannot be written is refused with its message.
 */
#include "session/file/SessionCsv.h"

#include "core/Utf8.h"
#include "tests/session/DocumentFixtures.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

namespace
{
    using documentfixtures::channel;

    // Makes a std::string of a literal, so that + can join it to the next one; two bare literals
    // cannot be added.
    std::string str (const char* utf8) { return utf8; }

    const std::string bom = "\xEF\xBB\xBF";
    const std::string channelHeader = str ("채널,도달시간(ms),추가지연(ms),레벨차(dB),DSP게인(dB),SNR(dB),극성\r\n");
    // Begins with an empty row, which parts the second table from the channels above it.
    const std::string distortionHeader = str ("\r\n주파수(Hz),THD(%),Rub & Buzz(%)\r\n");

    // The lists are taken as they are and may differ in length, which the cases with short lists
    // depend on.
    Session::Data withDistortion (std::vector<float> freqs, std::vector<float> thd, std::vector<float> rub)
    {
        Session::Data d;
        d.distortion.result.valid = true;
        d.distortion.result.freqs = std::move (freqs);
        d.distortion.result.thdPct = std::move (thd);
        d.distortion.result.rubBuzzPct = std::move (rub);
        return d;
    }
}

TEST (SessionCsv, TablesByteForByte)
{
    Session::Data channels;
    // The delay to add is the latest arrival less the channel's own: 3.456 - 1.2 = 2.256, written
    // 2.26, and 3.456 - 3.452 = 0.004, written 0.00.
    channels.channels = { channel ("앞 \"L\", 트위터", 1.2f, 42.25f), channel ("R", 3.456f, -3.0f), channel ("=C", 3.452f) };
    channels.channels.edit (0).polarityPositive = false;
    channels.channels.edit (2).polarityCertain = false;
    channels.distortion.result.valid = true;   // no frequencies: no second table

    // Has a complete point, so only the cleared flag can keep the second table away.
    auto invalid = withDistortion ({ 100.0f }, { 1.0f }, { 1.0f });
    invalid.distortion.result.valid = false;

    // Frequencies lose their fraction (31.5 gives 31, 19999.9 gives 19999), while the other
    // figures are rounded: 42.25 gives 42.3. The float nearest to 2.0005 lies just below it and
    // therefore gives 2.000.
    const struct { const char* name; Session::Data data; std::string bytes; } cases[] = {
        { "no channels", Session::Data {}, bom + channelHeader },
        { "channels, quotes doubled, no threshold on the delay to add", channels,
          bom + channelHeader
            + str ("\"앞 \"\"L\"\", 트위터\",1.20,2.26,,,42.3,역상\r\n")
            + "\"R\",3.46,0.00,,,-3.0," + str ("정상\r\n")
            + "\"=C\",3.45,0.00,,,30.0," + str ("판정불가\r\n") },
        { "a distortion curve, short lists read 0", withDistortion ({ 31.5f, 1000.0f, 19999.9f }, { 0.12345f, 1.0f, 2.0005f }, { 0.0f, 0.25f }),
          bom + channelHeader + distortionHeader + "31,0.123,0.000\r\n1000,1.000,0.250\r\n19999,2.000,0.000\r\n" },
        { "unrated points are empty cells; Rub&Buzz may be unrated alone",
          withDistortion ({ 24.0f, 63.0f, 125.0f }, { -1.0f, 0.0f, 0.25f }, { -1.0f, -1.0f, 0.0f }),
          bom + channelHeader + distortionHeader + "24,,\r\n63,0.000,\r\n125,0.250,0.000\r\n" },
        { "an invalid distortion block", invalid, bom + channelHeader },
    };

    for (const auto& c : cases)
        EXPECT_EQ (Session::csvText (c.data), c.bytes) << c.name;
}

TEST (SessionCsv, SpreadsheetReaderGetsEveryFieldBack)
{
    testsupport::TempFolder temp;
    const auto target = temp.file ("ZEL.csv");

    // Two frequencies but one Rub & Buzz value: the row of 80 Hz must read 0.000.
    auto d = withDistortion ({ 40.0f, 80.0f }, { 1.5f, 0.5f }, { 0.1f });
    d.channels = { channel ("앞 \"L\", 트위터", 0.5f), channel ("뒤,우 \"\"", 2.0f), channel ("=SUM(A1)", 1.0f) };

    juce::String error = "untouched";
    ASSERT_TRUE (Session::writeCsv (d, target, error));
    EXPECT_EQ (error, "untouched");

    // Python's csv module stands in for a spreadsheet: one line per row, fields joined by U+241F.
    const juce::String script =
        "import csv,sys\n"
        "with open(sys.argv[1], newline='', encoding='utf-8-sig') as f:\n"
        "    for row in csv.reader(f):\n"
        "        sys.stdout.buffer.write(('\\u241f'.join(row) + '\\n').encode('utf-8'))\n";
    juce::ChildProcess python;
    ASSERT_TRUE (python.start (juce::StringArray { "python3", "-c", script, target.getFullPathName() }, juce::ChildProcess::wantStdOut));
    // The newline after the last row is cut off first, as splitting would otherwise add an empty
    // row at the end.
    const auto rows = juce::StringArray::fromLines (python.readAllProcessOutput().trimEnd());
    ASSERT_EQ (python.getExitCode(), 0u);

    const juce::String sep = u8 ("\u241f");
    // The largest arrival is 2.00, so the delays to add are 1.50, 0.00 and 1.00. The empty string
    // is the row between the two tables.
    const juce::StringArray expected {
        u8 ("채널") + sep + u8 ("도달시간(ms)") + sep + u8 ("추가지연(ms)") + sep + u8 ("레벨차(dB)") + sep + u8 ("DSP게인(dB)") + sep + "SNR(dB)" + sep + u8 ("극성"),
        u8 ("앞 \"L\", 트위터") + sep + "0.50" + sep + "1.50" + sep + sep + sep + "30.0" + sep + u8 ("정상"),
        u8 ("뒤,우 \"\"") + sep + "2.00" + sep + "0.00" + sep + sep + sep + "30.0" + sep + u8 ("정상"),
        "=SUM(A1)" + sep + "1.00" + sep + "1.00" + sep + sep + sep + "30.0" + sep + u8 ("정상"),
        "",
        u8 ("주파수(Hz)") + sep + "THD(%)" + sep + "Rub & Buzz(%)",
        "40" + sep + "1.500" + sep + "0.100",
        "80" + sep + "0.500" + sep + "0.000",
    };
    EXPECT_EQ (rows, expected) << rows.joinIntoString ("|");
}

TEST (SessionCsv, AnUnwritablePathIsRefused)
{
    testsupport::TempFolder temp;
    // The folder "missing" is not there, and the last check makes sure the writer did not create
    // it.
    const auto nowhere = temp.file ("missing").getChildFile ("ZEL.csv");
    juce::String error;
    EXPECT_FALSE (Session::writeCsv (Session::Data {}, nowhere, error));
    EXPECT_EQ (error, u8 ("CSV를 저장할 수 없습니다."));
    EXPECT_FALSE (nowhere.getParentDirectory().exists());
}
