/*
 * Tests four bar components for layout, hit testing, state colours, callbacks and visible drawing
 * without opening a window. A test sets a size and state, reads back the computed layout or look,
 * and passes hand-made mouse events straight to the handlers. Drawing is checked by rendering into
 * an image and counting pixels that differ from a background colour, because exact glyph shapes
 * depend on the fonts; text widths are measured at run time for the same reason. The status bar
 * tests feed sample blocks to an AudioEngine and call timerCallback themselves, and a fake audio
 * device supplies the names for the device line.
 */
#include "core/Utf8.h"
#include "shell/FlowBar.h"
#include "shell/Motion.h"
#include "shell/NavigationTable.h"
#include "shell/StageRail.h"
#include "shell/StatusBar.h"
#include "shell/TopBar.h"
#include "tests/shell/ShellTestSupport.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>

namespace
{
    // Builds a single undragged click without modifier keys, in c's own coordinates. The press
    // position equals the current one and c is both event component and originator, so a handler
    // needs no conversion. The same event also serves for moves and exits.
    juce::MouseEvent mouseAt (juce::Component& c, int x, int y)
    {
        const juce::Point<float> pos (static_cast<float> (x), static_cast<float> (y));
        const auto now = juce::Time::getCurrentTime();

        return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), pos, juce::ModifierKeys(),
                                 juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
                                 juce::MouseInputSource::defaultRotation, juce::MouseInputSource::defaultTiltX,
                                 juce::MouseInputSource::defaultTiltY, &c, &c, now, pos, now, 1, false);
    }

    juce::Point<int> centreOf (const juce::Rectangle<int>& r) { return r.getCentre(); }

    // Gives the unrounded width. The callers add padding and then round or truncate as the tested
    // layout does, and that choice can shift an expected edge by a pixel.
    float width (const juce::String& text, float height, int style = juce::Font::plain)
    {
        return juce::Font (height, style).getStringWidthFloat (text);
    }

    // The image starts fully transparent, so whatever the component leaves unpainted compares
    // equal to transparentBlack. Set the component's size first, since the image takes its
    // dimensions from it.
    juce::Image render (juce::Component& c)
    {
        juce::Image image (juce::Image::ARGB, c.getWidth(), c.getHeight(), true);
        juce::Graphics g (image);
        c.paintEntireComponent (g, false);
        return image;
    }

    int pixelsDifferentFrom (const juce::Image& image, juce::Colour background, juce::Rectangle<int> area)
    {
        int n = 0;
        // Clipping keeps coordinates outside the image from being read and counted as differing
        // pixels.
        area = area.getIntersection (image.getBounds());

        for (int y = area.getY(); y < area.getBottom(); ++y)
            for (int x = area.getX(); x < area.getRight(); ++x)
                n += image.getPixelAt (x, y) != background ? 1 : 0;

        return n;
    }
}

//==================================================================================================
// Top bar

TEST (TopBar, NoStageMeansNoItemsAndNothingDrawn)
{
    TopBar bar;
    bar.setSize (1364, 64);

    EXPECT_TRUE (bar.layoutItems().empty());
    EXPECT_TRUE (bar.layoutBadges().empty());
    // With a stage set, x 1324 and y 30 would fall on the help button, which spans x 1310 to 1341
    // and y 16 to 47. Without one, the same point must find nothing.
    EXPECT_EQ (bar.itemIndexAt ({ 1364 - 40, 30 }), -1);
    EXPECT_EQ (pixelsDifferentFrom (render (bar), juce::Colours::transparentBlack, bar.getLocalBounds()), 0);

    bool called = false;
    bar.onInfoClicked = [&] { called = true; };
    bar.mouseDown (mouseAt (bar, 1364 - 40, 30));
    EXPECT_FALSE (called);
}

TEST (TopBar, SingleScreenGroupShowsGroupTabsAndButtonsOnly)
{
    TopBar bar;
    bar.setSize (1364, 64);
    bar.setLocation (0, 0, 0);

    const auto& stage = navigationTable()[0];
    const auto items = bar.layoutItems();
    // One item for each group, plus the help and assistant buttons. This stage's first group adds
    // no screen tabs, so none are counted.
    ASSERT_EQ (items.size(), stage.groups.size() + 2);

    // "장치 · 마이크" is narrower than 150 px, so the tabs start at the fixed column.
    ASSERT_LT (width (stage.groups[0].label, 21.0f, juce::Font::bold), 150.0f);
    // The heading column has a minimum width of 150 px and the tabs start 47 px beyond it: 150 +
    // 47 = 197.
    EXPECT_EQ (items[0].x, 197);

    for (size_t i = 0; i < stage.groups.size(); ++i)
    {
        SCOPED_TRACE (i);
        const auto& it = items[i];
        EXPECT_EQ (it.kind, TopBar::groupTab);
        EXPECT_EQ (it.index, static_cast<int> (i));
        EXPECT_EQ (it.y, 19);
        EXPECT_EQ (it.h, 26);
        EXPECT_EQ (it.w, juce::roundToInt (width (stage.groups[i].label, 13.0f) + 24.0f));
        EXPECT_GT (it.w, 40); // Hangul measured with real glyphs, not zero-width boxes

        if (i > 0)
        {
            // Each tab starts 2 px after the previous one ends. Using the stored integer x and w
            // keeps rounding of the text widths out of this check.
            EXPECT_EQ (it.x, items[i - 1].x + items[i - 1].w + 2);
        }
    }

    // The two buttons sit at the end of the list, help before assistant, although the assistant
    // button lies to the left of help on screen.
    const auto& help = items[items.size() - 2];
    EXPECT_EQ (help.kind, TopBar::helpButton);
    EXPECT_EQ (help.bounds(), juce::Rectangle<int> (1364 - 54, 16, 32, 32));

    const auto& assistant = items.back();
    // The text width is truncated here, while tab widths are rounded. The button's right edge is
    // 1364 - 64 = 1300, 10 px left of the help button at 1310, so a longer text grows it to the
    // left.
    const int e = static_cast<int> (width (TopBar::assistantText(), 13.0f, juce::Font::bold)) + 28;
    EXPECT_EQ (assistant.kind, TopBar::assistantButton);
    EXPECT_EQ (assistant.bounds(), juce::Rectangle<int> (1364 - e - 64, 16, e, 32));
}

