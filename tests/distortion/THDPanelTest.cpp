// The tone distortion screen: its controls, its layout, its readings of the polynomial car against
// the closed form, the texts of a silent microphone, the mode switch while running, a device that
// never waits for the ring, and a callback that allocates nothing.

#include "tests/distortion/DistortionSteps.h"

#include "core/LevelText.h"
#include "core/Utf8.h"
#include "tests/support/HeapWatch.h"

#include <gtest/gtest.h>

#include <atomic>
#include <iostream>
#include <mutex>
#include <thread>
#include <vector>

// The suite compiles several test files as one: this file's own names stay in a namespace of its own.
namespace thd_panel_test
{

using namespace distortiontest;
using testsupport::itemTexts;
using testsupport::u8;

namespace
{
    // The model holds the reading the screen shows: its figure, its mode and its tone.
    void expectModelHoldsTheReading (const SessionModel& model, const THDPanel& panel, bool imd, float hz)
    {
        const auto& held = model.getToneDistortion();
        EXPECT_TRUE (held.valid);
        EXPECT_EQ (held.imd, imd);
        EXPECT_EQ (held.percent, panel.display->getValue());
        EXPECT_EQ (held.frequencyHz, hz);
    }
}

TEST (THDPanel, StartsIdleWithItsControls)
{
    AudioEngine engine;
    SessionModel model;
    THDPanel panel (engine, model);

    const juce::Component* expectedOrder[] { panel.display.get(), &panel.modeBox, &panel.f1Slider, &panel.f1Label,
                                             &panel.f2Slider, &panel.f2Label, &panel.levelBox, &panel.startButton,
                                             &panel.resultLabel, &panel.noticeLabel };
    ASSERT_EQ (panel.getNumChildComponents(), 10);
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ (panel.getChildComponent (i), expectedOrder[i]) << i;

    EXPECT_EQ (itemTexts (panel.modeBox), juce::StringArray (u8 ("THD (단일 주파수)"), u8 ("IMD-SMPTE (2 주파수)")));
    EXPECT_EQ (itemTexts (panel.levelBox), juce::StringArray ("-6 dBFS", "-12 dBFS", "-18 dBFS", "-24 dBFS"));
    EXPECT_EQ (panel.modeBox.getSelectedId(), 1);
    EXPECT_EQ (panel.levelBox.getSelectedId(), 2);
    EXPECT_EQ (panel.getAmplitude(), 0.25f);
    EXPECT_EQ (panel.startButton.getButtonText(), u8 ("시작"));
    EXPECT_FALSE (panel.isRunning());
    EXPECT_FALSE (panel.isTimerRunning());

    // 1000 Hz at the middle of the f1 slider's travel.
    EXPECT_EQ (panel.f1Slider.getValue(), 1000.0);
    EXPECT_NEAR (panel.f1Slider.valueToProportionOfLength (1000.0), 0.5, 1e-9);
    EXPECT_EQ (panel.f1Label.getText(), "1 kHz");
    EXPECT_EQ (panel.f2Label.getText(), "60 Hz");

    panel.f1Slider.setValue (2400.7, juce::sendNotificationSync);
    EXPECT_EQ (panel.f1Label.getText(), "2.4 kHz");   // as every frequency reads
    panel.f1Slider.setValue (99.6, juce::sendNotificationSync);
    EXPECT_EQ (panel.f1Label.getText(), "100 Hz");   // the slider's interval of 1 rounds first
    panel.levelBox.setSelectedId (4, juce::sendNotificationSync);
    EXPECT_EQ (panel.getAmplitude(), 0.063f);

    // Leaving the screen while idle changes nothing.
    panel.deactivate();
    EXPECT_EQ (panel.startButton.getButtonText(), u8 ("시작"));
    EXPECT_TRUE (panel.display->getBars().empty());
}

TEST (THDPanel, Layout)
{
    const auto l = THDPanel::computeLayout (1000, 600);
    EXPECT_EQ (l.display, juce::Rectangle<int> (6, 6, 988, 516));
    EXPECT_EQ (l.startButton, juce::Rectangle<int> (8, 524, 76, 30));
    EXPECT_EQ (l.modeBox, juce::Rectangle<int> (88, 524, 176, 30));
    EXPECT_EQ (l.levelBox, juce::Rectangle<int> (268, 524, 96, 30));
    EXPECT_EQ (l.f1Slider, juce::Rectangle<int> (8, 558, 156, 30));
    EXPECT_EQ (l.f1Label, juce::Rectangle<int> (168, 558, 66, 30));
    EXPECT_EQ (l.f2Slider, juce::Rectangle<int> (238, 558, 116, 30));
    EXPECT_EQ (l.f2Label, juce::Rectangle<int> (358, 558, 66, 30));
    EXPECT_EQ (l.resultLabel, juce::Rectangle<int> (428, 558, 564, 30));
}

// The polynomial car at 1 kHz reads the closed form: THD at -6 and -12 dBFS, IMD 1000/60 Hz at -12.
TEST (THDPanel, ReadsThePolynomialCarAtItsClosedForm)
{
    harness::EngineOnCar rig (car (polyCarJson));
    SessionModel model;
    THDPanel panel (rig.engine, model);

    ASSERT_TRUE (readTone (panel, rig.manager(), 1, 0));
    const auto t6 = thdTruth (0.5);
    const auto& bars = panel.display->getBars();
    ASSERT_EQ (bars.size(), 9u);
    EXPECT_NEAR (panel.display->getValue(), t6.thd, 0.01);
    EXPECT_NEAR (bars[0].percent, t6.h2, 0.01);
    EXPECT_NEAR (bars[1].percent, t6.h3, 0.01);
    EXPECT_NEAR (t6.thd, 1.252, 0.0005);
    EXPECT_EQ (panel.resultLabel.getText(), "THD = 1.25%  |  -38.1 dB");
    std::cout << "[ figures  ] THD -6 dBFS: " << panel.display->getValue() << " % (H2 " << bars[0].percent << ", H3 "
              << bars[1].percent << "), closed form " << t6.thd << std::endl;
    expectModelHoldsTheReading (model, panel, false, 1000.0f);

    ASSERT_TRUE (readTone (panel, rig.manager(), 2, 0));
    EXPECT_NEAR (panel.display->getValue(), thdTruth (0.25).thd, 0.01);
    EXPECT_NEAR (panel.display->getValue(), 0.625, 0.01);
    std::cout << "[ figures  ] THD -12 dBFS: " << panel.display->getValue() << " %, closed form " << thdTruth (0.25).thd << std::endl;
    expectModelHoldsTheReading (model, panel, false, 1000.0f);

    ASSERT_TRUE (readTone (panel, rig.manager(), 2, 1));
    const auto imd = imdTruth (0.25);
    ASSERT_EQ (panel.display->getBars().size(), 4u);
    EXPECT_NEAR (panel.display->getValue(), imd.imd, 0.01);
    EXPECT_NEAR (panel.display->getBars()[0].percent, imd.im1, 0.01);
    EXPECT_NEAR (panel.display->getBars()[1].percent, imd.im2, 0.01);
    EXPECT_NEAR (imd.imd, 1.415, 0.001);
    EXPECT_EQ (panel.display->getModeLabel(), "IMD");
    // The closed form, 1.415 %, sits on the rounding edge of the hundredths: the line reads the
    // measured value as every distortion text does.
    EXPECT_TRUE (panel.resultLabel.getText().startsWith ("IMD(SMPTE) = " + LevelText::percent (static_cast<double> (panel.display->getValue())) + "  |  "))
        << panel.resultLabel.getText();
    EXPECT_TRUE (panel.resultLabel.getText().startsWith ("IMD(SMPTE) = 1.4")) << panel.resultLabel.getText();
    std::cout << "[ figures  ] IMD -12 dBFS: " << panel.display->getValue() << " % (IM1 " << panel.display->getBars()[0].percent
              << ", IM2 " << panel.display->getBars()[1].percent << "), closed form " << imd.imd << std::endl;
    expectModelHoldsTheReading (model, panel, true, 60.0f);

    panel.startButton.triggerClick();
    testsupport::runPendingMessages();
    EXPECT_FALSE (panel.isRunning());
    EXPECT_EQ (panel.display->getBars().size(), 4u);   // stopping keeps what was shown
}

TEST (THDPanel, ModeSwitchWhileRunningClearsTheBarsAtOnce)
{
    harness::EngineOnCar rig (car (polyCarJson));
    SessionModel model;
    THDPanel panel (rig.engine, model);
    ASSERT_TRUE (readTone (panel, rig.manager(), 2, 0));
    ASSERT_FALSE (panel.display->getBars().empty());

    panel.modeBox.setSelectedId (2, juce::sendNotificationSync);
    EXPECT_TRUE (panel.isRunning());
    EXPECT_TRUE (panel.display->getBars().empty());
    EXPECT_EQ (panel.display->hintText(), u8 ("시작을 누르면 측정합니다: 상호변조 성분"));

    ASSERT_TRUE (readTone (panel, rig.manager(), 2, 1));
    EXPECT_EQ (panel.display->getPrefix(), "IM");

    panel.modeBox.setSelectedId (1, juce::sendNotificationSync);
    EXPECT_EQ (panel.display->hintText(), u8 ("시작을 누르면 측정합니다: 고조파"));
}

// Nothing at the microphone must not read as a perfectly clean speaker.
TEST (THDPanel, ASilentMicrophoneSaysSo)
{
    rig::CarConfig silent;   // no path, no noise: exact zeros at the microphone
    harness::EngineOnCar rig (silent);
    // An earlier real reading in the model: neither 0 % below must replace it.
    Session::ToneDistortion earlier;
    earlier.valid = true;
    earlier.percent = 1.25f;
    earlier.frequencyHz = 1000.0f;
    const auto keptEarlier = [&earlier] (const SessionModel& m)
    {
        const auto& held = m.getToneDistortion();
        return held.valid && ! held.imd && held.percent == earlier.percent && held.frequencyHz == earlier.frequencyHz;
    };

    SessionModel model;
    model.setToneDistortion (earlier);
    THDPanel panel (rig.engine, model);

    for (const int mode : { 0, 1 })
    {
        ASSERT_TRUE (readTone (panel, rig.manager(), 1, mode));
        EXPECT_TRUE (panel.display->getBars().empty());
        EXPECT_EQ (panel.resultLabel.getText(), ToneDistortion::noSignalText());
        EXPECT_TRUE (keptEarlier (model)) << mode;
    }

    // A tone above a quarter of the rate stands but has no harmonic to measure.
    rig::CarConfig straight;
    straight.paths.push_back ({});
    harness::EngineOnCar rig2 (straight);
    SessionModel highModel;
    highModel.setToneDistortion (earlier);
    THDPanel high (rig2.engine, highModel);
    high.f1Slider.setValue (13000.0, juce::sendNotificationSync);
    ASSERT_TRUE (readTone (high, rig2.manager(), 2, 0));
    EXPECT_EQ (high.resultLabel.getText(), ToneDistortion::noHarmonicText (ToneDistortion::Mode::thd));
    EXPECT_TRUE (keptEarlier (highModel));
}

TEST (THDPanel, CallbackAllocatesNothingAt64SampleBlocks)
{
    harness::EngineOnCar rig (car (polyCarJson));
    ASSERT_TRUE (harness::useBlockSize (rig.manager(), 64));

    SessionModel model;
    THDPanel panel (rig.engine, model);
    heapwatch::DeviceThreadWatch watch;
    harness::ScopedCallback watching (rig.manager(), watch);

    for (const int mode : { 0, 1 })
    {
        ASSERT_TRUE (readTone (panel, rig.manager(), 1, mode));
        ASSERT_TRUE (watch.runFor (200));
    }

    std::cout << "[ figures  ] " << watch.cyclesRun() << " device cycles of 64 samples watched" << std::endl;
    EXPECT_EQ (watch.allocationsCounted(), 0);
}

// The ring's lock held for a second of audio: were the callback to wait for it, the device would
// stop there and the hang guard would end the run. Once it is let go the screen reads the car again.
TEST (THDPanel, TheDeviceNeverWaitsForTheRingsLock)
{
    harness::EngineOnCar rig (car (polyCarJson));
    SessionModel model;
    THDPanel panel (rig.engine, model);
    ASSERT_TRUE (readTone (panel, rig.manager(), 1, 0));
    panel.stopTimer();   // its tick would take the lock on this thread

    {
        const std::lock_guard<std::mutex> held (panel.mutexOfTheRing());
        ASSERT_TRUE (harness::runDeviceFor (rig.manager(), 1.0));
    }

    ASSERT_TRUE (readTone (panel, rig.manager(), 1, 0));
    EXPECT_NEAR (panel.display->getValue(), thdTruth (0.5).thd, 0.01);
}

// Driven by hand in blocks of 0.1 s: a block dropped while the timer held the ring starts the fill
// again, so no half second read afterwards spans the gap.
TEST (THDPanel, NoReadingSpansADroppedBlock)
{
    harness::EngineOnCar rig (car (polyCarJson));
    SessionModel model;
    THDPanel panel (rig.engine, model);
    panel.audioDeviceAboutToStart (rig.device());   // sizes the ring for the car's 48 kHz
    rig.manager().closeAudioDevice();

    std::vector<float> in (4800, 0.0f), out (4800);
    const float* inputs[] { in.data() };
    float* outputs[] { out.data() };
    const auto feed = [&] (int blocks)
    {
        for (int b = 0; b < blocks; ++b)
            panel.audioDeviceIOCallbackWithContext (inputs, 1, outputs, 1, 4800, {});
    };

    feed (6);
    panel.analyse();
    ASSERT_EQ (panel.analysesDone(), 1);

    {
        // Held by another thread, as the timer holds it: no thread may try a lock it holds itself.
        // It lets go by itself after the hang guard, should the callback wait for it.
        std::atomic<bool> held { false }, letGo { false };
        std::thread timer ([&]
        {
            const std::lock_guard<std::mutex> lock (panel.mutexOfTheRing());
            held.store (true);
            const auto guardEnds = juce::Time::getMillisecondCounterHiRes() + testsupport::hangGuardMs;
            while (! letGo.load() && juce::Time::getMillisecondCounterHiRes() < guardEnds)
                std::this_thread::yield();
        });
        const bool holding = testsupport::waitFor ([&] { return held.load(); });
        if (holding)
            feed (1);   // dropped
        letGo.store (true);
        timer.join();
        ASSERT_TRUE (holding) << "hang guard";
    }

    feed (4);
    panel.analyse();
    EXPECT_EQ (panel.analysesDone(), 1) << "0.4 s since the gap read as a half second";

    feed (1);
    panel.analyse();
    EXPECT_EQ (panel.analysesDone(), 2);
}

} // namespace thd_panel_test
