/*
 * Checks how the reference levels are read from, kept in and written to their settings file, down
 * to the bytes left on disk. Most tests work on a file in a temporary folder of their own: they
 * write it by hand or through a ReferenceLevels object, then open a second object on it, so a
 * result shows what reached the disk and not what the first object still held. Whole states are
 * compared as Values snapshots, so a change that leaks into another setting fails too. The shared
 * instance is tested last, in a child process.
 */
#include "core/ReferenceLevels.h"
#include "core/Utf8.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ostream>
#include <utility>
#include <vector>

namespace
{
    const juce::String settingsName ("ZEL Reference Levels.settings");

    // A copyable snapshot of the seven members, so whole states can be compared and printed.
    struct Values
    {
        // The order of these fields is relied on: defaults, valuesOf and the literals in the tests
        // fill them by position. Several neighbours are floats, so a swap would still compile and
        // silently exchange two levels.
        float outputRefDBFS, targetSPL, micRefSPL, micCalOffset;
        bool micCalibrated;
        float inputTargetDBFS;
        int micInputChannel;

        // Floats are compared exactly on purpose, since a round trip must lose nothing. A NaN
        // equals nothing, itself included, so one that got through the reading would fail the
        // comparison.
        bool operator== (const Values& o) const
        {
            return outputRefDBFS == o.outputRefDBFS && targetSPL == o.targetSPL && micRefSPL == o.micRefSPL
                && micCalOffset == o.micCalOffset && micCalibrated == o.micCalibrated
                && inputTargetDBFS == o.inputTargetDBFS && micInputChannel == o.micInputChannel;
        }

        // GoogleTest finds this when a comparison fails and prints the names and values. The
        // stream's usual six digits apply, so two floats that differ in their last bits can look
        // alike in a failure message.
        friend std::ostream& operator<< (std::ostream& os, const Values& v)
        {
            return os << "{outputRefDBFS " << v.outputRefDBFS << ", targetSPL " << v.targetSPL
                      << ", micRefSPL " << v.micRefSPL << ", micCalOffset " << v.micCalOffset
                      << ", micCalibrated " << v.micCalibrated << ", inputTargetDBFS " << v.inputTargetDBFS
                      << ", micInputChannel " << v.micInputChannel << "}";
        }
    };

    // The values expected when a key is absent, written out here so that a changed default in the
    // class is noticed.
    constexpr Values defaults { -20.0f, 85.0f, 94.0f, 0.0f, false, -18.0f, 0 };

    // T is deduced from both arguments, so the value must have the field's exact type: 110.0f
    // compiles for targetSPL, 110.0 does not. With 110.0f the result is the defaults with
    // targetSPL 110 in place of 85.
    template <typename T>
    Values defaultsWith (T Values::*field, T value)
    {
        auto v = defaults;
        v.*field = value;
        return v;
    }

    // The members are atomics loaded one after another, so this is one consistent state only while
    // no other thread writes to r.
    Values valuesOf (const ReferenceLevels& r)
    {
        return { r.outputRefDBFS.load(), r.targetSPL.load(), r.micRefSPL.load(), r.micCalOffset.load(),
                 r.micCalibrated.load(), r.inputTargetDBFS.load(), r.micInputChannel.load() };
    }

    // Sets the members in memory alone: nothing is clamped here, and nothing reaches the file
    // until the caller runs save().
    void store (ReferenceLevels& r, const Values& v)
    {
        r.outputRefDBFS = v.outputRefDBFS;
        r.targetSPL = v.targetSPL;
        r.micRefSPL = v.micRefSPL;
        r.micCalOffset = v.micCalOffset;
        r.micCalibrated = v.micCalibrated;
        r.inputTargetDBFS = v.inputTargetDBFS;
        r.micInputChannel = v.micInputChannel;
    }

    // A new object has to take its values from the disk, so this shows what was saved, after the
    // clamping that reading applies.
    Values readBack (const juce::File& file)
    {
        const ReferenceLevels r (file);
        return valuesOf (r);
    }

    // A settings file as the framework writes it, with the given name/value entries.
    void writeSettings (const juce::File& file, const std::vector<std::pair<juce::String, juce::String>>& entries)
    {
        juce::XmlElement doc ("PROPERTIES");

        for (const auto& [name, value] : entries)
        {
            auto* e = doc.createNewChildElement ("VALUE");
            e->setAttribute ("name", name);
            e->setAttribute ("val", value);
        }

        // A fatal assertion leaves just this helper, not the test that called it. The failure is
        // recorded, but the test carries on with whatever file there is.
        ASSERT_TRUE (doc.writeTo (file));
    }

