/*
 * Checks how the documents folder is read from the text of user-dirs.dirs, and which folder a
 * chooser starts in when that entry is missing or unusable. One table-driven test hands text
 * straight to the parser with a made-up home path and creates none of the folders it names. The
 * others run on a fixture that points HOME and XDG_CONFIG_HOME at temporary folders, write the
 * file there and ask for the result. Within a test, later steps build on the files and folders
 * that earlier ones left.
 */
#include "core/UserFolders.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

// The suite compiles several test files as one: this file's own names stay in a namespace of its own.
namespace user_folders_test
{

namespace
{
    using testsupport::ScopedEnv;
    using testsupport::TempFolder;

    // Paths compare readably in a failure message.
    juce::String path (const juce::File& f) { return f.getFullPathName(); }

    // A home folder and a configuration folder of the test's own, with or without a user-dirs.dirs.
    struct UserFoldersTest : ::testing::Test
    {
        // Declaration order matters: members are initialised from top to bottom, so the temporary
        // folder comes before the two paths inside it, and the paths before the environment guards
        // that read them. Destruction runs in reverse.
        TempFolder temp;
        juce::File home = temp.file ("home");
        juce::File config = temp.file ("config");
        ScopedEnv homeEnv { "HOME", home.getFullPathName() };
        ScopedEnv configEnv { "XDG_CONFIG_HOME", config.getFullPathName() };

        // A fatal failure here keeps the test body from running, so no test goes on without its
        // two folders.
        void SetUp() override
        {
            ASSERT_TRUE (home.createDirectory());
            ASSERT_TRUE (config.createDirectory());
        }

