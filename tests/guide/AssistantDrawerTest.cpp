// The assistant drawer in a window of the main window's drawer size: its layout, the summary and
// the answers it posts when the findings land, the typing of a reply frame by frame, its cards and
// buttons, and the slide in and out.
#include "guide/AssistantDrawer.h"

#include "shell/ZELLookAndFeel.h"

#include "tests/support/UiTestSupport.h"
#include "tests/support/ViewPictures.h"

#include "tests/guide/assist/AssistSnapshots.h"

#include <gtest/gtest.h>

// The suite compiles several test files as one: this file's own names stay in a namespace of its own.
namespace assistant_drawer_test
{

using testsupport::deref;
using testsupport::pumpUntil;
using testsupport::u8;
using Block = AssistantDrawer::Thread::Block;

namespace
{

    // Both front tweeters measured with their polarity inverted.
    AutoFlow::Context invertedTweeters()
    {
        auto c = AssistTest::quiet();
        for (const char* id : { "fl_tw", "fr_tw" })
        {
            Session::Measurement m;
            m.id = id;
            m.delayMs = 1.0f;
            m.snrDb = 40.0f;
            m.polarityPositive = false;
            c.session.channels.push_back (m);
        }
        return c;
    }

    struct AssistantDrawerOnDisplay : viewpictures::OnDisplay
    {
        ZELLookAndFeel lookAndFeel;
        AssistantDrawer drawer;
        std::unique_ptr<viewpictures::OnScreen> screen;
        bool wasAnimating = Motion::animationsEnabled.exchange (false);
        juce::StringArray navigated;

        void SetUp() override
        {
            viewpictures::OnDisplay::SetUp();
            if (IsSkipped() || HasFailure())
                return;
            screen = std::make_unique<viewpictures::OnScreen> (drawer, 392, 744, false, &lookAndFeel);
            drawer.onNavigate = [this] (const juce::String& key) { navigated.add (key); };
        }

        ~AssistantDrawerOnDisplay() override
        {
            screen.reset();
            Motion::animationsEnabled.store (wasAnimating);
        }

        void settle() { ASSERT_TRUE (pumpUntil ([this] { return ! drawer.isThinking(); })); }

        const AssistantDrawer::Thread& thread() { return drawer.getThread(); }

        std::vector<const Block*> blocksOf (int message, Block::Kind kind)
        {
            std::vector<const Block*> found;
            for (const auto& b : thread().getBlocks())
                if (b.message == message && b.kind == kind)
                    found.push_back (&b);
            return found;
        }

        int lastMessage() { return thread().getNumMessages() - 1; }