    // The name/value entries of a settings file on disk.
    juce::StringPairArray entriesOf (const juce::File& file)
    {
        juce::StringPairArray entries;

        // A missing file, broken XML or another root tag gives no document and so an empty list. A
        // check that a key is absent therefore means most beside one that finds another key or
        // counts the entries.
        if (auto doc = juce::parseXMLIfTagMatches (file, "PROPERTIES"))
            for (auto* e : doc->getChildWithTagNameIterator ("VALUE"))
                entries.set (e->getStringAttribute ("name"), e->getStringAttribute ("val"));

        return entries;
    }

    // A file that does not exist gives an empty block, the same as an empty file, so equal bytes
    // alone do not prove that an empty file is there.
    juce::MemoryBlock bytesOf (const juce::File& file)
    {
        juce::MemoryBlock data;
        file.loadFileAsData (data);
        return data;
    }

    juce::MemoryBlock blockOf (const char* text) { return juce::MemoryBlock (text, std::strlen (text)); }

    // The suffix follows the whole name, extension included: "ZEL Reference Levels.settings.bak"
    // in the same folder.
    juce::File backupOf (const juce::File& file) { return file.getSiblingFile (file.getFileName() + ".bak"); }
}

// Each case writes a single key and compares the whole state, so it also shows that the other six
// settings stay at their defaults.
TEST (ReferenceLevels, ReadsEachKeyFromItsLeadingNumberClampedToItsRange)
{
    struct Case
    {
        const char* key;
        const char* text;
        Values expected;
    };

    // Text without a leading number counts as 0 and is then clamped, so "abc" gives targetSPL its
    // lower limit 50 and not its default 85. "nan" gives the default, while infinities and
    // overflowing numbers go to the nearer limit: "1e999" becomes 110. 4294967296 is 2 to the
    // power 32, which would become 0 if cut to 32 bits, yet it must still read as true.
    const Case cases[] = {
        { "outputRefDBFS", "6", defaultsWith (&Values::outputRefDBFS, 0.0f) },
        { "outputRefDBFS", "-80", defaultsWith (&Values::outputRefDBFS, -60.0f) },
        { "outputRefDBFS", "-12.5dB", defaultsWith (&Values::outputRefDBFS, -12.5f) },
        { "outputRefDBFS", "  -7.25  ", defaultsWith (&Values::outputRefDBFS, -7.25f) },
        { "outputRefDBFS", "-inf", defaultsWith (&Values::outputRefDBFS, -60.0f) },
        { "outputRefDBFS", "nan", defaults },
        { "targetSPL", "200", defaultsWith (&Values::targetSPL, 110.0f) },
        { "targetSPL", "49.99", defaultsWith (&Values::targetSPL, 50.0f) },
        { "targetSPL", "1e999", defaultsWith (&Values::targetSPL, 110.0f) },
        { "targetSPL", "abc", defaultsWith (&Values::targetSPL, 50.0f) },
        { "micRefSPL", "140", defaultsWith (&Values::micRefSPL, 130.0f) },
        { "micRefSPL", "20", defaultsWith (&Values::micRefSPL, 50.0f) },
        { "micRefSPL", "114", defaultsWith (&Values::micRefSPL, 114.0f) },
        { "micCalOffset", "250", defaultsWith (&Values::micCalOffset, 200.0f) },
        { "micCalOffset", "-100", defaultsWith (&Values::micCalOffset, -60.0f) },
        { "micCalOffset", "93.7 dB", defaultsWith (&Values::micCalOffset, 93.7f) },
        { "micCalOffset", "1e300", defaultsWith (&Values::micCalOffset, 200.0f) },
        { "micCalibrated", "1", defaultsWith (&Values::micCalibrated, true) },
        { "micCalibrated", "0", defaults },
        { "micCalibrated", "2", defaultsWith (&Values::micCalibrated, true) },
        { "micCalibrated", "-1", defaultsWith (&Values::micCalibrated, true) },
        { "micCalibrated", "yes", defaults },
        { "micCalibrated", "4294967296", defaultsWith (&Values::micCalibrated, true) },
        { "inputTargetDBFS", "0", defaultsWith (&Values::inputTargetDBFS, -3.0f) },
        { "inputTargetDBFS", "-70", defaultsWith (&Values::inputTargetDBFS, -60.0f) },
        { "inputTargetDBFS", "-24", defaultsWith (&Values::inputTargetDBFS, -24.0f) },
        { "micInputChannel", "5", defaultsWith (&Values::micInputChannel, 1) },
        { "micInputChannel", "-3", defaults },
        { "micInputChannel", "1", defaultsWith (&Values::micInputChannel, 1) },
        { "micInputChannel", "1.9", defaultsWith (&Values::micInputChannel, 1) },
        { "micInputChannel", " +1", defaultsWith (&Values::micInputChannel, 1) },
        { "micInputChannel", "ch1", defaults },
        { "micInputChannel", "99999999999999999999", defaultsWith (&Values::micInputChannel, 1) },
        { "micInputChannel", "-99999999999999999999", defaults },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.key) + " = \"" + c.text + "\"");
        testsupport::TempFolder temp;
        const auto file = temp.file (settingsName);
        writeSettings (file, { { c.key, c.text } });

        EXPECT_EQ (readBack (file), c.expected);
        EXPECT_FALSE (backupOf (file).exists()) << "a readable file needs no backup";
    }
}

