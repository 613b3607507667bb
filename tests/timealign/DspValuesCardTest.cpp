#include "timealign/DspValuesCard.h"

#include "core/Utf8.h"
#include "tests/shell/ShellTestSupport.h"
#include "tests/support/UiTestSupport.h"
#include "tests/support/ViewPictures.h"
#include "tests/support/XclipReader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace
{
    using viewpictures::withoutBlanks;
    using shelltest::ScopedAnimations;

    // Keeps what the card copies instead of putting it on the system clipboard.
    struct KeptClipboard final : TextClipboard
    {
        juce::StringArray copies;
        void copyText (const juce::String& text) override { copies.add (text); }
    };

    // The card's delayed actions on a clock the test moves by hand.
    struct ManualClock
    {
        struct Pending
        {
            int due;
            std::function<void()> action;
        };

        int now = 0;
        std::vector<Pending> pending;

        DspValuesCard::DelayedCall delayedCall()
        {
            return [this] (int ms, std::function<void()> action) { pending.push_back ({ now + ms, std::move (action) }); };
        }

        std::vector<int> dueTimes() const
        {
            std::vector<int> times;
            for (const auto& p : pending)
                times.push_back (p.due);
            return times;
        }

        // Runs every action due up to t, earliest first.
        void advanceTo (int t)
        {
            for (;;)
            {
                auto next = std::min_element (pending.begin(), pending.end(),
                                              [] (const Pending& a, const Pending& b) { return a.due < b.due; });
                if (next == pending.end() || next->due > t)
                    break;
                now = next->due;
                auto action = std::move (next->action);
                pending.erase (next);
                action();
            }
            now = t;
        }
    };

    DspValuesCard::Row row (const char* name, const char* polarity, const char* delay, bool warn = false)
    {
        return { u8 (name), u8 (polarity), u8 (delay), warn };
    }

    // The clipboard text as the bytes another program receives.
    std::string bytes (const juce::String& text) { return text.toStdString(); }

    void click (DspValuesCard& card)
    {
        card.getCopyButton().triggerClick();
        testsupport::runPendingMessages();
    }
}

//==================================================================================================
// The copied text

TEST (DspValuesCard, CopiesTheHeaderAndOneTabSeparatedLinePerRow)
{
    struct Case
    {
        const char* what;
        std::vector<DspValuesCard::Row> rows;
        const char* expected;  // UTF-8
    };

    const Case cases[] = {
        { "no rows", {}, "채널\t극성\t지연\n" },
        { "the two channels of the example",
          { row ("FL Tweeter", "정상", "+0.42 ms"), row ("FL Woofer", "극성 반전", "+0.00 ms", true) },
          "채널\t극성\t지연\nFL Tweeter\t정상\t+0.42 ms\nFL Woofer\t극성 반전\t+0.00 ms\n" },
        { "a clipped take and an undecided polarity, Hangul names",
          { row ("프론트 좌측 트위터", "판정 불가", "+1.25 ms", true), row ("서브우퍼 좌", "정상", "재측정 필요", true) },
          "채널\t극성\t지연\n프론트 좌측 트위터\t판정 불가\t+1.25 ms\n서브우퍼 좌\t정상\t재측정 필요\n" },
        { "empty cells keep their tabs", { row ("", "", "") }, "채널\t극성\t지연\n\t\t\n" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        KeptClipboard clipboard;
        DspValuesCard card (clipboard);
        ManualClock clock;
        card.callAfterDelay = clock.delayedCall();
        card.setRows (c.rows);

        click (card);

        ASSERT_EQ (clipboard.copies.size(), 1);
        EXPECT_EQ (bytes (clipboard.copies[0]), std::string (c.expected));
        EXPECT_EQ (bytes (DspValuesCard::clipboardText (c.rows)), std::string (c.expected));
    }
}

// A channel name is the user's: a tab or a line break in it would move every following cell of a
// spreadsheet into another column or row. Each becomes one space; the table keeps its shape.
TEST (DspValuesCard, TabsAndLineBreaksInsideACellBecomeOneSpace)
{
    struct Case
    {
        const char* cell;
        const char* copied;
    };

    const Case cases[] = {
        { "FL\tTweeter", "FL Tweeter" },
        { "Door\nMid", "Door Mid" },
        { "Door\r\nMid", "Door Mid" },  // one break, one space
        { "Door\rMid", "Door Mid" },
        { "\n\n", "  " },
        { "a\vb\fc", "a b c" },
        { "도어\xe2\x80\xa8미드", "도어 미드" },  // U+2028 line separator
        { "\t센터\t", " 센터 " },
        { "극성 반전\n", "극성 반전 " },
        { "Sub \xc2\xb7 Left", "Sub \xc2\xb7 Left" },  // anything else is copied as it is
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.cell);
        const std::vector<DspValuesCard::Row> rows { row (c.cell, c.cell, c.cell), row ("FL Woofer", "정상", "+0.00 ms") };
        const auto text = DspValuesCard::clipboardText (rows);
        const auto copied = u8 (c.copied);

        EXPECT_EQ (bytes (text), bytes (u8 ("채널\t극성\t지연\n") + copied + "\t" + copied + "\t" + copied
                                        + u8 ("\nFL Woofer\t정상\t+0.00 ms\n")));

        // Three lines of three cells whatever the names hold.
        juce::StringArray lines;
        lines.addTokens (text, "\n", "");
        EXPECT_EQ (lines.size(), 4);  // the last line feed ends an empty last token
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ (juce::StringArray::fromTokens (lines[i], "\t", "").size(), 3) << lines[i];
        EXPECT_FALSE (text.containsChar ('\r'));
    }
}

