/*
 * Checks a segmented selector, three button colour styles and a card-painting function through
 * their visible results: child buttons, toggle states, callback arguments, bounds and rendered
 * pixels. The selector tests share the helpers at the top: labels are built as UTF-8, buttons are
 * fetched by index, lit segments are collected into a list, and callback arguments are recorded in
 * order. Widgets are driven by direct calls with no window or message loop, so state can be read
 * straight after each call. The painting tests draw into images in memory and compare single
 * pixels at spots chosen to avoid text, corners or edges.
 */
#include "shell/SmallWidgets.h"

#include "core/Utf8.h"
#include "shell/Palette.h"

#include <gtest/gtest.h>

#include <cmath>
#include <stdexcept>
#include <vector>

namespace
{
    // The expected widths in the layout test come from here, so the font name, height and style
    // must give the same text widths as the control's own measurement. A change to one without the
    // other breaks that test.
    float labelWidth (const juce::String& text)
    {
        return juce::Font (juce::Font::getDefaultSansSerifFontName(), 13.0f, juce::Font::plain).getStringWidthFloat (text);
    }

    // Each literal passes through u8 because the labels include Korean text, while juce::String's
    // plain const char* constructor expects ASCII.
    juce::StringArray options (std::initializer_list<const char*> texts)
    {
        juce::StringArray a;
        for (auto* t : texts)
            a.add (u8 (t));
        return a;
    }

    // Throws on a missing button because GoogleTest's ASSERT macros only work in functions
    // returning void. The exception fails the running test instead of letting it dereference null.
    juce::TextButton& button (const Segmented& s, int index)
    {
        auto* b = s.getButton (index);
        if (b == nullptr)
            throw std::out_of_range ("no such segment");
        return *b;
    }

    // Indices come out in ascending order, so comparing with { 2 } proves both that segment 2 is
    // lit and that no other segment is.
    std::vector<int> toggledIndices (const Segmented& s)
    {
        std::vector<int> on;
        for (int i = 0; i < s.getNumOptions(); ++i)
            if (button (s, i).getToggleState())
                on.push_back (i);
        return on;
    }

    // The function from slot() holds a pointer to this log, so the log must stay alive and must
    // not move while the callback can still fire.
    struct CallbackLog
    {
        std::vector<int> calls;
        std::function<void (int)> slot() { return [this] (int i) { calls.push_back (i); }; }
    };
}

TEST (Segmented, StartsEmpty)
{
    Segmented s;
    EXPECT_EQ (s.getNumOptions(), 0);
    // Index 0 is reported even with no segments, so it does not prove that a button exists.
    EXPECT_EQ (s.getSelectedIndex(), 0);
    // With no labels only the 3 px inset on the left and right remains: 3 + 3 = 6.
    EXPECT_EQ (s.getIdealWidth(), 6);
    EXPECT_FALSE (s.onChange);
}

TEST (Segmented, OptionsBecomeStyledVisibleChildren)
{
    Segmented s;
    s.setOptions (options ({ "RTA", "전달함수", "Waterfall" }));

    ASSERT_EQ (s.getNumOptions(), 3);
    EXPECT_EQ (s.getNumChildComponents(), 3);
    EXPECT_EQ (button (s, 1).getButtonText(), u8 ("전달함수"));

    for (int i = 0; i < 3; ++i)
    {
        auto& b = button (s, i);
        EXPECT_TRUE (b.isVisible());
        EXPECT_EQ (b.getParentComponent(), &s);
        EXPECT_EQ (b.findColour (juce::TextButton::buttonColourId), juce::Colour (0x00000000));
        EXPECT_EQ (b.findColour (juce::TextButton::buttonOnColourId), juce::Colour (0xff1c2530));
        EXPECT_EQ (b.findColour (juce::TextButton::textColourOffId), juce::Colour (0xff93a0b0));
        EXPECT_EQ (b.findColour (juce::TextButton::textColourOnId), juce::Colour (0xffecf1f6));
    }

    // The first segment is lit without any call to select it.
    EXPECT_EQ (toggledIndices (s), std::vector<int> { 0 });

    // New options replace the old buttons entirely.
    s.setOptions (options ({ "A", "B" }));
    EXPECT_EQ (s.getNumOptions(), 2);
    EXPECT_EQ (s.getNumChildComponents(), 2);
}

