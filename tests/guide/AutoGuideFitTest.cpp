// The guide window as the installer reads it, for every step with every verdict its check gives
// (on an eight-channel car), at the window's smallest and largest size: every text whole (not cut,
// not shortened with an ellipsis, not squeezed or shrunk), none drawn into another, and the
// verdict on screen as the window opens, its details there too or reachable by a scroll bar that
// shows.
#include "guide/AutoGuideContent.h"
#include "guide/AutoLook.h"
#include "guide/ManualFigures.h"
#include "shell/Palette.h"
#include "shell/ZELLookAndFeel.h"

#include "tests/guide/AutoGuideVerdicts.h"
#include "tests/guide/DrawnText.h"
#include "tests/support/UiTestSupport.h"
#include "tests/support/ViewPictures.h"

#include <gtest/gtest.h>

// The suite compiles several test files as one: this file's own names stay in a namespace of its own.
namespace auto_guide_fit_test
{

using testsupport::u8;

namespace
{
    struct Size
    {
        int width, height;
        const char* name;
    };

    // The content's smallest and largest size (AutoGuideContent::sizeFor).
    const Size sizes[] = { { 760, 500, "smallest" }, { 1020, 860, "largest" } };

    struct Guide
    {
        AutoGuideContent content;

        Guide (const AutoFlow::Step& step, const AutoFlow::Verdict& verdict, juce::LookAndFeel& lookAndFeel, Size size)
            : content (step, AutoFlow::indexOf (step.key), 19, verdict,
                       AutoFlow::guideButtons (step, verdict.state, verdict.state != AutoFlow::Verdict::Unknown), {}, {}, {})
        {
            content.setLookAndFeel (&lookAndFeel);
            content.setSize (size.width, size.height);
        }

        ~Guide() { content.setLookAndFeel (nullptr); }

        std::vector<juce::TextButton*> visibleButtons()
        {
            std::vector<juce::TextButton*> list;
            for (auto* child : content.getChildren())
                if (auto* b = dynamic_cast<juce::TextButton*> (child); b != nullptr && b->isVisible())
                    list.push_back (b);
            return list;
        }
    };

    ::testing::AssertionResult whole (const std::vector<drawntext::Run>& runs)
    {
        const auto shortened = drawntext::shortened (runs);
        const auto touching = drawntext::touching (runs, 4.0f);
        if (shortened.isEmpty() && touching.isEmpty())
            return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << (shortened.joinIntoString ("\n") + "\n" + touching.joinIntoString ("\n")).trim();
    }

    // The runs whose ink lies in the area.
    std::vector<drawntext::Run> runsIn (const std::vector<drawntext::Run>& runs, juce::Rectangle<float> area)
    {
        std::vector<drawntext::Run> kept;
        for (const auto& run : runs)
            if (area.intersects (run.ink))
                kept.push_back (run);
        return kept;
    }

