// The picture checks the widget tests rely on (tests/support/ViewPictures): Korean text counts as
// drawn only when it comes out as real Hangul glyphs, whole, where it was asked for. Each fault is
// made on purpose: fonts without Hangul (one draws boxes, as DejaVu Sans does, one draws nothing,
// as a wrong typeface name does), text the background hides, text cut off by a clip, text drawn
// elsewhere.

#include "core/Utf8.h"
#include "shell/Palette.h"
#include "tests/support/ViewPictures.h"

#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace
{
    // A font with the program's Latin letters and none of its Hangul: every other character comes
    // out as the same box, or as nothing.
    class FontWithoutHangul final : public juce::CustomTypeface
    {
    public:
        explicit FontWithoutHangul (bool boxes) : drawsBoxes (boxes)
        {
            setCharacteristics (boxes ? "Boxes" : "Blanks", 0.8f, false, false, 0);
            addGlyphsFromOtherTypeface (*juce::Font (13.0f).getTypefacePtr(), 32, 95);
        }

    protected:
        bool loadGlyphIfPossible (juce::juce_wchar c) override
        {
            juce::Path box;
            if (drawsBoxes)
                box.addRectangle (0.05f, -0.7f, 0.5f, 0.7f);
            addGlyph (c, box, 0.6f);
            return true;
        }

    private:
        bool drawsBoxes;
    };

    // One line of text in a box, as widgets draw their captions.
    struct Caption final : juce::Component
    {
        juce::String text;
        juce::Font font { 13.0f };
        juce::Colour colour { Palette::brightText };
        juce::Rectangle<int> box { 10, 10, 200, 20 };
        juce::Rectangle<int> clip { 0, 0, 400, 60 };

        Caption() { setSize (400, 60); }

        void paint (juce::Graphics& g) override
        {
            g.reduceClipRegion (clip);
            g.setFont (font);
            g.setColour (colour);
            g.drawText (text, box, juce::Justification::centredLeft, false);
        }
    };

    const juce::Rectangle<float> captionArea { 10.0f, 10.0f, 200.0f, 20.0f };
}

TEST (ViewPictures, HangulCountsOnlyAsRealGlyphsDrawnWholeInTheirArea)
{
    const auto text = u8 ("측정 중");
    const juce::Font boxes (juce::Typeface::Ptr (new FontWithoutHangul (true)));
    const juce::Font blanks (juce::Typeface::Ptr (new FontWithoutHangul (false)));

    struct Case
    {
        const char* what;
        std::function<void (Caption&)> change;
        juce::Rectangle<float> area;
        bool drawn;
    };

    const Case cases[] = {
        { "the program's font", [] (Caption&) {}, captionArea, true },
        { "a font that draws boxes", [&] (Caption& c) { c.font = boxes.withHeight (13.0f); }, captionArea, false },
        { "a font that draws nothing", [&] (Caption& c) { c.font = blanks.withHeight (13.0f); }, captionArea, false },
        { "in the background's colour", [] (Caption& c) { c.colour = Palette::background; }, captionArea, false },
        { "cut after the first syllable", [] (Caption& c) { c.clip = { 0, 0, 18, 60 }; }, captionArea, false },
        { "looked for elsewhere", [] (Caption&) {}, captionArea.translated (0.0f, 30.0f), false },
    };

    for (const auto& c : cases)
    {
        Caption caption;
        caption.text = text;
        c.change (caption);
        const auto r = viewpictures::render (caption);
        const auto result = viewpictures::drewText (r, text, c.area);
        EXPECT_EQ (static_cast<bool> (result), c.drawn) << c.what << ": " << result.message();
    }

    // A Latin text has no Hangul to prove, only ink; the fonts without Hangul draw it.
    Caption latin;
    latin.text = "+0.42 ms";
    latin.font = boxes.withHeight (13.0f);
    EXPECT_TRUE (viewpictures::drewText (viewpictures::render (latin), latin.text, captionArea));
}

TEST (ViewPictures, TextAndColourOfAnArea)
{
    Caption caption;
    caption.text = u8 ("극성 반전");
    caption.colour = Palette::bad;
    const auto r = viewpictures::render (caption);

    EXPECT_EQ (r.textIn (captionArea), viewpictures::withoutBlanks (caption.text));
    EXPECT_EQ (r.colourIn (captionArea), Palette::bad);
    EXPECT_TRUE (r.textIn (captionArea.translated (0.0f, 30.0f)).isEmpty());
    EXPECT_TRUE (r.colourIn (captionArea.translated (0.0f, 30.0f)).isTransparent());
    EXPECT_EQ (r.nonFiniteShapes, 0);
}
