// AUTO mode's windows on a real display, driven by mouse and key events through the window's peer
// as the window system delivers them: the guide window, the step list and the start-up mode choice.
#include "guide/AutoGuideContent.h"
#include "guide/AutoLook.h"
#include "guide/AutoStepList.h"
#include "guide/ModeSelectDialog.h"
#include "shell/Palette.h"

#include "tests/support/UiTestSupport.h"
#include "tests/support/ViewPictures.h"

#include <gtest/gtest.h>

// The suite compiles several test files as one: this file's own names stay in a namespace of its own.
namespace auto_windows_test
{

using testsupport::deref;
using testsupport::runPendingMessages;
using testsupport::u8;

namespace
{
    // Returns a copy of the desktop's list, so callers can close windows while looping over it
    // without disturbing the indices.
    std::vector<juce::Component*> windowsOnDesktop()
    {
        std::vector<juce::Component*> list;
        auto& desktop = juce::Desktop::getInstance();
        for (int i = 0; i < desktop.getNumComponents(); ++i)
            list.push_back (desktop.getComponent (i));
        return list;
    }

    using testsupport::dialogTitled;

    // Finds the mode choice by its type, not its title. A DialogWindow is also a DocumentWindow,
    // so the guide and the step list have to be ruled out explicitly. Returns null when no such
    // window is open.
    juce::DocumentWindow* modeWindow()
    {
        for (auto* c : windowsOnDesktop())
            if (auto* d = dynamic_cast<juce::DocumentWindow*> (c); d != nullptr && dynamic_cast<juce::DialogWindow*> (c) == nullptr
                                                                   && d->getContentComponent() != nullptr)
                return d;
        return nullptr;
    }

    // The tests find the dialogs by these titles, so they must match the windows' own text
    // exactly.
    const juce::String guideTitle = u8 ("AUTO 모드 안내");
    const juce::String listTitle = u8 ("AUTO 모드 — 전체 단계");

    // The pointer as the window system reports it to a window: every event goes through the peer,
    // which finds the component under the pointer and sends enter, exit, down, drag and up. The
    // display's pointer moves along, since a window being dragged follows the live position.
    struct Pointer
    {
        juce::Component& window;

        void to (juce::Point<int> screen, bool buttonDown)
        {
            // The real pointer moves before the event is sent, so code that asks for the live
            // position during the event already sees the new one.
            juce::Desktop::setMousePosition (screen);
            auto& peer = deref (window.getPeer());
            const auto mods = buttonDown ? juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier) : juce::ModifierKeys();
            // The peer expects positions relative to its window. The window's position is read
            // anew for each event, since a drag may have moved it since the last one.
            peer.handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, (screen - window.getScreenPosition()).toFloat(), mods,
                                   juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
                                   juce::Time::currentTimeMillis());
        }

        // Moves in with the button up, presses, then releases on the same spot. The centre is
        // taken once, before anything can react. The window has to survive until the release,
        // because to() asks it for its peer; closing therefore has to wait for the message queue,
        // which the caller runs afterwards.
        void click (juce::Component& target)
        {
            const auto centre = target.getScreenBounds().getCentre();
            to (centre, false);
            to (centre, true);
            to (centre, false);
        }
    };

    // Base for the tests that open real windows. It cleans up after each one and offers short
    // lookups for steps and button colours.
    struct AutoWindowsOnDisplay : viewpictures::OnDisplay
    {
        void TearDown() override
        {
            // Whatever a failed test left open goes, so that no modal window blocks the next one.
            for (auto* c : windowsOnDesktop())
                if (auto* d = dynamic_cast<juce::DialogWindow*> (c))
                    d->exitModalState (0);
            // The mode choice is not a DialogWindow, so the loop above passes it over and it is
            // deleted directly.
            if (auto* w = modeWindow())
                delete w;
            // Ending a modal state takes effect through queued messages. They run here, before the
            // test's locals and the next test's windows can be affected.
            runPendingMessages();
        }

        const AutoFlow::Step& step (const char* key) { return AutoFlow::steps()[static_cast<size_t> (AutoFlow::indexOf (key))]; }

        static juce::Colour buttonColour (juce::Component& parent, const juce::String& text)
        {
            return deref (testsupport::buttonIn (parent, text)).findColour (juce::TextButton::buttonColourId);
        }
    };
}

