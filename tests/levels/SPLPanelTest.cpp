// The SPL screen in process: its measurement on the simulated car (the run and the engine's switches,
// the guarded calibration, the score of the microphone view against the transfer view, the
// allocation-free callback), the widgets and their layout, and a picture after a run for review.

#include "core/MicCalibration.h"
#include "core/ReferenceLevels.h"
#include "levels/SPLPanel.h"
#include "shell/Motion.h"
#include "shell/ZELLookAndFeel.h"
#include "tests/support/CarHarness.h"
#include "tests/support/HeapWatch.h"
#include "tests/support/UiTestSupport.h"
#include "tests/support/ViewPictures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <iostream>

// The suite compiles several test files as one: this file's own names stay in a namespace of its own.
namespace spl_panel_test
{

namespace
{
    using testsupport::pumpUntil;
    using testsupport::u8;

    using testsupport::click;

    rig::CarConfig oneSpeakerCar (double gainDb = -3.0)
    {
        rig::CarConfig car;
        car.noiseDbfs = -100.0;
        rig::PathConfig p;
        p.output = 0;
        p.gainDb = gainDb;
        car.paths.push_back (p);
        return car;
    }

    // The measurement alone, ticked by the test rather than by a timer.
    struct MeasurementOnCar
    {
        explicit MeasurementOnCar (const rig::CarConfig& car, int options = harness::unpaced) : rig (car, options) {}

        // Audio, then one tick that takes the newest frame while the device runs on: the microphone
        // view reads the microphone's and the generator's spectra of one block in one read.
        SPLProcessing::TickResult runAndTick (double seconds)
        {
            EXPECT_TRUE (harness::runDeviceFor (rig.manager(), seconds));
            return measurement.tick();
        }

