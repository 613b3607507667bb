// JUCE draws some texts of its own: the device chooser's labels, the buttons of message boxes, its
// own file chooser, the menu of text fields. They reach the screen through TRANS, and so through
// the program's Korean table. The texts are listed here from the JUCE sources, not from the table.

#include "core/ChannelCatalogue.h"
#include "setup/ChannelEditDialog.h"
#include "shell/Translations.h"
#include "tests/setup/WindowTestSupport.h"
#include "tests/shell/ShellTestSupport.h"
#include "tests/support/TestSupport.h"
#include "tests/support/UiTestSupport.h"

#include <gtest/gtest.h>
#include <juce_audio_utils/juce_audio_utils.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>
#include <set>

// The suite compiles several test files as one: this file's own names stay in a namespace of its own.
namespace translations_test
{

namespace
{
    using testsupport::u8;

    bool hasHangul (const juce::String& text)
    {
        for (const auto c : text)
            if (c >= 0xac00 && c <= 0xd7a3)
                return true;

        return false;
    }

    using shelltest::ScopedKorean;

    struct FrameworkText
    {
        const char* where;
        const char* text;
    };

    // Every text that JUCE 7.0.5 passes through TRANS in the components the program opens and that
    // the program can show.
    const FrameworkText shownTexts[] = {
        { "device chooser", "Audio device type:" },
        { "device chooser", "Device:" },
        { "device chooser", "Output:" },
        { "device chooser", "Input:" },
        { "device chooser", "Sample rate:" },
        { "device chooser", "Audio buffer size:" },
        { "device chooser", "Active output channels:" },
        { "device chooser", "Active input channels:" },
        { "device chooser", "(no audio input channels found)" },
        { "device chooser", "(no audio output channels found)" },
        { "device chooser", "Control Panel" },
        { "device chooser", "Opens the device's own control panel" },
        { "device chooser", "Reset Device" },
        { "device chooser", "Resets the audio interface - sometimes needed after changing a device's properties in its custom control panel" },
        { "device chooser", "Test" },
        { "device chooser", "Plays a test tone" },
        { "device chooser", "Error when trying to open audio device!" },
        { "device chooser", "none" },

        // The start-up table names these too, though the device screen asks for no MIDI and shows
        // the advanced settings without a button.
        { "device chooser, hidden", "Active MIDI inputs:" },
        { "device chooser, hidden", "MIDI Output:" },
        { "device chooser, hidden", "No MIDI inputs available" },
        { "device chooser, hidden", "Show advanced settings..." },
        { "device chooser, hidden", "Bluetooth MIDI" },
        { "device chooser, hidden", "Scan for bluetooth MIDI devices" },

        { "message boxes", "OK" },
        { "message boxes", "Cancel" },
        { "message boxes", "Yes" },
        { "message boxes", "No" },

        // JUCE's own chooser, where no zenity or kdialog is installed: the program opens files and
        // saves sessions, reports and CSV files, never chooses a folder.
        { "file chooser", "file:" },
        { "file chooser", "Open" },
        { "save chooser", "Save" },
        { "save chooser", "New Folder" },
        { "save chooser, existing file", "File already exists" },
        { "save chooser, existing file", "There's already a file called: FLNM" },
        { "save chooser, existing file", "Are you sure you want to overwrite it?" },
        { "save chooser, existing file", "Overwrite" },
        { "save chooser, new folder", "Please enter the name for the folder" },
        { "save chooser, new folder", "Create Folder" },
        { "save chooser, new folder", "Couldn't create the folder!" },
        { "file chooser", "Go up to parent directory" },
        { "file chooser, Linux roots", "Home folder" },
        { "file chooser, Linux roots", "Desktop" },

        { "text field menu", "Cut" },
        { "text field menu", "Copy" },
        { "text field menu", "Paste" },
        { "text field menu", "Delete" },
        { "text field menu", "Select All" },
        { "text field menu", "Undo" },
        { "text field menu", "Redo" },

        { "combo box without items", "(no choices)" },
    };

