#pragma once

// Pictures of the time-alignment views: rendering a view the way the program paints it, with a
// record of every glyph drawn (which glyph, in which font, and where). The tests use it to prove
// that Korean text comes out as real Hangul glyphs where the view draws it (JUCE on Linux has no
// per-glyph fallback, so a font without Hangul would leave boxes or nothing), and keep a PNG of the
// view for review. Tests that put a view in a window are named *OnDisplay*: skipped without a
// display, and run under Xvfb by timealign.WindowedUnitTests, where a missing display fails.

#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <initializer_list>
#include <iostream>
#include <map>
#include <vector>

namespace viewpictures
{
    inline bool hasDisplay()
    {
        return juce::Desktop::getInstance().getDisplays().getPrimaryDisplay() != nullptr;
    }

    // For a fixture's SetUp; the caller returns when the test was skipped or has failed.
    inline void skipWithoutDisplay()
    {
        if (hasDisplay())
            return;

        if (std::getenv ("ZEL_REQUIRE_DISPLAY") != nullptr)
            FAIL() << "no display, though one was provided";

        GTEST_SKIP() << "no display";
    }

    // A component in a window of its own on the desktop, for as long as the object lives.
    class ShownInWindow
    {
    public:
        ShownInWindow (juce::Component& content, int width, int height)
        {
            content.setSize (width, height);
            window.setContentNonOwned (&content, true);
            window.addToDesktop();
            window.setVisible (true);
        }
        ~ShownInWindow() { window.clearContentComponent(); }
        ShownInWindow (const ShownInWindow&) = delete;
        ShownInWindow& operator= (const ShownInWindow&) = delete;

    private:
        juce::DocumentWindow window { "view", juce::Colours::black, 0, false };
    };

    struct DrawnGlyph
    {
        int glyph = 0;
        juce::Font font;
        juce::Point<float> origin;  // the glyph's baseline start, in the picture's pixels
    };

    // Paints through JUCE's software renderer and records each glyph; with drawGlyphs false the
    // glyphs are recorded but not drawn, so that two pictures differ exactly by their text.
    class Recorder final : public juce::LowLevelGraphicsContext
    {
    public:
        Recorder (const juce::Image& image, bool drawGlyphsIn) : inner (image), drawGlyphs (drawGlyphsIn) {}

        std::vector<DrawnGlyph> glyphs;
        int nonFiniteShapes = 0;  // shapes that reached the renderer with a coordinate that is no number

        bool isVectorDevice() const override { return false; }
        void setOrigin (juce::Point<int> o) override
        {
            transform = juce::AffineTransform::translation (static_cast<float> (o.x), static_cast<float> (o.y)).followedBy (transform);
            inner.setOrigin (o);
        }
        void addTransform (const juce::AffineTransform& t) override
        {
            transform = t.followedBy (transform);
            inner.addTransform (t);
        }
        float getPhysicalPixelScaleFactor() override { return inner.getPhysicalPixelScaleFactor(); }
        bool clipToRectangle (const juce::Rectangle<int>& r) override { return inner.clipToRectangle (r); }
        bool clipToRectangleList (const juce::RectangleList<int>& r) override { return inner.clipToRectangleList (r); }
        void excludeClipRectangle (const juce::Rectangle<int>& r) override { inner.excludeClipRectangle (r); }
        void clipToPath (const juce::Path& p, const juce::AffineTransform& t) override { check (p); inner.clipToPath (p, t); }
        void clipToImageAlpha (const juce::Image& i, const juce::AffineTransform& t) override { inner.clipToImageAlpha (i, t); }
        bool clipRegionIntersects (const juce::Rectangle<int>& r) override { return inner.clipRegionIntersects (r); }
        juce::Rectangle<int> getClipBounds() const override { return inner.getClipBounds(); }
        bool isClipEmpty() const override { return inner.isClipEmpty(); }
        void saveState() override
        {
            saved.push_back (transform);
            inner.saveState();
        }
        void restoreState() override
        {
            if (! saved.empty())
            {
                transform = saved.back();
                saved.pop_back();
            }
            inner.restoreState();
        }
        void beginTransparencyLayer (float opacity) override
        {
            saved.push_back (transform);
            inner.beginTransparencyLayer (opacity);
        }
        void endTransparencyLayer() override
        {
            if (! saved.empty())
            {
                transform = saved.back();
                saved.pop_back();
            }
            inner.endTransparencyLayer();
        }
        void setFill (const juce::FillType& f) override { inner.setFill (f); }
        void setOpacity (float o) override { inner.setOpacity (o); }
        void setInterpolationQuality (juce::Graphics::ResamplingQuality q) override { inner.setInterpolationQuality (q); }
        void fillRect (const juce::Rectangle<int>& r, bool replace) override { inner.fillRect (r, replace); }
        void fillRect (const juce::Rectangle<float>& r) override
        {
            check ({ r.getX(), r.getY(), r.getWidth(), r.getHeight() });
            inner.fillRect (r);
        }
        void fillRectList (const juce::RectangleList<float>& list) override
        {
            for (const auto& r : list)
                check ({ r.getX(), r.getY(), r.getWidth(), r.getHeight() });
            inner.fillRectList (list);
        }
        void fillPath (const juce::Path& p, const juce::AffineTransform& t) override
        {
            check (p);
            inner.fillPath (p, t);
        }
        void drawImage (const juce::Image& i, const juce::AffineTransform& t) override { inner.drawImage (i, t); }
        void drawLine (const juce::Line<float>& l) override
        {
            check ({ l.getStartX(), l.getStartY(), l.getEndX(), l.getEndY() });
            inner.drawLine (l);
        }
        void setFont (const juce::Font& f) override
        {
            font = f;
            inner.setFont (f);
        }
        const juce::Font& getFont() override { return inner.getFont(); }
        void drawGlyph (int glyph, const juce::AffineTransform& t) override
        {
            glyphs.push_back ({ glyph, font, juce::Point<float>().transformedBy (t.followedBy (transform)) });
            check ({ t.mat02, t.mat12 });
            if (drawGlyphs)
                inner.drawGlyph (glyph, t);
        }