        testsupport::TempFolder temp;
        ReferenceLevels levels { temp.file ("ZEL Reference Levels.settings") };
        MicCalibration correction { levels };
        harness::EngineOnCar rig;
        SessionModel model;
        SPLProcessing measurement { rig.engine, model, correction };
    };
}

//==================================================================================================
// A run switches the graphic EQ and crossover stages off and plays at this screen's own level, whatever
// another screen wrote last; the stop puts both switches back as they were.
TEST (SPLProcessing, RunPlaysAtItsOwnLevelWithTheStagesOffAndRestoresThem)
{
    for (const bool eqWas : { false, true })
    {
        SCOPED_TRACE (eqWas);
        MeasurementOnCar m (oneSpeakerCar());
        auto& engine = m.rig.engine;
        EXPECT_FLOAT_EQ (engine.getGain(), 0.0625f);   // written at construction

        engine.setEQEnabled (eqWas);
        engine.setCrossoverEnabled (! eqWas);
        engine.setGain (0.9f);

        m.measurement.startRun();
        EXPECT_TRUE (engine.isOutputOn());
        EXPECT_EQ (engine.getGeneratorMode(), AudioEngine::pinkNoise);
        EXPECT_FLOAT_EQ (engine.getGain(), 0.0625f);
        EXPECT_FALSE (engine.isEQEnabled());
        EXPECT_FALSE (engine.isCrossoverEnabled());

        m.measurement.setOutputLevelPercent (50.0);
        EXPECT_FLOAT_EQ (engine.getGain(), 0.25f);

        m.measurement.stopRun();
        EXPECT_FALSE (engine.isOutputOn());
        EXPECT_EQ (engine.isEQEnabled(), eqWas);
        EXPECT_EQ (engine.isCrossoverEnabled(), ! eqWas);

        // A second stop changes nothing.
        engine.setEQEnabled (true);
        m.measurement.stopRun();
        EXPECT_TRUE (engine.isEQEnabled());
    }
}

// "보정" takes the calibrator's level less the reading only while running and with a reading of this
// run above -80 dBFS; otherwise it keeps the offset and says so.
TEST (SPLProcessing, CalibrationNeedsAReadingOfThisRun)
{
    MeasurementOnCar m (oneSpeakerCar());
    auto& s = m.measurement;
    s.applyMicCalibration (100.0f, true);

    // Before any run: -120 would have given 214 dB.
    EXPECT_FALSE (s.calibrate (94.0f));
    EXPECT_EQ (s.getMicOffsetDb(), 100.0f);
    EXPECT_EQ (s.calibrationText, u8 ("보정 오프셋: 100.0 dB  (기준 레벨)"));
    EXPECT_EQ (s.noticeText, SPLAnalysis::calibrationRefusedText (false));
    EXPECT_TRUE (s.noticeText.contains (u8 ("보정 오프셋은 그대로")));

    s.startRun();
    EXPECT_FALSE (s.calibrate (94.0f)) << "no reading of this run yet";
    EXPECT_EQ (s.getMicOffsetDb(), 100.0f);

    const auto changed = m.runAndTick (1.2);
    ASSERT_TRUE (changed.readout);
    std::cout << "[ figures  ] in process, one path at -3 dB: " << s.getLastDbfs() << " dBFS" << std::endl;
    EXPECT_NEAR (s.getLastDbfs(), -41.3f, 1.4f);   // a second of clock-seeded pink: 0.27 dB one sigma
    EXPECT_EQ (s.readoutText, SPLAnalysis::readoutText (s.getLastDbfs(), 100.0f));

    ASSERT_TRUE (s.calibrate (94.0f));
    EXPECT_FLOAT_EQ (s.getMicOffsetDb(), 94.0f - s.getLastDbfs());
    EXPECT_EQ (s.calibrationText, SPLAnalysis::ownCalibrationText (s.getMicOffsetDb()));
    EXPECT_TRUE (s.noticeText.isEmpty());
    const auto calibrated = s.getMicOffsetDb();

    // A new run starts without a reading: the last run's does not count.
    s.stopRun();
    EXPECT_FALSE (s.calibrate (94.0f));
    s.startRun();
    EXPECT_FALSE (s.calibrate (110.0f));
    EXPECT_EQ (s.getMicOffsetDb(), calibrated);
    s.stopRun();
}

// Uncalibrated, the readout gives the microphone's dBFS and says it is uncalibrated rather than
// printing dBFS as dBSPL; either calibration (its own "보정" or the reference level's) brings the SPL,
// and the reference level's taken back returns to the uncalibrated readout.
TEST (SPLProcessing, TheReadoutSaysWhenTheMicrophoneIsUncalibrated)
{
    MeasurementOnCar m (oneSpeakerCar());
    auto& s = m.measurement;

    s.startRun();
    ASSERT_TRUE (m.runAndTick (1.2).readout);
    EXPECT_EQ (s.readoutText, SPLAnalysis::uncalibratedReadoutText (s.getLastDbfs()));
    EXPECT_FALSE (s.readoutText.contains ("dBSPL"));

    ASSERT_TRUE (s.calibrate (94.0f));
    ASSERT_TRUE (m.runAndTick (0.2).readout);
    EXPECT_EQ (s.readoutText, SPLAnalysis::readoutText (s.getLastDbfs(), s.getMicOffsetDb()));

    s.applyMicCalibration (0.0f, true);   // a calibration whose offset happens to be 0 is still one
    ASSERT_TRUE (m.runAndTick (0.2).readout);
    EXPECT_EQ (s.readoutText, SPLAnalysis::readoutText (s.getLastDbfs(), 0.0f));

    s.applyMicCalibration (120.0f, false);
    ASSERT_TRUE (m.runAndTick (0.2).readout);
    EXPECT_EQ (s.readoutText, SPLAnalysis::uncalibratedReadoutText (s.getLastDbfs()));
    s.stopRun();
}

TEST (SPLProcessing, CalibrationRefusedOnSilence)
{
    auto car = oneSpeakerCar();
    car.paths.clear();                // nothing reaches the microphone but its own faint noise
    car.noiseDbfs = -95.0;
    MeasurementOnCar m (car);
    auto& s = m.measurement;
    m.model.setSplScore ({ true, 87.0f });   // a score shown before: the warning must take it from the session too

    s.startRun();
    ASSERT_TRUE (m.runAndTick (1.2).readout);
    EXPECT_LT (s.getLastDbfs(), -80.0f);
    EXPECT_FALSE (s.calibrate (94.0f));
    EXPECT_EQ (s.getMicOffsetDb(), 0.0f);
    EXPECT_EQ (s.noticeText, SPLAnalysis::calibrationRefusedText (true));
    EXPECT_EQ (s.calibrationText, u8 ("보정 안 됨"));

    // Below -50 dBFS the score gives way to the warning.
    ASSERT_TRUE (pumpUntil ([&] { return m.runAndTick (0.2).spectrum; }));
    EXPECT_FALSE (s.isScoreShown());
    EXPECT_EQ (s.getScore(), 0.0f);
    EXPECT_FALSE (m.model.getSplScore().valid);
    EXPECT_EQ (s.statusText, SPLAnalysis::lowSignalText (s.getLastDbfs()));
    s.stopRun();
}

// The target scored and drawn is the session's applied target, whoever applied it, from the next
// tick on; the setter applies it there. Each score shown is the session's.
TEST (SPLProcessing, ScoresAgainstTheSessionsAppliedTarget)
{
    MeasurementOnCar m (oneSpeakerCar());
    auto& s = m.measurement;
    s.startRun();

    for (int i = 0; i < 8; ++i)
        m.runAndTick (0.4);
    const auto builtIn = m.model.getSplScore();
    ASSERT_TRUE (builtIn.valid);
    EXPECT_EQ (s.statusText, SPLAnalysis::scoreText (builtIn.score));
    EXPECT_TRUE (s.overlayDb.empty()) << "nothing applied: the built-in target, not drawn";

    // 24 dB of tilt over the band: a flat car matches it far worse than the built-in shelf.
    const std::vector<float> freqs { 20.0f, 1000.0f, 20000.0f }, tilt { 12.0f, 0.0f, -12.0f };
    m.model.setAppliedTarget ({ freqs, tilt });
    ASSERT_TRUE (pumpUntil ([&] { return m.runAndTick (0.4).spectrum; })) << "hang guard: no fresh spectrum";
    const auto tilted = m.model.getSplScore();
    std::cout << "[ figures  ] flat car: built-in target " << builtIn.score << ", tilted target " << tilted.score << std::endl;
    ASSERT_TRUE (tilted.valid);
    EXPECT_LT (tilted.score, builtIn.score - 10.0f);
    EXPECT_EQ (s.statusText, SPLAnalysis::scoreText (tilted.score));
    EXPECT_EQ (s.overlayFreqs, freqs);
    EXPECT_EQ (s.overlayDb, SPLAnalysis::targetOverlay (freqs, tilt, -10.0f));

    s.setTargetCurve ({ 20.0f, 20000.0f }, { 0.0f, 0.0f });
    EXPECT_EQ (m.model.getAppliedTarget().freqs, (std::vector<float> { 20.0f, 20000.0f }));
    EXPECT_EQ (m.model.getAppliedTarget().db, (std::vector<float> { 0.0f, 0.0f }));
    s.stopRun();
}

//==================================================================================================
// Scored as heard, a flat car loses to the pink slope; less the generator's spectrum the microphone
// view scores the car as the transfer view does, and both as a flat curve scores. A switch of view
// starts the average again: a blend of the heard spectrum into the transfer tilts it.
TEST (SPLProcessing, MicrophoneViewScoresTheCarAsTheTransferViewDoes)
{
    MeasurementOnCar m (oneSpeakerCar());
    auto& s = m.measurement;
    s.startRun();

    for (int i = 0; i < 12; ++i)
        ASSERT_TRUE (m.runAndTick (0.4).spectrum);
    ASSERT_EQ (s.displayedDb.size(), static_cast<size_t> (AudioEngine::analyserSize / 2 + 1));
    ASSERT_EQ (s.displayedReferenceDb.size(), s.displayedDb.size());
    ASSERT_TRUE (s.isScoreShown());
    const auto microphoneView = s.getScore();
    const auto asHeard = SPLAnalysis::harmanScore (s.displayedDb, s.getSampleRate(), {}, {});

    const auto micLength = s.displayedDb.size();
    s.setTransferMode (true);
    EXPECT_EQ (m.rig.engine.getTransferAnalyserUsers(), 1);
    EXPECT_TRUE (s.displayedDb.empty()) << "a new view starts its average afresh";
    int fresh = 0;
    ASSERT_TRUE (pumpUntil ([&] {
        if (m.runAndTick (0.3).spectrum)
            ++fresh;
        return fresh >= 8;
    })) << "hang guard: too few transfer results";
    const auto transferView = s.getScore();
    // The car is flat: both views score what a flat curve scores against the target.
    const auto truth = SPLAnalysis::harmanScore (std::vector<float> (s.displayedDb.size(), -3.0f), s.getSampleRate(), {}, {});
    std::cout << "[ figures  ] flat car: microphone as heard " << asHeard << ", microphone view " << microphoneView
              << ", transfer view " << transferView << ", flat truth " << truth << " (" << micLength << " and "
              << s.displayedDb.size() << " bins)" << std::endl;

    // The microphone view averages the ratio of two noise spectra. One frame of it, read with the
    // device held, scores the flat car with a scatter of 0.20 (standard deviation over 300 frames);
    // the twelve frames above, 0.4 s apart and so sharing no sample, weighed 0.2 each as they came,
    // count as 8.5 independent ones (one over the sum of the squared weights), so a reading scatters
    // by 0.20 / sqrt (8.5) = 0.07. Measured over whole runs of this test: 0.067 in the release build
    // (236 runs, mean 79.650, none further than 0.22 from the truth) and 0.082 under ThreadSanitizer
    // (80 runs, mean 79.647, none further than 0.28). The bound is 6 of the larger sigma: chance
    // alone crosses it less than once in 10^8 runs.
    EXPECT_NEAR (microphoneView, truth, 0.5f);
    EXPECT_NEAR (transferView, truth, 1.0f) << "the transfer view must not carry the heard spectrum's average";
    EXPECT_TRUE (s.displayedReferenceDb.empty());

    s.setTransferMode (false);
    EXPECT_EQ (m.rig.engine.getTransferAnalyserUsers(), 0);
    s.stopRun();
    EXPECT_EQ (m.rig.engine.getTransferAnalyserUsers(), 0);
}

// The microphone view compares the heard spectrum with the played one of the same block. On a car
// that only turns the noise down by 3 dB, every reading's two averaged spectra differ by those 3 dB
// bin for bin from 100 Hz to 10 kHz, while the unpaced car runs on during each tick: read one after
// the other, the two could lie a hop or several apart, and pink noise differs from one hop to the
// next. The frames differ by the device's one block of latency only, which the averaged, smoothed
// bins do not show.
TEST (SPLProcessing, TheHeardAndPlayedSpectraOfEveryReadingAreOfOneBlock)
{
    MeasurementOnCar m (oneSpeakerCar (-3.0));
    auto& s = m.measurement;
    s.startRun();
    ASSERT_TRUE (harness::runDeviceFor (m.rig.manager(), 0.5));

    double worstMean = 0.0, worstSigma = 0.0;
    int readings = 0;

    for (int i = 0; i < 25; ++i)
    {
        ASSERT_TRUE (harness::runDeviceFor (m.rig.manager(), 0.05));

        // No lock: the device goes on while the screen reads.
        if (! s.tick().spectrum)
            continue;

        ASSERT_EQ (s.displayedReferenceDb.size(), s.displayedDb.size());
        const double binHz = s.getSampleRate() / AudioEngine::analyserSize;
        double sum = 0.0, sumOfSquares = 0.0;
        int bins = 0;

        for (size_t k = static_cast<size_t> (100.0 / binHz); k <= static_cast<size_t> (10000.0 / binHz); ++k)
        {
            const double d = static_cast<double> (s.displayedDb[k] - s.displayedReferenceDb[k]) + 3.0;
            sum += d;
            sumOfSquares += d * d;
            ++bins;
        }

        const double mean = sum / bins;
        const double sigma = std::sqrt (std::max (0.0, sumOfSquares / bins - mean * mean));
        worstMean = std::max (worstMean, std::abs (mean));
        worstSigma = std::max (worstSigma, sigma);
        ++readings;
    }

    std::cout << "[ figures  ] " << readings << " readings: heard less played less the car's -3 dB, worst |mean| "
              << worstMean << " dB, worst sigma " << worstSigma << " dB" << std::endl;
    EXPECT_GE (readings, 20);
    EXPECT_LT (worstMean, 0.05);
    EXPECT_LT (worstSigma, 0.1);
    s.stopRun();
}

// The callback records into the one-second meter: nothing on the device thread allocates while it
// runs beside the engine.
TEST (SPLProcessing, CallbackAllocatesNothing)
{
    MeasurementOnCar m (oneSpeakerCar(), harness::realTime);
    heapwatch::DeviceThreadWatch watch;
    harness::ScopedCallback watching (m.rig.manager(), watch);

    m.measurement.startRun();
    ASSERT_TRUE (watch.runFor (100));
    m.measurement.tick();
    ASSERT_TRUE (watch.runFor (100));
    m.measurement.stopRun();

    std::cout << "[ figures  ] " << watch.cyclesRun() << " device cycles watched" << std::endl;
    EXPECT_EQ (watch.allocationsCounted(), 0);
    EXPECT_NEAR (m.measurement.getLastDbfs(), -41.3f, 1.5f);
}

//==================================================================================================
TEST (SPLPanel, StartsWithItsControlsAndTheEngineAt25Percent)
{
    testsupport::TempFolder temp;
    ReferenceLevels levels { temp.file ("ZEL Reference Levels.settings") };
    MicCalibration correction { levels };
    AudioEngine engine;
    engine.setGain (1.0f);

    SessionModel model;
    SPLPanel panel (engine, model, correction);
    EXPECT_FLOAT_EQ (engine.getGain(), 0.0625f);
    EXPECT_EQ (panel.outputSlider.getValue(), 25.0);
    EXPECT_EQ (panel.outputLabel.getText(), "25%  -24.1 dB");
    EXPECT_EQ (panel.readoutLabel.getText(), u8 ("마이크: -- dBFS"));
    EXPECT_EQ (panel.calibrationLabel.getText(), u8 ("보정 안 됨"));
    EXPECT_EQ (panel.startButton.getButtonText(), u8 ("시작"));
    EXPECT_EQ (panel.smoothingBox.getSelectedId(), 2);
    EXPECT_FLOAT_EQ (panel.getSmoothingOctaves(), 1.0f / 6.0f);

    testsupport::runPendingMessages();
    EXPECT_EQ (panel.calibratorLabel.getText(), u8 ("기준 SPL: 94.0 dBSPL"));
    EXPECT_EQ (panel.targetLevelLabel.getText(), u8 ("목표 레벨: -10.0 dB"));
    EXPECT_TRUE (panel.targetLevelSlider.getTooltip().contains (u8 ("점수는 바뀌지 않습니다")));

    panel.smoothingBox.setSelectedId (5, juce::sendNotificationSync);
    EXPECT_EQ (panel.getSmoothingOctaves(), 0.0f);

    panel.calibratorSlider.setValue (104.5, juce::sendNotificationSync);
    EXPECT_EQ (panel.calibratorLabel.getText(), u8 ("기준 SPL: 104.5 dBSPL"));

    // "보정" while stopped is refused and says so; the offset stays.
    panel.setMicCalibration (120.0f, true);
    click (panel.calibrateButton);
    EXPECT_EQ (panel.getMicOffsetDb(), 120.0f);
    EXPECT_EQ (panel.statusLabel.getText(), SPLAnalysis::calibrationRefusedText (false));
    EXPECT_EQ (panel.calibrationLabel.getText(), u8 ("보정 오프셋: 120.0 dB  (기준 레벨)"));
    EXPECT_EQ (panel.calibrationLabel.findColour (juce::Label::textColourId), juce::Colour (0xff3ddc97));

    panel.setMicCalibration (120.0f, false);
    EXPECT_EQ (panel.getMicOffsetDb(), 0.0f);
    EXPECT_EQ (panel.calibrationLabel.getText(), u8 ("보정 안 됨"));

    click (panel.barsButton);
    EXPECT_TRUE (panel.chart.isBarMode());
    EXPECT_TRUE (panel.barsButton.getToggleState());
}

// The dial shows the session's score: the one it holds when the screen is made and every later one,
// and none while the session has none.
TEST (SPLPanel, TheDialShowsTheSessionsScore)
{
    testsupport::TempFolder temp;
    ReferenceLevels levels { temp.file ("ZEL Reference Levels.settings") };
    MicCalibration correction { levels };
    AudioEngine engine;
    SessionModel model;
    model.setSplScore ({ true, 73.0f });

    SPLPanel panel (engine, model, correction);
    EXPECT_TRUE (panel.gauge.hasGaugeValue());
    EXPECT_EQ (panel.gauge.getGaugeValue(), 73.0f);

    model.setSplScore ({});
    EXPECT_FALSE (panel.gauge.hasGaugeValue());
    model.setSplScore ({ true, 41.5f });
    EXPECT_TRUE (panel.gauge.hasGaugeValue());
    EXPECT_EQ (panel.gauge.getGaugeValue(), 41.5f);
}

TEST (SPLPanel, LayoutRowsChartAndDial)
{
    const auto l = SPLPanel::computeLayout (1440, 900);
    EXPECT_EQ (l.startButton, juce::Rectangle<int> (8, 8, 76, 34));
    EXPECT_EQ (l.outputSlider, juce::Rectangle<int> (88, 8, 86, 34));
    EXPECT_EQ (l.calibrationLabel, juce::Rectangle<int> (8 + 80 + 90 + 88 + 110 + 130 + 90, 8, 116, 34));
    EXPECT_EQ (l.readoutLabel, juce::Rectangle<int> (8, 46, 216, 26));
    EXPECT_EQ (l.transferButton, juce::Rectangle<int> (8 + 220 + 110 + 120 + 48 + 90 + 60, 46, 86, 26));
    EXPECT_EQ (l.statusLabel, juce::Rectangle<int> (746, 46, 1440 - 746 - 4, 26));
    // c = 888, r = 888 - 38 - 30 = 820, g = 4.
    // The dial in a column of its own at the right, beside the chart rather than over its top.
    EXPECT_EQ (l.chart, juce::Rectangle<int> (6, 78, 1428 - 260 - 10, 816));
    EXPECT_EQ (l.gauge, juce::Rectangle<int> (1434 - 260, 88, 260, 260));
    // The screen on the smallest window (1100 x 700) too: the dial beside the chart and inside the screen.
    const auto smallest = SPLPanel::computeLayout (980, 544);
    EXPECT_FALSE (smallest.gauge.intersects (smallest.chart)) << smallest.gauge.toString() << " over " << smallest.chart.toString();
    EXPECT_LE (smallest.gauge.getRight(), 980 - 6);
    EXPECT_LE (smallest.gauge.getBottom(), smallest.chart.getBottom());
    EXPECT_GE (smallest.chart.getWidth(), 700);

    // Too small for everything: slots shrink to what is free, nothing gets a negative size, the
    // dial keeps its least size.
    const auto tiny = SPLPanel::computeLayout (150, 40);
    for (const auto& r : { tiny.startButton, tiny.outputSlider, tiny.outputLabel, tiny.calibrationLabel, tiny.readoutLabel,
                           tiny.statusLabel, tiny.chart })
    {
        EXPECT_GE (r.getWidth(), 0);
        EXPECT_GE (r.getHeight(), 0);
    }
    EXPECT_EQ (tiny.startButton, juce::Rectangle<int> (8, 8, 76, 24));
    EXPECT_EQ (tiny.outputSlider, juce::Rectangle<int> (88, 8, 58, 24));
    EXPECT_EQ (tiny.outputLabel.getWidth(), 0);
    EXPECT_EQ (tiny.gauge.getWidth(), 170);
}

//==================================================================================================
// Leaving the screen stops the noise and gives the switches back; transfer mode follows the run.
TEST (SPLPanel, LeavingTheScreenStopsTheRun)
{
    testsupport::TempFolder temp;
    ReferenceLevels levels { temp.file ("ZEL Reference Levels.settings") };
    MicCalibration correction { levels };
    harness::EngineOnCar rig (oneSpeakerCar());
    auto& engine = rig.engine;
    engine.setEQEnabled (true);

    SessionModel model;
    SPLPanel panel (engine, model, correction);
    click (panel.transferButton);
    EXPECT_TRUE (panel.isTransferMode());
    EXPECT_EQ (engine.getTransferAnalyserUsers(), 0);   // idle: takes effect at the start

    click (panel.startButton);
    EXPECT_TRUE (panel.isRunning());
    EXPECT_TRUE (panel.startButton.getToggleState());
    EXPECT_EQ (engine.getTransferAnalyserUsers(), 1);
    EXPECT_FALSE (engine.isEQEnabled());

    panel.deactivate();
    EXPECT_FALSE (panel.isRunning());
    EXPECT_FALSE (panel.isTimerRunning());
    EXPECT_FALSE (engine.isOutputOn());
    EXPECT_TRUE (engine.isEQEnabled());
    EXPECT_EQ (engine.getTransferAnalyserUsers(), 0);
    EXPECT_EQ (panel.startButton.getButtonText(), u8 ("시작"));
    EXPECT_FALSE (panel.startButton.getToggleState());
}

// The screen after a run through the car with a target handed over, its overlay at the fitted level:
// the picture is kept for review, and its texts come out as real glyphs.
TEST (SPLPanelPicture, AfterARunThroughTheCar)
{
    Motion::animationsEnabled.store (false);
    testsupport::TempFolder temp;
    ReferenceLevels levels { temp.file ("ZEL Reference Levels.settings") };
    MicCalibration correction { levels };
    harness::EngineOnCar rig (oneSpeakerCar(), harness::realTime);

    SessionModel model;
    SPLPanel panel (rig.engine, model, correction);
    ZELLookAndFeel lookAndFeel;
    panel.setLookAndFeel (&lookAndFeel);
    panel.setSize (1440, 800);
    testsupport::runPendingMessages();

    std::vector<float> freqs, target;
    for (int i = 0; i <= 300; ++i)
    {
        freqs.push_back (20.0f * std::pow (1000.0f, static_cast<float> (i) / 300.0f));
        target.push_back (SPLAnalysis::defaultTargetDb (freqs.back()) + 6.0f / (1.0f + std::pow (freqs.back() / 100.0f, 2.0f)));
    }
    panel.setTargetCurve (freqs, target);
    panel.setMicCalibration (120.0f, true);

    click (panel.startButton);
    ASSERT_TRUE (harness::runDeviceFor (rig.manager(), 2.5));
    click (panel.fitButton);
    ASSERT_TRUE (harness::runDeviceFor (rig.manager(), 1.0));
    ASSERT_TRUE (pumpUntil ([&] { return panel.gauge.hasGaugeValue(); })) << "hang guard: no score";
    panel.stopTimer();

    std::cout << "[ figures  ] picture: " << panel.readoutLabel.getText() << ", " << panel.statusLabel.getText()
              << ", target level " << panel.targetLevelLabel.getText() << std::endl;

    // The session holds the target handed over and the score the dial and the status line show.
    EXPECT_EQ (model.getAppliedTarget().freqs, freqs);
    EXPECT_EQ (model.getAppliedTarget().db, target);
    ASSERT_TRUE (model.getSplScore().valid);
    EXPECT_EQ (panel.gauge.getGaugeValue(), model.getSplScore().score);
    EXPECT_EQ (panel.statusLabel.getText(), SPLAnalysis::scoreText (model.getSplScore().score));

    const auto r = viewpictures::render (panel, juce::Colour (SPLPanel::backgroundColour));
    EXPECT_TRUE (viewpictures::savePicture (r.image, "spl-after-a-run"));
    panel.deactivate();
    panel.setLookAndFeel (nullptr);

    auto area = [&] (const juce::Component& c) { return c.getBounds().toFloat(); };
    EXPECT_EQ (r.nonFiniteShapes, 0);
    EXPECT_TRUE (viewpictures::drewText (r, u8 ("중지"), area (panel.startButton)));
    EXPECT_TRUE (viewpictures::drewText (r, u8 ("보정"), area (panel.calibrateButton)));
    EXPECT_TRUE (viewpictures::drewText (r, u8 ("전달함수"), area (panel.transferButton)));
    EXPECT_TRUE (viewpictures::drewText (r, panel.readoutLabel.getText(), area (panel.readoutLabel)));
    EXPECT_TRUE (viewpictures::drewText (r, panel.statusLabel.getText(), area (panel.statusLabel)));
    EXPECT_TRUE (viewpictures::drewText (r, panel.targetLevelLabel.getText(), area (panel.targetLevelLabel)));
}

} // namespace spl_panel_test
