#pragma once

// Shared by the tests of the time-alignment cards and the car plan: painting a widget while noting
// every glyph it draws (which text, where, in which colour and typeface), the pictures kept for
// review, the widget on a real screen, and the stand-ins for mouse events.

#include "tests/shell/ShellTestSupport.h"
#include "tests/support/UiTestSupport.h"

#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdlib>
#include <iostream>
#include <map>
#include <vector>

namespace cardstest
{
    struct DrawnGlyph
    {
        int glyph = 0;
        juce::Font font;
        juce::Point<float> origin;  // left end of the baseline, in the painted component's pixels
        juce::Colour colour;
    };

    // Paints through the software renderer and keeps a note of every glyph. The typefaces the
    // program serves (KoreanFonts) are read by FreeType into JUCE's custom typefaces, whose glyph
    // numbers are the characters themselves, so the notes spell out the text that was drawn.
    class GlyphRecorder final : public juce::LowLevelGraphicsContext
    {
    public:
        explicit GlyphRecorder (const juce::Image& image) : inner (image) {}

        std::vector<DrawnGlyph> glyphs;

        bool isVectorDevice() const override { return false; }
        void setOrigin (juce::Point<int> o) override
        {
            state.transform = juce::AffineTransform::translation (o.toFloat()).followedBy (state.transform);
            inner.setOrigin (o);
        }
        void addTransform (const juce::AffineTransform& t) override
        {
            state.transform = t.followedBy (state.transform);
            inner.addTransform (t);
        }
        float getPhysicalPixelScaleFactor() override { return inner.getPhysicalPixelScaleFactor(); }
        bool clipToRectangle (const juce::Rectangle<int>& r) override { return inner.clipToRectangle (r); }
        bool clipToRectangleList (const juce::RectangleList<int>& r) override { return inner.clipToRectangleList (r); }
        void excludeClipRectangle (const juce::Rectangle<int>& r) override { inner.excludeClipRectangle (r); }
        void clipToPath (const juce::Path& p, const juce::AffineTransform& t) override { inner.clipToPath (p, t); }
        void clipToImageAlpha (const juce::Image& i, const juce::AffineTransform& t) override { inner.clipToImageAlpha (i, t); }
        bool clipRegionIntersects (const juce::Rectangle<int>& r) override { return inner.clipRegionIntersects (r); }
        juce::Rectangle<int> getClipBounds() const override { return inner.getClipBounds(); }
        bool isClipEmpty() const override { return inner.isClipEmpty(); }
        void saveState() override
        {
            saved.push_back (state);
            inner.saveState();
        }
        void restoreState() override
        {
            if (! saved.empty())
            {
                state = saved.back();
                saved.pop_back();
            }
            inner.restoreState();
        }
        void beginTransparencyLayer (float opacity) override { inner.beginTransparencyLayer (opacity); }
        void endTransparencyLayer() override { inner.endTransparencyLayer(); }
        void setFill (const juce::FillType& f) override
        {
            state.colour = f.colour;
            inner.setFill (f);
        }
        void setOpacity (float o) override { inner.setOpacity (o); }
        void setInterpolationQuality (juce::Graphics::ResamplingQuality q) override { inner.setInterpolationQuality (q); }
        void fillRect (const juce::Rectangle<int>& r, bool replace) override { inner.fillRect (r, replace); }
        void fillRect (const juce::Rectangle<float>& r) override { inner.fillRect (r); }
        void fillRectList (const juce::RectangleList<float>& list) override { inner.fillRectList (list); }
        void fillPath (const juce::Path& p, const juce::AffineTransform& t) override { inner.fillPath (p, t); }
        void drawImage (const juce::Image& i, const juce::AffineTransform& t) override { inner.drawImage (i, t); }
        void drawLine (const juce::Line<float>& l) override { inner.drawLine (l); }
        void setFont (const juce::Font& f) override { inner.setFont (f); }
        const juce::Font& getFont() override { return inner.getFont(); }
        void drawGlyph (int glyph, const juce::AffineTransform& t) override
        {
            const auto origin = juce::Point<float> (0.0f, 0.0f).transformedBy (t.followedBy (state.transform));
            glyphs.push_back ({ glyph, inner.getFont(), origin, state.colour });
            inner.drawGlyph (glyph, t);
        }

    private:
        struct State
        {
            juce::AffineTransform transform;
            juce::Colour colour;
        };