    // The other TRANS texts of the same sources, with the reason the program never shows them.
    const FrameworkText neverShownTexts[] = {
        { "folder chooser: the program never chooses a folder", "Choose" },
        { "file chooser roots of Windows and macOS", "Hard Drive" },
        { "file chooser roots of Windows and macOS", "CD/DVD drive" },
        { "file chooser roots of Windows and macOS", "Documents" },
        { "file chooser roots of Windows and macOS", "Music" },
        { "file chooser roots of Windows and macOS", "Pictures" },
        { "FilenameComponent: the program has none", "(no recently selected files)" },
        { "FilenameComponent: the program has none", "Choose a new directory" },
        { "FilenameComponent: the program has none", "Choose a new file" },
        { "FilenameComponent: the program has none", "click to browse for a different file" },
        { "FileSearchPathListComponent: the program has none", "change..." },
        { "FileSearchPathListComponent: the program has none", "Change folder..." },
        { "FileSearchPathListComponent: the program has none", "Add a folder..." },
        { "toolbars: the program has none", "Additional Items" },
        { "buttons run by a command manager: the program has none", "shortcut" },
    };

    // The JUCE sources of what the program opens: the device chooser, message boxes and windows,
    // the file chooser with its parts, text fields, labels, combo boxes, buttons and the look and
    // feel that builds some of their pieces.
    const char* const sourcesShown[] = {
        "juce_audio_utils/gui/juce_AudioDeviceSelectorComponent.cpp",
        "juce_gui_basics/windows/juce_AlertWindow.cpp",
        "juce_gui_basics/windows/juce_DialogWindow.cpp",
        "juce_gui_basics/windows/juce_DocumentWindow.cpp",
        "juce_gui_basics/windows/juce_ResizableWindow.cpp",
        "juce_gui_basics/native/juce_linux_Windowing.cpp",
        "juce_gui_basics/native/juce_linux_FileChooser.cpp",
        "juce_gui_basics/filebrowser/juce_FileChooser.cpp",
        "juce_gui_basics/filebrowser/juce_FileChooserDialogBox.cpp",
        "juce_gui_basics/filebrowser/juce_FileBrowserComponent.cpp",
        "juce_gui_basics/filebrowser/juce_FileListComponent.cpp",
        "juce_gui_basics/filebrowser/juce_FileTreeComponent.cpp",
        "juce_gui_basics/filebrowser/juce_DirectoryContentsDisplayComponent.cpp",
        "juce_gui_basics/filebrowser/juce_FilenameComponent.cpp",
        "juce_gui_basics/filebrowser/juce_FileSearchPathListComponent.cpp",
        "juce_gui_basics/widgets/juce_TextEditor.cpp",
        "juce_gui_basics/widgets/juce_Label.cpp",
        "juce_gui_basics/widgets/juce_ComboBox.cpp",
        "juce_gui_basics/widgets/juce_ListBox.cpp",
        "juce_gui_basics/buttons/juce_Button.cpp",
        "juce_gui_basics/buttons/juce_TextButton.cpp",
        "juce_gui_basics/lookandfeel/juce_LookAndFeel_V2.cpp",
        "juce_gui_basics/lookandfeel/juce_LookAndFeel_V3.cpp",
        "juce_gui_basics/lookandfeel/juce_LookAndFeel_V4.cpp",
    };

    // The string literals given to TRANS in a C++ source (calls with anything else are passed over).
    std::set<juce::String> transLiteralsIn (const juce::String& source)
    {
        std::set<juce::String> found;
        auto rest = source;

        for (int at = rest.indexOf ("TRANS"); at >= 0; at = rest.indexOf ("TRANS"))
        {
            rest = rest.substring (at + 5).trimStart();

            if (! rest.startsWithChar ('('))
                continue;

            rest = rest.substring (1).trimStart();

            if (! rest.startsWithChar ('"'))
                continue;

            juce::String text;
            int i = 1;

            for (; i < rest.length() && rest[i] != '"'; ++i)
            {
                if (rest[i] == '\\' && i + 1 < rest.length())
                    ++i;

                text += juce::String::charToString (rest[i]);
            }

            rest = rest.substring (i + 1);

            if (rest.trimStart().startsWithChar (')'))
                found.insert (text);
        }

        return found;
    }

    std::set<juce::String> textsOf (const FrameworkText* begin, const FrameworkText* end)
    {
        std::set<juce::String> texts;
        for (auto* t = begin; t != end; ++t)
            texts.insert (t->text);
        return texts;
    }

    const std::set<juce::String> shown = textsOf (std::begin (shownTexts), std::end (shownTexts));
    const std::set<juce::String> neverShown = textsOf (std::begin (neverShownTexts), std::end (neverShownTexts));

