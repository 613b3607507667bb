// The update dialog: its texts and layout as a component, and as the window the application opens
// (the *OnDisplay* tests, under a virtual display in the suite's windowed entry).
#include "help/UpdateDialog.h"

#include "core/OpenWithDesktop.h"
#include "tests/support/UiTestSupport.h"
#include "tests/support/ViewPictures.h"

#include <gtest/gtest.h>

#include <optional>

// The suite compiles several test files as one: this file's own names stay in a namespace of its own.
namespace update_dialog_test
{

namespace
{
    // Builds an offer of 2.1.0 for the dialog to show. Pass an empty title or date to see the
    // dialog without it. The page lies under .invalid, a top-level name reserved so that it never
    // resolves.
    UpdateChecker::Info offer (int notes = 0, const juce::String& title = u8 ("측정 화면 개선"), const juce::String& date = "2026-12-01")
    {
        UpdateChecker::Info info;
        info.available = true;
        info.version = "2.1.0";
        info.date = date;
        info.title = title;
        info.page = "https://example.invalid/download";

        // Counts from 1 because the number is printed in the text, so the note numbered 1 sits at
        // notes[0]. With notes = 0 the list stays empty.
        for (int i = 1; i <= notes; ++i)
            info.notes.add (u8 ("개선 사항 ") + juce::String (i) + u8 (": 측정 화면의 글자가 더 잘 읽힙니다."));

        return info;
    }

    // What the launcher was asked to start, without starting anything.
    struct RecordedLaunches
    {
        // Declared before the launcher, whose callback writes here through this: members are
        // destroyed in reverse order, so the list outlives the callback. For the same reason the
        // object has to stay where it was constructed.
        std::vector<juce::StringArray> calls;
        OpenWithDesktop::ScopedLauncher launcher { [this] (const juce::StringArray& arguments)
        {
            calls.push_back (arguments);
            return true;
        } };
    };
}

TEST (UpdateDialog, HeightFollowsTheNotesWithinItsLimits)
{
    struct Case { int notes; int height; };
    // These heights fit 252 pixels plus 54 for each note, held between 280 and 560. No notes would
    // give 252, raised to 280; five give 252 + 270 = 522; six would give 576, cut to 560.
    const Case cases[] = { { 0, 280 }, { 1, 306 }, { 5, 522 }, { 6, 560 }, { 12, 560 } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.notes);
        const UpdateDialog dialog (offer (c.notes));
        EXPECT_EQ (dialog.getWidth(), 560);
        EXPECT_EQ (dialog.getHeight(), c.height);
    }

    // The window stops growing at six notes; beyond what fits, the notes view scrolls.
    const UpdateDialog many (offer (14));
    // By the same sum fourteen notes would ask for 252 + 756 = 1008 pixels, far more than the 560
    // allowed, so the text must be taller than its view.
    EXPECT_GT (many.notesView().getTextHeight(), many.notesView().getHeight());
}

TEST (UpdateDialog, TextsAndTheVersionLine)
{
    const UpdateDialog dialog (offer (2));
    EXPECT_EQ (dialog.headingLabel().getText(), u8 ("새 버전이 있습니다"));
    // The offer carries only 2.1.0; the 2.0.0 on the left is supplied by the dialog, so this text
    // has to follow when that number changes.
    EXPECT_EQ (dialog.versionLabel().getText(), u8 ("2.0.0  →  2.1.0   (2026-12-01)"));
    EXPECT_EQ (dialog.titleLabel().getText(), u8 ("측정 화면 개선"));
    EXPECT_EQ (dialog.notesView().getText(), u8 ("· ") + offer (2).notes[0] + "\n\n" + u8 ("· ") + offer (2).notes[1]);

    // No parentheses without a date.
    EXPECT_EQ (UpdateDialog (offer (0, "t", "")).versionLabel().getText(), u8 ("2.0.0  →  2.1.0"));
    EXPECT_TRUE (UpdateDialog (offer (0)).notesView().getText().isEmpty());
}

