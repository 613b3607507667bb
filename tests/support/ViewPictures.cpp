/*
 * Paints components into images and checks what was drawn, above all that text can be read. A
 * Recorder passes drawing calls on to the inner renderer and notes glyph origins, colours and
 * non-finite coordinates on the way. render paints twice, with and without glyphs, and hands back
 * both images with the glyphs of the first pass. drewText searches those glyphs for a text and
 * then compares the two images to count its ink. The remaining helpers save pictures as PNG files,
 * compare them, and put widgets or whole screens in place for painting.
 */
#include "tests/support/ViewPictures.h"

#include "shell/MainComponent.h"
#include "shell/Motion.h"
#include "shell/ZELLookAndFeel.h"

#include <cmath>
#include <cstdlib>
#include <iostream>
#include <map>

namespace viewpictures
{
    //==============================================================================================
    bool hasDisplay()
    {
        return juce::Desktop::getInstance().getDisplays().getPrimaryDisplay() != nullptr;
    }

    // FAIL and GTEST_SKIP return from this function alone. A caller that must not go on has to
    // look at the test's state afterwards, or make the call in SetUp, where a failure or a skip
    // keeps the test body from running.
    void skipWithoutDisplay()
    {
        if (hasDisplay())
            return;

        if (std::getenv ("ZEL_REQUIRE_DISPLAY") != nullptr)
            FAIL() << "no display, though one was provided";

        GTEST_SKIP() << "no display";
    }

    OnScreen::OnScreen (juce::Component& widgetToShow, int width, int height, bool makeVisible, juce::LookAndFeel* lookAndFeel)
        : widget (widgetToShow)
    {
        window.setLookAndFeel (lookAndFeel);
        window.setSize (width, height);
        widget.setBounds (0, 0, width, height);
        window.addChildComponent (widget);

        if (makeVisible)
            widget.setVisible (true);

        window.addToDesktop (juce::ComponentPeer::windowIsTemporary);
        window.setVisible (true);
    }

    OnScreen::~OnScreen()
    {
        // The widget belongs to the caller and may outlive the window, so it is taken out first.
        // The look and feel is borrowed too, and a component must not point at one that has been
        // destroyed.
        window.removeChildComponent (&widget);
        window.removeFromDesktop();
        window.setLookAndFeel (nullptr);
    }

    //==============================================================================================
    Recorder::Recorder (const juce::Image& image, bool drawGlyphsToo) : inner (image), drawGlyphs (drawGlyphsToo) {}

    void Recorder::setOrigin (juce::Point<int> o)
    {
        // The new step goes before the transform in force, since it is given in local coordinates.
        // With a scale of 2 in force, an origin of (5, 0) puts the local (0, 0) at (10, 0).
        state.transform = juce::AffineTransform::translation (o.toFloat()).followedBy (state.transform);
        inner.setOrigin (o);
    }

    void Recorder::addTransform (const juce::AffineTransform& t)
    {
        state.transform = t.followedBy (state.transform);
        inner.addTransform (t);
    }

    void Recorder::clipToPath (const juce::Path& p, const juce::AffineTransform& t)
    {
        check (p);
        inner.clipToPath (p, t);
    }

    void Recorder::saveState()
    {
        // saved mirrors the renderer's own stack, so that transform and colour fall back together
        // with it. Without it, the shifted origin of one child would remain in the glyph origins
        // recorded afterwards.
        saved.push_back (state);
        inner.saveState();
    }

    void Recorder::restoreState()
    {
        if (! saved.empty())
        {
            state = saved.back();
            saved.pop_back();
        }
        inner.restoreState();
    }

    // The renderer keeps a state of its own for each layer, as for saveState.
    void Recorder::beginTransparencyLayer (float opacity)
    {
        saved.push_back (state);
        inner.beginTransparencyLayer (opacity);
    }

    void Recorder::endTransparencyLayer()
    {
        if (! saved.empty())
        {
            state = saved.back();
            saved.pop_back();
        }
        inner.endTransparencyLayer();
    }

    void Recorder::setFill (const juce::FillType& f)
    {
        state.colour = f.colour;
        inner.setFill (f);
    }

    void Recorder::fillRect (const juce::Rectangle<float>& r)
    {
        // The four values are tested as passed in, before the transform; a NaN or an infinity
        // among them counts the rectangle once.
        check ({ r.getX(), r.getY(), r.getWidth(), r.getHeight() });
        inner.fillRect (r);
    }

