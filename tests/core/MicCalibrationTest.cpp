/*
 * Tests that a microphone calibration file is read into a correction curve, kept across restarts
 * and applied to levels. Bytes go to a temporary file and through loadFromFile, which yields
 * sorted frequencies with corrections of the opposite sign to the file's dB column, plus an
 * optional sensitivity; a successful load also stores the path in the settings object that the
 * fixture shares with the calibration. The results are then read back through correctionAt,
 * applyToSpectrum, the range text and the stored path. Parsing, interpolation and range text are
 * also tested through static calls that need no file.
 */
#include "core/MicCalibration.h"
#include "core/ReferenceLevels.h"
#include "core/Utf8.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <limits>
#include <random>
#include <string>
#include <thread>
#include <utility>
#include <vector>

// The suite compiles several test files as one: this file's own names stay in a namespace of its own.
namespace mic_calibration_test
{

namespace
{
    using Points = std::vector<std::pair<float, float>>;

    // Returns the file it was given so that a write can sit directly inside a loadFromFile call.
    // The checks are EXPECT because gtest's ASSERT macros return without a value and so don't
    // compile in a function that returns one.
    juce::File writeFile (const juce::File& file, const std::string& bytes)
    {
        // replaceWithData deletes the file when given no bytes.
        if (bytes.empty())
            EXPECT_TRUE (file.deleteFile() && file.create());
        else
            EXPECT_TRUE (file.replaceWithData (bytes.data(), bytes.size()));

        return file;
    }

    std::string utf16LittleEndianWithBom (const std::string& ascii)
    {
        std::string bytes { '\xff', '\xfe' };

        for (char c : ascii)
        {
            bytes.push_back (c);
            // Every character here is ASCII, so its UTF-16 unit is the character followed by a
            // zero high byte. '2' (0x32) becomes 32 00.
            bytes.push_back ('\0');
        }

        return bytes;
    }

    // The fatal size checks leave only this helper, not the calling test, but they must come
    // first: the loop indexes both curve vectors by the expected length.
    void expectCurve (const MicCalibrationCurve& curve, const Points& expected)
    {
        ASSERT_EQ (curve.frequencies.size(), expected.size());
        ASSERT_EQ (curve.corrections.size(), expected.size());

        for (std::size_t i = 0; i < expected.size(); ++i)
        {
            SCOPED_TRACE (testing::Message() << "point " << i);
            EXPECT_FLOAT_EQ (curve.frequencies[i], expected[i].first);
            EXPECT_FLOAT_EQ (curve.corrections[i], expected[i].second);
        }
    }

    // A calibration object with its own settings file, so no test touches the user's settings.
    class MicCalibrationTest : public testing::Test
    {
    protected:
        // Used by the initializer of levels below, so it may rely only on temp, which is declared
        // before it. Tests also call it to open a second, independent ReferenceLevels on the same
        // file.
        juce::File settingsFile() const { return temp.file ("ZEL Reference Levels.settings"); }
        juce::File write (const juce::String& name, const std::string& bytes) const { return writeFile (temp.file (name), bytes); }

        // Members are built in this order and destroyed in reverse: the folder must exist before
        // levels gets its settings path, and levels before calibration, which stores its path
        // there.
        testsupport::TempFolder temp;
        ReferenceLevels levels { settingsFile() };
        MicCalibration calibration { levels };
    };

