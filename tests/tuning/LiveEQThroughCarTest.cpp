// The live EQ on the simulated car, in process: the automatic EQ takes a resonance out of a door
// speaker with either view, a hidden screen leaves the gains alone while another screen plays, the
// score judges the car and not the noise's slope, and a file plays looped or fails by name. The
// screen's timer is stopped: each test ticks it after every 33 ms of audio, so "seconds of signal"
// count audio, however fast the machine runs it.

#include "core/FilterSections.h"
#include "core/ReferenceLevels.h"
#include "setup/ReferenceLevelPanel.h"
#include "tests/rig/RigTestHelpers.h"
#include "tests/support/CarHarness.h"
#include "tests/support/UiTestSupport.h"
#include "tests/support/ViewPictures.h"
#include "tuning/LiveEQPanel.h"
#include "tuning/TargetCurves.h"
#include "tuning/TargetPanel.h"

#include <gtest/gtest.h>
#include <juce_dsp/juce_dsp.h>

#include <cmath>
#include <cstdio>
#include <functional>
#include <vector>

// The suite compiles several test files as one: this file's own names stay in a namespace of its own.
namespace live_eq_through_car_test
{

namespace
{
    constexpr double fs = 48000.0;
    constexpr long long samplesPerTick = 1584;   // 33 ms
    constexpr int firstCheckedBand = 5;          // 63 Hz
    constexpr int lastCheckedBand = 26;          // 8 kHz

    // The engine's own peaking design run over an impulse: the resonance the car gets.
    std::vector<float> peakingImpulse (float hz, float gainDb, float q)
    {
        Biquad section;
        designPeaking (section, hz, gainDb, q, fs);
        std::vector<float> ir (8192);
        for (size_t n = 0; n < ir.size(); ++n)
            ir[n] = section.process (n == 0 ? 1.0f : 0.0f);
        return ir;
    }

    // A linear-phase FIR whose magnitude follows shapeDb (dB at a frequency): the car tuned to a shape.
    // 1024 taps (its delay 10.7 ms), so that the microphone's frame holds nearly the noise the
    // reference's frame holds, as with a speaker a few metres away.
    std::vector<float> shapedImpulse (const std::function<float (float)>& shapeDb)
    {
        constexpr int order = 10;
        constexpr int n = 1 << order;
        juce::dsp::FFT fft (order);
        std::vector<float> data (2 * n, 0.0f);

        // Real, even spectrum: a zero-phase response, then centred and windowed.
        for (int k = 0; k <= n / 2; ++k)
        {
            const auto hz = static_cast<float> (k * fs / n);
            const auto magnitude = std::pow (10.0f, shapeDb (std::max (hz, 1.0f)) / 20.0f);
            data[static_cast<size_t> (2 * k)] = magnitude;
            if (k > 0 && k < n / 2)
                data[static_cast<size_t> (2 * (n - k))] = magnitude;
        }

        fft.performRealOnlyInverseTransform (data.data());
        std::vector<float> ir (n);
        for (int i = 0; i < n; ++i)
        {
            const auto source = (i + n / 2) % n;
            const auto hann = 0.5 - 0.5 * std::cos (2.0 * juce::MathConstants<double>::pi * i / n);
            ir[static_cast<size_t> (i)] = static_cast<float> (static_cast<double> (data[static_cast<size_t> (source)]) * hann);
        }
        return ir;
    }

    rig::CarConfig doorCar (const juce::File& fir)
    {
        rig::CarConfig car;
        car.noiseDbfs = -80.0;
        auto door = rigtest::speaker (0, 96.0, -3.0);
        door.firFile = fir;
        car.paths.push_back (door);
        return car;
    }

    // The program's two screens as the main component joins them: "평탄" applied on the target
    // screen reaches the live EQ.
    void applyFlatTarget (AudioEngine& engine, LiveEQPanel& liveEq)
    {
        TargetPanel target (engine, liveEq.model);
        target.onTargetChanged = [&liveEq] (const std::vector<float>& f, const std::vector<float>& db) { liveEq.setTargetCurve (f, db); };
        target.presetBox.setSelectedId (TargetCurves::flat, juce::sendNotificationSync);
        target.applyButton.triggerClick();
        testsupport::runPendingMessages();
    }