TEST (DspValuesCard, PreferredHeightFollowsTheRows)
{
    KeptClipboard clipboard;
    DspValuesCard card (clipboard);
    EXPECT_EQ (card.preferredHeight(), 58);

    card.setRows ({ 5, row ("FL Tweeter", "정상", "+0.42 ms") });
    EXPECT_EQ (card.preferredHeight(), 168);

    // The last row ends 14 px above the bottom edge, as the title sits below the top one.
    EXPECT_EQ (DspValuesCard::polarityBounds (4).getBottom(), 168 - 14);
    EXPECT_EQ (DspValuesCard::preferredHeightFor (1), 80);
}

//==================================================================================================
// The button's text after a copy

TEST (DspValuesCard, CopiedShowsForItsTimeAfterEachClick)
{
    KeptClipboard clipboard;
    DspValuesCard card (clipboard);
    ManualClock clock;
    card.callAfterDelay = clock.delayedCall();
    card.setSize (320, card.preferredHeight());
    const auto text = [&card] { return card.getCopyButton().getButtonText(); };

    EXPECT_EQ (text(), u8 ("복사"));

    click (card);
    EXPECT_EQ (text(), u8 ("복사됨"));

    clock.advanceTo (1000);
    EXPECT_EQ (text(), u8 ("복사됨"));
    click (card);
    EXPECT_EQ (clipboard.copies.size(), 2);
    EXPECT_EQ (clock.dueTimes(), (std::vector<int> { 1400, 2400 }));

    // The first click's delay is not extended by the second: 1400 ms after the first the button
    // reads "복사" again, and the second click's own delay sets that once more at 2400 ms.
    clock.advanceTo (1399);
    EXPECT_EQ (text(), u8 ("복사됨"));
    clock.advanceTo (1400);
    EXPECT_EQ (text(), u8 ("복사"));
    EXPECT_EQ (clock.dueTimes(), (std::vector<int> { 2400 }));

    clock.advanceTo (2400);
    EXPECT_EQ (text(), u8 ("복사"));
    EXPECT_TRUE (clock.pending.empty());
}

TEST (DspValuesCard, ADelayedTextChangeAfterTheCardIsGoneDoesNothing)
{
    KeptClipboard clipboard;
    ManualClock clock;
    {
        DspValuesCard card (clipboard);
        card.callAfterDelay = clock.delayedCall();
        card.copyToClipboard();
    }

    ASSERT_EQ (clock.pending.size(), 1u);
    clock.advanceTo (2000);  // would write into freed memory without the weak reference
    EXPECT_EQ (clipboard.copies.size(), 1);
}

// The program's own delay: the text comes back, and a card destroyed before its delay ran out is
// left alone. Timers of equal delay run in the order they were started, so once the second card's
// text is back the first card's delayed action has run too.
TEST (DspValuesCard, TheMessageLoopsTimerBringsTheTextBack)
{
    KeptClipboard clipboard;
    auto gone = std::make_unique<DspValuesCard> (clipboard);
    DspValuesCard card (clipboard);

    gone->copyToClipboard();
    gone.reset();
    card.copyToClipboard();
    EXPECT_EQ (card.getCopyButton().getButtonText(), u8 ("복사됨"));

    EXPECT_TRUE (testsupport::pumpUntil ([&card] { return card.getCopyButton().getButtonText() == u8 ("복사"); }));
}

//==================================================================================================
// Showing and hiding

