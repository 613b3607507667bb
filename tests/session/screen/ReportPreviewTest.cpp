/*
 * Drives the report preview as a user would: buttons and the wheel turn pages, the window is
 * resized, and reports are saved to a temporary folder. HeldChoice takes the place of the file
 * dialog, so a save starts with a click, stops at the held callback and goes on when the test
 * passes it a file. The write has ended once isWorking() is false, and only then are the info
 * label and the folder checked. A scoped launcher records the paths that would be opened on the
 * desktop.
 */
#include "core/OpenWithDesktop.h"
#include "session/ReportPreview.h"
#include "tests/session/ReportFixtures.h"
#include "tests/session/screen/HeldChoice.h"
#include "tests/support/UiTestSupport.h"
#include "tests/support/ViewPictures.h"

#include <gtest/gtest.h>

using testsupport::u8;

namespace
{
    using sessiontest::HeldChoice;

    // Finds labels by their order among the direct children, since they are reached by position
    // here: 0 is the page position, 1 the message about the last save. Adding a label before them
    // in the preview shifts these indexes; at() throws if there are too few.
    juce::Label& label (juce::Component& c, size_t i)
    {
        std::vector<juce::Label*> found;
        for (auto* child : c.getChildren())
            if (auto* l = dynamic_cast<juce::Label*> (child))
                found.push_back (l);
        return *found.at (i);
    }

    juce::Button& button (juce::Component& c, const char* text) { return testsupport::deref (testsupport::buttonIn (c, u8 (text))); }

    juce::MouseWheelDetails wheel (float deltaY)
    {
        juce::MouseWheelDetails w {};
        w.deltaY = deltaY;
        return w;
    }

    // Three pages: the sections with extras, the DSP sheet, the charts.
    Session::Data threePages() { return reportfixtures::fullSession(); }
}

TEST (ReportPreview, PagingStopsAtBothEnds)
{
    ReportPreview preview (threePages(), reportfixtures::solidCharts());
    ASSERT_EQ (ReportPages::pageCount (threePages(), reportfixtures::solidCharts()), 3);
    auto& prev = button (preview, "◀ 이전");
    auto& next = button (preview, "다음 ▶");
    auto& pageLabel = label (preview, 0);

    EXPECT_EQ (pageLabel.getText(), "1 / 3");
    EXPECT_FALSE (prev.isEnabled());
    EXPECT_TRUE (next.isEnabled());
    testsupport::click (next);
    testsupport::click (next);
    EXPECT_EQ (pageLabel.getText(), "3 / 3");
    EXPECT_FALSE (next.isEnabled());
    EXPECT_TRUE (prev.isEnabled());
    // A page number past the end leaves the last page showing.
    preview.setPage (7);
    EXPECT_EQ (pageLabel.getText(), "3 / 3");

    // The wheel: small deltas do nothing, a notch turns one page, never past either end.
    const auto event = testsupport::mouseAt (preview, { 100.0f, 100.0f });
    // The rows depend on their order, as each starts on the page where the one before stopped,
    // beginning at 3 / 3. A positive delta goes back and a negative one forward: 0.03 is too small
    // to leave page 3, two turns of 0.2 reach page 1, a third stays there, and -0.2 returns to
    // page 2.
    const std::pair<float, const char*> turns[] = { { 0.03f, "3 / 3" }, { -0.03f, "3 / 3" }, { -0.2f, "3 / 3" },
                                                    { 0.2f, "2 / 3" },  { 0.2f, "1 / 3" },   { 0.2f, "1 / 3" },
                                                    { -0.2f, "2 / 3" } };
    for (const auto& [delta, shown] : turns)
    {
        preview.mouseWheelMove (event, wheel (delta));
        EXPECT_EQ (pageLabel.getText(), shown) << delta;
    }

    ReportPreview single (reportfixtures::dated(), {});
    ASSERT_EQ (ReportPages::pageCount (reportfixtures::dated(), {}), 1);
    EXPECT_EQ (label (single, 0).getText(), "1 / 1");
    EXPECT_FALSE (button (single, "◀ 이전").isEnabled());
    EXPECT_FALSE (button (single, "다음 ▶").isEnabled());
}

TEST (ReportPreview, ThePageFitsTheWindow)
{
    ReportPreview preview (reportfixtures::withChannels (1), {});
    struct Case { int w, h; juce::Rectangle<int> page; };
    const double aspect = 1240.0 / 1755.0;
    // The area starts at (10, 56), and the tighter side sets the scale. At 3000 x 800 it is 2980 x
    // 708: the height wins, the width is 708 * 0.7066 cut to 500, and x is 10 + 1490 - 250 = 1250.
    // At 400 x 2000 the width of 380 wins and the height is cut to 537.
    const Case cases[] = {
        // Very wide: full area height (H - 92), centred in the area.
        { 3000, 800, { 10 + 2980 / 2 - static_cast<int> (708 * aspect) / 2, 56, static_cast<int> (708 * aspect), 708 } },
        // Tall and narrow: full area width (W - 20), at the top.
        { 400, 2000, { 10 + 380 / 2 - 380 / 2, 56, 380, static_cast<int> (380 / aspect) } },
    };
    for (const auto& c : cases)
    {
        preview.setSize (c.w, c.h);
        EXPECT_EQ (preview.pageRectangle(), c.page) << c.w << " x " << c.h;
    }
}

