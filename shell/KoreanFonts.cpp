#include "shell/KoreanFonts.h"

#include <FontData.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H

#include <cmath>
#include <algorithm>
#include <atomic>
#include <initializer_list>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>
#include <unordered_map>
#include <vector>

namespace
{
    struct EmbeddedFont
    {
        const char* data;
        int size;
    };

    // One embedded font opened with FreeType. The typeface that owns it serialises every call.
    class FontFile
    {
    public:
        FontFile (FT_Library library, EmbeddedFont font)
        {
            if (library == nullptr
                || FT_New_Memory_Face (library, reinterpret_cast<const FT_Byte*> (font.data), font.size, 0, &face) != 0)
            {
                face = nullptr;
                return;
            }

            FT_Select_Charmap (face, FT_ENCODING_UNICODE);
        }

        ~FontFile()
        {
            if (face != nullptr)
                FT_Done_Face (face);
        }

        FontFile (const FontFile&) = delete;
        FontFile& operator= (const FontFile&) = delete;

        bool isOpen() const { return face != nullptr; }

        // The font's own glyph for a character, 0 when its character map lacks it (0 is the box
        // a font draws for what it lacks, which is what JUCE would draw).
        FT_UInt glyphIndex (juce::juce_wchar c) const
        {
            return face != nullptr ? FT_Get_Char_Index (face, static_cast<FT_ULong> (c)) : 0;
        }

        // JUCE normalises a face so that its ascent plus descent is 1.
        float unitsPerHeight() const { return static_cast<float> (face->ascender - face->descender); }
        float unitsPerEm() const { return static_cast<float> (face->units_per_EM); }
        float ascent() const { return static_cast<float> (face->ascender) / unitsPerHeight(); }
        juce::String family() const { return face->family_name != nullptr ? face->family_name : ""; }
        juce::String style() const { return face->style_name != nullptr ? face->style_name : ""; }

        // A glyph's outline (y up, font units, scaled by the caller) and advance in font units.
        bool load (FT_UInt index, juce::Path& outline, float& advance) const
        {
            if (face == nullptr
                || FT_Load_Glyph (face, index, FT_LOAD_NO_SCALE | FT_LOAD_NO_BITMAP | FT_LOAD_IGNORE_TRANSFORM | FT_LOAD_NO_HINTING) != 0
                || face->glyph->format != FT_GLYPH_FORMAT_OUTLINE)
                return false;

            FT_Outline_Funcs funcs {};
            funcs.move_to = [] (const FT_Vector* to, void* user)
            {
                auto& p = *static_cast<juce::Path*> (user);
                if (! p.isEmpty())
                    p.closeSubPath();
                p.startNewSubPath (point (to));
                return 0;
            };
            funcs.line_to = [] (const FT_Vector* to, void* user)
            {
                static_cast<juce::Path*> (user)->lineTo (point (to));
                return 0;
            };
            funcs.conic_to = [] (const FT_Vector* control, const FT_Vector* to, void* user)
            {
                static_cast<juce::Path*> (user)->quadraticTo (point (control), point (to));
                return 0;
            };
            funcs.cubic_to = [] (const FT_Vector* c1, const FT_Vector* c2, const FT_Vector* to, void* user)
            {
                static_cast<juce::Path*> (user)->cubicTo (point (c1), point (c2), point (to));
                return 0;
            };

            outline.clear();
            if (FT_Outline_Decompose (&face->glyph->outline, &funcs, &outline) != 0)
                return false;
            if (! outline.isEmpty())
                outline.closeSubPath();

            advance = static_cast<float> (face->glyph->metrics.horiAdvance);
            return true;
        }

        // The kerning between two of the font's glyphs in font units, read from its kern table as
        // JUCE's own FreeType typeface reads it.
        float kerning (FT_UInt left, FT_UInt right) const
        {
            FT_Vector k {};
            if (! FT_HAS_KERNING (face) || FT_Get_Kerning (face, left, right, FT_KERNING_UNSCALED, &k) != 0)
                return 0.0f;
            return static_cast<float> (k.x);
        }

    private:
        FT_Face face = nullptr;

        static juce::Point<float> point (const FT_Vector* v)
        {
            return { static_cast<float> (v->x), static_cast<float> (v->y) };
        }
    };

