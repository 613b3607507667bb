// The assistant drawer of the main component in a window, on the simulated car in process: opened
// from the top bar after two channels were measured, its summary and chips come from this car's
// findings, a tapped chip answers with this car's cards and a card's button opens its screen beside
// the drawer; on a car with nothing enabled yet the drawer's way in is AUTO mode. The drawer is
// driven through its own buttons, chips and input, and every answer is waited for.

#include "shell/MainComponent.h"
#include "tests/shell/MainAutoContext.h"
#include "guide/AutoMode.h"

#include "guide/AssistantDrawer.h"
#include "guide/assist/Assist.h"
#include "shell/Motion.h"
#include "shell/TopBar.h"
#include "tests/guide/car/MeasuredCar.h"
#include "tests/shell/ShellTestSupport.h"
#include "tests/shell/WindowedMainComponent.h"
#include "tests/support/TestSupport.h"
#include "tests/support/UiTestSupport.h"
#include "tests/support/ViewPictures.h"

#include <gtest/gtest.h>

#include <vector>

// The suite compiles several test files as one: this file's own names stay in a namespace of its own.
namespace assistant_drawer_through_car_test
{

using Block = AssistantDrawer::Thread::Block;
using testsupport::deref;
using testsupport::pumpUntil;
using testsupport::u8;

namespace
{
    AssistantDrawer& drawerOf (MainComponent& mc)
    {
        return deref (testsupport::findInside<AssistantDrawer> (mc, [] (AssistantDrawer&) { return true; }));
    }

    // A click on the top bar's assistant button, where the installer makes it.
    void pressAssistantButton (MainComponent& mc)
    {
        EXPECT_TRUE (shelltest::pressTopBarItem (mc.getTopBar(), TopBar::assistantButton)) << "the top bar has no assistant button";
    }

    // The blocks of one message, each with the index of the card it belongs to (-1 before the first).
    std::vector<std::pair<int, const Block*>> cardsOf (const AssistantDrawer::Thread& thread, int message)
    {
        std::vector<std::pair<int, const Block*>> found;
        int card = -1;
        for (const auto& b : thread.getBlocks())
        {
            if (b.message != message)
                continue;
            if (b.kind == Block::title)
                ++card;
            found.emplace_back (card, &b);
        }
        return found;
    }

    juce::StringArray textsOf (const AssistantDrawer::Thread& thread, int message, Block::Kind kind)
    {
        juce::StringArray texts;
        for (const auto& [card, b] : cardsOf (thread, message))
            if (b->kind == kind)
                texts.add (b->text);
        return texts;
    }

    // The action button of one card of a message, or null.
    juce::TextButton* actionOf (const AssistantDrawer::Thread& thread, int message, int cardIndex)
    {
        for (const auto& [card, b] : cardsOf (thread, message))
            if (card == cardIndex && b->kind == Block::action)
                return b->button;
        return nullptr;
    }

    class AssistantDrawerThroughCarOnDisplay : public shelltest::MainWindowOnDisplay
    {
    protected:
        measuredcar::UncalibratedMicrophone microphone;

        // The rules run on the drawer's worker: waits for the answer to land.
        static ::testing::AssertionResult answered (AssistantDrawer& drawer)
        {
            return pumpUntil ([&] { return ! drawer.isThinking(); });
        }