TEST (Segmented, NewOptionsKeepTheSelectionClampedAndSilently)
{
    struct Case { int selectedBefore; int count; int expected; };
    // Clamping goes to 0 .. count - 1: 5 with three options becomes 2, and -4 becomes 0. With no
    // options the result is 0 rather than -1.
    const Case cases[] = { { 5, 3, 2 }, { 1, 3, 1 }, { -4, 3, 0 }, { 2, 0, 0 }, { 7, 1, 0 } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << "selected " << c.selectedBefore << ", " << c.count << " options");
        Segmented s;
        CallbackLog log;
        s.onChange = log.slot();
        // Selected before any options exist, so the raw index is held until setOptions clamps it.
        // Notification is off here, which means an entry in the log could only come from
        // setOptions.
        s.setSelectedIndex (c.selectedBefore, false);

        juce::StringArray opts;
        for (int i = 0; i < c.count; ++i)
            opts.add ("Option " + juce::String (i));
        s.setOptions (opts);

        EXPECT_EQ (s.getSelectedIndex(), c.expected);
        EXPECT_TRUE (log.calls.empty());
        // With no options there is no button to light, so the list would be empty rather than { 0
        // }.
        if (c.count > 0)
        {
            EXPECT_EQ (toggledIndices (s), std::vector<int> { c.expected });
        }
    }
}

TEST (Segmented, SelectionTogglesExactlyOneButtonAndNotifiesOnRequest)
{
    Segmented s;
    CallbackLog log;
    s.setOptions (options ({ "A", "B", "C" }));
    s.onChange = log.slot();

    s.setSelectedIndex (2, false);
    EXPECT_EQ (toggledIndices (s), std::vector<int> { 2 });
    EXPECT_TRUE (log.calls.empty());

    s.setSelectedIndex (1, true);
    EXPECT_EQ (toggledIndices (s), std::vector<int> { 1 });
    EXPECT_EQ (log.calls, std::vector<int> { 1 });

    // Not clamped: nothing is lit, yet the owner still hears about it.
    s.setSelectedIndex (7, true);
    EXPECT_EQ (s.getSelectedIndex(), 7);
    EXPECT_TRUE (toggledIndices (s).empty());
    // The extra parentheses are needed because the preprocessor would split the macro's arguments
    // at the comma inside the braces.
    EXPECT_EQ (log.calls, (std::vector<int> { 1, 7 }));

    // Without a callback nothing is called and nothing breaks.
    s.onChange = nullptr;
    s.setSelectedIndex (0, true);
    EXPECT_EQ (toggledIndices (s), std::vector<int> { 0 });
}

TEST (Segmented, ClickingASegmentSelectsItAndNotifiesTheLatestSlot)
{
    Segmented s;
    CallbackLog first, second;
    s.setOptions (options ({ "A", "B", "C" }));
    s.onChange = first.slot();
    s.onChange = second.slot();  // single slot: replaces the first

    // Calling the handler directly bypasses JUCE's own click handling, so the toggle states
    // checked next come from the selector itself.
    button (s, 2).onClick();
    EXPECT_EQ (s.getSelectedIndex(), 2);
    EXPECT_EQ (toggledIndices (s), std::vector<int> { 2 });
    EXPECT_TRUE (first.calls.empty());
    EXPECT_EQ (second.calls, std::vector<int> { 2 });

    // Clicking the selected segment again still reports it.
    button (s, 2).onClick();
    EXPECT_EQ (second.calls, (std::vector<int> { 2, 2 }));
}

