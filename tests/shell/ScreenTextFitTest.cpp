// Every screen of the program's table, built in the main component at the standard window size
// (1440 x 900) and at the smallest (1100 x 700): the text of every label, text button, toggle button
// and combo box it shows fits the part of its box that is on screen, in the font the look and feel
// draws it with. A text that does not fit is squeezed, shrunk, cut or ended with "..." by JUCE, and
// the installer reads something else than what it says.

#include "setup/ChannelsPanel.h"
#include "shell/MainComponent.h"
#include "shell/ScreenTable.h"
#include "shell/ZELLookAndFeel.h"
#include "tuning/XoverPanel.h"
#include "tests/shell/ShellTestSupport.h"
#include "tests/support/TestSupport.h"
#include "tests/support/UiTestSupport.h"
#include "tests/support/ViewPictures.h"

#include <gtest/gtest.h>

#include <cmath>
#include <iostream>
#include <set>
#include <vector>

// The suite compiles several test files as one: this file's own names stay in a namespace of its own.
namespace screen_text_fit_test
{

namespace
{
    // The part of a widget's box that the user sees, in the screen's coordinates: cut by every
    // parent on the way up. Inside a viewport the user scrolls up and down to whatever lies there,
    // so from the viewport up only the sides cut.
    juce::Rectangle<int> visibleArea (const juce::Component& widget, const juce::Component& screen)
    {
        auto area = widget.getLocalBounds();
        const juce::Component* child = &widget;
        bool scrolls = false;

        for (auto* parent = widget.getParentComponent(); parent != nullptr && child != &screen;
             child = parent, parent = parent->getParentComponent())
        {
            area += child->getPosition();
            const auto inside = parent->getLocalBounds();
            scrolls = scrolls || dynamic_cast<const juce::Viewport*> (parent->getParentComponent()) != nullptr;
            area = scrolls ? area.withLeft (std::max (area.getX(), inside.getX())).withRight (std::min (area.getRight(), inside.getRight()))
                           : area.getIntersection (inside);
            if (area.getWidth() <= 0)
                return {};
        }

        return area;
    }

    bool showing (const juce::Component& widget, const juce::Component& screen)
    {
        for (auto* c = &widget; c != nullptr && c != &screen; c = c->getParentComponent())
            if (! c->isVisible())
                return false;
        return true;
    }

    // The lines the text takes when wrapped at the width, without squeezing, and its widest line.
    struct Wrapped
    {
        int lines = 0;
        float width = 0.0f;
    };

    Wrapped wrap (const juce::String& text, const juce::Font& font, float width)
    {
        juce::GlyphArrangement glyphs;
        glyphs.addJustifiedText (font, text, 0.0f, 0.0f, width, juce::Justification::left);

        std::set<int> baselines;
        Wrapped w;
        for (int i = 0; i < glyphs.getNumGlyphs(); ++i)
        {
            const auto& g = glyphs.getGlyph (i);
            baselines.insert (juce::roundToInt (g.getBaselineY()));
            if (! g.isWhitespace())
                w.width = std::max (w.width, g.getRight());
        }
        w.lines = static_cast<int> (baselines.size());
        return w;
    }

    struct Misfit
    {
        juce::String widget, text, why;
    };

    // Whether the text fits the area (widget coordinates) at the font on at most maxLines lines,
    // as much of the area as is visible; why not, when it does not.
    juce::String misfit (const juce::String& text, const juce::Font& font, juce::Rectangle<int> area,
                         juce::Rectangle<int> visibleInWidget, int maxLines)
    {
        const auto seen = area.getIntersection (visibleInWidget);
        if (seen.getWidth() < area.getWidth() - 1 || seen.getHeight() < std::min (area.getHeight(), juce::roundToInt (std::ceil (font.getHeight()))))
            return "its box is cut to " + seen.toString() + " of " + area.toString();

        // Half a pixel: boxes are whole pixels, glyph widths are not.
        const auto w = wrap (text, font, static_cast<float> (area.getWidth()) + 0.5f);
        const auto lines = std::min (maxLines, std::max (1, static_cast<int> (std::floor ((static_cast<float> (area.getHeight()) + 1.0f) / font.getHeight()))));

        if (w.width > static_cast<float> (area.getWidth()) + 0.5f)
            return "a word is " + juce::String (w.width, 1) + " px wide in " + juce::String (area.getWidth()) + " px";
        if (w.lines > lines)
            return juce::String (w.lines) + " lines of " + juce::String (font.getHeight(), 1) + " px where " + juce::String (lines)
                 + " fit (" + area.toString() + ")";
        return {};
    }