        shelltest::ScopedAnimations still { false };
    };
}

TEST_F (AssistantDrawerThroughCarOnDisplay, TheMeasuredCarsSummaryChipsAndAnswerOpenTheScreenBesideTheDrawer)
{
    shelltest::WindowedMainComponent window;
    auto& mc = window.mc;
    ASSERT_TRUE (measuredcar::measureOn (mc, measuredcar::faultyCar()));
    mc.showPanel ("device");

    auto& drawer = drawerOf (mc);
    ASSERT_FALSE (drawer.isVisible());
    pressAssistantButton (mc);
    ASSERT_TRUE (answered (drawer));
    ASSERT_TRUE (drawer.isOpen() && drawer.isShowing());

    // The summary counts the findings above level 0: polarity, arrival and level first; the
    // missing crossovers, the reference channel and the two microphone notes after them.
    const auto& thread = drawer.getThread();
    ASSERT_EQ (thread.getNumMessages(), 1);
    const auto summary = textsOf (thread, 0, Block::replyText);
    ASSERT_EQ (summary.size(), 1);
    EXPECT_EQ (summary[0], u8 ("2개 채널 측정을 읽었어요. 먼저 고쳐야 할 곳이 3개, 다듬을 곳이 4개 있어요."));
    EXPECT_EQ (drawer.getChipTexts(), testsupport::strings ({ u8 ("보컬이 한쪽으로 쏠려요"), u8 ("소리가 좁게 퍼져요"),
                                                              u8 ("좌우 소리 크기가 달라요"), u8 ("소리가 따로따로 들려요") }));

    // The first chip: the three cards of this car that bear on a vocal pulled to one side, typed
    // out frame by frame as the program shows them, the view following the typing.
    Motion::animationsEnabled = true;
    testsupport::click (deref (drawer.getChip (0)));
    ASSERT_TRUE (answered (drawer));
    auto& ticker = deref (drawer.getTicker());
    ticker.start();
    double t = 100.0;
    for (int frame = 0; frame < 10000 && thread.getRevealed() < thread.getRevealTotal(); ++frame)
        ticker.tickAt (t += 0.05);
    Motion::animationsEnabled = false;
    ASSERT_EQ (thread.getRevealed(), thread.getRevealTotal());

    // The typing ends with the last card's pills and button, which the view has followed into sight.
    auto& lastButton = deref (actionOf (thread, 2, 2));
    const auto& view = drawer.getViewport();
    EXPECT_TRUE (view.getBounds().contains (drawer.getLocalArea (&lastButton, lastButton.getLocalBounds())))
        << "the view stops at " << view.getViewPositionY() << " + " << view.getHeight() << ", the last button lies at "
        << lastButton.getBoundsInParent().toString();
    ASSERT_EQ (thread.getNumMessages(), 3);
    EXPECT_EQ (textsOf (thread, 1, Block::userBubble), juce::StringArray (u8 ("보컬이 한쪽으로 쏠려요")));
    EXPECT_EQ (textsOf (thread, 2, Block::replyText),
               juce::StringArray (u8 ("‘보컬이 한쪽으로 쏠려요’ — 이 차의 측정값으로 확인한 내용이에요.")));
    EXPECT_EQ (textsOf (thread, 2, Block::title),
               testsupport::strings ({ u8 ("FL Midwoofer 극성이 반대예요"),                    // polarity_inverted
                                       u8 ("FR Midwoofer 소리가 1.00 ms 먼저 도착해요"),      // lr_arrival
                                       u8 ("FR Midwoofer가 +2.0 dB 더 커요") }));             // lr_level

    // Pictures for review: the drawer as the typing left it, and the whole answer; the answer's
    // headlines, a pill and the buttons are drawn in Hangul where they lie.
    EXPECT_TRUE (viewpictures::savePicture (viewpictures::render (drawer).image, "assistant-drawer-answered"));
    const auto answer = viewpictures::render (drawer.getThread());
    EXPECT_TRUE (viewpictures::savePicture (answer.image, "assistant-three-card-answer"));
    for (const auto& [card, b] : cardsOf (thread, 2))
    {
        if (b->kind == Block::title)
        {
            EXPECT_TRUE (viewpictures::drewText (answer, b->text, b->bounds));
        }
        else if (b->kind == Block::action)
        {
            EXPECT_TRUE (viewpictures::drewText (answer, b->button->getButtonText(), b->button->getBounds().toFloat()));
        }
        else if (b->kind == Block::pills && card == 0)
        {
            ASSERT_FALSE (b->evidence.empty());
            EXPECT_TRUE (viewpictures::drewText (answer, b->evidence[0].text, b->pillRects.at (0)));
        }
    }

    // The arrival card's button: the time-alignment screen, with the drawer still open above it.
    auto& button = deref (actionOf (thread, 2, 1));
    EXPECT_EQ (button.getButtonText(), u8 ("타임 얼라인먼트 보기"));
    ASSERT_TRUE (button.isShowing());
    testsupport::click (button);
    EXPECT_EQ (mc.getCurrentKey(), "sweep");
    EXPECT_EQ (mc.getCurrentPanel(), &mc.sweep());
    EXPECT_TRUE (mc.sweep().isShowing());
    EXPECT_TRUE (drawer.isOpen() && drawer.isShowing());
    EXPECT_GT (mc.getIndexOfChildComponent (&drawer), mc.getIndexOfChildComponent (&mc.sweep()));
    EXPECT_EQ (thread.getNumMessages(), 3);
}

TEST_F (AssistantDrawerThroughCarOnDisplay, WithNothingEnabledTheWayInIsAutoMode)
{
    shelltest::WindowedMainComponent window;
    auto& mc = window.mc;
    ASSERT_TRUE (shelltest::putOnCar (mc.getEngine(), measuredcar::faultyCar()));
    ASSERT_TRUE (mc.enabledChannels().empty());

    auto& drawer = drawerOf (mc);
    pressAssistantButton (mc);
    ASSERT_TRUE (answered (drawer));

    // Typed, as the installer asks it: none of the topic's rules fires on an open device with no
    // channel, so the answer is the topic's own card.
    const juce::String question = u8 ("어디서부터 시작해야 하나요");
    const auto expected = Assist::answer (question, shelltest::contextOf (mc));
    ASSERT_EQ (expected.items.size(), 1u);
    EXPECT_EQ (expected.items[0].id, "fallback");

    auto& input = drawer.getInput();
    input.setText (question);
    input.onReturnKey();
    ASSERT_TRUE (answered (drawer));
    ASSERT_EQ (drawer.getThread().getNumMessages(), 3);
    EXPECT_EQ (textsOf (drawer.getThread(), 2, Block::title), juce::StringArray (u8 ("AUTO 모드가 순서대로 안내해요")));
    EXPECT_EQ (textsOf (drawer.getThread(), 2, Block::title)[0], expected.items[0].title);
    EXPECT_TRUE (textsOf (drawer.getThread(), 2, Block::pills).isEmpty());

    // Its one button resumes AUTO mode: with no saved progress, at the first step, whose guide opens.
    auto& button = deref (actionOf (drawer.getThread(), 2, 0));
    EXPECT_EQ (button.getButtonText(), u8 ("AUTO 모드 시작"));
    ASSERT_FALSE (mc.isAutoActive());
    testsupport::click (button);
    EXPECT_TRUE (mc.isAutoActive());
    EXPECT_EQ (mc.getAutoMode().getStep(), 0);
    EXPECT_TRUE (pumpUntil ([] { return testsupport::dialogTitled (u8 ("AUTO 모드 안내")) != nullptr; }))
        << "hang guard: AUTO mode's first guide did not open";
}

} // namespace assistant_drawer_through_car_test
