// Renders the device screen and the reference-level screen at the main window's screen size, filled
// in as during use (device open, monitors running, reference playing, calibrated, a correction file
// loaded), through the program's look and feel. Painting every state must work; with
// ZEL_SETUP_CAPTURE_DIR set the images are also written there as PNG files for a person to look at.

#include "setup/DevicePanel.h"
#include "setup/ReferenceLevelPanel.h"
#include "shell/Motion.h"
#include "shell/ZELLookAndFeel.h"
#include "tests/setup/LevelScreensSupport.h"

#include <gtest/gtest.h>

using namespace levelscreens;

namespace
{
    constexpr int width = 1140;
    constexpr int height = 800;

    // Renders the screen; writes it when a capture folder is given.
    void capture (juce::Component& screen, const char* fileName)
    {
        const auto image = screen.createComponentSnapshot (screen.getLocalBounds(), true, 1.0f);
        ASSERT_EQ (image.getWidth(), width);
        ASSERT_EQ (image.getHeight(), height);

        const auto folder = juce::SystemStats::getEnvironmentVariable ("ZEL_SETUP_CAPTURE_DIR", {});
        if (folder.isEmpty())
            return;

        const auto file = juce::File (folder).getChildFile (fileName);
        file.getParentDirectory().createDirectory();
        file.deleteFile();
        juce::FileOutputStream out (file);
        ASSERT_TRUE (out.openedOk()) << file.getFullPathName();
        juce::PNGImageFormat png;
        ASSERT_TRUE (png.writeImageToStream (image, out));
    }
}

TEST (LevelScreensCapture, BothScreensPaintFilledIn)
{
    Motion::animationsEnabled.store (false);
    ZELLookAndFeel lookAndFeel;

    rig::CarConfig config;
    config.calibrator.enabled = true;
    config.calibrator.levelDbfs = -24.0;
    rig::PathConfig path;
    path.gainDb = -8.0;
    config.paths.push_back (path);
    EngineOnCar car (config, harness::withSystemTypes);

    OwnSettings settings;
    settings.levels->micCalOffset.store (118.0f);
    settings.levels->micCalibrated.store (true);

    {
        DevicePanel panel (car.engine, *settings.levels);
        panel.setLookAndFeel (&lookAndFeel);
        panel.setSize (width, height);
        click (panel.loopbackToggle);
        choose (panel.loopbackChannelBox, 2);
        car.engine.setGain (0.5f);
        car.engine.startOutput (AudioEngine::pinkNoise);
        click (panel.loopbackMonitorButton);
        ASSERT_TRUE (harness::runDeviceFor (car.manager(), 1.0));   // the monitor's window
        panel.timerCallback();
        capture (panel, "device.png");
        panel.deactivate();
        car.engine.stopOutput();
        panel.setLookAndFeel (nullptr);
    }

    testsupport::TempFolder files;
    const auto calFile = files.file ("umik-7000000.txt");
    calFile.replaceWithText ("\"Sens Factor =-1.5dB, SERNO: 7000000\"\n10 -3.1\n100 -0.4\n1000 0\n10000 0.8\n20000 2.5\n");
    MicCalibration correction (*settings.levels);

    ReferenceLevelPanel panel (car.engine, *settings.levels, correction);
    panel.setLookAndFeel (&lookAndFeel);
    panel.setSize (width, height);
    panel.timerCallback();
    capture (panel, "reflevel-idle.png");

    panel.loadCalibrationFile (calFile);
    click (panel.micCard.micMonitorButton);
    click (panel.outputCard.referenceButton);
    ASSERT_TRUE (harness::runDeviceFor (car.manager(), 0.5));   // the input window
    panel.timerCallback();
    capture (panel, "reflevel.png");

    panel.deactivate();
    panel.setLookAndFeel (nullptr);
}