TEST (TopBar, MultiScreenGroupAddsScreenTabsAfterTheGroupTabs)
{
    TopBar bar;
    bar.setSize (1364, 64);
    bar.setLocation (1, 0, 1); // "레벨 매칭", showing "lr_level"

    const auto items = bar.layoutItems();
    ASSERT_EQ (items.size(), 6u);

    // List order is group tabs, screen tabs, help, assistant. Other tests address items by these
    // positions, so changing the order shifts the indices they pass to itemLook and compare with
    // hoverIndex.
    const int kinds[] = { TopBar::groupTab, TopBar::groupTab, TopBar::screenTab, TopBar::screenTab,
                          TopBar::helpButton, TopBar::assistantButton };
    // The index restarts at 0 for the screen tabs, so it means something only together with the
    // kind. It is compared for the four tabs, not for the two buttons.
    const int indices[] = { 0, 1, 0, 1 };

    for (size_t i = 0; i < items.size(); ++i)
        EXPECT_EQ (items[i].kind, kinds[i]) << i;

    for (size_t i = 0; i < 4; ++i)
        EXPECT_EQ (items[i].index, indices[i]) << i;

    // 17 px after the last group tab's trailing 2 px gap; screen tabs are 20 px wider than their text.
    EXPECT_EQ (items[2].x, items[1].x + items[1].w + 2 + 17);
    EXPECT_EQ (items[2].w, juce::roundToInt (width (u8 ("채널별"), 13.0f) + 20.0f));
    EXPECT_EQ (items[3].x, items[2].x + items[2].w + 2);
    EXPECT_EQ (items[3].w, juce::roundToInt (width (u8 ("좌우 비교"), 13.0f) + 20.0f));
    EXPECT_EQ (items[3].y, 19);
    EXPECT_EQ (items[3].h, 26);

    // A stage-wide location without a group shows the first group's screens.
    bar.setLocation (1, -1, -1);
    EXPECT_EQ (bar.layoutItems().size(), 6u);
}

TEST (TopBar, GroupTabsStartRightOfTheHeading)
{
    // Headings narrower than 150 px start the tabs at 197; a wider one pushes them right by the
    // difference. Every group of the table, each shown as the current group.
    TopBar bar;
    bar.setSize (1364, 64);
    const auto& table = navigationTable();

    for (size_t s = 0; s < table.size(); ++s)
        for (size_t g = 0; g < table[s].groups.size(); ++g)
        {
            bar.setLocation (static_cast<int> (s), static_cast<int> (g), 0);
            const float heading = width (table[s].groups[g].label, 21.0f, juce::Font::bold);
            // The first item in the list is the first group tab, so its x is where the tabs begin.
            // A heading 180 px wide would give 180 + 47 = 227.
            const int x = bar.layoutItems().front().x;

            EXPECT_EQ (x, juce::roundToInt (juce::jmax (heading, 150.0f) + 47.0f)) << table[s].groups[g].label;
            EXPECT_GE (x, 197);
            // Guards the comparison above: a font without Hangul glyphs could measure close to
            // zero, and the 150 px minimum would then hide it.
            EXPECT_GT (heading, 20.0f);
        }
}

TEST (TopBar, HitTestingUsesHalfOpenBounds)
{
    TopBar bar;
    bar.setSize (1364, 64);
    bar.setLocation (1, 0, 0);
    const auto items = bar.layoutItems();
    const auto& first = items[0];

    EXPECT_EQ (bar.itemIndexAt ({ first.x, first.y }), 0);
    // The last pixel inside is x + w - 1 and y + h - 1. Half-open bounds keep neighbouring areas
    // from claiming the same pixel.
    EXPECT_EQ (bar.itemIndexAt ({ first.x + first.w - 1, first.y + first.h - 1 }), 0);
    EXPECT_EQ (bar.itemIndexAt ({ first.x + first.w, first.y }), -1);      // the 2 px gap
    EXPECT_EQ (bar.itemIndexAt ({ first.x + first.w + 2, first.y }), 1);   // next tab's left edge
    EXPECT_EQ (bar.itemIndexAt ({ first.x, first.y + first.h }), -1);      // bottom edge
    EXPECT_EQ (bar.itemIndexAt ({ first.x, first.y - 1 }), -1);
    EXPECT_EQ (bar.itemIndexAt ({ 30, 30 }), -1);                          // the heading

    // Hit testing returns the position in layoutItems, not the item's own index field, so even the
    // two buttons map to their place in the list.
    for (size_t i = 0; i < items.size(); ++i)
        EXPECT_EQ (bar.itemIndexAt (centreOf (items[i].bounds())), static_cast<int> (i));
}

TEST (TopBar, ClicksReachTheRightCallback)
{
    TopBar bar;
    bar.setSize (1364, 64);
    bar.setLocation (3, 0, 0); // "RTA": three groups, three screens

    // Nothing set: clicks are ignored.
    for (const auto& it : bar.layoutItems())
        bar.mouseDown (mouseAt (bar, it.x + 1, it.y + 1));

    // One list collects the calls of all four callbacks, so the final comparison checks order,
    // arguments and the absence of extra calls together.
    juce::StringArray calls;
    bar.onGroupSelected = [&] (int g) { calls.add ("group " + juce::String (g)); };
    bar.onScreenSelected = [&] (int i) { calls.add ("screen " + juce::String (i)); };
    bar.onAssistantClicked = [&] { calls.add ("assistant"); };
    bar.onInfoClicked = [&] { calls.add ("info"); };

    // Clicks follow list order, which is why the help button's "info" comes before "assistant" in
    // the expected string.
    for (const auto& it : bar.layoutItems())
    {
        const auto c = centreOf (it.bounds());
        bar.mouseDown (mouseAt (bar, c.x, c.y));
    }

    // Neither of these points lies on an item: the first is above the tabs, the second right of
    // and below the help button. They must add nothing to the list.
    bar.mouseDown (mouseAt (bar, 5, 5));
    bar.mouseDown (mouseAt (bar, 1363, 63));

    EXPECT_EQ (calls.joinIntoString (","), "group 0,group 1,group 2,screen 0,screen 1,screen 2,info,assistant");
}

