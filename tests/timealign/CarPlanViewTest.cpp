/*
 * Checks the car plan from its pure calculations up to its painted picture. The first tests call
 * static functions that turn a driver type, side and group into a zone, a label and a place in car
 * units, where the body spans -1 to 1 both ways. Later ones give a view a size, then speakers, and
 * call its mouse handlers and tick directly, so no window is needed until the last test. Several
 * use a 436 x 546 view, whose car is 200 x 460 centred at (218, 292): one car unit is then 100 px
 * across and 230 px up. Speaker indices follow the order of the list last passed to setSpeakers.
 */
#include "timealign/CarPlanView.h"

#include "core/ChannelCatalogue.h"
#include "core/Utf8.h"
#include "tests/shell/ShellTestSupport.h"
#include "tests/support/UiTestSupport.h"
#include "tests/support/ViewPictures.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
    using testsupport::mouseAt;
    using shelltest::ScopedAnimations;

    // The name doubles as the id. Driver type and side are plain numbers: in the cases below,
    // types 0 to 4 are labelled TW, MR, MW, WF and SUB, other types take their label from the
    // name, and sides 0 to 3 are left, right, centre and none.
    ChannelDef channel (const char* name, const char* group, int driverType, int side)
    {
        ChannelDef def;
        def.id = name;
        def.name = u8 (name);
        def.group = u8 (group);
        def.driverType = driverType;
        def.side = side;
        return def;
    }

    // The id doubles as the label here, so tests of positions, hits and clicks need no channel
    // definition; speakerFor replaces the label with the one the screen shows.
    CarPlanView::Speaker speaker (const juce::String& id, int driverType, int side, const juce::String& group,
                                  int state = CarPlanView::None, const juce::String& delay = {})
    {
        CarPlanView::Speaker s;
        s.id = id;
        s.label = id;
        s.driverType = driverType;
        s.side = side;
        s.group = group;
        s.state = state;
        s.delayText = delay;
        return s;
    }

    // The speakers as the screen fills them from channel definitions.
    CarPlanView::Speaker speakerFor (const ChannelDef& def, int state = CarPlanView::None, const char* delay = "")
    {
        auto s = speaker (def.id, def.driverType, def.side, def.group, state, delay);
        // Must come after speaker(), which has just set the label to the id.
        s.label = CarPlanView::speakerLabel (def);
        return s;
    }

    // Pixels of a strong light blue: the rings and the path of the speaker being measured. The
    // windscreen's tint is far fainter.
    int pulseBluePixels (const juce::Image& image)
    {
        int n = 0;
        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = 0; x < image.getWidth(); ++x)
            {
                const auto c = image.getPixelAt (x, y);
                // The four conditions must hold together: (60, 140, 220) counts, since 220 is
                // above 120 and above 140, 140 is above 60, and 60 is below 110. A grey fails
                // because its blue does not exceed its green, and a pale blue such as (150, 180,
                // 220) fails because its red is not below half its blue.
                n += c.getBlue() > 120 && c.getBlue() > c.getGreen() && c.getGreen() > c.getRed() && c.getRed() < c.getBlue() / 2 ? 1 : 0;
            }
        return n;
    }
}

//==================================================================================================
// Zones, labels and positions

