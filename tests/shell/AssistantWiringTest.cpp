// The assistant drawer in the main component: its place beside the content area, the top bar's
// button opening it above the screen and closing it again, and the capture picturing it only for
// "assistant".

#include "shell/MainComponent.h"
#include "shell/ScreenShots.h"

#include "guide/AssistantDrawer.h"
#include "shell/TopBar.h"
#include "tests/shell/ShellTestSupport.h"
#include "tests/support/TestSupport.h"
#include "tests/support/UiTestSupport.h"

#include <gtest/gtest.h>

// The suite compiles several test files as one: this file's own names stay in a namespace of its own.
namespace assistant_wiring_test
{

using testsupport::deref;
using testsupport::pumpUntil;

namespace
{
    AssistantDrawer& drawerOf (MainComponent& mc)
    {
        return deref (testsupport::findInside<AssistantDrawer> (mc, [] (AssistantDrawer&) { return true; }));
    }

    class AssistantWiring : public ::testing::Test
    {
    protected:
        void SetUp() override { testsupport::useTemporarySettingsFolder(); }

        shelltest::ScopedAnimations still { false };
    };
}

TEST_F (AssistantWiring, TheTopBarButtonOpensTheDrawerAboveTheScreenAndClosesIt)
{
    MainComponent mc;
    auto& drawer = drawerOf (mc);
    EXPECT_FALSE (drawer.isVisible());

    for (const auto& [w, h] : { std::pair { 1440, 900 }, std::pair { 1100, 700 } })
    {
        mc.setSize (w, h);
        EXPECT_EQ (drawer.getBounds(), juce::Rectangle<int> (w - 416, 110, 392, h - 156));
    }

    auto& bar = mc.getTopBar();
    ASSERT_TRUE (shelltest::pressTopBarItem (bar, TopBar::assistantButton));
    EXPECT_TRUE (drawer.isOpen() && drawer.isVisible());
    EXPECT_GT (mc.getIndexOfChildComponent (&drawer), mc.getIndexOfChildComponent (mc.getCurrentPanel()));
    ASSERT_TRUE (pumpUntil ([&] { return ! drawer.isThinking(); })) << "hang guard: no summary";
    EXPECT_EQ (drawer.getThread().getNumMessages(), 1);

    drawer.ask ("EQ");
    ASSERT_TRUE (pumpUntil ([&] { return ! drawer.isThinking(); })) << "hang guard: no answer";
    ASSERT_EQ (drawer.getThread().getNumMessages(), 3);

    ASSERT_TRUE (shelltest::pressTopBarItem (bar, TopBar::assistantButton));
    EXPECT_FALSE (drawer.isOpen());
    EXPECT_FALSE (drawer.isVisible());

    // Opened again from the bar: a new conversation, above whatever screen is shown by then.
    mc.showPanel ("rta");
    ASSERT_TRUE (shelltest::pressTopBarItem (bar, TopBar::assistantButton));
    EXPECT_TRUE (drawer.isOpen() && drawer.isVisible());
    EXPECT_GT (mc.getIndexOfChildComponent (&drawer), mc.getIndexOfChildComponent (mc.getCurrentPanel()));
    ASSERT_TRUE (pumpUntil ([&] { return ! drawer.isThinking(); })) << "hang guard: no summary";
    EXPECT_EQ (drawer.getThread().getNumMessages(), 1);
}

TEST_F (AssistantWiring, TheCaptureClosesTheDrawerForTheKeyAfterTheAssistant)
{
    testsupport::TempFolder temp;
    MainComponent mc;
    auto& drawer = drawerOf (mc);

    ASSERT_TRUE (ScreenShots (mc).write (temp.file ("alone"), { "device" }).succeeded());

    const auto report = ScreenShots (mc).write (temp.file ("after"), { "assistant", "device" });
    ASSERT_TRUE (report.succeeded()) << report.errors.joinIntoString ("\n");
    EXPECT_FALSE (drawer.isOpen());
    EXPECT_FALSE (drawer.isVisible());
    EXPECT_EQ (mc.getCurrentKey(), "device");

    // The device screen after the assistant is the picture of the device screen alone, pixel for
    // pixel; the assistant's picture is not.
    const auto read = [] (const juce::File& f) { return juce::ImageFileFormat::loadFrom (f); };
    const auto alone = read (temp.file ("alone").getChildFile ("device.png"));
    const auto after = read (temp.file ("after").getChildFile ("device.png"));
    const auto assistant = read (temp.file ("after").getChildFile ("assistant.png"));
    ASSERT_TRUE (alone.isValid() && after.isValid() && assistant.isValid());
    EXPECT_TRUE (shelltest::samePixels (alone, after));

    const auto drawerArea = drawer.getBounds();
    const auto region = [&] (const juce::Image& image) { return image.getClippedImage (drawerArea).createCopy(); };
    EXPECT_FALSE (shelltest::samePixels (region (alone), region (assistant)));
}

} // namespace assistant_wiring_test