    void Recorder::fillRectList (const juce::RectangleList<float>& list)
    {
        for (const auto& r : list)
            check ({ r.getX(), r.getY(), r.getWidth(), r.getHeight() });
        inner.fillRectList (list);
    }

    void Recorder::fillPath (const juce::Path& p, const juce::AffineTransform& t)
    {
        check (p);
        inner.fillPath (p, t);
    }

    void Recorder::drawLine (const juce::Line<float>& l)
    {
        check ({ l.getStartX(), l.getStartY(), l.getEndX(), l.getEndY() });
        inner.drawLine (l);
    }

    void Recorder::setFont (const juce::Font& f)
    {
        font = f;
        inner.setFont (f);
    }

    void Recorder::drawGlyph (int glyph, const juce::AffineTransform& t)
    {
        // The glyph's own zero point goes through t and then through the transform in force, which
        // gives its baseline origin in picture pixels. Without scaling, a glyph placed at (4, 12)
        // in a child at (20, 30) is noted at (24, 42). It is noted in the pass without text as
        // well.
        glyphs.push_back ({ glyph, font, juce::Point<float>().transformedBy (t.followedBy (state.transform)), state.colour });
        check ({ t.mat02, t.mat12 });

        if (drawGlyphs)
            inner.drawGlyph (glyph, t);
    }

    void Recorder::check (std::initializer_list<float> values)
    {
        for (const float v : values)
        {
            if (! std::isfinite (v))
            {
                ++nonFiniteShapes;
                return;
            }
        }
    }

    void Recorder::check (const juce::Path& p)
    {
        // Elements are checked one by one, so a path with two broken line points adds 2 to the
        // count. A closing element carries no points and is passed over.
        juce::Path::Iterator it (p);

        while (it.next())
        {
            using E = juce::Path::Iterator::PathElementType;

            if (it.elementType == E::startNewSubPath || it.elementType == E::lineTo)
                check ({ it.x1, it.y1 });
            else if (it.elementType == E::quadraticTo)
                check ({ it.x1, it.y1, it.x2, it.y2 });
            else if (it.elementType == E::cubicTo)
                check ({ it.x1, it.y1, it.x2, it.y2, it.x3, it.y3 });
        }
    }

    //==============================================================================================
    namespace
    {
        bool isHangulSyllable (juce::juce_wchar c) noexcept
        {
            // The block of precomposed syllables. Single jamo such as U+3131 lie outside it, so
            // readable tests them through the ink of the whole text only.
            return c >= 0xac00 && c <= 0xd7a3;
        }

        // The glyph a font draws for one character.
        int glyphFor (const juce::Font& font, juce::juce_wchar c)
        {
            juce::Array<int> glyphs;
            juce::Array<float> offsets;
            font.getGlyphPositions (juce::String::charToString (c), glyphs, offsets);
            return glyphs.size() == 1 ? glyphs[0] : -1;
        }

        // A glyph's outline as text, empty when the typeface has none.
        juce::String outlineOf (const juce::Font& font, int glyph)
        {
            juce::Path outline;
            auto typeface = font.getTypefacePtr();

            if (typeface == nullptr || ! typeface->getOutlineForGlyph (glyph, outline))
                return {};

            return outline.toString();
        }

        // What the font draws for a character it lacks (U+0378 is unassigned): a font without Hangul
        // draws every syllable as this same box.
        juce::String missingOutline (const juce::Font& font)
        {
            return outlineOf (font, glyphFor (font, 0x0378));
        }

        juce::String typefaceName (const juce::Font& font)
        {
            auto typeface = font.getTypefacePtr();
            return typeface != nullptr ? typeface->getName() : juce::String ("no typeface");
        }

