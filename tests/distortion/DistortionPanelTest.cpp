// The swept distortion screen: its controls and layout, the sweep through the polynomial car and a
// linear one, the output choice, a run without a device, the completion message of a destroyed
// screen, a stop during the sweep, and a callback that allocates nothing.

#include "tests/distortion/DistortionSteps.h"

#include "core/Utf8.h"
#include "tests/support/HeapWatch.h"

#include <gtest/gtest.h>

#include <iostream>
#include <memory>

using namespace distortiontest;
using testsupport::itemTexts;
using testsupport::u8;

TEST (DistortionPanel, StartsIdleWithItsControls)
{
    AudioEngine engine;
    SessionModel model;
    DistortionPanel panel (engine, model);

    const juce::Component* expectedOrder[] { panel.chart.get(), &panel.lengthBox, &panel.levelBox, &panel.outputBox,
                                             &panel.startButton, &panel.statusLabel, &panel.headlineLabel, &panel.tableLabel };
    ASSERT_EQ (panel.getNumChildComponents(), 8);
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ (panel.getChildComponent (i), expectedOrder[i]) << i;

    EXPECT_EQ (itemTexts (panel.lengthBox), juce::StringArray ("1s", "2s", "4s"));
    EXPECT_EQ (itemTexts (panel.levelBox), juce::StringArray ("-20 dBFS", "-12 dBFS", "-6 dBFS"));
    EXPECT_EQ (panel.outputBox.getNumItems(), 9);
    EXPECT_EQ (panel.outputBox.getItemText (2), u8 ("출력: 2"));
    EXPECT_EQ (panel.getChannelName(), u8 ("출력: 전체"));
    EXPECT_EQ (juce::StringArray::fromLines (panel.outputBox.getTooltip()).size(), 3);
    EXPECT_EQ (panel.statusLabel.getText(), sweptdistortion::levelHintText());
    EXPECT_EQ (panel.startButton.getButtonText(), u8 ("스윕 시작"));
    EXPECT_FALSE (panel.getResult().valid);
    EXPECT_FALSE (panel.isRunning());

    panel.outputBox.setSelectedId (4, juce::sendNotificationSync);
    EXPECT_EQ (panel.getChannelName(), u8 ("출력: 3"));
}

TEST (DistortionPanel, Layout)
{
    const auto l = DistortionPanel::computeLayout (1230, 700);
    EXPECT_EQ (l.startButton, juce::Rectangle<int> (8, 8, 106, 34));
    EXPECT_EQ (l.lengthBox, juce::Rectangle<int> (118, 8, 76, 34));
    EXPECT_EQ (l.levelBox, juce::Rectangle<int> (198, 8, 106, 34));
    EXPECT_EQ (l.outputBox, juce::Rectangle<int> (308, 8, 96, 34));
    EXPECT_EQ (l.headlineLabel, juce::Rectangle<int> (412, 8, 806, 34));
    EXPECT_EQ (l.chart, juce::Rectangle<int> (6, 48, 1218, 538));
    EXPECT_EQ (l.tableLabel, juce::Rectangle<int> (10, 590, 1210, 48));
    EXPECT_EQ (l.statusLabel, juce::Rectangle<int> (10, 638, 1210, 56));
}

TEST (DistortionPanel, SweepReadsThePolynomialCarAndNothingOnALinearOne)
{
    harness::EngineOnCar rig (car (polyCarJson));
    SessionModel model;
    DistortionPanel panel (rig.engine, model);
    panel.setSize (1230, 700);

    ASSERT_TRUE (sweepOnce (panel, 3, 2));
    EXPECT_EQ (panel.getSweep().sweep.size(), 96000u);
    EXPECT_EQ (panel.getTargetSamples(), 120000);
    expectPolynomialSweep (panel);
    EXPECT_TRUE (panel.chart->getResult().valid);
    EXPECT_EQ (panel.chart->getResult().freqs, panel.getResult().freqs);

    // The model holds what the screen reports, under the output it was taken on.
    const auto& held = model.getDistortion();
    EXPECT_TRUE (held.result.valid);
    EXPECT_EQ (held.result.worstThdPct, panel.getResult().worstThdPct);
    EXPECT_EQ (held.result.worstThdHz, panel.getResult().worstThdHz);
    EXPECT_EQ (held.result.thdPct, panel.chart->getResult().thdPct);
    EXPECT_EQ (held.channelName, u8 ("출력: 전체"));
    EXPECT_EQ (held.channelName, panel.getChannelName());

    // A second screen on the same model draws the held result at once and follows the next one.
    DistortionPanel other (rig.engine, model);
    EXPECT_EQ (other.chart->getResult().thdPct, panel.getResult().thdPct);
    EXPECT_EQ (other.headlineLabel.getText(), panel.headlineLabel.getText());

    ASSERT_TRUE (rig.changeCar (car (linearCarJson)));
    ASSERT_TRUE (sweepOnce (panel, 3, 2));
    expectNoDistortion (panel);
    EXPECT_EQ (panel.getFloor().freqs.size(), 89u);
    EXPECT_TRUE (model.getDistortion().result.valid);
    EXPECT_EQ (model.getDistortion().result.worstThdPct, 0.0f);
    EXPECT_EQ (other.chart->getResult().thdPct, panel.getResult().thdPct);
    EXPECT_EQ (other.headlineLabel.getText(), panel.headlineLabel.getText());
}

