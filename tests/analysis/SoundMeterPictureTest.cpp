// A picture of the response analysis screen for review: the door-speaker car in process with a
// calibrator on the microphone, the generator on and the loopback reference used, two saved traces
// (the second with the reference trimmed 6 dB up, so its magnitude lies 6 dB lower) and the live
// measurement after them. The checks say that the controls and the list come out as real glyphs and
// that nothing was drawn from a value that is not a number.

#include "analysis/SoundMeterPanel.h"
#include "core/ReferenceLevels.h"
#include "shell/Motion.h"
#include "shell/ZELLookAndFeel.h"
#include "tests/support/CarHarness.h"
#include "tests/support/UiTestSupport.h"
#include "tests/support/ViewPictures.h"

#include <gtest/gtest.h>

namespace
{
    using testsupport::pumpUntil;
    using testsupport::u8;
    using viewpictures::drewText;

    void click (juce::Button& button)
    {
        button.triggerClick();
        testsupport::runPendingMessages();
    }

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

    // n more transfer results through the screen's own timer (a result replaces the impulse).
    ::testing::AssertionResult resultsMore (SoundMeterPanel& panel, int n)
    {
        for (int i = 0; i < n; ++i)
        {
            const auto before = panel.impulse;
            if (auto r = pumpUntil ([&] { return ! panel.impulse.empty() && panel.impulse != before; }); ! r)
                return r;
        }
        return ::testing::AssertionSuccess();
    }
}

TEST (SoundMeterPicture, MeasuringWithTwoSavedTraces)
{
    Motion::animationsEnabled.store (false);
    testsupport::TempFolder temp;
    ReferenceLevels levels { temp.file ("ZEL Reference Levels.settings") };
    MicCalibration correction { levels };
    harness::EngineOnCar rig (doorCar());

    SoundMeterPanel panel (rig.engine, levels, correction);
    ZELLookAndFeel lookAndFeel;
    panel.setLookAndFeel (&lookAndFeel);
    panel.setSize (1400, 800);
    testsupport::runPendingMessages();

    panel.referenceInputBox.setSelectedId (2, juce::sendNotificationSync);
    click (panel.referenceInputButton);
    click (panel.generatorToggle);
    ASSERT_TRUE (resultsMore (panel, 4));
    click (panel.saveButton);

    panel.referenceTrimLabel.setText ("6", juce::sendNotificationSync);
    ASSERT_TRUE (resultsMore (panel, 4));
    click (panel.saveButton);

    panel.referenceTrimLabel.setText ("0", juce::sendNotificationSync);
    ASSERT_TRUE (resultsMore (panel, 3));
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
