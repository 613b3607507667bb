// The real-time analyser's advice through the simulated car: with nothing playing the microphone
// hears only the car's background noise, whose spectrum is far from the target, and the screen must
// not read it as a response to correct; once pink noise plays well above that noise, the advice, the
// next step and its button come, the advice drawn whole in the result card and not on the chart.
// Switching to the transfer function clears the RTA's results from the card.

#include "analysis/RTAPanel.h"
#include "core/ReferenceLevels.h"
#include "core/Utf8.h"
#include "tests/rig/RigTestHelpers.h"
#include "tests/shell/ShellTestSupport.h"
#include "tests/support/CarHarness.h"
#include "tests/support/UiTestSupport.h"
#include "tests/support/ViewPictures.h"

#include <gtest/gtest.h>

namespace
{
    using testsupport::click;
    using testsupport::pumpUntil;

    // Output 1 reaches the microphone; the car's own pink background noise is always there.
    rig::CarConfig noisyCar()
    {
        rig::CarConfig car;
        car.paths.push_back (rigtest::speaker (0, 48.0, -6.0));
        car.noiseDbfs = -60.0;
        car.noiseType = rig::NoiseType::pink;
        return car;
    }
}

TEST (RtaAdviceThroughCar, AdviceOnlyWhenTheSignalStandsClearOfTheNoise)
{
    shelltest::ScopedAnimations still { false };
    harness::EngineOnCar rig (noisyCar(), harness::realTime);
    testsupport::TempFolder temp;
    ReferenceLevels levels { temp.file ("ZEL Reference Levels.settings") };
    MicCalibration correction { levels };
    SessionModel model;
    RTAPanel panel { rig.engine, model, correction };
    panel.setSize (1320, 744);
    panel.setTargetCurve ({ 20.0f, 20000.0f }, { 0.0f, 0.0f });
    ASSERT_FALSE (panel.targetOnGrid.empty());

    // Nothing playing: the gauge reads the noise against itself, red.
    click (panel.startButton);
    ASSERT_TRUE (pumpUntil ([&] { return panel.RtaProcessing::snrGauge.shown; }));
    ASSERT_TRUE (harness::runDeviceFor (rig.manager(), 0.5));

    EXPECT_EQ (panel.RtaProcessing::snrGauge.tone, Tone::bad);
    EXPECT_TRUE (panel.hasBiggest) << "the noise is far from the target: without the gate it would be advised on";
    EXPECT_FALSE (panel.clearOfNoise);
    EXPECT_EQ (panel.adviceLabel, "");
    EXPECT_EQ (panel.adviceText(), "");
    EXPECT_FALSE (panel.chart.getHighlight().shown);
    EXPECT_EQ (panel.guideLink, "");
    EXPECT_FALSE (panel.guideButton.isVisible());
    EXPECT_TRUE (panel.guideText.contains (u8 ("신호 대 소음이 15 dB 미만이라 조언하지 않아요"))) << panel.guideText;
    {
        const auto text = panel.guideText;
        const auto picture = viewpictures::render (panel);
        EXPECT_TRUE (viewpictures::drewText (picture, text, RTAPanel::guideTextArea (panel.getLayout().nextStepCard, false).toFloat()));
    }

    // Pink noise on output 1, far above the background: advice, a next step and its button.
    ASSERT_TRUE (rig.engine.startOutput (AudioEngine::pinkNoise));
    ASSERT_TRUE (pumpUntil ([&] { return panel.clearOfNoise && panel.guideLink.isNotEmpty(); }));
    ASSERT_TRUE (pumpUntil ([&] { return panel.adviceText().isNotEmpty(); }))
        << "the pink noise's slope against a flat target is a difference worth advice";

    EXPECT_NE (panel.RtaProcessing::snrGauge.tone, Tone::bad);
    EXPECT_TRUE (panel.guideButton.isVisible());
    EXPECT_NE (panel.guideLink, "target");

    panel.stopTimer();   // the picture and the readings from one frame
    const auto advice = panel.adviceText();
    ASSERT_TRUE (panel.chart.getHighlight().shown);
    EXPECT_EQ (panel.chart.getHighlight().label, "") << "the chart marks the point; the card says what to do";
    const auto picture = viewpictures::render (panel);
    EXPECT_TRUE (viewpictures::drewText (picture, advice, panel.getLayout().resultCard.toFloat())) << advice;

    // The transfer function's results are not the RTA's: the card forgets them.
    panel.modeBox.setSelectedId (2, juce::sendNotificationSync);
    rig.engine.stopOutput();
    EXPECT_EQ (panel.levelTileValue(), "--");
    EXPECT_EQ (panel.deviationRowValue(), "--");
    EXPECT_EQ (panel.biggestRowValue(), "--");
    EXPECT_EQ (panel.adviceText(), "");
    EXPECT_FALSE (panel.chart.getHighlight().shown);
}
