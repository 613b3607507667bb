#include "core/Utf8.h"
#include "shell/KoreanFonts.h"
#include "tests/shell/ShellTestSupport.h"

#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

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
