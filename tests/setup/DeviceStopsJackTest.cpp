// The engine's device dying under the screens over a real JACK server (dummy backend): the server
// goes away under the engine (the test's own, or the one the car's script started, stopped with the
// script), or only the car's client leaves (or is killed) while the server stays; a take that was recording ends
// saying the device stopped; the car comes back, and the user chooses it again in the device chooser. The same with an in-process device is in DevicePanelTest.cpp
// and, for the engine alone, tests/core/AudioEngineDeviceStateTest.cpp.

#include "core/DeviceCheck.h"
#include "core/StimulusRecorder.h"
#include "setup/DevicePanel.h"
#include "shell/StatusBar.h"
#include "tests/setup/DevicePanelLayout.h"
#include "tests/setup/LevelScreensSupport.h"
#include "tests/support/CarHarness.h"
#include "tests/support/JackHarness.h"

#include <gtest/gtest.h>

#include <iostream>

using namespace levelscreens;

namespace
{
    // A 1 kHz calibrator at -26 dBFS RMS on the microphone: a level every readout can name.
    const char* const carFile = R"({ "calibrator": { "freqHz": 1000, "levelDbfs": -26 } })";

    // The loopback monitor's window (a second of audio) filled on the engine's device.
    ::testing::AssertionResult fillLoopbackWindow (AudioEngine& engine)
    {
        return harness::runDeviceFor (engine.getDeviceManager(), 1.0 + 256.0 / 48000.0);
    }

    // The chooser's output and input device boxes: the boxes that list the car, in that order.
    juce::Array<juce::ComboBox*> deviceBoxes (DevicePanel& panel, const std::string& carName)
    {
        juce::Array<juce::ComboBox*> boxes, found;
        findComboBoxes (*panel.deviceSelector, boxes);
        for (auto* box : boxes)
            if (itemTexts (*box).contains (juce::String (carName)))
                found.add (box);
        return found;
    }
}

class DeviceStopsOverJack : public harness::EngineOverJackTest
{
protected:
    void SetUp() override
    {
        harness::EngineOverJackTest::SetUp();

       #if JUCE_DEBUG
        // JUCE's JACK device asserts that a server's shutdown notice carries status 0
        // (juce_linux_JackAudio.cpp, infoShutdownCallback), and a server that goes away under it
        // sends another: a check of JUCE's own, which the Release build of these tests does not make.
        GTEST_SKIP() << "JUCE's JACK device asserts whenever its server goes away under it; the Release build runs these tests";
       #endif
    }

    enum class Loss
    {
        serverStops,          // the test's own server goes, and the car's client with it
        carsScriptStops,      // the car's script started the server and stops it with itself
        carLeavesServerStays, // only the car's client goes; the server (the test's own) runs on
        carsClientKilled      // the car's client dies (SIGKILL) without closing; the server runs on
    };

    void takeTheDeviceAwayAndChooseItAgain (Loss loss);
};

TEST_F (DeviceStopsOverJack, TheTestsOwnServerStopsUnderTheEngine)
{
    takeTheDeviceAwayAndChooseItAgain (Loss::serverStops);
}

// What a user sees who stops the car of scripts/run --virtual-car: the car's client leaves first
// (the engine's device loses its ports), then the server it started.
TEST_F (DeviceStopsOverJack, TheCarsScriptStopsWithItsServer)
{
    takeTheDeviceAwayAndChooseItAgain (Loss::carsScriptStops);
}

// The car's client goes and the server stays: JUCE's device runs on with no port connected and says
// nothing; the engine counts it stopped all the same.
TEST_F (DeviceStopsOverJack, TheCarsClientLeavesWhileTheServerStays)
{
    takeTheDeviceAwayAndChooseItAgain (Loss::carLeavesServerStays);
}

// The car's client crashes: it closes nothing, the server drops its ports and connections, and
// JUCE's device, whose own ports stay, hears nothing of it. The engine sees the chosen client gone
// within a second all the same.
TEST_F (DeviceStopsOverJack, TheCarsClientIsKilledWhileTheServerStays)
{
    takeTheDeviceAwayAndChooseItAgain (Loss::carsClientKilled);
}