//==================================================================================================
// The guide window

TEST_F (AutoWindowsOnDisplay, AGuideButtonClosesTheWindowBeforeItsCallbackRuns)
{
    struct Case { const char* button; int primary, secondary, back; };
    // One row per button, with the count expected from each callback. Exactly one counter may
    // reach 1, which also catches a button wired to two callbacks.
    const Case cases[] = { { "이 화면으로 이동", 1, 0, 0 }, { "나중에 (필수 단계)", 0, 1, 0 }, { "크로스오버로 돌아가기", 0, 0, 1 } };

    for (const auto& c : cases)
    {
        int primary = 0, secondary = 0, back = 0;
        // Starts as true so that a callback that never runs fails the check too.
        bool windowOpenInCallback = true;
        // Makes a callback for one counter. When it runs it also records whether the guide can
        // still be found on the desktop, which is how the order of closing and calling is
        // observed.
        const auto note = [&] (int& counter) { return [&] { ++counter; windowOpenInCallback = dialogTitled (guideTitle) != nullptr; }; };

        AutoFlow::Verdict verdict;
        verdict.state = AutoFlow::Verdict::Fail;
        verdict.headline = u8 ("THD가 기준을 넘습니다.");
        AutoGuideContent::show (step ("unitcheck"), 8, 19, verdict, AutoFlow::guideButtons (step ("unitcheck"), verdict.state, true), note (primary),
                                note (secondary), note (back));

        auto& window = deref (dialogTitled (guideTitle));
        auto& button = deref (testsupport::buttonIn (window, u8 (c.button)));
        Pointer { window }.click (button);
        // The click only queues the closing and the callback; both happen here.
        runPendingMessages();

        EXPECT_EQ (primary, c.primary) << c.button;
        EXPECT_EQ (secondary, c.secondary) << c.button;
        EXPECT_EQ (back, c.back) << c.button;
        EXPECT_FALSE (windowOpenInCallback) << c.button;
        EXPECT_EQ (dialogTitled (guideTitle), nullptr) << c.button;
    }
}

TEST_F (AutoWindowsOnDisplay, EscapeAndTheTitleBarCloseTheGuideWithoutACallback)
{
    for (const bool escape : { true, false })
    {
        // One counter serves all three callbacks, so a call to whichever of them shows up as a
        // non-zero count.
        int calls = 0;
        AutoGuideContent::show (step ("prep"), 0, 19, {}, AutoFlow::guideButtons (step ("prep"), AutoFlow::Verdict::Unknown, false), [&] { ++calls; },
                                [&] { ++calls; }, [&] { ++calls; });
        auto& window = deref (dialogTitled (guideTitle));

        // Escape arrives as a key press at the peer, while the title bar is represented by the
        // call its close button makes.
        if (escape)
            deref (window.getPeer()).handleKeyPress (juce::KeyPress (juce::KeyPress::escapeKey));
        else
            window.userTriedToCloseWindow();

        runPendingMessages();
        EXPECT_EQ (dialogTitled (guideTitle), nullptr) << (escape ? "escape" : "title bar");
        EXPECT_EQ (calls, 0) << (escape ? "escape" : "title bar");
    }
}