// Output 3 alone plays the sweep on the third output only: a car whose speaker hangs on output 3
// is measured through it, and through output 2 nothing arrives.
TEST (DistortionPanel, TheOutputChoicePlaysOnOneOutputOrAll)
{
    auto config = car (polyCarJson);
    config.noiseDbfs = -300.0;   // exact silence where no path plays
    config.numOutputs = 4;
    config.paths[0].output = 2;
    harness::EngineOnCar rig (config);
    SessionModel model;
    DistortionPanel panel (rig.engine, model);

    ASSERT_TRUE (sweepOnce (panel, 3, 1, 4));   // "출력: 3"
    EXPECT_TRUE (panel.getResult().valid);
    EXPECT_EQ (model.getDistortion().channelName, u8 ("출력: 3"));

    // The held result follows the selection, as a snapshot of the screen would take it.
    const auto worst = model.getDistortion().result.worstThdPct;
    panel.outputBox.setSelectedId (2, juce::sendNotificationSync);
    EXPECT_EQ (model.getDistortion().channelName, u8 ("출력: 1"));
    EXPECT_EQ (model.getDistortion().channelName, panel.getChannelName());
    EXPECT_TRUE (model.getDistortion().result.valid);
    EXPECT_EQ (model.getDistortion().result.worstThdPct, worst);

    ASSERT_TRUE (sweepOnce (panel, 3, 1, 1));   // "출력: 전체"
    EXPECT_TRUE (panel.getResult().valid);
    EXPECT_EQ (model.getDistortion().channelName, u8 ("출력: 전체"));

    ASSERT_TRUE (sweepOnce (panel, 3, 1, 3));   // "출력: 2": the microphone hears only the noise
    EXPECT_FALSE (panel.getResult().valid);
    EXPECT_TRUE (panel.headlineLabel.getText().isEmpty());
    EXPECT_TRUE (panel.statusLabel.getText() == sweptdistortion::invalidResultText()
                 || panel.statusLabel.getText() == sweptdistortion::deconvolutionFailedText())
        << panel.statusLabel.getText();
}

// With no device the capture never completes: the run ends after the sweep plus two seconds, says
// so and stores nothing.
TEST (DistortionPanel, ARunWithoutAudioEndsAndStoresNothing)
{
    harness::EngineOnCar rig (car (polyCarJson));
    rig.manager().closeAudioDevice();
    SessionModel model;
    DistortionPanel panel (rig.engine, model);

    panel.lengthBox.setSelectedId (1, juce::sendNotificationSync);
    const auto started = juce::Time::getMillisecondCounterHiRes();
    panel.startButton.triggerClick();
    testsupport::runPendingMessages();
    ASSERT_TRUE (panel.isRunning());

    ASSERT_TRUE (testsupport::pumpUntil ([&] { return ! panel.isRunning(); }));
    EXPECT_GE (juce::Time::getMillisecondCounterHiRes() - started, 3000.0);
    EXPECT_EQ (panel.statusLabel.getText(), sweptdistortion::noCaptureText());
    EXPECT_FALSE (panel.getResult().valid);
    EXPECT_TRUE (panel.getResult().freqs.empty());
    EXPECT_EQ (panel.startButton.getButtonText(), u8 ("스윕 시작"));
    EXPECT_FALSE (panel.startButton.getToggleState());
}

// A device that delivers late (a loaded machine) keeps the run going past the deadline as long as
// its blocks keep coming; once they stop, the run ends.
TEST (DistortionPanel, ALateButLiveDeviceIsNotCutOff)
{
    harness::EngineOnCar rig (car (polyCarJson));
    rig.manager().closeAudioDevice();
    SessionModel model;
    DistortionPanel panel (rig.engine, model);
    panel.lengthBox.setSelectedId (1, juce::sendNotificationSync);
    panel.startSweep();

    std::vector<float> in (64, 0.0f), out (64);
    const float* inputs[] { in.data() };
    float* outputs[] { out.data() };

    // Past the sweep plus two seconds, a block every 100 ms.
    const auto deadline = juce::Time::getMillisecondCounterHiRes() + 1000.0 * sweptdistortion::captureTimeoutSeconds (1000) + 500.0;
    while (juce::Time::getMillisecondCounterHiRes() < deadline)
    {
        panel.audioDeviceIOCallbackWithContext (inputs, 1, outputs, 1, 64, {});
        testsupport::pump (100);
        ASSERT_TRUE (panel.isRunning());
    }

    ASSERT_TRUE (testsupport::pumpUntil ([&] { return ! panel.isRunning(); }));
    EXPECT_EQ (panel.statusLabel.getText(), sweptdistortion::noCaptureText());
}