TEST (TopBar, HoverHighlightsAndLeavingClearsIt)
{
    TopBar bar;
    bar.setSize (1364, 64);
    bar.setLocation (1, 0, 0);
    const auto items = bar.layoutItems();

    const auto over = centreOf (items[1].bounds()); // group tab 1, not selected
    bar.mouseMove (mouseAt (bar, over.x, over.y));
    EXPECT_EQ (bar.hoverIndex, 1);
    EXPECT_EQ (bar.getMouseCursor(), juce::MouseCursor (juce::MouseCursor::PointingHandCursor));
    // Hovering an unselected tab changes its fill alone, to a colour with alpha 0x0d, about 5
    // percent. Text colour and weight stay as they are.
    EXPECT_EQ (bar.itemLook (1).fill, juce::Colour (0x0decf1f6u));
    EXPECT_EQ (bar.itemLook (1).text, juce::Colour (0xff93a0b0u));
    EXPECT_FALSE (bar.itemLook (1).bold);

    // A move onto empty space has to reset both the hover index and the cursor, since the mouse is
    // still inside the bar and no exit event would do it.
    bar.mouseMove (mouseAt (bar, 30, 60));
    EXPECT_EQ (bar.hoverIndex, -1);
    EXPECT_EQ (bar.getMouseCursor(), juce::MouseCursor (juce::MouseCursor::NormalCursor));
    EXPECT_TRUE (bar.itemLook (1).fill.isTransparent());

    bar.mouseMove (mouseAt (bar, over.x, over.y));
    bar.mouseExit (mouseAt (bar, -1, -1));
    EXPECT_EQ (bar.hoverIndex, -1);
}

TEST (TopBar, SelectedTabsAndHelpButtonLooks)
{
    TopBar bar;
    bar.setSize (1364, 64);
    bar.setLocation (1, 0, 1);

    // listIndex is the position in layoutItems. At stage 1, group 0, screen 1 that gives group
    // tabs at 0 and 1, screen tabs at 2 and 3, and help at 4.
    struct Case { int listIndex; juce::uint32 fill, text; bool bold; };
    const Case cases[] = {
        { 0, 0xff1c2530, 0xffecf1f6, true },  // selected group tab
        { 1, 0x00000000, 0xff93a0b0, false }, // other group tab
        { 2, 0x00000000, 0xff93a0b0, false }, // other screen tab
        { 3, 0x294fd1ff, 0xff4fd1ff, true },  // selected screen tab
        { 4, 0xff0e131a, 0xff93a0b0, true },  // help button, panel hidden
    };

    for (const auto& c : cases)
    {
        const auto look = bar.itemLook (c.listIndex);
        EXPECT_EQ (look.fill.getARGB(), c.fill) << c.listIndex;
        EXPECT_EQ (look.text.getARGB(), c.text) << c.listIndex;
        EXPECT_EQ (look.bold, c.bold) << c.listIndex;
    }

    // Setting the public field directly gives the hover look without a mouse event.
    bar.hoverIndex = 4;
    EXPECT_EQ (bar.itemLook (4).fill.getARGB(), 0xff1c2530u);

    // hoverIndex is still 4, so this also shows that the active look takes precedence over the
    // hover look.
    bar.infoActive = true;
    EXPECT_EQ (bar.itemLook (4).fill.getARGB(), 0xff1592c8u);
    EXPECT_EQ (bar.itemLook (4).text.getARGB(), 0xffecf1f6u);

    // Item 5 is the assistant button, last in the list.
    bar.hoverIndex = 5;
    EXPECT_EQ (bar.itemLook (5).fill.getARGB(), 0x528c6bffu);
}

TEST (TopBar, BadgesLineUpLeftOfTheAssistantButton)
{
    TopBar bar;
    bar.setSize (1364, 64);
    bar.setLocation (0, 0, 0);
    // Badges are placed from the assistant button's left edge, so the expected values start from
    // its measured x rather than from a fixed number.
    const int assistantX = bar.layoutItems().back().x;
    // Truncates the measured text width and then adds 34 px, so a width of 100.9 gives 134.
    const auto badgeWidth = [] (const juce::String& t) { return static_cast<int> (width (t, 12.5f)) + 34; };

    auto badges = bar.layoutBadges();
    ASSERT_EQ (badges.size(), 1u);
    // The chip names the frequency-correction file, optional, so its absence is no warning.
    EXPECT_EQ (badges[0].text, u8 ("주파수 보정 파일 없음"));
    EXPECT_EQ (badges[0].dot.getARGB(), 0xff5e6b7bu);
    const int c0 = badgeWidth (badges[0].text);
    // The right edge is 10 px left of the assistant button. Top 18 and height 28 centre the chip
    // at y 32, the same as the buttons with top 16 and height 32.
    EXPECT_EQ (badges[0].bounds, juce::Rectangle<int> (assistantX - 10 - c0, 18, c0, 28));

    bar.setMicBadge (true, "mic.cal");
    bar.setAutoBadge ("AUTO 3/19");
    EXPECT_TRUE (bar.micLoaded);
    EXPECT_EQ (bar.micName, "mic.cal");
    EXPECT_EQ (bar.autoBadge, "AUTO 3/19");

    badges = bar.layoutBadges();
    ASSERT_EQ (badges.size(), 2u);
    // Badges are listed from right to left. The auto badge, when there is one, takes the slot next
    // to the assistant button and moves the microphone chip 8 px beyond its left edge.
    EXPECT_EQ (badges[0].text, "AUTO 3/19");
    EXPECT_EQ (badges[0].dot.getARGB(), 0xff4fd1ffu);
    EXPECT_EQ (badges[0].bounds.getRight(), assistantX - 10);
    EXPECT_EQ (badges[0].bounds.getWidth(), badgeWidth ("AUTO 3/19"));
    EXPECT_EQ (badges[1].text, u8 ("주파수 보정 적용: mic.cal"));
    EXPECT_EQ (badges[1].dot.getARGB(), 0xff3ddc97u);
    EXPECT_EQ (badges[1].bounds.getRight(), badges[0].bounds.getX() - 8);
    EXPECT_EQ (badges[1].bounds.getWidth(), badgeWidth (badges[1].text));

    // An empty text removes the auto badge altogether instead of leaving an empty chip.
    bar.setAutoBadge ({});
    EXPECT_EQ (bar.layoutBadges().size(), 1u);
}

