/*
 * Checks the ChannelCards widget from its layout arithmetic up to painted pixels, with a fresh
 * widget in each test that needs one. Records built by card() go in through setCards; the id given
 * to setMeasuring then overrides the drawn state of its card without touching the record. Drawing
 * tests render the widget to an image plus a list of glyphs, and look for text and colours inside
 * rectangles taken from contentFor (cardBounds (i)). Those rectangles describe a card at rest,
 * with its top at y = 2, while the measured card is painted 3 px higher, so checks on it shift the
 * rectangle to y = -1 first.
 */
#include "timealign/ChannelCards.h"

#include "core/Utf8.h"
#include "tests/shell/ShellTestSupport.h"
#include "tests/support/UiTestSupport.h"
#include "tests/support/ViewPictures.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace
{
    using testsupport::mouseAt;
    using viewpictures::withoutBlanks;
    using shelltest::ScopedAnimations;

    // Builds a record whose name equals its id, so a test can look up the drawn name by id.
    // Distance and output texts keep their defaults; tests that need them set them afterwards. The
    // delay and SNR texts go through u8 because they may hold Korean, whereas the id is passed as
    // a plain char string and should stay ASCII.
    ChannelCards::Card card (const char* id, int state = ChannelCards::Waiting, const char* delay = "- ms",
                             const char* snr = "누르면 측정", bool hidden = false)
    {
        ChannelCards::Card c;
        c.id = id;
        c.name = id;
        c.state = state;
        c.delayText = u8 (delay);
        c.snrText = u8 (snr);
        c.hidden = hidden;
        return c;
    }

    // One finished card followed by two waiting ones. At a width of 420 they cover about x =
    // 0..134.67, 142.67..277.33 and 285.33..420, which is where the mouse positions in the tests
    // below come from.
    std::vector<ChannelCards::Card> threeCards()
    {
        return { card ("fl_tw", ChannelCards::Done, "+0.42 ms", "SNR 41 dB"), card ("fl_wf"), card ("sub_l") };
    }

    // Compares red, green and blue separately and ignores alpha. The tolerance applies to each
    // channel, so three channels that are all 8 off still pass.
    bool near (juce::Colour a, juce::Colour b, int tolerance = 8)
    {
        return std::abs (a.getRed() - b.getRed()) <= tolerance && std::abs (a.getGreen() - b.getGreen()) <= tolerance
            && std::abs (a.getBlue() - b.getBlue()) <= tolerance;
    }
}

//==================================================================================================
// Geometry

TEST (ChannelCards, CardsShareTheWidthWithEightPixelGaps)
{
    struct Case
    {
        float width;
        size_t count;
        float cardWidth;
    };

    // The width left after the 8-px gaps is split evenly: (420 - 2 * 8) / 3 = 134.6667. The result
    // is not clamped, so (10 - 16) / 3 gives -2, and callers have to treat a width below zero as
    // no card.
    const Case cases[] = {
        { 420.0f, 3, 134.6667f },
        { 420.0f, 1, 420.0f },   // one card fills the whole width
        { 420.0f, 0, 420.0f },   // counted as one
        { 300.0f, 2, 146.0f },
        { 10.0f, 3, -2.0f },     // narrower than its gaps: no room for any card
    };

    for (const auto& c : cases)
        EXPECT_NEAR (ChannelCards::cardWidth (c.width, c.count), c.cardWidth, 1e-3f) << c.width << " / " << c.count;

    // The static overload takes the index, the count and the view's size, so the layout can be
    // checked without a widget. The height of 116 is the view's 120 less 2 px above and 2 px
    // below.
    const auto third = ChannelCards::cardBounds (2, 3, 420.0f, 120.0f);
    EXPECT_NEAR (third.getX(), 2.0f * (134.6667f + 8.0f), 1e-3f);
    EXPECT_NEAR (third.getRight(), 420.0f, 1e-3f);
    EXPECT_EQ (third.getY(), 2.0f);
    EXPECT_EQ (third.getHeight(), 116.0f);

    ChannelCards cards;
    // The argument is a floor, not a limit: 300 is raised to the 3 * 132 + 2 * 8 = 412 px the
    // cards need, while 500 already exceeds that and comes back unchanged.
    EXPECT_EQ (cards.minimumWidth (0), 132);  // no cards count as one
    cards.setCards (threeCards());
    EXPECT_EQ (cards.minimumWidth (300), 412);  // three cards of 132 px and two gaps
    EXPECT_EQ (cards.minimumWidth (500), 500);
}

