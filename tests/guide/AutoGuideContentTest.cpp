// The guide window's content without a window: its size for a display, its buttons per step and
// its verdict box.
#include "guide/AutoGuideContent.h"
#include "guide/AutoLook.h"
#include "guide/ManualFigures.h"

#include "tests/support/UiTestSupport.h"
#include "tests/support/ViewPictures.h"

#include <gtest/gtest.h>

#include <set>

using testsupport::u8;

namespace
{
    // The key must name an existing step: the index is cast and used unchecked, so an unknown key
    // would read outside the list.
    const AutoFlow::Step& step (const char* key) { return AutoFlow::steps()[static_cast<size_t> (AutoFlow::indexOf (key))]; }

    // Ties the buttons to the verdict as the window does on arrival: they are made from the
    // verdict's state with confirmed false, so even a passed check offers no "다음 단계로" here.
    struct Content
    {
        AutoGuideContent content;

        Content (const AutoFlow::Step& s, AutoFlow::Verdict v = {})
            : content (s, AutoFlow::indexOf (s.key), 19, v, AutoFlow::guideButtons (s, v.state, false), {}, {}, {})
        {
            // Setting the size lays the content out; before it the body has no bounds to render or
            // measure. 1020 x 600 is what sizeFor gives for a 1280 x 680 area.
            content.setSize (1020, 600);
        }

        juce::Button* button (const char* text) { return testsupport::buttonIn (content, u8 (text)); }
    };
}

TEST (AutoGuideContent, TheContentSizeFollowsTheDisplaysUserArea)
{
    struct Case { int w, h, contentW, contentH; };
    // The rows fit a margin of 40 in width and 80 in height, held within 760 to 1020 and 500 to
    // 860: 680 - 80 gives 600, 560 - 80 = 480 is raised to 500, and 1040 - 80 = 960 is cut to 860.
    const Case cases[] = { { 1280, 680, 1020, 600 }, { 800, 560, 760, 500 }, { 1920, 1040, 1020, 860 }, { 1080, 1000, 1020, 860 } };

    for (const auto& c : cases)
        EXPECT_EQ (AutoGuideContent::sizeFor ({ 0, 0, c.w, c.h }), juce::Rectangle<int> (0, 0, c.contentW, c.contentH)) << c.w << " x " << c.h;
}

TEST (AutoGuideContent, ButtonsFollowTheStepsScreenRequirementAndBackKey)
{
    // Keys whose first button only confirms, having no screen to go to. A new step of that kind
    // must be added here, or the loop looks for "이 화면으로 이동" on it.
    const std::set<juce::String> withoutScreen { "prep", "mic_near", "mic_seat" };

    for (const auto& s : AutoFlow::steps())
    {
        Content c (s);
        const bool noScreen = withoutScreen.count (s.key) > 0;
        EXPECT_NE (c.button (noScreen ? "확인했습니다" : "이 화면으로 이동"), nullptr) << s.key;
        EXPECT_NE (c.button (s.required ? "나중에 (필수 단계)" : "건너뛰기"), nullptr) << s.key;
        const auto* back = c.button ("크로스오버로 돌아가기");
        // A back button that exists but is hidden counts as absent, so either way of leaving it
        // out passes for the other steps.
        EXPECT_EQ (back != nullptr && back->isVisible(), juce::String (s.key) == "unitcheck") << s.key;
    }
}

TEST (AutoGuideContent, ADefaultVerdictDrawsNoBox)
{
    for (const char* key : { "device", "xover", "eq" })
    {
        Content c (step (key));
        EXPECT_TRUE (c.content.getBody().verdictBox().isEmpty()) << key;

        // Nothing in any state colour below the guide text.
        const auto r = viewpictures::render (c.content.getBody(), AutoLook::windowBackground);
        // Column 30 lies between the box's left edge and its text at 38, so a box's outline or
        // fill would cross it at some height. The picture without text keeps coloured glyphs out
        // of the count.
        int tinted = 0;
        for (int y = 0; y < r.withoutText.getHeight(); ++y)
            for (const auto colour : { 0xff34d399u, 0xfffbbf24u, 0xfff87171u })
                tinted += r.withoutText.getPixelAt (30, y) == juce::Colour (colour) ? 1 : 0;
        EXPECT_EQ (tinted, 0) << key;
    }
}