TEST (CarPlanView, ZoneAndLabelOfEachKindOfChannel)
{
    const ChannelCatalogue catalogue { juce::File() };  // the default channels, kept nowhere
    // The lambda returns the definition by value, so each case below holds its own copy.
    const auto builtIn = [&catalogue] (const char* id) { return testsupport::deref (catalogue.findById (id)); };

    struct Case
    {
        ChannelDef def;
        CarPlanView::Zone zone;
        const char* label;
    };

    // Several rows settle which rule wins when a group name fits two zones: "Rear Sub" is Sub and
    // its label gets no rear prefix, while "Centre Rear" is Rear and reads RC. A type 4 driver is
    // Sub even in "Front Left".
    const Case cases[] = {
        { builtIn ("fl_tw"), CarPlanView::Front, "TW L" },
        { builtIn ("fr_wf"), CarPlanView::Front, "WF R" },
        { builtIn ("fl_mw"), CarPlanView::Front, "MW L" },
        { builtIn ("ce_tw"), CarPlanView::Centre, "TW C" },
        { builtIn ("ce_wf"), CarPlanView::Centre, "WF C" },
        { builtIn ("rl_tw"), CarPlanView::Rear, "TW RL" },
        { builtIn ("rr_mr"), CarPlanView::Rear, "MR RR" },
        { builtIn ("sub_l"), CarPlanView::Sub, "SUB L" },
        { builtIn ("sub_c"), CarPlanView::Sub, "SUB" },  // a centre subwoofer needs no side
        { builtIn ("sub_r"), CarPlanView::Sub, "SUB R" },
        { channel ("Sub Woofer L", "Subwoofer", 3, 0), CarPlanView::Sub, "WF L" },  // the group decides the zone
        { channel ("Bass", "Front Left", 4, 0), CarPlanView::Sub, "SUB L" },       // so does a subwoofer driver
        { channel ("Boot", "Rear Sub", 3, 1), CarPlanView::Sub, "WF R" },
        { channel ("Fill", "Centre Rear", 0, 2), CarPlanView::Rear, "TW RC" },
        { channel ("Dash", "CTR", 1, 3), CarPlanView::Centre, "MR C" },              // a centre speaker is C whatever its side
        { channel ("Dash", "centre", 2, 0), CarPlanView::Centre, "MW C" },
        { channel ("Kick", "SUBWOOFER", 2, 3), CarPlanView::Sub, "MW" },              // case does not matter
        { channel ("door mid", "Front Left", 5, 0), CarPlanView::Front, "DOO L" },   // other drivers: their name
        { channel ("pillar", "Rear Right", 5, 1), CarPlanView::Rear, "PIL RR" },
        { channel ("ab", "Doors", 7, 3), CarPlanView::Front, "AB" },
        { channel ("Rear fill", "Rear", 0, 3), CarPlanView::Rear, "TW" },            // no side, no prefix
    };

    // Zone and label are checked from the same definition, but zoneOf sees just the driver type
    // and the group: the side can change a label, not a zone.
    for (const auto& c : cases)
    {
        SCOPED_TRACE ((c.def.name + " / " + c.def.group).toStdString());
        EXPECT_EQ (CarPlanView::zoneOf (c.def.driverType, c.def.group), c.zone);
        EXPECT_EQ (CarPlanView::speakerLabel (c.def), juce::String (c.label));
    }
}

TEST (CarPlanView, EachKindOfSpeakerHasItsMountingPosition)
{
    struct Case
    {
        const char* group;
        int driverType, side;
        float x, y;
    };

    // The side sets the sign of x, 0 to the left and 1 to the right, while 2 and 3 give x = 0. The
    // height follows the zone as well as the driver: a woofer with no side lies at 0.06 in "Front"
    // but at 0.40 in "Center (Dash)".
    const Case cases[] = {
        { "Front Left", 0, 0, -0.66f, 0.47f },
        { "Front Right", 1, 1, 0.56f, 0.38f },
        { "Front Left", 2, 0, -0.90f, 0.18f },
        { "Front Right", 3, 1, 0.90f, 0.06f },
        { "Front Left", 5, 0, -0.75f, 0.24f },
        { "Front", 0, 3, 0.0f, 0.47f },  // no side: on the centre line
        { "Front", 3, 2, 0.0f, 0.06f },
        { "Center (Dash)", 0, 2, 0.0f, 0.47f },
        { "Center (Dash)", 3, 0, 0.0f, 0.40f },  // a centre speaker sits in the middle whatever its side
        { "Rear Left", 0, 0, -0.78f, -0.30f },
        { "Rear Right", 1, 1, 0.84f, -0.38f },
        { "Rear Left", 3, 0, -0.88f, -0.47f },
        { "Subwoofer", 4, 0, -0.32f, -0.86f },
        { "Subwoofer", 4, 2, 0.0f, -0.86f },
        { "Subwoofer", 3, 1, 0.32f, -0.86f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.group) + " type " + juce::String (c.driverType) + " side " + juce::String (c.side));
        // Laid out alone, so no other speaker can push it off its mounting position.
        const auto p = CarPlanView::layoutSpeakers ({ speaker ("a", c.driverType, c.side, c.group) });
        // Asserted rather than expected, since p[0] is read next.
        ASSERT_EQ (p.size(), 1u);
        EXPECT_FLOAT_EQ (p[0].x, c.x);
        EXPECT_FLOAT_EQ (p[0].y, c.y);
    }
}