        // The pixels inside an area that differ visibly from the picture's twin without text: by at
        // least 24 steps over the three colour channels, a tenth of the contrast of grey text on the
        // cards. Text in the colour of what lies under it changes pixels by a rounding step or two.
        int inkIn (const Rendered& r, juce::Rectangle<float> area)
        {
            const auto box = area.getSmallestIntegerContainer().getIntersection (r.image.getBounds());
            int ink = 0;

            for (int y = box.getY(); y < box.getBottom(); ++y)
            {
                for (int x = box.getX(); x < box.getRight(); ++x)
                {
                    const auto a = r.image.getPixelAt (x, y), b = r.withoutText.getPixelAt (x, y);
                    // Alpha is part of the sum, because black text on a transparent picture
                    // differs from its twin in alpha alone. A change of 8 in each of red, green
                    // and blue makes 24 and counts; 7 in each makes 21 and does not.
                    const int difference = std::abs (a.getRed() - b.getRed()) + std::abs (a.getGreen() - b.getGreen())
                                         + std::abs (a.getBlue() - b.getBlue()) + std::abs (a.getAlpha() - b.getAlpha());
                    ink += difference >= 24 ? 1 : 0;
                }
            }

            return ink;
        }

        // Where one glyph's ink may lie: its advance across, ascent to descent down, with a pixel of
        // anti-aliasing around.
        juce::Rectangle<float> cellOf (const DrawnGlyph& g, juce::juce_wchar c)
        {
            const float advance = g.font.getStringWidthFloat (juce::String::charToString (c));
            // The origin is on the baseline, so the top lies the ascent above it. Origin (10, 50),
            // ascent 12, height 16 and advance 9 give (10, 38) with size 9 by 16, and (9, 37) with
            // size 11 by 18 after expanding.
            return juce::Rectangle<float> (g.origin.x, g.origin.y - g.font.getAscent(), advance, g.font.getHeight()).expanded (1.0f);
        }

        juce::Rectangle<float> withRoundingRoom (juce::Rectangle<float> area)
        {
            // The left edge moves out by one pixel and the right edge stays: an area from 20 to
            // 100 takes origins from 19 up to, but not including, 100. Its callers test origins,
            // so a glyph may reach past the right edge.
            return area.withLeft (area.getX() - 1.0f);
        }

        // The non-blank characters of a text.
        juce::Array<juce::juce_wchar> inkedCharacters (const juce::String& text)
        {
            juce::Array<juce::juce_wchar> chars;

            for (auto p = text.getCharPointer(); ! p.isEmpty();)
            {
                const auto c = p.getAndAdvance();

                // Blanks are dropped because the match expects no glyph for them in the recorded
                // run: "ab cd" is looked for as four glyphs in a row, whatever the gap between b
                // and c.
                if (! juce::CharacterFunctions::isWhitespace (c))
                    chars.add (c);
            }

            return chars;
        }

        // The Hangul and ink checks for a run of glyphs already known to spell the text in the area.
        ::testing::AssertionResult readable (const Rendered& r, const juce::String& text, const juce::Array<juce::juce_wchar>& chars,
                                             size_t start)
        {
            std::map<juce::String, juce::juce_wchar> syllableOf;  // outline -> the syllable drawn with it
            juce::Rectangle<float> textArea;

            for (int j = 0; j < chars.size(); ++j)
            {
                const auto& drawn = r.glyphs[start + static_cast<size_t> (j)];
                const auto c = chars[j];
                const auto cell = cellOf (drawn, c);
                // The cell is added before the Hangul test below, so that Latin letters and digits
                // count towards the area whose ink is measured at the end.
                textArea = textArea.isEmpty() ? cell : textArea.getUnion (cell);

                if (! isHangulSyllable (c))
                    continue;

                const auto shape = outlineOf (drawn.font, drawn.glyph);

                if (shape.isEmpty() || shape == missingOutline (drawn.font))
                    return ::testing::AssertionFailure() << "\"" << text << "\": no Hangul glyph for " << juce::String::charToString (c)
                                                         << " in " << typefaceName (drawn.font) << " (a box or nothing)";

                // The first syllable with an outline claims it. Repeating that syllable finds its
                // own entry and passes, while a different syllable with the same outline means a
                // placeholder is drawn, even one that missingOutline did not reveal.
                const auto [it, added] = syllableOf.emplace (shape, c);

                if (! added && it->second != c)
                    return ::testing::AssertionFailure() << "\"" << text << "\": " << juce::String::charToString (c) << " and "
                                                         << juce::String::charToString (it->second) << " drawn alike (boxes)";

                if (const int ink = inkIn (r, cell); ink < 12)
                    return ::testing::AssertionFailure() << "\"" << text << "\": " << juce::String::charToString (c) << " left only "
                                                         << ink << " pixels of ink";
            }

            // This asks for 4 pixels per character on average over the whole text, 20 for five
            // characters, and is the sole ink test for characters other than Hangul.
            if (const int ink = inkIn (r, textArea); ink < 4 * chars.size())
                return ::testing::AssertionFailure() << "\"" << text << "\" left only " << ink << " pixels of ink";

            return ::testing::AssertionSuccess();
        }
    }

