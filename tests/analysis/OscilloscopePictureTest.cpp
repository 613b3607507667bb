// A picture of the oscilloscope screen while it runs, for review, at the size the main window gives
// a screen: the in-process car whose microphone hears output 1 6 dB down and 48 samples late, its
// second input the loopback of output 1. The generator plays its sine at 1 kHz; CH1 is the
// microphone, CH2 the loopback, the math trace their difference; persistence, cursors, a trigger
// level of 0.1 and a snapshot of the "산" shape are on. The test ticks the screen itself, so the
// picture is the same however busy the machine. The checks say that the controls, labels, readout
// and volt scale come out as real glyphs.

#include "analysis/OscilloscopePanel.h"
#include "shell/ZELLookAndFeel.h"
#include "tests/support/CarHarness.h"
#include "tests/support/UiTestSupport.h"
#include "tests/support/ViewPictures.h"

#include <gtest/gtest.h>

namespace
{
    using testsupport::u8;
    using viewpictures::drewText;

    constexpr int screenWidth = 1320, screenHeight = 744;

    rig::CarConfig carWithMicrophonePath()
    {
        rig::CarConfig car;
        car.noiseDbfs = -60.0;
        rig::PathConfig path;
        path.output = 0;
        path.delaySamples = 48.0;
        path.gainDb = -6.0;
        car.paths.push_back (path);
        return car;
    }

    using testsupport::click;

    juce::Rectangle<float> area (const juce::Component& c) { return c.getBounds().toFloat(); }
}

TEST (OscilloscopePicture, RunningWithBothInputsMathPersistenceCursorsAndASnapshot)
{
    harness::EngineOnCar rig (carWithMicrophonePath());
    OscilloscopePanel panel (rig.engine);
    ZELLookAndFeel lookAndFeel;
    panel.setLookAndFeel (&lookAndFeel);
    panel.setSize (screenWidth, screenHeight);
    testsupport::runPendingMessages();

    panel.triggerLevelSlider.setValue (0.1, juce::sendNotificationSync);
    panel.timeBaseBox.setSelectedId (4, juce::sendNotificationSync);     // 2 ms/div: two periods a division
    click (panel.generatorButton);
    click (panel.startButton);
    ASSERT_TRUE (panel.isRunning());
    panel.stopTimer();              // the windows come from the test's own ticks

    // A snapshot of the mountain shape first, then the sine with everything on.
    panel.waveformBox.setSelectedId (8, juce::sendNotificationSync);
    ASSERT_TRUE (harness::runDeviceFor (rig.manager(), 0.3));
    panel.timerCallback();
    click (panel.snapshotButton);
    panel.waveformBox.setSelectedId (1, juce::sendNotificationSync);

    click (panel.mathButton);
    click (panel.persistenceButton);
    click (panel.cursorsButton);
    for (int tick = 0; tick < 4; ++tick)
    {
        ASSERT_TRUE (harness::runDeviceFor (rig.manager(), OscilloscopePanel::tickMs / 1000.0));
        panel.timerCallback();
    }
    ASSERT_EQ (panel.getDisplay().getCh1History().size(), 4u);
    ASSERT_EQ (panel.getDisplay().getMathHistory().size(), 4u);

    const auto r = viewpictures::render (panel);
    panel.setLookAndFeel (nullptr);
    EXPECT_TRUE (viewpictures::savePicture (r.image, "scope-running"));

    EXPECT_EQ (r.nonFiniteShapes, 0);
    // The cabin's noise rides on the sine: the readout's figures are the capture tests' to check.
    EXPECT_TRUE (panel.readoutLabel.getText().startsWith ("CH1: Vpp=")) << panel.readoutLabel.getText();
    EXPECT_TRUE (panel.readoutLabel.getText().endsWith ("  2.0ms/div")) << panel.readoutLabel.getText();

    struct Text
    {
        juce::String text;
        const juce::Component& where;
    };
    const Text texts[] = {
        { "CH1", panel.ch1Button }, { "0.50 V", panel.ch1VoltsBox }, { "CH2", panel.ch2Button },
        { u8 ("연산"), panel.mathButton }, { "CH1-CH2", panel.mathModeBox },
        { "<", panel.earlierButton }, { "2 ms/div", panel.timeBaseBox }, { ">", panel.laterButton },
        { "AUTO", panel.triggerModeBox }, { "T:0.10", panel.levelLabel }, { u8 ("커서"), panel.cursorsButton },
        { u8 ("잔상"), panel.persistenceButton }, { u8 ("스냅"), panel.snapshotButton },
        { u8 ("스냅 지우기"), panel.clearSnapshotsButton }, { u8 ("중지"), panel.startButton },
        { u8 ("사인파"), panel.waveformBox }, { "1 kHz", panel.frequencyLabel }, { u8 ("비브라토"), panel.vibratoButton },
        { u8 ("발생기: 켬"), panel.generatorButton }, { panel.readoutLabel.getText(), panel.readoutLabel },
    };
    for (const auto& t : texts)
        EXPECT_TRUE (drewText (r, t.text, area (t.where))) << t.text;

    // The volt scale, in the display's left margin.
    const auto display = panel.getDisplay().getBounds().toFloat();
    EXPECT_TRUE (drewText (r, "2.00", display.withWidth (40.0f)));
    EXPECT_TRUE (drewText (r, "-2.00", display.withWidth (40.0f)));
}