    // The texts a component tree shows that the program or JUCE wrote: those of text buttons and
    // labels, tooltips, the placeholders of text fields and combo boxes. Hidden components show
    // nothing; isData marks components whose own text is the user's data (a file name, a channel).
    // A combo box's label and items are data too.
    void collectShownTexts (juce::Component& c, juce::StringArray& out, const std::function<bool (juce::Component&)>& isData)
    {
        if (! c.isVisible())
            return;

        if (auto* tip = dynamic_cast<juce::TooltipClient*> (&c))
            out.add (tip->getTooltip());

        if (! isData (c))
        {
            if (auto* button = dynamic_cast<juce::TextButton*> (&c))
                out.add (button->getButtonText());
            else if (auto* toggle = dynamic_cast<juce::ToggleButton*> (&c))
                out.add (toggle->getButtonText());
            else if (auto* label = dynamic_cast<juce::Label*> (&c))
                out.add (label->getText());
            else if (auto* editor = dynamic_cast<juce::TextEditor*> (&c))
                out.add (editor->getTextToShowWhenEmpty());
        }

        if (auto* box = dynamic_cast<juce::ComboBox*> (&c))
        {
            out.add (box->getTextWhenNothingSelected());
            out.add (box->getTextWhenNoChoicesAvailable());
            return;
        }

        for (auto* child : c.getChildren())
            collectShownTexts (*child, out, isData);
    }

    juce::StringArray textsShownBy (juce::Component& c, const std::function<bool (juce::Component&)>& isData)
    {
        juce::StringArray texts;
        collectShownTexts (c, texts, isData);
        texts.removeEmptyStrings();
        texts.removeDuplicates (false);
        return texts;
    }

    ::testing::AssertionResult allKorean (const juce::StringArray& texts)
    {
        juce::StringArray english;
        for (const auto& t : texts)
            if (! hasHangul (t))
                english.add ("\"" + t + "\"");

        if (english.isEmpty())
            return ::testing::AssertionSuccess();

        return ::testing::AssertionFailure() << "not Korean: " << english.joinIntoString (", ");
    }

    class KoreanDialogsOnDisplay : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            windowtest::skipWithoutDisplay();
            if (IsSkipped() || HasFatalFailure())
                return;

            korean = std::make_unique<ScopedKorean>();
        }

        void TearDown() override { korean.reset(); }

        std::unique_ptr<ScopedKorean> korean;
    };
}

//==================================================================================================
TEST (FrameworkTexts, EveryOneTheProgramCanShowIsKorean)
{
    ScopedKorean korean;

    for (const auto& t : shownTexts)
    {
        const auto translated = TRANS (t.text);
        EXPECT_TRUE (hasHangul (translated)) << t.where << ": \"" << t.text << "\" shows \"" << translated << "\"";
    }

    // The table holds nothing else: a key that JUCE never asks for (a typo) would be dead.
    for (const auto& key : juce::LocalisedStrings::getCurrentMappings()->getMappings().getAllKeys())
        EXPECT_EQ (shown.count (key), 1u) << "\"" << key << "\" is no text the program can show";
}

// Against the JUCE the program is built with: every TRANS text of the components it opens is in
// one of the two lists, and every listed text is there. A new JUCE with new texts fails here.
TEST (FrameworkTexts, TheListsHoldEveryTranslatedTextOfTheComponentsTheProgramOpens)
{
    const juce::File modules (ZEL_JUCE_MODULES_DIR);
    std::set<juce::String> inSources;

    for (const auto* path : sourcesShown)
    {
        const auto file = modules.getChildFile (path);
        ASSERT_TRUE (file.existsAsFile()) << file.getFullPathName();

        for (const auto& text : transLiteralsIn (file.loadFileAsString()))
        {
            inSources.insert (text);
            EXPECT_EQ (shown.count (text) + neverShown.count (text), 1u) << path << ": \"" << text << "\" is in no list, or in both";
        }
    }

    for (const auto& text : shown)
        EXPECT_EQ (inSources.count (text), 1u) << "\"" << text << "\" is shown by none of these sources";
    for (const auto& text : neverShown)
        EXPECT_EQ (inSources.count (text), 1u) << "\"" << text << "\" is in none of these sources";

    // The scan itself: the calls written with and without a blank before the bracket, an apostrophe.
    EXPECT_EQ (transLiteralsIn ("TRANS(\"a\") TRANS (\"b's\") TRANS (x) TRANS(\"c\\\"d\") + TRANS (\n \"e\" )"),
               (std::set<juce::String> { "a", "b's", "c\"d", "e" }));
}