// The widest name sets every card's width, so that no name is cut beside its distance: a short id
// keeps the 132-px card, the long names of a full car widen them all.
TEST (ChannelCards, EveryNameShowsWholeBesideItsDistance)
{
    // Mixes one short id with longer names. Since the cards share one width, the longest name has
    // to widen the card of fl_tw as well.
    const char* names[] = { "fl_tw", "FL Midrange", "FL Midwoofer", "Ctr Tweeter", "RR Midrange" };
    std::vector<ChannelCards::Card> list;
    for (const auto* name : names)
        list.push_back (card (name));

    ChannelCards cards;
    cards.setCards (list);
    const int width = cards.minimumWidth (500);
    const float each = ChannelCards::cardWidth (static_cast<float> (width), list.size());
    for (size_t i = 0; i < list.size(); ++i)
    {
        // The margins take 11 px on each side, so a 132-px card has 110 px of content and 58 px
        // for the name once the 52-px distance box is taken off.
        const auto content = ChannelCards::contentFor (ChannelCards::cardBounds (i, list.size(), static_cast<float> (width), 120.0f));
        EXPECT_GE (content.nameRow.getWidth() - 52.0f, ChannelCards::nameFont().getStringWidthFloat (names[i])) << names[i];
    }
    // Proves that the names in the list really needed more than the smallest card; otherwise the
    // loop above could pass without any widening.
    EXPECT_GT (each, ChannelCards::minimumCardWidth);

    // Replacing the list has to bring the width back down, so the widest name must be worked out
    // from the current cards and not remembered from earlier ones.
    cards.setCards ({ card ("fl_tw") });
    EXPECT_EQ (cards.minimumWidth (0), 132);
}

// A distance longer than the 52-px box ("다시 측정하세요") widens the box and the cards, so that it
// and every name still show whole side by side, in the picture as in the widths.
TEST (ChannelCards, ALongDistanceTextShowsWholeBesideTheName)
{
    ScopedAnimations off (false);
    const auto again = u8 ("다시 측정하세요");
    const float textWidth = ChannelCards::distanceFont().getStringWidthFloat (again);
    // An assertion and not an expectation, because the width depends on the font: if the text
    // fitted into 52 px, the checks that follow would prove nothing about widening.
    ASSERT_GT (textWidth, 52.0f) << "the case is a text the usual box cuts";
    // The width is the text's own, at least 52 and at most the row's. A short text therefore gets
    // the full 52, and a long one is rounded up to a whole pixel so that its last fraction is not
    // cut off.
    EXPECT_EQ (ChannelCards::distanceWidth (u8 ("≈1.12 m"), 200.0f), 52.0f);
    EXPECT_EQ (ChannelCards::distanceWidth (again, 200.0f), std::ceil (textWidth));
    EXPECT_EQ (ChannelCards::distanceWidth (again, 40.0f), 40.0f) << "never wider than the row";

    const char* names[] = { "FL Midwoofer", "fl_tw", "Ctr Tweeter", "RR Midrange", "FR Tweeter", "SUB L", "RL Midrange", "RR Woofer" };
    std::vector<ChannelCards::Card> list;
    for (const auto* name : names)
    {
        list.push_back (card (name, ChannelCards::Done, "+0.42 ms", "SNR 41 dB"));
        list.back().distanceText = again;
    }

    ChannelCards cards;
    cards.setCards (list);
    const int width = cards.minimumWidth (1230);
    // Eight cards of the smallest width would take 8 * 132 + 7 * 8 = 1112 px and fit into 1230, so
    // the excess can come only from cards widened by their texts.
    EXPECT_GT (width, 1230) << "eight such cards need more than the strip";
    // The widget gets exactly the width it asked for, so the picture below shows the tightest
    // layout in which everything must still fit.
    cards.setSize (width, 120);

    const auto picture = viewpictures::render (cards);
    for (size_t i = 0; i < list.size(); ++i)
    {
        const auto row = ChannelCards::contentFor (cards.cardBounds (i)).nameRow;
        // First the arithmetic, then the picture: the name must fit beside the distance box by
        // measurement, and both texts must also be found among what was drawn in the same row.
        EXPECT_GE (row.getWidth() - ChannelCards::distanceWidth (again, row.getWidth()),
                   ChannelCards::nameFont().getStringWidthFloat (names[i])) << names[i];
        EXPECT_TRUE (viewpictures::drewText (picture, again, row)) << names[i];
        EXPECT_TRUE (viewpictures::drewText (picture, names[i], row)) << names[i];
    }
}

