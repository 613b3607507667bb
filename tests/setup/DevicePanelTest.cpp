// The device screen headless, on the real audio engine with the simulated car as its device (in
// process). The same screen over a real JACK server is in LevelScreensJackTest.cpp.

#include "setup/DevicePanel.h"
#include "shell/StatusBar.h"
#include "tests/setup/DevicePanelLayout.h"
#include "tests/setup/LevelScreensSupport.h"
#include "tests/support/FailingAudioDevice.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace levelscreens;

namespace
{
    // Output 1 reaches the microphone unchanged; input 2 is output 1 (the car's loopback).
    rig::CarConfig loudCar()
    {
        rig::CarConfig config;
        rig::PathConfig path;
        path.output = 0;
        config.paths.push_back (path);
        config.secondInput = rig::SecondInput::loopback;
        return config;
    }

    // A silent microphone: only input 2 (the loopback) ever carries the engine's output.
    rig::CarConfig quietMicCar()
    {
        rig::CarConfig config;
        config.secondInput = rig::SecondInput::loopback;
        return config;
    }

    // Activates exactly the given inputs of the engine's device, as the device chooser does.
    void activateInputs (AudioEngine& engine, int bits)
    {
        auto& manager = engine.getDeviceManager();
        auto setup = manager.getAudioDeviceSetup();
        setup.useDefaultInputChannels = false;
        setup.inputChannels.clear();
        for (int i = 0; i < 2; ++i)
            if ((bits & (1 << i)) != 0)
                setup.inputChannels.setBit (i);
        ASSERT_TRUE (manager.setAudioDeviceSetup (setup, true).isEmpty());
    }

    // Whether the engine's measurement input hears its own output: the largest sample it read
    // while pink noise played, once the first blocks of it have come round through the car.
    bool engineHearsOutput (AudioEngine& engine)
    {
        engine.setGain (0.5f);
        engine.startOutput (AudioEngine::pinkNoise);
        EXPECT_TRUE (harness::runDeviceFor (engine.getDeviceManager(), 0.1));
        engine.getAndResetPeak();
        EXPECT_TRUE (harness::runDeviceFor (engine.getDeviceManager(), 0.15));
        const auto peak = engine.getAndResetPeak();
        engine.stopOutput();
        return peak > 0.01f;
    }

    // The loopback monitor's one-second window filled with what the device carries now, and its
    // readout shown as the monitor's timer shows it.
    ::testing::AssertionResult fillLoopbackWindow (DevicePanel& panel, juce::AudioDeviceManager& manager)
    {
        auto filled = harness::runDeviceFor (manager, 1.0 + 256.0 / 48000.0);
        panel.timerCallback();
        return filled;
    }
}

//==================================================================================================
TEST (DevicePanelText, MicEntriesNameTheDeviceChannel)
{
    struct Case { int index; const char* name; const char* expected; };
    const Case cases[] = {
        { 0, "Input channel 1", "1: 입력 1" },
        { 2, "Input channel 3", "3: 입력 3" },
        { 1, "Mic", "2: Mic" },
        { 0, "mic", "1: mic" },                         // JACK's port names stay as they are
        { 3, "Input channel", "4: Input channel" },     // no trailing blank: not the generic name
        { 4, "Analog Input channel 5", "5: Analog Input channel 5" },
    };

    for (const auto& c : cases)
        EXPECT_EQ (DevicePanel::micEntryText (c.index, c.name), u8 (c.expected)) << c.name;

    // The readout: one decimal, halves away from zero, silence at the 1e-10 floor.
    EXPECT_EQ (DevicePanel::loopbackLevelText (-200.0f), u8 ("루프백: -200.0 dBFS"));
    EXPECT_EQ (DevicePanel::loopbackLevelText (-12.25f), u8 ("루프백: -12.3 dBFS"));
    EXPECT_EQ (DevicePanel::loopbackLevelText (-0.04f), u8 ("루프백: 0.0 dBFS"));
}