        juce::LowLevelGraphicsSoftwareRenderer inner;
        State state;
        std::vector<State> saved;
    };

    struct Rendering
    {
        juce::Image image;
        std::vector<DrawnGlyph> glyphs;

        // The glyphs whose baseline starts inside the area, in drawing order. Text boxes are often
        // rounded to whole pixels, so a glyph may start up to a pixel left of the area.
        std::vector<DrawnGlyph> glyphsIn (juce::Rectangle<float> area) const
        {
            std::vector<DrawnGlyph> found;
            const auto box = area.withLeft (area.getX() - 1.0f);
            for (const auto& g : glyphs)
                if (box.contains (g.origin))
                    found.push_back (g);
            return found;
        }

        // The text drawn inside the area. Blanks are never drawn as glyphs, so compare with
        // withoutBlanks of the expected text.
        juce::String textIn (juce::Rectangle<float> area) const
        {
            juce::String text;
            for (const auto& g : glyphsIn (area))
                text += static_cast<juce::juce_wchar> (g.glyph);
            return text;
        }

        // The colour of the text drawn inside the area (transparent when none is, or when two
        // colours are).
        juce::Colour colourIn (juce::Rectangle<float> area) const
        {
            const auto found = glyphsIn (area);
            if (found.empty())
                return {};
            for (const auto& g : found)
                if (g.colour != found.front().colour)
                    return {};
            return found.front().colour;
        }
    };

    inline juce::String withoutBlanks (const juce::String& text)
    {
        return text.removeCharacters (" ");
    }

    // The component and its children as they paint themselves, over a background colour.
    inline Rendering render (juce::Component& c, juce::Colour background = juce::Colour (0xff070a0e))
    {
        Rendering r;
        r.image = juce::Image (juce::Image::ARGB, juce::jmax (1, c.getWidth()), juce::jmax (1, c.getHeight()), true);
        GlyphRecorder context (r.image);
        {
            juce::Graphics g (context);
            if (! background.isTransparent())
                g.fillAll (background);
            c.paintEntireComponent (g, true);
        }
        r.glyphs = std::move (context.glyphs);
        return r;
    }

    inline bool isHangulSyllable (juce::juce_wchar c) { return c >= 0xac00 && c <= 0xd7a3; }

    // Whether Korean text appears in the area as real glyphs: the area's glyphs spell the text, each
    // Hangul syllable has an outline of its own (a font without Hangul draws the same "missing"
    // box for all of them), and the pixels show it: enough of them take the text's colour.
    inline ::testing::AssertionResult showsHangul (const Rendering& r, const juce::String& text, juce::Rectangle<float> area)
    {
        const auto found = r.glyphsIn (area);
        const auto drawn = r.textIn (area);

        if (found.empty())
            return ::testing::AssertionFailure() << "nothing drawn in " << area.toString() << " (expected \"" << text << "\")";
        if (! drawn.contains (withoutBlanks (text)))
            return ::testing::AssertionFailure() << "drawn in " << area.toString() << ": \"" << drawn << "\", expected \"" << text << "\"";

        auto typeface = found.front().font.getTypefacePtr();
        if (typeface == nullptr)
            return ::testing::AssertionFailure() << "no typeface";

        juce::Path missing;
        typeface->getOutlineForGlyph (0x10fffd, missing);  // a private-use character no font has
        std::map<juce::String, juce::juce_wchar> outlines;
        int syllables = 0;

        for (auto p = text.getCharPointer(); ! p.isEmpty(); ++p)
        {
            if (! isHangulSyllable (*p))
                continue;

            ++syllables;
            juce::Path outline;
            typeface->getOutlineForGlyph (static_cast<int> (*p), outline);
            const auto key = outline.toString();

            if (outline.isEmpty() || key == missing.toString())
                return ::testing::AssertionFailure() << "no glyph for " << juce::String::charToString (*p) << " in "
                                                     << typeface->getName();
            const auto [it, added] = outlines.emplace (key, *p);
            if (! added && it->second != *p)
                return ::testing::AssertionFailure() << juce::String::charToString (*p) << " and "
                                                     << juce::String::charToString (it->second) << " share one outline";
        }

        if (syllables == 0)
            return ::testing::AssertionFailure() << "\"" << text << "\" holds no Hangul";

        // Pixels nearer the text's colour than the background's: a glyph of 11 px or more has a
        // few dozen of them, a missing one (nothing or a thin box) far fewer.
        const auto colour = found.front().colour;
        const auto box = area.getSmallestIntegerContainer().getIntersection (r.image.getBounds());
        const auto distance = [] (juce::Colour a, juce::Colour b)
        {
            return std::abs (a.getRed() - b.getRed()) + std::abs (a.getGreen() - b.getGreen()) + std::abs (a.getBlue() - b.getBlue());
        };
        std::map<juce::uint32, int> counts;
        for (int y = box.getY(); y < box.getBottom(); ++y)
            for (int x = box.getX(); x < box.getRight(); ++x)
                ++counts[r.image.getPixelAt (x, y).getARGB()];
        juce::uint32 background = 0;
        int most = 0;
        for (const auto& [argb, n] : counts)
        {
            if (n > most)
            {
                background = argb;
                most = n;
            }
        }

        int ink = 0;
        for (int y = box.getY(); y < box.getBottom(); ++y)
            for (int x = box.getX(); x < box.getRight(); ++x)
            {
                const auto px = r.image.getPixelAt (x, y);
                ink += distance (px, colour) < distance (px, juce::Colour (background)) ? 1 : 0;
            }

        if (ink < 12 * syllables)
            return ::testing::AssertionFailure() << "only " << ink << " pixels of the text's colour for " << syllables
                                                 << " syllables in " << area.toString();

        return ::testing::AssertionSuccess() << ink << " pixels";
    }

