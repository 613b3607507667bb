// The explanatory figures' texts as the installer reads them, at the narrowest and widest manual
// widths and at the guide window's smallest and largest: every label whole (not squeezed, not
// shortened), none drawn over another, none over the dots, lines and arrows it stands beside.
#include "guide/ManualFigures.h"
#include "shell/Palette.h"

#include "tests/guide/DrawnText.h"
#include "tests/support/UiTestSupport.h"
#include "tests/support/ViewPictures.h"

#include <gtest/gtest.h>

// The suite compiles several test files as one: this file's own names stay in a namespace of its own.
namespace figure_texts_test
{

namespace
{
    // The guide window's figure at its smallest and largest, and the manual's on a wide window (it
    // is 900 px and more there).
    const int widths[] = { 700, 960, 1300 };

    // Figure 4's target label starts 10 px above its area: the picture leaves room for it.
    constexpr int margin = 20;

    viewpictures::Rendered figure (int kind, int w)
    {
        const int h = ManualFigures::height (kind, w);
        return viewpictures::render (w, h + 2 * margin, [&] (juce::Graphics& g) { ManualFigures::draw (g, kind, { 0, margin, w, h }); },
                                     juce::Colour (0xff070a0e));
    }

    // The marks each figure draws beside its labels, in colours no label background has: figure 1's
    // acoustic link, figure 3's speakers and microphone, figure 4's target line, figure 6's
    // crossover marker, figure 7's speakers, ear and paths.
    std::vector<juce::Colour> marksOf (int kind)
    {
        switch (kind)
        {
            case 0: return { Palette::warning };
            case 2: return { Palette::target, Palette::accent };
            case 3: return { Palette::target };
            case 5: return { Palette::target };
            case 6: return { Palette::target, Palette::accent, Palette::good, Palette::bad };
            default: return {};
        }
    }

    bool near (juce::Colour a, juce::Colour b)
    {
        return std::abs (a.getRed() - b.getRed()) + std::abs (a.getGreen() - b.getGreen()) + std::abs (a.getBlue() - b.getBlue()) < 60;
    }

    // The pixels of a mark inside a text's ink.
    int markPixelsIn (const viewpictures::Rendered& r, juce::Rectangle<float> ink, const std::vector<juce::Colour>& marks)
    {
        const auto box = ink.getSmallestIntegerContainer().getIntersection (r.withoutText.getBounds());
        int n = 0;
        for (int y = box.getY(); y < box.getBottom(); ++y)
            for (int x = box.getX(); x < box.getRight(); ++x)
                for (const auto& m : marks)
                    n += near (r.withoutText.getPixelAt (x, y), m) ? 1 : 0;
        return n;
    }
}

TEST (FigureTexts, AreWholeApartAndInsideTheirFigure)
{
    for (int kind = 0; kind < 8; ++kind)
        for (const int w : widths)
        {
            SCOPED_TRACE ("figure " + juce::String (kind + 1) + " at " + juce::String (w));
            const auto r = figure (kind, w);
            const auto runs = drawntext::runsOf (r);
            ASSERT_FALSE (runs.empty());

            const auto touching = drawntext::touching (runs, 4.0f);
            EXPECT_TRUE (touching.isEmpty()) << touching.joinIntoString ("\n");
            const auto shortened = drawntext::shortened (runs);
            EXPECT_TRUE (shortened.isEmpty()) << shortened.joinIntoString ("\n");

            const auto area = juce::Rectangle<float> (0.0f, static_cast<float> (margin), static_cast<float> (w),
                                                      static_cast<float> (ManualFigures::height (kind, w)));
            for (const auto& run : runs)
                EXPECT_TRUE ((kind == 3 ? area.withTop (area.getY() - 12.0f) : area).contains (run.ink)) << run.text << " " << run.ink.toString();

            EXPECT_TRUE (viewpictures::savePicture (r.image, "FigureTexts" + juce::String (kind + 1) + "-" + juce::String (w)));
        }
}

TEST (FigureTexts, KeepClearOfTheMarksTheyName)
{
    for (int kind = 0; kind < 8; ++kind)
    {
        const auto marks = marksOf (kind);
        if (marks.empty())
            continue;

        for (const int w : widths)
        {
            SCOPED_TRACE ("figure " + juce::String (kind + 1) + " at " + juce::String (w));
            const auto r = figure (kind, w);

            // The marks are there to be missed: each colour is drawn somewhere in the figure.
            for (const auto& m : marks)
                EXPECT_GT (markPixelsIn (r, r.image.getBounds().toFloat(), { m }), 20) << m.toDisplayString (true);

            for (const auto& run : drawntext::runsOf (r))
                EXPECT_EQ (markPixelsIn (r, run.ink, marks), 0) << run.text << " " << run.ink.toString();
        }
    }
}

} // namespace figure_texts_test
