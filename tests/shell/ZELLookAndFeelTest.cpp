/*
 * Pins the look and feel's colours, fonts, geometry and painting to literal numbers, so a changed
 * margin, threshold or shade fails here first. The measuring tests mostly call static
 * ZELLookAndFeel functions with plain sizes; the drawing tests go through the fixture's instance
 * and look at pixels in off-screen images. Buttons come from the fixture, which keeps them alive
 * for the whole test and detaches them from the look and feel before either is destroyed. Many
 * expected values sit on both sides of a threshold, or at sizes too small for the margins, where
 * results have to stop at zero.
 */
#include "core/Utf8.h"
#include "shell/KoreanFonts.h"
#include "shell/ZELLookAndFeel.h"
#include "tests/shell/ShellTestSupport.h"

#include <gtest/gtest.h>

#include <memory>

// The suite compiles several test files as one: this file's own names stay in a namespace of its own.
namespace zel_look_and_feel_test
{

namespace
{
    using shelltest::opaquePixels;
    using shelltest::samePixels;

    // Compares with a small tolerance because sizes such as 30 * 1.62 = 48.6 have no exact float
    // value. The four checks are separate, so a failure tells which coordinate moved.
    void expectNear (juce::Rectangle<float> actual, juce::Rectangle<float> expected)
    {
        EXPECT_NEAR (actual.getX(), expected.getX(), 1e-4);
        EXPECT_NEAR (actual.getY(), expected.getY(), 1e-4);
        EXPECT_NEAR (actual.getWidth(), expected.getWidth(), 1e-4);
        EXPECT_NEAR (actual.getHeight(), expected.getHeight(), 1e-4);
    }

    // Members are destroyed in reverse order, so lnf has to stay declared before owned: the
    // components then go first, while the look and feel they were given still exists.
    struct LookAndFeelTest : testing::Test
    {
        ZELLookAndFeel lnf;
        std::vector<std::unique_ptr<juce::Component>> owned;

        // Runs before the members are destroyed, so no component in owned still refers to lnf when
        // lnf goes.
        ~LookAndFeelTest() override
        {
            for (auto& c : owned)
                c->setLookAndFeel (nullptr);
        }

