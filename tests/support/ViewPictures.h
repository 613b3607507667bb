#pragma once

// Pictures of a screen's widgets: a widget painted the way the program paints it, with a note of
// every glyph it draws (which glyph, in which font and colour, and where), so that a test can say
// which text appears in which area and prove that Korean text comes out as real Hangul glyphs. JUCE
// on Linux has no per-glyph fallback, so a font without Hangul leaves boxes or nothing, and a wrong
// typeface name fails silently: only the glyphs and the pixels tell.
//
// Tests that put a widget in a window on the desktop are named *OnDisplay* and derive their fixture
// from viewpictures::OnDisplay: skipped without a display, and run under Xvfb by the suite's
// windowed ctest entry, where ZEL_REQUIRE_DISPLAY turns a missing display into a failure.
//
// The pictures for review go to one folder, picturesFolder(); every run replaces them.

#include "shell/Palette.h"
#include "shell/ZELLookAndFeel.h"

#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <initializer_list>
#include <vector>

namespace viewpictures
{
    //==============================================================================================
    // A display

    bool hasDisplay();

    // For a fixture's SetUp: skips the test without a display, fails it where one was promised
    // (ZEL_REQUIRE_DISPLAY). The caller returns when the test was skipped or has failed.
    void skipWithoutDisplay();

    struct OnDisplay : ::testing::Test
    {
        void SetUp() override { skipWithoutDisplay(); }
    };

    // A widget as the only child of a window on the desktop, for as long as the object lives. The
    // widget keeps its own visibility unless it is made visible here (screens add some hidden). With
    // a look and feel (which must outlive the object) the widget inherits it from the window, as a
    // screen's widgets inherit the main component's.
    class OnScreen
    {
    public:
        OnScreen (juce::Component& widget, int width, int height, bool makeVisible = true,
                  juce::LookAndFeel* lookAndFeel = nullptr);
        ~OnScreen();

        OnScreen (const OnScreen&) = delete;
        OnScreen& operator= (const OnScreen&) = delete;

    private:
        juce::Component& widget;
        juce::Component window;
    };

    //==============================================================================================
    // Painting with a note of every glyph

    struct DrawnGlyph
    {
        int glyph = 0;
        juce::Font font;
        juce::Point<float> origin;  // left end of the glyph's baseline, in the picture's pixels
        juce::Colour colour;        // of the fill it was drawn with
    };

    // Paints through JUCE's software renderer and notes each glyph. With drawGlyphs false the glyphs
    // are noted but not drawn, so that two pictures differ exactly by their text. It also counts the
    // shapes that reached it with a coordinate that is no number (the bounds of a path would hide
    // one: min and max skip it).
    class Recorder final : public juce::LowLevelGraphicsContext
    {
    public:
        Recorder (const juce::Image& image, bool drawGlyphs);

        std::vector<DrawnGlyph> glyphs;
        int nonFiniteShapes = 0;

        bool isVectorDevice() const override { return false; }
        void setOrigin (juce::Point<int>) override;
        void addTransform (const juce::AffineTransform&) override;
        float getPhysicalPixelScaleFactor() override { return inner.getPhysicalPixelScaleFactor(); }
        bool clipToRectangle (const juce::Rectangle<int>& r) override { return inner.clipToRectangle (r); }
        bool clipToRectangleList (const juce::RectangleList<int>& r) override { return inner.clipToRectangleList (r); }
        void excludeClipRectangle (const juce::Rectangle<int>& r) override { inner.excludeClipRectangle (r); }
        void clipToPath (const juce::Path&, const juce::AffineTransform&) override;
        void clipToImageAlpha (const juce::Image& i, const juce::AffineTransform& t) override { inner.clipToImageAlpha (i, t); }
        bool clipRegionIntersects (const juce::Rectangle<int>& r) override { return inner.clipRegionIntersects (r); }
        juce::Rectangle<int> getClipBounds() const override { return inner.getClipBounds(); }
        bool isClipEmpty() const override { return inner.isClipEmpty(); }
        void saveState() override;
        void restoreState() override;
        void beginTransparencyLayer (float opacity) override;
        void endTransparencyLayer() override;
        void setFill (const juce::FillType&) override;
        void setOpacity (float o) override { inner.setOpacity (o); }
        void setInterpolationQuality (juce::Graphics::ResamplingQuality q) override { inner.setInterpolationQuality (q); }
        void fillRect (const juce::Rectangle<int>& r, bool replace) override { inner.fillRect (r, replace); }
        void fillRect (const juce::Rectangle<float>&) override;
        void fillRectList (const juce::RectangleList<float>&) override;
        void fillPath (const juce::Path&, const juce::AffineTransform&) override;
        void drawImage (const juce::Image& i, const juce::AffineTransform& t) override { inner.drawImage (i, t); }
        void drawLine (const juce::Line<float>&) override;
        void setFont (const juce::Font&) override;
        const juce::Font& getFont() override { return inner.getFont(); }
        void drawGlyph (int glyph, const juce::AffineTransform&) override;