TEST (TopBar, PaintsHeadingTabsAndBadges)
{
    TopBar bar;
    bar.setSize (1364, 64);
    bar.setLocation (1, 0, 1);
    const auto image = render (bar);
    const auto clear = juce::Colours::transparentBlack;

    // The counts are low minimums, since antialiasing and font choice change the exact number.
    // They show that something was drawn in each area, not that the text is correct.
    EXPECT_GT (pixelsDifferentFrom (image, clear, { 22, 12, 120, 14 }), 20);  // stage title
    EXPECT_GT (pixelsDifferentFrom (image, clear, { 22, 26, 120, 28 }), 50);  // group heading
    EXPECT_GT (pixelsDifferentFrom (image, clear, bar.layoutBadges()[0].bounds), 100);
}

//==================================================================================================
// Stage rail

TEST (StageRail, ItemsFromTopAndBottom)
{
    StageRail rail;
    rail.setSize (76, 700);
    const auto items = rail.layoutItems();

    // List order differs from stage number at the end: index 6 is stage 7, index 7 is stage 6 and
    // index 8 is AUTO. Hit tests and hoverIndex use the list index, while onStageSelected receives
    // the stage.
    const int stages[] = { 0, 1, 2, 3, 4, 5, 7, 6, StageRail::autoItem };
    // Items are 52 px high with a 4 px gap, so the first six step down by 56 from 70. The last
    // three are stacked up from the bottom: 700 - 66 = 634, then 578 and 522, so they move with
    // the rail's height.
    const int ys[] = { 70, 126, 182, 238, 294, 350, 634, 578, 522 };
    ASSERT_EQ (items.size(), 9u);

    for (size_t i = 0; i < items.size(); ++i)
    {
        EXPECT_EQ (items[i].stage, stages[i]) << i;
        EXPECT_EQ (items[i].bounds, juce::Rectangle<int> (8, ys[i], 60, 52)) << i;
    }

    rail.setSize (75, 700); // odd width: integer division
    // The 60 px item is centred by (75 - 60) / 2 = 7, where the 76 px rail gives 8.
    EXPECT_EQ (rail.layoutItems()[0].bounds.getX(), 7);
}

TEST (StageRail, HitTestClicksAndHover)
{
    StageRail rail;
    rail.setSize (76, 700);

    EXPECT_EQ (rail.itemIndexAt ({ 8, 70 }), 0);
    // The first item covers x 8 to 67 and y 70 to 121, so this is its last pixel; the next line's
    // x 68 is already outside.
    EXPECT_EQ (rail.itemIndexAt ({ 67, 121 }), 0);
    EXPECT_EQ (rail.itemIndexAt ({ 68, 70 }), -1);
    EXPECT_EQ (rail.itemIndexAt ({ 7, 70 }), -1);
    EXPECT_EQ (rail.itemIndexAt ({ 30, 122 }), -1); // gap
    EXPECT_EQ (rail.itemIndexAt ({ 30, 30 }), -1);  // logo
    EXPECT_EQ (rail.itemIndexAt ({ 30, 650 }), 6);  // help

    juce::StringArray calls;
    rail.onStageSelected = [&] (int s) { calls.add ("stage " + juce::String (s)); };
    rail.onAutoClicked = [&] { calls.add ("auto"); };

    // The first five heights land on items. 30 is above the first item and 450 falls between stage
    // 5, which ends at 402, and AUTO, which starts at 522, so seven clicks give five calls.
    for (const int y : { 100, 360, 650, 600, 540, 30, 450 })
        rail.mouseDown (mouseAt (rail, 38, y));

    EXPECT_EQ (calls.joinIntoString (","), "stage 0,stage 5,stage 7,stage 6,auto");

    rail.mouseMove (mouseAt (rail, 38, 200));
    EXPECT_EQ (rail.hoverIndex, 2);
    rail.mouseMove (mouseAt (rail, 38, 470));
    EXPECT_EQ (rail.hoverIndex, -1);
    rail.mouseMove (mouseAt (rail, 38, 540));
    EXPECT_EQ (rail.hoverIndex, 8);
    rail.mouseExit (mouseAt (rail, 100, 540));
    EXPECT_EQ (rail.hoverIndex, -1);

    // Checked with nothing hovered: the rail keeps the pointing hand here, while the top bar goes
    // back to the normal cursor when no item is under the mouse.
    EXPECT_EQ (rail.getMouseCursor(), juce::MouseCursor (juce::MouseCursor::PointingHandCursor));
}

TEST (StageRail, ItemColoursForCurrentDoneAndHover)
{
    StageRail rail;
    rail.setSize (76, 700);
    rail.setStage (2);
    // One flag for each of stages 0 to 5. Stage 2 is both done and current, so the colour check
    // can show which state wins.
    rail.setCompleted ({ false, true, true, false, false, false });
    EXPECT_EQ (rail.currentStage, 2);

    // Brighter by 0.4: each channel becomes 255 - (255 - v) / 1.4.
    const auto brightened = [] (juce::uint32 argb)
    {
        const juce::Colour c (argb);
        // For example, 0x5e is 94, and 255 - 161 / 1.4 = 140. The results stay as doubles, and the
        // tolerance of 1 in expectNear absorbs the rounding to whole channel values.
        const auto up = [] (juce::uint8 v) { return 255.0 - (255.0 - v) / 1.4; };
        return std::array<double, 3> { up (c.getRed()), up (c.getGreen()), up (c.getBlue()) };
    };
    const auto expectNear = [] (juce::Colour c, std::array<double, 3> rgb)
    {
        EXPECT_NEAR (c.getRed(), rgb[0], 1.0);
        EXPECT_NEAR (c.getGreen(), rgb[1], 1.0);
        EXPECT_NEAR (c.getBlue(), rgb[2], 1.0);
    };

    EXPECT_EQ (rail.itemColour (2).getARGB(), 0xff4fd1ffu); // current, done or not
    EXPECT_EQ (rail.itemColour (1).getARGB(), 0xff93a0b0u); // done
    EXPECT_EQ (rail.itemColour (0).getARGB(), 0xff5e6b7bu);
    // itemColour takes the list index, so AUTO is 8 here, whereas isDone below takes a stage
    // number or autoItem.
    EXPECT_EQ (rail.itemColour (8).getARGB(), 0xff5e6b7bu); // AUTO

    rail.hoverIndex = 0;
    expectNear (rail.itemColour (0), brightened (0xff5e6b7b));
    rail.hoverIndex = 1;
    expectNear (rail.itemColour (1), brightened (0xff93a0b0));
    rail.hoverIndex = 2;
    // Hover does not brighten the current stage; it already has the highlight colour.
    EXPECT_EQ (rail.itemColour (2).getARGB(), 0xff4fd1ffu);

    EXPECT_TRUE (rail.isDone (1));
    EXPECT_FALSE (rail.isDone (0));
    // Stage 7 and AUTO have no flag in the completion list and count as not done.
    EXPECT_FALSE (rail.isDone (7));
    EXPECT_FALSE (rail.isDone (StageRail::autoItem));
}

