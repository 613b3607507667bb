// The crossover screen inside the main component: the channel screen's selection and the
// catalogue's changes reach it, and its picture as the capture mode takes it, kept for review.

#include "shell/MainComponent.h"
#include "shell/ScreenShots.h"

#include "core/ChannelCatalogue.h"
#include "shell/ChannelButtons.h"
#include "setup/ChannelsPanel.h"
#include "shell/Motion.h"
#include "tests/support/TestSupport.h"
#include "tests/support/UiTestSupport.h"
#include "tests/support/ViewPictures.h"
#include "tuning/XoverPanel.h"

#include <gtest/gtest.h>

// The suite compiles several test files as one: this file's own names stay in a namespace of its own.
namespace xover_screen_test
{

namespace
{
    using testsupport::u8;

    struct XoverInMainComponent : ::testing::Test
    {
        void SetUp() override { testsupport::useTemporarySettingsFolder(); }

        static void enable (MainComponent& mc, const juce::String& id)
        {
            for (auto* button : mc.channels().getButtons())
                if (button->id == id)
                    testsupport::press (*button);
        }

        static juce::StringArray shownChannels (XoverPanel& xover)
        {
            juce::StringArray ids;
            for (size_t i = 0; i < xover.getChannelIds().size(); ++i)
                if (xover.channelButtons.getUnchecked (static_cast<int> (i))->isVisible())
                    ids.add (xover.getChannelIds()[i]);
            return ids;
        }
    };
}

TEST_F (XoverInMainComponent, FollowsTheChannelSelectionAndTheCatalogue)
{
    MainComponent mc;
    auto& xover = mc.xover();
    EXPECT_EQ (mc.findPanel ("xover"), &xover);

    // Nothing enabled at start-up: every channel shows, and the screen is still guarded.
    EXPECT_EQ (shownChannels (xover).size(), static_cast<int> (ChannelCatalogue::instance().channels.size()));

    enable (mc, "fr_tw");
    enable (mc, "sub_l");
    EXPECT_EQ (shownChannels (xover), juce::StringArray ({ "fr_tw", "sub_l" }));
    EXPECT_EQ (xover.getCurrentChannel(), "fr_tw");

    mc.showPanel ("xover");
    EXPECT_EQ (mc.getCurrentKey(), "xover");

    // A channel added to the catalogue gets a button (hidden: it is not enabled) and settings.
    const auto id = ChannelCatalogue::instance().addChannel ("Test Door Woofer", "Rear", 3, 0);
    ASSERT_EQ (xover.getChannelIds().back(), id);
    EXPECT_EQ (xover.channelSettings.count (id), 1u);
    EXPECT_EQ (shownChannels (xover), juce::StringArray ({ "fr_tw", "sub_l" }));

    // Removing an enabled channel: the channel screen prunes its selection first, so the crossover
    // screen is rebuilt on the new selection.
    xover.selectChannel ("sub_l");
    ChannelCatalogue::instance().removeChannel ("sub_l");
    EXPECT_EQ (shownChannels (xover), juce::StringArray ({ "fr_tw" }));
    EXPECT_EQ (xover.getCurrentChannel(), "fr_tw");

    ChannelCatalogue::instance().removeChannel (id);

    // Leaving the screen switches the preview off.
    xover.previewButton.triggerClick();
    testsupport::runPendingMessages();
    ASSERT_TRUE (mc.getEngine().isCrossoverEnabled());
    mc.showPanel ("rta");
    EXPECT_FALSE (xover.isPreviewOn());
    EXPECT_FALSE (mc.getEngine().isCrossoverEnabled());
    EXPECT_FALSE (mc.getEngine().isOutputOn());
}

TEST_F (XoverInMainComponent, PictureWithTwoChannelsAndParametricRows)
{
    MainComponent mc;
    Motion::animationsEnabled = false;
    auto& xover = mc.xover();

    enable (mc, "fl_tw");
    enable (mc, "fl_mw");
    ASSERT_EQ (shownChannels (xover), juce::StringArray ({ "fl_tw", "fl_mw" }));

    // The midwoofer: a high-pass, a low-pass and two parametric bands; the tweeter its own high-pass.
    xover.selectChannel ("fl_tw");
    xover.hpSlider.setValue (3500.0, juce::sendNotificationSync);
    xover.selectChannel ("fl_mw");
    xover.hpSlider.setValue (80.0, juce::sendNotificationSync);
    xover.lpSlider.setValue (3500.0, juce::sendNotificationSync);
    xover.lpSlopeBox.setSelectedId (3, juce::sendNotificationSync);
    xover.lpTypeBox.setSelectedId (2, juce::sendNotificationSync);

    for (const auto& band : { PeqBand { 180.0f, 4.0f, 1.5f }, PeqBand { 2000.0f, -4.0f, 3.0f } })
    {
        xover.addBandButton.triggerClick();
        testsupport::runPendingMessages();
        auto& row = *xover.peqRows.getLast();
        row.freqSlider.setValue (band.freqHz, juce::sendNotificationSync);
        row.gainSlider.setValue (band.gainDb, juce::sendNotificationSync);
        row.qSlider.setValue (band.q, juce::sendNotificationSync);
    }

    testsupport::TempFolder temp;
    const auto folder = temp.file ("shots");
    const auto report = ScreenShots (mc).write (folder, { "xover" });
    ASSERT_TRUE (report.succeeded()) << report.errors.joinIntoString ("\n");
    EXPECT_EQ (mc.getCurrentKey(), "xover") << "two channels are enabled, so the guard lets it through";

    juce::FileInputStream in (folder.getChildFile ("xover.png"));
    ASSERT_TRUE (in.openedOk());
    juce::PNGImageFormat png;
    const auto shot = png.decodeImage (in);
    ASSERT_TRUE (shot.isValid());
    EXPECT_EQ (shot.getWidth(), 1440);
    EXPECT_EQ (shot.getHeight(), 900);
    EXPECT_TRUE (viewpictures::savePicture (shot, "xover-two-channels"));

    // The screen's own texts come out as glyphs where its controls are.
    const auto r = viewpictures::render (xover);
    const auto area = [] (const juce::Component& c) { return c.getBoundsInParent().toFloat(); };
    const auto inRow = [&] (const XoverPanel::PeqRow& row, const juce::Component& c)
    {
        return c.getBoundsInParent().toFloat() + row.getPosition().toFloat() + xover.peqViewport.getPosition().toFloat();
    };

    EXPECT_EQ (r.nonFiniteShapes, 0);
    EXPECT_TRUE (viewpictures::drewText (r, "HPF: 80 Hz", area (xover.hpLabel)));
    EXPECT_TRUE (viewpictures::drewText (r, "LPF: 3.5 kHz", area (xover.lpLabel)));
    EXPECT_TRUE (viewpictures::drewText (r, "18 dB/oct", area (xover.lpSlopeBox)));
    EXPECT_TRUE (viewpictures::drewText (r, u8 ("초기화"), area (xover.resetButton)));
    EXPECT_TRUE (viewpictures::drewText (r, u8 ("+ EQ 밴드"), area (xover.addBandButton)));
    EXPECT_TRUE (viewpictures::drewText (r, u8 ("미리듣기"), area (xover.previewButton)));
    EXPECT_TRUE (viewpictures::drewText (r, u8 ("L/R 연결"), area (xover.linkButton)));
    EXPECT_TRUE (viewpictures::drewText (r, "FL Midwoofer", area (*xover.channelButtons.getUnchecked (2))));
    ASSERT_EQ (xover.peqRows.size(), 2);
    EXPECT_TRUE (viewpictures::drewText (r, "PEQ1", inRow (*xover.peqRows.getUnchecked (0), xover.peqRows.getUnchecked (0)->label)));
    EXPECT_TRUE (viewpictures::drewText (r, "PEQ2", inRow (*xover.peqRows.getUnchecked (1), xover.peqRows.getUnchecked (1)->label)));
}

} // namespace xover_screen_test