// Left and top edges belong to a card, right and bottom edges do not, so neighbouring points on
// either side of each edge are tried.
TEST (ChannelCards, ACardIsHitOnlyInsideItsOwnRectangle)
{
    ChannelCards cards;
    cards.setSize (420, 120);
    EXPECT_EQ (cards.cardAt ({ 50.0f, 60.0f }), -1);  // no cards: every point misses

    cards.setCards (threeCards());

    struct Case
    {
        float x, y;
        int index;
    };

    // The horizontal edges lie at 134.667, 142.667, 277.333 and 285.333. Thus 134.6 is still the
    // first card, 134.7 and 142.6 fall into the gap, and 142.7 is the second card.
    const Case cases[] = {
        { 0.0f, 2.0f, 0 },        { 0.0f, 1.9f, -1 },       { 0.0f, 0.0f, -1 },     // the 2 px above
        { 60.0f, 117.9f, 0 },     { 60.0f, 118.0f, -1 },    { 60.0f, 119.5f, -1 },  // the 2 px below
        { 134.6f, 60.0f, 0 },     { 134.7f, 60.0f, -1 },    { 142.6f, 60.0f, -1 },  // the gap
        { 142.7f, 60.0f, 1 },     { 277.3f, 60.0f, 1 },     { 285.4f, 60.0f, 2 },
        { 419.9f, 60.0f, 2 },     { 420.5f, 60.0f, -1 },    { -0.1f, 60.0f, -1 },
    };

    for (const auto& c : cases)
        EXPECT_EQ (cards.cardAt ({ c.x, c.y }), c.index) << c.x << ", " << c.y;

    // The measuring card is drawn raised, but its clickable rectangle stays where it was.
    cards.setMeasuring ("fl_tw");
    // The raised card is painted from y = -1 to 115. A point at y = 1 lies on the painted card yet
    // misses, and one at 117.9 lies below it yet hits, so the target does not jump away when a
    // measurement starts.
    EXPECT_EQ (cards.cardAt ({ 60.0f, 1.0f }), -1);
    EXPECT_EQ (cards.cardAt ({ 60.0f, 117.9f }), 0);

    cards.setSize (10, 120);  // narrower than the gaps
    // The card width is -2 here, and even the view's left edge, where the first card would start,
    // must not count as a hit.
    EXPECT_EQ (cards.cardAt ({ 0.0f, 60.0f }), -1);
}