TEST (ReferenceLevels, MissingFileOrKeysGiveDefaultsAndOpeningWritesNothing)
{
    testsupport::TempFolder temp;
    const auto file = temp.file (settingsName);

    // Comes before any file is written, so it covers the missing file; the check after it shows
    // that opening did not create one.
    EXPECT_EQ (readBack (file), defaults);
    EXPECT_FALSE (file.exists());

    // A valid file without entries: every key is missing, but the file is readable and must keep
    // its bytes.
    writeSettings (file, {});
    const auto before = bytesOf (file);
    EXPECT_EQ (readBack (file), defaults);
    EXPECT_EQ (bytesOf (file), before);

    // The one child is the settings file itself, so neither a backup nor a temporary file was
    // made.
    EXPECT_EQ (temp.get().getNumberOfChildFiles (juce::File::findFilesAndDirectories), 1);
}

TEST (ReferenceLevels, SaveRoundTripsAllSevenValuesExactly)
{
    testsupport::TempFolder temp;
    const auto file = temp.file (settingsName);

    // Awkward binary fractions and a tiny offset catch text that loses digits.
    const Values a { -12.34f, 85.3f, 114.0f, 123.456f, true, -6.02f, 1 };
    // Takes several settings to a limit, such as 0 and -60 dBFS, but not beyond it, as reading
    // would clamp the value and the round trip would differ.
    const Values b { 0.0f, 109.99f, 50.0f, 1.0e-7f, false, -60.0f, 0 };

    // Both states go to the same file, b over a, so the second pass also shows that old entries
    // are replaced: micCalibrated has to go from 1 back to 0.
    for (const auto& v : { a, b })
    {
        {
            ReferenceLevels r (file);
            store (r, v);
            r.save();
        }

        EXPECT_EQ (readBack (file), v);

        const auto entries = entriesOf (file);
        // Seven entries and no more: the calibration path has no entry while none is set.
        EXPECT_EQ (entries.size(), 7);
        EXPECT_EQ (entries["micCalibrated"], v.micCalibrated ? "1" : "0");
        EXPECT_EQ (entries["micInputChannel"], juce::String (v.micInputChannel));
        EXPECT_FALSE (entries.containsKey ("micCalPath"));

        // Saving goes through a temporary file that must not be left behind.
        EXPECT_EQ (temp.get().getNumberOfChildFiles (juce::File::findFilesAndDirectories), 1);
    }
}

TEST (ReferenceLevels, OutOfRangeValuesAreClampedOnlyWhenRead)
{
    testsupport::TempFolder temp;
    const auto file = temp.file (settingsName);

    writeSettings (file, { { "targetSPL", "200" }, { "micInputChannel", "5" } });
    {
        // Saving without touching a member writes back what was read, so the file's 200 and 5
        // become the limits 110 and 1.
        ReferenceLevels r (file);
        r.save();
    }
    // Compared as a number, so the test does not depend on how the text is formatted.
    EXPECT_EQ (entriesOf (file)["targetSPL"].getDoubleValue(), 110.0);
    EXPECT_EQ (entriesOf (file)["micInputChannel"], "1");

    {
        ReferenceLevels r (file);
        // Assigning a member bypasses the limits: 120 stays in memory and goes to the file as 120,
        // and the next object to read it gets 110.
        r.targetSPL = 120.0f;
        r.save();
        EXPECT_EQ (r.targetSPL.load(), 120.0f);
    }
    EXPECT_EQ (entriesOf (file)["targetSPL"].getDoubleValue(), 120.0);
    EXPECT_EQ (readBack (file).targetSPL, 110.0f);
}