TEST_F (AutoWindowsOnDisplay, GuidePicturesShowTheChecklistAndTheThreeChoices)
{
    // The first step with its evaluated six-line checklist.
    const auto checklist = AutoFlow::evaluate (step ("prep"), AutoFlow::Context {});
    AutoGuideContent::show (step ("prep"), 0, 19, checklist, AutoFlow::guideButtons (step ("prep"), checklist.state, false), {}, {}, {});
    {
        auto& window = deref (dialogTitled (guideTitle));
        auto& content = deref (window.getContentComponent());
        const auto r = viewpictures::render (content, AutoLook::windowBackground);
        EXPECT_EQ (r.nonFiniteShapes, 0);
        // The heading has to appear within the top 72 pixels, across the full width, and not just
        // somewhere in the picture.
        EXPECT_TRUE (viewpictures::drewText (r, u8 ("시작 전 — DSP를 백지 상태로"), { 0.0f, 0.0f, static_cast<float> (content.getWidth()), 72.0f }));
        EXPECT_TRUE (viewpictures::savePicture (r.image, "AutoGuide-prep"));
        // The next guide has the same title, so this one must be gone before dialogTitled is asked
        // again, or it could return the old window.
        window.exitModalState (0);
        runPendingMessages();
    }

    AutoFlow::Verdict verdict;
    verdict.state = AutoFlow::Verdict::Fail;
    verdict.headline = u8 ("2개 채널의 THD가 기준을 넘습니다.");
    verdict.lines.add (u8 ("트위터 L: 2.5 kHz에서 THD 3.1 %"));
    verdict.lines.add (u8 ("미드 R: 400 Hz에서 THD 2.4 %"));
    AutoGuideContent::show (step ("unitcheck"), 8, 19, verdict, AutoFlow::guideButtons (step ("unitcheck"), verdict.state, true), {}, {}, {});
    auto& window = deref (dialogTitled (guideTitle));
    auto& content = deref (window.getContentComponent());

    for (const char* text : { "이 화면으로 이동", "나중에 (필수 단계)", "크로스오버로 돌아가기" })
    {
        auto& b = deref (testsupport::buttonIn (content, u8 (text)));
        EXPECT_TRUE (b.isVisible()) << text;
        // A shared top edge, 54 pixels above the bottom, shows that the three buttons stand in one
        // row even with these long labels.
        EXPECT_EQ (b.getY(), content.getHeight() - 54) << text;
    }

    const auto r = viewpictures::render (content, AutoLook::windowBackground);
    // The text is looked for inside the button's own area, so a label drawn elsewhere does not
    // count.
    EXPECT_TRUE (viewpictures::drewText (r, u8 ("크로스오버로 돌아가기"), viewpictures::area (*testsupport::buttonIn (content, u8 ("크로스오버로 돌아가기")), content)));
    EXPECT_TRUE (viewpictures::savePicture (r.image, "AutoGuide-unitcheck"));
}

//==================================================================================================
// The step list