    // Where the pictures for review go: $ZEL_TEST_PICTURES, else "timealign-pictures" beside the
    // test binary. The folder is kept; every run replaces its pictures.
    inline juce::File picturesFolder()
    {
        if (const char* folder = std::getenv ("ZEL_TEST_PICTURES"); folder != nullptr && *folder != '\0')
            return juce::File::getCurrentWorkingDirectory().getChildFile (folder);

        return juce::File::getSpecialLocation (juce::File::currentExecutableFile).getSiblingFile ("timealign-pictures");
    }

    inline ::testing::AssertionResult savePicture (const juce::Image& image, const juce::String& name)
    {
        const auto folder = picturesFolder();
        const auto file = folder.getChildFile (name);

        if (! folder.createDirectory())
            return ::testing::AssertionFailure() << "cannot make " << folder.getFullPathName();

        file.deleteFile();
        juce::FileOutputStream out (file);
        if (! out.openedOk() || ! juce::PNGImageFormat().writeImageToStream (image, out))
            return ::testing::AssertionFailure() << "cannot write " << file.getFullPathName();

        std::cout << "picture: " << file.getFullPathName() << std::endl;
        return ::testing::AssertionSuccess();
    }

    // For the *OnDisplay* tests: skipped without a display, failed where one was promised.
    inline void skipWithoutDisplay()
    {
        if (juce::Desktop::getInstance().getDisplays().getPrimaryDisplay() != nullptr)
            return;

        if (std::getenv ("ZEL_REQUIRE_DISPLAY") != nullptr)
            FAIL() << "no display, though one was provided";

        GTEST_SKIP() << "no display";
    }

    // A widget as the only child of a window on the screen, as long as the object lives. The widget
    // keeps its own visibility unless it is made visible here (the screens add some hidden).
    struct OnScreen
    {
        OnScreen (juce::Component& c, int width, int height, bool makeVisible = true) : component (c)
        {
            window.setSize (width, height);
            component.setBounds (0, 0, width, height);
            window.addChildComponent (component);
            if (makeVisible)
                component.setVisible (true);
            window.addToDesktop (juce::ComponentPeer::windowIsTemporary);
            window.setVisible (true);
        }
        ~OnScreen()
        {
            window.removeChildComponent (&component);
            window.removeFromDesktop();
        }
        OnScreen (const OnScreen&) = delete;
        OnScreen& operator= (const OnScreen&) = delete;

        juce::Component& component;
        juce::Component window;
    };

    // A mouse event on a component at a point, with the given buttons and keys held.
    inline juce::MouseEvent mouseAt (juce::Component& c, juce::Point<float> pos, juce::ModifierKeys mods = {})
    {
        const auto now = juce::Time::getCurrentTime();
        return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), pos, mods,
                                 juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
                                 juce::MouseInputSource::defaultRotation, juce::MouseInputSource::defaultTiltX,
                                 juce::MouseInputSource::defaultTiltY, &c, &c, now, pos, now, 1, false);
    }
}