TEST (ReferenceLevels, MicCalPathIsSavedAtOnceKeptBySaveAndRemovedByEmpty)
{
    testsupport::TempFolder temp;
    const auto file = temp.file (settingsName);
    // Non-ASCII letters, quotes, an ampersand and angle brackets must all survive the XML escaping
    // and the file's encoding.
    const auto path = u8 ("/home/설치/mics/UMIK-1 \"7103\" & <cal>.txt");

    {
        ReferenceLevels r (file);
        r.setMicCalPath (path);
        EXPECT_EQ (r.getMicCalPath(), path);
        // The first object is still alive and save() has not been called, so the second can know
        // the path only from the file.
        EXPECT_EQ (ReferenceLevels (file).getMicCalPath(), path) << "setMicCalPath saves without save()";

        r.targetSPL = 90.0f;
        r.save();
    }
    {
        ReferenceLevels r (file);
        EXPECT_EQ (r.getMicCalPath(), path);
        EXPECT_EQ (r.targetSPL.load(), 90.0f);

        // An empty path removes the entry instead of storing an empty value. No save() follows, so
        // the checks below also show that the removal is written at once.
        r.setMicCalPath ({});
        EXPECT_EQ (r.getMicCalPath(), juce::String());
    }

    EXPECT_FALSE (entriesOf (file).containsKey ("micCalPath"));
    EXPECT_EQ (ReferenceLevels (file).getMicCalPath(), juce::String());
    EXPECT_EQ (readBack (file).targetSPL, 90.0f);
}

TEST (ReferenceLevels, ResetToDefaultsKeepsChannelAndPathAndWritesNothingUntilSave)
{
    testsupport::TempFolder temp;
    const auto file = temp.file (settingsName);
    // Every value differs from its default, the channel too; otherwise a reset that wrongly
    // changed the channel would go unnoticed.
    const Values custom { -10.0f, 95.0f, 114.0f, 120.5f, true, -12.0f, 1 };

    {
        ReferenceLevels r (file);
        store (r, custom);
        r.save();
        r.setMicCalPath ("/cal/mic.txt");
    }
    // Taken after setMicCalPath, which writes the file itself, so the bytes include the path.
    const auto saved = bytesOf (file);

    {
        ReferenceLevels r (file);
        r.resetToDefaults();
        EXPECT_EQ (valuesOf (r), defaultsWith (&Values::micInputChannel, 1));
        EXPECT_EQ (r.getMicCalPath(), "/cal/mic.txt");
        EXPECT_EQ (bytesOf (file), saved);
    }
    EXPECT_EQ (bytesOf (file), saved) << "destroying the object must not write a reset nobody saved";
    EXPECT_EQ (readBack (file), custom);

    {
        ReferenceLevels r (file);
        r.resetToDefaults();
        r.save();
    }
    EXPECT_EQ (readBack (file), defaultsWith (&Values::micInputChannel, 1));
    EXPECT_EQ (ReferenceLevels (file).getMicCalPath(), "/cal/mic.txt");
}

TEST (ReferenceLevels, UnreadableFileGivesDefaultsAndIsKeptAsBackup)
{
    // A complete file whose tail is cut off, as a crash or a full disk would leave it.
    juce::MemoryBlock truncated;
    {
        testsupport::TempFolder temp;
        const auto file = temp.file (settingsName);
        ReferenceLevels r (file);
        store (r, { -10.0f, 95.0f, 114.0f, 120.5f, true, -12.0f, 1 });
        r.save();
        const auto whole = bytesOf (file);
        // Half of the file lacks the closing root tag, so it no longer parses as XML.
        truncated = juce::MemoryBlock (whole.getData(), whole.getSize() / 2);
    }

    const unsigned char garbage[] = { 0x00, 0xff, 0x13, 0x37, 0x50, 0x4b, 0x03, 0x04, 0x00, 0x00, 0x9c, 0x7f, 0xde, 0xad };

    // Well-formed XML with another root tag and an empty file count as unreadable too, and are
    // backed up. A missing file is not: it simply gives the defaults.
    const std::pair<const char*, juce::MemoryBlock> cases[] = {
        { "binary garbage", juce::MemoryBlock (garbage, sizeof (garbage)) },
        { "truncated XML", truncated },
        { "XML of another kind", blockOf ("<?xml version=\"1.0\"?>\n<PRESET name=\"x\"/>\n") },
        { "empty file", juce::MemoryBlock() },
    };

    for (const auto& [what, content] : cases)
    {
        SCOPED_TRACE (what);
        testsupport::TempFolder temp;
        const auto file = temp.file (settingsName);
        // An older backup is already in place, so the test also shows that the newly found
        // unreadable file replaces it.
        ASSERT_TRUE (backupOf (file).replaceWithText ("an older backup"));
        // replaceWithData deletes the file when given no bytes.
        ASSERT_TRUE (content.isEmpty() ? file.create().wasOk() : file.replaceWithData (content.getData(), content.getSize()));

        {
            ReferenceLevels r (file);
            EXPECT_EQ (valuesOf (r), defaults);
            // Checked before save(), because the backup has to be made on opening, while the
            // unreadable content is still in the file.
            EXPECT_EQ (bytesOf (backupOf (file)), content);

            r.targetSPL = 100.0f;
            r.save();
        }

        EXPECT_EQ (readBack (file), defaultsWith (&Values::targetSPL, 100.0f)) << "the next save writes a valid file";
        EXPECT_EQ (bytesOf (backupOf (file)), content) << "and leaves the backup alone";
        // The settings file and its backup. For the empty file this count is what proves the
        // backup exists, since a missing one would also read as no bytes.
        EXPECT_EQ (temp.get().getNumberOfChildFiles (juce::File::findFilesAndDirectories), 2);
    }
}