//==================================================================================================
TEST (DevicePanel, BuildsTheChooserTheMicListAndTheIdleMonitor)
{
    OwnSettings settings;
    EngineOnCar car (loudCar(), harness::withSystemTypes);
    DevicePanel panel (car.engine, *settings.levels);

    // The device chooser offers the framework's Linux types (and the car, chosen here).
    juce::Array<juce::ComboBox*> boxes;
    findComboBoxes (*panel.deviceSelector, boxes);
    bool typesListed = false;
    for (auto* box : boxes)
    {
        const auto items = itemTexts (*box);
        typesListed = typesListed || (items.contains ("ALSA") && items.contains ("JACK") && items.contains ("Virtual Car"));
    }
    EXPECT_TRUE (typesListed);

    EXPECT_EQ (itemTexts (panel.micChannelBox), juce::StringArray ("1: Mic", "2: Input 2"));
    EXPECT_EQ (panel.micChannelBox.getSelectedId(), 1);
    EXPECT_TRUE (panel.micChannelBox.isEnabled());
    EXPECT_EQ (panel.micLabel.getText(), u8 ("마이크 입력 채널"));

    EXPECT_EQ (itemTexts (panel.loopbackDeviceBox), juce::StringArray (u8 ("(루프백 장치 선택)"), "Virtual Car"));
    EXPECT_EQ (panel.loopbackDeviceBox.getSelectedId(), 0);
    EXPECT_EQ (panel.loopbackChannelBox.getNumItems(), 8);
    EXPECT_EQ (panel.loopbackChannelBox.getItemText (7), u8 ("채널 8"));
    EXPECT_EQ (panel.loopbackChannelBox.getSelectedId(), 1);
    EXPECT_EQ (panel.loopbackMonitorButton.getButtonText(), u8 ("루프백 모니터"));
    EXPECT_EQ (panel.loopbackLevelLabel.getText(), u8 ("루프백: -- dBFS"));

    for (juce::Component* c : { static_cast<juce::Component*> (&panel.loopbackDeviceBox),
                                static_cast<juce::Component*> (&panel.loopbackChannelBox),
                                static_cast<juce::Component*> (&panel.loopbackMonitorButton) })
        EXPECT_FALSE (c->isEnabled());

    EXPECT_FALSE (panel.isLoopbackEnabled());
    EXPECT_FALSE (panel.isLoopbackRunning());
}

namespace
{
    // The chooser's list of channels that has as many rows as asked (its inputs' or its outputs').
    juce::ListBox* findChannelList (juce::Component& parent, int rows)
    {
        for (auto* child : parent.getChildren())
        {
            if (auto* list = dynamic_cast<juce::ListBox*> (child))
                if (list->getModel() != nullptr && list->getModel()->getNumRows() == rows)
                    return list;
            if (auto* found = findChannelList (*child, rows))
                return found;
        }
        return nullptr;
    }
}

// The engine opens all eight outputs of a device that has them, and the chooser lets the user keep
// them all: a channel switched off can be switched on again without giving up another.
TEST (DevicePanel, TheChooserOffersEveryOutputOfADeviceWithEight)
{
    // The microphone hears output 8 alone.
    OwnSettings settings;
    auto eightOutputs = quietMicCar();
    eightOutputs.numOutputs = 8;
    eightOutputs.paths.emplace_back();
    eightOutputs.paths.back().output = 7;
    EngineOnCar car (eightOutputs);
    DevicePanel panel (car.engine, *settings.levels);
    const auto activeOutputs = [&] { return car.device()->getActiveOutputChannels().toInteger(); };
    EXPECT_EQ (activeOutputs(), 0xff);

    auto* outputList = findChannelList (*panel.deviceSelector, 8);
    ASSERT_NE (outputList, nullptr) << "the chooser shows no list of the device's eight outputs";

    // As a keyboard user ticks a channel: select its row, press Return.
    const auto toggle = [&] (int row)
    {
        outputList->selectRow (row);
        EXPECT_TRUE (outputList->keyPressed (juce::KeyPress (juce::KeyPress::returnKey)));
    };

    toggle (7);
    EXPECT_EQ (activeOutputs(), 0x7f);
    toggle (2);
    toggle (5);
    EXPECT_EQ (activeOutputs(), 0x5b);

    for (const int row : { 7, 2, 5 })
        toggle (row);
    EXPECT_EQ (activeOutputs(), 0xff);
    EXPECT_TRUE (engineHearsOutput (car.engine)) << "output 8 does not play";
}

