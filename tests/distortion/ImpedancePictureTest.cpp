// Pictures of the impedance screen, kept for review: idle with the chart's hint, and after the
// woofer of the simulated car was measured, at the size the main window gives a screen and at
// 1230 x 700. The checks say that the texts come out as real glyphs where their widgets are and
// that nothing was drawn from a value that is not a number.

#include "tests/distortion/ImpedanceSteps.h"

#include "tests/support/ViewPictures.h"

#include <gtest/gtest.h>

namespace
{
    using testsupport::u8;
    using viewpictures::area;
    using viewpictures::drewText;
    using viewpictures::screenHeight;
    using viewpictures::screenWidth;

    using ImpedancePicture = viewpictures::ScreenPicture;
}

TEST_F (ImpedancePicture, IdleAndAfterTheWoofer)
{
    harness::EngineOnCar rig (impedancetest::car (impedancetest::wooferCarJson));
    SessionModel model;
    ImpedancePanel panel (rig.engine, model);
    panel.setLookAndFeel (&lookAndFeel);
    panel.setSize (screenWidth(), screenHeight());

    {
        const auto idle = viewpictures::render (panel);
        EXPECT_TRUE (viewpictures::savePicture (idle.image, "impedance-idle"));
        EXPECT_TRUE (drewText (idle, Impedance::hintText(), area (*panel.display, panel)));
        EXPECT_TRUE (drewText (idle, u8 ("기준 저항: 10.0 Ω"), area (panel.refLabel, panel)));
    }

    ASSERT_TRUE (impedancetest::measureOnce (panel));

    viewpictures::checkAtSizes (panel, { { screenWidth(), screenHeight(), "impedance-woofer" },
                                         { 1230, 700, "impedance-woofer-1230x700" } },
                                [&] (const viewpictures::Rendered& r)
    {
        EXPECT_TRUE (drewText (r, panel.resultLabel.getText(), area (panel.resultLabel, panel)));
        EXPECT_TRUE (drewText (r, Impedance::doneText(), area (panel.statusLabel, panel)));
        EXPECT_TRUE (drewText (r, u8 ("측정"), area (panel.measureButton, panel)));
        EXPECT_TRUE (drewText (r, "1k", area (*panel.display, panel)));
        // The woofer's axis in round ohms, its nominal lines named, the minimum in ohms.
        for (const auto* text : { "0 Ω", "30 Ω", "60 Ω", "4 Ω", "8 Ω", "16 Ω" })
            EXPECT_TRUE (drewText (r, juce::String::fromUTF8 (text), area (*panel.display, panel))) << text;
        EXPECT_TRUE (panel.resultLabel.getText().endsWith (juce::String::fromUTF8 ("  |  최소 임피던스 3.2 Ω"))) << panel.resultLabel.getText();
        EXPECT_FALSE (drewText (r, Impedance::hintText(), area (*panel.display, panel)));
    });

    panel.setLookAndFeel (nullptr);
}