TEST (AutoGuideContent, TheFirstStepShowsItsSixLineChecklist)
{
    // Only the device is filled in, the rest stays at its defaults, so the checklist is drawn both
    // with nothing done and with part of it done.
    AutoFlow::Context ready;
    ready.deviceOpen = true;
    ready.inputChannels = 1;

    for (const auto& context : { AutoFlow::Context {}, ready })
    {
        auto verdict = AutoFlow::evaluate (step ("prep"), context);
        ASSERT_EQ (verdict.lines.size(), 6);
        Content c (step ("prep"), verdict);
        const auto box = c.content.getBody().verdictBox();
        ASSERT_FALSE (box.isEmpty());

        const auto r = viewpictures::render (c.content.getBody(), AutoLook::windowBackground);
        // The strip is inset 14 from each side of the box and covers the headline alone. Which of
        // the two colours appears depends on the context, so both are accepted.
        const auto headlineColour = r.colourIn ({ 38.0f, box.getY() + 8.0f, box.getWidth() - 28.0f, 26.0f });
        EXPECT_TRUE (headlineColour == juce::Colour (0xff34d399) || headlineColour == juce::Colour (0xfffbbf24)) << headlineColour.toDisplayString (true);

        // The six lines one under the other below the headline, inside the box.
        float above = box.getY() + 30.0f;
        // Each row starts 4 below the origin of the previous line's first glyph: a line found at
        // 100 makes the next search run from 104 to 134. Lines out of order or drawn over each
        // other therefore fail.
        for (int i = 0; i < 6; ++i)
        {
            const juce::Rectangle<float> row (38.0f, above, box.getWidth(), 30.0f);
            EXPECT_TRUE (viewpictures::drewText (r, u8 ("· ") + verdict.lines[i], row)) << i;
            const auto glyphs = r.glyphsIn (row);
            ASSERT_FALSE (glyphs.empty()) << i;
            above = glyphs.front().origin.y + 4.0f;
            EXPECT_LT (above, box.getBottom()) << i;
        }
    }
}

TEST (AutoGuideContent, AHeadlineWithoutLinesMakesABoxOfItsHeightPlus24)
{
    AutoFlow::Verdict verdict;
    verdict.state = AutoFlow::Verdict::Warn;
    verdict.headline = u8 ("소음이 조금 높습니다.");
    Content c (step ("noise"), verdict);

    const auto box = c.content.getBody().verdictBox();
    // The bold 18 font is 18 high, so the box should be 42, with half a pixel allowed.
    EXPECT_NEAR (static_cast<double> (box.getHeight()), static_cast<double> (juce::Font (18.0f, juce::Font::bold).getHeight()) + 24.0, 0.5);

    // The outline's bottom edge in the state's colour.
    const auto r = viewpictures::render (c.content.getBody(), AutoLook::windowBackground);
    const auto edge = r.withoutText.getPixelAt (static_cast<int> (box.getCentreX()), static_cast<int> (box.getBottom() - 1.0f));
    // Hue alone says nothing about how strongly the edge is drawn, so brightness is required too.
    // The hue gets a tolerance because the outline may be blended with what lies behind it.
    EXPECT_GT (edge.getBrightness(), 0.3f);
    EXPECT_NEAR (static_cast<double> (edge.getHue()), static_cast<double> (juce::Colour (0xfffbbf24).getHue()), 0.03);
    EXPECT_TRUE (viewpictures::drewText (r, verdict.headline, { 38.0f, box.getY(), box.getWidth(), box.getHeight() }));
}

TEST (AutoGuideContent, AStepWithAFigureDrawsItWithItsCaptionBelowTheText)
{
    Content c (step ("xover"));
    auto& body = c.content.getBody();
    const auto r = viewpictures::render (body, AutoLook::windowBackground);
    EXPECT_EQ (r.nonFiniteShapes, 0);

    // The figure's own label and, under the figure, its caption as far as it fits.
    const float d = static_cast<float> (body.getWidth() - 48);
    // The 5 must stay the figure number of the "xover" step, and the width must be the body's less
    // 24 on each side, as the height is asked for that width.
    const auto figureHeight = static_cast<float> (ManualFigures::height (5, static_cast<int> (d)));
    EXPECT_TRUE (viewpictures::drewText (r, "2.5 kHz / -6 dB", { 24.0f, 0.0f, d, static_cast<float> (body.getHeight()) }));

    // The top is the figure's height counted from the body's top, not from where the figure
    // starts, so the area begins at or above the figure's bottom edge and cannot cut the caption
    // off.
    const juce::Rectangle<float> belowFigure (24.0f, figureHeight, d, static_cast<float> (body.getHeight()) - figureHeight);
    EXPECT_TRUE (viewpictures::drewText (r, ManualFigures::caption (5), belowFigure));
    // Trimming all but 60 from the top leaves the last 60 of the body, where only the caption's
    // colour is expected.
    EXPECT_EQ (r.colourIn (belowFigure.withTrimmedTop (belowFigure.getHeight() - 60.0f)), juce::Colour (0xff5e6b7b));
    EXPECT_TRUE (viewpictures::savePicture (r.image, "AutoGuideBody-xover"));
}
