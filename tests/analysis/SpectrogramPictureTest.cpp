// A picture of the spectrogram screen while it runs, for review: the two-speaker car in process
// with a calibrator on the microphone and a cabin's background noise, the engine's pink noise
// switched on for the middle of the history, 24 s of audio in 480 columns. The test ticks the
// screen itself, one column per 50 ms of audio, so the picture is the same however busy the machine.
// The checks say that the controls, the status, the note and the axis come out as real glyphs.

#include "analysis/SpectrogramPanel.h"
#include "shell/ZELLookAndFeel.h"
#include "tests/support/CarHarness.h"
#include "tests/support/UiTestSupport.h"
#include "tests/support/ViewPictures.h"

#include <gtest/gtest.h>

#include <iostream>

// The suite compiles several test files as one: this file's own names stay in a namespace of its own.
namespace spectrogram_picture_test
{

namespace
{
    using testsupport::u8;
    using viewpictures::drewText;

    // The size the main window gives a screen at its standard 1440 x 900 (its content area).
    constexpr int screenWidth = 1320, screenHeight = 744;

    rig::CarConfig twoSpeakerCar()
    {
        rig::CarConfig car;
        car.noiseDbfs = -70.0;
        car.calibrator.enabled = true;
        // On the one bin row 86 reads (345 · 48000 / 16384 Hz). Each row shows a single bin and
        // rows lie about 12 bins apart here, so a tone between two rows' bins (1000 Hz) shows only
        // its window's leakage, some 44 dB down.
        car.calibrator.freqHz = 1010.7421875;
        car.calibrator.levelDbfs = -26.0;

        for (int output = 0; output < 2; ++output)
        {
            rig::PathConfig p;
            p.output = output;
            p.delaySamples = output == 0 ? 120.0 : 76.8;
            p.gainDb = output == 0 ? -3.0 : -2.0;
            p.t60Seconds = 0.1;
            p.tailLevelDb = -36.0;
            p.tailSeed = static_cast<juce::uint32> (output + 1);
            car.paths.push_back (p);
        }

        return car;
    }

    juce::Rectangle<float> area (const juce::Component& c) { return c.getBounds().toFloat(); }
}

TEST (SpectrogramPicture, RunningWithTheCalibratorAndPinkNoiseInTheMiddle)
{
    harness::EngineOnCar rig (twoSpeakerCar());
    SpectrogramPanel panel (rig.engine);
    ZELLookAndFeel lookAndFeel;
    panel.setLookAndFeel (&lookAndFeel);
    panel.setSize (screenWidth, screenHeight);

    panel.startButton.triggerClick();
    testsupport::runPendingMessages();
    ASSERT_TRUE (panel.isRunning());
    panel.stopTimer();              // the columns come from the test's own ticks, in audio time

    for (int column = 0; column < SpectrogramScale::columns; ++column)
    {
        if (column == 160 || column == 320)
        {
            panel.pinkButton.triggerClick();
            testsupport::runPendingMessages();
        }

        ASSERT_TRUE (harness::runDeviceFor (rig.manager(), SpectrogramPanel::tickMs / 1000.0));
        panel.timerCallback();
    }

    const auto r = viewpictures::render (panel);
    panel.setLookAndFeel (nullptr);
    EXPECT_TRUE (viewpictures::savePicture (r.image, "spectrogram-running"));
    std::cout << "[ figures  ] colour top " << panel.getColourTop() << " dB" << std::endl;

    EXPECT_EQ (r.nonFiniteShapes, 0);
    EXPECT_TRUE (drewText (r, u8 ("시작"), area (panel.startButton)));
    EXPECT_TRUE (drewText (r, u8 ("정지"), area (panel.stopButton)));
    EXPECT_TRUE (drewText (r, u8 ("지우기"), area (panel.clearButton)));
    EXPECT_TRUE (drewText (r, u8 ("핑크노이즈 재생"), area (panel.pinkButton)));
    EXPECT_TRUE (drewText (r, u8 ("실행 중"), area (panel.statusLabel)));
    EXPECT_TRUE (drewText (r, panel.noteLabel.getText(), area (panel.noteLabel)));

    for (const auto f : SpectrogramPanel::axisFrequencies)
    {
        const auto y = static_cast<float> (SpectrogramPanel::axisY (f, screenHeight));
        EXPECT_TRUE (drewText (r, SpectrogramPanel::axisLabel (f), { 16.0f, y - 7.0f, 34.0f, 14.0f })) << f;
    }

    // The calibrator's row is in the top colour before the pink noise, and again once the scale
    // has come down from the noise's peaks (1 dB a second) to the calibrator's level.
    const auto bounds = SpectrogramPanel::imageBounds (screenWidth, screenHeight);
    const auto calibratorY = bounds.getY() + juce::roundToInt (86.5 * bounds.getHeight() / SpectrogramScale::rows);
    for (const auto x : { bounds.getX() + bounds.getWidth() / 6, bounds.getRight() - 10 })
        EXPECT_GT (r.image.getPixelAt (x, calibratorY).getBrightness(), 0.9f) << x;
}

} // namespace spectrogram_picture_test