TEST (StageRail, EveryIconDrawsInsideItsBox)
{
    // Runs one past index 8 so that the fallback for unknown indices is drawn as well.
    for (int icon = 0; icon <= 9; ++icon)
    {
        SCOPED_TRACE (icon);
        juce::Image image (juce::Image::ARGB, 40, 40, true);
        {
            // The inner scope ends the Graphics object before the pixels are read.
            juce::Graphics g (image);
            StageRail::drawStageIcon (g, icon, { 8.0f, 8.0f, 24.0f, 24.0f }, juce::Colours::white);
        }

        const auto clear = juce::Colours::transparentBlack;
        // The counted area is the 24 px box with 1 px added on each side for antialiased edges. If
        // the whole image gives the same count, nothing was drawn beyond that margin.
        const int inside = pixelsDifferentFrom (image, clear, { 7, 7, 26, 26 });
        EXPECT_GT (inside, 25);
        EXPECT_EQ (pixelsDifferentFrom (image, clear, image.getBounds()), inside);
    }

    // Unknown icon indices fall back to the AUTO triangle.
    EXPECT_EQ (StageRail::stageIconPath (9).getBounds(), StageRail::stageIconPath (StageRail::autoIconIndex).getBounds());
    EXPECT_EQ (StageRail::stageIconPath (8).getBounds(), juce::Rectangle<float> (8.0f, 6.0f, 10.0f, 12.0f));
}

TEST (StageRail, PaintsBackgroundAndLabels)
{
    StageRail rail;
    rail.setSize (76, 700);
    const auto image = render (rail);

    // y 460 lies in the free stretch between the upper and the lower items, so the plain
    // background shows. x 75 is the rail's last column, which has its own line colour.
    EXPECT_EQ (image.getPixelAt (40, 460), juce::Colour (0xff0b1016));
    EXPECT_EQ (image.getPixelAt (75, 460), juce::Colour (0xff1f2833));
    // Each stage's label under its icon.
    for (const int y : { 70, 126, 350 })
        EXPECT_GT (pixelsDifferentFrom (image, juce::Colour (0xff0b1016), { 8, y + 33, 60, 16 }), 10) << y;
}

//==================================================================================================
// Flow bar

TEST (FlowBar, CellGeometryAndFillFromCompletion)
{
    // With animations off, setProgress shows in fillBounds at once, so the test needs no ticks.
    // The guard stays in scope for the whole test.
    const shelltest::ScopedAnimations noAnimation (false);
    FlowBar bar;
    bar.setSize (1000, 34);

    for (const auto& c : bar.cells)
    {
        EXPECT_EQ (c.current, 0.0f);
        EXPECT_EQ (c.timeConstant, 0.35f);
    }

    // Two 22 px margins and five 6 px gaps take 74 px, which leaves 926 / 6, about 154.33 px, for
    // each cell. Cells keep fractional positions, so the sixth ends at 1000 - 22 = 978.
    const float a = (1000.0f - 74.0f) / 6.0f;

    for (int d = 0; d < 6; ++d)
    {
        const auto r = bar.cellBounds (d);
        EXPECT_FLOAT_EQ (r.getX(), 22.0f + (a + 6.0f) * static_cast<float> (d));
        EXPECT_FLOAT_EQ (r.getY(), 6.0f);
        EXPECT_FLOAT_EQ (r.getWidth(), a);
        EXPECT_FLOAT_EQ (r.getHeight(), 22.0f);
        EXPECT_TRUE (bar.fillBounds (d).isEmpty());
    }

    EXPECT_FLOAT_EQ (bar.cellBounds (5).getRight(), 978.0f);
    // The text starts 10 px inside the cell, at 32, and the remaining 144.33 px become 144.
    EXPECT_EQ (bar.textBounds (0), juce::Rectangle<int> (32, 6, 144, 22));

    // Four values for six cells: the list may be short, and the cells it does not reach count as
    // 0. The two small values lie on either side of the 0.001 limit for drawing a fill.
    bar.setProgress ({ 0.75f, 1.0f, 0.0005f, 0.002f }, 1);
    EXPECT_EQ (bar.currentStage, 1);

    EXPECT_FLOAT_EQ (bar.fillBounds (0).getWidth(), a * 0.75f);
    EXPECT_FLOAT_EQ (bar.fillBounds (0).getX(), 22.0f);
    EXPECT_FLOAT_EQ (bar.fillBounds (1).getWidth(), a);
    EXPECT_TRUE (bar.fillBounds (2).isEmpty()); // below the 0.001 threshold
    EXPECT_FALSE (bar.fillBounds (3).isEmpty());
    EXPECT_TRUE (bar.fillBounds (4).isEmpty()); // past the given values
    EXPECT_EQ (bar.cells[5].current, 0.0f);

    const auto underWay = bar.cellFillGradient (0);
    EXPECT_EQ (underWay.getColourAtPosition (0.0).getARGB(), 0x294fd1ffu);
    EXPECT_EQ (underWay.getColourAtPosition (1.0).getARGB(), 0x574fd1ffu);
    EXPECT_FLOAT_EQ (underWay.point1.x, 22.0f);
    // The gradient ends at the right edge of the fill, not of the cell: 22 + 154.33 * 0.75 is
    // about 137.75. It is horizontal, and its alpha rises from 0x29 to 0x57.
    EXPECT_FLOAT_EQ (underWay.point2.x, 22.0f + a * 0.75f);
    EXPECT_FLOAT_EQ (underWay.point1.y, underWay.point2.y);

    const auto complete = bar.cellFillGradient (1);
    // A full cell keeps the same two alpha values but changes the base colour.
    EXPECT_EQ (complete.getColourAtPosition (0.0).getARGB(), 0x293ddc97u);
    EXPECT_EQ (complete.getColourAtPosition (1.0).getARGB(), 0x573ddc97u);

    // Leaving AUTO mode empties every cell.
    bar.setProgress ({}, 0);
    for (int d = 0; d < 6; ++d)
        EXPECT_TRUE (bar.fillBounds (d).isEmpty()) << d;
}

