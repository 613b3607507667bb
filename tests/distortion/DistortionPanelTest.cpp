// The swept distortion screen: its controls and layout, the sweep through the polynomial car and a
// linear one, the output choice, a run without a device or on one that falls silent, the completion
// of a destroyed screen, a stop during the sweep, a take the device records whole while the message
// thread stays away, and a callback that allocates nothing.

#include "tests/distortion/DistortionSteps.h"

#include "core/Utf8.h"
#include "shell/Palette.h"
#include "tests/support/FailingAudioDevice.h"
#include "tests/support/HeapWatch.h"

#include <gtest/gtest.h>

#include <iostream>
#include <memory>

// The suite compiles several test files as one: this file's own names stay in a namespace of its own.
namespace distortion_panel_test
{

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
    EXPECT_EQ (panel.statusLabel.getText(), SweptDistortion::levelHintText());
    EXPECT_EQ (panel.startButton.getButtonText(), u8 ("스윕 시작"));
    // The empty chart names the button as it is labelled.
    EXPECT_TRUE (DistortionChart::hintText().startsWith ("'" + panel.startButton.getButtonText() + "'")) << DistortionChart::hintText();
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
    EXPECT_EQ (l.outputBox, juce::Rectangle<int> (308, 8, 106, 34));
    EXPECT_EQ (l.headlineLabel, juce::Rectangle<int> (422, 8, 796, 34));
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
    EXPECT_TRUE (panel.statusLabel.getText() == SweptDistortion::invalidResultText()
                 || panel.statusLabel.getText() == SweptDistortion::deconvolutionFailedText())
        << panel.statusLabel.getText();
}

// With no device the sweep is refused in the recorder's words and nothing changes; on a device that
// falls silent the run ends once the recorder gives the take up, says so and stores nothing.
TEST (DistortionPanel, ARunWithoutAudioEndsAndStoresNothing)
{
    {
        harness::EngineOnCar rig (car (polyCarJson));
        rig.manager().closeAudioDevice();
        SessionModel model;
        DistortionPanel panel (rig.engine, model);

        panel.startButton.triggerClick();
        testsupport::runPendingMessages();
        EXPECT_FALSE (panel.isRunning());
        // Beside the button, where the result would stand.
        EXPECT_EQ (panel.headlineLabel.getText(), u8 ("오디오 장치가 열려 있지 않습니다 — 장치 화면에서 오디오 장치를 고르세요."));
        EXPECT_EQ (panel.headlineLabel.findColour (juce::Label::textColourId), Palette::warning);
        EXPECT_EQ (panel.startButton.getButtonText(), u8 ("스윕 시작"));
        EXPECT_FALSE (panel.startButton.getToggleState());
        EXPECT_FALSE (panel.isTimerRunning());
    }

    testsupport::EngineOnFailingDevice rig;
    auto& device = testsupport::deref (rig.device());
    device.fallSilent();
    ASSERT_TRUE (testsupport::waitFor ([&] { return device.isSilent(); })) << "hang guard";
    SessionModel model;
    DistortionPanel panel (rig.engine, model);

    panel.lengthBox.setSelectedId (1, juce::sendNotificationSync);
    const auto started = juce::Time::getMillisecondCounterHiRes();
    panel.startButton.triggerClick();
    testsupport::runPendingMessages();
    ASSERT_TRUE (panel.isRunning());

    ASSERT_TRUE (testsupport::pumpUntil ([&] { return ! panel.isRunning(); }));
    EXPECT_GE (juce::Time::getMillisecondCounterHiRes() - started, 3000.0);
    EXPECT_EQ (panel.headlineLabel.getText(), SweptDistortion::noCaptureText());   // beside the button, not in the small print
    EXPECT_EQ (panel.headlineLabel.findColour (juce::Label::textColourId), Palette::warning);
    EXPECT_FALSE (panel.getResult().valid);
    EXPECT_TRUE (panel.getResult().freqs.empty());
    EXPECT_EQ (panel.startButton.getButtonText(), u8 ("스윕 시작"));
    EXPECT_FALSE (panel.startButton.getToggleState());
}

// A device that delivers late (a loaded machine) keeps the run going past the sweep plus two seconds
// as long as its blocks keep coming; once they stop, the run ends.
TEST (DistortionPanel, ALateButLiveDeviceIsNotCutOff)
{
    testsupport::EngineOnFailingDevice rig;
    auto& device = testsupport::deref (rig.device());
    device.setBlockInterval (100);   // a block every 100 ms: the 1 s sweep would take half a minute
    SessionModel model;
    DistortionPanel panel (rig.engine, model);
    panel.lengthBox.setSelectedId (1, juce::sendNotificationSync);
    panel.startSweep();

    const auto deadline = juce::Time::getMillisecondCounterHiRes() + 1000.0 * SweptDistortion::captureTimeoutSeconds (1000) + 500.0;
    while (juce::Time::getMillisecondCounterHiRes() < deadline)
    {
        testsupport::pump (100);
        ASSERT_TRUE (panel.isRunning());
    }

    device.fallSilent();
    ASSERT_TRUE (testsupport::pumpUntil ([&] { return ! panel.isRunning(); }));
    EXPECT_EQ (panel.headlineLabel.getText(), SweptDistortion::noCaptureText());
}