TEST (DevicePanel, MicChoiceIsSavedAndTheEngineReadsThatBuffer)
{
    OwnSettings settings;
    EngineOnCar car (quietMicCar());
    DevicePanel panel (car.engine, *settings.levels);

    // Item 1 is the microphone, which hears nothing of the output.
    EXPECT_EQ (car.engine.getInputChannel(), 0);
    EXPECT_FALSE (engineHearsOutput (car.engine));

    // Item 2 is the second input, the car's loopback of output 1: saved at once, used at once.
    choose (panel.micChannelBox, 2);
    EXPECT_EQ (settings.levels->micInputChannel.load(), 1);
    EXPECT_EQ (settings.reread()->micInputChannel.load(), 1);
    EXPECT_EQ (car.engine.getInputChannel(), 1);
    EXPECT_TRUE (engineHearsOutput (car.engine));
}

TEST (DevicePanel, DeviceChangesRebuildTheListAndClampTheChoiceInMemoryOnly)
{
    OwnSettings settings;
    settings.levels->micInputChannel.store (1);
    settings.levels->save();
    EngineOnCar car (quietMicCar());
    DevicePanel panel (car.engine, *settings.levels);

    // Both inputs active: the saved second input is still valid and stays.
    EXPECT_EQ (panel.micChannelBox.getSelectedId(), 2);
    EXPECT_EQ (car.engine.getInputChannel(), 1);

    // Only device channel 2 active: one entry, numbered by its device channel, disabled; it is the
    // engine's first (and only) input buffer, so the choice is clamped to 0 in memory, not on disk.
    activateInputs (car.engine, 0b10);
    ASSERT_TRUE (pumpUntil ([&] { return panel.micChannelBox.getNumItems() == 1; }));
    EXPECT_EQ (panel.micChannelBox.getItemText (0), "2: Input 2");
    EXPECT_EQ (panel.micChannelBox.getSelectedId(), 1);
    EXPECT_FALSE (panel.micChannelBox.isEnabled());
    EXPECT_EQ (settings.levels->micInputChannel.load(), 0);
    EXPECT_EQ (car.engine.getInputChannel(), 0);
    EXPECT_EQ (settings.reread()->micInputChannel.load(), 1);
    EXPECT_TRUE (engineHearsOutput (car.engine));

    // Only the microphone: again one entry, now "1: Mic", and the engine hears nothing.
    activateInputs (car.engine, 0b01);
    ASSERT_TRUE (pumpUntil ([&] { return panel.micChannelBox.getItemText (0) == "1: Mic"; }));
    EXPECT_FALSE (engineHearsOutput (car.engine));

    // No active input at all: "(입력 없음)", disabled, the stored choice and the engine untouched.
    settings.levels->micInputChannel.store (1);
    car.engine.setInputChannel (1);
    activateInputs (car.engine, 0);
    ASSERT_TRUE (pumpUntil ([&] { return panel.micChannelBox.getItemText (0) == u8 ("(입력 없음)"); }));
    EXPECT_EQ (panel.micChannelBox.getNumItems(), 1);
    EXPECT_FALSE (panel.micChannelBox.isEnabled());
    EXPECT_EQ (settings.levels->micInputChannel.load(), 1);
    EXPECT_EQ (car.engine.getInputChannel(), 1);

    // The device closed altogether: the same.
    activateInputs (car.engine, 0b11);
    ASSERT_TRUE (pumpUntil ([&] { return panel.micChannelBox.getNumItems() == 2; }));
    car.engine.getDeviceManager().closeAudioDevice();
    panel.refreshMicChannels();
    EXPECT_EQ (itemTexts (panel.micChannelBox), juce::StringArray (u8 ("(입력 없음)")));
}

TEST (DevicePanel, NoDeviceAtAllShowsNoInput)
{
    OwnSettings settings;
    settings.levels->micInputChannel.store (1);
    AudioEngine engine;   // never opened
    engine.setInputChannel (1);
    DevicePanel panel (engine, *settings.levels);

    EXPECT_EQ (itemTexts (panel.micChannelBox), juce::StringArray (u8 ("(입력 없음)")));
    EXPECT_FALSE (panel.micChannelBox.isEnabled());
    EXPECT_EQ (settings.levels->micInputChannel.load(), 1);
    EXPECT_EQ (engine.getInputChannel(), 1);
    EXPECT_EQ (itemTexts (panel.loopbackDeviceBox), juce::StringArray (u8 ("(루프백 장치 선택)")));
}