    private:
        juce::LowLevelGraphicsSoftwareRenderer inner;

        void check (std::initializer_list<float> values)
        {
            for (const float v : values)
                if (! std::isfinite (v))
                {
                    ++nonFiniteShapes;
                    return;
                }
        }

        // Every coordinate of every element: the path's bounds could hide a NaN (min and max skip it).
        void check (const juce::Path& p)
        {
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
        bool drawGlyphs;
        juce::Font font;
        juce::AffineTransform transform;
        std::vector<juce::AffineTransform> saved;
    };

    struct Rendered
    {
        juce::Image image;           // as painted
        juce::Image withoutText;     // the same without any glyph
        std::vector<DrawnGlyph> glyphs;
        int nonFiniteShapes = 0;
    };

    // The component with its children, as paintEntireComponent draws it.
    inline Rendered render (juce::Component& c)
    {
        Rendered r;
        const int w = std::max (1, c.getWidth()), h = std::max (1, c.getHeight());

        r.image = juce::Image (juce::Image::ARGB, w, h, true);
        {
            Recorder recorder (r.image, true);
            juce::Graphics g (recorder);
            c.paintEntireComponent (g, true);
            r.glyphs = recorder.glyphs;
            r.nonFiniteShapes = recorder.nonFiniteShapes;
        }

        r.withoutText = juce::Image (juce::Image::ARGB, w, h, true);
        {
            Recorder recorder (r.withoutText, false);
            juce::Graphics g (recorder);
            c.paintEntireComponent (g, true);
        }

        return r;
    }

    inline bool isHangulSyllable (juce::juce_wchar c) noexcept
    {
        return c >= 0xac00 && c <= 0xd7a3;
    }

    // A glyph's outline as text, empty when the typeface has none.
    inline juce::String outlineOf (const juce::Font& font, int glyph)
    {
        juce::Path outline;
        auto typeface = font.getTypefacePtr();

        if (typeface == nullptr || ! typeface->getOutlineForGlyph (glyph, outline))
            return {};

        return outline.toString();
    }

    // The glyph a typeface draws for a character it lacks (an unassigned code point): a font without
    // Hangul draws each syllable as this same box.
    inline int missingGlyph (const juce::Font& font)
    {
        juce::Array<int> glyphs;
        juce::Array<float> offsets;
        font.getGlyphPositions (juce::String::charToString (static_cast<juce::juce_wchar> (0x0378)), glyphs, offsets);
        return glyphs.isEmpty() ? 0 : glyphs[0];
    }

