// A picture of the dashboard position screen at the size the main window gives a screen, with the
// program's look and feel, kept for review: the left-centre point chosen in the recorded mode. The
// checks say that its texts come out as real glyphs where they belong and that nothing was drawn from
// a value that is not a number.

#include "levels/DashPositionPanel.h"

#include "tests/support/HeldJob.h"
#include "tests/support/UiTestSupport.h"
#include "tests/support/ViewPictures.h"

#include <gtest/gtest.h>

// The suite compiles several test files as one: this file's own names stay in a namespace of its own.
namespace dash_position_picture_test
{

namespace
{
    using testsupport::u8;
    using viewpictures::area;
    using viewpictures::drewText;
    using viewpictures::screenHeight;
    using viewpictures::screenWidth;

    using DashPositionPicture = viewpictures::ScreenPicture;
}

TEST_F (DashPositionPicture, TheStageWithItsFivePointsAndControls)
{
    AudioEngine engine;
    DashPositionPanel panel (engine);
    ASSERT_TRUE (testsupport::landed (panel.getSoundWorker())) << "the sounds made as the screen was";
    panel.setLookAndFeel (&lookAndFeel);
    panel.setSize (screenWidth(), screenHeight());

    const auto stage = DashPositionPanel::layoutAreas (screenWidth(), screenHeight()).stage;
    const auto centres = DashPositionPanel::pointCentres (stage);
    panel.mouseDown (testsupport::mouseAt (panel, centres[1]));   // synthetic: plays, and is stopped below
    panel.deactivate();
    panel.setSoundMode (DashPositionPanel::recorded);

    const auto r = viewpictures::render (panel);
    EXPECT_TRUE (viewpictures::savePicture (r.image, "dashpos-left-centre-recorded"));
    panel.setLookAndFeel (nullptr);

    EXPECT_EQ (r.nonFiniteShapes, 0);
    EXPECT_TRUE (drewText (r, u8 ("합성음"), area (panel.syntheticButton, panel)));
    EXPECT_TRUE (drewText (r, u8 ("리얼사운드"), area (panel.recordedButton, panel)));
    EXPECT_TRUE (drewText (r, u8 ("순차 재생"), area (panel.sequentialButton, panel)));
    EXPECT_TRUE (drewText (r, u8 ("왼쪽 출력"), area (panel.leftListLabel, panel)));
    EXPECT_TRUE (drewText (r, u8 ("오른쪽 출력"), area (panel.rightListLabel, panel)));
    EXPECT_TRUE (drewText (r, u8 ("출력 1"), area (*panel.leftList.toggles[0], panel)));
    EXPECT_TRUE (r.textIn (area (panel.midWooferButton, panel)).isEmpty()) << "hidden in the recorded mode";

    const auto cx = (centres[0].x + centres[4].x) / 2.0f;
    const auto top = static_cast<float> (stage.getY() + 34);
    EXPECT_TRUE (drewText (r, u8 ("룸미러"), { cx - 41.0f, top - 26.0f, 82.0f, 16.0f }));
    for (int k = 0; k < 5; ++k)
    {
        SCOPED_TRACE (k);
        const auto c = centres[static_cast<std::size_t> (k)];
        const juce::Rectangle<float> nameBox (c.x - 41.0f, c.y + 21.0f, 82.0f, 16.0f);
        EXPECT_TRUE (drewText (r, DashPositionPanel::positionName (k), nameBox));
        EXPECT_EQ (r.colourIn (nameBox), juce::Colour (k == 1 ? 0xffecf1f6 : 0xff93a0b0));
        // The halo marks the chosen point: its ring just outside the disc is lit only there.
        const auto halo = r.image.getPixelAt (juce::roundToInt (c.x + 19.0f), juce::roundToInt (c.y));
        EXPECT_EQ (halo.getBlue() > 40, k == 1) << halo.toDisplayString (true);
    }
}

} // namespace dash_position_picture_test