//==================================================================================================
TEST (DevicePanelLoopback, MonitorsAnInputOfTheEngineDeviceBesideTheEngine)
{
    OwnSettings settings;
    EngineOnCar car (loudCar());
    DevicePanel panel (car.engine, *settings.levels);

    click (panel.loopbackToggle);
    ASSERT_TRUE (panel.isLoopbackEnabled());
    EXPECT_TRUE (panel.loopbackDeviceBox.isEnabled());
    EXPECT_TRUE (panel.loopbackChannelBox.isEnabled());
    EXPECT_TRUE (panel.loopbackMonitorButton.isEnabled());

    // Channel 2: the car's loopback of output 1, silent until the engine plays.
    choose (panel.loopbackChannelBox, 2);
    EXPECT_EQ (panel.getLoopbackChannel(), 1);

    click (panel.loopbackMonitorButton);
    ASSERT_TRUE (panel.isLoopbackRunning());
    EXPECT_FALSE (panel.isLoopbackOnOwnManager());
    EXPECT_EQ (panel.loopbackMonitorButton.getButtonText(), u8 ("모니터 중지"));
    EXPECT_TRUE (panel.loopbackMonitorButton.getToggleState());

    // Digital silence reads the 1e-10 floor exactly.
    ASSERT_TRUE (harness::runDeviceFor (car.manager(), 0.2));
    panel.timerCallback();
    EXPECT_EQ (panel.loopbackLevelLabel.getText(), u8 ("루프백: -200.0 dBFS"));

    // The engine plays pink noise at half gain; a window later the level is the pink generator's at
    // half gain.
    car.engine.setGain (0.5f);
    car.engine.startOutput (AudioEngine::pinkNoise);
    ASSERT_TRUE (fillLoopbackWindow (panel, car.manager()));
    const double expected = static_cast<double> (pinkNoiseReferenceRmsDb()) + 20.0 * std::log10 (0.5);
    EXPECT_NEAR (static_cast<double> (panel.getLoopbackLevelDb()), expected, 1.0);
    EXPECT_TRUE (panel.loopbackLevelLabel.getText().startsWith (u8 ("루프백: -")));
    EXPECT_TRUE (panel.loopbackLevelLabel.getText().endsWith (" dBFS"));
    EXPECT_EQ (panel.loopbackLevelLabel.getText().fromFirstOccurrenceOf (".", false, false).length(), 6)
        << "one decimal: " << panel.loopbackLevelText (panel.getLoopbackLevelDb());

    // The engine measures on as before: its microphone still hears the car.
    car.engine.getAndResetPeak();
    ASSERT_TRUE (harness::runDeviceFor (car.manager(), 0.1));
    EXPECT_GT (car.engine.getAndResetPeak(), 0.01f);

    // Switching the toggle off disables the controls but leaves the monitor running.
    click (panel.loopbackToggle);
    EXPECT_FALSE (panel.loopbackMonitorButton.isEnabled());
    EXPECT_TRUE (panel.isLoopbackRunning());

    // Leaving the screen stops it and detaches it from the engine's device: the level freezes.
    car.engine.startOutput (AudioEngine::pinkNoise);
    ASSERT_TRUE (pumpUntil ([&] { return panel.getLoopbackLevelDb() > -100.0f; }));
    panel.deactivate();
    EXPECT_FALSE (panel.isLoopbackRunning());
    EXPECT_EQ (panel.loopbackMonitorButton.getButtonText(), u8 ("루프백 모니터"));
    EXPECT_FALSE (panel.loopbackMonitorButton.getToggleState());
    car.engine.stopOutput();
    const auto frozen = panel.getLoopbackLevelDb();
    ASSERT_TRUE (harness::runDeviceFor (car.manager(), 0.3));
    EXPECT_EQ (panel.getLoopbackLevelDb(), frozen);
}

TEST (DevicePanelLoopback, ChannelBeyondTheActiveInputsReadsTheLast)
{
    OwnSettings settings;
    EngineOnCar car (quietMicCar());
    DevicePanel panel (car.engine, *settings.levels);
    click (panel.loopbackToggle);

    // Channel 8 on a two-input device is input 2, the loopback; the microphone would be silent.
    choose (panel.loopbackChannelBox, 8);
    car.engine.startOutput (AudioEngine::pinkNoise);
    panel.startLoopbackMonitor();
    ASSERT_TRUE (pumpUntil ([&] { return panel.getLoopbackLevelDb() > -40.0f; }));

    // A running monitor follows a new channel from its next block: channel 1 is the silent mic (the
    // running sum keeps a rounding residue of the noise that left the window, far under -100 dBFS).
    choose (panel.loopbackChannelBox, 1);
    EXPECT_TRUE (pumpUntil ([&] { return panel.getLoopbackLevelDb() < -140.0f; }));
    panel.stopLoopbackMonitor();
}

