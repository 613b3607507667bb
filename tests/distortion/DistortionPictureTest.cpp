// Pictures of the distortion screens after runs on the polynomial car, kept for review: the tone
// screen after a THD reading at -6 dBFS, the swept screen after one sweep at the size the main
// window gives a screen and at 1230 x 700, the size the report renders it at. The checks say that
// the texts come out as real glyphs where their widgets are and that nothing was drawn from a value
// that is not a number.

#include "tests/distortion/DistortionSteps.h"

#include "tests/support/ViewPictures.h"

#include <gtest/gtest.h>

#include <iostream>

namespace
{
    using testsupport::u8;
    using viewpictures::area;
    using viewpictures::drewText;
    using viewpictures::screenHeight;
    using viewpictures::screenWidth;

    using DistortionPicture = viewpictures::ScreenPicture;
}

TEST_F (DistortionPicture, ToneScreenAfterAThdReading)
{
    harness::EngineOnCar rig (distortiontest::car (distortiontest::polyCarJson));
    SessionModel model;
    THDPanel panel (rig.engine, model);
    panel.setLookAndFeel (&lookAndFeel);
    panel.setSize (screenWidth(), screenHeight());

    ASSERT_TRUE (distortiontest::readTone (panel, rig.manager(), 1, 0));
    panel.deactivate();

    const auto r = viewpictures::render (panel);
    EXPECT_TRUE (viewpictures::savePicture (r.image, "thd-after-run"));
    panel.setLookAndFeel (nullptr);

    EXPECT_EQ (r.nonFiniteShapes, 0);
    EXPECT_TRUE (drewText (r, "THD = 1.25%  |  -38.1 dB", area (panel.resultLabel, panel)));
    EXPECT_TRUE (drewText (r, "THD = 1.25%", area (*panel.display, panel)));
    EXPECT_TRUE (drewText (r, u8 ("시작"), area (panel.startButton, panel)));
    EXPECT_TRUE (drewText (r, u8 ("THD (단일 주파수)"), area (panel.modeBox, panel)));
    EXPECT_TRUE (drewText (r, "1 kHz", area (panel.f1Label, panel)));
    for (const auto* label : { "H2", "H3", "H10" })
        EXPECT_TRUE (drewText (r, label, area (*panel.display, panel))) << label;
}

TEST_F (DistortionPicture, SweptScreenAfterASweep)
{
    harness::EngineOnCar rig (distortiontest::car (distortiontest::polyCarJson));
    SessionModel model;
    DistortionPanel panel (rig.engine, model);
    panel.setLookAndFeel (&lookAndFeel);

    // Idle first: the chart's hint.
    panel.setSize (screenWidth(), screenHeight());
    {
        const auto idle = viewpictures::render (panel);
        EXPECT_TRUE (viewpictures::savePicture (idle.image, "distortion-idle"));
        EXPECT_TRUE (drewText (idle, DistortionChart::hintText(), area (*panel.chart, panel)));
    }

    ASSERT_TRUE (distortiontest::sweepOnce (panel, 3, 2));
    ASSERT_TRUE (panel.getResult().valid);

    viewpictures::checkAtSizes (panel, { { screenWidth(), screenHeight(), "distortion-after-run" },
                                         { 1230, 700, "distortion-1230x700" } },
                                [&] (const viewpictures::Rendered& r)
    {
        EXPECT_TRUE (drewText (r, panel.headlineLabel.getText(), area (panel.headlineLabel, panel)));
        for (const auto& row : juce::StringArray::fromLines (panel.tableLabel.getText()))
            EXPECT_TRUE (drewText (r, row, area (panel.tableLabel, panel))) << row;
        EXPECT_TRUE (drewText (r, u8 ("스윕 시작"), area (panel.startButton, panel)));
        EXPECT_TRUE (drewText (r, u8 ("출력: 전체"), area (panel.outputBox, panel)));
        EXPECT_TRUE (drewText (r, "Rub&Buzz", area (*panel.chart, panel)));
        EXPECT_FALSE (drewText (r, DistortionChart::hintText(), area (*panel.chart, panel)));
    });

    panel.setLookAndFeel (nullptr);
}
