#include "core/Utf8.h"
#include "shell/KoreanFonts.h"
#include "tests/shell/ShellTestSupport.h"
#include "tests/support/ViewPictures.h"

#include <FontData.h>
#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>
#include <thread>
#include <vector>

namespace
{
    using shelltest::samePixels;

    juce::Image render (const juce::String& text, const juce::Font& font)
    {
        juce::Image image (juce::Image::RGB, 160, 60, true);
        juce::Graphics g (image);
        g.fillAll (juce::Colours::black);
        g.setColour (juce::Colours::white);
        g.setFont (font);
        g.drawText (text, image.getBounds(), juce::Justification::centred);
        return image;
    }

    int litPixels (const juce::Image& image)
    {
        int lit = 0;
        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = 0; x < image.getWidth(); ++x)
                lit += image.getPixelAt (x, y).getBrightness() > 0.5f ? 1 : 0;
        return lit;
    }
}

// A font without Hangul draws every syllable as the same box; real glyphs differ from each other.
TEST (KoreanFonts, HangulRendersAsDistinctGlyphsInEveryFace)
{
    const juce::Font faces[] = { juce::Font (24.0f), juce::Font (24.0f, juce::Font::bold),
                                 juce::Font ("Consolas", 24.0f, juce::Font::plain),
                                 juce::Font (juce::Font::getDefaultMonospacedFontName(), 24.0f, juce::Font::bold) };

    for (const auto& font : faces)
    {
        SCOPED_TRACE (font.getTypefaceName().toStdString());
        const auto ga = render (u8 ("가"), font);
        const auto gak = render (u8 ("각"), font);
        const auto eum = render (u8 ("음"), font);

        EXPECT_GT (litPixels (ga), 20);
        EXPECT_FALSE (samePixels (ga, gak));
        EXPECT_FALSE (samePixels (ga, eum));
        EXPECT_GT (font.getStringWidthFloat (u8 ("측정")), 20.0f);
    }
}

TEST (KoreanFonts, MonospaceNames)
{
    EXPECT_TRUE (KoreanFonts::isMonospaceName ("Consolas"));
    EXPECT_TRUE (KoreanFonts::isMonospaceName (juce::Font::getDefaultMonospacedFontName()));
    EXPECT_FALSE (KoreanFonts::isMonospaceName (juce::Font::getDefaultSansSerifFontName()));
    EXPECT_EQ (KoreanFonts::typefaceFor (juce::Font ("Consolas", 12.0f, 0))->getName(), "NanumGothicCoding");
    EXPECT_EQ (KoreanFonts::typefaceFor (juce::Font (12.0f))->getName(), "NanumGothic");
}

namespace
{
    struct NamedFace
    {
        const char* name;
        KoreanFonts::Face face;
        juce::Font font;              // a font the look and feel serves this face for
        const char* nanumData;        // the Nanum font the face draws from first
        int nanumSize;
    };

    std::vector<NamedFace> everyFace()
    {
        using F = KoreanFonts::Face;
        return { { "sans", F::sans, juce::Font (24.0f), FontData::NanumGothic_ttf, FontData::NanumGothic_ttfSize },
                 { "sans bold", F::sansBold, juce::Font (24.0f, juce::Font::bold), FontData::NanumGothicBold_ttf, FontData::NanumGothicBold_ttfSize },
                 { "mono", F::mono, juce::Font ("Consolas", 24.0f, juce::Font::plain), FontData::NanumGothicCoding_ttf, FontData::NanumGothicCoding_ttfSize },
                 { "mono bold", F::monoBold, juce::Font ("Consolas", 24.0f, juce::Font::bold), FontData::NanumGothicCodingBold_ttf, FontData::NanumGothicCodingBold_ttfSize } };
    }

    juce::Path outlineOf (juce::Typeface& typeface, juce::juce_wchar c)
    {
        juce::Path p;
        typeface.getOutlineForGlyph (static_cast<int> (c), p);
        return p;
    }

    float advanceOf (juce::Typeface& typeface, juce::juce_wchar c)
    {
        return typeface.getStringWidth (juce::String::charToString (c));
    }

    // U+0378 is unassigned: no font has it, so every face draws its box for it.
    constexpr juce::juce_wchar unassigned = 0x0378;
}