TEST (DevicePanelLoopback, ASecondDeviceThatCannotOpenLeavesTheMonitorStopped)
{
    OwnSettings settings;
    EngineOnCar car (loudCar());
    DevicePanel panel (car.engine, *settings.levels);
    click (panel.loopbackToggle);

    // The car exists only inside the engine's own device manager: a second manager cannot open it.
    choose (panel.loopbackDeviceBox, 2);
    EXPECT_FALSE (panel.isLoopbackRunning());
    click (panel.loopbackMonitorButton);

    EXPECT_FALSE (panel.isLoopbackRunning());
    EXPECT_TRUE (panel.loopbackLevelLabel.getText().startsWith (u8 ("루프백: 열 수 없음 ")))
        << panel.loopbackLevelLabel.getText();
    // The reason follows: the framework's error when it opened some other device and failed, or,
    // when it found nothing of that name, that the device cannot be found.
    EXPECT_GT (panel.loopbackLevelLabel.getText().length(), u8 ("루프백: 열 수 없음 ").length());
    EXPECT_EQ (panel.loopbackMonitorButton.getButtonText(), u8 ("루프백 모니터"));
    EXPECT_FALSE (panel.loopbackMonitorButton.getToggleState());
    EXPECT_EQ (panel.getLoopbackManager().getCurrentAudioDevice(), nullptr);

    // Running on the engine's device, choosing that device restarts the monitor on it: it fails
    // the same way and the monitor ends stopped.
    choose (panel.loopbackDeviceBox, 1);
    click (panel.loopbackMonitorButton);
    ASSERT_TRUE (panel.isLoopbackRunning());
    choose (panel.loopbackDeviceBox, 2);
    EXPECT_FALSE (panel.isLoopbackRunning());
    EXPECT_TRUE (panel.loopbackLevelLabel.getText().startsWith (u8 ("루프백: 열 수 없음 ")));
}

TEST (DevicePanelLoopback, DestructionDetachesARunningMonitor)
{
    OwnSettings settings;
    EngineOnCar car (loudCar());
    auto panel = std::make_unique<DevicePanel> (car.engine, *settings.levels);
    panel->startLoopbackMonitor();
    ASSERT_TRUE (panel->isLoopbackRunning());
    ASSERT_TRUE (harness::runDeviceFor (car.manager(), 0.05));

    // The engine's device keeps running and would call a deleted screen if it were still attached.
    panel.reset();
    car.engine.startOutput (AudioEngine::pinkNoise);
    ASSERT_TRUE (harness::runDeviceFor (car.manager(), 0.2));
    EXPECT_NE (car.device(), nullptr);
    EXPECT_GT (car.engine.getAndResetPeak(), 0.0f);
}

//==================================================================================================
TEST (DevicePanel, LoopbackHintSaysHowToGetALoopbackHereAndFitsTheNarrowestWindow)
{
    OwnSettings settings;
    EngineOnCar car (loudCar());
    DevicePanel panel (car.engine, *settings.levels);
    const auto& label = panel.loopbackHintLabel;

    const auto lines = juce::StringArray::fromLines (label.getText());
    ASSERT_EQ (lines.size(), 2);
    EXPECT_EQ (lines[0], u8 ("루프백은 재생 신호를 디지털로 되받아 여기에 레벨을 보여줍니다."));

    // The ways this system has: JACK wiring output 1 into input 2 (as the simulated car does), and
    // the kernel's loopback card under ALSA. No Windows control panel.
    for (const auto* part : { "JACK", "출력 1을 입력 2에", "ALSA", "snd-aloop" })
        EXPECT_TRUE (lines[1].contains (u8 (part))) << part;
    for (const auto* part : { "Windows", "제어판", "스테레오 믹스" })
        EXPECT_FALSE (label.getText().contains (u8 (part))) << part;

    // The screen at the main window's smallest size (1100 x 700 less the rail and the bars): each
    // sentence keeps to one line inside the label's borders, and both lines fit its height.
    panel.setSize (1100 - 120, 700 - 156);
    const auto textArea = label.getBorderSize().subtractedFrom (label.getLocalBounds());
    const auto font = label.getFont();

    for (const auto& line : lines)
        EXPECT_LE (font.getStringWidthFloat (line), static_cast<float> (textArea.getWidth())) << line;
    EXPECT_GE (static_cast<float> (textArea.getHeight()), 2.0f * font.getHeight());
}