TEST (FlowBar, CellTextsAndColours)
{
    const shelltest::ScopedAnimations noAnimation (false);
    FlowBar bar;
    bar.setSize (1000, 34);
    bar.setProgress ({ 0.5f, 1.0f, 0.0f, 1.0f }, 2);

    // Complete and current cells both get the bright text; the highlighted outline belongs to the
    // current cell alone. The check mark follows completion, so the current cell at 0 has none.
    struct Case { int cell; const char* text; juce::uint32 textColour, outline; };
    const Case cases[] = {
        { 0, "1 준비",     0xff5e6b7b, 0xff1f2833 }, // under way
        { 1, "2 레벨 ✓",   0xffecf1f6, 0xff1f2833 }, // complete
        { 2, "3 시간",     0xffecf1f6, 0xb24fd1ff }, // current, empty
        { 3, "4 응답 ✓",   0xffecf1f6, 0xff1f2833 },
        { 4, "5 검증",     0xff5e6b7b, 0xff1f2833 },
        { 5, "6 리포트",   0xff5e6b7b, 0xff1f2833 },
    };

    for (const auto& c : cases)
    {
        EXPECT_EQ (bar.cellText (c.cell), u8 (c.text)) << c.cell;
        EXPECT_EQ (bar.cellTextColour (c.cell).getARGB(), c.textColour) << c.cell;
        EXPECT_EQ (bar.cellOutlineColour (c.cell).getARGB(), c.outline) << c.cell;
    }

    const auto image = render (bar);
    EXPECT_GT (pixelsDifferentFrom (image, juce::Colour (0xff0e131a), bar.textBounds (2).withTrimmedRight (80)), 20);
}

TEST (FlowBar, ClicksMapToWholePixelColumns)
{
    FlowBar bar;
    bar.setSize (1000, 34); // columns of (1000 - 44) / 6 = 159 px from x 22

    struct Case { int x, cell; };
    // The cell is (x - 22) / 159 in whole numbers: 180 gives 158 / 159 = 0, 181 gives 1, and 976
    // gives 954 / 159 = 6, past the last cell. Points left of x 22 still count as cell 0. Drawn
    // cells step by about 160.33 px, so these columns do not line up exactly with them.
    const Case cases[] = { { 10, 0 }, { 0, 0 }, { 180, 0 }, { 181, 1 }, { 500, 3 }, { 975, 5 }, { 976, -1 }, { 995, -1 } };

    for (const auto& c : cases)
        EXPECT_EQ (bar.cellIndexAt (c.x), c.cell) << c.x;

    std::vector<int> selected;
    bar.onStageSelected = [&] (int s) { selected.push_back (s); };
    bar.mouseDown (mouseAt (bar, 10, 17));
    bar.mouseDown (mouseAt (bar, 995, 17));
    // y 2 is above the drawn cells, which start at 6, and the click still counts: only x decides.
    bar.mouseDown (mouseAt (bar, 500, 2));
    EXPECT_EQ (selected, (std::vector<int> { 0, 3 }));

    // (40 - 44) / 6 is 0 in whole numbers and would be a division by zero in the lookup. With the
    // minimum of 1, x 25 gives cell 3 and x 28 gives 6, which is out of range.
    bar.setSize (40, 34); // column width never below 1
    EXPECT_EQ (bar.cellIndexAt (25), 3);
    EXPECT_EQ (bar.cellIndexAt (28), -1);
}

TEST (FlowBar, AnimatesTowardsTheTargetAndStops)
{
    const shelltest::ScopedAnimations animation (true);
    FlowBar bar;
    bar.setSize (1000, 34);

    bar.setProgress ({ 1.0f }, 0);
    // With animations on, setProgress changes only the target and starts the ticker; the shown
    // value moves on ticks.
    EXPECT_EQ (bar.cells[0].current, 0.0f);
    EXPECT_EQ (bar.cells[0].target, 1.0f);
    EXPECT_TRUE (bar.ticker.isRunning());

    // The first frame after a restart counts as 1/60 s.
    bar.ticker.tickAt (100.0);
    // The approach is exponential with a time constant of 0.35 s. One sixtieth of a second covers
    // 1 - exp(-0.0476), about 4.65 percent of the way.
    EXPECT_NEAR (bar.cells[0].current, 1.0 - std::exp (-1.0 / 60.0 / 0.35), 1e-5);
    EXPECT_TRUE (bar.ticker.isRunning());

    double t = 100.0;
    // 200 frames of 0.05 s make 10 s, far more than 0.35 s needs. The limit turns an animation
    // that never stops into a failed check instead of an endless loop.
    for (int frame = 0; frame < 200 && bar.ticker.isRunning(); ++frame)
        bar.ticker.tickAt (t += 0.05);

    EXPECT_FALSE (bar.ticker.isRunning());
    // Compared exactly: when the ticker stops, the value must be on the target, not merely close
    // to it.
    EXPECT_EQ (bar.cells[0].current, 1.0f);
    EXPECT_EQ (bar.cellText (0), u8 ("1 준비 ✓"));
}

//==================================================================================================
// Status bar

namespace
{
    // A device that opens at whatever it is asked for and never calls back.
    class SilentDevice final : public juce::AudioIODevice
    {
    public:
        SilentDevice (const juce::String& out, const juce::String& in) : juce::AudioIODevice (out, "Silent"), inName (in) {}

        juce::StringArray getOutputChannelNames() override { return { "L", "R" }; }
        juce::StringArray getInputChannelNames() override { return { "L", "R" }; }
        juce::Array<double> getAvailableSampleRates() override { return { 44100.0, 48000.0 }; }
        juce::Array<int> getAvailableBufferSizes() override { return { 256, 512 }; }
        int getDefaultBufferSize() override { return 256; }

