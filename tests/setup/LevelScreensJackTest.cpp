// The device screen and the microphone calibration end to end over a real JACK server (dummy
// backend): the simulated car runs as a JACK client through tests/rig/virtual-car, the audio engine
// opens JUCE's JACK device connected to it, and the screens work on that as on a real interface.
// Each test runs against a JACK server name of its own (JACK_DEFAULT_SERVER), so tests running in
// parallel never share or stop each other's server.

#include "setup/DevicePanel.h"
#include "setup/ReferenceLevelPanel.h"
#include "tests/rig/jack/JackTestSupport.h"
#include "tests/rig/jack/SpawnedProcess.h"
#include "tests/setup/LevelScreensSupport.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

using namespace levelscreens;

namespace
{
    using jacktest::onPath;
    using jacktest::uniqueName;

    [[maybe_unused]] const auto* const jackServers = ::testing::AddGlobalTestEnvironment (new jacktest::JackServersEnvironment);

    constexpr int startTimeoutMs = 15000;
    const std::string clientBinary = ZEL_VIRTUAL_CAR_CLIENT;

    class LevelScreensOverJack : public ::testing::Test
    {
    protected:
        struct Car
        {
            std::string name;
            rig::SpawnedProcess process;
        };

        void SetUp() override
        {
            if (! onPath ("jackd") || ! onPath ("jack_lsp"))
                GTEST_SKIP() << "jackd or jack_lsp is not installed (Debian package jackd2): no JACK server to test with";

            env.push_back (std::make_unique<testsupport::ScopedEnv> ("JACK_DEFAULT_SERVER", juce::String (uniqueName ("zel-setup"))));
            env.push_back (std::make_unique<testsupport::ScopedEnv> ("ZEL_VIRTUAL_CAR_BIN", juce::String (clientBinary)));
        }

        // A car as a JACK client through its script; the first one also starts this test's server
        // (and stops it when it is stopped, so it is stopped last).
        ::testing::AssertionResult startCar (Car& which, const char* json)
        {
            which.name = uniqueName ("car");
            const auto config = temp.file (juce::String (which.name) + ".json");
            config.replaceWithText (json);
            return jacktest::startVirtualCar (which.process, config, which.name, startTimeoutMs);
        }

        static void stopCar (Car& which)
        {
            if (which.process.isRunning())
            {
                which.process.terminate();
                which.process.waitForExit (startTimeoutMs);
            }
        }

        // The engine opens its default device (JACK's, since a server runs), then the car for both
        // input and output, as the user does in the device chooser.
        ::testing::AssertionResult openEngineOn (const Car& which)
        {
            engine.reinitialiseDevice();
            auto& manager = engine.getDeviceManager();

            if (manager.getCurrentAudioDeviceType() != "JACK")
                return ::testing::AssertionFailure() << "the default device type is " << manager.getCurrentAudioDeviceType();

            auto setup = manager.getAudioDeviceSetup();
            setup.inputDeviceName = setup.outputDeviceName = juce::String (which.name);
            const auto error = manager.setAudioDeviceSetup (setup, true);
            auto* device = manager.getCurrentAudioDevice();

            if (error.isNotEmpty() || device == nullptr)
                return ::testing::AssertionFailure() << "cannot open the car: " << error;

            if (device->getActiveInputChannels().countNumberOfSetBits() != 2)
                return ::testing::AssertionFailure() << "the car is not connected on two inputs";

            return ::testing::AssertionSuccess();
        }

        void TearDown() override
        {
            engine.shutdownAudio();
            stopCar (second);
            stopCar (car);
        }

        testsupport::TempFolder temp;
        Car car, second;
        AudioEngine engine;

    private:
        std::vector<std::unique_ptr<testsupport::ScopedEnv>> env;
    };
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

    click (panel->micMonitorButton);
    ASSERT_TRUE (panel->isCallbackActive());

    // Half a second of real time fills the window; a little more lets a late JACK cycle pass.
    pump (900);
    EXPECT_NEAR (panel->getInputRmsDb(), -26.0f, 0.05f);
    click (panel->calibrateButton);

    const auto offset = settings.levels->micCalOffset.load();
    EXPECT_NEAR (offset, 120.0f, 0.1f);
    EXPECT_TRUE (settings.levels->micCalibrated.load());
    EXPECT_EQ (panel->statusLabel.getText(), utf8 ("마이크를 94.0 dB SPL 기준으로 보정했습니다."));
    EXPECT_EQ (panel->calibrationStatusLabel.getText(), utf8 ("보정됨:   오프셋 +120.0 dB      0 dBFS = 120.0 dB SPL"));
    ASSERT_EQ (notified.size(), 1u);
    EXPECT_EQ (notified[0], std::make_pair (offset, true));

    // The readout now speaks dB SPL: the calibrator reads its own level.
    panel->timerCallback();
    EXPECT_TRUE (panel->inputLevelLabel.getText().endsWith (utf8 ("    =  94.0 dB SPL"))) << panel->inputLevelLabel.getText();