TEST (Segmented, IdealWidthAndLayoutShareTheWidthByLabel)
{
    const auto opts = options ({ "RTA", "전달함수", "Waterfall" });
    Segmented s;
    s.setOptions (opts);

    // The sum stays fractional and is rounded up once at the end; rounding each label separately
    // could give a larger total.
    double expectedIdeal = 6.0;
    for (const auto& o : opts)
        expectedIdeal += static_cast<double> (labelWidth (o)) + 22.0;
    EXPECT_EQ (s.getIdealWidth(), static_cast<int> (std::ceil (expectedIdeal)));

    // Laid out at three times its ideal width: each segment gets its share of (label + 22) and
    // the segments follow each other without gaps or overlaps.
    const int w = 3 * s.getIdealWidth(), h = 30;
    s.setSize (w, h);
    // The inset does not grow with the control, so the scale is not exactly 3: an ideal width of
    // 200 gives (600 - 6) / (200 - 6), about 3.06.
    const double scale = (w - 6.0) / (s.getIdealWidth() - 6.0);
    double x = 3.0;

    for (int i = 0; i < 3; ++i)
    {
        SCOPED_TRACE (i);
        const auto b = button (s, i).getBounds();
        const double width = scale * (static_cast<double> (labelWidth (opts[i])) + 22.0);
        EXPECT_EQ (b.getX(), juce::roundToInt (x));
        EXPECT_EQ (b.getWidth(), juce::roundToInt (width));
        EXPECT_EQ (b.getY(), 3);
        EXPECT_EQ (b.getHeight(), h - 6);
        if (i > 0)
        {
            // Position and width are rounded separately, so neighbours can differ by a pixel. With
            // widths of 100.4 the second segment starts at 103 and ends at 203, while the third
            // starts at 203.8, rounded to 204.
            EXPECT_NEAR (b.getX(), button (s, i - 1).getRight(), 1);
        }
        x += width;
    }

    // The ideal width is rounded up, so the row may end up to one scaled pixel short of the inset.
    EXPECT_LE (button (s, 2).getRight(), w - 3);
    // Three labels need at least 72 px, so the scale is at most 210 / 66, about 3.2. The fraction
    // added by rounding up is below 1, which keeps the scaled shortfall under 4.
    EXPECT_GE (button (s, 2).getRight(), w - 3 - 4);
}

TEST (Segmented, TinySizeGivesEmptyButtonsAndPaintsWithoutTrouble)
{
    Segmented s;
    s.setOptions (options ({ "A", "B" }));
    // Smaller than the 6 px of inset both ways: 4 - 6 and 5 - 6 are negative, and the buttons must
    // end at 0 instead.
    s.setSize (4, 5);

    for (int i = 0; i < 2; ++i)
    {
        EXPECT_EQ (button (s, i).getWidth(), 0);
        EXPECT_EQ (button (s, i).getHeight(), 0);
    }

    s.setSize (200, 30);
    const auto image = s.createComponentSnapshot (s.getLocalBounds(), true, 1.0f);
    // The rounded background is drawn in the card colour away from the corners and buttons' text.
    EXPECT_EQ (image.getPixelAt (100, 28).withAlpha (1.0f), juce::Colour (0xff0e131a));
    EXPECT_EQ (image.getPixelAt (0, 0).getAlpha(), 0);
}

//==================================================================================================
TEST (ButtonStyles, ColoursAndClickBehaviour)
{
    const juce::Colour blue (0xff1592c8), red (0xffff5d6c), white (0xffffffff);

    struct Case
    {
        const char* name;
        void (*style) (juce::TextButton&);
        juce::Colour off, on;
        // True means the style switches click-toggling on; false means it leaves the button's
        // earlier setting alone.
        bool forcesToggling;
    };
    const Case cases[] = {
        { "toggle", styleToggleButton, blue, red, true },
        { "accent", styleAccentButton, blue, blue, false },
        { "danger", styleDangerButton, red, red, false },
    };

    for (const auto& c : cases)
    {
        // Both starting states are needed to tell a style that keeps the setting from one that
        // overwrites it.
        for (bool togglingBefore : { false, true })
        {
            SCOPED_TRACE (testing::Message() << c.name << ", toggling before " << togglingBefore);
            juce::TextButton b ("Start");
            b.setClickingTogglesState (togglingBefore);
            c.style (b);

            EXPECT_EQ (b.findColour (juce::TextButton::buttonColourId), c.off);
            EXPECT_EQ (b.findColour (juce::TextButton::buttonOnColourId), c.on);
            EXPECT_EQ (b.findColour (juce::TextButton::textColourOffId), white);
            EXPECT_EQ (b.findColour (juce::TextButton::textColourOnId), white);
            EXPECT_EQ (b.getClickingTogglesState(), c.forcesToggling || togglingBefore);
        }
    }

    // A running measurement's button turns red and back to blue without losing its behaviour.
    juce::TextButton run ("Run");
    styleAccentButton (run);
    styleDangerButton (run);
    EXPECT_EQ (run.findColour (juce::TextButton::buttonColourId), red);
    styleAccentButton (run);
    EXPECT_EQ (run.findColour (juce::TextButton::buttonColourId), blue);
    EXPECT_FALSE (run.getClickingTogglesState());
}