TEST (DevicePanel, LayoutPlacesTheThreeSections)
{
    OwnSettings settings;
    EngineOnCar car (loudCar());
    DevicePanel panel (car.engine, *settings.levels);
    EXPECT_TRUE (panel.getMicCardArea().isEmpty());

    panel.setSize (1140, 800);
    // The chooser's viewport takes the top; JUCE sets the chooser's height to the rows it shows,
    // here fewer than fit, so it does not scroll and keeps the whole width.
    EXPECT_EQ (panel.deviceViewport.getBounds(), juce::Rectangle<int> (6, 6, 1128, 505));
    EXPECT_EQ (panel.deviceSelector->getBounds().withHeight (505), juce::Rectangle<int> (0, 0, 1128, 505));
    EXPECT_LE (panel.deviceSelector->getBottom(), 505);
    EXPECT_FALSE (panel.deviceViewport.getVerticalScrollBar().isVisible());
    EXPECT_EQ (panel.getMicCardArea(), juce::Rectangle<int> (6, 516, 1128, 78));
    EXPECT_EQ (panel.micLabel.getBounds(), juce::Rectangle<int> (16, 542, 120, 30));
    EXPECT_EQ (panel.micChannelBox.getBounds(), juce::Rectangle<int> (136, 543, 260, 28));
    EXPECT_EQ (panel.micHintLabel.getBounds(), juce::Rectangle<int> (16, 572, 1108, 18));
    EXPECT_EQ (panel.loopbackToggle.getBounds(), juce::Rectangle<int> (10, 633, 1120, 30));
    EXPECT_EQ (panel.loopbackDeviceBox.getBounds(), juce::Rectangle<int> (10, 667, 252, 30));
    EXPECT_EQ (panel.loopbackChannelBox.getBounds(), juce::Rectangle<int> (270, 667, 112, 30));
    EXPECT_EQ (panel.loopbackMonitorButton.getBounds(), juce::Rectangle<int> (390, 667, 122, 30));
    EXPECT_EQ (panel.loopbackHintLabel.getBounds(), juce::Rectangle<int> (10, 701, 1120, 46));
    EXPECT_EQ (panel.loopbackLevelLabel.getBounds(), juce::Rectangle<int> (10, 751, 1120, 20));
}

// The smallest window (1100 x 700) and a wide but short one (1440 x 700) give the screen the main
// component's content area: 120 px less wide, 156 px less high.
TEST (DevicePanel, AtTheSmallestWindowEveryControlShowsWholeAndTheChooserScrolls)
{
    OwnSettings settings;
    EngineOnCar car (loudCar(), harness::withSystemTypes);
    DevicePanel panel (car.engine, *settings.levels);

    struct Size { int window, windowHeight; };
    for (const auto window : { Size { 1100, 700 }, Size { 1440, 700 }, Size { 1440, 900 }, Size { 1920, 1080 } })
    {
        const int w = window.window - 120, h = window.windowHeight - 156;
        EXPECT_TRUE (devicelayout::isClean (panel, w, h)) << w << " x " << h;
    }

    // At the smallest the chooser is taller than its place: it scrolls to its last row.
    panel.setSize (980, 544);
    auto& viewport = panel.deviceViewport;
    ASSERT_GT (panel.deviceSelector->getHeight(), viewport.getMaximumVisibleHeight());
    viewport.setViewPosition (0, panel.deviceSelector->getHeight());
    EXPECT_EQ (viewport.getViewPositionY() + viewport.getMaximumVisibleHeight(), panel.deviceSelector->getHeight());

    // A device of eight outputs lists them all in the chooser, which grows and still only scrolls.
    auto eightOutputs = loudCar();
    eightOutputs.numOutputs = 8;
    EngineOnCar wideCar (eightOutputs);
    DevicePanel widePanel (wideCar.engine, *settings.levels);
    widePanel.setSize (980, 544);
    EXPECT_GT (widePanel.deviceSelector->getHeight(), panel.deviceSelector->getHeight());
    for (const auto window : { Size { 1100, 700 }, Size { 1440, 700 }, Size { 1440, 900 }, Size { 1920, 1080 } })
    {
        const int w = window.window - 120, h = window.windowHeight - 156;
        EXPECT_TRUE (devicelayout::isClean (widePanel, w, h)) << "eight outputs, " << w << " x " << h;
    }
}