    juce::String describe (const juce::Component& c)
    {
        const auto name = c.getName().isNotEmpty() ? c.getName() : c.getComponentID();
        return juce::String (typeid (c).name()) + (name.isNotEmpty() ? " \"" + name + "\"" : juce::String())
             + " at " + c.getBounds().toString();
    }

    // Every text of the screen's widgets that does not fit.
    std::vector<Misfit> misfitsOf (juce::Component& screen)
    {
        std::vector<Misfit> found;

        std::function<void (juce::Component&)> visit = [&] (juce::Component& c)
        {
            for (auto* child : c.getChildren())
                visit (*child);

            if (&c == &screen || ! showing (c, screen))
                return;

            const auto visible = visibleArea (c, screen) - screen.getLocalArea (&c, c.getLocalBounds()).getPosition();
            const auto note = [&] (const juce::String& text, const juce::String& why)
            {
                if (why.isNotEmpty())
                    found.push_back ({ describe (c), text, why });
            };

            if (auto* box = dynamic_cast<juce::ComboBox*> (&c))
            {
                // The selected text and every choice: each is shown in the box when chosen.
                const auto text = ZELLookAndFeel::comboBoxTextArea (box->getWidth(), box->getHeight());
                const auto area = ZELLookAndFeel::labelTextArea (text.getWidth(), text.getHeight()) + text.getPosition();
                juce::StringArray texts { box->getText() };
                for (int i = 0; i < box->getNumItems(); ++i)
                    texts.addIfNotAlreadyThere (box->getItemText (i));
                texts.removeEmptyStrings();
                for (const auto& t : texts)
                    note (t, misfit (t, juce::Font (15.0f), area, visible, 1));
                return;
            }

            if (auto* label = dynamic_cast<juce::Label*> (&c))
            {
                if (dynamic_cast<juce::ComboBox*> (c.getParentComponent()) != nullptr || label->getText().isEmpty()
                    || label->isBeingEdited())
                    return;
                const auto font = label->getFont();
                const auto area = ZELLookAndFeel::labelTextArea (label->getWidth(), label->getHeight());
                note (label->getText(), misfit (label->getText(), font, area, visible,
                                                ZELLookAndFeel::labelMaximumLines (area.getHeight(), font.getHeight())));
                return;
            }

            if (auto* toggle = dynamic_cast<juce::ToggleButton*> (&c))
            {
                if (toggle->getButtonText().isNotEmpty())
                    note (toggle->getButtonText(),
                          misfit (toggle->getButtonText(), juce::Font (15.0f),
                                  ZELLookAndFeel::switchGeometry (toggle->getWidth(), toggle->getHeight(), false).textArea, visible, 2));
                return;
            }

            if (auto* button = dynamic_cast<juce::TextButton*> (&c))
            {
                // Button texts stay on one line and shrink where they are too wide: at the button's
                // own font size they must fit.
                const auto text = button->getButtonText();
                if (text.isNotEmpty())
                    note (text, misfit (text, juce::Font (ZELLookAndFeel::textButtonFontHeight (button->getHeight()), juce::Font::bold),
                                        ZELLookAndFeel::buttonTextArea (button->getWidth(), button->getHeight()), visible, 1));
            }
        };

        visit (screen);
        return found;
    }