    private:
        struct State
        {
            juce::AffineTransform transform;
            juce::Colour colour;
        };

        juce::LowLevelGraphicsSoftwareRenderer inner;
        bool drawGlyphs;
        juce::Font font;
        State state;
        std::vector<State> saved;

        void check (std::initializer_list<float> values);
        void check (const juce::Path&);
    };

    struct Rendered
    {
        juce::Image image;          // as painted
        juce::Image withoutText;    // the same without any glyph
        std::vector<DrawnGlyph> glyphs;
        int nonFiniteShapes = 0;

        // The glyphs whose baseline starts inside the area, in drawing order. Text boxes are often
        // rounded to whole pixels, so a glyph may start up to a pixel left of the area.
        std::vector<DrawnGlyph> glyphsIn (juce::Rectangle<float> area) const;

        // The characters drawn inside the area, blanks left out (they draw no glyph): compare with
        // withoutBlanks of the expected text. A glyph that stands for no single character reads "?".
        juce::String textIn (juce::Rectangle<float> area) const;

        // The colour of the text inside the area; transparent when there is none, or two colours.
        juce::Colour colourIn (juce::Rectangle<float> area) const;
    };

    // The widget and its children as paintEntireComponent draws them, over a background: by
    // default the screens' own, which lies under every widget.
    Rendered render (juce::Component& widget, juce::Colour background = Palette::background);

    // Whatever `paint` draws into a w x h picture, over the background (none when transparent):
    // for painters that are not widgets, such as report pages.
    Rendered render (int w, int h, const std::function<void (juce::Graphics&)>& paint, juce::Colour background);

    juce::String withoutBlanks (const juce::String& text);

    // Whether the text was drawn inside the area as the user would read it: its non-blank
    // characters as consecutive glyphs of one font, every glyph starting in the area; every Hangul
    // syllable with an outline of its own (not empty, not the font's box for a character it lacks,
    // not the same as another syllable's), each leaving at least 12 pixels of ink in its own cell;
    // and at least 4 pixels of ink per character in all. Ink is a pixel that differs visibly from
    // the picture painted without text, so nothing else the widget draws there counts.
    ::testing::AssertionResult drewText (const Rendered&, const juce::String& text, juce::Rectangle<float> area);

    //==============================================================================================
    // Where a screen's widgets lie

    // The content area the main window gives a screen at its standard size: the size a screen's
    // picture shows it at, as the user first sees it.
    int screenWidth();
    int screenHeight();

    // A widget's area in the screen's picture, through any parents between them.
    juce::Rectangle<float> area (const juce::Component& widget, const juce::Component& screen);

    // A fixture for pictures of a screen: the program's look and feel for the screen to take, and
    // animations off, so that a picture shows where a widget ends up and not a frame on the way.
    struct ScreenPicture : ::testing::Test
    {
        ScreenPicture();

        ZELLookAndFeel lookAndFeel;
    };

    //==============================================================================================
    // The pictures for review

    // $ZEL_TEST_PICTURES (relative to the working directory), else "pictures" beside the test binary.
    juce::File picturesFolder();

    // Writes <name>.png into the pictures folder, replacing an older one, and prints its path.
    ::testing::AssertionResult savePicture (const juce::Image&, const juce::String& name);

    // Whether two pictures are the same size and the same pixel for pixel; else where they first
    // differ.
    ::testing::AssertionResult samePixels (const juce::Image& a, const juce::Image& b);

    // A whole screen as the program shows it, kept for review under <name>: the program's look and
    // feel, animations switched off (and left off), laid out afresh and rendered over the screens'
    // background. The screen keeps no look and feel afterwards. The test fails when the picture
    // cannot be saved or a shape was drawn from coordinates that are not finite.
    Rendered saveScreenPicture (juce::Component& screen, const juce::String& name);

    // A screen as it stands, painted at each size in turn (it keeps the last), each picture kept for
    // review under its name and failing the test where a shape was drawn from coordinates that are
    // not finite; check then reads the picture, traced with the name.
    struct PictureSize
    {
        int width, height;
        const char* name;
    };

    void checkAtSizes (juce::Component& screen, std::initializer_list<PictureSize> sizes,
                       const std::function<void (const Rendered&)>& check);
}