// Characters the program's texts use. Nanum lacks the minus sign, the check mark and the star in
// every face, and its coding faces lack ü and the Hanja; each must come out as a glyph of its own
// (not the box, not nothing) that stays inside the line (a fallback glyph scaled wrongly would not).
TEST (KoreanFonts, EveryCharacterTheTextsUseDrawsARealGlyphInEveryFace)
{
    const juce::juce_wchar characters[] = { 0xAC00 /* 가 */, 0xC644 /* 완 */, 'A', '8', '-', 0x2212 /* − */, 0x2713 /* ✓ */,
                                            0x00B7 /* · */, 0x2014 /* — */, 0x2248 /* ≈ */, 0x2726 /* ✦ */, 0x00D7 /* × */,
                                            0x2192 /* → */, 0x203B /* ※ */, 0x00FC /* ü */, 0x00EF /* ï */, 0x4E2D /* 中 */,
                                            0x03A9 /* Ω */, 0x00B0 /* ° */ };

    for (const auto& f : everyFace())
    {
        const auto typeface = KoreanFonts::typefaceFor (f.font);
        const auto box = outlineOf (*typeface, unassigned);
        ASSERT_FALSE (box.isEmpty()) << f.name;

        for (const auto c : characters)
        {
            SCOPED_TRACE (f.name + juce::String (" U+") + juce::String::toHexString (static_cast<int> (c)).toUpperCase());
            const auto shape = outlineOf (*typeface, c);
            const auto bounds = shape.getBounds();

            ASSERT_FALSE (shape.isEmpty());
            EXPECT_NE (shape.toString(), box.toString()) << "the box for a character the face lacks";
            EXPECT_NE (bounds, box.getBounds());

            const float advance = advanceOf (*typeface, c);
            EXPECT_GT (advance, 0.0f);
            EXPECT_GE (bounds.getY(), -typeface->getAscent());
            EXPECT_LE (bounds.getBottom(), typeface->getDescent());
            EXPECT_GE (bounds.getX(), -0.05f);
            EXPECT_LE (bounds.getRight(), advance + 0.05f);
        }
    }
}

// What Nanum has is drawn exactly as JUCE draws Nanum on its own: the same outlines, advances and
// kerning (Nanum kerns Latin pairs such as "AV" and "To"), the same ascent, and the same box for
// what no font has (tests/support's Hangul check compares glyphs with that box).
TEST (KoreanFonts, WhatNanumHasIsDrawnAsNanumDrawsIt)
{
    const auto text = u8 ("AVAToYoWa LT 1,234.5 dB (측정) 가각음 — ·≈ 운전석") + juce::String::charToString (unassigned);

    for (const auto& f : everyFace())
    {
        SCOPED_TRACE (f.name);
        const auto ours = KoreanFonts::createTypeface (f.face);
        const auto juces = juce::Typeface::createSystemTypefaceFor (f.nanumData, static_cast<size_t> (f.nanumSize));

        EXPECT_EQ (ours->getName(), juces->getName());
        EXPECT_EQ (ours->getStyle(), juces->getStyle());
        EXPECT_FLOAT_EQ (ours->getAscent(), juces->getAscent());
        EXPECT_FLOAT_EQ (ours->getHeightToPointsFactor(), juces->getHeightToPointsFactor());

        juce::Array<int> ourGlyphs, juceGlyphs;
        juce::Array<float> ourX, juceX;
        ours->getGlyphPositions (text, ourGlyphs, ourX);
        juces->getGlyphPositions (text, juceGlyphs, juceX);

        ASSERT_EQ (ourX.size(), juceX.size());
        for (int i = 0; i < ourX.size(); ++i)
            EXPECT_NEAR (ourX[i], juceX[i], 1e-5f) << "after " << i << " characters";
        EXPECT_NEAR (ours->getStringWidth (text), juces->getStringWidth (text), 1e-5f);

        for (const auto c : text)
        {
            const auto a = outlineOf (*ours, c).getBounds();
            const auto b = outlineOf (*juces, c).getBounds();
            EXPECT_NEAR (a.getX(), b.getX(), 1e-5f) << juce::String::charToString (c);
            EXPECT_NEAR (a.getY(), b.getY(), 1e-5f) << juce::String::charToString (c);
            EXPECT_NEAR (a.getWidth(), b.getWidth(), 1e-5f) << juce::String::charToString (c);
            EXPECT_NEAR (a.getHeight(), b.getHeight(), 1e-5f) << juce::String::charToString (c);
        }
    }

    // The kerning above is real, not a pair the font happens to leave alone.
    const auto sans = KoreanFonts::createTypeface (KoreanFonts::Face::sans);
    EXPECT_LT (sans->getStringWidth ("AV"), advanceOf (*sans, 'A') + advanceOf (*sans, 'V') - 0.02f);
}