        // Makes a new button at each call, so a colour, property or toggle state set for one case
        // can't leak into the next. The reference stays valid when owned grows: the vector moves
        // its pointers, not the buttons they point to.
        juce::TextButton& button (int w, int h, const juce::String& text = "OK")
        {
            owned.push_back (std::make_unique<juce::TextButton> (text));
            auto& b = static_cast<juce::TextButton&> (*owned.back());
            // From here the button's colour lookups resolve through lnf, unless a test sets a
            // colour on the button itself.
            b.setLookAndFeel (&lnf);
            b.setSize (w, h);
            return b;
        }
    };
}

TEST_F (LookAndFeelTest, ColourTable)
{
    // The ids belong to different framework classes, each with its own enum, so they are held as
    // plain int.
    struct Entry { int id; juce::uint32 argb; };
    // Values are ARGB with alpha in the top byte: 0x00000000 is fully transparent, and the menu
    // highlight 0x401592c8 is the accent 0xff1592c8 at about a quarter opacity.
    const Entry table[] = {
        { juce::ResizableWindow::backgroundColourId,         0xff070a0e },
        { juce::TextButton::buttonColourId,                  0xff141b24 },
        { juce::TextButton::buttonOnColourId,                0xff1592c8 },
        { juce::TextButton::textColourOffId,                 0xff93a0b0 },
        { juce::TextButton::textColourOnId,                  0xffecf1f6 },
        { juce::ComboBox::backgroundColourId,                0xff141b24 },
        { juce::ComboBox::outlineColourId,                   0x00000000 },
        { juce::ComboBox::textColourId,                      0xffecf1f6 },
        { juce::ComboBox::arrowColourId,                     0xff93a0b0 },
        { juce::Label::textColourId,                         0xff93a0b0 },
        { juce::Label::backgroundColourId,                   0x00000000 },
        { juce::Slider::backgroundColourId,                  0xff1c2530 },
        { juce::Slider::trackColourId,                       0xff1592c8 },
        { juce::Slider::thumbColourId,                       0xff1592c8 },
        { juce::ScrollBar::thumbColourId,                    0xffffffff },
        { juce::ScrollBar::backgroundColourId,               0x00000000 },
        { juce::ListBox::backgroundColourId,                 0xff141b24 },
        { juce::ListBox::outlineColourId,                    0xff2a3644 },
        { juce::ListBox::textColourId,                       0xffecf1f6 },
        { juce::ToggleButton::textColourId,                  0xff93a0b0 },
        { juce::ToggleButton::tickColourId,                  0xff1592c8 },
        { juce::ToggleButton::tickDisabledColourId,          0xff5e6b7b },
        { juce::TextEditor::backgroundColourId,              0xff141b24 },
        { juce::TextEditor::outlineColourId,                 0xff2a3644 },
        { juce::TextEditor::focusedOutlineColourId,          0xff1592c8 },
        { juce::TextEditor::textColourId,                    0xffecf1f6 },
        { juce::CaretComponent::caretColourId,               0xff1592c8 },
        { juce::PopupMenu::backgroundColourId,               0xff0e131a },
        { juce::PopupMenu::textColourId,                     0xffecf1f6 },
        { juce::PopupMenu::highlightedBackgroundColourId,    0x401592c8 },
        { juce::PopupMenu::highlightedTextColourId,          0xffecf1f6 },
    };

    // The id is printed in hexadecimal on failure, the form in which the framework's headers list
    // colour ids.
    for (const auto& e : table)
        EXPECT_EQ (lnf.findColour (e.id).getARGB(), e.argb) << std::hex << e.id;

    // Everything else keeps the framework's dark scheme.
    const juce::LookAndFeel_V4 dark;
    // The casts give the braced list one element type; enumerators of different enums would not
    // let the compiler deduce one.
    for (const int id : { static_cast<int> (juce::TextEditor::highlightColourId),
                          static_cast<int> (juce::AlertWindow::backgroundColourId),
                          static_cast<int> (juce::TooltipWindow::backgroundColourId),
                          static_cast<int> (juce::DocumentWindow::textColourId) })
        EXPECT_EQ (lnf.findColour (id), dark.findColour (id)) << std::hex << id;
}

TEST_F (LookAndFeelTest, KoreanLabelDrawsDistinctGlyphsThroughThisLookAndFeel)
{
    // A font without a name resolves to the proportional family and a request for Consolas to the
    // fixed-width one, so existing font names in the code keep working with Korean text.
    EXPECT_EQ (lnf.getTypefaceForFont (juce::Font (14.0f))->getName(), "NanumGothic");
    EXPECT_EQ (lnf.getTypefaceForFont (juce::Font ("Consolas", 14.0f, juce::Font::plain))->getName(), "NanumGothicCoding");

    // Typefaces are resolved through the default look and feel: make this one the default so
    // the label's text is shaped by it alone.
    struct ScopedDefault
    {
        // The cache is cleared after the switch: a typeface cached under the previous default
        // would otherwise be reused, and the label would not be drawn through lnf.
        explicit ScopedDefault (juce::LookAndFeel& l) { juce::LookAndFeel::setDefaultLookAndFeel (&l); juce::Typeface::clearTypefaceCache(); }
        // Runs at the end of the test body, which is before the fixture destroys lnf.
        ~ScopedDefault() { KoreanFonts::installAsDefaults(); }
    } asDefault (lnf);

    // Draws one syllable into a 120x40 snapshot. The label is local and not in owned, so the
    // lambda detaches it from lnf itself.
    const auto renderLabel = [this] (const char* text)
    {
        juce::Label label ({}, u8 (text));
        label.setLookAndFeel (&lnf);
        label.setFont (juce::Font (24.0f));
        label.setSize (120, 40);
        auto image = label.createComponentSnapshot (label.getLocalBounds(), true, 1.0f);
        label.setLookAndFeel (nullptr);
        return image;
    };

    const auto ga = renderLabel ("가");
    const auto na = renderLabel ("나");
    const auto eum = renderLabel ("음");

    // A font without Hangul draws the same placeholder for every syllable, which would pass a mere
    // check for ink. Hence both: enough pixels for something to be there, and pairwise different
    // pictures.
    EXPECT_GT (opaquePixels (ga), 20);
    EXPECT_FALSE (samePixels (ga, na));
    EXPECT_FALSE (samePixels (ga, eum));
    EXPECT_FALSE (samePixels (na, eum));
}

// From a height of 46 the radius is half the height (46 gives 23). Below that it is 0.35 of the
// shorter side, at most 12: 30x30 gives 10.5, 20x10 gives 3.5, and 200x40 would give 14 but is
// held at 12. A cornerRadius property overrides both rules.
TEST_F (LookAndFeelTest, ButtonCornerRadius)
{
    struct Case { int w, h; double property; float radius; }; // property < 0: not set
    const Case cases[] = {
        { 200, 50, -1, 25.0f },  // pill
        { 200, 46, -1, 23.0f },
        { 200, 45, -1, 12.0f },
        { 200, 40, -1, 12.0f },
        { 30, 30, -1, 10.5f },
        { 20, 10, -1, 3.5f },
        { 200, 50, 4, 4.0f },
        { 30, 20, 4, 4.0f },
        { 200, 40, 0, 0.0f },
    };

    for (const auto& c : cases)
    {
        auto& b = button (c.w, c.h);
        // Zero is a real value that asks for square corners, so it must be set and not treated
        // like a missing property; a negative number marks the cases without one.
        if (c.property >= 0)
            b.getProperties().set ("cornerRadius", c.property);

        EXPECT_FLOAT_EQ (ZELLookAndFeel::buttonCornerRadius (b), c.radius) << c.w << "x" << c.h;
    }

    // Called directly, the standard corner knows no pill rule: 100x100 stays at the cap of 12
    // although its height is above 46.
    EXPECT_FLOAT_EQ (ZELLookAndFeel::standardCorner (100.0f, 10.0f), 3.5f);
    EXPECT_FLOAT_EQ (ZELLookAndFeel::standardCorner (100.0f, 100.0f), 12.0f);
}

// Pressing takes 1.5 px off each side, so 100x40 becomes 97x37. A 2x2 button would come out at -1
// and is held at zero size instead.
TEST_F (LookAndFeelTest, ButtonShapeInsetWhilePressed)
{
    EXPECT_EQ (ZELLookAndFeel::buttonShape (100.0f, 40.0f, false), juce::Rectangle<float> (0.0f, 0.0f, 100.0f, 40.0f));
    EXPECT_EQ (ZELLookAndFeel::buttonShape (100.0f, 40.0f, true), juce::Rectangle<float> (1.5f, 1.5f, 97.0f, 37.0f));
    EXPECT_EQ (ZELLookAndFeel::buttonShape (2.0f, 2.0f, true), juce::Rectangle<float> (1.5f, 1.5f, 0.0f, 0.0f));
}

TEST_F (LookAndFeelTest, ButtonFillColourStates)
{
    // Each step lands on whole 8-bit channels, so two steps may be up to 2 off the exact product.
    const auto expectChannels = [] (juce::Colour c, juce::uint32 base, double (*f) (double), double tolerance = 1.0)
    {
        const juce::Colour b (base);
        EXPECT_NEAR (c.getRed(), f (b.getRed()), tolerance);
        EXPECT_NEAR (c.getGreen(), f (b.getGreen()), tolerance);
        EXPECT_NEAR (c.getBlue(), f (b.getBlue()), tolerance);
        EXPECT_EQ (c.getAlpha(), b.getAlpha());
    };
    // The factors are 1/1.12 and 1/1.1: brightening shrinks the distance to 255, darkening scales
    // the channel itself. For the red channel 0x14 = 20 that gives about 45.2 and 18.2.
    const auto brighter = [] (double v) { return 255.0 - (255.0 - v) * 0.892857; };
    const auto darker = [] (double v) { return v * 0.909091; };
    // With both flags set the colour is brightened first and then darkened, 20 to 45.2 to 41.1.
    // The order matters, since the two steps don't commute.
    const auto both = [] (double v) { return (255.0 - (255.0 - v) * 0.892857) * 0.909091; };

    auto& b = button (120, 40);
    EXPECT_EQ (ZELLookAndFeel::buttonFillColour (b, false, false).getARGB(), 0xff141b24u);
    expectChannels (ZELLookAndFeel::buttonFillColour (b, true, false), 0xff141b24, brighter);
    expectChannels (ZELLookAndFeel::buttonFillColour (b, false, true), 0xff141b24, darker);
    expectChannels (ZELLookAndFeel::buttonFillColour (b, true, true), 0xff141b24, both, 2.0);

    // A toggled button starts from buttonOnColourId, and the brightening then applies to that
    // colour in the same way.
    b.setToggleState (true, juce::dontSendNotification);
    EXPECT_EQ (ZELLookAndFeel::buttonFillColour (b, false, false).getARGB(), 0xff1592c8u);
    expectChannels (ZELLookAndFeel::buttonFillColour (b, true, false), 0xff1592c8, brighter);

    // Disabled: a quarter of the saturation, 55 % of the brightness, alpha untouched.
    auto& red = button (120, 40);
    // This red has full brightness and a saturation of about 0.64, so the disabled colour should
    // come out near 0.55 and 0.16. The half-transparent alpha shows that disabling doesn't touch
    // it.
    red.setColour (juce::TextButton::buttonColourId, juce::Colour (0x80ff5d6cu));
    red.setEnabled (false);
    const auto grey = ZELLookAndFeel::buttonFillColour (red, false, false);
    const juce::Colour original (0x80ff5d6cu);
    EXPECT_EQ (grey.getAlpha(), 0x80);
    EXPECT_NEAR (grey.getSaturation(), original.getSaturation() * 0.25f, 0.01f);
    EXPECT_NEAR (grey.getBrightness(), original.getBrightness() * 0.55f, 0.01f);
}

// The outline depends on the colour the button resolves to, not on whether someone set it: one
// step in the blue channel removes it, while setting the default colour explicitly keeps it. A
// toggled button has none.
TEST_F (LookAndFeelTest, OnlyTheDefaultSecondaryColourGetsAnOutline)
{
    auto& plain = button (120, 40);
    EXPECT_TRUE (ZELLookAndFeel::buttonHasOutline (plain));

    auto& on = button (120, 40);
    on.setToggleState (true, juce::dontSendNotification);
    EXPECT_FALSE (ZELLookAndFeel::buttonHasOutline (on));

    auto& styled = button (120, 40);
    styled.setColour (juce::TextButton::buttonColourId, juce::Colour (0xff141b25u));
    EXPECT_FALSE (ZELLookAndFeel::buttonHasOutline (styled));

    auto& explicitSecondary = button (120, 40);
    explicitSecondary.setColour (juce::TextButton::buttonColourId, juce::Colour (0xff141b24u));
    EXPECT_TRUE (ZELLookAndFeel::buttonHasOutline (explicitSecondary));

    // The same colour at another alpha is a different colour.
    auto& translucent = button (120, 40);
    translucent.setColour (juce::TextButton::buttonColourId, juce::Colour (0x80141b24u));
    EXPECT_FALSE (ZELLookAndFeel::buttonHasOutline (translucent));
}

TEST_F (LookAndFeelTest, ButtonTextFontAreaAndColour)
{
    // The heights straddle both thresholds: up to 33 the font is 13, from 34 to 45 it is 15, from
    // 46 it is 17.
    struct Case { int h; float font; };
    for (const auto c : { Case { 45, 15.0f }, Case { 46, 17.0f }, Case { 60, 17.0f }, Case { 33, 13.0f },
                          Case { 34, 15.0f }, Case { 10, 13.0f } })
    {
        EXPECT_FLOAT_EQ (ZELLookAndFeel::textButtonFontHeight (c.h), c.font) << c.h;
        const auto f = lnf.getTextButtonFont (button (100, c.h), c.h);
        EXPECT_FLOAT_EQ (f.getHeight(), c.font) << c.h;
        EXPECT_TRUE (f.isBold());
    }

    // The side margin is an eighth of the width, between 1 and 8 px: 200 gives 8, 40 gives 5, and
    // 4 rounds down to 0 and is raised to 1. At width 0 the margins exceed the button, and the
    // text width stops at 0.
    EXPECT_EQ (ZELLookAndFeel::buttonTextArea (200, 40), juce::Rectangle<int> (8, 0, 184, 40));
    EXPECT_EQ (ZELLookAndFeel::buttonTextArea (40, 30), juce::Rectangle<int> (5, 0, 30, 30));
    EXPECT_EQ (ZELLookAndFeel::buttonTextArea (4, 20), juce::Rectangle<int> (1, 0, 2, 20));
    EXPECT_EQ (ZELLookAndFeel::buttonTextArea (0, 0), juce::Rectangle<int> (1, 0, 0, 0));

    auto& b = button (120, 40);
    EXPECT_EQ (ZELLookAndFeel::buttonTextColour (b).getARGB(), 0xff93a0b0u);
    b.setToggleState (true, juce::dontSendNotification);
    EXPECT_EQ (ZELLookAndFeel::buttonTextColour (b).getARGB(), 0xffecf1f6u);
    b.setEnabled (false);
    // Disabling keeps the toggled text colour and lowers its alpha to 45 %: 0.45 * 255 is about
    // 115, or 0x73.
    EXPECT_EQ (ZELLookAndFeel::buttonTextColour (b).getARGB(), 0x73ecf1f6u);
}

TEST_F (LookAndFeelTest, LongButtonTextShrinksToOneLineButNotBelow8)
{
    const auto shortFont = ZELLookAndFeel::buttonTextFont ("OK", 200, 40);
    EXPECT_FLOAT_EQ (shortFont.getHeight(), 15.0f);
    EXPECT_TRUE (shortFont.isBold());

    const auto text = u8 ("측정 결과를 세션에 저장");
    const auto fit = ZELLookAndFeel::buttonTextFont (text, 120, 40);
    // Guards the test itself: if the text already fitted at the full 15, the checks on the
    // shrunken font would prove nothing.
    ASSERT_GT (juce::Font (15.0f, juce::Font::bold).getStringWidthFloat (text), 104.0f);
    EXPECT_LT (fit.getHeight(), 15.0f);
    EXPECT_GE (fit.getHeight(), 8.0f);
    EXPECT_TRUE (fit.isBold());
    EXPECT_NEAR (fit.getStringWidthFloat (text), 104.0f, 2.0f); // the 104 px text area, filled

    // A 30 px button has 3 px margins and leaves 24 px, far too little for this text. The font
    // stops at 8 and the text may then overflow its area.
    const auto tiny = ZELLookAndFeel::buttonTextFont (text, 30, 40);
    EXPECT_FLOAT_EQ (tiny.getHeight(), 8.0f);

    // An empty text needs no room, so it keeps the full font even at width 0.
    const auto empty = ZELLookAndFeel::buttonTextFont ({}, 0, 40);
    EXPECT_FLOAT_EQ (empty.getHeight(), 15.0f);
}

// The widths rows are laid out from: at the width given the text keeps its font and its one line,
// a pixel narrower it would not (the margins are at their widest from 64 px up).
TEST_F (LookAndFeelTest, WidthsToFitKeepTheTextWholeAndAreNoWiderThanThat)
{
    struct ButtonCase { const char* text; int height; };
    // The heights cover all three font sizes: 30 and 32 use 13, 40 uses 15 and 50 uses 17.
    for (const auto c : { ButtonCase { "스냅 지우기", 32 }, ButtonCase { "스냅 지우기", 40 }, ButtonCase { "크로스오버 끄기", 50 },
                          ButtonCase { "발생기: 끔", 30 } })
    {
        const auto text = u8 (c.text);
        const int w = ZELLookAndFeel::textButtonWidthToFit (text, c.height);
        SCOPED_TRACE (text + " at height " + juce::String (c.height) + ": " + juce::String (w) + " px");
        EXPECT_FLOAT_EQ (ZELLookAndFeel::buttonTextFont (text, w, c.height).getHeight(), ZELLookAndFeel::textButtonFontHeight (c.height));
        // One pixel less must already shrink the font, which proves that the returned width is the
        // smallest that works and not just a generous one.
        EXPECT_LT (ZELLookAndFeel::buttonTextFont (text, w - 1, c.height).getHeight(), ZELLookAndFeel::textButtonFontHeight (c.height));
    }

    // The widest choice decides, whichever is selected; the box's own text counts too.
    const juce::Font comboFont (15.0f);
    // Two margins are nested: the box leaves an area for its label, and the label insets its text
    // again. A 120 px box leaves 84 px for the label and 80 px for the text.
    const auto areaWidth = [] (int boxWidth)
    { return static_cast<float> (ZELLookAndFeel::labelTextArea (ZELLookAndFeel::comboBoxTextArea (boxWidth, 32).getWidth(), 32).getWidth()); };

    juce::ComboBox box;
    box.addItemList ({ "0.05 V", u8 ("화이트 노이즈"), "500 us/div" }, 1);
    // Selects a short entry on purpose, so a width measured from the selection alone would come
    // out too small.
    box.setSelectedId (1, juce::dontSendNotification);
    const auto widest = comboFont.getStringWidthFloat (u8 ("화이트 노이즈"));
    ASSERT_GT (widest, comboFont.getStringWidthFloat ("500 us/div"));
    const int w = ZELLookAndFeel::comboBoxWidthToFit (box);
    EXPECT_GE (areaWidth (w), widest);
    EXPECT_LT (areaWidth (w - 1), widest);

    box.setEditableText (true);
    // This text starts with the widest entry and goes on, so no entry in the list is wide enough
    // for it.
    box.setText (u8 ("화이트 노이즈와 핑크 노이즈"), juce::dontSendNotification);
    EXPECT_GE (areaWidth (ZELLookAndFeel::comboBoxWidthToFit (box)), comboFont.getStringWidthFloat (box.getText()));

    // The 40 px are the box's full margins of 12 and 24 plus 2 on each side of the label's text.
    EXPECT_EQ (ZELLookAndFeel::comboBoxWidthToFit (juce::ComboBox()), 40);   // nothing to show: the margins alone
}

TEST_F (LookAndFeelTest, ToggleSwitchGeometry)
{
    // The track height is the component's, held between 24 and 30, and its width is 1.62 times
    // that: height 27 gives 43.74. It is centred vertically, so in a 20 px component it starts at
    // -2. The knob keeps 2.5 px from the track's edge on either side: switched on at height 40,
    // its x is 48.6 - 2.5 - 25 = 21.1. The text takes the width right of the switch, or 0 when the
    // switch is wider than the component.
    struct Case { int w, h; bool on; juce::Rectangle<float> track, knob; juce::Rectangle<int> text; };
    const Case cases[] = {
        { 200, 20, false, { 0.0f, -2.0f, 38.88f, 24.0f }, { 2.5f, 0.5f, 19.0f, 19.0f }, { 50, 0, 150, 20 } },
        { 200, 40, false, { 0.0f, 5.0f, 48.6f, 30.0f }, { 2.5f, 7.5f, 25.0f, 25.0f }, { 60, 0, 140, 40 } },
        { 200, 40, true,  { 0.0f, 5.0f, 48.6f, 30.0f }, { 21.1f, 7.5f, 25.0f, 25.0f }, { 60, 0, 140, 40 } },
        { 200, 27, true,  { 0.0f, 0.0f, 43.74f, 27.0f }, { 19.24f, 2.5f, 22.0f, 22.0f }, { 55, 0, 145, 27 } },
        { 30, 30, false,  { 0.0f, 0.0f, 48.6f, 30.0f }, { 2.5f, 2.5f, 25.0f, 25.0f }, { 60, 0, 0, 30 } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.w) + "x" + juce::String (c.h) + (c.on ? " on" : " off"));
        const auto g = ZELLookAndFeel::switchGeometry (c.w, c.h, c.on);
        expectNear (g.track, c.track);
        expectNear (g.knob, c.knob);
        EXPECT_EQ (g.textArea, c.text);
    }
}