        juce::String replyText (int message)
        {
            const auto texts = blocksOf (message, Block::replyText);
            return texts.empty() ? juce::String() : texts.front()->text;
        }
    };
}

TEST_F (AssistantDrawerOnDisplay, OpensFullyWithTheSummaryAndChipsOnAnEmptyContext)
{
    // No context provider: the assistant reads an empty snapshot, as the rules do directly.
    ASSERT_FALSE (drawer.isVisible());
    drawer.open();
    settle();

    EXPECT_TRUE (drawer.isVisible() && drawer.isOpen());
    EXPECT_EQ (drawer.getSlide(), 1.0f);
    EXPECT_EQ (drawer.getAlpha(), 1.0f);
    ASSERT_EQ (thread().getNumMessages(), 1);
    EXPECT_EQ (replyText (0), Assist::summary (AutoFlow::Context()).text);
    EXPECT_EQ (thread().getRevealed(), thread().getRevealTotal());
    EXPECT_GT (thread().getRevealTotal(), 0);
    EXPECT_EQ (drawer.getChipTexts(), Assist::suggestChips (AutoFlow::Context()));

    EXPECT_EQ (drawer.getCloseButton().getBounds(), juce::Rectangle<int> (354, 14, 32, 32));
    EXPECT_EQ (drawer.getInput().getBounds(), juce::Rectangle<int> (16, 664, 360, 40));
    int lowest = 0;
    for (int i = 0; i < drawer.getChipTexts().size(); ++i)
    {
        const auto r = deref (drawer.getChip (i)).getBounds();
        EXPECT_TRUE (r.getX() >= 16 && r.getRight() <= 376 && r.getHeight() == 28) << r.toString();
        lowest = std::max (lowest, r.getBottom() + 6);
    }
    EXPECT_EQ (lowest, 664);    // the chip rows sit directly above the input area
    const auto view = drawer.getViewport().getBounds();
    EXPECT_EQ (view.getPosition(), juce::Point<int> (16, 72));
    EXPECT_LE (view.getBottom(), 664 - 34 - 12);
    EXPECT_EQ (thread().getLayoutWidth(), 360 - 6 - 4);

    // Closing with animations off hides at once; reopening starts a new conversation.
    drawer.ask (u8 ("쏘"));
    EXPECT_EQ (thread().getNumMessages(), 3);
    drawer.close();
    EXPECT_FALSE (drawer.isVisible());
    drawer.open();
    settle();
    EXPECT_EQ (thread().getNumMessages(), 1);
}

TEST_F (AssistantDrawerOnDisplay, TheInputSubmitsTrimmedTextAndNothingBlank)
{
    drawer.open();
    settle();
    auto& input = drawer.getInput();

    input.setText (u8 (" \u3000 "));
    input.onReturnKey();
    EXPECT_EQ (thread().getNumMessages(), 1);
    EXPECT_EQ (input.getText(), u8 (" \u3000 "));

    input.setText (u8 ("  쏘 "));
    input.onReturnKey();
    settle();
    EXPECT_TRUE (input.isEmpty());
    ASSERT_EQ (thread().getNumMessages(), 3);
    EXPECT_EQ (blocksOf (1, Block::userBubble).at (0)->text, u8 ("쏘"));
    EXPECT_EQ (replyText (2), u8 ("이 질문에는 준비된 답이 없어요. 비슷한 증상을 골라 주시면 측정값으로 확인해 드릴게요."));
    EXPECT_EQ (drawer.getChipTexts(), (juce::StringArray { u8 ("고음이 쏘아요"), u8 ("보컬이 한쪽으로 쏠려요"), u8 ("저음이 부족해요") }));

    // A chip asks its own text, and is answered as its own topic.
    testsupport::click (deref (drawer.getChip (0)));
    settle();
    ASSERT_EQ (thread().getNumMessages(), 5);
    EXPECT_EQ (blocksOf (3, Block::userBubble).at (0)->text, u8 ("고음이 쏘아요"));
    EXPECT_TRUE (replyText (4).startsWith (u8 ("‘고음이 쏘아요’")));
}

TEST_F (AssistantDrawerOnDisplay, BubblesAreTheirTextWideUpToMostOfTheView)
{
    drawer.open();
    settle();
    const auto w = static_cast<float> (thread().getLayoutWidth());
    const juce::String shortQuestion = u8 ("쏘"), longQuestion = u8 ("운전석에서 들으면 보컬이 왼쪽 문 쪽으로 쏠리고 고음이 날카롭게 들리는데 어디부터 봐야 할까요");
    drawer.ask (shortQuestion);
    drawer.ask (longQuestion);
    settle();

    const auto& shortBubble = *blocksOf (1, Block::userBubble).at (0);
    EXPECT_NEAR (shortBubble.bounds.getWidth(), juce::Font (13.5f).getStringWidthFloat (shortQuestion) + 26.0f, 0.01f);
    EXPECT_NEAR (shortBubble.bounds.getRight(), w, 0.01f);

    const auto& longBubble = *blocksOf (3, Block::userBubble).at (0);
    EXPECT_NEAR (longBubble.bounds.getWidth(), 0.85f * w, 0.01f);
    EXPECT_NEAR (longBubble.bounds.getRight(), w, 0.01f);
    EXPECT_GT (longBubble.bounds.getHeight(), shortBubble.bounds.getHeight() + 10.0f);  // wrapped
}

TEST_F (AssistantDrawerOnDisplay, CardsShowPillsAndButtonsOnlyWhereTheFindingHasThem)
{
    drawer.getContext = [] { return [] { return invertedTweeters(); }; };
    drawer.open();
    settle();

    const auto summary = Assist::summary (invertedTweeters());
    size_t withEvidence = 0, withAction = 0;
    for (const auto& item : summary.items)
    {
        withEvidence += item.evidence.empty() ? 0u : 1u;
        withAction += item.actionLabel.isNotEmpty() && item.actionScreen.isNotEmpty() ? 1u : 0u;
    }
    ASSERT_LT (withAction, summary.items.size());   // "quality_ok" has no action
    EXPECT_EQ (blocksOf (0, Block::title).size(), summary.items.size());
    EXPECT_EQ (blocksOf (0, Block::pills).size(), withEvidence);
    const auto actions = blocksOf (0, Block::action);
    ASSERT_EQ (actions.size(), withAction);
    for (const auto* a : actions)
        EXPECT_TRUE (a->button != nullptr && deref (a->button).isVisible());

    // The fallback card: no evidence, one button, which resumes AUTO mode.
    drawer.getContext = [] { return [] { return AssistTest::quiet(); }; };
    drawer.ask (u8 ("어디서부터 시작해야 하나요"));
    settle();
    const auto last = lastMessage();
    ASSERT_EQ (blocksOf (last, Block::title).size(), 1u);
    EXPECT_EQ (blocksOf (last, Block::title)[0]->text, u8 ("AUTO 모드가 순서대로 안내해요"));
    EXPECT_TRUE (blocksOf (last, Block::pills).empty());
    ASSERT_EQ (blocksOf (last, Block::action).size(), 1u);
    auto& button = deref (blocksOf (last, Block::action)[0]->button);
    EXPECT_EQ (button.getButtonText(), u8 ("AUTO 모드 시작"));
    testsupport::click (button);
    EXPECT_EQ (navigated, juce::StringArray { "auto" });
    EXPECT_TRUE (drawer.isOpen());
}

TEST_F (AssistantDrawerOnDisplay, RepliesAreTypedAt240CharactersASecondWithTheirButtonsWaiting)
{
    Motion::animationsEnabled.store (true);
    // The findings land inside the call that asks for them, so no frame of the display types
    // anything between a reply's arrival and the test's own frames, however slow the machine.
    drawer.setEvaluateInPlace (true);
    drawer.getContext = [] { return [] { return invertedTweeters(); }; };
    drawer.open();
    settle();
    auto& ticker = *drawer.getTicker();

    const auto start = thread().getRevealed();
    ASSERT_EQ (start, 0);
    const auto total = thread().getRevealTotal();
    ASSERT_GT (total, 100);
    const auto actions = blocksOf (0, Block::action);
    ASSERT_FALSE (actions.empty());
    for (const auto* a : actions)
        EXPECT_FALSE (deref (a->button).isVisible());

    ticker.start();
    ticker.tickAt (100.0);                  // a first frame counts one display period
    EXPECT_EQ (thread().getRevealed(), start + 4);
    ticker.tickAt (100.1);
    EXPECT_EQ (thread().getRevealed(), start + 28);

    // Typed up to the first button: it shows, the later ones still wait.
    double t = 100.1;
    while (thread().getRevealed() < actions[0]->revealStart)
        ticker.tickAt (t += 0.01);
    EXPECT_TRUE (deref (actions[0]->button).isVisible());
    if (actions.size() > 1 && actions[1]->revealStart > thread().getRevealed())
    {
        EXPECT_FALSE (deref (actions[1]->button).isVisible());
    }
    testsupport::click (deref (actions[0]->button));
    EXPECT_EQ (navigated, juce::StringArray { actions[0]->screenKey });

    // A question while typing: the earlier reply completes, the new one starts from nothing.
    drawer.ask (u8 ("보컬이 한쪽으로 쏠려요"));
    settle();
    ASSERT_EQ (thread().getNumMessages(), 3);
    for (const auto* a : blocksOf (0, Block::action))
        EXPECT_TRUE (deref (a->button).isVisible());
    EXPECT_EQ (thread().getRevealed(), 0);
    EXPECT_EQ (replyText (2), u8 ("‘보컬이 한쪽으로 쏠려요’ — 이 차의 측정값으로 확인한 내용이에요."));
    EXPECT_EQ (blocksOf (2, Block::title).size(), 2u);

    for (int frame = 0; frame < 10000 && thread().getRevealed() < thread().getRevealTotal(); ++frame)
        ticker.tickAt (t += 0.1);
    EXPECT_EQ (thread().getRevealed(), thread().getRevealTotal());
    for (const auto* a : blocksOf (2, Block::action))
        EXPECT_TRUE (deref (a->button).isVisible());

    // The view has followed the typing to its end: the last card's button is in sight.
    auto& lastButton = deref (blocksOf (2, Block::action).back()->button);
    EXPECT_TRUE (drawer.getViewport().getBounds().contains (drawer.getLocalArea (&lastButton, lastButton.getLocalBounds())))
        << "view at " << drawer.getViewport().getViewPositionY() << ", button at " << lastButton.getBoundsInParent().toString();
}

TEST_F (AssistantDrawerOnDisplay, ClosingWhileSlidingInReversesAndReopeningStartsAgain)
{
    Motion::animationsEnabled.store (true);
    drawer.open();
    settle();
    auto& ticker = *drawer.getTicker();
    ticker.start();
    double t = 50.0;
    ticker.tickAt (t);
    ticker.tickAt (t += 0.05);
    const auto halfway = drawer.getSlide();
    ASSERT_GT (halfway, 0.0f);
    ASSERT_LT (halfway, 1.0f);

    drawer.close();
    ticker.tickAt (t += 0.02);
    EXPECT_LT (drawer.getSlide(), halfway);
    EXPECT_TRUE (drawer.isVisible());
    for (int frame = 0; frame < 1000 && ticker.isRunning(); ++frame)
        ticker.tickAt (t += 0.05);
    EXPECT_FALSE (ticker.isRunning());
    EXPECT_FALSE (drawer.isVisible());
    EXPECT_EQ (drawer.getSlide(), 0.0f);

    drawer.ask (u8 ("쏘"));
    drawer.open();
    settle();
    EXPECT_EQ (thread().getNumMessages(), 1);
    EXPECT_TRUE (drawer.isVisible());
}

// The wheel over the conversation scrolls it: the wheel goes to the widget under the mouse, as the
// window system delivers it, and from there up to the viewport.
TEST_F (AssistantDrawerOnDisplay, TheWheelOverTheConversationScrollsIt)
{
    drawer.open();
    settle();
    for (int i = 0; i < 4 && thread().getHeight() <= drawer.getViewport().getHeight(); ++i)
    {
        drawer.ask (u8 ("고음이 쏘아요"));
        settle();
    }
    auto& viewport = drawer.getViewport();
    ASSERT_GT (thread().getHeight(), viewport.getHeight()) << "the fixture must be taller than the view";
    drawer.getThread().setRevealed (drawer.getThread().getRevealTotal());
    viewport.setViewPosition (0, 0);

    const auto at = viewport.getBounds().getCentre();
    auto* target = drawer.getComponentAt (at);
    ASSERT_NE (target, nullptr);
    juce::MouseWheelDetails wheel {};
    wheel.deltaY = -0.5f;   // towards the user: down the conversation
    const auto inTarget = target->getLocalPoint (&drawer, at).toFloat();
    target->mouseWheelMove (testsupport::mouseAt (*target, inTarget), wheel);

    EXPECT_GT (viewport.getViewPositionY(), 0) << "the wheel went to " << typeid (*target).name();
}

} // namespace assistant_drawer_test