    // A face that draws each character from its first font whose character map has it: Nanum,
    // then the fallbacks. Nanum sets the name, ascent and metrics; a fallback glyph is scaled so
    // that its em matches Nanum's em (the digits of DejaVu and Nanum are then of one height, and
    // the minus sign lands within the hyphen's stroke). In a monospaced face a fallback glyph is
    // centred in a whole number of Nanum's cells, so columns of figures stay aligned.
    //
    // Glyphs load on first use, once each, straight from FreeType; JUCE's CustomTypeface is not
    // used because it scans every loaded glyph on each look-up and, in its FreeType form, walks
    // Nanum's whole character map for kerning on every glyph it loads: together about 0.4 ms for
    // each new Hangul syllable. Kerning here is asked of the kern table per pair of neighbours.
    //
    // JUCE uses a typeface from whichever thread draws or measures text and does not serialise
    // those calls, so this class does: every public call holds the lock.
    class FallbackTypeface final : public juce::Typeface
    {
    public:
        FallbackTypeface (EmbeddedFont primary, std::initializer_list<EmbeddedFont> fallbacks, bool monospaced)
            : juce::Typeface ({}, {})
        {
            if (FT_Init_FreeType (&library) != 0)
                library = nullptr;

            fonts.emplace_back (std::make_unique<FontFile> (library, primary));
            for (const auto& f : fallbacks)
                fonts.emplace_back (std::make_unique<FontFile> (library, f));

            const auto& nanum = *fonts.front();
            if (! nanum.isOpen())
                return;

            name = nanum.family();
            style = nanum.style();
            ascent = nanum.ascent();

            if (monospaced)
                cellWidth = glyphFor ('0').advance;
        }

        ~FallbackTypeface() override
        {
            fonts.clear();
            if (library != nullptr)
                FT_Done_FreeType (library);
        }

        float getAscent() const override { return ascent; }
        float getDescent() const override { return 1.0f - ascent; }
        float getHeightToPointsFactor() const override { return ascent; }

        float getStringWidth (const juce::String& text) override
        {
            const std::lock_guard<std::mutex> hold (lock);
            float x = 0.0f;

            for (auto t = text.getCharPointer(); ! t.isEmpty();)
            {
                const auto c = t.getAndAdvance();
                x += spacing (glyphFor (c), *t);
            }

            return x;
        }

        void getGlyphPositions (const juce::String& text, juce::Array<int>& glyphNumbers, juce::Array<float>& xOffsets) override
        {
            const std::lock_guard<std::mutex> hold (lock);
            float x = 0.0f;
            xOffsets.add (0.0f);

            for (auto t = text.getCharPointer(); ! t.isEmpty();)
            {
                // As in JUCE's own typefaces, a glyph's number is its character.
                const auto c = t.getAndAdvance();
                x += spacing (glyphFor (c), *t);
                glyphNumbers.add (static_cast<int> (c));
                xOffsets.add (x);
            }
        }

        bool getOutlineForGlyph (int glyphNumber, juce::Path& path) override
        {
            if (glyphNumber < 0)
                return false;

            const std::lock_guard<std::mutex> hold (lock);
            path = glyphFor (static_cast<juce::juce_wchar> (glyphNumber)).outline;
            return true;
        }

        // Unhinted, like JUCE's own typefaces for loaded fonts (the base class would hint).
        juce::EdgeTable* getEdgeTableForGlyph (int glyphNumber, const juce::AffineTransform& transform, float) override
        {
            juce::Path path;

            if (! getOutlineForGlyph (glyphNumber, path) || path.isEmpty())
                return nullptr;

            return new juce::EdgeTable (path.getBoundsTransformed (transform).getSmallestIntegerContainer().expanded (1, 0),
                                        path, transform);
        }

        // Loads the glyphs of the given characters that are not loaded yet, one lock at a time, so
        // that a paint on another thread waits for one glyph at most; stops early once `stop` is set.
        void preload (const std::vector<juce::juce_wchar>& characters, const std::atomic<bool>& stop)
        {
            for (const auto c : characters)
            {
                if (stop.load (std::memory_order_relaxed))
                    return;
                const std::lock_guard<std::mutex> hold (lock);
                glyphFor (c);
            }
        }

    private:
        struct Glyph
        {
            juce::Path outline;       // normalised: ascent + descent = 1, y down, origin on the baseline
            float advance = 0.0f;
            FT_UInt nanumIndex = 0;   // Nanum's glyph, for kerning; 0 for glyphs from elsewhere
        };

        std::mutex lock;
        FT_Library library = nullptr;
        std::vector<std::unique_ptr<FontFile>> fonts;
        std::unordered_map<juce::juce_wchar, Glyph> glyphs;
        float ascent = 0.8f;
        float cellWidth = 0.0f;