    // Four points are the smallest count these tests expect to be accepted; files with three are
    // refused. The text ends in a newline so that further lines can be appended to it.
    const std::string fourPoints = "20 -1.2\n100 0.5\n1000 -2.5\n10000 3\n";
    // The same points with the dB sign turned round: a microphone reading 1.2 dB low at 20 Hz
    // needs +1.2 dB added.
    const Points fourPointsCurve { { 20.0f, 1.2f }, { 100.0f, -0.5f }, { 1000.0f, 2.5f }, { 10000.0f, -3.0f } };
}

//==============================================================================
// Files as makers and measurement programs write them, loaded from disk. An empty expected curve
// means the load must fail with the no-data message.
TEST_F (MicCalibrationTest, FileShapes)
{
    struct Shape
    {
        const char* name;
        std::string bytes;
        Points curve;
        // The defaults describe a file without a sens factor header: no sensitivity, and a value
        // of 0.
        bool hasSensitivity = false;
        float sensitivity = 0.0f;
    };

    // In the row of limits, 0, -5 and 200000 Hz are dropped while 0.5 and 199999 stay; -60 and 60
    // dB pass but -61 and 60.5 do not. "2000 n/a" counts as 0 dB, units after a number are
    // ignored, an overflowing number such as 1e400 drops its line, and 5000 1e-400 underflows to a
    // correction of 0. Seven points remain, and the two at 1000 Hz keep their file order, 60
    // before -0.25. A sens factor without a usable number still sets hasSensitivity, with value 0.
    // NULs are accepted in UTF-16 with a BOM but make a plain text file fail.
    const std::vector<Shape> shapes {
        { "comma, phase column", "20,-1.2,5.0\n100,0.5,3\n1000,-2.5,0\n10000,3.0,-10\n", fourPointsCurve },
        { "semicolon", "20;-1.2\n100;0.5\n1000;-2.5\n10000;3\n", fourPointsCurve },
        { "tab, CRLF", "20\t-1.2\r\n100\t0.5\r\n1000\t-2.5\r\n10000\t3\r\n", fourPointsCurve },
        { "blanks, CR only, padded", "  20    -1.2  \r\t100 0.5\r\r1000  -2.5\r10000 3", fourPointsCurve },
        { "mixed separators", "20 ,; -1.2\n100\t;0.5\n1000, -2.5\n10000 ;3\n", fourPointsCurve },
        { "UTF-8 BOM, comments, column titles",
          "\xef\xbb\xbf* made by the calibration lab\n# second comment 5 5\n\"quoted 7 7\"\nFreq(Hz)\tSPL(dB)\tPhase\n\n" + fourPoints,
          fourPointsCurve },
        { "UTF-16 with BOM", utf16LittleEndianWithBom ("\"Sens Factor =-1.5dB\"\r\n" + fourPoints), fourPointsCurve, true, -1.5f },
        { "quoted sens factor header", "\"Sens Factor =-1.5dB, AGain =0dB, SERNO: 8012345\"\n" + fourPoints, fourPointsCurve, true, -1.5f },
        { "bare sens factor header", "Sens Factor = -1.5 dB   SERNO 12\n" + fourPoints, fourPointsCurve, true, -1.5f },
        { "upper-case header, last one wins", "*SENS FACTOR=+4dB\n" + fourPoints + "# sens factor =2.25DB\n", fourPointsCurve, true, 2.25f },
        { "sens factor without a value", "*Sens Factor: unknown\n" + fourPoints, fourPointsCurve, true, 0.0f },
        { "sens factor beyond float range", "*Sens Factor=1e999dB\n" + fourPoints, fourPointsCurve, true, 0.0f },
        { "sensitivity line is no sens factor", "Sensitivity -37.2 dB/Pa\n" + fourPoints, fourPointsCurve },
        { "descending", "10000 3\n1000 -2.5\n100 0.5\n20 -1.2\n", fourPointsCurve },
        { "duplicate frequencies keep file order",
          "20 1\n1000 -2\n1000 -3\n20000 4\n1000 -1\n",
          { { 20.0f, -1.0f }, { 1000.0f, 2.0f }, { 1000.0f, 3.0f }, { 1000.0f, 1.0f }, { 20000.0f, -4.0f } } },
        { "limits and odd tokens",
          "0 1.0\n-5 1\n200000 1\n199999 60\n1000 -61\n1000 60.5\n1000 -60\n0.5 0\nabc 1\n2000 n/a\n"
          "3000Hz -1dB\n1e3 2.5e-1\n1e400 1\n4000 1e400\n5000 1e-400\n1e-400 3\n6000\n",
          { { 0.5f, 0.0f }, { 1000.0f, 60.0f }, { 1000.0f, -0.25f }, { 2000.0f, 0.0f }, { 3000.0f, 1.0f },
            { 5000.0f, 0.0f }, { 199999.0f, -60.0f } } },
        { "header and three points", "\"Sens Factor =3dB\"\n20 1\n100 2\n1000 3\n", {} },
        { "three points after rejected lines", "0 1\n1000 -70\n20 1\n100 2\n1000 3\n", {} },
        { "single column", "20\n100\n1000\n10000\n20000\n", {} },
        { "comments only", "* 20 1\n* 100 2\n# 1000 3\n# 10000 4\n", {} },
        { "empty", "", {} },
        { "blank lines only", "\n\r\n  \t \n", {} },
        { "BOM only", "\xef\xbb\xbf", {} },
        { "valid text holding a NUL", fourPoints + std::string (1, '\0') + "20000 1\n", {} },
    };

    for (const auto& shape : shapes)
    {
        SCOPED_TRACE (shape.name);
        // A new object for each row keeps one row's curve from hiding another row's failure.
        // Earlier successful rows leave their path in the shared levels, so the empty path
        // expected after a failure also shows that construction alone loads nothing.
        MicCalibration fresh { levels };
        juce::String error;
        // Each row overwrites the same file, so the load has to read the contents again even
        // though the path has not changed.
        const auto file = write ("mic.txt", shape.bytes);

        if (shape.curve.empty())
        {
            EXPECT_FALSE (fresh.loadFromFile (file, error));
            EXPECT_EQ (error, MicCalibrationFile::noDataMessage());
            EXPECT_FALSE (fresh.hasCurve());
            EXPECT_FALSE (fresh.hasSensitivity());
            EXPECT_TRUE (fresh.getPath().isEmpty());
            continue;
        }

        ASSERT_TRUE (fresh.loadFromFile (file, error)) << error;
        expectCurve (fresh.getCurve(), shape.curve);
        EXPECT_EQ (fresh.hasSensitivity(), shape.hasSensitivity);
        EXPECT_FLOAT_EQ (fresh.getSensitivity(), shape.sensitivity);
        EXPECT_EQ (fresh.getPath(), file.getFullPathName());
    }
}

// Random bytes with NULs and many line breaks: lines starting with a digit abound, yet the file must
// be refused, however it is cut.
TEST_F (MicCalibrationTest, BinaryFilesGiveTheNoDataMessage)
{
    // The fixed seed repeats the same byte sequence on every run with a given standard library, so
    // a failure can be reproduced.
    std::mt19937 random (1234);
    std::uniform_int_distribution<int> byte (0, 255);

    // Sizes 1 to 3 are no longer than a UTF-8 BOM, so they exercise the checks at the very start
    // of the data; the large sizes give many lines.
    for (std::size_t size : { std::size_t { 1 }, std::size_t { 2 }, std::size_t { 3 }, std::size_t { 4096 }, std::size_t { 65536 } })
    {
        SCOPED_TRACE (testing::Message() << size << " bytes");
        std::string bytes (size, '\0');

        for (auto& b : bytes)
        {
            const int r = byte (random);
            // Of 256 values, 0 to 39 become NUL (about 16 %) and 40 to 49 become a newline (about
            // 4 %). The digits 2 to 9 and the semicolon lie above that range and survive as
            // themselves.
            b = r < 40 ? '\0' : (r < 50 ? '\n' : static_cast<char> (r));
        }

        juce::String error;
        EXPECT_FALSE (calibration.loadFromFile (write ("random.bin", bytes), error));
        EXPECT_EQ (error, MicCalibrationFile::noDataMessage());
        EXPECT_FALSE (calibration.hasCurve());
    }
}

// The limit is inclusive: exactly maxBytes loads and one byte more is refused, with a message of
// its own instead of the no-data one.
TEST_F (MicCalibrationTest, SizeLimitIsFourMebibytes)
{
    // A valid file padded with comment lines to an exact size.
    const auto paddedTo = [] (std::size_t size)
    {
        std::string bytes = fourPoints;

        while (bytes.size() < size)
        {
            // The last line takes just what is left, so the size comes out exact. With 500 bytes
            // to go it is '#', 498 times 'x' and a newline; with one byte to go, the newline
            // replaces the '#' and the line is blank. The loop condition keeps the count at 1 or
            // more, so line - 1 cannot wrap round.
            const auto line = std::min<std::size_t> (size - bytes.size(), 1000);
            bytes += "#" + std::string (line - 1, 'x');
            bytes.back() = '\n';
        }

        return bytes;
    };

    juce::String error;
    EXPECT_TRUE (calibration.loadFromFile (write ("exact.txt", paddedTo (MicCalibrationFile::maxBytes)), error)) << error;
    EXPECT_EQ (calibration.getFileName(), "exact.txt");

    for (std::size_t size : { MicCalibrationFile::maxBytes + 1, std::size_t { 5 * 1024 * 1024 } })
    {
        SCOPED_TRACE (testing::Message() << size << " bytes");
        EXPECT_FALSE (calibration.loadFromFile (write ("big.txt", paddedTo (size)), error));
        EXPECT_EQ (error, MicCalibrationFile::tooLargeMessage());
    }

    // The reader enforces the limit on raw bytes too, not only on files. The name checked
    // afterwards is still that of the last good load, as refused files leave the calibration
    // alone.
    const auto tooBig = paddedTo (MicCalibrationFile::maxBytes + 1);
    EXPECT_EQ (MicCalibrationFile::parse (tooBig.data(), tooBig.size()).error, MicCalibrationFile::tooLargeMessage());
    EXPECT_EQ (calibration.getFileName(), "exact.txt");
}

TEST_F (MicCalibrationTest, MissingFilesGiveTheNotFoundMessage)
{
    // An empty File, a path that was never written and the temporary folder itself: a folder
    // exists but is not a file, so it has to give the same message.
    const juce::File cases[] { juce::File(), temp.file ("absent.txt"), temp.get() };

    for (const auto& file : cases)
    {
        SCOPED_TRACE (file.getFullPathName());
        juce::String error;
        EXPECT_FALSE (calibration.loadFromFile (file, error));
        EXPECT_EQ (error, MicCalibrationFile::notFoundMessage());
    }
}

// The other tests compare errors with these same functions and would follow a change of wording.
// Only here are the texts themselves pinned down.
TEST (MicCalibrationMessages, AreTheUsersKoreanTexts)
{
    EXPECT_EQ (MicCalibrationFile::notFoundMessage(), u8 ("파일을 찾을 수 없습니다."));
    EXPECT_EQ (MicCalibrationFile::tooLargeMessage(),
               u8 ("보정 파일이 너무 큽니다. 마이크 보정 파일이 맞는지 확인하세요."));
    EXPECT_EQ (MicCalibrationFile::noDataMessage(),
               u8 ("보정 데이터를 읽지 못했습니다. '주파수  dB' 두 열로 된 마이크 보정 파일인지 확인하세요."));
}

// The pure reader needs no file and no settings.
TEST (MicCalibrationParser, ReadsTextAndRawBytes)
{
    const auto fromText = MicCalibrationFile::parse (juce::String (fourPoints));
    ASSERT_TRUE (fromText.ok);
    expectCurve (fromText.curve, fourPointsCurve);
    EXPECT_TRUE (fromText.error.isEmpty());

    // A null pointer with size 0 is valid input and gives an ordinary failed result.
    const auto nothing = MicCalibrationFile::parse (nullptr, 0);
    EXPECT_FALSE (nothing.ok);
    EXPECT_EQ (nothing.error, MicCalibrationFile::noDataMessage());

    // A failed read reports no sensitivity, even when the header carried one.
    const auto failed = MicCalibrationFile::parse (juce::String ("\"Sens Factor =3dB\"\n20 1\n100 2\n1000 3\n"));
    EXPECT_FALSE (failed.ok);
    EXPECT_FALSE (failed.hasSensitivity);
    EXPECT_TRUE (failed.curve.frequencies.empty());
}

//==============================================================================
TEST_F (MicCalibrationTest, FailedLoadKeepsCurveSensitivityAndPath)
{
    // A successful load must not write to the error string, so a marker value shows whether it
    // did.
    juce::String error = "untouched";
    const auto good = write ("good mic.txt", "\"Sens Factor =-1.5dB\"\n" + fourPoints);
    ASSERT_TRUE (calibration.loadFromFile (good, error));
    EXPECT_EQ (error, "untouched");

    const auto rangeBefore = calibration.getRangeText();
    // One failure each for contents, size and existence. The first file carries a sens factor of 3
    // dB, so a load that stored the header before counting the points would show up against the
    // -1.5 dB expected below.
    const std::pair<juce::File, juce::String> failures[] {
        { write ("three.txt", "\"Sens Factor =3dB\"\n20 1\n100 2\n1000 3\n"), MicCalibrationFile::noDataMessage() },
        { write ("big.txt", std::string (MicCalibrationFile::maxBytes + 1, '#')), MicCalibrationFile::tooLargeMessage() },
        { temp.file ("absent.txt"), MicCalibrationFile::notFoundMessage() },
    };

    // All failures hit the same object one after another, so the first load's state has to survive
    // each of them, in the calibration as well as in the stored path.
    for (const auto& [file, message] : failures)
    {
        SCOPED_TRACE (file.getFileName());
        EXPECT_FALSE (calibration.loadFromFile (file, error));
        EXPECT_EQ (error, message);
        expectCurve (calibration.getCurve(), fourPointsCurve);
        EXPECT_TRUE (calibration.hasSensitivity());
        EXPECT_FLOAT_EQ (calibration.getSensitivity(), -1.5f);
        EXPECT_EQ (calibration.getPath(), good.getFullPathName());
        EXPECT_EQ (calibration.getRangeText(), rangeBefore);
        EXPECT_EQ (levels.getMicCalPath(), good.getFullPathName());
    }
}

// The second file has no sens factor header, so the 2 dB of the first must go back to "none" and 0
// instead of lingering beside the new curve.
TEST_F (MicCalibrationTest, NewLoadReplacesEverythingIncludingSensitivity)
{
    juce::String error;
    ASSERT_TRUE (calibration.loadFromFile (write ("a.txt", "*Sens Factor=2dB\n" + fourPoints), error));
    ASSERT_TRUE (calibration.loadFromFile (write ("b.txt", "30 1\n300 1\n3000 1\n30000 1\n31000 1\n"), error));

    EXPECT_FALSE (calibration.hasSensitivity());
    EXPECT_EQ (calibration.getSensitivity(), 0.0f);
    EXPECT_EQ (calibration.getCurve().frequencies.size(), 5u);
    EXPECT_EQ (calibration.getRangeText(), u8 ("30 Hz ~ 31 kHz  ·  5점"));
    EXPECT_EQ (levels.getMicCalPath(), temp.file ("b.txt").getFullPathName());
}

TEST_F (MicCalibrationTest, PathIsSavedClearedAndReloaded)
{
    juce::String error;
    const auto good = write ("measurement mic.txt", fourPoints);
    ASSERT_TRUE (calibration.loadFromFile (good, error));

    // Saved at once, so another reader of the settings file sees it.
    EXPECT_EQ (ReferenceLevels (settingsFile()).getMicCalPath(), good.getFullPathName());

    {
        // Stands in for the next program start: an object without a curve that gets everything
        // from the stored path.
        MicCalibration restarted { levels };
        restarted.reloadFromSettings();
        expectCurve (restarted.getCurve(), fourPointsCurve);
        EXPECT_EQ (restarted.getPath(), good.getFullPathName());
    }

    // Clearing also forgets the stored path, in memory and in the settings file; otherwise the
    // curve would return at the next reload.
    calibration.clear();
    EXPECT_FALSE (calibration.hasCurve());
    EXPECT_TRUE (calibration.getPath().isEmpty());
    EXPECT_TRUE (calibration.getRangeText().isEmpty());
    EXPECT_EQ (calibration.correctionAt (1000.0f), 0.0f);
    EXPECT_TRUE (levels.getMicCalPath().isEmpty());
    EXPECT_TRUE (ReferenceLevels (settingsFile()).getMicCalPath().isEmpty());

    // Nothing stored: nothing loaded, nothing written.
    calibration.reloadFromSettings();
    EXPECT_FALSE (calibration.hasCurve());
}

// At start-up a stored file that no longer loads is forgotten; the curve stays empty.
TEST_F (MicCalibrationTest, ReloadOfUnusableStoredPathRemovesIt)
{
    // The three ways to be unusable: the file does not exist, it exists but has only three points,
    // or the path is not absolute.
    const juce::String stored[] { temp.file ("deleted.txt").getFullPathName(),
                                  write ("three.txt", "20 1\n100 2\n1000 3\n").getFullPathName(),
                                  "relative/mic.txt" };

    for (const auto& path : stored)
    {
        SCOPED_TRACE (path);
        // Puts the path straight into the settings, as no successful load could have stored it.
        levels.setMicCalPath (path);
        MicCalibration restarted { levels };
        restarted.reloadFromSettings();
        EXPECT_FALSE (restarted.hasCurve());
        EXPECT_TRUE (levels.getMicCalPath().isEmpty());
        EXPECT_TRUE (ReferenceLevels (settingsFile()).getMicCalPath().isEmpty());
    }
}

// The name depends on the file still being on disk at the time of the call, while the curve and
// the full path stay in memory after the file is deleted.
TEST_F (MicCalibrationTest, FileNameIsTheRealNameAndEmptyOnceDeleted)
{
    EXPECT_TRUE (calibration.getFileName().isEmpty());

    juce::String error;
    // A backslash is an ordinary character in a file name here.
    const auto name = u8 ("측정 마이크\\7103.txt");
    const auto file = temp.file (name);
    ASSERT_TRUE (file.replaceWithText (juce::String (fourPoints)));
    ASSERT_TRUE (calibration.loadFromFile (file, error));
    EXPECT_EQ (calibration.getFileName(), name);

    ASSERT_TRUE (file.deleteFile());
    EXPECT_TRUE (calibration.getFileName().isEmpty());
    EXPECT_TRUE (calibration.hasCurve());
    EXPECT_EQ (calibration.getPath(), file.getFullPathName());
}

//==============================================================================
TEST (MicCalibrationRange, TextShowsEndsAndPointCount)
{
    // Spaces n values by a constant ratio. The last one is set to high directly, since rounding in
    // pow could land just beside it and alter the text.
    const auto logSpaced = [] (float low, float high, int n)
    {
        std::vector<float> f;

        for (int i = 0; i < n; ++i)
            f.push_back (i == n - 1 ? high : low * std::pow (high / low, static_cast<float> (i) / static_cast<float> (n - 1)));

        return f;
    };

    // Two ends below 1 kHz share one unit, as in "20 ~ 900 Hz"; otherwise each end has its own.
    // The unit follows the rounded value: 999.5 reads as 1 kHz and 199999 as 200 kHz. An empty
    // list gives empty text, not a count of zero.
    const std::pair<std::vector<float>, const char*> cases[] {
        // The band as every frequency range reads (LevelText::hertzRange).
        { logSpaced (10.0f, 24000.0f, 600), "10 Hz ~ 24 kHz  ·  600점" },
        { logSpaced (20.0f, 900.0f, 50), "20 ~ 900 Hz  ·  50점" },
        { { 20.5f, 100.0f, 999.5f }, "20.5 Hz ~ 1 kHz  ·  3점" },
        { { 2.5f, 1000.0f }, "2.5 Hz ~ 1 kHz  ·  2점" },
        { { 0.4f, 1050.0f }, "0.4 Hz ~ 1.05 kHz  ·  2점" },
        { { 5.0f, 199999.0f }, "5 Hz ~ 200 kHz  ·  2점" },
        { {}, "" },
    };

    for (const auto& [frequencies, expected] : cases)
        EXPECT_EQ (MicCalibrationFile::rangeText (frequencies), u8 (expected));
}

TEST_F (MicCalibrationTest, RangeTextAfterLoad)
{
    std::string text;

    // Runs from 10 Hz at i = 0 to 10 * 2400 = 24000 Hz at i = 599, so the text must match the
    // first case of the direct test after a trip through a file.
    for (int i = 0; i < 600; ++i)
        text += std::to_string (10.0 * std::pow (2400.0, i / 599.0)) + " 0.1\n";

    juce::String error;
    ASSERT_TRUE (calibration.loadFromFile (write ("wide.txt", text), error));
    EXPECT_EQ (calibration.getRangeText(), u8 ("10 Hz ~ 24 kHz  ·  600점"));
}

//==============================================================================
// Interpolation is linear in ln f between points and holds the end values outside them; the
// expected values are computed here in double from the closed form.
TEST_F (MicCalibrationTest, CorrectionIsLinearInLogFrequency)
{
    juce::String error;
    // The signs turn on loading, so the curve is 2, -1, 4 and 0 dB.
    ASSERT_TRUE (calibration.loadFromFile (write ("curve.txt", "100 -2\n1000 1\n10000 -4\n20000 0\n"), error));

    const auto between = [] (double f, double f0, double c0, double f1, double c1)
    {
        return c0 + (std::log (f) - std::log (f0)) / (std::log (f1) - std::log (f0)) * (c1 - c0);
    };

    // 316.227766 is 100 times the square root of 10, halfway from 100 to 1000 on a log scale, so
    // it gets the mean of 2 and -1, which is 0.5. Zero and negative frequencies have no logarithm
    // and take the first value; infinity takes the last.
    const std::pair<float, double> cases[] {
        { 1.0f, 2.0 },
        { 99.9f, 2.0 },
        { 100.0f, 2.0 },
        { 316.227766f, 0.5 },
        { 500.0f, between (500.0, 100.0, 2.0, 1000.0, -1.0) },
        { 1000.0f, -1.0 },
        { 1001.0f, between (1001.0, 1000.0, -1.0, 10000.0, 4.0) },
        { 15000.0f, between (15000.0, 10000.0, 4.0, 20000.0, 0.0) },
        { 20000.0f, 0.0 },
        { 96000.0f, 0.0 },
        { 0.0f, 2.0 },
        { -50.0f, 2.0 },
        { std::numeric_limits<float>::infinity(), 0.0 },
    };

    for (const auto& [f, expected] : cases)
    {
        SCOPED_TRACE (testing::Message() << f << " Hz");
        EXPECT_NEAR (static_cast<double> (calibration.correctionAt (f)), expected, 1.0e-4);
    }

    // NaN belongs to neither end, so it gets no correction instead of an end value.
    EXPECT_EQ (calibration.correctionAt (std::numeric_limits<float>::quiet_NaN()), 0.0f);
}

TEST (MicCalibrationInterpolation, EdgeCurves)
{
    // Without two points there is nothing to interpolate: an empty curve gives 0, and so does a
    // single point, even at its own frequency.
    EXPECT_EQ (MicCalibrationFile::correctionAt ({}, 1000.0f), 0.0f);
    EXPECT_EQ (MicCalibrationFile::correctionAt ({ { 1000.0f }, { 3.0f } }, 1000.0f), 0.0f);

    // Equal frequencies make a step: the first of them is reached from below, the last from above.
    const MicCalibrationCurve step { { 100.0f, 1000.0f, 1000.0f, 10000.0f }, { 0.0f, 2.0f, 6.0f, 6.0f } };
    // At exactly 1000 Hz the first of the equal points wins. At 999 Hz the value is still on the
    // slope from 0 to 2, about 1.9991, and at 1001 Hz it is already on the flat stretch at 6.
    EXPECT_FLOAT_EQ (MicCalibrationFile::correctionAt (step, 1000.0f), 2.0f);
    EXPECT_NEAR (static_cast<double> (MicCalibrationFile::correctionAt (step, 999.0f)), 2.0 * std::log (9.99) / std::log (10.0), 1.0e-4);
    EXPECT_EQ (MicCalibrationFile::correctionAt (step, 1001.0f), 6.0f);

    // Neighbouring floats can share a logarithm; the result must still be one of the two values.
    const float f0 = 1000.0f;
    // Floats near 1000 are about 0.00006 apart, which moves ln f by about 6e-8, less than the
    // float step of about 5e-7 near ln 1000 = 6.9. A plain division by the difference of two such
    // logarithms could be 0 / 0, hence the check for a finite result.
    const float f1 = std::nextafter (f0, 2000.0f);
    const float f2 = std::nextafter (f1, 2000.0f);
    const MicCalibrationCurve tight { { 10.0f, f0, f2, 20000.0f }, { 0.0f, 5.0f, -5.0f, 0.0f } };
    const float atMiddle = MicCalibrationFile::correctionAt (tight, f1);
    EXPECT_TRUE (std::isfinite (atMiddle));
    EXPECT_GE (atMiddle, -5.0f);
    EXPECT_LE (atMiddle, 5.0f);
}

TEST_F (MicCalibrationTest, ApplyToSpectrumAddsCorrectionPerBin)
{
    juce::String error;
    ASSERT_TRUE (calibration.loadFromFile (write ("curve.txt", "100 -2\n1000 1\n10000 -4\n20000 0\n"), error));

    // Five bins at 8 kHz: 0, 1000, 2000, 3000 and 4000 Hz.
    std::vector<float> spectrum { -90.0f, -40.0f, -41.0f, -42.0f, -43.0f };
    const auto original = spectrum;
    // Bins run from 0 Hz to half the sample rate, so five bins at 8000 Hz are 4000 / 4 = 1000 Hz
    // apart.
    calibration.applyToSpectrum (spectrum, 8000.0);

    for (std::size_t k = 1; k < spectrum.size(); ++k)
    {
        const double f = 1000.0 * static_cast<double> (k);
        // All four bins lie between the points at 1000 Hz (-1 dB) and 10000 Hz (4 dB), a rise of 5
        // dB per decade. Bin 2, at 2000 Hz, gets -1 + 0.301 * 5 = about 0.505 dB.
        const double expected = -1.0 + std::log (f / 1000.0) / std::log (10.0) * 5.0;
        EXPECT_NEAR (static_cast<double> (spectrum[k] - original[k]), expected, 1.0e-4) << "bin " << k;
    }

    // The 0 Hz bin takes over the corrected level of bin 1, here -40 - 1 = -41, and its own -90 is
    // dropped.
    EXPECT_EQ (spectrum[0], spectrum[1]);

    // Spectra it cannot place, or no curve at all: left exactly as they were.
    const std::pair<std::vector<float>, double> untouched[] {
        { {}, 48000.0 }, { { -50.0f }, 48000.0 }, { { -50.0f, -60.0f }, 0.0 },
        { { -50.0f, -60.0f }, -48000.0 }, { { -50.0f, -60.0f }, std::numeric_limits<double>::quiet_NaN() },
    };

    // The curve is still loaded here, so the input alone must stop the change. A single bin has no
    // spacing, as bins - 1 is 0, and a rate of zero, below zero or NaN gives no usable
    // frequencies.
    for (const auto& [input, sampleRate] : untouched)
    {
        auto s = input;
        calibration.applyToSpectrum (s, sampleRate);
        EXPECT_EQ (s, input);
    }

    calibration.clear();
    auto s = original;
    calibration.applyToSpectrum (s, 8000.0);
    EXPECT_EQ (s, original);
}

// Screens read while a load swaps the curve in: every reading comes from one whole curve.
TEST_F (MicCalibrationTest, ReadersSeeWholeCurvesDuringReloads)
{
    // Both curves are constant, 1 dB and -2 dB after the sign change, so interpolation gives
    // exactly one of two values and the reader can compare floats with !=. Their lengths differ,
    // four points against six, so a mix of old and new vectors could also show.
    const auto flat = write ("flat.txt", "20 -1\n200 -1\n2000 -1\n20000 -1\n");
    const auto other = write ("other.txt", "30 2\n300 2\n3000 2\n30000 2\n31000 2\n32000 2\n");
    juce::String error;
    ASSERT_TRUE (calibration.loadFromFile (flat, error));

    std::atomic<bool> stop { false };
    std::atomic<int> strange { 0 };

    std::thread reader ([&]
    {
        std::vector<float> spectrum (64);

        while (! stop)
        {
            const float c = calibration.correctionAt (1000.0f);

            if (c != 1.0f && c != -2.0f)
                ++strange;

            // The spectrum is reset each round because corrections are added in place; from 0 dB,
            // each bin then holds the bare correction.
            std::fill (spectrum.begin(), spectrum.end(), 0.0f);
            calibration.applyToSpectrum (spectrum, 48000.0);

            for (float v : spectrum)
                if (v != 1.0f && v != -2.0f)
                    ++strange;
        }
    });

    // Starts with the other curve because flat is already loaded, so each of the 200 loads really
    // changes the values under the reader.
    for (int i = 0; i < 200; ++i)
        ASSERT_TRUE (calibration.loadFromFile (i % 2 == 0 ? other : flat, error));

    // The flag must be set before join, or the reader would loop for ever. The count is checked
    // only after the thread has ended, when it is final.
    stop = true;
    reader.join();
    EXPECT_EQ (strange.load(), 0);
}

} // namespace mic_calibration_test