//==================================================================================================
// A device that stops by itself (as a JACK device does when its server goes away): the screen and
// the status line say so, no level readout keeps a reading, and choosing the device again in the
// chooser opens it. The same over a real JACK server is in DeviceStopsJackTest.cpp.
TEST (DevicePanelDeviceStop, IsShownAndChoosingTheDeviceAgainOpensIt)
{
    OwnSettings settings;
    testsupport::EngineOnFailingDevice rig;
    DevicePanel panel (rig.engine, *settings.levels);
    StatusBar bar (rig.engine);
    panel.setSize (980, 544);

    // The chooser's one device box (this type chooses input and output together).
    juce::Array<juce::ComboBox*> boxes;
    findComboBoxes (*panel.deviceSelector, boxes);
    juce::ComboBox* deviceBox = nullptr;
    for (auto* box : boxes)
        if (itemTexts (*box).contains (testsupport::FailingAudioDevice::deviceName))
            deviceBox = box;
    ASSERT_NE (deviceBox, nullptr);
    EXPECT_EQ (deviceBox->getSelectedId(), 1);

    // The monitor on the engine's device reads its square wave, -20 dBFS.
    click (panel.loopbackToggle);
    click (panel.loopbackMonitorButton);
    ASSERT_TRUE (panel.isLoopbackRunning());
    ASSERT_TRUE (pumpUntil ([&] { return std::abs (panel.getLoopbackLevelDb() + 20.0f) < 0.05f; }));
    panel.timerCallback();
    EXPECT_EQ (panel.loopbackLevelLabel.getText(), u8 ("루프백: -20.0 dBFS"));

    rig.device()->failAsAServerThatWentAway();
    ASSERT_TRUE (pumpUntil ([&] { return rig.manager().getCurrentAudioDevice() == nullptr; }));
    testsupport::runPendingMessages();

    EXPECT_EQ (panel.micHintLabel.getText(), u8 ("장치가 멈췄습니다. 장치를 다시 연결한 뒤 위에서 장치를 다시 고르세요 (출력과 입력이 따로 있으면 둘 다)."));
    EXPECT_EQ (itemTexts (panel.micChannelBox), juce::StringArray (u8 ("(장치 멈춤)")));
    EXPECT_FALSE (panel.micChannelBox.isEnabled());
    EXPECT_EQ (panel.loopbackLevelLabel.getText(), u8 ("루프백: -- dBFS"));
    panel.timerCallback();
    EXPECT_EQ (panel.loopbackLevelLabel.getText(), u8 ("루프백: -- dBFS"));
    EXPECT_TRUE (panel.isLoopbackRunning());

    bar.timerCallback();
    EXPECT_TRUE (bar.deviceStopped);
    EXPECT_EQ (bar.deviceText, u8 ("장치가 멈췄습니다 -- 장치를 다시 연결하고 장치 화면에서 다시 고르세요"));

    // The chooser shows no device chosen, and no rows of a device (no rate of 0 Hz).
    EXPECT_EQ (deviceBox->getSelectedId(), -1);
    boxes.clear();
    findComboBoxes (*panel.deviceSelector, boxes);
    for (auto* box : boxes)
        EXPECT_FALSE (box->getText().endsWith (" Hz")) << box->getText();

    // Choosing it again opens it: every readout is back.
    choose (*deviceBox, 1);
    ASSERT_TRUE (pumpUntil ([&] { return rig.engine.isDeviceRunning(); }));
    testsupport::runPendingMessages();
    EXPECT_EQ (panel.micHintLabel.getText(), u8 ("장치 목록에서 활성화한 입력만 표시됩니다. 모든 측정 화면이 이 채널을 사용합니다."));
    EXPECT_EQ (itemTexts (panel.micChannelBox), juce::StringArray ("1: In 1", "2: In 2"));
    bar.timerCallback();
    EXPECT_FALSE (bar.deviceStopped);
    EXPECT_EQ (bar.deviceText, u8 ("48 kHz · 256 샘플   출력 Failing Device · 입력 Failing Device"));
    ASSERT_TRUE (pumpUntil ([&] { return std::abs (panel.getLoopbackLevelDb() + 20.0f) < 0.05f; }));
    panel.timerCallback();
    EXPECT_EQ (panel.loopbackLevelLabel.getText(), u8 ("루프백: -20.0 dBFS"));
    panel.stopLoopbackMonitor();
}