// A take recorded whole, then the screen destroyed before the recorder has told it, or told in
// time: a destroyed screen analyses nothing, a live one analyses once.
TEST (DistortionPanel, TheCompletionMessageOutlivesNoScreen)
{
    harness::EngineOnCar rig (car (linearCarJson));

    SessionModel model;
    for (const bool destroyFirst : { false, true })
    {
        auto panel = std::make_unique<DistortionPanel> (rig.engine, model);
        panel->lengthBox.setSelectedId (1, juce::sendNotificationSync);
        panel->startSweep();
        ASSERT_TRUE (panel->isRunning());

        // The whole take, without returning to the message loop that would tell the screen.
        ASSERT_TRUE (testsupport::waitFor ([&]
        {
            panel->timerCallback();
            return panel->statusLabel.getText() == SweptDistortion::progressText (100);
        })) << "hang guard";
        EXPECT_TRUE (panel->isRunning());

        if (destroyFirst)
        {
            panel.reset();
            testsupport::pump (100);   // the recorder's notice would have come by now
            EXPECT_FALSE (model.getDistortion().result.valid);   // the start cleared it and nothing analysed since
        }
        else
        {
            ASSERT_TRUE (testsupport::pumpUntil ([&] { return ! panel->isRunning(); }));
            EXPECT_EQ (panel->analysesDone(), 1);
            EXPECT_TRUE (panel->getResult().valid);
            EXPECT_EQ (panel->getResult().worstThdPct, 0.0f);   // the linear path rates nothing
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
    std::cout << "[ figures  ] " << watch.cyclesRun() << " device cycles of 64 samples watched" << std::endl;
    EXPECT_EQ (watch.allocationsCounted(), 0);
}

// The message thread stays away from the loop for the whole take, reading the progress as fast as
// it can: the device records the sweep whole meanwhile, and it reads what a sweep always reads.
TEST (DistortionPanel, TheDeviceNeverWaitsForTheMessageThread)
{
    harness::EngineOnCar rig (car (polyCarJson));
    SessionModel model;
    DistortionPanel panel (rig.engine, model);
    heapwatch::DeviceThreadWatch watch;
    harness::ScopedCallback watching (rig.manager(), watch);

    panel.levelBox.setSelectedId (3, juce::sendNotificationSync);
    panel.lengthBox.setSelectedId (2, juce::sendNotificationSync);
    const auto cyclesBefore = watch.cyclesRun();
    panel.startSweep();
    ASSERT_TRUE (panel.isRunning());

    ASSERT_TRUE (testsupport::waitFor ([&]
    {
        panel.timerCallback();
        return panel.statusLabel.getText() == SweptDistortion::progressText (100);
    }, testsupport::hangGuardMs, 0)) << "hang guard";
    EXPECT_GE (watch.cyclesRun() - cyclesBefore, panel.getTargetSamples() / 256);

    ASSERT_TRUE (testsupport::pumpUntil ([&] { return ! panel.isRunning(); }));
    EXPECT_EQ (panel.analysesDone(), 1);
    expectPolynomialSweep (panel);
    EXPECT_EQ (watch.allocationsCounted(), 0);
}

// Cars of known truth through the screen, read point by point against their closed forms: a linear
// car with a short cabin tail and pink noise (truth 0 %), a dry car whose y = x + 0.02 x^2 reads
// 0.25 % at -12 dBFS, and the polynomial car at -6 dBFS (1.25 %). Wherever a point is rated it
// reads its truth within 10 % (or, for a truth of 0, at most the printed floor); where it is not,
// the table shows "-" and the worst point is never there.
TEST (DistortionPanel, RatedPointsReadTheClosedFormsOfKnownCars)
{
    struct Case
    {
        const char* name;
        const char* json;
        int levelItem;
        double truthPct;
    };
    const Case cases[] {
        { "linear, tail and -70 dBFS pink noise", R"({
            "paths": [ { "output": 1, "delaySamples": 120, "gainDb": -3, "t60": 0.1, "tailLevelDb": -36, "tailSeed": 1 },
                       { "output": 2, "delaySamples": 76.8, "gainDb": -2, "t60": 0.1, "tailLevelDb": -36, "tailSeed": 2 } ],
            "noise": { "levelDbfs": -70, "type": "pink", "seed": 1 } })", 2, 0.0 },
        { "dry, x + 0.02 x^2 at -12 dBFS", R"({
            "paths": [ { "output": 1, "delaySamples": 37, "gainDb": -3, "poly": [0.02] } ],
            "noise": { "levelDbfs": -110, "type": "white", "seed": 4 } })", 2, 100.0 * 0.02 * 0.25 / 2.0 },
        { "x + 0.05 x^2 + 0.02 x^3 at -6 dBFS", polyCarJson, 3,
          100.0 * std::hypot (0.05 * 0.5 / 2.0, 0.02 * 0.25 / 4.0) },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        harness::EngineOnCar rig (car (c.json));
        SessionModel model;
        DistortionPanel panel (rig.engine, model);
        panel.setSize (1230, 700);
        ASSERT_TRUE (sweepOnce (panel, c.levelItem, 2));

        const auto& r = panel.getResult();
        ASSERT_TRUE (r.valid);
        const auto& floor = panel.getFloor();
        double worstError = 0.0;
        int rated = 0;
        std::cout << "[ table    ] " << c.name << ": truth " << c.truthPct << " %, printed floor " << r.noiseFloorPct << " %\n"
                  << "[ table    ]      Hz   reading  sweep's   noise   stated   error %\n";
        for (size_t i = 0; i < r.freqs.size(); ++i)
        {
            const float stated = SweptDistortion::ratedThdAt (r, floor, i);
            if (i % 6 == 0 || (i > 8 && i < 30))
                std::cout << "[ table    ] " << juce::String (r.freqs[i], 1).paddedLeft (' ', 8) << juce::String (r.thdPct[i], 3).paddedLeft (' ', 10)
                          << juce::String (floor.thdAt (r.freqs[i]), 3).paddedLeft (' ', 9)
                          << juce::String (r.noiseThdPct[i], 3).paddedLeft (' ', 8)
                          << (std::isnan (stated) ? juce::String ("-") : juce::String (stated, 3)).paddedLeft (' ', 9);
            if (std::isnan (stated))
            {
                if (i % 6 == 0 || (i > 8 && i < 30))
                    std::cout << "\n";
                continue;
            }
            ++rated;
            const double error = c.truthPct > 0.0 ? 100.0 * std::abs (static_cast<double> (stated) / c.truthPct - 1.0) : static_cast<double> (stated);
            if (i % 6 == 0 || (i > 8 && i < 30))
                std::cout << juce::String (error, 1).paddedLeft (' ', 10) << "\n";
            if (c.truthPct > 0.0 && stated > 0.0f)
            {
                worstError = std::max (worstError, error);
                EXPECT_LT (error, 10.0) << r.freqs[i] << " Hz";
            }
            else if (c.truthPct <= 0.0)
            {
                EXPECT_EQ (stated, 0.0f) << r.freqs[i] << " Hz reads " << r.thdPct[i];
            }
        }
        // For comparison, the rule the screen had: every reading 6 dB above the larger of the
        // perfect path's reading and the take's one noise figure, stated as read.
        double errorBefore = 0.0, worstBefore = 0.0;
        for (size_t i = 0; i < r.freqs.size(); ++i)
            if (r.freqs[i] >= r.displayFromHz && r.thdPct[i] >= 2.0f * std::max (floor.thdAt (r.freqs[i]), r.noiseFloorPct))
            {
                const auto v = static_cast<double> (r.thdPct[i]);
                worstBefore = std::max (worstBefore, v);
                errorBefore = std::max (errorBefore, c.truthPct > 0.0 ? 100.0 * std::abs (v / c.truthPct - 1.0) : v);
            }
        std::cout << "[ table    ] the former rule: worst " << worstBefore << " %, worst error " << errorBefore
                  << (c.truthPct > 0.0 ? " %" : " % (a reading where 0 is true)") << "\n";
        std::cout << "[ table    ] rated points " << rated << ", worst error " << worstError << " %; worst "
                  << r.worstThdPct << " % at " << r.worstThdHz << " Hz; headline " << panel.headlineLabel.getText() << "\n"
                  << panel.tableLabel.getText() << std::endl;

        if (c.truthPct <= 0.0)
        {
            expectNoDistortion (panel);
        }
        else
        {
            EXPECT_GE (rated, 55);   // at least every point from 150 Hz to 4 kHz
            EXPECT_NEAR (r.worstThdPct, c.truthPct, 0.1 * c.truthPct);
        }

        // The headline, the table and the stored result say the same rated values: a worst point
        // is rated, and no table cell shows a number where its point is unrated.
        if (r.worstThdPct > 0.0f)
        {
            const auto at = static_cast<size_t> (std::find (r.freqs.begin(), r.freqs.end(), r.worstThdHz) - r.freqs.begin());
            EXPECT_EQ (SweptDistortion::ratedThdAt (r, floor, at), r.worstThdPct);
        }
    }
}

} // namespace distortion_panel_test