    // Whether the text was drawn inside the area: its non-blank characters as consecutive glyphs,
    // every Hangul syllable with an outline of its own (not empty, not the typeface's box for a
    // missing character, not the same as another syllable's), and the glyphs leaving ink in the
    // picture (pixels that differ from the picture without text).
    inline ::testing::AssertionResult drewText (const Rendered& r, const juce::String& text, juce::Rectangle<float> area)
    {
        juce::Array<juce::juce_wchar> chars;
        for (auto p = text.getCharPointer(); ! p.isEmpty();)
        {
            const auto c = p.getAndAdvance();
            if (! juce::CharacterFunctions::isWhitespace (c))
                chars.add (c);
        }

        if (chars.isEmpty())
            return ::testing::AssertionFailure() << "nothing to look for";

        const size_t n = static_cast<size_t> (chars.size());
        // The same text may be drawn in several places; the one inside the area counts.
        auto failure = ::testing::AssertionFailure() << "\"" << text << "\" was not drawn (" << r.glyphs.size() << " glyphs in all)";

        for (size_t start = 0; start + n <= r.glyphs.size(); ++start)
        {
            const auto& font = r.glyphs[start].font;
            bool match = true;

            for (size_t j = 0; j < n && match; ++j)
            {
                juce::Array<int> glyphNumbers;
                juce::Array<float> offsets;
                font.getGlyphPositions (juce::String::charToString (chars[static_cast<int> (j)]), glyphNumbers, offsets);
                match = glyphNumbers.size() == 1 && glyphNumbers[0] == r.glyphs[start + j].glyph;
            }

            if (! match)
                continue;

            juce::Rectangle<float> inkArea;
            std::map<juce::juce_wchar, juce::String> shapeOf;
            size_t inside = 0;

            for (size_t j = 0; j < n; ++j)
            {
                const auto& drawn = r.glyphs[start + j];
                const auto c = chars[static_cast<int> (j)];

                if (! area.contains (drawn.origin))
                {
                    failure = ::testing::AssertionFailure() << "\"" << text << "\" drawn at " << drawn.origin.toString()
                                                            << ", outside " << area.toString();
                    break;
                }

                if (isHangulSyllable (c))
                {
                    const auto shape = outlineOf (drawn.font, drawn.glyph);

                    if (shape.isEmpty() || shape == outlineOf (drawn.font, missingGlyph (drawn.font)))
                        return ::testing::AssertionFailure() << "\"" << text << "\": no Hangul glyph in "
                                                             << drawn.font.getTypefacePtr()->getName() << " for character "
                                                             << static_cast<int> (c) << " (a box or nothing)";

                    for (const auto& [other, otherShape] : shapeOf)
                        if (other != c && otherShape == shape)
                            return ::testing::AssertionFailure() << "\"" << text << "\": two syllables drawn alike (boxes)";

                    shapeOf[c] = shape;
                }

                const float size = drawn.font.getHeight();
                const juce::Rectangle<float> cell (drawn.origin.x, drawn.origin.y - size, size, size * 1.3f);
                inkArea = inkArea.isEmpty() ? cell : inkArea.getUnion (cell);
                ++inside;
            }

            if (inside < n)
                continue;

            const auto box = inkArea.getSmallestIntegerContainer().getIntersection (r.image.getBounds());
            int ink = 0;
            for (int y = box.getY(); y < box.getBottom(); ++y)
                for (int x = box.getX(); x < box.getRight(); ++x)
                    ink += r.image.getPixelAt (x, y) != r.withoutText.getPixelAt (x, y) ? 1 : 0;

            // A few pixels per character at the smallest sizes drawn.
            if (ink < 4 * static_cast<int> (n))
                return ::testing::AssertionFailure() << "\"" << text << "\" left only " << ink << " pixels of ink";

            return ::testing::AssertionSuccess();
        }

        return failure;
    }

    // Where the review pictures go: pictures/timealign beside the test binary, kept after the run.
    inline juce::File pictureFile (const juce::String& name)
    {
        const auto folder = juce::File::getSpecialLocation (juce::File::currentExecutableFile)
                                .getParentDirectory().getChildFile ("pictures").getChildFile ("timealign");
        folder.createDirectory();
        return folder.getChildFile (name + ".png");
    }

    inline ::testing::AssertionResult savePicture (const juce::Image& image, const juce::String& name)
    {
        const auto file = pictureFile (name);
        file.deleteFile();
        juce::FileOutputStream out (file);
        juce::PNGImageFormat png;

        if (! out.openedOk() || ! png.writeImageToStream (image, out))
            return ::testing::AssertionFailure() << "could not write " << file.getFullPathName();

        std::cout << "picture: " << file.getFullPathName() << std::endl;
        return ::testing::AssertionSuccess();
    }
}