TEST (CardBackground, FillsTheRoundedCardAndOutlinesIt)
{
    juce::Image image (juce::Image::ARGB, 60, 40, true);
    {
        // The inner scope ends the drawing context before the pixels are read.
        juce::Graphics g (image);
        fillCardBackground (g, { 0.0f, 0.0f, 60.0f, 40.0f }, 8.0f);
        fillCardBackground (g, { 10.0f, 10.0f, 0.0f, 0.0f }, 8.0f);  // empty card: nothing, no trouble
    }

    EXPECT_EQ (image.getPixelAt (30, 20), juce::Colour (0xff0e131a));
    EXPECT_EQ (image.getPixelAt (0, 0).getAlpha(), 0);  // rounded corner left clear

    // The outline (2a3644 at 55 %) lies over the fill along the edge.
    const auto edge = image.getPixelAt (30, 0);
    // 55 % of 255 is about 140. For red, 14 moves towards 42 by 140/255, giving about 29. The cast
    // selects the 8-bit overload of withAlpha, not the float one.
    const auto expected = juce::Colour (0xff0e131a).overlaidWith (juce::Colour (0xff2a3644).withAlpha (static_cast<juce::uint8> (140)));
    EXPECT_NEAR (edge.getRed(), expected.getRed(), 3);
    EXPECT_NEAR (edge.getGreen(), expected.getGreen(), 3);
    EXPECT_NEAR (edge.getBlue(), expected.getBlue(), 3);
}

TEST (CardBackground, TheOutlineColourIsTheCallersChoice)
{
    // Where the 1 px outline covers a whole pixel (the middle of the top edge), the card's pixel is
    // the outline laid over the fill, exactly as a plain rectangle of that colour over the fill.
    struct Case { const char* name; bool defaultOutline; juce::Colour outline; };
    const Case cases[] = {
        { "shell card (default)", true, Palette::outlineFaint },
        { "setup card", false, Palette::outlineSoft },
    };

    std::vector<juce::Colour> edges;

    for (const auto& c : cases)
    {
        juce::Image card (juce::Image::ARGB, 60, 40, true);
        juce::Image reference (juce::Image::ARGB, 60, 40, true);
        {
            juce::Graphics g (card);
            // The default case leaves the argument out, so it tests the function's own default
            // colour against outlineFaint.
            if (c.defaultOutline)
                fillCardBackground (g, { 0.0f, 0.0f, 60.0f, 40.0f }, 16.0f);
            else
                fillCardBackground (g, { 0.0f, 0.0f, 60.0f, 40.0f }, 16.0f, c.outline);

            juce::Graphics r (reference);
            r.fillAll (Palette::cardFill);
            r.setColour (c.outline);
            r.fillRect (0, 0, 60, 1);
        }

        // Exact equality is possible because the reference image goes through the same blending,
        // unlike the computed colour in the previous test.
        EXPECT_EQ (card.getPixelAt (30, 0), reference.getPixelAt (30, 0)) << c.name;
        EXPECT_EQ (card.getPixelAt (30, 20), Palette::cardFill) << c.name;
        edges.push_back (card.getPixelAt (30, 0));
    }

    // If both outlines gave the same edge pixel, the comparisons above could not show that the
    // caller's colour is used.
    EXPECT_NE (edges[0], edges[1]);
}