TEST_F (LookAndFeelTest, ScrollbarComboBoxAndLabelAreas)
{
    // Across the bar the thumb leaves 3 px on each side, so 10 px become 4. Along it the start
    // counts from the bar's origin: 5 + 40 = 45 in the horizontal case.
    expectNear (ZELLookAndFeel::scrollbarThumb (0, 0, 10, 200, true, 20, 50), { 3.0f, 20.0f, 4.0f, 50.0f });
    expectNear (ZELLookAndFeel::scrollbarThumb (5, 2, 300, 10, false, 40, 80), { 45.0f, 5.0f, 80.0f, 4.0f });
    // White at 40 % alpha when the flag is set and at 16 % otherwise.
    EXPECT_EQ (ZELLookAndFeel::scrollbarThumbColour (true).getARGB(), 0x66ffffffu);
    EXPECT_EQ (ZELLookAndFeel::scrollbarThumbColour (false).getARGB(), 0x29ffffffu);

    // The left margin is a sixth of the width, at most 12, and the right one half the width, at
    // most 24. So 60 leaves 60 - 10 - 24 = 26, and 30 leaves 30 - 5 - 15 = 10.
    EXPECT_EQ (ZELLookAndFeel::comboBoxTextArea (120, 30), juce::Rectangle<int> (12, 0, 84, 30));
    EXPECT_EQ (ZELLookAndFeel::comboBoxTextArea (60, 24), juce::Rectangle<int> (10, 0, 26, 24));
    EXPECT_EQ (ZELLookAndFeel::comboBoxTextArea (30, 24), juce::Rectangle<int> (5, 0, 10, 24));

    juce::ComboBox box;
    box.setSize (120, 30);
    juce::Label label;
    // The override must place the label exactly where the static function says, because the width
    // calculation for combo boxes relies on the same area.
    lnf.positionComboBoxText (box, label);
    EXPECT_EQ (label.getBounds(), juce::Rectangle<int> (12, 0, 84, 30));
    EXPECT_FLOAT_EQ (label.getFont().getHeight(), 15.0f);

    EXPECT_EQ (ZELLookAndFeel::labelTextArea (100, 20), juce::Rectangle<int> (2, 0, 96, 20));
    EXPECT_EQ (ZELLookAndFeel::labelTextArea (3, 10), juce::Rectangle<int> (2, 0, 0, 10));

    // Lines a label may take: what its height holds, never fewer than the two it always had.
    EXPECT_EQ (ZELLookAndFeel::labelMaximumLines (20, 15.0f), 2);
    // Height divided by font height, rounded down: 44 / 15 holds two lines, 45 / 15 three, 120 /
    // 13 nine. A font height of 0 gives the minimum of two rather than a division by zero.
    EXPECT_EQ (ZELLookAndFeel::labelMaximumLines (44, 15.0f), 2);
    EXPECT_EQ (ZELLookAndFeel::labelMaximumLines (45, 15.0f), 3);
    EXPECT_EQ (ZELLookAndFeel::labelMaximumLines (120, 13.0f), 9);
    EXPECT_EQ (ZELLookAndFeel::labelMaximumLines (0, 13.0f), 2);
    EXPECT_EQ (ZELLookAndFeel::labelMaximumLines (120, 0.0f), 2);

    EXPECT_FLOAT_EQ (lnf.getPopupMenuFont().getHeight(), 16.0f);
    EXPECT_FLOAT_EQ (lnf.getComboBoxFont (box).getHeight(), 15.0f);

    // A label keeps the font set on it, size and weight included, whereas the combo box and menu
    // fonts have fixed heights.
    label.setFont (juce::Font (22.0f, juce::Font::bold));
    EXPECT_FLOAT_EQ (lnf.getLabelFont (label).getHeight(), 22.0f);
    EXPECT_TRUE (lnf.getLabelFont (label).isBold());
}