TEST_F (AutoWindowsOnDisplay, TheStepListScrollsNineteenRowsAndPicksAfterClosing)
{
    // Six states for nineteen rows, with each kind present at least once. The rows from the
    // seventh on have no entry of their own.
    std::vector<AutoFlow::Verdict::State> states { AutoFlow::Verdict::Pass, AutoFlow::Verdict::Pass, AutoFlow::Verdict::Warn,
                                                   AutoFlow::Verdict::Unknown, AutoFlow::Verdict::Fail, AutoFlow::Verdict::Pass };
    int picked = -1;
    bool windowOpenInCallback = true;
    // The step index counts from 0, so 5 marks the row labelled "6." as the current one.
    AutoStepList::show (5, states, [&] (int i) { picked = i; windowOpenInCallback = dialogTitled (listTitle) != nullptr; });

    // Sized before the window takes it (a window without a window manager may resize it).
    {
        const auto built = AutoStepList::createContent (5, states, {});
        EXPECT_EQ (built->getBounds(), juce::Rectangle<int> (0, 0, 720, 760));
    }

    auto& window = deref (dialogTitled (listTitle));
    auto& viewport = deref (dynamic_cast<juce::Viewport*> (window.getContentComponent()));
    auto& rows = deref (viewport.getViewedComponent());
    EXPECT_EQ (rows.getWidth(), 700);
    // At 776 pixels the rows are taller than the 760 of the content built above, so the list has
    // to scroll to reach its end.
    EXPECT_EQ (rows.getHeight(), 776);
    EXPECT_EQ (rows.getNumChildComponents(), 19);

    const auto sixth = u8 ("6.  크로스오버 먼저 걸기   (필수)");
    // The current row has a translucent highlight as its fill, while its neighbour keeps the
    // ordinary button fill.
    EXPECT_EQ (buttonColour (rows, sixth), juce::Colour (0x471592c8));
    EXPECT_EQ (buttonColour (rows, u8 ("7.  마이크를 유닛 앞으로")), Palette::secondaryFill);

    // The dots in the colour of each state, grey past the end of the list.
    const auto r = viewpictures::render (rows, AutoLook::windowBackground);
    // Passed, passed, warning, unknown, failed, passed, then two rows past the end of the list.
    // Those two share the colour of the unknown state.
    const juce::uint32 expected[] = { 0xff34d399, 0xff34d399, 0xfffbbf24, 0xff5e6b7b, 0xfff87171, 0xff34d399, 0xff5e6b7b, 0xff5e6b7b };
    // The rows repeat every 40 pixels and the sample point lies inside each dot: y is 28 for the
    // first row and 308 for the eighth.
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ (r.image.getPixelAt (15, 40 * i + 28).getARGB(), expected[i]) << "row " << i;
    EXPECT_TRUE (viewpictures::drewText (r, sixth, viewpictures::area (*testsupport::buttonIn (rows, sixth), rows)));
    EXPECT_TRUE (viewpictures::savePicture (r.image, "AutoStepList"));

    Pointer { window }.click (deref (testsupport::buttonIn (rows, u8 ("12.  채널별 목표 맞추기"))));
    runPendingMessages();
    // The label counts from 1 and the callback from 0, so the row "12." reports 11.
    EXPECT_EQ (picked, 11);
    EXPECT_FALSE (windowOpenInCallback);
    EXPECT_EQ (dialogTitled (listTitle), nullptr);
}

TEST_F (AutoWindowsOnDisplay, AnEmptyStateListDrawsEveryDotGreyAndEscapePicksNothing)
{
    int picks = 0;
    // An empty list must not be read past its end: all nineteen rows fall back to the unknown
    // colour.
    AutoStepList::show (0, {}, [&] (int) { ++picks; });
    auto& window = deref (dialogTitled (listTitle));
    auto& rows = deref (deref (dynamic_cast<juce::Viewport*> (window.getContentComponent())).getViewedComponent());

    const auto r = viewpictures::render (rows, AutoLook::windowBackground);
    for (int i = 0; i < 19; ++i)
        EXPECT_EQ (r.image.getPixelAt (15, 40 * i + 28).getARGB(), 0xff5e6b7bu) << "row " << i;

    deref (window.getPeer()).handleKeyPress (juce::KeyPress (juce::KeyPress::escapeKey));
    runPendingMessages();
    EXPECT_EQ (dialogTitled (listTitle), nullptr);
    EXPECT_EQ (picks, 0);
}

//==================================================================================================
// The mode choice

namespace
{
    // Opens the mode choice and records what it reports. The choices are kept as a list, not as a
    // single value, so that a second delivery would show. Each test gets a fresh fixture and
    // starts with empty records.
    struct ModeChoiceOnDisplay : AutoWindowsOnDisplay
    {
        std::vector<bool> choices;
        bool windowOpenInCallback = false;
        int quits = 0;