        const Glyph& glyphFor (juce::juce_wchar c)
        {
            if (auto found = glyphs.find (c); found != glyphs.end())
                return found->second;

            return glyphs.emplace (c, load (c)).first->second;
        }

        Glyph load (juce::juce_wchar c) const
        {
            const auto& nanum = *fonts.front();
            Glyph g;

            if (! nanum.isOpen())
                return g;

            size_t source = 0;
            FT_UInt index = nanum.glyphIndex (c);

            for (size_t i = 1; index == 0 && i < fonts.size(); ++i)
                if (const auto fallbackIndex = fonts[i]->glyphIndex (c); fallbackIndex != 0)
                    source = i, index = fallbackIndex;

            // A character no font has keeps Nanum's box (index 0), as before.
            const auto& font = *fonts[source];
            juce::Path outline;
            float advance = 0.0f;

            if (! font.load (index, outline, advance))
                return g;

            const float emScale = nanum.unitsPerEm() / nanum.unitsPerHeight() / font.unitsPerEm();
            const float scale = source == 0 ? 1.0f / nanum.unitsPerHeight() : emScale;
            outline.applyTransform (juce::AffineTransform::scale (scale, -scale));
            g.advance = advance * scale;

            if (source == 0)
            {
                g.nanumIndex = index;
            }
            else if (cellWidth > 0.0f)
            {
                const float cells = std::max (1.0f, std::round (g.advance / cellWidth));
                outline.applyTransform (juce::AffineTransform::translation ((cells * cellWidth - g.advance) * 0.5f, 0.0f));
                g.advance = cells * cellWidth;
            }

            g.outline = std::move (outline);
            return g;
        }

        // A glyph's advance before the next character, with Nanum's kerning between Nanum glyphs.
        float spacing (const Glyph& g, juce::juce_wchar next)
        {
            if (next == 0 || g.nanumIndex == 0)
                return g.advance;

            const auto& n = glyphFor (next);
            if (n.nanumIndex == 0)
                return g.advance;

            const auto& nanum = *fonts.front();
            return g.advance + nanum.kerning (g.nanumIndex, n.nanumIndex) / nanum.unitsPerHeight();
        }
    };

    juce::Typeface::Ptr make (KoreanFonts::Face face)
    {
        using namespace FontData;
        const EmbeddedFont nanum { NanumGothic_ttf, NanumGothic_ttfSize };
        const EmbeddedFont nanumBold { NanumGothicBold_ttf, NanumGothicBold_ttfSize };
        const EmbeddedFont coding { NanumGothicCoding_ttf, NanumGothicCoding_ttfSize };
        const EmbeddedFont codingBold { NanumGothicCodingBold_ttf, NanumGothicCodingBold_ttfSize };
        const EmbeddedFont dejaVu { DejaVuSans_ttf, DejaVuSans_ttfSize };
        const EmbeddedFont dejaVuBold { DejaVuSansBold_ttf, DejaVuSansBold_ttfSize };
        const EmbeddedFont dejaVuMono { DejaVuSansMono_ttf, DejaVuSansMono_ttfSize };
        const EmbeddedFont dejaVuMonoBold { DejaVuSansMonoBold_ttf, DejaVuSansMonoBold_ttfSize };

        // NanumGothicCoding lacks the Hanja (a channel may be named 中) that NanumGothic has, and
        // DejaVu has none either, so the proportional Nanum comes last for the monospaced faces.
        switch (face)
        {
            case KoreanFonts::Face::sansBold: return new FallbackTypeface (nanumBold, { dejaVuBold }, false);
            case KoreanFonts::Face::mono:     return new FallbackTypeface (coding, { dejaVuMono, nanum }, true);
            case KoreanFonts::Face::monoBold: return new FallbackTypeface (codingBold, { dejaVuMonoBold, nanumBold }, true);
            case KoreanFonts::Face::sans:     break;
        }

        return new FallbackTypeface (nanum, { dejaVu }, false);
    }

    struct Faces
    {
        juce::Typeface::Ptr sans     = make (KoreanFonts::Face::sans);
        juce::Typeface::Ptr sansBold = make (KoreanFonts::Face::sansBold);
        juce::Typeface::Ptr mono     = make (KoreanFonts::Face::mono);
        juce::Typeface::Ptr monoBold = make (KoreanFonts::Face::monoBold);
    };