    std::vector<DrawnGlyph> Rendered::glyphsIn (juce::Rectangle<float> area) const
    {
        std::vector<DrawnGlyph> found;
        const auto box = withRoundingRoom (area);

        // The glyphs keep the order in which they were drawn, and textIn reads them in it, so its
        // text comes out in paint order rather than by position.
        for (const auto& g : glyphs)
            if (box.contains (g.origin))
                found.push_back (g);

        return found;
    }

    juce::String Rendered::textIn (juce::Rectangle<float> area) const
    {
        juce::String text;

        // The program's typefaces number their glyphs by character (FreeType read into JUCE's
        // custom typefaces); the font is asked back, so another numbering shows up as "?".
        for (const auto& g : glyphsIn (area))
        {
            const auto c = static_cast<juce::juce_wchar> (g.glyph);
            text += glyphFor (g.font, c) == g.glyph ? c : juce::juce_wchar ('?');
        }

        return text;
    }

    juce::Colour Rendered::colourIn (juce::Rectangle<float> area) const
    {
        const auto found = glyphsIn (area);

        // No glyphs and glyphs of differing colours both give the default transparent colour, so a
        // solid result means that the whole text in the area shares it.
        if (found.empty())
            return {};

        for (const auto& g : found)
            if (g.colour != found.front().colour)
                return {};

        return found.front().colour;
    }

    Rendered render (juce::Component& widget, juce::Colour background)
    {
        // paintEntireComponent includes the children and, with true, leaves out the widget's own
        // alpha. The widget's top left corner becomes (0, 0) of the picture, so its local
        // coordinates serve as areas.
        return render (widget.getWidth(), widget.getHeight(),
                       [&] (juce::Graphics& g) { widget.paintEntireComponent (g, true); }, background);
    }

    Rendered render (int width, int height, const std::function<void (juce::Graphics&)>& paintInto, juce::Colour background)
    {
        Rendered r;
        const int w = std::max (1, width), h = std::max (1, height);

        // paintInto runs twice, so it has to draw the same both times: whatever changes between
        // the passes, such as a moving animation, would count as ink.
        const auto paint = [&] (juce::Image& image, bool withText)
        {
            image = juce::Image (juce::Image::ARGB, w, h, true);
            Recorder recorder (image, withText);
            juce::Graphics g (recorder);

            if (! background.isTransparent())
                g.fillAll (background);

            paintInto (g);

            if (withText)
            {
                r.glyphs = std::move (recorder.glyphs);
                r.nonFiniteShapes = recorder.nonFiniteShapes;
            }
        };

        paint (r.image, true);
        paint (r.withoutText, false);
        return r;
    }

    juce::String withoutBlanks (const juce::String& text)
    {
        return text.removeCharacters (" ");
    }

    ::testing::AssertionResult drewText (const Rendered& r, const juce::String& text, juce::Rectangle<float> area)
    {
        const auto chars = inkedCharacters (text);

        if (chars.isEmpty())
            return ::testing::AssertionFailure() << "nothing to look for";

        const auto n = static_cast<size_t> (chars.size());
        const auto box = withRoundingRoom (area);
        auto failure = ::testing::AssertionFailure() << "\"" << text << "\" was not drawn in " << area.toString() << " ("
                                                     << r.glyphs.size() << " glyphs in all)";

        // The same text may be drawn in several places; the one inside the area counts.
        for (size_t start = 0; start + n <= r.glyphs.size(); ++start)
        {
            // The run has to keep the font of its first glyph, so a text whose font changes midway
            // does not match. Adding n to start in the loop condition avoids a subtraction that
            // would wrap when fewer than n glyphs were recorded.
            const auto& font = r.glyphs[start].font;
            bool spells = true;
            bool inside = true;

            for (size_t j = 0; j < n && spells; ++j)
            {
                const auto& drawn = r.glyphs[start + j];
                spells = drawn.font == font && glyphFor (font, chars[static_cast<int> (j)]) == drawn.glyph;
                inside = inside && box.contains (drawn.origin);
            }

            if (! spells)
                continue;

            if (! inside)
            {
                // The text exists but elsewhere. The search goes on, and if no run lies inside,
                // the message names the last one found outside.
                failure = ::testing::AssertionFailure() << "\"" << text << "\" drawn at " << r.glyphs[start].origin.toString()
                                                        << ", not inside " << area.toString();
                continue;
            }

            // The first run inside the area decides; if it cannot be read, a later copy is not
            // tried.
            return readable (r, text, chars, start);
        }

        return failure;
    }