TEST (DspValuesCard, OffScreenOrWithoutAnimationsTheCardShowsAndHidesAtOnce)
{
    for (const bool animations : { true, false })
    {
        SCOPED_TRACE (animations ? "animations on, not on screen" : "animations off");
        ScopedAnimations scoped (animations);
        KeptClipboard clipboard;
        DspValuesCard card (clipboard);

        EXPECT_FALSE (card.isVisible());
        EXPECT_EQ (card.getAlpha(), 0.0f);
        EXPECT_FALSE (card.isShown());

        card.setShown (true);
        EXPECT_TRUE (card.isVisible());
        EXPECT_TRUE (card.isShown());
        EXPECT_EQ (card.getOpacity().current, 1.0f);
        EXPECT_EQ (card.getAlpha(), 1.0f);

        card.setShown (false);
        EXPECT_FALSE (card.isVisible());
        EXPECT_EQ (card.getOpacity().current, 0.0f);
        EXPECT_EQ (card.getAlpha(), 0.0f);
    }
}

//==================================================================================================
// Painting

TEST (DspValuesCard, PaintsEachCellInItsPlaceAndAWarningPolarityInRed)
{
    ScopedAnimations off (false);
    KeptClipboard clipboard;
    DspValuesCard card (clipboard);
    card.setRows ({ row ("FL Tweeter", "정상", "+0.42 ms"), row ("Sub Left", "정상", "재측정 필요", true),
                    row ("FL Woofer", "극성 반전", "+0.00 ms", true) });
    const int w = 320;
    card.setSize (w, card.preferredHeight());
    card.setShown (true);

    const auto r = viewpictures::render (card);
    const auto f = [] (juce::Rectangle<int> b) { return b.toFloat(); };

    EXPECT_EQ (r.textIn (f (DspValuesCard::titleBounds (w))), withoutBlanks (DspValuesCard::titleText()));
    EXPECT_EQ (r.colourIn (f (DspValuesCard::titleBounds (w))), juce::Colour (0xff5e6b7b));

    struct Expected { const char* name; const char* polarity; const char* delay; juce::uint32 polarityColour; };
    const Expected expected[] = {
        { "FLTweeter", "정상", "+0.42ms", 0xff93a0b0 },
        { "SubLeft", "정상", "재측정필요", 0xffff5d6c },  // the take clipped: red whatever the polarity says
        { "FLWoofer", "극성반전", "+0.00ms", 0xffff5d6c },
    };

    for (int i = 0; i < 3; ++i)
    {
        SCOPED_TRACE (i);
        const auto& e = expected[i];
        EXPECT_EQ (r.textIn (f (DspValuesCard::nameBounds (i))), u8 (e.name));
        EXPECT_EQ (r.colourIn (f (DspValuesCard::nameBounds (i))), juce::Colour (0xff93a0b0));
        EXPECT_EQ (r.textIn (f (DspValuesCard::polarityBounds (i))), u8 (e.polarity));
        EXPECT_EQ (r.colourIn (f (DspValuesCard::polarityBounds (i))), juce::Colour (e.polarityColour));
        EXPECT_EQ (r.textIn (f (DspValuesCard::delayBounds (i, w))), u8 (e.delay));
        EXPECT_EQ (r.colourIn (f (DspValuesCard::delayBounds (i, w))), juce::Colour (0xffecf1f6));

        // Right-aligned: the delay's last glyph ends close to the cell's right edge.
        const auto glyphs = r.glyphsIn (f (DspValuesCard::delayBounds (i, w)));
        ASSERT_FALSE (glyphs.empty());
        EXPECT_GT (glyphs.back().origin.x, static_cast<float> (DspValuesCard::delayBounds (i, w).getRight()) - 16.0f);
    }

    EXPECT_EQ (card.getCopyButton().getBounds(), juce::Rectangle<int> (w - 72, 8, 62, 26));
    EXPECT_EQ (r.textIn (f (card.getCopyButton().getBounds())), u8 ("복사"));
}

//==================================================================================================
// On a real screen (run under Xvfb by timealign.WindowedUnitTests)

class DspValuesCardOnDisplay : public viewpictures::OnDisplay {};