        juce::DocumentWindow& open()
        {
            // The callbacks write into this fixture, so they must not run after it is gone.
            // TearDown deletes the window and drains the queue while the fixture still exists.
            ModeSelectDialog::show ([this] (bool autoMode) { choices.push_back (autoMode); windowOpenInCallback = modeWindow() != nullptr; },
                                    [this] { ++quits; });
            return deref (modeWindow());
        }

        static juce::Component& content (juce::DocumentWindow& w) { return deref (w.getContentComponent()); }
        // Relies on the cards being the first two children of the content, AUTO at 0 and manual at
        // 1.
        static juce::Component& card (juce::DocumentWindow& w, int i) { return deref (content (w).getChildComponent (i)); }
    };
}

TEST_F (ModeChoiceOnDisplay, ACardDeliversItsChoiceOnceAfterTheWindowIsGone)
{
    for (const int which : { 0, 1 })
    {
        // Both rounds share the fixture, so the first round's choice is cleared before the second.
        choices.clear();
        auto& window = open();
        // Only the size matters here, so the content's place inside the window is reset to 0, 0.
        // The cards fill the width evenly: 40 + 400 + 20 + 400 + 40 = 900.
        EXPECT_EQ (content (window).getBounds().withPosition (0, 0), juce::Rectangle<int> (0, 0, 900, 620));
        EXPECT_EQ (card (window, 0).getBounds(), juce::Rectangle<int> (40, 176, 400, 392));
        EXPECT_EQ (card (window, 1).getBounds(), juce::Rectangle<int> (460, 176, 400, 392));

        Pointer { window }.click (card (window, which));
        // The choice has to be queued and not run at once. Otherwise the window could be destroyed
        // while its own card is still handling the release.
        EXPECT_TRUE (choices.empty()) << "delivered from inside the mouse handler";
        runPendingMessages();

        // Card 0 must deliver true, the AUTO mode, and card 1 false; a list of exactly one entry
        // also rules out a double delivery.
        EXPECT_EQ (choices, std::vector<bool> { which == 0 });
        EXPECT_FALSE (windowOpenInCallback);
        EXPECT_EQ (modeWindow(), nullptr);
    }
}

TEST_F (ModeChoiceOnDisplay, ASecondClickBeforeTheChoiceRunsDeliversNothing)
{
    auto& window = open();
    Pointer pointer { window };
    // All three clicks arrive before the queue runs, while the window is still open. The first
    // decides, and neither the other card nor a repeat may replace it or add to it.
    pointer.click (card (window, 0));
    pointer.click (card (window, 1));
    pointer.click (card (window, 0));
    runPendingMessages();

    EXPECT_EQ (choices, std::vector<bool> { true });
    EXPECT_EQ (modeWindow(), nullptr);
}

TEST_F (ModeChoiceOnDisplay, AReleaseAfterThePointerLeftTheCardDeliversNothing)
{
    auto& window = open();
    Pointer pointer { window };
    const auto centre = card (window, 0).getScreenBounds().getCentre();
    pointer.to (centre, false);
    pointer.to (centre, true);
    // The point (450, 60) lies on the background above the cards, which begin at y = 176. The
    // button stays down on the way, so the card sees a press but no release over itself.
    pointer.to (content (window).getScreenPosition() + juce::Point<int> (450, 60), true);
    pointer.to (content (window).getScreenPosition() + juce::Point<int> (450, 60), false);
    runPendingMessages();

    EXPECT_TRUE (choices.empty());
    // No choice means the window stays open for another try; TearDown removes it.
    EXPECT_NE (modeWindow(), nullptr);
}

