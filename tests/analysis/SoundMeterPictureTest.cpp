// A picture of the response analysis screen for review: the door-speaker car in process with a
// calibrator on the microphone, the generator on and the loopback reference used, two saved traces
// (the second with the reference trimmed 6 dB up, so its magnitude lies 6 dB lower) and the live
// measurement after them, averaging off. The checks say that the controls and the list come out as real glyphs and
// that nothing was drawn from a value that is not a number.

#include "analysis/SoundMeterPanel.h"
#include "core/ReferenceLevels.h"
#include "shell/Motion.h"
#include "shell/ZELLookAndFeel.h"
#include "tests/support/CarHarness.h"
#include "tests/support/UiTestSupport.h"
#include "tests/support/ViewPictures.h"

#include <gtest/gtest.h>

// The suite compiles several test files as one: this file's own names stay in a namespace of its own.
namespace sound_meter_picture_test
{

namespace
{
    using testsupport::pumpUntil;
    using testsupport::u8;
    using viewpictures::drewText;

    using testsupport::click;

    rig::CarConfig doorCar()
    {
        rig::CarConfig car;
        car.noiseDbfs = -70.0;
        car.calibrator.enabled = true;
        car.calibrator.freqHz = 1000.0;
        car.calibrator.levelDbfs = -40.0;

        rig::PathConfig p;
        p.output = 0;
        p.delaySamples = 120.0;
        p.gainDb = -6.0;
        p.t60Seconds = 0.1;
        p.tailLevelDb = -30.0;
        car.paths.push_back (p);
        return car;
    }

    juce::Rectangle<float> area (const juce::Component& c, const juce::Component& screen)
    {
        return screen.getLocalArea (c.getParentComponent(), c.getBounds()).toFloat();
    }

    // Seconds of audio at the pace of a sound card, so that the screen's ticks and the analyser's
    // frames keep up with it as they do in the program, and then a few more ticks.
    ::testing::AssertionResult measureFor (SoundMeterPanel& panel, harness::EngineOnCar& rig, double seconds)
    {
        if (auto r = harness::runDeviceFor (rig.manager(), seconds); ! r)
            return r;

        const auto before = panel.impulse;
        return pumpUntil ([&] { return ! panel.impulse.empty() && panel.impulse != before; });
    }
}

TEST (SoundMeterPicture, MeasuringWithTwoSavedTraces)
{
    Motion::animationsEnabled.store (false);
    testsupport::TempFolder temp;
    ReferenceLevels levels { temp.file ("ZEL Reference Levels.settings") };
    MicCalibration correction { levels };
    harness::EngineOnCar rig (doorCar(), harness::realTime);

    SessionModel model;
    SoundMeterPanel panel (rig.engine, model, levels, correction);
    ZELLookAndFeel lookAndFeel;
    panel.setLookAndFeel (&lookAndFeel);
    panel.setSize (1400, 800);
    testsupport::runPendingMessages();
    click (panel.startButton);
    ASSERT_TRUE (panel.isRunning());

    // Without averaging each result is the latest frame's, so the traces part as soon as the trim
    // changes.
    panel.averagingModeBox.setSelectedId (3, juce::sendNotificationSync);
    panel.referenceInputBox.setSelectedId (2, juce::sendNotificationSync);
    click (panel.referenceInputButton);
    click (panel.generatorToggle);
    ASSERT_TRUE (measureFor (panel, rig, 3.0));
    click (panel.saveButton);

    panel.referenceTrimLabel.setText ("6", juce::sendNotificationSync);
    ASSERT_TRUE (measureFor (panel, rig, 3.0));
    click (panel.saveButton);

    panel.referenceTrimLabel.setText ("0", juce::sendNotificationSync);
    ASSERT_TRUE (measureFor (panel, rig, 3.0));
    panel.stopTimer();
    ASSERT_EQ (panel.getTraceRows().size(), 3u);

    const auto r = viewpictures::render (panel, juce::Colour (SoundMeterPanel::backgroundColour));
    panel.setLookAndFeel (nullptr);
    EXPECT_TRUE (viewpictures::savePicture (r.image, "soundmeter-saved-traces"));

    EXPECT_EQ (r.nonFiniteShapes, 0);
    EXPECT_TRUE (drewText (r, u8 ("중지"), area (panel.startButton, panel)));
    EXPECT_TRUE (drewText (r, u8 ("저장"), area (panel.saveButton, panel)));
    EXPECT_TRUE (drewText (r, u8 ("보정..."), area (panel.calibrateButton, panel)));
    EXPECT_TRUE (drewText (r, u8 ("기준: 켬"), area (panel.referenceInputButton, panel)));
    EXPECT_TRUE (drewText (r, panel.levelLabel.getText(), area (panel.levelLabel, panel)));
    EXPECT_TRUE (drewText (r, panel.delayButton.getButtonText(), area (panel.delayButton, panel)));
    EXPECT_TRUE (drewText (r, u8 ("측정"), area (panel.getTraceRows()[0]->nameLabel, panel)));
    EXPECT_TRUE (drewText (r, u8 ("저장 1"), area (panel.getTraceRows()[1]->nameLabel, panel)));
    EXPECT_TRUE (drewText (r, u8 ("저장 2"), area (panel.getTraceRows()[2]->nameLabel, panel)));
}

} // namespace sound_meter_picture_test