        // Accepts whatever rate and block size it is given and ignores the channel masks. The
        // empty string is JUCE's sign for success, and the stored values are what the device later
        // reports as current.
        juce::String open (const juce::BigInteger&, const juce::BigInteger&, double rate, int block) override
        {
            sampleRate = rate;
            bufferSize = block;
            opened = true;
            return {};
        }

        void close() override { opened = false; }
        bool isOpen() override { return opened; }
        // Drops the callback and only notes that it is playing, so no audio thread is ever
        // involved.
        void start (juce::AudioIODeviceCallback*) override { playing = true; }
        void stop() override { playing = false; }
        bool isPlaying() override { return playing; }
        juce::String getLastError() override { return {}; }
        int getCurrentBufferSizeSamples() override { return bufferSize; }
        double getCurrentSampleRate() override { return sampleRate; }
        int getCurrentBitDepth() override { return 32; }
        // The number is a bit mask: 3 sets bits 0 and 1, the two channels named above.
        juce::BigInteger getActiveOutputChannels() const override { return 3; }
        juce::BigInteger getActiveInputChannels() const override { return 3; }
        int getOutputLatencyInSamples() override { return 0; }
        int getInputLatencyInSamples() override { return 0; }

    private:
        juce::String inName;
        double sampleRate = 0;
        int bufferSize = 0;
        bool opened = false, playing = false;
    };

    class SilentDeviceType final : public juce::AudioIODeviceType
    {
    public:
        SilentDeviceType() : juce::AudioIODeviceType ("Silent") {}

        void scanForDevices() override {}
        juce::StringArray getDeviceNames (bool wantInputNames) const override
        {
            // Both names carry a bracketed suffix that the status bar has to cut, and they differ
            // so that swapped input and output would show.
            return { wantInputNames ? "Mic In (USB Interface)" : "Line Out (USB Interface)" };
        }
        int getDefaultDeviceIndex (bool) const override { return 0; }
        int getIndexOfDevice (juce::AudioIODevice*, bool) const override { return 0; }
        bool hasSeparateInputsAndOutputs() const override { return true; }

        // Under JUCE's convention the caller takes ownership of the returned device, hence the
        // plain new.
        juce::AudioIODevice* createDevice (const juce::String& out, const juce::String& in) override
        {
            return new SilentDevice (out, in);
        }
    };

    void feed (AudioEngine& engine, float peak)
    {
        std::vector<float> block (256, 0.0f);
        // A single negative sample in a silent block: the level can reach the expected value only
        // if the peak is taken from the absolute value.
        block[100] = -peak;
        const float* inputs[] = { block.data() };
        // Calls the engine's audio callback directly with one input channel and no outputs, as a
        // device would. Each call is one block, and a later timerCallback picks up its peak.
        engine.audioDeviceIOCallbackWithContext (inputs, 1, nullptr, 0, static_cast<int> (block.size()), {});
    }
}

TEST (StatusBar, QuietEngineWithoutDevice)
{
    AudioEngine engine;
    StatusBar bar (engine);
    bar.setSize (1440, 34);

    EXPECT_TRUE (bar.isTimerRunning());
    EXPECT_EQ (bar.getTimerInterval(), 33);
    ASSERT_EQ (bar.history.size(), 130u);

    // Called by hand so that the test decides when a tick happens, without waiting for the 33 ms
    // timer.
    bar.timerCallback();

    EXPECT_EQ (bar.deviceText, u8 ("오디오 장치 없음"));
    EXPECT_EQ (bar.levelText(), "-- dBFS");
    EXPECT_EQ (bar.levelColour().getARGB(), 0xff93a0b0u);
    EXPECT_EQ (bar.meterFillWidth(), 0);
    EXPECT_EQ (bar.heldLevel, -90.0f);
    // The level floor is -90 dB. The history keeps its 130 entries from the start and does not
    // grow with the ticks.
    EXPECT_EQ (bar.history, std::vector<float> (130, -90.0f));

    // Silence draws a flat envelope on the middle line.
    const auto env = bar.historyPath().getBounds();
    // The middle of a 34 px high bar is y 17.
    EXPECT_FLOAT_EQ (env.getY(), 17.0f);
    EXPECT_FLOAT_EQ (env.getHeight(), 0.0f);

    const auto image = render (bar);
    EXPECT_GT (pixelsDifferentFrom (image, juce::Colour (0xff0b0e12), { 22, 1, 30, 33 }), 10);   // "입력"
    EXPECT_GT (pixelsDifferentFrom (image, juce::Colour (0xff0b0e12), { 528, 1, 200, 33 }), 50); // device line
}

TEST (StatusBar, FullScaleInputThenFallingHold)
{
    AudioEngine engine;
    StatusBar bar (engine);
    bar.setSize (1440, 34);

    feed (engine, 1.0f);
    bar.timerCallback();

    EXPECT_FLOAT_EQ (bar.heldLevel, 0.0f);
    EXPECT_EQ (bar.levelText(), "0 dBFS");
    EXPECT_EQ (bar.levelColour().getARGB(), 0xffff5d6cu);
    EXPECT_EQ (bar.meterFillWidth(), 110);
    // New values enter at the back and the oldest leaves at the front, so the size stays at 130
    // after the push.
    EXPECT_FLOAT_EQ (bar.history.back(), 0.0f);
    EXPECT_EQ (bar.history.front(), -90.0f);
    EXPECT_EQ (bar.history.size(), 130u);

    const auto env = bar.historyPath().getBounds();
    // Full scale reaches 0.38 of the height to either side of the middle: 0.38 * 34 = 12.92 px, so
    // the envelope spans y 4.08 to 29.92.
    EXPECT_NEAR (env.getY(), 17.0f - 0.38f * 34.0f, 1e-3);
    EXPECT_NEAR (env.getBottom(), 17.0f + 0.38f * 34.0f, 1e-3);
    EXPECT_NEAR (env.getX(), 250.0f, 1e-3);
    // 130 points over 260 px stand 2 px apart from x 250, so the last one is at 250 + 2 * 129 =
    // 508, not at 510.
    EXPECT_NEAR (env.getRight(), 250.0f + 260.0f * 129.0f / 130.0f, 1e-3);

    // The engine's peak was taken: the next ticks see silence and the hold falls 1.2 dB a tick.
    for (const float expected : { -1.2f, -2.4f, -3.6f })
    {
        bar.timerCallback();
        EXPECT_NEAR (bar.heldLevel, expected, 1e-4);
        // The history stores the measured level of each tick; the slow fall applies to the held
        // value only.
        EXPECT_EQ (bar.history.back(), -90.0f);
    }

    EXPECT_EQ (bar.levelColour().getARGB(), 0xff93a0b0u);

    // A quieter input (-20 dBFS): the hold keeps falling until it meets the new level, then stays.
    float previous = bar.heldLevel;
    // From -3.6 down to -20 is 16.4 dB, so at 1.2 dB a tick the hold arrives on the 14th tick. The
    // remaining ticks check that it stays there.
    for (int tick = 0; tick < 20; ++tick)
    {
        feed (engine, 0.1f);
        bar.timerCallback();
        EXPECT_GE (bar.heldLevel, -20.0f - 1e-4f);
        EXPECT_LE (bar.heldLevel, previous);
        previous = bar.heldLevel;
    }

    EXPECT_NEAR (bar.heldLevel, -20.0f, 1e-4);
    EXPECT_EQ (bar.levelText(), "-20 dBFS");
    EXPECT_EQ (bar.meterFillWidth(), 73);
}