void DeviceStopsOverJack::takeTheDeviceAwayAndChooseItAgain (Loss loss)
{
    const bool ownServer = loss != Loss::carsScriptStops;

    if (ownServer)
    {
        ASSERT_TRUE (startServer());
    }
    ASSERT_TRUE (startCar (car, carFile));
    ASSERT_TRUE (openEngineOn (car));

    OwnSettings settings;
    DevicePanel panel (engine, *settings.levels);
    StatusBar bar (engine);

    // JACK's chooser has the most rows (an output and an input device, each with its channels): at
    // the smallest window it scrolls, and nothing covers anything.
    EXPECT_TRUE (devicelayout::isClean (panel, 1100 - 120, 700 - 156));

    const auto boxes = deviceBoxes (panel, car.name);
    ASSERT_EQ (boxes.size(), 2);
    auto& outputBox = *boxes[0];
    auto& inputBox = *boxes[1];
    const int carId = itemTexts (outputBox).indexOf (juce::String (car.name)) + 1;
    ASSERT_EQ (itemTexts (inputBox).indexOf (juce::String (car.name)) + 1, carId);

    // The monitor on the engine's device reads the microphone: the calibrator.
    click (panel.loopbackToggle);
    click (panel.loopbackMonitorButton);
    ASSERT_TRUE (fillLoopbackWindow (engine));
    panel.timerCallback();
    EXPECT_EQ (panel.loopbackLevelLabel.getText(), u8 ("루프백: -26.0 dBFS"));
    bar.timerCallback();
    EXPECT_FALSE (bar.deviceStopped);

    // A screen's take is recording (a minute of it, far longer than the test) when the device goes.
    StimulusRecorder recorder (engine.getDeviceManager());
    ASSERT_TRUE (recorder.start (harness::takeOnOutput1 (60 * 48000)));
    ASSERT_TRUE (harness::runDeviceFor (engine.getDeviceManager(), 0.05));
    ASSERT_TRUE (recorder.isRunning());

    // The server goes away, and the car's client with it; or the car goes, taking its server; or
    // the car goes alone.
    if (loss == Loss::serverStops)
    {
        ASSERT_TRUE (server.stop());
    }
    else if (loss == Loss::carsClientKilled)
    {
        ASSERT_TRUE (killCarsClient (car));
    }
    else
    {
        ASSERT_TRUE (stopCar (car));
    }
    const auto lostAtMs = juce::Time::getMillisecondCounterHiRes();
    ASSERT_TRUE (pumpUntil ([&] { return engine.getDeviceState() == AudioEngine::DeviceState::stopped
                                         && engine.getDeviceManager().getCurrentAudioDevice() == nullptr; }));
    std::cout << "[ noticed  ] the device counted stopped " << juce::Time::getMillisecondCounterHiRes() - lostAtMs << " ms after it went" << std::endl;
    testsupport::runPendingMessages();

    // The take ended in the recorder's words for a device that stopped, and nothing starts on the
    // dead device: a screen is told it stopped, not that it has no input.
    ASSERT_TRUE (pumpUntil ([&] { return ! recorder.isRunning(); }));
    EXPECT_EQ (recorder.getState(), StimulusRecorder::State::failed);
    // A killed client stalls the graph first: the test's server runs --sync, so it waits for the
    // dead client (its driver's time-out, ten client time-outs of 500 ms) before it drops the ports,
    // and the take, hearing nothing meanwhile, ends on its own watch for a device gone silent.
    if (loss == Loss::carsClientKilled)
        EXPECT_TRUE (recorder.getFailureReason().contains (u8 ("오디오 데이터를 보내지 않아 측정을 멈췄습니다"))) << recorder.getFailureReason();
    else
        EXPECT_EQ (recorder.getFailureReason(), u8 ("측정 중에 오디오 장치가 멈췄습니다 — 장치 연결을 확인하고 다시 측정하세요."));
    EXPECT_EQ (DeviceCheck::refusal (engine), AudioEngine::deviceStoppedText());

    EXPECT_EQ (panel.micHintLabel.getText(), u8 ("장치가 멈췄습니다. 장치를 다시 연결한 뒤 위에서 장치를 다시 고르세요 (출력과 입력이 따로 있으면 둘 다)."));
    EXPECT_EQ (itemTexts (panel.micChannelBox), juce::StringArray (u8 ("(장치 멈춤)")));
    panel.timerCallback();
    EXPECT_EQ (panel.loopbackLevelLabel.getText(), u8 ("루프백: -- dBFS"));
    bar.timerCallback();
    EXPECT_TRUE (bar.deviceStopped);
    EXPECT_EQ (bar.deviceText, AudioEngine::deviceStoppedText());

    // The chooser no longer shows the dead car as chosen, nor its rate of 0 Hz and empty buffer.
    EXPECT_EQ (outputBox.getSelectedId(), -1);
    EXPECT_EQ (inputBox.getSelectedId(), -1);
    juce::Array<juce::ComboBox*> all;
    findComboBoxes (*panel.deviceSelector, all);
    for (auto* box : all)
        EXPECT_FALSE (box->getText().endsWith (" Hz")) << box->getText();

    // The server and the car come back under the same names, and the user chooses the car again:
    // its output, then its input.
    if (loss == Loss::serverStops)
    {
        ASSERT_TRUE (startServer());
    }
    ASSERT_TRUE (startCarAgain (car, carFile));
    choose (outputBox, carId);
    choose (inputBox, carId);
    // JUCE's JACK device learns which of its ports are connected from JACK's own callbacks, after
    // the open returns: the wait covers that as well as the start.
    const auto connected = [&] (auto* d) { return d != nullptr && d->getActiveInputChannels().countNumberOfSetBits() == 2
                                                  && d->getActiveOutputChannels().countNumberOfSetBits() == 2; };
    pumpUntil ([&] { return engine.isDeviceRunning() && connected (engine.getDeviceManager().getCurrentAudioDevice()); });
    ASSERT_TRUE (engine.isDeviceRunning());
    auto* device = engine.getDeviceManager().getCurrentAudioDevice();
    ASSERT_NE (device, nullptr);
    EXPECT_EQ (device->getActiveInputChannels().countNumberOfSetBits(), 2);
    EXPECT_EQ (device->getActiveOutputChannels().countNumberOfSetBits(), 2);
    testsupport::runPendingMessages();

    EXPECT_EQ (panel.micHintLabel.getText(), u8 ("장치 목록에서 활성화한 입력만 표시됩니다. 모든 측정 화면이 이 채널을 사용합니다."));
    EXPECT_EQ (itemTexts (panel.micChannelBox), juce::StringArray ("1: mic", "2: input_2"));
    bar.timerCallback();
    EXPECT_FALSE (bar.deviceStopped);
    EXPECT_TRUE (bar.deviceText.startsWith (u8 ("48 kHz · 256 샘플   출력 ") + juce::String (car.name))) << bar.deviceText;

    // Every readout reads again: the monitor and the engine's microphone.
    ASSERT_TRUE (fillLoopbackWindow (engine));
    panel.timerCallback();
    EXPECT_EQ (panel.loopbackLevelLabel.getText(), u8 ("루프백: -26.0 dBFS"));
    engine.getAndResetPeak();
    ASSERT_TRUE (harness::runDeviceFor (engine.getDeviceManager(), 0.1));
    EXPECT_NEAR (engine.getAndResetPeak(), 0.0709f, 0.002f);
    EXPECT_EQ (DeviceCheck::refusal (engine), juce::String());

    // A take records to its end again.
    EXPECT_TRUE (harness::record (recorder, harness::takeOnOutput1 (4800)));

    panel.stopLoopbackMonitor();
}
