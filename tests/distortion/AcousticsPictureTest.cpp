// Pictures of the room acoustics screen, kept for review: idle, and after reading the simulated
// car's 0.3 s tail at the size the main window gives a screen and at 1230 x 700, the size the report
// renders it at. The checks say that the texts come out as real glyphs where their widgets are and
// that nothing was drawn from a value that is not a number.

#include "distortion/AcousticsPanel.h"

#include "tests/support/CarHarness.h"
#include "tests/support/UiTestSupport.h"
#include "tests/support/ViewPictures.h"

#include <gtest/gtest.h>

namespace
{
    using testsupport::u8;
    using viewpictures::area;
    using viewpictures::drewText;
    using viewpictures::screenHeight;
    using viewpictures::screenWidth;

    using AcousticsPicture = viewpictures::ScreenPicture;
}

TEST_F (AcousticsPicture, IdleAndAfterReadingTheCar)
{
    rig::CarConfig car;
    rig::PathConfig path;
    path.delaySamples = 24.0;
    path.t60Seconds = 0.3;
    path.tailLevelDb = -20.0;
    path.tailSeed = 3;
    car.paths = { path };

    harness::EngineOnCar rig (car);
    SessionModel model;
    AcousticsPanel panel (rig.engine, model);
    panel.setLookAndFeel (&lookAndFeel);

    panel.setSize (screenWidth(), screenHeight());
    {
        const auto idle = viewpictures::render (panel);
        EXPECT_TRUE (viewpictures::savePicture (idle.image, "acoustics-idle"));
        EXPECT_EQ (idle.nonFiniteShapes, 0);
        EXPECT_TRUE (drewText (idle, BandRTStrip::hintText(), area (*panel.strip, panel)));
        EXPECT_TRUE (drewText (idle, "EDT: --", area (panel.valueLabels[0], panel)));
        EXPECT_TRUE (drewText (idle, "-80 dB", area (*panel.chart, panel)));
    }

    panel.startStop();
    ASSERT_TRUE (testsupport::pumpUntil ([&] { return panel.getStiComputations() >= 2; }));
    panel.deactivate();
    ASSERT_TRUE (panel.getResult().valid);

    viewpictures::checkAtSizes (panel, { { screenWidth(), screenHeight(), "acoustics-after-run" },
                                         { 1230, 700, "acoustics-1230x700" } },
                                [&] (const viewpictures::Rendered& r)
    {
        for (const auto& label : panel.valueLabels)
            EXPECT_TRUE (drewText (r, label.getText(), area (label, panel))) << label.getText();
        EXPECT_TRUE (drewText (r, u8 ("시작"), area (panel.startButton, panel)));
        EXPECT_TRUE (drewText (r, "FFT 65536", area (panel.fftBox, panel)));
        EXPECT_TRUE (drewText (r, "1500ms", area (panel.irBox, panel)));
        EXPECT_TRUE (drewText (r, "T20", area (*panel.chart, panel)));
        EXPECT_TRUE (drewText (r, BandRTStrip::titleText(), area (*panel.strip, panel)));
        for (const auto* band : { "63", "1k", "8k" })
            EXPECT_TRUE (drewText (r, band, area (*panel.strip, panel))) << band;
        EXPECT_FALSE (drewText (r, BandRTStrip::hintText(), area (*panel.strip, panel)));
    });

    panel.setLookAndFeel (nullptr);
}