// "−6.8 dB" beside "-6.8" and "+6.8": the minus from the fallback font must sit on the line of
// Nanum's hyphen and plus, not above or below it, and be a dash, not a dot or a block.
TEST (KoreanFonts, TheMinusSignSitsWithNanumsHyphenPlusAndDigits)
{
    for (const auto& f : everyFace())
    {
        SCOPED_TRACE (f.name);
        const auto typeface = KoreanFonts::typefaceFor (f.font);
        const auto minus = outlineOf (*typeface, 0x2212).getBounds();
        const auto hyphen = outlineOf (*typeface, '-').getBounds();
        const auto plus = outlineOf (*typeface, '+').getBounds();
        const auto eight = outlineOf (*typeface, '8').getBounds();

        EXPECT_GT (minus.getCentreY(), hyphen.getY()) << "below the hyphen's stroke";
        EXPECT_LT (minus.getCentreY(), hyphen.getBottom()) << "above the hyphen's stroke";
        EXPECT_NEAR (minus.getCentreY(), plus.getCentreY(), 0.03f);
        EXPECT_NEAR (minus.getCentreY(), eight.getCentreY(), 0.04f);
        EXPECT_GT (minus.getHeight(), 0.5f * hyphen.getHeight());
        EXPECT_LT (minus.getHeight(), 2.0f * hyphen.getHeight());
        EXPECT_GE (minus.getWidth(), hyphen.getWidth());
        EXPECT_NEAR (minus.getWidth(), plus.getWidth(), 0.25f * plus.getWidth());
    }
}

// In the monospaced faces a figure column holds "−6.8", "+6.8" and " 6.8" at one width: the
// fallback glyphs take whole cells of Nanum's grid.
TEST (KoreanFonts, FallbackGlyphsKeepTheMonospacedGrid)
{
    for (const auto face : { KoreanFonts::Face::mono, KoreanFonts::Face::monoBold })
    {
        const auto typeface = KoreanFonts::createTypeface (face);
        const float cell = advanceOf (*typeface, '0');

        for (const auto c : { juce::juce_wchar (0x2212), juce::juce_wchar (0x2713), juce::juce_wchar (0x00FC), juce::juce_wchar (0x2726) })
            EXPECT_FLOAT_EQ (advanceOf (*typeface, c), cell) << juce::String::charToString (c);

        EXPECT_FLOAT_EQ (typeface->getStringWidth (u8 ("−6.8")), typeface->getStringWidth ("+6.8"));
        EXPECT_FLOAT_EQ (typeface->getStringWidth (u8 ("−6.8")), typeface->getStringWidth (" 6.8"));
    }
}

// JUCE measures and draws text on whichever thread asks and does not serialise a typeface's glyph
// loading; threads that load glyphs into one fresh typeface at once must all get what one thread
// alone gets.
TEST (KoreanFonts, OneTypefaceServesManyThreadsAtOnce)
{
    juce::String text;
    for (int i = 0; i < 300; ++i)
        text += juce::String::charToString (static_cast<juce::juce_wchar> (0xAC00 + i * 31));
    text += u8 (" 300 Hz −6.8 dB ✓ AV To");

    juce::Array<int> expectedGlyphs;
    juce::Array<float> expectedX;
    KoreanFonts::createTypeface (KoreanFonts::Face::sans)->getGlyphPositions (text, expectedGlyphs, expectedX);

    const auto shared = KoreanFonts::createTypeface (KoreanFonts::Face::sans);
    constexpr int threads = 6;
    std::atomic<int> ready { 0 };
    std::atomic<int> mismatches { 0 };
    std::vector<std::thread> workers;

    for (int t = 0; t < threads; ++t)
        workers.emplace_back ([&, t]
        {
            ++ready;
            while (ready.load() < threads)
                std::this_thread::yield();

            // Each thread walks the text from a different place, so they load different glyphs
            // at the same moment as well as the same ones.
            const auto rotated = text.substring (t * 40) + text.substring (0, t * 40);
            juce::Array<int> glyphs;
            juce::Array<float> x;
            shared->getGlyphPositions (rotated, glyphs, x);
            juce::Path p;
            for (const auto c : rotated)
                shared->getOutlineForGlyph (static_cast<int> (c), p);

            glyphs.clearQuick();
            x.clearQuick();
            shared->getGlyphPositions (text, glyphs, x);
            if (glyphs != expectedGlyphs || x != expectedX)
                ++mismatches;
        });

    for (auto& w : workers)
        w.join();

    EXPECT_EQ (mismatches.load(), 0);
}

