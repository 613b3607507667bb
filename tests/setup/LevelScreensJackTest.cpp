// The device screen and the microphone calibration end to end over a real JACK server (dummy
// backend): the simulated car runs as a JACK client through tests/rig/virtual-car, the audio engine
// opens JUCE's JACK device connected to it, and the screens work on that as on a real interface.
// Each test runs against a JACK server name of its own (JACK_DEFAULT_SERVER), so tests running in
// parallel never share or stop each other's server.

#include "setup/DevicePanel.h"
#include "setup/ReferenceLevelPanel.h"
#include "tests/setup/LevelScreensSupport.h"
#include "tests/support/CarHarness.h"
#include "tests/support/JackHarness.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

using namespace levelscreens;

namespace
{
    using LevelScreensOverJack = harness::EngineOverJackTest;

    // The microphone monitor's window (half a second of audio) filled, and a period more for the
    // block that was running when the monitor started.
    ::testing::AssertionResult fillMicWindow (AudioEngine& engine)
    {
        return harness::runDeviceFor (engine.getDeviceManager(), 0.5 + 256.0 / 48000.0);
    }

    // The loopback monitor's window (a second of audio) filled on the manager it runs on.
    ::testing::AssertionResult fillLoopbackWindow (juce::AudioDeviceManager& manager)
    {
        return harness::runDeviceFor (manager, 1.0 + 256.0 / 48000.0);
    }
}

//==================================================================================================
// A 1 kHz tone at -26 dBFS RMS stands for a 94 dB SPL calibrator on the microphone: calibrating
// gives 94 - (-26) = 120 dB, and the next start reads it back.
TEST_F (LevelScreensOverJack, CalibratorToneGivesTheOffsetThatSurvivesARestart)
{
    ASSERT_TRUE (startCar (car, R"({
        "calibrator": { "freqHz": 1000, "levelDbfs": -26 },
        "noise": { "levelDbfs": -90, "type": "pink", "seed": 5 },
        "secondInput": "loopback"
    })"));
    ASSERT_TRUE (openEngineOn (car));

    OwnSettings settings;

    // The device screen names the car's ports; the microphone is its first.
    {
        DevicePanel devices (engine, *settings.levels);
        EXPECT_EQ (itemTexts (devices.micChannelBox), juce::StringArray ("1: mic", "2: input_2"));
        choose (devices.micChannelBox, 1);
        EXPECT_EQ (engine.getInputChannel(), 0);
    }

    MicCalibration correction (*settings.levels);
    auto panel = std::make_unique<ReferenceLevelPanel> (engine, *settings.levels, correction);
    std::vector<std::pair<float, bool>> notified;
    panel->onMicCalibrationChanged = [&] (float offset, bool calibrated) { notified.emplace_back (offset, calibrated); };

    click (panel->micCard.micMonitorButton);
    ASSERT_TRUE (panel->isCallbackActive());

    ASSERT_TRUE (fillMicWindow (engine));
    EXPECT_NEAR (panel->getInputRmsDb(), -26.0f, 0.05f);
    click (panel->micCard.calibrateButton);

    const auto offset = settings.levels->micCalOffset.load();
    EXPECT_NEAR (offset, 120.0f, 0.1f);
    EXPECT_TRUE (settings.levels->micCalibrated.load());
    EXPECT_EQ (panel->statusLabel.getText(), u8 ("마이크를 94.0 dB SPL 기준으로 보정했습니다."));
    EXPECT_EQ (panel->micCard.calibrationStatusLabel.getText(), u8 ("보정됨:   오프셋 +120.0 dB      0 dBFS = 120.0 dB SPL"));
    ASSERT_EQ (notified.size(), 1u);
    EXPECT_EQ (notified[0], std::make_pair (offset, true));

    // The readout now speaks dB SPL: the calibrator reads its own level.
    panel->timerCallback();
    EXPECT_TRUE (panel->micCard.inputLevelLabel.getText().endsWith (u8 ("    =  94.0 dB SPL"))) << panel->micCard.inputLevelLabel.getText();

    // The next start: a new settings object on the same file, and a new screen on it.
    panel.reset();
    const auto next = settings.reread();
    EXPECT_EQ (next->micCalOffset.load(), offset);
    EXPECT_TRUE (next->micCalibrated.load());
    EXPECT_EQ (next->micInputChannel.load(), 0);

    MicCalibration nextCorrection (*next);
    ReferenceLevelPanel restarted (engine, *next, nextCorrection);
    EXPECT_EQ (restarted.micCard.calibrationStatusLabel.getText(), u8 ("보정됨:   오프셋 +120.0 dB      0 dBFS = 120.0 dB SPL"));

    // A 114 dB calibrator on the same tone is 20 dB more.
    choose (restarted.micCard.calibratorBox, 2);
    click (restarted.micCard.micMonitorButton);
    ASSERT_TRUE (fillMicWindow (engine));
    click (restarted.micCard.calibrateButton);
    EXPECT_NEAR (settings.reread()->micCalOffset.load(), 140.0f, 0.1f);
    EXPECT_EQ (restarted.statusLabel.getText(), u8 ("마이크를 114.0 dB SPL 기준으로 보정했습니다."));
}