    // The next start: a new settings object on the same file, and a new screen on it.
    panel.reset();
    const auto next = settings.reread();
    EXPECT_EQ (next->micCalOffset.load(), offset);
    EXPECT_TRUE (next->micCalibrated.load());
    EXPECT_EQ (next->micInputChannel.load(), 0);

    MicCalibration nextCorrection (*next);
    ReferenceLevelPanel restarted (engine, *next, nextCorrection);
    EXPECT_EQ (restarted.calibrationStatusLabel.getText(), utf8 ("보정됨:   오프셋 +120.0 dB      0 dBFS = 120.0 dB SPL"));

    // A 114 dB calibrator on the same tone is 20 dB more.
    choose (restarted.calibratorBox, 2);
    click (restarted.micMonitorButton);
    pump (900);
    click (restarted.calibrateButton);
    EXPECT_NEAR (settings.reread()->micCalOffset.load(), 140.0f, 0.1f);
    EXPECT_EQ (restarted.statusLabel.getText(), utf8 ("마이크를 114.0 dB SPL 기준으로 보정했습니다."));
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
    click (panel.micMonitorButton);
    click (panel.referenceButton);
    pump (900);

    // The microphone hears the reference (-20 dBFS at the output, -26 at the mic) with the tone.
    EXPECT_GT (panel.getInputRmsDb(), -24.0f);
    click (panel.calibrateButton);
    EXPECT_FALSE (settings.reread()->micCalibrated.load());
    EXPECT_TRUE (panel.statusLabel.getText().startsWith (utf8 ("기준 신호가 재생 중이라 보정할 수 없습니다")));

    // Stopped, the tone alone is measured again and calibrates.
    click (panel.referenceButton);
    pump (900);
    click (panel.calibrateButton);
    EXPECT_NEAR (settings.reread()->micCalOffset.load(), 120.0f, 0.1f);
}

//==================================================================================================
TEST_F (LevelScreensOverJack, LoopbackMonitorOnASecondDeviceAndOnTheEngineDevice)
{
    // The engine's car has its calibrator at -26 dBFS; the second car, only monitored, at -30.
    ASSERT_TRUE (startCar (car, R"({ "calibrator": { "freqHz": 1000, "levelDbfs": -26 } })"));
    ASSERT_TRUE (startCar (second, R"({ "calibrator": { "freqHz": 500, "levelDbfs": -30 } })"));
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
    const int secondId = devices.indexOf (juce::String (second.name)) + 1;
    ASSERT_GT (secondId, 1) << devices.joinIntoString (", ").toStdString();
    EXPECT_TRUE (devices.contains (juce::String (car.name)));

    click (panel.loopbackToggle);
    choose (panel.loopbackDeviceBox, secondId);
    click (panel.loopbackMonitorButton);
    ASSERT_TRUE (panel.isLoopbackRunning()) << panel.loopbackLevelLabel.getText();
    EXPECT_TRUE (panel.isLoopbackOnOwnManager());
    ASSERT_NE (panel.getLoopbackManager().getCurrentAudioDevice(), nullptr);
    EXPECT_EQ (panel.getLoopbackManager().getAudioDeviceSetup().inputDeviceName, juce::String (second.name));

    // A second of the one-second window: the second car's tone, whole cycles, reads its level.
    pump (1400);
    EXPECT_NEAR (panel.getLoopbackLevelDb(), -30.0f, 0.1f);
    EXPECT_EQ (panel.loopbackLevelLabel.getText(), utf8 ("루프백: -30.0 dBFS"));

    // The engine measures its own car meanwhile.
    engine.getAndResetPeak();
    pump (100);
    EXPECT_NEAR (engine.getAndResetPeak(), 0.0709f, 0.002f);

    // Choosing the placeholder restarts the monitor on the engine's own device: the first car.
    choose (panel.loopbackDeviceBox, 1);
    ASSERT_TRUE (panel.isLoopbackRunning());
    EXPECT_FALSE (panel.isLoopbackOnOwnManager());
    EXPECT_EQ (panel.getLoopbackManager().getCurrentAudioDevice(), nullptr);
    pump (1400);
    EXPECT_NEAR (panel.getLoopbackLevelDb(), -26.0f, 0.1f);

    // The second car goes away; choosing it again cannot open it and leaves the monitor stopped.
    stopCar (second);
    choose (panel.loopbackDeviceBox, secondId);
    EXPECT_FALSE (panel.isLoopbackRunning());
    EXPECT_EQ (panel.loopbackLevelLabel.getText(),
               utf8 ("루프백: 열 수 없음 '") + juce::String (second.name) + utf8 ("' 입력 장치를 찾을 수 없습니다."));
    EXPECT_EQ (panel.loopbackMonitorButton.getButtonText(), utf8 ("루프백 모니터"));
    EXPECT_EQ (panel.getLoopbackManager().getCurrentAudioDevice(), nullptr);
}