// The analyser's label as it is drawn, in each face, for review; the minus and the check mark must
// leave ink where they stand.
TEST (KoreanFonts, PictureOfASignedLevelWithACheckMark)
{
    const auto text = u8 ("300 Hz −6.8 dB ✓ 완료");
    const auto faces = everyFace();
    juce::Image picture (juce::Image::RGB, 420, 44 * static_cast<int> (faces.size()), true);
    juce::Graphics g (picture);
    g.fillAll (juce::Colours::white);

    for (size_t i = 0; i < faces.size(); ++i)
    {
        const auto& font = faces[i].font;
        const float baseline = 32.0f + 44.0f * static_cast<float> (i);
        g.setColour (juce::Colours::black);
        g.setFont (font);
        g.drawSingleLineText (text, 10, static_cast<int> (baseline));

        for (const auto c : { juce::juce_wchar (0x2212), juce::juce_wchar (0x2713) })
        {
            SCOPED_TRACE (faces[i].name + juce::String (" ") + juce::String::charToString (c));
            const int at = text.indexOfChar (c);
            const float left = 10.0f + font.getStringWidthFloat (text.substring (0, at));
            const float width = font.getStringWidthFloat (juce::String::charToString (c));
            int ink = 0;

            for (int y = static_cast<int> (baseline - font.getAscent()); y < static_cast<int> (baseline); ++y)
                for (int x = static_cast<int> (left); x < static_cast<int> (left + width); ++x)
                    ink += picture.getPixelAt (x, y).getBrightness() < 0.5f ? 1 : 0;

            EXPECT_GE (ink, c == 0x2212 ? 8 : 20);
        }
    }

    EXPECT_TRUE (viewpictures::savePicture (picture.rescaled (picture.getWidth() * 2, picture.getHeight() * 2), "korean-fonts-fallback"));
}

// Glyphs loaded ahead, while the message thread draws with the same faces, draw as glyphs loaded
// when first drawn: the same pixels in every face as a typeface no code has touched. The texts
// collected from a screen are its labels' and buttons' however deeply they sit.
TEST (KoreanFonts, PreloadedGlyphsDrawAsGlyphsLoadedWhenDrawn)
{
    juce::Component screen, card;
    juce::Label label ({}, u8 ("왼쪽 출력"));
    juce::TextButton button (u8 ("순차 재생"));
    screen.addAndMakeVisible (card);
    card.addAndMakeVisible (label);
    screen.addAndMakeVisible (button);
    const auto texts = KoreanFonts::textsShownBy (screen);
    EXPECT_TRUE (texts.contains (u8 ("왼쪽 출력"))) << texts;
    EXPECT_TRUE (texts.contains (u8 ("순차 재생"))) << texts;

    const auto text = u8 ("왼쪽 출력 순차 재생 −6.8 dB ✓");
    KoreanFonts::preloadInBackground (texts + text);

    // Drawing while the loading runs: the faces' lock keeps the two apart.
    struct Case
    {
        KoreanFonts::Face face;
        juce::Font font;
    };
    const Case cases[] = {
        { KoreanFonts::Face::sans, juce::Font (16.0f) },
        { KoreanFonts::Face::sansBold, juce::Font (16.0f, juce::Font::bold) },
        { KoreanFonts::Face::mono, juce::Font (juce::Font::getDefaultMonospacedFontName(), 16.0f, juce::Font::plain) },
    };
    const auto drawnNow = [&] (const juce::Font& f) { return render (text, f); };
    std::vector<juce::Image> during;
    for (const auto& c : cases)
        during.push_back (drawnNow (c.font));

    // A hang guard, not a pace: the loading of a few dozen glyphs takes milliseconds.
    const auto deadline = juce::Time::getMillisecondCounterHiRes() + 30000.0;
    while (! KoreanFonts::isPreloaded() && juce::Time::getMillisecondCounterHiRes() < deadline)
        std::this_thread::yield();
    ASSERT_TRUE (KoreanFonts::isPreloaded());

    for (size_t k = 0; k < std::size (cases); ++k)
    {
        SCOPED_TRACE (static_cast<int> (k));
        const auto fresh = render (text, juce::Font (KoreanFonts::createTypeface (cases[k].face)).withHeight (16.0f));
        const auto served = render (text, juce::Font (KoreanFonts::typefaceFor (cases[k].font)).withHeight (16.0f));
        EXPECT_TRUE (samePixels (served, fresh));
        EXPECT_TRUE (samePixels (during[k], drawnNow (cases[k].font)));
        EXPECT_GT (litPixels (served), 100);
    }
}
