// The AUTO status bar: its texts, its layout at the main window's content width and its stripe.
#include "guide/AutoStatusBar.h"

#include "tests/support/UiTestSupport.h"
#include "tests/support/ViewPictures.h"

#include <gtest/gtest.h>

// The suite compiles several test files as one: this file's own names stay in a namespace of its own.
namespace auto_status_bar_test
{

using testsupport::deref;
using testsupport::u8;

namespace
{
    // Gives each test a fresh bar, off screen, at the size the expected coordinates are worked out
    // for. Labels are reached by position and buttons by caption, so a changed caption or label
    // order shows up here too.
    struct AutoStatusBarTest : viewpictures::ScreenPicture
    {
        AutoStatusBar bar;

        AutoStatusBarTest()
        {
            bar.setLookAndFeel (&lookAndFeel);
            bar.setSize (1320, 56);
        }

        // The bar only refers to the look and feel, so it lets go of it before either is
        // destroyed.
        ~AutoStatusBarTest() override { bar.setLookAndFeel (nullptr); }

        juce::Label& label (int i)
        {
            // Counts the labels as the search visits them and accepts the one numbered i; 0 is the
            // step counter, 1 the title. The count starts anew with each call.
            int n = 0;
            return deref (testsupport::findInside<juce::Label> (bar, [&] (juce::Label&) { return n++ == i; }));
        }

        juce::Button& button (const char* text) { return deref (testsupport::buttonIn (bar, u8 (text))); }

        // Draws the bar afresh and reads a pixel at its left edge, half way down the 56 px and
        // clear of the labels, which start at x = 16.
        juce::Colour stripe() { return viewpictures::render (bar).image.getPixelAt (1, 28); }
    };
}

TEST_F (AutoStatusBarTest, StepCounterTitleAndPreviousButtonFollowTheStep)
{
    // The index counts from 0 and the text from 1, so 2 reads as 3 of 19. The last argument adds
    // the "필수" mark.
    bar.setStep (2, 19, u8 ("기준 레벨 정하기"), true);
    EXPECT_EQ (label (0).getText(), u8 ("단계 3 / 19  ·  필수"));
    EXPECT_EQ (label (1).getText(), u8 ("기준 레벨 정하기"));
    EXPECT_TRUE (button ("◀ 이전").isEnabled());

    // Nothing comes before index 0, so the button for going back is disabled.
    bar.setStep (0, 19, u8 ("시작 전 — DSP를 백지 상태로"), true);
    EXPECT_FALSE (button ("◀ 이전").isEnabled());

    bar.setStep (3, 19, u8 ("차 안 소음 확인"), false);
    EXPECT_EQ (label (0).getText(), u8 ("단계 4 / 19"));
}

TEST_F (AutoStatusBarTest, ButtonsLieFromTheRightAtTheMainWindowsContentWidth)
{
    // Reading from the right: 1200 + 104 leaves a 16 px margin in 1320, and neighbouring buttons
    // are 6 px apart, as in 1024 + 170 = 1194.
    struct Case { const char* text; int x, width; };
    const Case cases[] = { { "AUTO 종료", 1200, 104 }, { "확인하고 다음 ▶", 1024, 170 }, { "안내 다시 보기", 882, 136 },
                           { "전체 단계", 776, 100 }, { "◀ 이전", 684, 86 } };

    for (const auto& c : cases)
        EXPECT_EQ (button (c.text).getBounds(), juce::Rectangle<int> (c.x, 8, c.width, 40)) << c.text;

    EXPECT_EQ (label (0).getBounds(), juce::Rectangle<int> (16, 8, 140, 40));
    // The title takes what is left between the counter, ending at 156, and x = 670, which is 14 px
    // before the first button.
    EXPECT_EQ (label (1).getBounds(), juce::Rectangle<int> (156, 8, 670 - 156, 40));
}

TEST_F (AutoStatusBarTest, EachButtonRunsItsOwnCallbackAndAnEmptyOneNothing)
{
    std::vector<int> calls;
    bar.onPrevious = [&] { calls.push_back (0); };
    bar.onConfirmNext = [&] { calls.push_back (1); };
    bar.onShowGuide = [&] { calls.push_back (2); };
    bar.onShowSteps = [&] { calls.push_back (3); };
    // A step other than the first, so that the previous button is enabled when it is clicked.
    bar.setStep (4, 19, "x", false);

    for (const char* text : { "◀ 이전", "확인하고 다음 ▶", "안내 다시 보기", "전체 단계", "AUTO 종료" })
        testsupport::click (button (text));

    // Five clicks but four entries: the button that ends AUTO has no callback set and must simply
    // do nothing.
    EXPECT_EQ (calls, (std::vector<int> { 0, 1, 2, 3 }));
}

TEST_F (AutoStatusBarTest, TheStripeShowsTheStateLastSet)
{
    EXPECT_EQ (bar.getState(), AutoFlow::Verdict::Unknown);
    EXPECT_EQ (stripe(), juce::Colour (0xff5e6b7b));

    // Unknown comes last on purpose of the check: after three colours the stripe has to return to
    // the grey it began with.
    const std::pair<AutoFlow::Verdict::State, juce::uint32> cases[] = { { AutoFlow::Verdict::Pass, 0xff34d399 }, { AutoFlow::Verdict::Warn, 0xfffbbf24 },
                                                                        { AutoFlow::Verdict::Fail, 0xfff87171 }, { AutoFlow::Verdict::Unknown, 0xff5e6b7b } };
    for (const auto& [state, colour] : cases)
    {
        bar.setState (state);
        EXPECT_EQ (stripe().getARGB(), colour) << state;
    }

    bar.setStep (2, 19, u8 ("기준 레벨 정하기"), true);
    bar.setState (AutoFlow::Verdict::Warn);
    const auto r = viewpictures::render (bar);
    // The rectangles are the bounds from the layout test, so a text drawn outside its own field
    // fails; 514 is 670 - 156.
    EXPECT_TRUE (viewpictures::drewText (r, u8 ("단계 3 / 19  ·  필수"), { 16.0f, 8.0f, 140.0f, 40.0f }));
    EXPECT_TRUE (viewpictures::drewText (r, u8 ("기준 레벨 정하기"), { 156.0f, 8.0f, 514.0f, 40.0f }));
    EXPECT_TRUE (viewpictures::drewText (r, u8 ("확인하고 다음 ▶"), { 1024.0f, 8.0f, 170.0f, 40.0f }));
    EXPECT_TRUE (viewpictures::savePicture (r.image, "AutoStatusBar"));
}

} // namespace auto_status_bar_test