    class ScreenTexts : public ::testing::Test
    {
    protected:
        void SetUp() override { testsupport::useTemporarySettingsFolder(); }

        shelltest::ScopedAnimations animations { false };
        testsupport::TempFolder temp;
    };
}

// The checker itself, on widgets whose fit is known: a label one pixel short of its text, a
// label that wraps into the lines it has, a button whose text would shrink, a combo with one choice
// too wide, and a label cut by its parent's edge.
TEST (ScreenTextFit, TheCheckFindsTextsThatDoNotFit)
{
    const ZELLookAndFeel look;
    juce::Component screen;
    screen.setSize (400, 300);

    const juce::Font font (15.0f);
    const auto text = juce::String::fromUTF8 ("측정 시작");
    const auto width = juce::roundToInt (std::ceil (font.getStringWidthFloat (text))) + 4;   // the label's 2 px borders

    juce::Label fits, short1, wraps, cut;
    for (auto* l : { &fits, &short1, &wraps, &cut })
    {
        l->setFont (font);
        l->setText (text, juce::dontSendNotification);
        screen.addAndMakeVisible (l);
    }
    fits.setBounds (0, 0, width, 20);
    short1.setBounds (0, 30, width - 2, 20);
    wraps.setText (text + " " + text + " " + text, juce::dontSendNotification);
    wraps.setBounds (0, 60, width, 50);   // three lines of 15 px
    cut.setBounds (390, 120, width, 20);

    juce::TextButton button (juce::String::fromUTF8 ("크로스오버 끄기"));
    button.setBounds (0, 150, 40, 30);
    screen.addAndMakeVisible (button);

    juce::ComboBox box;
    box.addItem ("1/6 oct", 1);
    box.addItem ("1/24 oct (smoothing)", 2);
    box.setBounds (0, 200, 120, 28);
    screen.addAndMakeVisible (box);

    const auto found = misfitsOf (screen);
    std::set<juce::String> texts;
    for (const auto& m : found)
        texts.insert (m.widget.fromLastOccurrenceOf (" at ", false, false) + " " + m.text);

    const std::set<juce::String> expected {
        short1.getBounds().toString() + " " + text,
        cut.getBounds().toString() + " " + text,
        button.getBounds().toString() + " " + button.getButtonText(),
        box.getBounds().toString() + " 1/24 oct (smoothing)",
    };
    EXPECT_EQ (texts, expected);
}

// Each screen of the table at both window sizes; a screen that fails lists every text that does not fit.
TEST_F (ScreenTexts, EveryTextOfEveryScreenFitsAtTheStandardAndTheSmallestWindow)
{
    MainComponent mc;
    mc.channels().getAllOnButton().onClick();   // every channel: the fullest lists and cards
    // The widest values the crossover's frequency boxes show.
    mc.xover().hpSlider.setValue (20000.0, juce::sendNotificationSync);
    mc.xover().lpSlider.setValue (20000.0, juce::sendNotificationSync);

    struct Size { int width, height; };
    for (const auto size : { Size { 1440, 900 }, Size { 1100, 700 } })
    {
        mc.setSize (size.width, size.height);

        for (const auto& row : screenTable())
        {
            mc.showPanel (row.key);
            testsupport::runPendingMessages();
            auto* screen = mc.findPanel (row.key);
            ASSERT_NE (screen, nullptr) << row.key;

            // Kept for review: the whole window as the installer sees it at this size.
            EXPECT_TRUE (viewpictures::savePicture (mc.createComponentSnapshot (mc.getLocalBounds(), true, 1.0f),
                                                    "window-" + juce::String (size.width) + "x" + juce::String (size.height) + "-" + row.key));

            for (const auto& m : misfitsOf (*screen))
                ADD_FAILURE() << size.width << " x " << size.height << ", screen \"" << row.key << "\": " << m.widget
                              << ": \"" << m.text << "\": " << m.why;
        }
    }
}

} // namespace screen_text_fit_test