TEST_F (ModeChoiceOnDisplay, DraggingTheBackgroundMovesTheWindowAndDraggingACardDoesNot)
{
    auto& window = open();
    Pointer pointer { window };

    // Drags in two moves and returns how far the window went. Both targets are counted from the
    // fixed starting point, so the total must be (30, 20); a window that added up both distances
    // would end at (45, 30).
    const auto drag = [&] (juce::Point<int> from)
    {
        const auto before = window.getScreenPosition();
        pointer.to (from, false);
        pointer.to (from, true);
        pointer.to (from + juce::Point<int> (15, 10), true);
        pointer.to (from + juce::Point<int> (30, 20), true);
        pointer.to (from + juce::Point<int> (30, 20), false);
        return window.getScreenPosition() - before;
    };

    EXPECT_EQ (drag (window.getScreenPosition() + juce::Point<int> (450, 60)), juce::Point<int> (30, 20));
    EXPECT_TRUE (choices.empty());
    // Dragging a card must leave the window in place, since a press there is the start of a
    // choice.
    EXPECT_EQ (drag (card (window, 0).getScreenBounds().getCentre()), juce::Point<int> (0, 0));
}

TEST_F (ModeChoiceOnDisplay, TheCloseRequestQuitsWithoutAChoice)
{
    auto& window = open();
    // A close request has its own callback, so the caller can tell quitting apart from choosing a
    // mode.
    window.userTriedToCloseWindow();
    runPendingMessages();
    EXPECT_EQ (quits, 1);
    EXPECT_TRUE (choices.empty());
}

TEST_F (ModeChoiceOnDisplay, TheManualCardHasNoBadgeAndThePictureIsKept)
{
    auto& window = open();
    const auto r = viewpictures::render (content (window), juce::Colours::black);
    EXPECT_EQ (r.nonFiniteShapes, 0);
    EXPECT_TRUE (viewpictures::savePicture (r.image, "ModeChoice"));

    // The badge pill sits at the right end of the first row: in the AUTO card's green, and nothing
    // of the manual card's blue there.
    const auto pillPixels = [&] (int cardX, juce::Colour accent)
    {
        int n = 0;
        for (int y = 176 + 38; y < 176 + 60; ++y)
            for (int x = cardX + 312; x < cardX + 372; ++x)
                n += r.withoutText.getPixelAt (x, y) == accent ? 1 : 0;
        return n;
    };
    // The field holds 1320 pixels. Asking for more than 500 leaves room for rounded corners and
    // blended edges, which do not match the colour exactly.
    EXPECT_GT (pillPixels (40, juce::Colour (0xff34d399)), 500);
    EXPECT_EQ (pillPixels (460, juce::Colour (0xff0a84ff)), 0);

    // This area, x from 340 to 430 and y from 206 to 246, surrounds the pill and ties the word to
    // it.
    EXPECT_TRUE (viewpictures::drewText (r, u8 ("추천"), { 40.0f + 300.0f, 176.0f + 30.0f, 90.0f, 40.0f }));
    EXPECT_TRUE (viewpictures::drewText (r, u8 ("무엇부터 시작할까요?"), { 40.0f, 98.0f, 820.0f, 40.0f }));
    EXPECT_TRUE (viewpictures::drewText (r, u8 ("메뉴얼 모드로 시작  →"), { 460.0f, 176.0f + 392.0f - 68.0f, 400.0f, 44.0f }));
}

//==================================================================================================
// Without a display (the suite's ordinary run, and the capture mode) no window may open.

TEST (AutoWindows, NothingOpensWithoutADisplay)
{
    // The opposite condition to the tests above: with a display these calls would open real
    // windows.
    if (viewpictures::hasDisplay())
        GTEST_SKIP() << "a display exists";

    // Compared with the count before, not with zero, so components already on the desktop do not
    // matter.
    const int before = juce::Desktop::getInstance().getNumComponents();
    AutoGuideContent::show (AutoFlow::steps()[0], 0, 19, {}, {}, {}, {}, {});
    AutoStepList::show (0, {}, {});
    ModeSelectDialog::show ([] (bool) {});
    // A window opened by a queued message would appear only now, so the queue runs before
    // counting.
    runPendingMessages();
    EXPECT_EQ (juce::Desktop::getInstance().getNumComponents(), before);
}

} // namespace auto_windows_test