    struct GuideFit : ::testing::Test
    {
        ZELLookAndFeel lookAndFeel;
    };
}

// What scrolls: the verdict box, the guide text with its paragraphs, the figure and its caption,
// each drawn whole in its place.
TEST_F (GuideFit, TheBodyDrawsEveryTextWhole)
{
    for (const auto& step : AutoFlow::steps())
        for (const auto& c : autoguideverdicts::casesFor (step))
            for (const auto& size : sizes)
            {
                SCOPED_TRACE (juce::String (step.key) + " " + c.name + " " + size.name);
                Guide guide (step, c.verdict, lookAndFeel, size);
                auto& body = guide.content.getBody();
                const auto r = viewpictures::render (body, AutoLook::windowBackground);
                EXPECT_EQ (r.nonFiniteShapes, 0);
                EXPECT_TRUE (whole (drawntext::runsOf (r)));

                const auto bodyArea = body.getLocalBounds().toFloat();
                for (const auto& line : juce::StringArray::fromLines (juce::String::fromUTF8 (step.guide)))
                {
                    if (line.isEmpty())
                        continue;
                    EXPECT_TRUE (viewpictures::drewText (r, line, bodyArea));
                }

                const auto box = body.verdictBox();
                if (c.verdict.state != AutoFlow::Verdict::Unknown || c.verdict.headline.isNotEmpty())
                {
                    EXPECT_TRUE (viewpictures::drewText (r, c.verdict.headline, box));
                    for (const auto& line : c.verdict.lines)
                        EXPECT_TRUE (viewpictures::drewText (r, u8 ("· ") + line, box));
                }
                else
                {
                    EXPECT_TRUE (box.isEmpty());
                }

                if (step.showFigure)
                {
                    const auto figure = body.figureArea().toFloat();
                    EXPECT_GE (figure.getY(), box.getBottom());
                    EXPECT_TRUE (viewpictures::drewText (r, ManualFigures::caption (step.figure), bodyArea.withTop (figure.getBottom())));
                    EXPECT_LE (figure.getBottom() + 20.0f, bodyArea.getBottom());
                }
            }
}

// The window as it opens: header and buttons whole and apart, the verdict at the top of what
// scrolls, and a scroll bar that shows wherever the body runs on below.
TEST_F (GuideFit, TheWindowShowsTheVerdictAndAScrollBarForWhatRunsOn)
{
    for (const auto& step : AutoFlow::steps())
        for (const auto& c : autoguideverdicts::casesFor (step))
            for (const auto& size : sizes)
            {
                const juce::String name = juce::String ("AutoGuide-") + step.key + "-" + c.name + "-" + size.name;
                SCOPED_TRACE (name);
                Guide guide (step, c.verdict, lookAndFeel, size);
                auto& content = guide.content;
                auto& viewport = content.getViewport();
                auto& body = content.getBody();
                const auto r = viewpictures::render (content, AutoLook::windowBackground);
                const auto shown = viewport.getBounds().toFloat();

                // The header and the buttons on their own: what scrolls is checked above, and its
                // texts out of view are clipped from the picture, not from the glyphs noted.
                body.setVisible (false);
                const auto runs = drawntext::runsOf (viewpictures::render (content, AutoLook::windowBackground));
                body.setVisible (true);

                // The header above what scrolls, the buttons below it, each text whole.
                EXPECT_TRUE (whole (runsIn (runs, { 0.0f, 0.0f, static_cast<float> (size.width), shown.getY() })));
                EXPECT_TRUE (viewpictures::drewText (r, juce::String::fromUTF8 (step.title), { 0.0f, 0.0f, static_cast<float> (size.width), 72.0f }));

                const auto buttons = guide.visibleButtons();
                EXPECT_EQ (buttons.size(), step.back != nullptr ? 3u : 2u);
                for (auto* b : buttons)
                {
                    const auto area = viewpictures::area (*b, content);
                    EXPECT_GE (area.getY(), shown.getBottom()) << b->getButtonText();
                    EXPECT_LE (ZELLookAndFeel::textButtonWidthToFit (b->getButtonText(), b->getHeight()), b->getWidth()) << b->getButtonText();
                    EXPECT_TRUE (viewpictures::drewText (r, b->getButtonText(), area)) << b->getButtonText();
                    for (auto* other : buttons)
                        EXPECT_TRUE (other == b || ! area.intersects (viewpictures::area (*other, content))) << b->getButtonText();
                }
                EXPECT_TRUE (whole (runsIn (runs, shown.withY (shown.getBottom()).withBottom (static_cast<float> (size.height)))));

                // The verdict begins at the top of what scrolls, its headline whole on screen.
                const auto box = body.verdictBox() + viewport.getPosition().toFloat() + body.getPosition().toFloat();
                if (! body.verdictBox().isEmpty())
                {
                    EXPECT_TRUE (shown.contains (box.getTopLeft())) << box.toString();
                    EXPECT_TRUE (viewpictures::drewText (r, c.verdict.headline, box.getIntersection (shown)));
                }

                // Whatever runs on below the window's height has a scroll bar, drawn where the
                // installer sees it.
                auto& bar = viewport.getVerticalScrollBar();
                const bool runsOn = body.getHeight() > viewport.getHeight();
                EXPECT_EQ (bar.isVisible(), runsOn);
                if (runsOn)
                {
                    const auto thumb = r.image.getPixelAt (size.width - 6, viewport.getY() + 8);
                    EXPECT_EQ (thumb, Palette::labelText) << thumb.toDisplayString (true);
                }
                EXPECT_TRUE (box.getBottom() <= shown.getBottom() || runsOn) << box.toString();

                EXPECT_TRUE (viewpictures::savePicture (r.image, name));
            }
}

} // namespace auto_guide_fit_test
