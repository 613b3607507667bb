#include "help/MenuHelp.h"
#include "guide/AutoMode.h"
#include "help/MenuInfoPanel.h"
#include "shell/MainComponent.h"
#include "shell/TopBar.h"
#include "tests/support/UiTestSupport.h"
#include "tests/support/ViewPictures.h"

#include <gtest/gtest.h>

// The suite compiles several test files as one: this file's own names stay in a namespace of its own.
namespace menu_info_panel_test
{

namespace
{
using testsupport::u8;

juce::String longText (int paragraphs)
{
    juce::StringArray lines;
    for (int i = 0; i < paragraphs; ++i)
        lines.add (u8 ("[개요]\n측정 마이크를 운전석 헤드레스트의 귀 높이에 두고, 왼쪽과 오른쪽을 차례로 잽니다. ") + juce::String (i));
    return lines.joinIntoString ("\n\n");
}

// Lines of one to forty words: some of them end between any two widths a few pixels apart, so
// that narrowing the text by the scroll bar's room always wraps one more line.
juce::String wrappingText()
{
    juce::StringArray lines;
    for (int n = 1; n <= 40; ++n)
        lines.add (juce::String::repeatedString (u8 ("가 "), n).trimEnd());
    return lines.joinIntoString ("\n");
}

// Whether the panel lets every click through to what lies below it (it never takes one itself; its
// children take them only while the text scrolls).
bool passesClicks (MenuInfoPanel& panel)
{
    bool self = true, children = true;
    panel.getInterceptsMouseClicks (self, children);
    EXPECT_FALSE (self);
    return ! children;
}

bool scrollBarVisible (MenuInfoPanel& panel)
{
    return panel.getViewport().getVerticalScrollBar().isVisible();
}
} // namespace

TEST (MenuInfoPanel, AnEmptyBodyHasNoHeightAndTheCardIsItsFrameAlone)
{
    MenuInfoPanel panel;
    panel.setInfo ("no_such_screen", {});
    EXPECT_EQ (panel.heightForWidth (1288), 0);
    EXPECT_EQ (panel.panelHeightForWidth (1320), 60);

    panel.setBounds (0, 0, 1320, 70);
    EXPECT_EQ (panel.getViewport().getBounds(), juce::Rectangle<int> (16, 46, 1288, 10));
    EXPECT_EQ (panel.getBody().getHeight(), 0);
}

TEST (MenuInfoPanel, HeightGrowsWithTheTextAndShrinksWithTheWidth)
{
    MenuInfoPanel panel;
    panel.setInfo ("t", u8 ("한 줄"));
    const auto oneLine = panel.heightForWidth (1000);
    EXPECT_GT (oneLine, 15);
    EXPECT_LT (oneLine, 40);

    panel.setInfo ("t", longText (6));
    EXPECT_GT (panel.heightForWidth (300), panel.heightForWidth (1000));
    // Below 40 the text is laid out at 40 all the same.
    EXPECT_EQ (panel.heightForWidth (5), panel.heightForWidth (40));
    EXPECT_EQ (panel.heightForWidth (-10), panel.heightForWidth (40));
}

TEST (MenuInfoPanel, ATallBodyScrollsNarrowedByTheScrollBarAndEveryNewTextStartsAtTheTop)
{
    MenuInfoPanel panel;
    panel.setBounds (0, 0, 400, 200);
    panel.setInfo ("t", wrappingText());

    auto& viewport = panel.getViewport();
    EXPECT_EQ (viewport.getBounds(), juce::Rectangle<int> (16, 46, 368, 140));
    EXPECT_EQ (panel.getBody().getWidth(), 358) << "w - 42 leaves the scroll bar its 10 px";
    EXPECT_EQ (panel.getBody().getHeight(), panel.heightForWidth (358)) << "measured again at the narrower width";
    EXPECT_GT (panel.heightForWidth (358), panel.heightForWidth (368)) << "the fixture must wrap differently";
    EXPECT_TRUE (scrollBarVisible (panel));
    EXPECT_FALSE (viewport.getHorizontalScrollBar().isVisible());
    EXPECT_FALSE (passesClicks (panel)) << "a text that does not fit can be scrolled";

    panel.getViewport().setViewPosition (0, 300);
    ASSERT_GT (viewport.getViewPositionY(), 0);
    panel.setInfo ("t2", longText (12));
    EXPECT_EQ (viewport.getViewPosition(), juce::Point<int> (0, 0));

    // A text that fits: full width, no scroll bar, clicks go through.
    panel.setInfo ("t3", u8 ("짧은 도움말"));
    EXPECT_EQ (panel.getBody().getWidth(), 368);
    EXPECT_FALSE (scrollBarVisible (panel));
    EXPECT_TRUE (passesClicks (panel));
}

TEST (MenuInfoPanel, ANewPanelAndANarrowPanelBehave)
{
    MenuInfoPanel fresh;
    EXPECT_TRUE (fresh.getViewport().isVisible());
    EXPECT_TRUE (passesClicks (fresh)) << "no clicks before the first layout";
    EXPECT_TRUE (fresh.getTitle().isEmpty());

    // Narrower than 72: the view is narrower than 40, the text is laid out at 40.
    MenuInfoPanel narrow;
    narrow.setBounds (0, 0, 60, 300);
    narrow.setInfo ("t", longText (1));
    EXPECT_EQ (narrow.getViewport().getWidth(), 28);
    EXPECT_EQ (narrow.getBody().getHeight(), narrow.heightForWidth (40));

    // Shorter than its frame: nothing goes negative.
    MenuInfoPanel flat;
    flat.setBounds (0, 0, 300, 30);
    flat.setInfo ("t", longText (1));
    EXPECT_EQ (flat.getViewport().getBounds(), juce::Rectangle<int> (16, 30, 268, 0));
}

TEST (MenuInfoPanel, ALongTitleStaysOnOneLineAndEndsInAnEllipsis)
{
    MenuInfoPanel panel;
    panel.setBounds (0, 0, 240, 120);
    panel.setInfo (u8 ("음상 · 센터 › 운전석 측정 음상 · 센터 › 운전석 측정 음상 · 센터"), u8 ("본문"));

    const auto picture = viewpictures::render (panel, juce::Colours::black);
    const auto title = picture.glyphsIn ({ 0.0f, 0.0f, 240.0f, 46.0f });
    ASSERT_FALSE (title.empty());

    for (const auto& glyph : title)
    {
        EXPECT_FLOAT_EQ (glyph.origin.y, title.front().origin.y) << "one line";
        EXPECT_LE (glyph.origin.x, 224.0f) << "inside the title's box";
    }

    const auto drawn = picture.textIn ({ 0.0f, 0.0f, 240.0f, 46.0f });
    EXPECT_TRUE (drawn.endsWith ("...") || drawn.endsWithChar (0x2026)) << drawn;
    EXPECT_TRUE (viewpictures::savePicture (picture.image, "help-info-long-title"));
}

// The card hides the screen under it: painted over black and over white, its inside (the rounded
// corners and the 1 px frame left out) comes out the same, text and all.
TEST (MenuInfoPanel, TheScreenDoesNotShowThroughTheCard)
{
    MenuInfoPanel panel;
    panel.setBounds (0, 0, 360, 220);
    panel.setInfo (u8 ("채널별 센터"), longText (2));

    const auto overBlack = viewpictures::render (panel, juce::Colours::black);
    const auto overWhite = viewpictures::render (panel, juce::Colours::white);
    const auto inside = panel.getLocalBounds().reduced (16);

    int differing = 0;
    for (int y = inside.getY(); y < inside.getBottom(); ++y)
        for (int x = inside.getX(); x < inside.getRight(); ++x)
            differing += overBlack.image.getPixelAt (x, y) != overWhite.image.getPixelAt (x, y) ? 1 : 0;

    EXPECT_EQ (differing, 0) << "pixels of the card that show what lies under it";
    EXPECT_TRUE (viewpictures::savePicture (overWhite.image, "help-info-over-white"));
}

//==================================================================================================
// On the main component

namespace
{
struct MainComponentHelp : ::testing::Test
{
    MainComponent mc;
    MenuInfoPanel& info() { return mc.getMenuInfo(); }
};
} // namespace

TEST_F (MainComponentHelp, TheCardStartsHiddenAndTheInfoButtonShowsAndHidesIt)
{
    EXPECT_FALSE (info().isVisible());
    EXPECT_EQ (info().getTitle(), u8 ("장치 · 마이크")) << "the first screen's help is there already";

    mc.getTopBar().onInfoClicked();
    EXPECT_TRUE (info().isVisible());
    EXPECT_TRUE (mc.getTopBar().infoActive);

    // Switching screens changes the text and keeps the card shown, above the new screen.
    mc.showPanel ("sweep");
    EXPECT_TRUE (info().isVisible());
    EXPECT_EQ (info().getTitle(), u8 ("타임 얼라인먼트"));
    EXPECT_EQ (info().getBody().text, findMenuHelp ("sweep")->text);
    EXPECT_EQ (mc.getIndexOfChildComponent (&info()), mc.getNumChildComponents() - 1) << "in front of the screens";
    EXPECT_FALSE (info().hasKeyboardFocus (true));

    mc.getTopBar().onInfoClicked();
    EXPECT_FALSE (info().isVisible());
    EXPECT_FALSE (mc.getTopBar().infoActive);

    // A switch while hidden updates the text and leaves it hidden.
    mc.showPanel ("rta");
    EXPECT_FALSE (info().isVisible());
    EXPECT_EQ (info().getTitle(), "RTA");
}

TEST_F (MainComponentHelp, TheCardLiesOverTheContentTopAsTallAsItsTextWithinLimits)
{
    ASSERT_EQ (mc.getWidth(), 1440);
    ASSERT_EQ (mc.getHeight(), 900);

    // A key without help: its name as the title, no body, the least height.
    mc.showPanel ("no_such_screen");
    EXPECT_EQ (info().getTitle(), "no_such_screen");
    EXPECT_TRUE (info().getBody().text.isEmpty());
    EXPECT_EQ (info().panelHeightForWidth (1320), 60);
    EXPECT_EQ (info().getBounds(), juce::Rectangle<int> (98, 110, 1320, 70));

    // A short help: its own height.
    mc.showPanel ("scope");
    const auto scopeHeight = info().panelHeightForWidth (1320);
    ASSERT_GT (scopeHeight, 70);
    ASSERT_LT (scopeHeight, 704);
    EXPECT_EQ (info().getBounds(), juce::Rectangle<int> (98, 110, 1320, scopeHeight));

    // The longest help: the content height less 40, then less AUTO mode's status bar.
    mc.showPanel ("imaging");
    ASSERT_GT (info().panelHeightForWidth (1320), 704);
    EXPECT_EQ (info().getBounds(), juce::Rectangle<int> (98, 110, 1320, 704));
    EXPECT_TRUE (info().getViewport().getVerticalScrollBar().isVisible());

    mc.getAutoMode().setActive (true);
    EXPECT_EQ (info().getBounds(), juce::Rectangle<int> (98, 110, 1320, 640));
    mc.getAutoMode().setActive (false);
    EXPECT_EQ (info().getBounds(), juce::Rectangle<int> (98, 110, 1320, 704));

    // A window too low for the limits: never below 70.
    mc.setSize (600, 200);
    EXPECT_EQ (info().getBounds(), juce::Rectangle<int> (98, 110, 480, 70));
    mc.setSize (MainComponent::standardWidth, MainComponent::standardHeight);
}

//==================================================================================================
// Real mouse events through the window system

namespace
{
class InfoOverScreenOnDisplay : public viewpictures::OnDisplay
{
protected:
    struct Stage : juce::Component
    {
        juce::TextButton below { "below" };
        MenuInfoPanel info;
        int clicks = 0;