    // Fonts resolve their typeface through the default look and feel, whichever component draws
    // them, so the default one must serve the Nanum faces.
    struct DefaultLookAndFeel final : juce::LookAndFeel_V4
    {
        juce::Typeface::Ptr getTypefaceForFont (const juce::Font& f) override { return KoreanFonts::typefaceFor (f); }
    };

    // Lives until JUCE shuts down, so the typefaces are released while FreeType is still there.
    // JUCE deletes its shutdown objects newest first, so the holder is made after the Desktop and
    // goes before it: its destructor then takes its look and feel back from a living Desktop. Made
    // before the Desktop, it would go after it, and asking for the default look and feel would
    // create a second Desktop (and X window system) that nothing deletes.
    // Drawn by every screen: printable ASCII, the degree sign, the middle dot, the ohm sign, the
    // arrows, the minus sign, the check marks and the four-pointed star.
    constexpr std::pair<juce::juce_wchar, juce::juce_wchar> everywhere[] = {
        { 0x20, 0x7e }, { 0xb0, 0xb0 }, { 0xb7, 0xb7 }, { 0x3a9, 0x3a9 }, { 0x2190, 0x2193 }, { 0x2212, 0x2212 }, { 0x2713, 0x2714 }, { 0x2726, 0x2726 }
    };

    struct Holder final : juce::DeletedAtShutdown
    {
        Faces faces;
        DefaultLookAndFeel lookAndFeel;
        std::vector<std::thread> preloaders;
        std::atomic<bool> stopPreloading { false };
        std::atomic<int> preloading { 0 };

        void startPreloading (const juce::String& text)
        {
            std::vector<juce::juce_wchar> characters;
            for (const auto& [first, last] : everywhere)
                for (auto c = first; c <= last; ++c)
                    characters.push_back (c);
            for (auto t = text.getCharPointer(); ! t.isEmpty();)
                characters.push_back (t.getAndAdvance());
            std::sort (characters.begin(), characters.end());
            characters.erase (std::unique (characters.begin(), characters.end()), characters.end());

            // The thread holds its own references: the faces outlive it whatever the order of
            // shutdown, and it is joined before the holder goes.
            std::vector<juce::Typeface::Ptr> all { faces.sans, faces.sansBold, faces.mono, faces.monoBold };
            ++preloading;
            preloaders.emplace_back ([this, all, characters]
            {
                for (const auto& face : all)
                    if (auto* f = dynamic_cast<FallbackTypeface*> (face.get()))
                        f->preload (characters, stopPreloading);
                --preloading;
            });
        }

        ~Holder() override
        {
            stopPreloading = true;
            for (auto& t : preloaders)
                t.join();

            if (&juce::LookAndFeel::getDefaultLookAndFeel() == &lookAndFeel)
                juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
            instance = nullptr;
        }

        static Holder& get()
        {
            if (instance == nullptr)
            {
                juce::Desktop::getInstance();
                instance = new Holder();
            }
            return *instance;
        }

        static inline Holder* instance = nullptr;
    };
}

bool KoreanFonts::isMonospaceName (const juce::String& name)
{
    return name == juce::Font::getDefaultMonospacedFontName()
        || name.equalsIgnoreCase ("Consolas")
        || name.containsIgnoreCase ("Mono")
        || name.containsIgnoreCase ("Coding");
}

juce::Typeface::Ptr KoreanFonts::typefaceFor (const juce::Font& font)
{
    const auto& f = Holder::get().faces;
    const bool bold = font.isBold();

    if (isMonospaceName (font.getTypefaceName()))
        return bold ? f.monoBold : f.mono;

    return bold ? f.sansBold : f.sans;
}

juce::Typeface::Ptr KoreanFonts::createTypeface (Face face)
{
    return make (face);
}

void KoreanFonts::installAsDefaults()
{
    juce::LookAndFeel::setDefaultLookAndFeel (&Holder::get().lookAndFeel);
    juce::Typeface::clearTypefaceCache();
}

void KoreanFonts::preloadInBackground (const juce::String& text)
{
    Holder::get().startPreloading (text);
}

bool KoreanFonts::isPreloaded()
{
    return Holder::get().preloading.load() == 0;
}

juce::String KoreanFonts::textsShownBy (const juce::Component& root)
{
    juce::String texts;

    if (const auto* label = dynamic_cast<const juce::Label*> (&root))
        texts << label->getText();
    else if (const auto* button = dynamic_cast<const juce::Button*> (&root))
        texts << button->getButtonText();

    for (const auto* child : root.getChildren())
        texts << textsShownBy (*child);

    return texts;
}