        // Replaces the whole file, so no entry of an earlier call survives. A failed assertion
        // returns from this helper only; the calling test still carries on.
        void writeUserDirs (const juce::String& text)
        {
            ASSERT_TRUE (config.getChildFile ("user-dirs.dirs").replaceWithText (text));
        }
    };
}

TEST (UserFolders, DocumentsEntryReadAsTheShellReadsTheFile)
{
    const juce::File home ("/home/kim");

    struct Case { const char* what; const char* text; const char* expected; };
    const Case cases[] = {
        { "home-relative", "XDG_DOCUMENTS_DIR=\"$HOME/Documents\"\n", "/home/kim/Documents" },
        { "absolute", "XDG_DOCUMENTS_DIR=\"/data/docs\"\n", "/data/docs" },
        { "the home folder itself", "XDG_DOCUMENTS_DIR=\"$HOME/\"\n", "/home/kim" },
        { "unquoted word", "XDG_DOCUMENTS_DIR=$HOME/Docs # moved\n", "/home/kim/Docs" },
        { "Hangul, blanks, escapes", "XDG_DOCUMENTS_DIR=\"$HOME/\xeb\xac\xb8\xec\x84\x9c \\\"a\\\" \\$x\"\n",
          "/home/kim/\xeb\xac\xb8\xec\x84\x9c \"a\" $x" },
        { "leading blanks", "   XDG_DOCUMENTS_DIR=\"$HOME/D\"", "/home/kim/D" },
        { "the last line counts", "XDG_DOCUMENTS_DIR=\"$HOME/A\"\nXDG_DOCUMENTS_DIR=\"$HOME/B\"\n", "/home/kim/B" },
        { "an invalid last line does not undo a valid one", "XDG_DOCUMENTS_DIR=\"$HOME/A\"\nXDG_DOCUMENTS_DIR=\"Docs\"\n", "/home/kim/A" },
        { "windows line ends", "XDG_DESKTOP_DIR=\"$HOME/Desktop\"\r\nXDG_DOCUMENTS_DIR=\"$HOME/W\"\r\n", "/home/kim/W" },

        // Nothing that names a documents folder.
        { "no entry", "XDG_DESKTOP_DIR=\"$HOME/Desktop\"\nXDG_MUSIC_DIR=\"$HOME/Music\"\n", "" },
        { "commented out", "# XDG_DOCUMENTS_DIR=\"$HOME/Documents\"\n", "" },
        { "another key that starts alike", "XDG_DOCUMENTS_DIRS=\"$HOME/Documents\"\n", "" },
        { "blank before the equals sign", "XDG_DOCUMENTS_DIR =\"$HOME/Documents\"\n", "" },
        { "relative path", "XDG_DOCUMENTS_DIR=\"Documents\"\n", "" },
        { "$HOME glued to a name", "XDG_DOCUMENTS_DIR=\"$HOMEwork\"\n", "" },
        { "single quotes are not the format", "XDG_DOCUMENTS_DIR='$HOME/Documents'\n", "" },
        { "quote left open", "XDG_DOCUMENTS_DIR=\"$HOME/Documents\n", "" },
        { "empty value", "XDG_DOCUMENTS_DIR=\"\"\n", "" },
        { "empty file", "", "" },
    };

    for (const auto& c : cases)
    {
        // The text goes through fromUTF8 because juce::String's plain char constructor is meant
        // for ASCII, and one case holds bytes above 127.
        const auto found = UserFolders::documentsEntry (juce::String::fromUTF8 (c.text), home);
        // A default juce::File has an empty path, so an expected "" means that no folder was
        // found.
        EXPECT_EQ (path (found), juce::String::fromUTF8 (c.expected)) << c.what;
    }
}

TEST_F (UserFoldersTest, ChooserStartsInTheDocumentsFolderThatExists)
{
    const auto documents = home.getChildFile (juce::String::fromUTF8 ("\xeb\xac\xb8\xec\x84\x9c"));
    ASSERT_TRUE (documents.createDirectory());
    writeUserDirs (juce::String::fromUTF8 ("XDG_DESKTOP_DIR=\"$HOME/Desktop\"\nXDG_DOCUMENTS_DIR=\"$HOME/\xeb\xac\xb8\xec\x84\x9c\"\n"));
    EXPECT_EQ (path (UserFolders::documentsOrHome()), path (documents));

    // An absolute path outside the home folder.
    const auto elsewhere = temp.file ("shared docs");
    // This folder lies beside the home folder, and the blank in its name makes the quotes in the
    // entry necessary.
    ASSERT_TRUE (elsewhere.createDirectory());
    writeUserDirs ("XDG_DOCUMENTS_DIR=\"" + elsewhere.getFullPathName() + "\"\n");
    EXPECT_EQ (path (UserFolders::documentsOrHome()), path (elsewhere));
}

TEST_F (UserFoldersTest, ChooserStartsAtHomeWhenNoDocumentsFolderIsThere)
{
    // A "Documents" folder beside it must not be picked up when user-dirs.dirs names another one.
    ASSERT_TRUE (home.getChildFile ("Documents").createDirectory());

    struct Case { const char* what; const char* text; };
    const Case cases[] = {
        { "names a folder that does not exist", "XDG_DOCUMENTS_DIR=\"$HOME/Dokumente\"\n" },
        { "names a file", "XDG_DOCUMENTS_DIR=\"$HOME/notes.txt\"\n" },
        { "no entry", "XDG_DESKTOP_DIR=\"$HOME/Desktop\"\n" },
    };

    // The file has to exist before the loop, or the "names a file" case would only repeat the one
    // for a missing folder.
    ASSERT_TRUE (home.getChildFile ("notes.txt").replaceWithText ("x"));

    for (const auto& c : cases)
    {
        writeUserDirs (c.text);
        EXPECT_EQ (path (UserFolders::documentsOrHome()), path (home)) << c.what;
    }

    // No user-dirs.dirs at all, and no ~/Documents either.
    ASSERT_TRUE (config.getChildFile ("user-dirs.dirs").deleteFile());
    // With this folder gone too, home is the only candidate left.
    ASSERT_TRUE (home.getChildFile ("Documents").deleteRecursively());
    EXPECT_EQ (path (UserFolders::documentsOrHome()), path (home));
}

TEST_F (UserFoldersTest, UserDirsIsReadFromTheConfigurationHome)
{
    ASSERT_TRUE (home.getChildFile ("Docs").createDirectory());
    writeUserDirs ("XDG_DOCUMENTS_DIR=\"$HOME/Docs\"\n");
    EXPECT_EQ (path (UserFolders::configHome()), path (config));
    EXPECT_EQ (path (UserFolders::documentsOrHome()), path (home.getChildFile ("Docs")));

    // A relative XDG_CONFIG_HOME is ignored: ~/.config, which has no user-dirs.dirs here.
    ScopedEnv relative ("XDG_CONFIG_HOME", "config");
    EXPECT_EQ (path (UserFolders::configHome()), path (home.getChildFile (".config")));
    // The first configuration folder still holds an entry for the existing Docs folder, so getting
    // home here shows that its file is no longer consulted.
    EXPECT_EQ (path (UserFolders::documentsOrHome()), path (home));

    ASSERT_TRUE (home.getChildFile (".config").createDirectory());
    // The same entry, now under ~/.config, changes the answer with the environment untouched: the
    // earlier result was not kept.
    ASSERT_TRUE (home.getChildFile (".config/user-dirs.dirs").replaceWithText ("XDG_DOCUMENTS_DIR=\"$HOME/Docs\"\n"));
    EXPECT_EQ (path (UserFolders::documentsOrHome()), path (home.getChildFile ("Docs")));
}

} // namespace user_folders_test