TEST (CarPlanView, SpeakersOfOneKindStackDownwardsUpToEightSteps)
{
    // Ten equal speakers all want (-0.66, 0.47), so each has to step past the ones placed before
    // it, 0.08 at a time.
    std::vector<CarPlanView::Speaker> list;
    for (int i = 0; i < 10; ++i)
        list.push_back (speaker ("tw" + juce::String (i), 0, 0, "Front Left"));

    const auto p = CarPlanView::layoutSpeakers (list);
    ASSERT_EQ (p.size(), 10u);

    // Nine places: the mounting position and eight steps below it. The ninth speaker (i = 8) ends
    // at 0.47 - 8 x 0.08 = -0.17; a further step would have put the tenth at -0.25.
    for (size_t i = 0; i < 9; ++i)
    {
        EXPECT_FLOAT_EQ (p[i].x, -0.66f) << i;
        EXPECT_NEAR (p[i].y, 0.47f - 0.08f * static_cast<float> (i), 1e-5f) << i;
    }

    // The eighth step is the last: the tenth speaker is put where the ninth is.
    EXPECT_EQ (p[9], p[8]);

    // A speaker that is not too close to any stays where it belongs, and one of another side
    // does not push.
    const auto mixed = CarPlanView::layoutSpeakers ({ speaker ("tw", 0, 0, "Front Left"), speaker ("mr", 1, 0, "Front Left"),
                                                      speaker ("tw_r", 0, 1, "Front Right"), speaker ("tw2", 0, 0, "Front Left") });
    EXPECT_FLOAT_EQ (mixed[1].y, 0.38f);   // 0.13 from the tweeter
    // At x = +0.66 it lies 1.32 from the left tweeter at the same height, so it has no reason to
    // move.
    EXPECT_FLOAT_EQ (mixed[2].y, 0.47f);
    // The second left tweeter moves below the first (0.39), which lies 0.10 from the midrange
    // (-0.56, 0.38): far enough.
    EXPECT_NEAR (mixed[3].y, 0.39f, 1e-5f);

    // Checked against every speaker placed, not only the last one.
    const auto blocked = CarPlanView::layoutSpeakers ({ speaker ("w", 3, 0, "Front Left"), speaker ("x", 2, 0, "Front Left"),
                                                        speaker ("y", 2, 0, "Front Left") });
    // w (-0.90, 0.06), x (-0.90, 0.18); y starts on x, its first step (0.10) is 0.04 from w, the
    // second (0.02) too, the third (-0.06) is clear.
    EXPECT_NEAR (blocked[2].y, -0.06f, 1e-5f);
}

//==================================================================================================
// Geometry