TEST (UpdateDialog, LayoutLeavesNoRoomForAnEmptyTitleAndPlacesTheButtons)
{
    UpdateDialog titled (offer (3));
    // The 28-pixel margins on both sides leave 560 - 56 = 504 for the title. It ends at 104 + 24 =
    // 128, and a gap of 8 puts the notes at 136.
    EXPECT_EQ (titled.titleLabel().getBounds(), juce::Rectangle<int> (28, 104, 504, 24));
    EXPECT_EQ (titled.notesView().getY(), 136);

    UpdateDialog untitled (offer (3, ""));
    EXPECT_TRUE (untitled.titleLabel().getBounds().isEmpty());
    EXPECT_EQ (untitled.notesView().getY(), 104);   // right below the version line's gap

    for (auto* dialog : { &titled, &untitled })
    {
        // The button row hangs from the bottom edge, 28 of margin and 46 of button height up, and
        // the notes view takes what lies between. With three notes the row starts at 414 - 74 =
        // 340 and the notes end at 324.
        const int rowY = dialog->getHeight() - 28 - 46;
        EXPECT_EQ (dialog->notesView().getBottom(), rowY - 16);
        EXPECT_EQ (dialog->skipButton().getBounds(), juce::Rectangle<int> (28, rowY, 150, 46));
        EXPECT_EQ (dialog->laterButton().getBounds(), juce::Rectangle<int> (224, rowY, 110, 46));
        // The right-hand pair is set from the right margin: 342 + 190 = 532 = 560 - 28, and the
        // later button ends at 334, 8 pixels before this one.
        EXPECT_EQ (dialog->downloadButton().getBounds(), juce::Rectangle<int> (342, rowY, 190, 46));
    }

    // Too small for everything: each part gets what is left, nothing negative.
    untitled.setSize (120, 90);
    EXPECT_GE (untitled.notesView().getHeight(), 0);
    EXPECT_LE (untitled.downloadButton().getRight(), 120 - 28);
}

TEST (UpdateDialog, TheDownloadButtonOpensOnlyAnHttpsPageAndAlwaysCloses)
{
    struct Case { juce::String page; bool opened; };
    const Case cases[] = {
        { "https://example.invalid/download", true },
        { "https://example.invalid/a\"b$(touch x)'c", true },   // one argument to xdg-open, never shell text
        { "", false },
        { "http://example.invalid/download", false },
        { "file:///etc/passwd", false },
        { "/usr/bin/xterm", false },
        { "javascript:alert(1)", false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.page);
        // A new recorder for each case, so the count below belongs to this page alone. It is made
        // before the dialog and therefore outlives it.
        RecordedLaunches launches;
        auto info = offer (1);
        info.page = c.page;

        UpdateDialog dialog (info);
        int closes = 0;
        dialog.onClose = [&closes] { ++closes; };
        testsupport::click (dialog.downloadButton());

        EXPECT_EQ (closes, 1);
        // An ASSERT, because calls[0] is read below and must exist.
        ASSERT_EQ (launches.calls.size(), c.opened ? 1u : 0u);

        if (c.opened)
        {
            // The outer parentheses are needed: braces do not protect commas from the
            // preprocessor, which would otherwise split the list into further macro arguments.
            EXPECT_EQ (launches.calls[0], (juce::StringArray { "xdg-open", c.page }));
        }
    }
}

TEST (UpdateDialog, SkipThenCloseAndLaterOnlyClose)
{
    RecordedLaunches launches;
    UpdateDialog dialog (offer (1));
    // Both handlers write to one list, so the comparison checks their order as well as their
    // number: the skip has to be reported before the close.
    juce::StringArray events;
    dialog.onSkip = [&events] { events.add ("skip"); };
    dialog.onClose = [&events] { events.add ("close"); };

    testsupport::click (dialog.laterButton());
    EXPECT_EQ (events, (juce::StringArray { "close" }));

    events.clear();
    testsupport::click (dialog.skipButton());
    EXPECT_EQ (events, (juce::StringArray { "skip", "close" }));

    // Without handlers the buttons do nothing harmful.
    UpdateDialog bare (offer (1));
    testsupport::click (bare.skipButton());
    testsupport::click (bare.laterButton());
    EXPECT_TRUE (launches.calls.empty());
}

//==================================================================================================
namespace
{
    struct UpdateDialogOnDisplay : viewpictures::OnDisplay
    {
        // Held by the fixture, so the recorder is in place before a test body opens its window and
        // stays until after the body has ended.
        RecordedLaunches launches;

        // The one update window on the desktop, or null.
        static juce::DocumentWindow* openWindow()
        {
            // The desktop lists this process's own top-level components of every kind. The cast
            // passes over those that are not document windows, and the title picks the right one,
            // so it must match the title the dialog gives its window.
            for (int i = 0; i < juce::Desktop::getInstance().getNumComponents(); ++i)
                if (auto* w = dynamic_cast<juce::DocumentWindow*> (juce::Desktop::getInstance().getComponent (i)))
                    if (w->getName() == u8 ("ZEL - 업데이트"))
                        return w;

            return nullptr;
        }

        // Null in gives null out, and so does a window with other content, so callers can pass a
        // lookup result straight in and check once.
        static UpdateDialog* dialogOf (juce::DocumentWindow* window)
        {
            return window != nullptr ? dynamic_cast<UpdateDialog*> (window->getContentComponent()) : nullptr;
        }
    };
}

