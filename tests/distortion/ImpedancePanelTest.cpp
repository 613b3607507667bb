// The impedance screen: its controls and layout, measurements of a resistor and a woofer through the
// simulated car in process, one input, no device or a silent one, leaving the screen idle or
// measuring, the device's rate read at the start, a take that stops at its target, is recorded whole
// while the message thread stays away, and allocates nothing.

#include "tests/distortion/ImpedanceSteps.h"

#include "core/Utf8.h"
#include "tests/support/FailingAudioDevice.h"
#include "tests/support/HeapWatch.h"

#include <gtest/gtest.h>

#include <iostream>

// The suite compiles several test files as one: this file's own names stay in a namespace of its own.
namespace impedance_panel_test
{

using namespace impedancetest;
using testsupport::u8;

TEST (ImpedancePanel, StartsIdleWithItsControls)
{
    AudioEngine engine;
    SessionModel model;
    ImpedancePanel panel (engine, model);

    const juce::Component* expectedOrder[] { panel.display.get(), &panel.refSlider, &panel.refLabel, &panel.measureButton,
                                             &panel.stopButton, &panel.statusLabel, &panel.resultLabel };
    ASSERT_EQ (panel.getNumChildComponents(), 7);
    for (int i = 0; i < 7; ++i)
        EXPECT_EQ (panel.getChildComponent (i), expectedOrder[i]) << i;

    EXPECT_EQ (panel.measureButton.getButtonText(), u8 ("측정"));
    EXPECT_TRUE (panel.measureButton.isEnabled());
    EXPECT_FALSE (panel.stopButton.isEnabled());
    EXPECT_EQ (panel.refLabel.getText(), u8 ("기준 저항: 10.0 Ω"));
    EXPECT_TRUE (panel.statusLabel.getText().isEmpty());
    EXPECT_TRUE (panel.resultLabel.getText().isEmpty());
    EXPECT_DOUBLE_EQ (panel.refSlider.getMinimum(), 1.0);
    EXPECT_DOUBLE_EQ (panel.refSlider.getMaximum(), 100.0);
    EXPECT_DOUBLE_EQ (panel.refSlider.getInterval(), 0.1);
    EXPECT_EQ (panel.refSlider.getTextBoxPosition(), juce::Slider::NoTextBox);
    EXPECT_FALSE (panel.isTimerRunning());
    EXPECT_DOUBLE_EQ (panel.getSampleRate(), 48000.0);

    panel.refSlider.setValue (4.7, juce::sendNotificationSync);
    EXPECT_EQ (panel.refLabel.getText(), u8 ("기준 저항: 4.7 Ω"));
    EXPECT_FLOAT_EQ (panel.getRefOhms(), 4.7f);

    // Leaving a screen that never measured changes nothing.
    panel.deactivate();
    EXPECT_TRUE (panel.statusLabel.getText().isEmpty());
    EXPECT_TRUE (panel.resultLabel.getText().isEmpty());
}

TEST (ImpedancePanel, Layout)
{
    const auto l = ImpedancePanel::computeLayout (1230, 700);
    EXPECT_EQ (l.display, juce::Rectangle<int> (6, 6, 1218, 612));
    EXPECT_EQ (l.measureButton, juce::Rectangle<int> (8, 620, 86, 30));
    EXPECT_EQ (l.stopButton, juce::Rectangle<int> (98, 620, 68, 30));
    EXPECT_EQ (l.refSlider, juce::Rectangle<int> (170, 620, 126, 30));
    EXPECT_EQ (l.refLabel, juce::Rectangle<int> (300, 620, 136, 30));
    EXPECT_EQ (l.statusLabel, juce::Rectangle<int> (440, 620, 782, 30));
    EXPECT_EQ (l.resultLabel, juce::Rectangle<int> (8, 654, 1214, 38));
}

TEST (ImpedancePanel, ReadsTheResistorAndTheWooferOfTheCar)
{
    harness::EngineOnCar rig (car (resistorCarJson));
    SessionModel model;
    ImpedancePanel panel (rig.engine, model);
    panel.setSize (1230, 700);

    ASSERT_TRUE (measureOnce (panel));
    EXPECT_EQ (panel.getSweep().size(), 96000u);
    EXPECT_EQ (panel.getPlan().targetSamples, 110400);
    EXPECT_EQ (panel.getPlan().fftSize, 262144);
    EXPECT_EQ (panel.display->getFreqs().size(), 109117u);
    expectResistor (panel, "in process");
    expectModelHoldsTheSweep (model, panel);
    EXPECT_LT (model.getImpedance().fsHz, 0.0f);   // a resistor has no resonance
    EXPECT_NEAR (model.getImpedance().fromHz, 20.0f, 0.5f);
    EXPECT_NEAR (model.getImpedance().toHz, 20000.0f, 0.5f);

    ASSERT_TRUE (rig.changeCar (car (wooferCarJson)));
    ASSERT_TRUE (measureOnce (panel));
    expectWoofer (panel, "in process");
    expectModelHoldsTheSweep (model, panel);
    EXPECT_NEAR (model.getImpedance().fsHz, 45.0f, 0.5f);

    // Leaving the idle screen afterwards does not analyse the old capture again with another R_ref.
    const auto shown = panel.resultLabel.getText();
    panel.refSlider.setValue (20.0, juce::sendNotificationSync);
    panel.deactivate();
    EXPECT_EQ (panel.analysesDone(), 2);
    EXPECT_EQ (panel.resultLabel.getText(), shown);
}

// Leaving the screen during a run finishes it: what has arrived is analysed.
TEST (ImpedancePanel, LeavingDuringARunFinishesIt)
{
    harness::EngineOnCar rig (car (resistorCarJson), harness::realTime);
    SessionModel model;
    ImpedancePanel panel (rig.engine, model);
    panel.measureButton.triggerClick();
    testsupport::runPendingMessages();
    ASSERT_TRUE (panel.isRunning());
    ASSERT_TRUE (testsupport::pumpUntil ([&] { return panel.getCaptureLength() >= 24000; }));

    panel.deactivate();
    EXPECT_FALSE (panel.isRunning());
    EXPECT_TRUE (panel.measureButton.isEnabled());
    EXPECT_FALSE (panel.stopButton.isEnabled());
    EXPECT_EQ (panel.analysesDone(), 1);
    EXPECT_EQ (panel.statusLabel.getText(), Impedance::doneText());
    EXPECT_FALSE (panel.display->getOhms().empty());
}

// One input: the reference is missing. The display keeps what it showed.
TEST (ImpedancePanel, OneInputCannotGiveTheImpedance)
{
    harness::EngineOnCar rig (car (resistorCarJson));
    SessionModel model;
    ImpedancePanel panel (rig.engine, model);
    ASSERT_TRUE (measureOnce (panel));
    const auto before = panel.display->getOhms();
    const auto held = model.getImpedance();

    auto setup = rig.manager().getAudioDeviceSetup();
    setup.useDefaultInputChannels = false;
    setup.inputChannels.clear();
    setup.inputChannels.setBit (0);
    ASSERT_EQ (rig.manager().setAudioDeviceSetup (setup, true), "");

    ASSERT_TRUE (measureOnce (panel, false));
    EXPECT_EQ (panel.statusLabel.getText(), Impedance::needTwoInputsText());
    EXPECT_EQ (panel.resultLabel.getText(), Impedance::noReferenceText());
    EXPECT_EQ (panel.display->getOhms(), before);
    EXPECT_TRUE (model.getImpedance().valid);   // nor does the model lose the last sweep
    EXPECT_EQ (model.getImpedance().reOhms, held.reOhms);
}

// With no device the measurement is refused in the recorder's words. On a device silent from the
// start the run ends once the recorder gives the take up, with the no-input message, and "측정" is
// enabled again.
TEST (ImpedancePanel, ARunWithoutAudioEndsWithTheNoInputMessage)
{
    {
        harness::EngineOnCar rig (car (resistorCarJson));
        rig.manager().closeAudioDevice();
        SessionModel model;
        ImpedancePanel panel (rig.engine, model);
        panel.measureButton.triggerClick();
        testsupport::runPendingMessages();
        EXPECT_FALSE (panel.isRunning());
        EXPECT_EQ (panel.statusLabel.getText(), u8 ("오디오 장치가 열려 있지 않습니다 — 장치 화면에서 오디오 장치를 고르세요."));
        EXPECT_TRUE (panel.measureButton.isEnabled());
        EXPECT_FALSE (panel.stopButton.isEnabled());
        EXPECT_EQ (panel.analysesDone(), 0);
    }

    testsupport::EngineOnFailingDevice rig;
    auto& device = testsupport::deref (rig.device());
    device.fallSilent();
    ASSERT_TRUE (testsupport::waitFor ([&] { return device.isSilent(); })) << "hang guard";
    SessionModel model;
    ImpedancePanel panel (rig.engine, model);

    const auto started = juce::Time::getMillisecondCounterHiRes();
    panel.measureButton.triggerClick();
    testsupport::runPendingMessages();
    ASSERT_TRUE (panel.isRunning());
    ASSERT_TRUE (testsupport::pumpUntil ([&] { return ! panel.isRunning(); }));
    EXPECT_GE (juce::Time::getMillisecondCounterHiRes() - started, StimulusRecorder::silenceLimitMs);
    EXPECT_EQ (panel.statusLabel.getText(), Impedance::noInputText());
    EXPECT_TRUE (panel.resultLabel.getText().isEmpty());
    EXPECT_EQ (panel.analysesDone(), 0);
    EXPECT_TRUE (panel.measureButton.isEnabled());
}

// The sweep is made at the rate the device runs at, before this screen's callback has ever been on
// it; the callback stops recording at the target, so the captures keep what the start reserved.
TEST (ImpedancePanel, SweepAtTheDevicesRateAndACallbackThatAllocatesNothing)
{
    harness::EngineOnCar rig (car (resistorCarJson));
    auto setup = rig.manager().getAudioDeviceSetup();
    setup.sampleRate = 44100.0;
    setup.bufferSize = 64;
    ASSERT_EQ (rig.manager().setAudioDeviceSetup (setup, true), "");

    SessionModel model;
    ImpedancePanel panel (rig.engine, model);
    heapwatch::DeviceThreadWatch watch;
    harness::ScopedCallback watching (rig.manager(), watch);

    ASSERT_TRUE (measureOnce (panel));
    EXPECT_EQ (panel.getSweep().size(), 88200u);
    EXPECT_DOUBLE_EQ (panel.getSampleRate(), 44100.0);
    EXPECT_EQ (panel.getCaptureLength(), 101430u);
    EXPECT_EQ (panel.resultLabel.getText(), juce::String::fromUTF8 ("Fs: 측정 범위 안에 공진 없음  |  최소 임피던스 8.0 Ω"));
    std::cout << "[ figures  ] " << watch.cyclesRun() << " device cycles of 64 samples watched" << std::endl;
    EXPECT_EQ (watch.allocationsCounted(), 0);
}

// Blocks of 1024 samples do not divide the target: the take records exactly the target of both
// inputs and analyses it once.
TEST (ImpedancePanel, TheTakeStopsAtTheTarget)
{
    harness::EngineOnCar rig (car (resistorCarJson));
    ASSERT_TRUE (harness::useBlockSize (rig.manager(), 1024));
    SessionModel model;
    ImpedancePanel panel (rig.engine, model);

    ASSERT_TRUE (measureOnce (panel));
    EXPECT_EQ (panel.getCaptureLength(), 110400u);
    EXPECT_EQ (panel.analysesDone(), 1);
    expectResistor (panel, "blocks of 1024");
}

// The message thread stays away from the loop for the whole take, ticking as fast as it can: the
// device records the sweep whole meanwhile, and the resistor reads what it always reads.
TEST (ImpedancePanel, TheDeviceNeverWaitsForTheMessageThread)
{
    harness::EngineOnCar rig (car (resistorCarJson));
    SessionModel model;
    ImpedancePanel panel (rig.engine, model);
    heapwatch::DeviceThreadWatch watch;
    harness::ScopedCallback watching (rig.manager(), watch);

    const auto cyclesBefore = watch.cyclesRun();
    panel.startMeasurement();
    ASSERT_TRUE (panel.isRunning());
    const auto target = static_cast<size_t> (panel.getPlan().targetSamples);

    // The tick finishes the run once the take is whole, so it is the one that stops this loop.
    ASSERT_TRUE (testsupport::waitFor ([&]
    {
        panel.timerCallback();
        return ! panel.isRunning();
    }, testsupport::hangGuardMs, 0)) << "hang guard";
    EXPECT_GE (watch.cyclesRun() - cyclesBefore, static_cast<int> (target / 256));
    EXPECT_EQ (panel.getCaptureLength(), target);
    EXPECT_EQ (panel.analysesDone(), 1);
    expectResistor (panel, "message thread away");
    EXPECT_EQ (watch.allocationsCounted(), 0);
}

} // namespace impedance_panel_test