// The device screen's chooser as the screen builds it, on a manager without any device.
TEST (FrameworkTexts, TheDeviceChooserShowsKorean)
{
    ScopedKorean korean;
    juce::AudioDeviceManager manager;
    juce::AudioDeviceSelectorComponent selector (manager, 0, 2, 0, 2, false, false, false, false);
    selector.setBounds (0, 0, 800, 400);
    selector.setVisible (true);

    const auto texts = textsShownBy (selector, [] (juce::Component&) { return false; });

    EXPECT_TRUE (texts.contains (u8 ("오디오 드라이버:"))) << texts.joinIntoString (" | ");
    EXPECT_TRUE (allKorean (texts));
}

TEST_F (KoreanDialogsOnDisplay, AFileChooserShowsKorean)
{
    testsupport::TempFolder folder;
    ASSERT_TRUE (folder.file ("mic.txt").replaceWithText ("20 0\n"));

    juce::FileChooser chooser (u8 ("마이크 보정 파일 선택"), folder.get(), "*.txt", false);
    chooser.launchAsync (juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles,
                         [] (const juce::FileChooser&) {});

    auto* box = dynamic_cast<juce::FileChooserDialogBox*> (juce::Component::getCurrentlyModalComponent());
    ASSERT_NE (box, nullptr);
    ASSERT_TRUE (box->isShowing());

    // The folder path is an item of the path box and the list's rows draw the file names: data,
    // which no text of a component holds.
    const auto texts = textsShownBy (*box, [] (juce::Component&) { return false; });

    for (const auto* expected : { "열기", "취소", "파일:", "상위 폴더로 이동" })
        EXPECT_TRUE (texts.contains (u8 (expected))) << expected;
    EXPECT_TRUE (allKorean (texts));

    // The places the path box offers besides the folders themselves.
    juce::StringArray rootNames, rootPaths;
    juce::FileBrowserComponent::getDefaultRoots (rootNames, rootPaths);
    rootNames.removeString ("/");
    rootNames.removeEmptyStrings();
    EXPECT_EQ (rootNames, juce::StringArray (u8 ("홈 폴더"), u8 ("바탕 화면")));
}

// Saving a session, a report or a CSV file: the chooser's own buttons, beside the title the
// program gives it.
TEST_F (KoreanDialogsOnDisplay, ASaveChooserShowsKorean)
{
    testsupport::TempFolder folder;

    juce::FileChooser chooser (u8 ("세션 저장"), folder.file ("session.zel"), "*.zel", false);
    chooser.launchAsync (juce::FileBrowserComponent::saveMode | juce::FileBrowserComponent::canSelectFiles
                             | juce::FileBrowserComponent::warnAboutOverwriting,
                         [] (const juce::FileChooser&) {});

    auto* box = dynamic_cast<juce::FileChooserDialogBox*> (juce::Component::getCurrentlyModalComponent());
    ASSERT_NE (box, nullptr);
    ASSERT_TRUE (box->isShowing());

    // The file name field holds the name the program proposes: data.
    const auto texts = textsShownBy (*box, [] (juce::Component& c) { return dynamic_cast<juce::TextEditor*> (&c) != nullptr; });

    for (const auto* expected : { "저장", "새 폴더", "취소", "파일:" })
        EXPECT_TRUE (texts.contains (u8 (expected))) << expected << ": " << texts.joinIntoString (" | ");
    EXPECT_TRUE (allKorean (texts));

    // The question before a file is overwritten, as JUCE puts it together.
    EXPECT_EQ (TRANS ("There's already a file called: FLNM").replace ("FLNM", "session.zel") + "\n\n" + TRANS ("Are you sure you want to overwrite it?"),
               u8 ("이미 있는 파일입니다: session.zel\n\n덮어쓰시겠습니까?"));
    EXPECT_EQ (TRANS ("Overwrite"), u8 ("덮어쓰기"));
}

TEST_F (KoreanDialogsOnDisplay, TheChannelDialogShowsKorean)
{
    testsupport::ScopedSettingsFolder settings;
    testsupport::TempFolder temp;
    ChannelCatalogue catalogue { temp.file ("channel_catalogue.json") };
    windowtest::ShownDialog shown (catalogue);
    auto& dialog = shown.dialog();
    ASSERT_TRUE (dialog.isShowing());

    // The channels' names and the groups' headers are the user's.
    auto& rows = dialog.getRowsComponent();
    const auto texts = textsShownBy (dialog, [&rows] (juce::Component& c)
                                     { return c.getParentComponent() == &rows && dynamic_cast<juce::Label*> (&c) != nullptr; });

    for (const auto* expected : { "닫기", "추가", "삭제", "(선택할 항목 없음)" })
        EXPECT_TRUE (texts.contains (u8 (expected))) << expected;
    EXPECT_TRUE (allKorean (texts));
}

} // namespace translations_test