// The callback driven by hand: once the capture is complete it plays silence, and the message it
// posted does nothing when the screen is gone before it arrives.
TEST (DistortionPanel, TheCompletionMessageOutlivesNoScreen)
{
    harness::EngineOnCar rig (car (polyCarJson));
    rig.manager().closeAudioDevice();

    SessionModel model;
    for (const bool destroyFirst : { false, true })
    {
        auto panel = std::make_unique<DistortionPanel> (rig.engine, model);
        panel->lengthBox.setSelectedId (1, juce::sendNotificationSync);
        panel->startSweep();

        // The microphone hears the sweep itself: a perfect path.
        const auto& sweep = panel->getSweep().sweep;
        std::vector<float> in (64), out1 (64), out2 (64);
        const float* inputs[] { in.data() };
        float* outputs[] { out1.data(), out2.data() };
        for (int at = 0; at < panel->getTargetSamples(); at += 64)
        {
            for (int i = 0; i < 64; ++i)
                in[static_cast<size_t> (i)] = at + i < static_cast<int> (sweep.size()) ? 0.5f * sweep[static_cast<size_t> (at + i)] : 0.0f;
            panel->audioDeviceIOCallbackWithContext (inputs, 1, outputs, 2, 64, {});
        }

        // Complete: silence from here on, until the message thread takes the callback off.
        std::fill (out1.begin(), out1.end(), 1.0f);
        panel->audioDeviceIOCallbackWithContext (inputs, 1, outputs, 2, 64, {});
        EXPECT_EQ (*std::max_element (out1.begin(), out1.end()), 0.0f);
        EXPECT_TRUE (panel->isRunning());

        if (destroyFirst)
        {
            panel.reset();
            testsupport::runPendingMessages();   // nothing runs on the destroyed screen
            EXPECT_FALSE (model.getDistortion().result.valid);   // the start cleared it and nothing analysed since
        }
        else
        {
            testsupport::runPendingMessages();
            EXPECT_FALSE (panel->isRunning());
            EXPECT_EQ (panel->analysesDone(), 1);
            EXPECT_TRUE (panel->getResult().valid);
            EXPECT_EQ (panel->getResult().worstThdPct, 0.0f);   // the perfect path rates nothing
        }
    }
}

TEST (DistortionPanel, StoppingDuringTheSweepLeavesNoResult)
{
    harness::EngineOnCar rig (car (polyCarJson), harness::realTime);
    SessionModel model;
    DistortionPanel panel (rig.engine, model);
    panel.lengthBox.setSelectedId (3, juce::sendNotificationSync);
    panel.startButton.triggerClick();
    testsupport::runPendingMessages();
    ASSERT_TRUE (testsupport::pumpUntil ([&] { return panel.statusLabel.getText().endsWith ("%"); }));

    panel.startButton.triggerClick();
    testsupport::runPendingMessages();
    EXPECT_FALSE (panel.isRunning());
    EXPECT_TRUE (panel.statusLabel.getText().startsWith (u8 ("측정 중... "))) << panel.statusLabel.getText();
    EXPECT_TRUE (panel.headlineLabel.getText().isEmpty());
    EXPECT_TRUE (panel.tableLabel.getText().isEmpty());
    EXPECT_FALSE (panel.chart->getResult().valid);
    EXPECT_FALSE (panel.getResult().valid);
}

TEST (DistortionPanel, CallbackAllocatesNothingAt64SampleBlocks)
{
    harness::EngineOnCar rig (car (polyCarJson));
    ASSERT_TRUE (harness::useBlockSize (rig.manager(), 64));

    SessionModel model;
    DistortionPanel panel (rig.engine, model);
    heapwatch::DeviceThreadWatch watch;
    harness::ScopedCallback watching (rig.manager(), watch);

    ASSERT_TRUE (sweepOnce (panel, 3, 1));
    EXPECT_TRUE (panel.getResult().valid);
    EXPECT_GE (panel.getCaptureCapacity(), static_cast<size_t> (panel.getTargetSamples() + 4096));
    std::cout << "[ figures  ] " << watch.cyclesRun() << " device cycles of 64 samples watched" << std::endl;
    EXPECT_EQ (watch.allocationsCounted(), 0);
}