TEST_F (LevelScreensOverJack, CalibrationIsRefusedWhileTheReferencePlaysThroughTheCar)
{
    // The reference reaches the microphone through the car at -6 dB, on top of the calibrator.
    ASSERT_TRUE (startCar (car, R"({
        "paths": [ { "output": 1, "delaySamples": 40, "gainDb": -6 } ],
        "calibrator": { "freqHz": 1000, "levelDbfs": -26 }
    })"));
    ASSERT_TRUE (openEngineOn (car));

    OwnSettings settings;
    MicCalibration correction (*settings.levels);
    ReferenceLevelPanel panel (engine, *settings.levels, correction);
    click (panel.micCard.micMonitorButton);
    click (panel.outputCard.referenceButton);
    ASSERT_TRUE (fillMicWindow (engine));

    // The microphone hears the reference (-20 dBFS at the output, -26 at the mic) with the tone.
    EXPECT_GT (panel.getInputRmsDb(), -24.0f);
    click (panel.micCard.calibrateButton);
    EXPECT_FALSE (settings.reread()->micCalibrated.load());
    EXPECT_TRUE (panel.statusLabel.getText().startsWith (u8 ("기준 신호가 재생 중이라 보정할 수 없습니다")));

    // Stopped, the tone alone is measured again and calibrates.
    click (panel.outputCard.referenceButton);
    ASSERT_TRUE (fillMicWindow (engine));
    click (panel.micCard.calibrateButton);
    EXPECT_NEAR (settings.reread()->micCalOffset.load(), 120.0f, 0.1f);
}

//==================================================================================================
TEST_F (LevelScreensOverJack, LoopbackMonitorOnASecondDeviceAndOnTheEngineDevice)
{
    // The engine's car has its calibrator at -26 dBFS; the second car, only monitored, at -30.
    ASSERT_TRUE (startCar (car, R"({ "calibrator": { "freqHz": 1000, "levelDbfs": -26 } })"));
    ASSERT_TRUE (startCar (secondCar, R"({ "calibrator": { "freqHz": 500, "levelDbfs": -30 } })"));
    ASSERT_TRUE (openEngineOn (car));

    OwnSettings settings;
    DevicePanel panel (engine, *settings.levels);

    // The chooser works on the engine's manager, which offers ALSA and JACK; JACK is chosen.
    juce::Array<juce::ComboBox*> boxes;
    findComboBoxes (*panel.deviceSelector, boxes);
    bool typesShown = false;
    for (auto* box : boxes)
        if (itemTexts (*box).contains ("ALSA") && itemTexts (*box).contains ("JACK"))
            typesShown = box->getText() == "JACK";
    EXPECT_TRUE (typesShown);

    // The loopback devices are the JACK type's input devices: both cars are there.
    const auto devices = itemTexts (panel.loopbackDeviceBox);
    const int secondId = devices.indexOf (juce::String (secondCar.name)) + 1;
    ASSERT_GT (secondId, 1) << devices.joinIntoString (", ").toStdString();
    EXPECT_TRUE (devices.contains (juce::String (car.name)));

    click (panel.loopbackToggle);
    choose (panel.loopbackDeviceBox, secondId);
    click (panel.loopbackMonitorButton);
    ASSERT_TRUE (panel.isLoopbackRunning()) << panel.loopbackLevelLabel.getText();
    EXPECT_TRUE (panel.isLoopbackOnOwnManager());
    ASSERT_NE (panel.getLoopbackManager().getCurrentAudioDevice(), nullptr);
    EXPECT_EQ (panel.getLoopbackManager().getAudioDeviceSetup().inputDeviceName, juce::String (secondCar.name));

    // The one-second window full: the second car's tone, whole cycles, reads its level.
    ASSERT_TRUE (fillLoopbackWindow (panel.getLoopbackManager()));
    panel.timerCallback();
    EXPECT_NEAR (panel.getLoopbackLevelDb(), -30.0f, 0.1f);
    EXPECT_EQ (panel.loopbackLevelLabel.getText(), u8 ("루프백: -30.0 dBFS"));

    // The engine measures its own car meanwhile.
    engine.getAndResetPeak();
    ASSERT_TRUE (harness::runDeviceFor (engine.getDeviceManager(), 0.1));
    EXPECT_NEAR (engine.getAndResetPeak(), 0.0709f, 0.002f);

    // Choosing the placeholder restarts the monitor on the engine's own device: the first car.
    choose (panel.loopbackDeviceBox, 1);
    ASSERT_TRUE (panel.isLoopbackRunning());
    EXPECT_FALSE (panel.isLoopbackOnOwnManager());
    EXPECT_EQ (panel.getLoopbackManager().getCurrentAudioDevice(), nullptr);
    ASSERT_TRUE (fillLoopbackWindow (engine.getDeviceManager()));
    EXPECT_NEAR (panel.getLoopbackLevelDb(), -26.0f, 0.1f);

    // The second car goes away; choosing it again cannot open it and leaves the monitor stopped.
    stopCar (secondCar);
    choose (panel.loopbackDeviceBox, secondId);
    EXPECT_FALSE (panel.isLoopbackRunning());
    EXPECT_EQ (panel.loopbackLevelLabel.getText(),
               u8 ("루프백: 열 수 없음 '") + juce::String (secondCar.name) + u8 ("' 입력 장치를 찾을 수 없습니다."));
    EXPECT_EQ (panel.loopbackMonitorButton.getButtonText(), u8 ("루프백 모니터"));
    EXPECT_EQ (panel.getLoopbackManager().getCurrentAudioDevice(), nullptr);
}