TEST (ReportPreview, SavesWhatItShowsUnderTheChosenName)
{
    testsupport::TempFolder folder;
    juce::StringArray opened;
    OpenWithDesktop::ScopedLauncher launcher ([&] (const juce::StringArray& args) { opened.add (args[1]); return true; });
    // Declared before the preview, which is given its address, so that it is destroyed after it.
    HeldChoice dialogs;
    ReportPreview preview (threePages(), reportfixtures::solidCharts());
    preview.setFileChoice (&dialogs);
    auto& info = label (preview, 1);

    const std::pair<const char*, const char*> names[] = { { "report", "report.pdf" }, { "a.PDF", "a.PDF" }, { "b.txt", "b.pdf" } };
    for (const auto& [typed, written] : names)
    {
        testsupport::click (button (preview, "PDF로 저장..."));
        ASSERT_TRUE (dialogs.pending != nullptr);
        EXPECT_EQ (dialogs.requests.back().title, u8 ("PDF로 저장"));
        EXPECT_EQ (dialogs.requests.back().pattern, "*.pdf");
        dialogs.pending (folder.file (typed));
        // The save finishes while messages are pumped, so the label and the file are read only
        // after this wait.
        ASSERT_TRUE (testsupport::pumpUntil ([&] { return ! preview.isWorking(); }));
        const auto file = folder.file (written);
        EXPECT_EQ (info.getText(), u8 ("PDF를 저장했습니다: ") + file.getFullPathName());
        EXPECT_EQ (opened.strings.getLast(), file.getFullPathName());
        // As many pages as the preview shows.
        EXPECT_TRUE (file.loadFileAsString().contains ("/Count 3"));
    }
    // The typed .txt was replaced, not added to, so no file exists under the typed name.
    EXPECT_FALSE (folder.file ("b.txt").exists());

    testsupport::click (button (preview, "HTML로 저장..."));
    EXPECT_EQ (dialogs.requests.back().title, u8 ("HTML로 저장"));
    EXPECT_TRUE (dialogs.requests.back().start.getFileName().startsWith (
        ReportPreview::defaultFileName (threePages().title)));
    dialogs.pending (folder.file ("report"));
    ASSERT_TRUE (testsupport::pumpUntil ([&] { return ! preview.isWorking(); }));
    EXPECT_EQ (info.getText(), u8 ("HTML을 저장했습니다: ") + folder.file ("report.html").getFullPathName());

    // A cancel changes nothing.
    const auto before = info.getText();
    testsupport::click (button (preview, "PDF로 저장..."));
    // An empty juce::File is the answer of a cancelled dialog.
    dialogs.pending ({});
    EXPECT_EQ (info.getText(), before);
}

TEST (ReportPreview, AnEmptyPageListShowsItsTextAndWritesNoPdf)
{
    testsupport::TempFolder folder;
    juce::StringArray opened;
    OpenWithDesktop::ScopedLauncher launcher ([&] (const juce::StringArray& args) { opened.add (args[1]); return true; });
    HeldChoice dialogs;
    // The third argument is an explicitly empty page list; the session itself still has one
    // channel.
    ReportPreview preview (reportfixtures::withChannels (1), {}, {});
    preview.setFileChoice (&dialogs);
    preview.setSize (900, 980);

    // Centred in the page area (10, 56, W - 20, H - 92), nothing else drawn; no page position.
    const auto drawn = viewpictures::render (preview);
    EXPECT_EQ (drawn.textIn ({ 10.0f, 56.0f, 880.0f, 888.0f }), viewpictures::withoutBlanks (u8 ("표시할 페이지가 없습니다.")));
    EXPECT_TRUE (preview.pageRectangle().isEmpty());
    EXPECT_EQ (label (preview, 0).getText(), "");
    preview.setPage (1);
    EXPECT_EQ (label (preview, 0).getText(), "");

    testsupport::click (button (preview, "PDF로 저장..."));
    // The dialog opens even with no pages; the refusal comes after a name is chosen.
    dialogs.answer (folder.file ("empty"));
    ASSERT_TRUE (testsupport::pumpUntil ([&] { return ! preview.isWorking(); }));
    EXPECT_EQ (label (preview, 1).getText(), u8 ("PDF로 만들 페이지가 없습니다."));
    EXPECT_EQ (preview.getFailureAlert().message(), u8 ("PDF로 만들 페이지가 없습니다.")) << "a refused write is the alert's too";
    EXPECT_FALSE (folder.file ("empty.pdf").exists());
    // The folder must be wholly empty, so a leftover partial or temporary file fails too.
    EXPECT_EQ (folder.get().getNumberOfChildFiles (juce::File::findFilesAndDirectories), 0);
    EXPECT_TRUE (opened.isEmpty());
}