TEST (ReferenceLevels, UnreadableFileThatCannotBeBackedUpIsNeverOverwritten)
{
    testsupport::TempFolder temp;
    const auto file = temp.file (settingsName);
    const auto backup = backupOf (file);

    // A non-empty folder in the backup's place can be neither replaced by a copy nor by a rename.
    ASSERT_TRUE (backup.createDirectory().wasOk());
    ASSERT_TRUE (backup.getChildFile ("keep").replaceWithText ("x"));
    // Cut off inside a value, so the file is unreadable and opening it calls for a backup.
    ASSERT_TRUE (file.replaceWithText ("<PROPERTIES><VALUE name=\"targetSPL\" val=\"9"));
    const auto original = bytesOf (file);

    {
        ReferenceLevels r (file);
        EXPECT_EQ (valuesOf (r), defaults);
        r.targetSPL = 100.0f;
        // Both ways of writing are tried, save() and the path setter that saves by itself; neither
        // may replace the one copy of the user's data.
        r.save();
        r.setMicCalPath ("/cal/mic.txt");
    }

    EXPECT_EQ (bytesOf (file), original);
    EXPECT_TRUE (backup.isDirectory());
}

TEST (ReferenceLevels, DefaultFileIsInTheSettingsFolder)
{
    testsupport::ScopedSettingsFolder settingsFolder;
    EXPECT_EQ (ReferenceLevels::defaultFile().getFullPathName(),
               settingsFolder.folder().getFullPathName() + "/ZEL Reference Levels.settings");
}

namespace
{
    // Runs in a child process: the instance lives until exit, so no other test ever sees it.
    int checkInstance (const juce::File& expectedFile)
    {
        // The count becomes the child's exit code, so 0 means success. Failures are counted and
        // printed by hand because the child ends through _Exit, where a failed EXPECT would not
        // change that code.
        int failures = 0;
        const auto check = [&failures] (bool ok, const char* what)
        {
            if (! ok)
            {
                std::fprintf (stderr, "%s\n", what);
                ++failures;
            }
        };

        auto& levels = ReferenceLevels::instance();
        check (&levels == &ReferenceLevels::instance(), "a second call gave another object");
        check (levels.getFile() == expectedFile, "the instance does not use the settings folder's file");

        levels.targetSPL = 101.0f;
        levels.save();
        // Read through a separate object, so the value must have come from the file and not from
        // the instance's memory.
        check (readBack (expectedFile).targetSPL == 101.0f, "the instance's save did not reach the settings folder");

        return failures;
    }
}

TEST (ReferenceLevelsInstanceDeathTest, IsOneObjectOnTheSettingsFolderFile)
{
    // In this style the child starts the test program afresh and runs this test from its
    // beginning, so it sets up a settings folder of its own and its instance is not one inherited
    // from the parent. The flag has to be set before EXPECT_EXIT.
    GTEST_FLAG_SET (death_test_style, "threadsafe");
    testsupport::ScopedSettingsFolder settingsFolder;
    const auto expected = settingsFolder.folder().getChildFile ("ZEL Reference Levels.settings");

    // _Exit skips the destructors, so the child clears its own temporary folder first.
    EXPECT_EXIT (
        {
            const int failures = checkInstance (expected);
            settingsFolder.folder().getParentDirectory().deleteRecursively();
            std::_Exit (failures);
        },
        testing::ExitedWithCode (0), "");
}