    //==============================================================================================
    juce::File picturesFolder()
    {
        if (const char* folder = std::getenv ("ZEL_TEST_PICTURES"); folder != nullptr && *folder != '\0')
            return juce::File::getCurrentWorkingDirectory().getChildFile (folder);

        return juce::File::getSpecialLocation (juce::File::currentExecutableFile).getSiblingFile ("pictures");
    }

    ::testing::AssertionResult savePicture (const juce::Image& image, const juce::String& name)
    {
        const auto folder = picturesFolder();
        const auto file = folder.getChildFile (name + ".png");

        if (! folder.createDirectory())
            return ::testing::AssertionFailure() << "cannot make " << folder.getFullPathName();

        // FileOutputStream appends to an existing file, so an old picture has to go first or its
        // bytes would stay in front of the new ones.
        file.deleteFile();
        juce::FileOutputStream out (file);

        if (! out.openedOk() || ! juce::PNGImageFormat().writeImageToStream (image, out))
            return ::testing::AssertionFailure() << "cannot write " << file.getFullPathName();

        std::cout << "picture: " << file.getFullPathName() << std::endl;
        return ::testing::AssertionSuccess();
    }

    ::testing::AssertionResult samePixels (const juce::Image& a, const juce::Image& b)
    {
        if (a.getBounds() != b.getBounds())
            return ::testing::AssertionFailure() << "sizes differ";

        for (int y = 0; y < a.getHeight(); ++y)
            for (int x = 0; x < a.getWidth(); ++x)
                if (a.getPixelAt (x, y) != b.getPixelAt (x, y))
                    return ::testing::AssertionFailure() << "first difference at " << x << ", " << y;

        return ::testing::AssertionSuccess();
    }

    int screenWidth()
    {
        return MainComponent::standardWidth - MainComponent::railWidth - 2 * MainComponent::contentInsetX;
    }

    int screenHeight()
    {
        return MainComponent::standardHeight - MainComponent::topBarHeight - MainComponent::flowBarHeight
             - 2 * MainComponent::contentInsetY - MainComponent::statusBarHeight;
    }

    juce::Rectangle<float> area (const juce::Component& widget, const juce::Component& screen)
    {
        // The widget may be nested: at (5, 6) in a panel at (10, 20) of the screen, its area
        // starts at (15, 26). That matches picture coordinates when screen is the component that
        // was rendered.
        return screen.getLocalArea (&widget, widget.getLocalBounds()).toFloat();
    }

    ScreenPicture::ScreenPicture()
    {
        Motion::animationsEnabled.store (false);
    }

    //==============================================================================================
    Rendered saveScreenPicture (juce::Component& screen, const juce::String& name)
    {
        Motion::animationsEnabled.store (false);
        ZELLookAndFeel lookAndFeel;
        screen.setLookAndFeel (&lookAndFeel);
        // Called by hand so that the layout is worked out again with the new look and feel,
        // although the size is unchanged.
        screen.resized();
        auto r = render (screen, Palette::background);
        // lookAndFeel is local, so the screen has to let go of it before the function ends.
        screen.setLookAndFeel (nullptr);
        EXPECT_TRUE (savePicture (r.image, name));
        EXPECT_EQ (r.nonFiniteShapes, 0);
        return r;
    }

    void checkAtSizes (juce::Component& screen, std::initializer_list<PictureSize> sizes,
                       const std::function<void (const Rendered&)>& check)
    {
        for (const auto& size : sizes)
        {
            SCOPED_TRACE (size.name);
            screen.setSize (size.width, size.height);
            const auto r = render (screen);
            // Saved before the checks, so that a failing check still leaves its picture. The
            // EXPECT macros do not stop the loop, and the remaining sizes are tried as well.
            EXPECT_TRUE (savePicture (r.image, size.name));

            EXPECT_EQ (r.nonFiniteShapes, 0);
            check (r);
        }
    }
}
