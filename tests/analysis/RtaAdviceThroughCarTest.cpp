// The real-time analyser's advice through the simulated car: with nothing playing the microphone
// hears only the car's background noise, whose spectrum is far from the target, and the screen must
// not read it as a response to correct; once pink noise plays well above that noise, the advice, the
// next step and its button come, the advice drawn whole in the result card and not on the chart.
// Switching to the transfer function clears the RTA's results from the card.

#include "analysis/RTAPanel.h"
#include "analysis/rta/RtaGrid.h"
#include "core/LevelText.h"
#include "core/ReferenceLevels.h"
#include "core/Utf8.h"
#include "tests/rig/RigTestHelpers.h"
#include "tests/shell/ShellTestSupport.h"
#include "tests/support/CarHarness.h"
#include "tests/support/UiTestSupport.h"
#include "tests/support/ViewPictures.h"

#include <gtest/gtest.h>

#include <algorithm>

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

    // The largest minus the smallest difference of the shown spectrum from the target between
    // 200 Hz and 8 kHz, read off the chart's own points: how far from the target the microphone's
    // sound is, whatever the screen makes of it.
    float spreadAgainstTarget (const RTAPanel& panel)
    {
        float lowest = 1.0e9f, highest = -1.0e9f;
        const auto& shown = panel.displaySpectrum;

        for (size_t i = 0; i < shown.size() && i < panel.targetOnGrid.size(); ++i)
        {
            const auto hz = RtaGrid::frequency (static_cast<int> (i));
            if (hz < 200.0f || hz > 8000.0f)
                continue;

            const float d = shown[i] - panel.targetOnGrid[i];
            lowest = std::min (lowest, d);
            highest = std::max (highest, d);
        }

        return highest - lowest;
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
    EXPECT_GT (spreadAgainstTarget (panel), 3.0f) << "the noise is far from the target: without the gate it would be advised on";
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

// The screen's own gate refuses the background noise as a response, so nothing is read from it as
// a difference from the target: the result card's rows stay in their no-reading state and the
// deviation gauge shows no value, on screen as in the data. Once pink noise stands clear of the
// noise, the same card and gauge carry the figures.
TEST (RtaAdviceThroughCar, NoDeviationIsReadFromTheNoiseTheGateRefuses)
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

    click (panel.startButton);
    ASSERT_TRUE (pumpUntil ([&] { return panel.RtaProcessing::snrGauge.shown; }));
    ASSERT_TRUE (harness::runDeviceFor (rig.manager(), 0.5));
    testsupport::runPendingMessages();

    ASSERT_FALSE (panel.clearOfNoise);
    ASSERT_GT (spreadAgainstTarget (panel), 3.0f) << "the noise's spectrum is no flat response";
    EXPECT_FALSE (panel.hasDeviation);
    EXPECT_FALSE (panel.hasBiggest);
    EXPECT_EQ (panel.deviationRowValue(), "--");
    EXPECT_EQ (panel.biggestRowValue(), "--");
    EXPECT_FALSE (panel.RtaProcessing::deviationGauge.shown);
    EXPECT_FALSE (panel.deviationGauge.hasValue());
    EXPECT_EQ (panel.deviationGauge.getValueText(), "-");
    EXPECT_TRUE (panel.inputGauge.hasValue()) << "the input level is read from the noise as it is";

    ASSERT_TRUE (rig.engine.startOutput (AudioEngine::pinkNoise));
    ASSERT_TRUE (pumpUntil ([&] { return panel.clearOfNoise && panel.hasDeviation; }));
    panel.stopTimer();

    const auto figure = LevelText::fixed (static_cast<double> (panel.deviationDb), 1, LevelText::NegativeZero::keepMinus);
    EXPECT_EQ (panel.deviationRowValue(), u8 ("평균 ") + figure + " dB");
    EXPECT_TRUE (panel.deviationGauge.hasValue());
    EXPECT_EQ (panel.deviationGauge.getValueText(), figure);
    EXPECT_EQ (panel.biggestRowValue() != "--", panel.hasBiggest);
    rig.engine.stopOutput();
}