TEST (StatusBar, LevelTextColourAndMeterWidth)
{
    AudioEngine engine;
    StatusBar bar (engine);

    // Meter widths fit a linear scale from -60 dB to 0 dB over 110 px, clamped at both ends: -44
    // gives 16 / 60 * 110 = 29.3, so 29, and 3.2 stays at 110. Levels at or below -89 show dashes,
    // and the warning colour needs more than -1.0, so -0.99 has it and -1.0 does not.
    struct Case { float held; const char* text; juce::uint32 colour; int meter; };
    const Case cases[] = {
        { -90.0f,  "-- dBFS",  0xff93a0b0, 0 },
        { -89.0f,  "-- dBFS",  0xff93a0b0, 0 },
        { -88.9f,  "-89 dBFS", 0xff93a0b0, 0 },
        { -44.0f,  "-44 dBFS", 0xff93a0b0, 29 },
        { -30.0f,  "-30 dBFS", 0xff93a0b0, 55 },
        { -2.5f,   "-3 dBFS",  0xff93a0b0, 105 }, // halves round away from zero
        { -1.0f,   "-1 dBFS",  0xff93a0b0, 108 },
        { -0.99f,  "-1 dBFS",  0xffff5d6c, 108 },
        { -0.4f,   "0 dBFS",   0xffff5d6c, 109 },
        { 3.2f,    "3 dBFS",   0xffff5d6c, 110 },
    };

    for (const auto& c : cases)
    {
        bar.heldLevel = c.held;
        EXPECT_EQ (bar.levelText(), c.text) << c.held;
        EXPECT_EQ (bar.levelColour().getARGB(), c.colour) << c.held;
        EXPECT_EQ (bar.meterFillWidth(), c.meter) << c.held;
    }

    // Peaks at or below 0.000001 read as silence.
    bar.heldLevel = -90.0f;
    bar.pushPeak (0.000001f);
    EXPECT_EQ (bar.history.back(), -90.0f);
    bar.pushPeak (0.5f);
    // 20 * log10 (0.5) is about -6.0206. A peak above the held level raises the hold at once; only
    // the way down is gradual.
    EXPECT_NEAR (bar.history.back(), -6.0206f, 1e-3);
    EXPECT_NEAR (bar.heldLevel, -6.0206f, 1e-3);
}

TEST (StatusBar, DeviceLine)
{
    EXPECT_EQ (StatusBar::shortDeviceName ("Line Out (USB Interface)"), "Line Out");
    EXPECT_EQ (StatusBar::shortDeviceName ("  Built-in Audio  "), "Built-in Audio");
    // The name is cut at the first opening bracket and then trimmed, so one that starts with a
    // bracket becomes empty.
    EXPECT_EQ (StatusBar::shortDeviceName ("(hw:0)"), "");
    EXPECT_EQ (StatusBar::shortDeviceName ("A (b) (c)"), "A");

    EXPECT_EQ (StatusBar::describeDevice (44100.0, 512, "Line Out (USB Interface)", "Mic In (USB Interface)"),
               u8 ("44.1 kHz · 512 샘플   출력 Line Out · 입력 Mic In"));
    // A rate slightly off the nominal one is rounded for display: 47999.9 Hz reads as 48 kHz,
    // without a trailing ".0".
    EXPECT_TRUE (StatusBar::describeDevice (47999.9, 256, "a", "b").startsWith (u8 ("48 kHz · 256 샘플   출력 a")));

    // Through a device manager with an open device: the names come from the device setup.
    juce::AudioDeviceManager manager;
    manager.addAudioDeviceType (std::make_unique<SilentDeviceType>());
    // The type has to be selected before the setup is applied, because the manager looks up the
    // device names in its current type.
    manager.setCurrentAudioDeviceType ("Silent", true);

    juce::AudioDeviceManager::AudioDeviceSetup setup;
    setup.outputDeviceName = "Line Out (USB Interface)";
    setup.inputDeviceName = "Mic In (USB Interface)";
    setup.sampleRate = 44100.0;
    setup.bufferSize = 512;
    setup.useDefaultInputChannels = setup.useDefaultOutputChannels = true;
    // An empty string means the setup was applied. Both asserts stop the test here, before the
    // description is read without an open device.
    ASSERT_TRUE (manager.setAudioDeviceSetup (setup, true).isEmpty());
    ASSERT_NE (manager.getCurrentAudioDevice(), nullptr);

    EXPECT_EQ (StatusBar::describeDevice (manager), u8 ("44.1 kHz · 512 샘플   출력 Line Out · 입력 Mic In"));

    manager.closeAudioDevice();
    // With the device closed, the overload falls back to the same "no device" text that the status
    // bar shows for an engine without one.
    EXPECT_EQ (StatusBar::describeDevice (manager), u8 ("오디오 장치 없음"));
}