    bool settled (const LiveEqProcessing::Gains& errors)
    {
        for (int i = firstCheckedBand; i <= lastCheckedBand; ++i)
            if (std::abs (errors[static_cast<size_t> (i)]) > 1.0f)
                return false;
        return true;
    }

    juce::String describe (const LiveEqProcessing::Gains& values)
    {
        juce::String s;
        for (int i = firstCheckedBand; i <= lastCheckedBand; ++i)
            s << isoThirdOctaveCentres()[static_cast<size_t> (i)] << " Hz " << juce::String (values[static_cast<size_t> (i)], 2) << "; ";
        return s;
    }

    struct Bench
    {
        explicit Bench (const rig::CarConfig& car, int options = harness::unpaced) : rig (car, options)
        {
            panel.stopTimer();
            panel.setSize (1400, 800);
            panel.setVisible (true);
            testsupport::runPendingMessages();   // the volume slider's start-up gain
        }

        // Seconds of audio, the screen ticked after every 33 ms of it while the device runs on: the
        // tick reads the generator's and the microphone's spectra of one block in one read.
        ::testing::AssertionResult play (double seconds, const std::function<bool()>& stopWhen = {})
        {
            const auto ticks = static_cast<long long> (std::ceil (seconds * fs / samplesPerTick));
            for (long long t = 0; t < ticks; ++t)
            {
                if (auto r = harness::runDevice (rig.manager(), samplesPerTick); ! r)
                    return r;
                panel.timerCallback();
                ++ticksRun;
                if (stopWhen && stopWhen())
                    break;
            }
            return ::testing::AssertionSuccess();
        }

        double secondsPlayed() const { return static_cast<double> (ticksRun * samplesPerTick) / fs; }

        // Runs the automatic EQ until two fresh sets of band errors in a row lie within +-1 dB from
        // 63 Hz to 8 kHz, for at most 60 s of signal. Returns the seconds it took, or -1.
        double settle()
        {
            int lastRound = panel.errorRounds;
            int goodInARow = 0;
            double settledAt = -1.0;

            const auto start = secondsPlayed();
            EXPECT_TRUE (play (60.0, [&]
            {
                if (panel.errorRounds == lastRound)
                    return false;
                lastRound = panel.errorRounds;
                goodInARow = settled (panel.lastErrors) ? goodInARow + 1 : 0;
                if (goodInARow == 2)
                    settledAt = secondsPlayed() - start;
                return goodInARow == 2;
            }));
            return settledAt;
        }

        testsupport::TempFolder temp;
        ReferenceLevels levels { temp.file ("ZEL Reference Levels.settings") };
        MicCalibration correction { levels };
        harness::EngineOnCar rig;
        SessionModel model;
        LiveEQPanel panel { rig.engine, model, correction };
        long long ticksRun = 0;
    };

    using testsupport::u8;