TEST_F (LookAndFeelTest, DrawingPaintsWhereExpected)
{
    const auto paintInto = [] (int w, int h, const std::function<void (juce::Graphics&)>& draw)
    {
        // The image starts cleared to transparent, so any pixel counted later was painted by the
        // callback.
        juce::Image image (juce::Image::ARGB, w, h, true);
        juce::Graphics g (image);
        draw (g);
        return image;
    };

    // A text editor without the keyboard focus has no outline at all; its background is drawn.
    juce::TextEditor editor;
    editor.setSize (100, 30);
    EXPECT_EQ (opaquePixels (paintInto (100, 30, [&] (juce::Graphics& g) { lnf.drawTextEditorOutline (g, 100, 30, editor); })), 0);
    // The area is 3000 px; the limit leaves room for rounded corners and soft edges. The limits
    // for the button, combo box and menu below are set under their full areas in the same way.
    EXPECT_GT (opaquePixels (paintInto (100, 30, [&] (juce::Graphics& g) { lnf.fillTextEditorBackground (g, 100, 30, editor); })), 2500);

    // A text button draws its background and its text.
    auto& b = button (160, 40, u8 ("측정 시작"));
    const auto withText = b.createComponentSnapshot (b.getLocalBounds(), true, 1.0f);
    b.setButtonText ({});
    // Same button, same size, text removed: any difference between the two pictures comes from the
    // text.
    const auto withoutText = b.createComponentSnapshot (b.getLocalBounds(), true, 1.0f);
    EXPECT_GT (opaquePixels (withoutText), 5000);
    EXPECT_FALSE (samePixels (withText, withoutText));

    // Combo box, menu background, sliders and scroll bar thumbs draw something.
    juce::ComboBox box;
    box.setSize (120, 30);
    EXPECT_GT (opaquePixels (paintInto (120, 30, [&] (juce::Graphics& g) { lnf.drawComboBox (g, 120, 30, false, 0, 0, 0, 0, box); })), 3000);
    EXPECT_GT (opaquePixels (paintInto (200, 100, [&] (juce::Graphics& g) { lnf.drawPopupMenuBackground (g, 200, 100); })), 19000);

    juce::Slider slider (juce::Slider::LinearHorizontal, juce::Slider::NoTextBox);
    slider.setLookAndFeel (&lnf);
    slider.setSize (200, 30);
    EXPECT_GT (opaquePixels (paintInto (200, 30, [&] (juce::Graphics& g)
                                       { lnf.drawLinearSlider (g, 0, 0, 200, 30, 100.0f, 0.0f, 0.0f, juce::Slider::LinearHorizontal, slider); })), 1000);

    juce::Slider knob (juce::Slider::RotaryHorizontalVerticalDrag, juce::Slider::NoTextBox);
    knob.setSize (80, 80);
    // The angles are radians clockwise from the top, so position 0.5 between -2.4 and 2.4 points
    // straight up.
    EXPECT_GT (opaquePixels (paintInto (80, 80, [&] (juce::Graphics& g)
                                       { lnf.drawRotarySlider (g, 0, 0, 80, 80, 0.5f, -2.4f, 2.4f, knob); })), 300);
    // The slider is local and not in owned, so the fixture's destructor would not detach it.
    slider.setLookAndFeel (nullptr);

    juce::ScrollBar bar (true);
    const auto thumb = paintInto (10, 200, [&] (juce::Graphics& g) { lnf.drawScrollbar (g, bar, 0, 0, 10, 200, true, 20, 50, false, false); });
    // The thumb covers about 4x50 = 200 px, less its rounded ends.
    EXPECT_GT (opaquePixels (thumb), 150);
    // This point lies in the thumb's column but above its start at 20, so paint here could come
    // only from a track.
    EXPECT_EQ (thumb.getPixelAt (5, 10).getAlpha(), 0); // the track stays transparent
}

} // namespace zel_look_and_feel_test