        Stage()
        {
            below.onClick = [this] { ++clicks; };
            addAndMakeVisible (below);
            addAndMakeVisible (info);
        }

        void resized() override
        {
            below.setBounds (getLocalBounds());
            info.setBounds (0, 0, getWidth(), 200);
        }
    };

    // Moves the real pointer there and presses a button (1 is a click, 5 a wheel step down).
    static ::testing::AssertionResult xdotool (juce::Point<int> screen, int button, int repeat = 1)
    {
        juce::ChildProcess process;
        const juce::StringArray args { "xdotool", "mousemove", juce::String (screen.x), juce::String (screen.y),
                                       "click", "--repeat", juce::String (repeat), "--delay", "20", juce::String (button) };
        if (! process.start (args))
            return ::testing::AssertionFailure() << "xdotool did not start";
        process.waitForProcessToFinish (20000);
        if (process.getExitCode() != 0)
            return ::testing::AssertionFailure() << "xdotool: " << process.readAllProcessOutput();
        return ::testing::AssertionSuccess();
    }
};
} // namespace

TEST_F (InfoOverScreenOnDisplay, ClicksPassThroughWhileTheTextFitsAndScrollItWhenItDoesNot)
{
    Stage stage;
    viewpictures::OnScreen window (stage, 600, 400);
    ASSERT_TRUE (testsupport::pumpUntil ([&] { return stage.isShowing(); }));

    stage.info.setInfo ("short", u8 ("짧은 도움말"));
    const auto onCard = stage.info.getScreenPosition() + juce::Point<int> (300, 100);
    ASSERT_TRUE (xdotool (onCard, 1));
    EXPECT_TRUE (testsupport::pumpUntil ([&] { return stage.clicks == 1; })) << "the click reaches the screen below";

    stage.info.setInfo ("long", longText (20));
    ASSERT_TRUE (stage.info.getViewport().getVerticalScrollBar().isVisible());
    ASSERT_TRUE (xdotool (onCard, 5, 3));
    EXPECT_TRUE (testsupport::pumpUntil ([&] { return stage.info.getViewport().getViewPositionY() > 0; }))
        << "the wheel scrolls the text";

    ASSERT_TRUE (xdotool (onCard, 1));
    testsupport::runPendingMessages();
    // Below the card the screen still takes clicks.
    ASSERT_TRUE (xdotool (stage.getScreenPosition() + juce::Point<int> (300, 300), 1));
    EXPECT_TRUE (testsupport::pumpUntil ([&] { return stage.clicks >= 2; }));
    EXPECT_EQ (stage.clicks, 2) << "the click on the scrolling card stayed on the card";
}

} // namespace menu_info_panel_test