    void savePicture (LiveEQPanel& panel, const char* name)
    {
        viewpictures::saveScreenPicture (panel, name);
    }
}

//==================================================================================================
// A +6 dB, Q 2 resonance at 250 Hz. The microphone view steps once per 30 ticks on the averaged
// difference of microphone and reference.
TEST (LiveEqThroughCar, AutomaticEqTakesOutAResonanceWithTheMicrophoneView)
{
    testsupport::TempFolder files;
    const auto bump = files.file ("bump.wav");
    rigtest::writeWav (bump, peakingImpulse (250.0f, 6.0f, 2.0f), fs);
    Bench bench (doorCar (bump));
    auto& panel = bench.panel;

    applyFlatTarget (bench.rig.engine, panel);
    panel.playPressed();
    panel.autoPressed();
    ASSERT_TRUE (bench.rig.engine.isOutputOn());
    ASSERT_TRUE (bench.rig.engine.isEQEnabled());
    EXPECT_EQ (panel.getAutoButtonText(), u8 ("자동: 켬"));
    EXPECT_EQ (panel.getEqButtonText(), u8 ("EQ: 켬"));

    std::int64_t writes = 0;
    const auto counting = bench.model.subscribe ({ SessionModel::Part::liveEq }, [&writes] (SessionModel::Part) { ++writes; });
    const auto seconds = bench.settle();
    std::printf ("[ settling ] microphone view: %.2f s of signal, %d error rounds\n", seconds, panel.errorRounds);
    EXPECT_GE (seconds, 0.0) << describe (panel.lastErrors);

    // Each step reached the session model as it was taken: it holds what the screen shows.
    EXPECT_EQ (writes, panel.stepsTaken) << "one write to the model per step";
    EXPECT_EQ (bench.model.getLiveEq().gains.at (panel.currentChannel), panel.gains);

    // The cut sits on the resonance, and the bands far from it stay near flat.
    const auto& gains = panel.gains;
    EXPECT_LT (gains[11], -2.0f) << describe (gains);           // 250 Hz
    EXPECT_NEAR (gains[8], 0.0f, 1.0f) << describe (gains);     // 125 Hz, an octave below
    EXPECT_NEAR (gains[23], 0.0f, 1.0f) << describe (gains);    // 4 kHz
    EXPECT_TRUE (panel.scoreValid);
    EXPECT_GT (panel.score, 80.0f);

    savePicture (panel, "liveeq-auto-microphone");
}

// The same with the transfer view: one coherence-weighted step per fresh transfer result, at the
// pace of a sound card so that the analyser's worker keeps up as it does in the program.
TEST (LiveEqThroughCar, AutomaticEqTakesOutAResonanceWithTheTransferView)
{
    testsupport::TempFolder files;
    const auto bump = files.file ("bump.wav");
    rigtest::writeWav (bump, peakingImpulse (250.0f, 6.0f, 2.0f), fs);
    Bench bench (doorCar (bump), harness::realTime);
    auto& panel = bench.panel;

    applyFlatTarget (bench.rig.engine, panel);
    panel.transferPressed();
    EXPECT_EQ (bench.rig.engine.getTransferAnalyserUsers(), 0);   // nothing plays yet
    panel.playPressed();
    EXPECT_EQ (bench.rig.engine.getTransferAnalyserUsers(), 1);
    panel.autoPressed();

    const auto seconds = bench.settle();
    std::printf ("[ settling ] transfer view: %.2f s of signal, %d error rounds\n", seconds, panel.errorRounds);
    EXPECT_GE (seconds, 0.0) << describe (panel.lastErrors);
    EXPECT_LT (panel.gains[11], -2.0f) << describe (panel.gains);
    EXPECT_EQ (panel.measuredLabel, u8 ("마이크 (H1)"));

    savePicture (panel, "liveeq-auto-transfer");

    // Leaving the screen stops the output and gives the analyser back.
    panel.deactivate();
    EXPECT_FALSE (bench.rig.engine.isOutputOn());
    EXPECT_EQ (bench.rig.engine.getTransferAnalyserUsers(), 0);
    EXPECT_EQ (panel.getPlayButtonText(), u8 ("재생"));
}

//==================================================================================================
// Another screen's pink noise while the live EQ is hidden, its automatic EQ and transfer view on:
// the reference-level screen bypasses the EQ stage, so stepping would walk every band to a limit.
TEST (LiveEqThroughCar, HiddenScreenLeavesTheGainsWhileTheReferenceLevelScreenPlays)
{
    testsupport::TempFolder files;
    const auto bump = files.file ("bump.wav");
    rigtest::writeWav (bump, peakingImpulse (250.0f, 6.0f, 2.0f), fs);
    Bench bench (doorCar (bump));
    auto& panel = bench.panel;

    for (const bool transfer : { false, true })
    {
        SCOPED_TRACE (transfer ? "transfer view" : "microphone view");
        panel.applyCorrection ({ { 1000.0f, 3.0f } });
        if (panel.transferView != transfer)
            panel.transferPressed();
        if (! panel.autoEq)
            panel.autoPressed();
        panel.setVisible (false);
        const auto before = panel.gains;
        const auto stepsBefore = panel.stepsTaken;

        ReferenceLevelPanel refLevel (bench.rig.engine, bench.levels, bench.correction);
        refLevel.startReference();
        ASSERT_TRUE (bench.rig.engine.isOutputOn());
        bench.rig.engine.acquireTransferAnalyser();   // as a shown screen with a transfer view would
        ASSERT_TRUE (bench.play (10.0));

        EXPECT_EQ (panel.gains, before);
        EXPECT_EQ (panel.stepsTaken, stepsBefore);
        EXPECT_EQ (panel.getCorrections().at ({}), before);

        // The hidden screen takes none of the analyser's fresh results: right after one of its
        // ticks a fresh one is still there, once the analyser has published one.
        auto& analyser = bench.rig.engine.getTransferAnalyser();
        ASSERT_TRUE (bench.play (60.0, [&analyser] { return analyser.hasNewResult(); }));
        EXPECT_TRUE (analyser.hasNewResult()) << "no fresh result after a minute of signal";
        EXPECT_EQ (panel.gains, before);

        bench.rig.engine.releaseTransferAnalyser();
        refLevel.stopReference();
        panel.setVisible (true);
    }
}

//==================================================================================================
// The microphone view scores the car's share of the sound (microphone less reference), as the
// transfer view does: pink noise's 3 dB per octave is not the car's.
TEST (LiveEqThroughCar, MicrophoneViewScoresTheCarAsTheTransferViewDoes)
{
    testsupport::TempFolder files;
    const auto flat = files.file ("flat.wav");
    const auto shaped = files.file ("shaped.wav");
    rigtest::writeWav (flat, shapedImpulse ([] (float) { return 0.0f; }), fs);
    rigtest::writeWav (shaped, shapedImpulse (LiveEq::defaultShelfDb), fs);

    struct Scores { float microphone, transfer; };
    const auto scoresOf = [] (const juce::File& fir)
    {
        Bench bench (doorCar (fir));
        auto& panel = bench.panel;
        panel.playPressed();
        EXPECT_TRUE (bench.play (8.0));
        const auto microphone = panel.score;
        EXPECT_TRUE (panel.scoreValid);

        // The transfer analyser's worker keeps the wall clock's pace; the audio waits for it.
        panel.transferPressed();
        EXPECT_TRUE (bench.play (600.0, [&panel] { return panel.resultsTaken >= 30; }));
        EXPECT_GE (panel.resultsTaken, 30) << "hang guard: too few transfer results";
        EXPECT_TRUE (panel.scoreValid);
        return Scores { microphone, panel.score };
    };

    const auto flatCar = scoresOf (flat);
    const auto shapedCar = scoresOf (shaped);
    std::printf ("[ scores ] flat car: microphone %.1f, transfer %.1f; target-shaped car: microphone %.1f, transfer %.1f\n",
                 static_cast<double> (flatCar.microphone), static_cast<double> (flatCar.transfer),
                 static_cast<double> (shapedCar.microphone), static_cast<double> (shapedCar.transfer));

    // A car that meets the target scores near 100, where the microphone view's noise only takes
    // points off. Measured in the release build: the target-shaped car's microphone view lies
    // 2.85 below its transfer view, with a scatter of 0.24 (15 runs, at most 3.4 below); the flat
    // car's 0.24 below, scatter 0.20. The bound leaves the shaped car 9 sigmas.
    EXPECT_NEAR (flatCar.microphone, flatCar.transfer, 5.0f);
    EXPECT_NEAR (shapedCar.microphone, shapedCar.transfer, 5.0f);
    EXPECT_GE (shapedCar.microphone, 90.0f);
    EXPECT_GT (shapedCar.microphone, flatCar.microphone);
}

// The microphone view draws the heard spectrum beside the played one of the same block. On a car
// that only turns the noise down by 3 dB, the two traces of every tick lie 3 dB apart from 100 Hz to
// 10 kHz, while the unpaced car runs on during each tick: read one after the other, the two could
// lie a hop or several apart, and pink noise differs from one hop to the next.
TEST (LiveEqThroughCar, TheHeardAndPlayedTracesOfEveryTickAreOfOneBlock)
{
    rig::CarConfig car;
    car.noiseDbfs = -100.0;
    car.paths.push_back (rigtest::speaker (0, 0.0, -3.0));
    Bench bench (car);
    // The microphone hears the played noise one device block late: small blocks keep that offset
    // between the two frames (the only difference of one block's pair) below what the traces show.
    ASSERT_TRUE (harness::useBlockSize (bench.rig.manager(), 64));
    auto& panel = bench.panel;
    panel.playPressed();
    ASSERT_TRUE (bench.play (0.5));

    const auto& grid = LiveEq::displayGrid();
    double worstMean = 0.0, worstSigma = 0.0;

    for (int tick = 0; tick < 60; ++tick)
    {
        ASSERT_TRUE (harness::runDevice (bench.rig.manager(), samplesPerTick));
        panel.referenceDisplay.clear();
        panel.measuredDisplay.clear();

        // No lock: the device goes on while the screen reads.
        panel.timerCallback();
        ASSERT_EQ (panel.referenceDisplay.size(), grid.size()) << "tick " << tick;
        ASSERT_EQ (panel.measuredDisplay.size(), grid.size()) << "tick " << tick;

        double sum = 0.0, sumOfSquares = 0.0;
        int points = 0;

        for (size_t i = 0; i < grid.size(); ++i)
        {
            if (grid[i] < 100.0f || grid[i] > 10000.0f)
                continue;

            const double d = static_cast<double> (panel.measuredDisplay[i] - panel.referenceDisplay[i]) + 3.0;
            sum += d;
            sumOfSquares += d * d;
            ++points;
        }

        const double mean = sum / points;
        const double sigma = std::sqrt (std::max (0.0, sumOfSquares / points - mean * mean));
        worstMean = std::max (worstMean, std::abs (mean));
        worstSigma = std::max (worstSigma, sigma);
    }

    std::printf ("[ figures  ] 60 ticks: heard less played less the car's -3 dB, worst |mean| %.3f dB, worst sigma %.3f dB\n",
                 worstMean, worstSigma);
    EXPECT_LT (worstMean, 0.05);
    EXPECT_LT (worstSigma, 0.1);
}

// Too quiet at the microphone: the dial clears and nothing steps.
TEST (LiveEqThroughCar, QuietMicrophoneClearsTheDialAndSuspendsTheSteps)
{
    rig::CarConfig car;
    car.paths.push_back (rigtest::speaker (0, 96.0, -20.0));
    Bench bench (car);
    auto& panel = bench.panel;

    panel.getVolumeSlider().setValue (100.0, juce::sendNotificationSync);
    panel.playPressed();
    ASSERT_TRUE (bench.play (2.0));
    ASSERT_TRUE (panel.scoreValid);
    ASSERT_TRUE (panel.getGauge().hasGaugeValue());

    panel.getVolumeSlider().setValue (10.0, juce::sendNotificationSync);   // -40 dB more
    panel.autoPressed();
    ASSERT_TRUE (bench.play (3.0));
    EXPECT_LT (panel.micLevelDb, -50.0f);
    EXPECT_FALSE (panel.scoreValid);
    EXPECT_FALSE (panel.getGauge().hasGaugeValue());
    EXPECT_EQ (panel.stepsTaken, 0);
}

//==================================================================================================
// A file made by the test plays looped; the position slider and the time follow it.
TEST (LiveEqThroughCar, FilePlaysLoopedWithPositionAndTime)
{
    testsupport::TempFolder files;
    const auto song = files.file ("song.wav");
    std::vector<float> tone (static_cast<size_t> (2.5 * fs));
    for (size_t n = 0; n < tone.size(); ++n)
        tone[n] = 0.3f * static_cast<float> (std::sin (2.0 * juce::MathConstants<double>::pi * 440.0 * static_cast<double> (n) / fs));
    rigtest::writeWav (song, tone, fs);

    rig::CarConfig car;
    car.paths.push_back (rigtest::speaker (0, 96.0, -3.0));
    Bench bench (car, harness::realTime);
    auto& panel = bench.panel;

    panel.getSourceBox().setSelectedId (2, juce::dontSendNotification);
    panel.updatePlaybackControls();
    EXPECT_TRUE (panel.isPositionRowVisible());
    EXPECT_EQ (panel.getTimeText(), u8 ("파일 없음"));

    panel.fileChosen (song);
    ASSERT_TRUE (bench.rig.engine.isOutputOn());
    EXPECT_EQ (bench.rig.engine.getGeneratorMode(), AudioEngine::filePlayback);
    EXPECT_EQ (panel.getFileLabelText(), "song.wav");
    EXPECT_EQ (panel.getPlayButtonText(), u8 ("중지"));

    // The transport reads ahead on a thread of its own, so the position is read as a range.
    ASSERT_TRUE (bench.play (1.2));
    EXPECT_TRUE (panel.getTimeText().startsWith ("0:0") && panel.getTimeText().endsWith (" / 0:02")) << panel.getTimeText();
    EXPECT_GT (panel.getPositionValue(), 0.2);
    EXPECT_LT (panel.getPositionValue(), 0.8);

    // Past the end it starts over: the slider comes back towards 0 while the output goes on.
    auto highest = panel.getPositionValue();
    bool wrapped = false;
    ASSERT_TRUE (bench.play (10.0, [&]
    {
        wrapped = panel.getPositionValue() < highest - 0.3;
        highest = std::max (highest, panel.getPositionValue());
        return wrapped;
    }));
    EXPECT_TRUE (wrapped) << "hang guard: no loop within 10 s of a 2.5 s file";
    EXPECT_TRUE (panel.getTimeText().startsWith ("0:0") && panel.getTimeText().endsWith (" / 0:02")) << panel.getTimeText();
    EXPECT_TRUE (bench.rig.engine.isOutputOn());
}

// A file no format reads: its name in the label, the source and the output as they were.
TEST (LiveEqThroughCar, UnreadableFileIsNamedInTheLabel)
{
    testsupport::TempFolder files;
    const auto broken = files.file ("broken song.wav");
    broken.replaceWithText ("not audio at all");

    rig::CarConfig car;
    Bench bench (car);
    auto& panel = bench.panel;

    panel.fileChosen (broken);
    EXPECT_EQ (panel.getFileLabelText(), u8 ("불러오기 실패: ") + "broken song.wav");
    EXPECT_EQ (panel.getFileLabelColour(), juce::Colour (0xffff5d6c));
    EXPECT_EQ (panel.getSourceBox().getSelectedId(), 1);
    EXPECT_FALSE (bench.rig.engine.isOutputOn());

    // A cancelled dialog without a file returns the source to pink noise.
    panel.getSourceBox().setSelectedId (2, juce::dontSendNotification);
    panel.fileChosen (juce::File());
    EXPECT_EQ (panel.getSourceBox().getSelectedId(), 1);
}

// The start-up volume: 25 %, gain 0.0625, "25%  -24.1 dB".
TEST (LiveEqThroughCar, StartsAtAQuarterOfTheVolume)
{
    rig::CarConfig car;
    Bench bench (car);
    EXPECT_EQ (bench.panel.getVolumeSlider().getValue(), 25.0);
    EXPECT_NEAR (bench.rig.engine.getGain(), 0.0625f, 1e-6f);
    EXPECT_EQ (bench.panel.getVolumeText(), "25%  -24.1 dB");
}

} // namespace live_eq_through_car_test