TEST (CarPlanView, TheCarFitsTheViewAndStaysAtLeastFortyPixelsWide)
{
    struct Case
    {
        const char* what;
        int w, h;
        juce::Rectangle<float> car;
    };

    // The height leaves 62 px above the car and 24 below, and the body is 2.3 times as long as it
    // is wide: 546 - 86 = 460 high, so 200 wide. At 300 px wide, 68 px on each side leave 164,
    // which gives 164 x 2.3 = 377.2 high, centred on y = 292. Below a width of 40 the car is held
    // at 40 x 92, even where it then starts left of the view, as at x = -10 in a view 20 px wide.
    const Case cases[] = {
        { "height decides", 436, 546, { 118.0f, 62.0f, 200.0f, 460.0f } },
        { "width decides: 60 px beside the car", 300, 546, { 68.0f, 292.0f - 188.6f, 164.0f, 377.2f } },
        { "narrow: 40 px, overflowing the height", 100, 300, { 30.0f, 169.0f - 46.0f, 40.0f, 92.0f } },
        { "very narrow", 20, 600, { -10.0f, 319.0f - 46.0f, 40.0f, 92.0f } },
        { "no size at all", 0, 0, { -12.0f, 16.0f, 40.0f, 92.0f } },
        { "no room in height", 436, 50, { 218.0f, 62.0f, 0.0f, 0.0f } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto car = CarPlanView::carRect (c.w, c.h);
        // A tolerance, because sizes such as 377.2 have no exact float value.
        EXPECT_NEAR (car.getX(), c.car.getX(), 1e-3f);
        EXPECT_NEAR (car.getY(), c.car.getY(), 1e-3f);
        EXPECT_NEAR (car.getWidth(), c.car.getWidth(), 1e-3f);
        EXPECT_NEAR (car.getHeight(), c.car.getHeight(), 1e-3f);
    }

    // The body spans -1..1 both ways, front up.
    const auto car = CarPlanView::carRect (436, 546);
    // The y axis turns over on the way to pixels: y = 1, the front, is the top edge. Exact
    // comparison works here because the corners and the centre are whole numbers.
    EXPECT_EQ (CarPlanView::toPixel (car, { -1.0f, 1.0f }), car.getTopLeft());
    EXPECT_EQ (CarPlanView::toPixel (car, { 1.0f, -1.0f }), car.getBottomRight());
    EXPECT_EQ (CarPlanView::toPixel (car, { 0.0f, 0.0f }), car.getCentre());
}

TEST (CarPlanView, ASpeakerIsHitWithinFourteenPixelsAndTheEarlierOneWins)
{
    CarPlanView view;
    view.setSize (436, 546);  // car 200 x 460 centred at (218, 292)
    // The two lie about 0.13 apart in car units, too far for the layout to push either, so both
    // stay at their mounting positions and the pixels below can be worked out by hand.
    view.setSpeakers ({ speaker ("fl_tw", 0, 0, "Front Left"), speaker ("fl_mr", 1, 0, "Front Left") });
    const juce::Point<float> tweeter (218.0f - 66.0f, 292.0f - 0.47f * 230.0f);   // (152, 183.9)
    const juce::Point<float> midrange (218.0f - 56.0f, 292.0f - 0.38f * 230.0f);  // (162, 204.6)

    EXPECT_EQ (view.speakerAt (tweeter), 0);
    // The speakers are about 23 px apart, so at the centre of one the other is out of reach,
    // though their 14 px circles overlap in between.
    EXPECT_EQ (view.speakerAt (midrange), 1);
    // 0.02 px to either side of the limit, so that rounding cannot decide the result; a distance
    // of exactly 14 is left open.
    EXPECT_EQ (view.speakerAt (tweeter.translated (-13.98f, 0.0f)), 0);
    EXPECT_EQ (view.speakerAt (tweeter.translated (-14.02f, 0.0f)), -1);
    EXPECT_EQ (view.speakerAt (tweeter.translated (0.0f, -13.98f)), 0);
    // The diagonal pair tells a circle from a square: (10, -10) would lie inside a 28 px square
    // around the speaker but is outside the circle.
    EXPECT_EQ (view.speakerAt (tweeter.translated (9.8f, -9.8f)), 0);     // 13.86 px away
    EXPECT_EQ (view.speakerAt (tweeter.translated (10.0f, -10.0f)), -1);  // 14.14 px away
    EXPECT_EQ (view.speakerAt ({ 218.0f, 292.0f }), -1);  // the middle of the car

    const juce::Point<float> between (157.0f, 194.0f);  // about 11.5 px from both
    EXPECT_EQ (view.speakerAt (between), 0);

    // The point is slightly nearer the tweeter (11.3 px against 11.7). With the midrange now first
    // in the list, index 0 is the farther speaker, which shows that the order decides and not the
    // distance.
    view.setSpeakers ({ speaker ("fl_mr", 1, 0, "Front Left"), speaker ("fl_tw", 0, 0, "Front Left") });
    EXPECT_EQ (view.speakerAt (between), 0);
    EXPECT_EQ (view.getSpeakers()[0].id, "fl_mr");

    view.setSpeakers ({});
    EXPECT_EQ (view.speakerAt (tweeter), -1);
}

TEST (CarPlanView, AClickOnASpeakerAsksForItAndAClickBesideAsksForNothing)
{
    CarPlanView view;
    view.setSize (436, 546);
    view.setSpeakers ({ speaker ("fl_tw", 0, 0, "Front Left"), speaker ("sub_c", 4, 2, "Subwoofer") });
    const juce::Point<float> tweeter (152.0f, 292.0f - 0.47f * 230.0f);
    const juce::Point<float> sub (218.0f, 292.0f + 0.86f * 230.0f);

    // The click is taken on release, without a mouseDown before it. With onSpeakerClicked still
    // empty the release must pass quietly, as calling an empty std::function would throw.
    view.mouseUp (mouseAt (view, tweeter));  // no callback yet: nothing to call
    juce::StringArray clicked;
    view.onSpeakerClicked = [&clicked] (const juce::String& id) { clicked.add (id); };

    // About 7 px from the centre: inside the circle, though not on the speaker's exact point.
    view.mouseUp (mouseAt (view, tweeter.translated (5.0f, 5.0f)));
    view.mouseUp (mouseAt (view, sub, juce::ModifierKeys (juce::ModifierKeys::rightButtonModifier)));  // any button
    view.mouseUp (mouseAt (view, { 218.0f, 292.0f }));
    view.mouseUp (mouseAt (view, { 5.0f, 5.0f }));

    // Comparing the whole list checks three things at once: the ids, their order, and that the two
    // clicks beside the speakers added nothing.
    EXPECT_EQ (clicked, juce::StringArray ("fl_tw", "sub_c"));
}

TEST (CarPlanView, TheHoveredSpeakerFollowsThePointer)
{
    CarPlanView view;
    view.setSize (436, 546);
    view.setSpeakers ({ speaker ("fl_tw", 0, 0, "Front Left"), speaker ("sub_c", 4, 2, "Subwoofer") });
    EXPECT_EQ (view.getHoverIndex(), -1);

    view.mouseMove (mouseAt (view, { 218.0f, 292.0f + 0.86f * 230.0f }));
    EXPECT_EQ (view.getHoverIndex(), 1);

    // The hover is an index into the list. Index 1 no longer exists in a list of one, and keeping
    // it would point past the end.
    view.setSpeakers ({ speaker ("fl_tw", 0, 0, "Front Left") });  // the hovered one is gone
    EXPECT_EQ (view.getHoverIndex(), -1);

    view.mouseMove (mouseAt (view, { 152.0f, 184.0f }));
    EXPECT_EQ (view.getHoverIndex(), 0);
    // Index 0 still exists and holds the same speaker, so refilling the list while the pointer
    // rests there must not drop the hover.
    view.setSpeakers ({ speaker ("fl_tw", 0, 0, "Front Left"), speaker ("x", 1, 1, "Front Right") });
    EXPECT_EQ (view.getHoverIndex(), 0);

    view.mouseExit (mouseAt (view, { 0.0f, 0.0f }));
    EXPECT_EQ (view.getHoverIndex(), -1);
}

TEST (CarPlanView, LabelsSitBesideOrBelowTheSpeaker)
{
    // The pixel point places the box; the car position passed with it just chooses the side.
    const juce::Point<float> p (100.0f, 200.0f);

    // The 110 x 14 box ends 16 px left of the speaker (-26 + 110 = 84) and is centred on its
    // height. It may begin outside the view, since the text is aligned to the edge near the
    // speaker.
    const auto left = CarPlanView::labelPlace (p, { -0.66f, 0.47f });
    EXPECT_EQ (left.box, juce::Rectangle<float> (-26.0f, 193.0f, 110.0f, 14.0f));
    EXPECT_EQ (left.justification, juce::Justification (juce::Justification::centredRight));

    const auto right = CarPlanView::labelPlace (p, { 0.16f, 0.0f });
    EXPECT_EQ (right.box, juce::Rectangle<float> (116.0f, 193.0f, 110.0f, 14.0f));
    EXPECT_EQ (right.justification, juce::Justification (juce::Justification::centredLeft));

    // Both ends of the middle range belong to it: 0.15 still puts the label below, 13 px under the
    // speaker, whereas 0.16 above puts it at the right.
    for (const float x : { -0.15f, 0.0f, 0.15f })
    {
        const auto middle = CarPlanView::labelPlace (p, { x, -0.86f });
        EXPECT_EQ (middle.box, juce::Rectangle<float> (45.0f, 213.0f, 110.0f, 14.0f)) << x;
        EXPECT_EQ (middle.justification, juce::Justification (juce::Justification::centred)) << x;
    }

    // Two spaces part the label from the delay; without a delay none are left behind.
    EXPECT_EQ (CarPlanView::labelText (speaker ("TW L", 0, 0, "Front Left", CarPlanView::Done, "+0.42")), "TW L  +0.42");
    EXPECT_EQ (CarPlanView::labelText (speaker ("TW L", 0, 0, "Front Left")), "TW L");
}

//==================================================================================================
// The measured speaker

// Every channel of the catalogue on the plan at the screen's sizes, down to the smallest window's:
// no two labels of a side touch, and no side label's text covers a circle of its side. Where the
// view is too low for a side's labels they are spread evenly and may only touch.
TEST (CarPlanView, SideLabelsKeepApartAndOffTheCircles)
{
    std::vector<CarPlanView::Speaker> all;
    // A delay on each channel makes the label texts long, the hardest case for keeping them apart.
    for (const auto& def : ChannelCatalogue::defaultChannels())
        all.push_back (speakerFor (def, CarPlanView::Done, "+0.42"));
    ASSERT_GE (all.size(), 10u);

    struct Size { int w, h; bool roomy; };
    for (const auto size : { Size { 440, 420, true }, Size { 330, 300, true }, Size { 330, 110, false } })
    {
        SCOPED_TRACE (juce::String (size.w) + " x " + juce::String (size.h));
        CarPlanView view;
        view.setSize (size.w, size.h);
        view.setSpeakers (all);
        const auto places = view.labelPlaces();
        const auto& positions = view.getPositions();
        ASSERT_EQ (places.size(), positions.size());

        // The measured widths are true only while the view draws its labels in this same font and
        // size.
        const juce::Font font (juce::Font::getDefaultMonospacedFontName(), 11.0f, juce::Font::plain);
        for (size_t i = 0; i < places.size(); ++i)
        {
            // The same limits as in labelPlace: beyond 0.15 from the centre line a label stands
            // beside its speaker. Middle labels lie below theirs and are skipped.
            const float side = positions[i].x < -0.15f ? -1.0f : positions[i].x > 0.15f ? 1.0f : 0.0f;
            if (side == 0.0f)
                continue;

            // The text's own width at the box's aligned edge.
            const float textWidth = font.getStringWidthFloat (CarPlanView::labelText (all[i]));
            const auto box = places[i].box;
            // The box is much wider than most texts, so the circles are tested against the part
            // the text fills: its right end for a left-hand label, its left end for a right-hand
            // one.
            const auto text = side < 0.0f ? box.withTrimmedLeft (box.getWidth() - textWidth) : box.withWidth (textWidth);
            for (size_t j = 0; j < places.size(); ++j)
            {
                // Multiplying by the side folds both halves onto one: for a left-hand label, x =
                // -0.66 gives 0.66 and is compared, while x = 0.66 gives -0.66 and is skipped, as
                // are middle speakers.
                if (j == i || positions[j].x * side <= 0.15f)
                    continue;
                if (size.roomy)
                {
                    // Whole boxes are compared here, one of them trimmed by half a pixel at top
                    // and bottom, so that boxes which merely touch, or overlap by a rounding
                    // error, still pass.
                    EXPECT_FALSE (places[j].box.reduced (0.0f, 0.5f).intersects (box)) << all[i].label << " / " << all[j].label;
                }
                const auto c = view.toPixel (positions[j]);
                // A 22 px square around the speaker's centre, a little stricter than a circle of
                // that width at its corners. This holds in the low view too, where the labels
                // themselves may touch.
                EXPECT_FALSE (text.intersects (juce::Rectangle<float> (22.0f, 22.0f).withCentre (c))) << all[i].label << " on " << all[j].label;
            }
        }
    }
}

TEST (CarPlanView, ThePulseRunsOnlyWhileASpeakerIsMeasured)
{
    CarPlanView view;
    view.setSize (436, 546);
    view.setSpeakers ({ speaker ("fl_tw", 0, 0, "Front Left", CarPlanView::Done, "+0.42"),
                        speaker ("fr_tw", 0, 1, "Front Right") });

    // tick returns whether a pulse is running, and time passed while nothing is measured must not
    // be saved up for the next pulse.
    EXPECT_FALSE (view.tick (0.1));
    EXPECT_EQ (view.getPulseTime(), 0.0);
    // Kept as the reference for the end of the test, where the view has to look like this again.
    const auto idle = viewpictures::render (view);
    EXPECT_EQ (pulseBluePixels (idle.image), 0);

    view.setMeasuring ("fr_tw");
    EXPECT_TRUE (view.tick (0.25));
    EXPECT_TRUE (view.tick (0.25));
    // Exact, as 0.25 and 0.5 have exact binary values.
    EXPECT_DOUBLE_EQ (view.getPulseTime(), 0.5);
    EXPECT_GT (pulseBluePixels (viewpictures::render (view).image), 200);

    view.setMeasuring ("fr_tw");  // the same speaker again: the pulse goes on
    EXPECT_DOUBLE_EQ (view.getPulseTime(), 0.5);
    view.setMeasuring ("fl_tw");  // another: it starts over
    EXPECT_EQ (view.getPulseTime(), 0.0);

    // An empty id ends the measurement: the time returns to zero and tick reports nothing running.
    view.setMeasuring ({});
    EXPECT_FALSE (view.tick (0.25));
    EXPECT_EQ (view.getPulseTime(), 0.0);
    // Pixel for pixel as before, so no ring or path stays behind, and "fl_tw", measured for a
    // moment, is drawn as a finished speaker again.
    EXPECT_TRUE (shelltest::samePixels (viewpictures::render (view).image, idle.image));
}

//==================================================================================================
// On a real screen (run under Xvfb by timealign.WindowedUnitTests)

class CarPlanViewOnDisplay : public viewpictures::OnDisplay {};

TEST_F (CarPlanViewOnDisplay, PictureOfThreeChannels)
{
    ScopedAnimations off (false);
    const ChannelCatalogue catalogue { juce::File() };
    const auto def = [&catalogue] (const char* id) { return testsupport::deref (catalogue.findById (id)); };

    CarPlanView view;
    // Declared after the view because it holds a reference to it: locals are destroyed in reverse
    // order, so the window goes before its child.
    viewpictures::OnScreen screen (view, 440, 420);
    // One speaker for each look: done, reversed and without a result. The last is also the one
    // measured, so the picture shows the pulse as well.
    view.setSpeakers ({ speakerFor (def ("fl_tw"), CarPlanView::Done, "+0.42"),
                        speakerFor (def ("fr_wf"), CarPlanView::Reversed, "+0.00"),
                        speakerFor (def ("sub_c")) });
    view.setMeasuring ("sub_c");
    view.tick (0.4);
    // The pointer is placed through the view's own positions and scale, so the test does not
    // depend on how large the car comes out at 440 x 420.
    view.mouseMove (mouseAt (view, view.toPixel (view.getPositions()[0])));
    ASSERT_EQ (view.getHoverIndex(), 0);

    const auto r = viewpictures::render (view);
    EXPECT_TRUE (viewpictures::savePicture (r.image, "CarPlanView"));

    const auto car = view.carRect();
    const auto mic = view.toPixel (CarPlanView::microphonePosition);
    EXPECT_TRUE (viewpictures::drewText (r, CarPlanView::titleText(), { 16.0f, 8.0f, 140.0f, 22.0f }));
    // This area runs from 112 to 428 and overlaps the title's, which ends at 156. That does no
    // harm, since drewText looks for the text as a run of consecutive glyphs.
    EXPECT_TRUE (viewpictures::drewText (r, CarPlanView::subtitleText(), { 112.0f, 8.0f, 440.0f - 124.0f, 22.0f }));
    EXPECT_TRUE (viewpictures::drewText (r, CarPlanView::frontText(), { car.getCentreX() - 20.0f, car.getY() - 18.0f, 40.0f, 16.0f }));
    // A 14 px high strip centred 22 px below the microphone.
    EXPECT_TRUE (viewpictures::drewText (r, CarPlanView::microphoneText(), { mic.x - 55.0f, mic.y + 15.0f, 110.0f, 14.0f }));

    // The labels, with their delays where there is one.
    const auto labelBox = [&view] (size_t i) { return view.labelPlaces()[i].box; };
    // The label reads "TW L  +0.42" on screen; textIn leaves blanks out.
    EXPECT_EQ (r.textIn (labelBox (0)), "TWL+0.42");
    EXPECT_EQ (r.textIn (labelBox (1)), "WFR+0.00");
    EXPECT_EQ (r.textIn (labelBox (2)), "SUB");
    // colourIn gives transparent for text in two colours, so this also shows that the label is
    // drawn in one colour, and that being measured does not change it.
    EXPECT_EQ (r.colourIn (labelBox (2)), juce::Colour (0xff5e6b7b));  // no result yet
}