TEST_F (DspValuesCardOnDisplay, HidingDuringTheFadeInFadesOutFromWhereItIsAndEndsInvisible)
{
    ScopedAnimations on (true);
    KeptClipboard clipboard;
    DspValuesCard card (clipboard);
    viewpictures::OnScreen screen (card, 320, 100, false);

    card.setShown (true);
    EXPECT_TRUE (card.isVisible());
    ASSERT_TRUE (card.isShowing());
    EXPECT_EQ (card.getOpacity().current, 0.0f);  // the fade starts from transparent

    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE (card.tick (0.05));

    const float halfWay = 1.0f - std::exp (-0.15f / 0.18f);
    EXPECT_NEAR (card.getOpacity().current, halfWay, 1e-4f);
    EXPECT_NEAR (card.getAlpha(), halfWay, 1.0f / 255.0f);

    card.setShown (false);
    EXPECT_NEAR (card.getOpacity().current, halfWay, 1e-4f);  // no jump
    EXPECT_EQ (card.getOpacity().target, 0.0f);
    EXPECT_TRUE (card.isVisible());

    float previous = card.getOpacity().current;
    int frames = 0;
    while (card.tick (1.0 / 60.0))
    {
        ASSERT_LT (++frames, 10000) << "the fade never ends";
        EXPECT_LT (card.getOpacity().current, previous);
        previous = card.getOpacity().current;
        EXPECT_TRUE (card.isVisible());
    }

    EXPECT_EQ (card.getOpacity().current, 0.0f);
    EXPECT_EQ (card.getAlpha(), 0.0f);
    EXPECT_FALSE (card.isVisible());
}

// Another program (xclip) reads what the card copied from the X clipboard, byte for byte.
TEST_F (DspValuesCardOnDisplay, TheSystemClipboardHandsTheTextToAnotherProgramWithHangulIntact)
{
    ASSERT_TRUE (juce::File ("/usr/bin/xclip").existsAsFile()) << "xclip is missing (scripts/setup installs it)";

    DspValuesCard card;
    card.setRows ({ row ("프론트 좌측 트위터", "정상", "+0.42 ms"), row ("FL Woofer", "극성 반전", "+0.00 ms", true),
                    row ("서브우퍼 좌", "판정 불가", "재측정 필요", true) });
    viewpictures::OnScreen screen (card, 320, card.preferredHeight());
    click (card);

    // The program's claim on the clipboard reaches the X server when Xlib next sends its queued
    // requests; an xclip that asks before then finds no owner and fails. It is asked again (a few
    // times: a clipboard that never answers fails fast).
    std::string received;
    for (int attempt = 1;; ++attempt)
    {
        const auto result = testsupport::readClipboardWithXclip();
        if (result.exitCode == 0)
        {
            received = result.text;
            break;
        }
        ASSERT_LT (attempt, 20) << "xclip got no text";
        testsupport::runPendingMessages();
    }

    const std::string expected = u8 ("채널\t극성\t지연\n프론트 좌측 트위터\t정상\t+0.42 ms\nFL Woofer\t극성 반전\t+0.00 ms\n"
                                     "서브우퍼 좌\t판정 불가\t재측정 필요\n").toStdString();
    EXPECT_EQ (received, expected);
}

TEST_F (DspValuesCardOnDisplay, PictureOfThreeChannels)
{
    ScopedAnimations off (false);
    KeptClipboard clipboard;
    DspValuesCard card (clipboard);
    card.setRows ({ row ("프론트 좌측 트위터", "정상", "+0.42 ms"), row ("프론트 좌측 우퍼", "극성 반전", "+0.00 ms", true),
                    row ("서브우퍼 좌", "판정 불가", "재측정 필요", true) });
    const int w = 340;
    viewpictures::OnScreen screen (card, w, card.preferredHeight(), false);
    card.setShown (true);
    ASSERT_TRUE (card.isShowing());

    const auto r = viewpictures::render (card);
    EXPECT_TRUE (viewpictures::savePicture (r.image, "DspValuesCard"));

    const auto f = [] (juce::Rectangle<int> b) { return b.toFloat(); };
    EXPECT_TRUE (viewpictures::drewText (r, DspValuesCard::titleText(), f (DspValuesCard::titleBounds (w))));
    EXPECT_TRUE (viewpictures::drewText (r, u8 ("서브우퍼 좌"), f (DspValuesCard::nameBounds (2))));
    EXPECT_TRUE (viewpictures::drewText (r, u8 ("극성 반전"), f (DspValuesCard::polarityBounds (1))));
    EXPECT_TRUE (viewpictures::drewText (r, u8 ("판정 불가"), f (DspValuesCard::polarityBounds (2))));
    EXPECT_TRUE (viewpictures::drewText (r, u8 ("재측정 필요"), f (DspValuesCard::delayBounds (2, w))));
    EXPECT_TRUE (viewpictures::drewText (r, u8 ("복사"), f (card.getCopyButton().getBounds())));
}