TEST (ChannelCards, ARightClickAsksForTheMenuAndAnyOtherClickForAMeasurement)
{
    ChannelCards cards;
    cards.setSize (420, 120);
    cards.setCards (threeCards());

    // Both callbacks are optional, so a click on a card before they are set must pass without
    // calling an empty function, which would throw.
    cards.mouseUp (mouseAt (cards, { 60.0f, 60.0f }));  // nothing set: nothing called

    juce::StringArray clicked, menus;
    cards.onCardClicked = [&clicked] (const juce::String& id) { clicked.add (id); };
    cards.onCardMenu = [&menus] (const juce::String& id) { menus.add (id); };

    using M = juce::ModifierKeys;
    // Both expected texts are stated for each click, so a click that reached the wrong callback,
    // or both of them, fails too.
    struct Case
    {
        const char* what;
        juce::Point<float> at;
        int mods;
        const char* clicked;
        const char* menu;
    };

    // The x positions 60, 200 and 350 lie on the first, second and third card, and 138 lies in the
    // first gap. The middle button counts as a plain click, since only the right button opens the
    // menu.
    const Case cases[] = {
        { "left", { 60.0f, 60.0f }, M::leftButtonModifier, "fl_tw", "" },
        { "right", { 200.0f, 60.0f }, M::rightButtonModifier, "", "fl_wf" },
        { "right with a key", { 350.0f, 60.0f }, M::rightButtonModifier | M::shiftModifier, "", "sub_l" },
        { "middle", { 350.0f, 60.0f }, M::middleButtonModifier, "sub_l", "" },
        { "left, 2 px above", { 60.0f, 1.0f }, M::leftButtonModifier, "", "" },
        { "right, 2 px below", { 60.0f, 118.5f }, M::rightButtonModifier, "", "" },
        { "left, in a gap", { 138.0f, 60.0f }, M::leftButtonModifier, "", "" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        clicked.clear();
        menus.clear();
        cards.mouseUp (mouseAt (cards, c.at, M (c.mods)));
        // The lists are joined with commas, so a callback that fired twice would show as
        // "fl_tw,fl_tw" and fail.
        EXPECT_EQ (clicked.joinIntoString (","), c.clicked);
        EXPECT_EQ (menus.joinIntoString (","), c.menu);
    }
}

TEST (ChannelCards, TheHoveredCardFollowsThePointer)
{
    ChannelCards cards;
    cards.setSize (420, 120);
    cards.setCards (threeCards());

    cards.mouseMove (mouseAt (cards, { 350.0f, 60.0f }));
    EXPECT_EQ (cards.getHoverIndex(), 2);
    cards.mouseMove (mouseAt (cards, { 138.0f, 60.0f }));
    EXPECT_EQ (cards.getHoverIndex(), -1);
    // Puts the pointer back on index 2 before the list shrinks to two cards. Without a reset, the
    // hover index would then point past the end of the list.
    cards.mouseMove (mouseAt (cards, { 350.0f, 60.0f }));
    cards.setCards ({ card ("fl_tw"), card ("fl_wf") });  // the hovered one is gone
    EXPECT_EQ (cards.getHoverIndex(), -1);
    cards.mouseMove (mouseAt (cards, { 60.0f, 60.0f }));
    cards.mouseExit (mouseAt (cards, { 60.0f, 60.0f }));
    EXPECT_EQ (cards.getHoverIndex(), -1);
}

// The rows of a card from the top; whatever does not fit gets no height, and the bottom strip
// takes the last 20 px of the content.
TEST (ChannelCards, TheContentRowsShareTheCardsHeight)
{
    struct Case
    {
        float height;
        float name, figure, snr, bar, strip;
        float figureY, barY, stripY;
    };

    // With 116 px the content runs from 11 to 109: name 11..27, figure 31..57, SNR 57..73, bar
    // 77..80, strip 89..109. At 70 px it ends at 63, which leaves the SNR row 6 px and puts the
    // empty bar and strip at 63. Empty rows stay at the content's end instead of running past it.
    const Case cases[] = {
        { 116.0f, 16, 26, 16, 3, 20, 31, 77, 89 },   // tall enough for every row (content 11..109)
        { 87.0f, 16, 26, 16, 3, 0, 31, 77, 80 },     // 69 px of content: every row but the strip
        { 70.0f, 16, 26, 6, 0, 0, 31, 63, 63 },
        { 30.0f, 12, 0, 0, 0, 0, 23, 23, 23 },
        { 10.0f, 0, 0, 0, 0, 0, 11, 11, 11 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.height);
        const auto content = ChannelCards::contentFor ({ 0.0f, 2.0f, 134.0f, c.height });
        // The content is inset by 11 px left and right and 9 px above and below. Its height stops
        // at zero, so the 10-px card gets an empty area and not one of -8.
        EXPECT_EQ (content.area, juce::Rectangle<float> (11.0f, 11.0f, 112.0f, std::max (0.0f, c.height - 18.0f)));
        EXPECT_EQ (content.nameRow.getHeight(), c.name);
        EXPECT_EQ (content.figureRow.getHeight(), c.figure);
        EXPECT_EQ (content.snrRow.getHeight(), c.snr);
        EXPECT_EQ (content.progressBar.getHeight(), c.bar);
        EXPECT_EQ (content.bottomStrip.getHeight(), c.strip);
        EXPECT_EQ (content.figureRow.getY(), c.figureY);
        EXPECT_EQ (content.progressBar.getY(), c.barY);
        EXPECT_EQ (content.bottomStrip.getY(), c.stripY);
        EXPECT_EQ (content.bottomStrip.getWidth(), 112.0f);
    }

    // A card narrower than its margins has no content width.
    EXPECT_EQ (ChannelCards::contentFor ({ 0.0f, 2.0f, 20.0f, 116.0f }).area.getWidth(), 0.0f);
}

TEST (ChannelCards, TheBadgeStartsAtTheLeftWhenItFitsAndIsCentredWhenNot)
{
    const auto content = ChannelCards::contentFor ({ 100.0f, 2.0f, 134.0f, 116.0f });  // strip (111, 89, 112, 20)

    // The badge is the text plus 16 px, 19 px high and centred in the 20-px strip, hence y = 89.5.
    // A text of 96 fills the 112 px exactly and still starts at the left; one of 104 needs 120, so
    // it starts at 111 - 4 = 107 and sticks out 4 px on each side.
    EXPECT_EQ (ChannelCards::badgeBounds (content, 30.0f), juce::Rectangle<float> (111.0f, 89.5f, 46.0f, 19.0f));
    EXPECT_EQ (ChannelCards::badgeBounds (content, 96.0f), juce::Rectangle<float> (111.0f, 89.5f, 112.0f, 19.0f));
    EXPECT_EQ (ChannelCards::badgeBounds (content, 104.0f), juce::Rectangle<float> (107.0f, 89.5f, 120.0f, 19.0f));
}

// 28 segments along the border, 22 % of its length, starting where the phase puts them.
TEST (ChannelCards, TheRunningLightFollowsTheBorder)
{
    // The bounds of a raised card, with its top at -1. The light runs along the middle of a 1-px
    // border, so the expected outline is inset by half a pixel.
    const juce::Rectangle<float> bounds { 0.0f, -1.0f, 134.0f, 116.0f };
    const auto border = juce::Rectangle<float> (0.5f, -0.5f, 133.0f, 115.0f);
    juce::Path outline;
    outline.addRoundedRectangle (border.getX(), border.getY(), border.getWidth(), border.getHeight(), 12.0f);
    const float length = outline.getLength (juce::AffineTransform(), 0.6f);
    // Each rounded corner removes 12 px from two sides, 24 in all, and the four quarter arcs add
    // one full circle: 496 - 96 + 75.4 = about 475.4. This checks the measured path length
    // independently before the test relies on it.
    const float perimeter = 2.0f * (133.0f + 115.0f) - 4.0f * 24.0f + 2.0f * juce::MathConstants<float>::pi * 12.0f;
    ASSERT_NEAR (length, perimeter, 1.0f);

    // From phase 0.9 the light reaches 0.9 + 0.22 = 1.12 of the outline, so this case covers the
    // wrap past its start.
    for (const float phase : { 0.0f, 0.3f, 0.9f })
    {
        SCOPED_TRACE (phase);
        const auto light = ChannelCards::runningLight (bounds, phase);
        ASSERT_EQ (light.size(), 28u);

        float covered = 0.0f;
        for (size_t k = 0; k < light.size(); ++k)
        {
            covered += light[k].getLength();
            if (k > 0)
            {
                // The ends must match exactly, across the wrap as well; a gap between two segments
                // would show as a break in the light.
                EXPECT_EQ (light[k].getStart(), light[k - 1].getEnd());
            }

            // On the outline: at the border's edge, or (in a corner) 12 px from the corner's centre.
            const auto p = light[k].getStart();
            const auto inner = border.reduced (12.0f);
            // The nearest point of the rectangle that holds the corner centres. For a point in a
            // corner this is that corner's centre, so its distance should be the radius of 12.
            const auto nearest = juce::Point<float> (juce::jlimit (inner.getX(), inner.getRight(), p.x),
                                                     juce::jlimit (inner.getY(), inner.getBottom(), p.y));
            // This covers the x direction alone; a point lies on a corner arc only when cornerY
            // holds too. The outline is flattened into short lines, which run slightly inside the
            // true arc, hence the looser tolerance of 0.7 there.
            const bool corner = p.x < inner.getX() || p.x > inner.getRight();
            const bool cornerY = p.y < inner.getY() || p.y > inner.getBottom();
            if (corner && cornerY)
            {
                EXPECT_NEAR (p.getDistanceFrom (nearest), 12.0f, 0.7f);
            }
            else
            {
                EXPECT_NEAR (std::min ({ std::abs (p.x - border.getX()), std::abs (p.x - border.getRight()),
                                         std::abs (p.y - border.getY()), std::abs (p.y - border.getBottom()) }), 0.0f, 0.05f);
            }
        }

        // Chords cut the corners a little, and a segment over the outline's start cuts across.
        EXPECT_NEAR (covered, 0.22f * length, 0.02f * length);
        // The first segment must begin at the phase itself. The outline is walked with the same
        // flattening tolerance of 0.6 as its length was measured with, so that both refer to the
        // same lines.
        EXPECT_LT (light.front().getStart().getDistanceFrom (outline.getPointAlongPath (phase * length, {}, 0.6f)), 0.01f);
    }

    // An empty rectangle has no border to follow and must give no segments at all, not 28 of zero
    // length.
    EXPECT_TRUE (ChannelCards::runningLight ({ 0.0f, 0.0f, 0.0f, 0.0f }, 0.5f).empty());
}

//==================================================================================================
// States, badges and the measured card

TEST (ChannelCards, EachStateHasItsBadge)
{
    struct Case
    {
        int state;
        const char* text;
        juce::uint32 colour;
    };

    // Reversed polarity and overload share one red, so colour alone does not tell them apart and
    // the text has to be checked as well.
    const Case cases[] = {
        { ChannelCards::Waiting, "대기", 0xff5e6b7b },
        { ChannelCards::Measuring, "측정 중", 0xff4fd1ff },
        { ChannelCards::Done, "완료", 0xff3ddc97 },
        { ChannelCards::PolarityReversed, "극성 반대", 0xffff5d6c },
        { ChannelCards::CheckPolarity, "극성 확인", 0xffff9f43 },
        { ChannelCards::Overload, "과부하", 0xffff5d6c },
    };

    for (const auto& c : cases)
    {
        EXPECT_EQ (ChannelCards::badgeText (c.state), u8 (c.text)) << c.state;
        EXPECT_EQ (ChannelCards::badgeColour (c.state).getARGB(), c.colour) << c.state;
    }

    // A record with a state outside the table is drawn as waiting.
    ChannelCards cards;
    cards.setCards ({ card ("a", 6), card ("b", -1) });
    EXPECT_EQ (cards.shownState (0), ChannelCards::Waiting);
    EXPECT_EQ (cards.shownState (1), ChannelCards::Waiting);
}

TEST (ChannelCards, TheMeasuredCardShowsMeasuringWhateverItsRecordSays)
{
    ScopedAnimations off (false);
    ChannelCards cards;
    cards.setSize (420, 120);
    cards.setCards ({ card ("fl_tw", ChannelCards::Done, "+0.42 ms", "SNR 41 dB"),
                      card ("fl_wf", ChannelCards::Overload, "재측정", "SNR 12 dB") });
    // Computes the strip afresh at each call, for a card at rest; the raised position is applied
    // separately below.
    const auto strip = [&cards] (size_t i) { return ChannelCards::contentFor (cards.cardBounds (i)).bottomStrip; };

    auto r = viewpictures::render (cards);
    EXPECT_EQ (r.textIn (strip (0)), withoutBlanks (u8 ("완료")));
    EXPECT_EQ (r.textIn (strip (1)), withoutBlanks (u8 ("과부하")));

    // The mark moves straight from the first card to the second without being cleared in between,
    // so the second round also covers a change of the measured card.
    for (const char* id : { "fl_tw", "fl_wf" })
    {
        SCOPED_TRACE (id);
        cards.setMeasuring (id);
        const size_t measured = juce::String (id) == "fl_tw" ? 0 : 1;
        EXPECT_EQ (cards.shownState (measured), ChannelCards::Measuring);
        // The record keeps its own state during the measurement. That is what lets the earlier
        // badges come back once the measuring id is empty again.
        EXPECT_EQ (cards.getCards()[measured].state, measured == 0 ? ChannelCards::Done : ChannelCards::Overload);

        // The raised card's strip is 3 px higher.
        const auto raised = strip (measured).translated (0.0f, -3.0f);
        r = viewpictures::render (cards);
        EXPECT_EQ (r.textIn (raised), withoutBlanks (u8 ("측정 중")));
        EXPECT_EQ (r.colourIn (raised), juce::Colour (0xff4fd1ff));
    }

    cards.setMeasuring ({});
    r = viewpictures::render (cards);
    EXPECT_EQ (r.textIn (strip (0)), withoutBlanks (u8 ("완료")));
    EXPECT_EQ (r.textIn (strip (1)), withoutBlanks (u8 ("과부하")));
    EXPECT_EQ (r.colourIn (strip (1)), juce::Colour (0xffff5d6c));
}

// The large figure: grey while there is nothing to show, dimmer for a channel whose curves are
// hidden, white otherwise.
TEST (ChannelCards, TheFigureIsDimWhileWaitingOrMeasuredAndGreyWhenHidden)
{
    ScopedAnimations off (false);

    struct Case
    {
        const char* what;
        int state;
        bool hidden, measured;
        juce::uint32 colour;
    };

    // All cases carry the same delay text, so the colour must follow from the state, the hidden
    // flag and the measurement. The last case is a finished card that turns grey because the
    // measured state wins over its record.
    const Case cases[] = {
        { "waiting", ChannelCards::Waiting, false, false, 0xff5e6b7b },
        { "done", ChannelCards::Done, false, false, 0xffecf1f6 },
        { "done, hidden", ChannelCards::Done, true, false, 0xff93a0b0 },
        { "reversed, hidden", ChannelCards::PolarityReversed, true, false, 0xff93a0b0 },
        { "overload", ChannelCards::Overload, false, false, 0xffecf1f6 },
        { "done, being measured again", ChannelCards::Done, false, true, 0xff5e6b7b },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        ChannelCards cards;
        cards.setSize (200, 120);
        cards.setCards ({ card ("a", c.state, "+1.25 ms", "SNR 40 dB", c.hidden) });
        cards.setMeasuring (c.measured ? "a" : "");

        // withY moves the rectangle and keeps its height, which matches how the measured card is
        // raised: shifted, not stretched.
        const auto figure = ChannelCards::contentFor (cards.cardBounds (0).withY (c.measured ? -1.0f : 2.0f)).figureRow;
        const auto r = viewpictures::render (cards);
        // The blank in "+1.25 ms" leaves no glyph, so the recorded text reads without it.
        EXPECT_EQ (r.textIn (figure), "+1.25ms");
        EXPECT_EQ (r.colourIn (figure).getARGB(), c.colour);
    }
}

TEST (ChannelCards, ProgressIsClampedAndOnlyAPositiveOneIsDrawn)
{
    ScopedAnimations off (false);
    ChannelCards cards;
    cards.setSize (200, 120);
    cards.setCards ({ card ("a") });

    struct Case
    {
        float given, kept;
    };
    // NaN needs a case of its own: it compares false with both limits, so a clamp made of plain
    // comparisons would let it through. It has to count as no progress.
    const Case cases[] = { { -0.5f, 0.0f }, { 0.0f, 0.0f }, { 0.25f, 0.25f }, { 1.0f, 1.0f }, { 1.5f, 1.0f },
                           { std::numeric_limits<float>::quiet_NaN(), 0.0f }, { std::numeric_limits<float>::infinity(), 1.0f } };
    for (const auto& c : cases)
    {
        cards.setProgress (c.given);
        EXPECT_EQ (cards.getProgress(), c.kept) << c.given;
    }

    // The last case above left the progress at 1, so the zero that follows shows a real reset and
    // not just a starting value.
    cards.setMeasuring ("a");
    EXPECT_EQ (cards.getProgress(), 0.0f);  // a new sweep starts from nothing

    // The bar's middle row, at a quarter and at three quarters of its width.
    const auto bar = ChannelCards::contentFor (cards.cardBounds (0).withY (-1.0f)).progressBar;
    // Converts a fraction of the bar into a pixel. The content is 178 px wide from x = 11, so 0.25
    // reads column 55 and 0.75 column 144, on either side of the middle at x = 100.
    const auto pixel = [&bar] (const juce::Image& image, float fraction)
    {
        return image.getPixelAt (static_cast<int> (bar.getX() + fraction * bar.getWidth()), static_cast<int> (bar.getCentreY()));
    };
    const juce::Colour track (0xff1c2530), cyan (0xff4fd1ff);

    auto image = viewpictures::render (cards).image;
    // Reads close to the left end, where even a small rounded stub of a fill would show up at zero
    // progress.
    EXPECT_TRUE (near (pixel (image, 0.02f), track));
    EXPECT_TRUE (near (pixel (image, 0.25f), track));

    cards.setProgress (0.5f);
    image = viewpictures::render (cards).image;
    EXPECT_TRUE (near (pixel (image, 0.25f), cyan, 40));
    EXPECT_TRUE (near (pixel (image, 0.75f), track));

    // Cards that are done carry a full green bar, waiting ones none.
    cards.setMeasuring ({});
    cards.setCards ({ card ("a", ChannelCards::Done, "+0.00 ms") });
    image = viewpictures::render (cards).image;
    const auto green = juce::Colour (0x993ddc97);
    // The green has an alpha of 0x99, that is 0.6, so the expected pixel lies six tenths of the
    // way from the track to the opaque green, at about (48, 147, 110).
    const auto onTrack = track.interpolatedWith (green.withAlpha (1.0f), green.getFloatAlpha());
    // No card is measured any more, so the bar is back at its resting height and the rectangle is
    // used without the shift.
    const auto doneBar = ChannelCards::contentFor (cards.cardBounds (0)).progressBar;
    EXPECT_TRUE (near (image.getPixelAt (static_cast<int> (doneBar.getCentreX()), static_cast<int> (doneBar.getCentreY())), onTrack, 40));
}

TEST (ChannelCards, TheLightRunsOnlyWhileACardIsMeasured)
{
    ChannelCards cards;
    EXPECT_FALSE (cards.tick (0.5));
    EXPECT_EQ (cards.getPhase(), 0.0f);

    // No cards are set in this test: the measuring id alone keeps the light running and makes tick
    // return true.
    cards.setMeasuring ("a");
    EXPECT_TRUE (cards.tick (1.0));
    EXPECT_NEAR (cards.getPhase(), 0.55f, 1e-6f);
    EXPECT_TRUE (cards.tick (1.0));
    // One second advances the phase by 0.55 of a round, so two seconds make 1.10, which wraps to
    // 0.10. Stopping the measurement freezes the phase there and does not set it back to zero.
    EXPECT_NEAR (cards.getPhase(), 0.10f, 1e-5f);  // once round, and on

    cards.setMeasuring ({});
    EXPECT_FALSE (cards.tick (1.0));
    EXPECT_NEAR (cards.getPhase(), 0.10f, 1e-5f);
}

TEST (ChannelCards, WithoutCardsNothingIsDrawn)
{
    ChannelCards cards;
    cards.setSize (420, 120);
    // The transparent background leaves just the widget's own painting to be counted; a filled
    // background would make each pixel opaque.
    EXPECT_EQ (shelltest::opaquePixels (viewpictures::render (cards, juce::Colours::transparentBlack).image), 0);

    // Nor with cards in a view narrower than their gaps.
    cards.setCards (threeCards());
    cards.setSize (10, 120);
    EXPECT_EQ (shelltest::opaquePixels (viewpictures::render (cards, juce::Colours::transparentBlack).image), 0);
}

//==================================================================================================
// On a real screen (run under Xvfb by timealign.WindowedUnitTests)

class ChannelCardsOnDisplay : public viewpictures::OnDisplay {};

TEST_F (ChannelCardsOnDisplay, PictureOfThreeChannels)
{
    ScopedAnimations off (false);
    ChannelCards cards;
    // Declared after the cards, so it is destroyed before the widget it was given.
    viewpictures::OnScreen screen (cards, 720, 124);

    auto done = card ("fl_tw", ChannelCards::Done, "+0.42 ms", "SNR 41 dB");
    done.name = u8 ("프론트 좌측 트위터");
    done.distanceText = u8 ("≈1.12 m");
    done.outputText = "Out 1";
    // The record says waiting, and its default SNR text stays visible during the measurement,
    // which the check on the middle card's SNR row below relies on.
    auto measuring = card ("fl_wf", ChannelCards::Waiting);
    measuring.name = u8 ("프론트 좌측 우퍼");
    measuring.outputText = "Out 3";
    auto clipped = card ("sub_l", ChannelCards::Overload, "재측정", "SNR 12 dB");
    clipped.name = u8 ("서브우퍼 좌");
    cards.setCards ({ done, measuring, clipped });
    cards.setMeasuring ("fl_wf");
    cards.setProgress (0.6f);
    cards.tick (0.5);
    // Cards must be set before this, or the pointer would hit nothing. At 720 px each card is (720
    // - 16) / 3 = 234.67 wide and the third starts at 485.33, so x = 600 lies on it.
    cards.mouseMove (mouseAt (cards, { 600.0f, 60.0f }));
    ASSERT_EQ (cards.getHoverIndex(), 2);

    const auto r = viewpictures::render (cards);
    EXPECT_TRUE (viewpictures::savePicture (r.image, "ChannelCards"));

    // Takes the card's top as an argument because one picture holds both kinds: the outer cards
    // rest at 2 and the measured one in the middle is raised to -1.
    const auto content = [&cards] (size_t i, float y) { return ChannelCards::contentFor (cards.cardBounds (i).withY (y)); };
    EXPECT_TRUE (viewpictures::drewText (r, done.name, content (0, 2.0f).nameRow));
    EXPECT_TRUE (viewpictures::drewText (r, u8 ("완료"), content (0, 2.0f).bottomStrip));
    EXPECT_TRUE (viewpictures::drewText (r, u8 ("측정 중"), content (1, -1.0f).bottomStrip));
    EXPECT_TRUE (viewpictures::drewText (r, u8 ("누르면 측정"), content (1, -1.0f).snrRow));
    EXPECT_TRUE (viewpictures::drewText (r, u8 ("재측정"), content (2, 2.0f).figureRow));
    EXPECT_TRUE (viewpictures::drewText (r, u8 ("과부하"), content (2, 2.0f).bottomStrip));
}