TEST_F (UpdateDialogOnDisplay, OpensANonModalWindowThatGoesAfterTheClickHasReturned)
{
    std::optional<juce::String> skipped;
    // The returned handle does not keep the window alive. It reads null once the window is
    // deleted, which is how the end of this test sees it go.
    auto window = UpdateDialog::show (offer (3), [&skipped] (juce::String version) { skipped = version; });

    auto* w = window.getComponent();
    ASSERT_NE (w, nullptr);
    EXPECT_EQ (openWindow(), w);
    EXPECT_TRUE (w->isVisible());
    EXPECT_FALSE (w->isCurrentlyModal());
    EXPECT_EQ (juce::ModalComponentManager::getInstance()->getNumModalComponents(), 0);
    EXPECT_FALSE (w->isResizable());
    EXPECT_EQ (w->getBackgroundColour(), juce::Colour (0xff080d14));

    auto* dialog = dialogOf (w);
    ASSERT_NE (dialog, nullptr);
    EXPECT_EQ (dialog->getBounds().getWidth(), 560);
    // Three notes: 252 + 3 * 54 = 414, so the window has left the dialog at the size it chose.
    EXPECT_EQ (dialog->getHeight(), 414);
    EXPECT_EQ (dialog->versionLabel().getText(), u8 ("2.0.0  →  2.1.0   (2026-12-01)"));
    EXPECT_TRUE (dialog->versionLabel().isShowing());

    // The skip handler gets the version at the click; the window is still there when the click
    // returns, and goes with the next message.
    dialog->skipButton().triggerClick();
    // triggerClick only posts the click, so messages have to run before the handler can. The
    // ASSERT also guards the dereference of skipped below.
    ASSERT_TRUE (testsupport::pumpUntil ([&] { return skipped.has_value(); }));
    EXPECT_EQ (*skipped, "2.1.0");
    testsupport::runPendingMessages();
    EXPECT_EQ (window.getComponent(), nullptr);
    EXPECT_EQ (openWindow(), nullptr);
}

TEST_F (UpdateDialogOnDisplay, LaterTheCloseButtonAndASkipWithoutHandlerOnlyClose)
{
    // Each closer must also let the posted deletion run before it returns, since the loop checks
    // for the window's end right afterwards.
    const std::function<void (juce::DocumentWindow&)> closers[] = {
        [] (juce::DocumentWindow& w) { if (auto* d = dialogOf (&w)) testsupport::click (d->laterButton()); },
        [] (juce::DocumentWindow& w) { w.closeButtonPressed(); testsupport::runPendingMessages(); },
        [] (juce::DocumentWindow& w) { if (auto* d = dialogOf (&w)) testsupport::click (d->skipButton()); },
    };

    int calls = 0;
    for (const auto& close : closers)
    {
        // Only the third closer clicks skip, so only it gets an empty handler; the others get one
        // that counts and must never be called. The address comparison works because close is a
        // reference into the array; a copy would never match.
        auto window = UpdateDialog::show (offer (0), &close == &closers[2] ? std::function<void (juce::String)>()
                                                                            : [&calls] (juce::String) { ++calls; });
        auto* w = window.getComponent();
        ASSERT_NE (w, nullptr);
        // From here on w may point to a deleted window, so only the handle is asked.
        close (*w);
        EXPECT_EQ (window.getComponent(), nullptr);
    }

    EXPECT_EQ (calls, 0);
    EXPECT_TRUE (launches.calls.empty());
}

TEST_F (UpdateDialogOnDisplay, PictureWithThreeNotes)
{
    auto window = UpdateDialog::show (offer (3), {});
    auto* dialog = dialogOf (window.getComponent());
    ASSERT_NE (dialog, nullptr);

    const auto picture = dialog->createComponentSnapshot (dialog->getLocalBounds());
    EXPECT_TRUE (viewpictures::savePicture (picture, "update-dialog-three-notes"));

    // The 16-pixel frame in the background colour, the card inside it, the notes view on the card.
    EXPECT_EQ (picture.getPixelAt (6, 200), juce::Colour (0xff070a0e));
    // x = 20 is past the 16-pixel frame but still left of the notes view, which starts at 28, so
    // this point shows the bare card.
    EXPECT_EQ (picture.getPixelAt (20, 200), juce::Colour (0xff0e131a));
    // Just inside the notes view, which starts at x = 28 and, at a height of 414, ends at y = 324.
    // A change to the margins or the height moves this point off it.
    EXPECT_EQ (picture.getPixelAt (30, 320), juce::Colour (0xff141b24));

    // Nothing has closed this window and the handle does not own it. Left open, it would stay on
    // the desktop, where openWindow() in a later test of the same process could find it.
    delete window.getComponent();
}

} // namespace update_dialog_test
