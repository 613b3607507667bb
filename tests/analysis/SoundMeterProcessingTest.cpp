// The response analysis measurement without its screen: the weighted level and its 94 dB calibration,
// the reference's routing and the analyser's feed, the spectrum averages, the processing of the
// transfer results with their texts, and a transfer measured end to end, on the in-process car and
// with blocks handed to the callback by hand.

#include "analysis/soundmeter/SoundMeterProcessing.h"
#include "analysis/soundmeter/SoundMeterAnalysis.h"

#include "core/FractionalOctaveSmoothing.h"
#include "core/LevelText.h"
#include "core/PhaseAnalysis.h"
#include "core/ReferenceLevels.h"
#include "core/StimulusRecorder.h"
#include "core/Utf8.h"
#include "tests/support/CarHarness.h"
#include "tests/support/FixedAudioDevice.h"
#include "tests/support/HeapWatch.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

// The suite compiles several test files as one: this file's own names stay in a namespace of its own.
namespace sound_meter_processing_test
{

namespace
{
    // A correction of the test's own, without a curve, so that no settings of the machine enter.
    struct OwnCorrection
    {
        testsupport::TempFolder temp;
        ReferenceLevels levels { temp.file ("ZEL Reference Levels.settings") };
        MicCalibration correction { levels };
    };

    rig::CarConfig carWithCalibrator (double freqHz, double levelDbfs)
    {
        rig::CarConfig car;
        car.calibrator.enabled = true;
        car.calibrator.freqHz = freqHz;
        car.calibrator.levelDbfs = levelDbfs;
        return car;
    }

    rig::CarConfig carWithPathOn (int output, int numOutputs)
    {
        rig::CarConfig car;
        car.numOutputs = numOutputs;
        rig::PathConfig path;
        path.output = output;
        car.paths.push_back (path);
        car.secondInput = rig::SecondInput::none;
        return car;
    }

    // Lets the device run, then takes one tick: what the screen shows after that much audio.
    ::testing::AssertionResult runAndTick (harness::EngineOnCar& rig, SoundMeterProcessing& meter, double seconds = 0.5)
    {
        auto ran = harness::runDeviceFor (rig.manager(), seconds);
        meter.measurementTick();
        return ran;
    }

    // Blocks handed to the callback by hand: every output starts out full of garbage, so silence
    // is something the callback wrote.
    struct Block
    {
        static constexpr int length = 256;

        Block (int outputs, int inputs)
            : outputData (static_cast<std::size_t> (outputs), std::vector<float> (length, 7.0f)),
              inputData (static_cast<std::size_t> (inputs), std::vector<float> (length, 0.0f))
        {
            for (auto& o : outputData)
                outputPointers.push_back (o.data());
            for (std::size_t c = 0; c < inputData.size(); ++c)
            {
                for (int i = 0; i < length; ++i)
                    inputData[c][static_cast<std::size_t> (i)] = 0.25f * std::sin (0.05f * static_cast<float> (i * static_cast<int> (c + 1)));
                inputPointers.push_back (inputData[c].data());
            }
        }

        void run (SoundMeterProcessing& meter)
        {
            meter.audioDeviceIOCallbackWithContext (inputPointers.data(), static_cast<int> (inputPointers.size()),
                                                    outputPointers.data(), static_cast<int> (outputPointers.size()),
                                                    length, {});
        }

        double outputRms (std::size_t channel) const
        {
            double sum = 0.0;
            for (const auto x : outputData[channel])
                sum += static_cast<double> (x) * static_cast<double> (x);
            return std::sqrt (sum / length);
        }

        std::vector<std::vector<float>> outputData, inputData;
        std::vector<float*> outputPointers;
        std::vector<const float*> inputPointers;
    };
}

//==================================================================================================
// The level reading through the car: a calibrator on the microphone and the weightings.

TEST (SoundMeterLevel, CalibratorReadsThroughEachWeighting)
{
    struct Case { double freqHz; int weighting; const char* text; } const cases[] = {
        { 1000.0, 0, "-3.0 dB(Z)" }, { 1000.0, 1, "-3.0 dB(A)" }, { 1000.0, 2, "-3.0 dB(C)" },
        { 100.0, 1, "-22.2 dB(A)" }, { 100.0, 0, "-3.0 dB(Z)" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << c.freqHz << " Hz, weighting " << c.weighting);
        OwnCorrection own;
        harness::EngineOnCar rig (carWithCalibrator (c.freqHz, -3.0103));   // a full-scale sine
        SoundMeterProcessing meter (rig.engine, own.correction);
        meter.setWeighting (c.weighting);
        meter.startMeasuring();

        ASSERT_TRUE (runAndTick (rig, meter));
        EXPECT_EQ (meter.levelText, c.text);
        EXPECT_NEAR (meter.getUncalibratedLevelDb(), std::stof (c.text), 0.06f);
        EXPECT_FLOAT_EQ (meter.getLevelDb(), meter.getUncalibratedLevelDb());
        EXPECT_TRUE (meter.isNoiseReading());
    }
}

TEST (SoundMeterLevel, SilenceReadsTheFloorPlusTheOffsetAndIsKeptWhenStopped)
{
    OwnCorrection own;
    harness::EngineOnCar rig ({});
    SoundMeterProcessing meter (rig.engine, own.correction);
    EXPECT_EQ (meter.levelText, "--");
    EXPECT_EQ (meter.getLevelDb(), 0.0f);

    meter.setMicCalibration (10.0f, true);
    meter.startMeasuring();
    ASSERT_TRUE (runAndTick (rig, meter, 0.2));
    EXPECT_FLOAT_EQ (meter.getLevelDb(), -190.0f);
    EXPECT_EQ (meter.levelText, "-190.0 dB(A)");
    EXPECT_TRUE (meter.isNoiseReading()) << "a silent car is a reading of its noise";

    meter.stopMeasuring();
    meter.measurementTick();
    EXPECT_FALSE (meter.isNoiseReading());
    EXPECT_FLOAT_EQ (meter.getLevelDb(), -190.0f);
}

// A noise reading is the car's own noise as this run heard it: a whole 50 ms window (2400 samples at
// 48 kHz) recorded since the start with the generator silent, something of it new since the reading
// before. After a first run on the car its device is closed and blocks of 256 samples come by hand.
TEST (SoundMeterLevel, ANoiseReadingIsAWholeWindowOfThisRunWithTheGeneratorSilent)
{
    OwnCorrection own;
    harness::EngineOnCar rig ({});
    SoundMeterProcessing meter (rig.engine, own.correction);
    ASSERT_EQ (SoundMeterAnalysis::levelWindowSamples (48000.0), 2400);

    meter.measurementTick();
    EXPECT_FALSE (meter.isNoiseReading()) << "never started";

    meter.startMeasuring();
    ASSERT_TRUE (runAndTick (rig, meter, 0.2));
    EXPECT_TRUE (meter.isNoiseReading());
    rig.manager().closeAudioDevice();
    meter.measurementTick();   // whatever the device wrote before it closed

    struct Step
    {
        const char* what;
        bool generator;
        int blocks;
        bool reading;
    };

    const auto play = [&meter] (const Step& step)
    {
        SCOPED_TRACE (step.what);
        meter.setGeneratorOn (step.generator);
        Block block (2, 2);
        for (int b = 0; b < step.blocks; ++b)
            block.run (meter);
        meter.measurementTick();
        EXPECT_EQ (meter.isNoiseReading(), step.reading);
    };

    for (const auto& step : { Step { "nothing new since the last reading", false, 0, false },
                              Step { "a block with the generator playing", true, 1, false },
                              Step { "nine quiet blocks: the generator's is still in the window", false, 9, false },
                              Step { "the tenth: a whole window since", false, 1, true },
                              Step { "nothing new again", false, 0, false },
                              Step { "one more quiet block", false, 1, true } })
        play (step);

    // Stopped, nothing counts; started again, only what this run recorded.
    meter.stopMeasuring();
    play ({ "stopped", false, 10, false });
    meter.startMeasuring();
    play ({ "nine blocks of the new run", false, 9, false });
    play ({ "the tenth", false, 1, true });
}

//==================================================================================================
// The 94 dB calibration.

TEST (SoundMeterCalibration, CalibratorBecomes94AndASecondClickKeepsIt)
{
    OwnCorrection own;
    harness::EngineOnCar rig (carWithCalibrator (1000.0, -26.0));
    SoundMeterProcessing meter (rig.engine, own.correction);
    meter.startMeasuring();
    ASSERT_TRUE (runAndTick (rig, meter));

    for (int click = 0; click < 2; ++click)
    {
        SCOPED_TRACE (testing::Message() << "click " << click + 1);
        ASSERT_TRUE (meter.calibrate());
        EXPECT_TRUE (meter.noticeText.isEmpty());
        EXPECT_NEAR (meter.calibrationOffsetDb, 120.0f, 0.05f);
        EXPECT_EQ (meter.magnitudeOffsetDb, meter.calibrationOffsetDb);
        EXPECT_EQ (meter.magnitudeOffsetText, LevelText::fixed (meter.calibrationOffsetDb, 2) + "dB");

        ASSERT_TRUE (runAndTick (rig, meter, 0.2));
        EXPECT_EQ (meter.levelText, "94.0 dB(A)");
    }
}

TEST (SoundMeterCalibration, RefusedWhenStoppedOrSilentAndTheOffsetsStay)
{
    const auto refusal = u8 ("기준 신호를 먼저 재생하세요 (입력 없음)");

    {
        // A calibrator is there, but the meter is not measuring.
        OwnCorrection own;
        harness::EngineOnCar rig (carWithCalibrator (1000.0, -26.0));
        SoundMeterProcessing meter (rig.engine, own.correction);
        meter.setMicCalibration (5.0f, true);
        EXPECT_FALSE (meter.calibrate());
        EXPECT_EQ (meter.noticeText, refusal);

        // Measured, then stopped: the reading is kept, a calibration is not taken from it.
        meter.startMeasuring();
        ASSERT_TRUE (runAndTick (rig, meter));
        meter.stopMeasuring();
        meter.noticeText = {};
        EXPECT_FALSE (meter.calibrate());
        EXPECT_EQ (meter.noticeText, refusal);
        EXPECT_EQ (meter.calibrationOffsetDb, 5.0f);
        EXPECT_EQ (meter.magnitudeOffsetDb, 5.0f);
        EXPECT_EQ (meter.magnitudeOffsetText, "5.00dB");
    }

    {
        // Running, in silence (and quieter than the floor).
        OwnCorrection own;
        rig::CarConfig quiet;
        quiet.noiseDbfs = -90.0;
        harness::EngineOnCar rig (quiet);
        SoundMeterProcessing meter (rig.engine, own.correction);
        meter.setMicCalibration (5.0f, true);
        meter.startMeasuring();
        ASSERT_TRUE (runAndTick (rig, meter));
        EXPECT_LT (meter.getUncalibratedLevelDb(), SoundMeterProcessing::calibrationFloorDbfs);
        EXPECT_FALSE (meter.calibrate());
        EXPECT_EQ (meter.noticeText, refusal);
        EXPECT_EQ (meter.calibrationOffsetDb, 5.0f);
        EXPECT_EQ (meter.magnitudeOffsetDb, 5.0f);
    }
}

//==================================================================================================
// Routing: which outputs play the reference, and when the analyser is fed.

TEST (SoundMeterRouting, OneChosenOutputIsAllTheCarHears)
{
    OwnCorrection own;
    harness::EngineOnCar rig (carWithPathOn (2, 3));   // a speaker on output 3 only
    SoundMeterProcessing meter (rig.engine, own.correction);
    meter.setWeighting (0);
    ASSERT_TRUE (meter.chooseOutput (2));
    EXPECT_EQ (meter.getOutputChannel(), 2);
    meter.setGeneratorOn (true);
    meter.startMeasuring();

    // The reference's level, near -29 dB (pink noise of RMS -14 dB at 0.18); 50 ms of pink noise
    // wander by a few dB.
    ASSERT_TRUE (runAndTick (rig, meter));
    EXPECT_GT (meter.getLevelDb(), -40.0f);
    EXPECT_LT (meter.getLevelDb(), -20.0f);

    // The same choice with the speaker moved to output 1: the car hears nothing.
    ASSERT_TRUE (rig.changeCar (carWithPathOn (0, 3)));
    ASSERT_TRUE (runAndTick (rig, meter));
    EXPECT_FLOAT_EQ (meter.getLevelDb(), -200.0f);

    // Every output: output 1 carries it again.
    ASSERT_TRUE (meter.chooseOutput (-1));
    ASSERT_TRUE (runAndTick (rig, meter));
    EXPECT_GT (meter.getLevelDb(), -40.0f);
    EXPECT_LT (meter.getLevelDb(), -20.0f);
}

TEST (SoundMeterRouting, AnOutputTheDeviceHasNotGotIsRefused)
{
    OwnCorrection own;
    harness::EngineOnCar rig ({});   // two outputs
    SoundMeterProcessing meter (rig.engine, own.correction);

    ASSERT_TRUE (meter.chooseOutput (1));
    EXPECT_FALSE (meter.chooseOutput (2));
    EXPECT_EQ (meter.noticeText, StimulusRecorder::missingOutputMessage (2, 2));
    EXPECT_EQ (meter.noticeText, u8 ("출력 3번으로 내보내야 하는데 장치에 켜진 출력은 2개입니다 — 장치 화면에서 출력을 켜세요."));
    EXPECT_EQ (meter.getOutputChannel(), 1);

    ASSERT_TRUE (meter.chooseOutput (-1));
    EXPECT_TRUE (meter.noticeText.isEmpty());

    // Without a device there is no output to choose.
    AudioEngine noDevice;
    SoundMeterProcessing unopened (noDevice, own.correction);
    EXPECT_FALSE (unopened.chooseOutput (0));
    EXPECT_EQ (unopened.noticeText, StimulusRecorder::missingOutputMessage (0, 0));
    EXPECT_EQ (unopened.getOutputChannel(), -1);
}

TEST (SoundMeterRouting, TheCallbackPlaysAndFeedsOnlyWhatReachesAnOutput)
{
    OwnCorrection own;
    harness::EngineOnCar rig (carWithPathOn (2, 3));
    SoundMeterProcessing meter (rig.engine, own.correction);   // not on the device: blocks by hand

    // Generator off: silence everywhere and nothing for the analyser, also with a reference input.
    meter.setUseReferenceInput (true);
    {
        Block block (3, 2);
        block.run (meter);
        for (std::size_t c = 0; c < 3; ++c)
            EXPECT_EQ (block.outputRms (c), 0.0) << "output " << c + 1;
        EXPECT_EQ (meter.getAnalyserFeedCount(), 0u);
    }
    meter.setUseReferenceInput (false);

    // Output 3 of three: only it plays, at the generator's level (pink noise near -14 dB at gain 1).
    meter.setGeneratorOn (true);
    ASSERT_TRUE (meter.chooseOutput (2));
    {
        Block block (3, 2);
        block.run (meter);
        EXPECT_EQ (block.outputRms (0), 0.0);
        EXPECT_EQ (block.outputRms (1), 0.0);
        EXPECT_GT (block.outputRms (2), 0.01);
        EXPECT_LT (block.outputRms (2), 0.2);
        EXPECT_EQ (meter.getAnalyserFeedCount(), 1u);
    }

    // The device now has two outputs (the choice was made on another): nothing plays, nothing is fed.
    {
        Block block (2, 2);
        block.run (meter);
        EXPECT_EQ (block.outputRms (0), 0.0);
        EXPECT_EQ (block.outputRms (1), 0.0);
        EXPECT_EQ (meter.getAnalyserFeedCount(), 1u);
    }

    // Every output: each carries the same block; a block without inputs plays but feeds nothing.
    ASSERT_TRUE (meter.chooseOutput (-1));
    {
        Block block (3, 0);
        block.run (meter);
        EXPECT_GT (block.outputRms (0), 0.01);
        EXPECT_EQ (block.outputData[0], block.outputData[1]);
        EXPECT_EQ (block.outputData[0], block.outputData[2]);
        EXPECT_EQ (meter.getAnalyserFeedCount(), 1u);
    }

    // A block longer than the prepared one grows the scratch and still plays whole.
    {
        Block block (1, 1);
        block.outputData[0].assign (4096, 7.0f);
        block.outputPointers[0] = block.outputData[0].data();
        block.inputData[0].assign (4096, 0.0f);
        block.inputPointers[0] = block.inputData[0].data();
        meter.audioDeviceIOCallbackWithContext (block.inputPointers.data(), 1, block.outputPointers.data(), 1, 4096, {});
        EXPECT_NE (block.outputData[0][4095], 7.0f);
        EXPECT_NE (block.outputData[0][4095], 0.0f);
        EXPECT_EQ (meter.getAnalyserFeedCount(), 2u);
    }
}

//==================================================================================================
// The tick's tables, on vectors handed in.

namespace
{
    class SoundMeterTables : public testing::Test
    {
    protected:
        OwnCorrection own;
        AudioEngine engine;
        SoundMeterProcessing meter { engine, own.correction };

        static constexpr int bins = 1025;

        static std::vector<float> flat (float db, int n = 8) { return std::vector<float> (static_cast<std::size_t> (n), db); }

        // A result the analyser could publish: a rough magnitude, a phase that winds with the peak's
        // lag, full coherence.
        static TransferResult result (float delayMs, bool outOfRange = false)
        {
            TransferResult r;
            r.valid = true;
            r.sampleRate = 48000.0;
            r.delayMs = delayMs;
            r.peakMs = 0.5f;
            r.irPeakIndex = 240.0f;
            r.delayOutOfRange = outOfRange;
            r.impulseResponse.assign (2000, 0.0f);
            r.impulseResponse[240] = 1.0f;
            for (int k = 0; k < bins; ++k)
            {
                const double f = k * 48000.0 / 2048.0;
                r.magnitudeDb.push_back (-6.0f + 3.0f * std::sin (0.37f * static_cast<float> (k)));
                r.phaseDeg.push_back (wrapPhaseDegrees (static_cast<float> (-360.0 * f * 0.0005) + 10.0f * std::sin (0.21f * static_cast<float> (k))));
                r.coherence.push_back (1.0f);
                r.groupDelayMs.push_back (0.5f);
            }
            return r;
        }
    };
}

TEST_F (SoundMeterTables, SpectrumAveragesByModeAndAmount)
{
    // LPF: the first spectrum is taken as it is, then each step moves by alpha; "FIFO 64" as the
    // amount averages at 0.25 Hz.
    meter.averageSpectrum (flat (0.0f), SoundMeterAnalysis::lpf, 5);
    EXPECT_EQ (meter.spectrumDb, flat (0.0f));
    meter.averageSpectrum (flat (10.0f), SoundMeterAnalysis::lpf, 5);
    EXPECT_NEAR (meter.spectrumDb[3], 10.0f * SoundMeterAnalysis::lpfAlpha (1), 1e-5f);
    EXPECT_NEAR (meter.spectrumDb[3], 0.994f, 1e-3f);

    // "끔": the new spectrum; the LPF state stays for a later return to LPF.
    meter.averageSpectrum (flat (-3.0f), SoundMeterAnalysis::off, 1);
    EXPECT_EQ (meter.spectrumDb, flat (-3.0f));

    // FIFO with "1Hz/16" keeps 16: spectra 1..20 average 5..20.
    for (int i = 1; i <= 20; ++i)
        meter.averageSpectrum (flat (static_cast<float> (i)), SoundMeterAnalysis::fifo, 3);
    EXPECT_FLOAT_EQ (meter.spectrumDb[0], 12.5f);

    // "FIFO 100" fills to 100, then "FIFO 32" drops the oldest at the next spectrum.
    for (int i = 21; i <= 140; ++i)
        meter.averageSpectrum (flat (static_cast<float> (i)), SoundMeterAnalysis::fifo, 6);
    EXPECT_FLOAT_EQ (meter.spectrumDb[0], 90.5f);     // 41..140
    meter.averageSpectrum (flat (141.0f), SoundMeterAnalysis::fifo, 4);
    EXPECT_FLOAT_EQ (meter.spectrumDb[0], 125.5f);    // 110..141

    // Entries of another length: each bin averages those that have it.
    meter.averageSpectrum (flat (0.0f, 4), SoundMeterAnalysis::fifo, 1);   // keeps 4: 139, 140, 141 and the short one
    ASSERT_EQ (meter.spectrumDb.size(), 8u);
    EXPECT_FLOAT_EQ (meter.spectrumDb[0], (139.0f + 140.0f + 141.0f) / 4.0f);
    EXPECT_FLOAT_EQ (meter.spectrumDb[7], 140.0f);
}

TEST_F (SoundMeterTables, TransferResultsBySmoothingAndOffset)
{
    const auto r = result (3.42f);

    auto expectedMagnitude = r.magnitudeDb;
    own.correction.applyToSpectrum (expectedMagnitude, r.sampleRate);
    auto expectedPhase = r.phaseDeg;
    applyDelayToPhase (expectedPhase, r.sampleRate, 0.5);

    // "ppo:off" and an offset too small to apply: as measured, only the peak's lag taken out.
    meter.setSmoothing (1);
    EXPECT_FALSE (meter.setMagnitudeOffsetFromText ("0.0005"));
    meter.processTransferResult (r);
    EXPECT_EQ (meter.magnitudeDb, expectedMagnitude);
    EXPECT_EQ (meter.phaseDeg, expectedPhase);
    EXPECT_EQ (meter.coherence, r.coherence);
    EXPECT_EQ (meter.groupDelayMs, r.groupDelayMs);
    EXPECT_EQ (meter.impulse, r.impulseResponse);
    EXPECT_EQ (meter.peakIndex, 240.0f);
    EXPECT_EQ (meter.delayButtonText, "3.42ms");
    EXPECT_TRUE (meter.delayTrusted);

    // "ppo:12" with 2 dB: smoothed, bin 0 from bin 1, then offset.
    meter.setSmoothing (3);
    meter.setMagnitudeOffsetFromText ("0");
    meter.stepMagnitudeOffset (0.5f);
    meter.stepMagnitudeOffset (0.5f);
    meter.stepMagnitudeOffset (1.0f);
    EXPECT_EQ (meter.magnitudeOffsetText, "2.00dB");
    meter.processTransferResult (r);
    auto smoothed = expectedMagnitude;
    smoothFractionalOctave (smoothed, 1.0 / 12.0, SmoothingBinZero::copyBinOne);
    ASSERT_EQ (meter.magnitudeDb.size(), smoothed.size());
    for (std::size_t k = 0; k < smoothed.size(); k += 97)
        EXPECT_NEAR (meter.magnitudeDb[k], smoothed[k] + 2.0f, 1e-4f) << "bin " << k;
    EXPECT_EQ (meter.magnitudeDb[0], meter.magnitudeDb[1]);
    auto smoothedPhase = expectedPhase;
    smoothPhaseFractionalOctave (smoothedPhase, r.sampleRate, 1.0f / 12.0f, r.coherence);
    EXPECT_EQ (meter.phaseDeg, smoothedPhase);

    // An invalid result changes nothing.
    auto invalid = result (9.0f);
    invalid.valid = false;
    const auto before = meter.magnitudeDb;
    meter.processTransferResult (invalid);
    EXPECT_EQ (meter.magnitudeDb, before);
    EXPECT_EQ (meter.delayButtonText, "3.42ms");
}

TEST_F (SoundMeterTables, DelayTextsAndTheHeldReference)
{
    EXPECT_EQ (meter.delayButtonText, "---.--ms");

    // Nothing to hold before a delay the analyser vouches for.
    EXPECT_EQ (meter.toggleReferenceDelay(), -1.0f);
    EXPECT_EQ (meter.delayDifferenceText, "---");

    meter.processTransferResult (result (3.42f));
    EXPECT_FLOAT_EQ (meter.toggleReferenceDelay(), 3.42f);
    EXPECT_EQ (meter.delayDifferenceText, "+0.00ms");
    EXPECT_EQ (meter.delayDifferenceColour, 0xff34d399u);
    EXPECT_EQ (meter.delayButtonColour, SoundMeterProcessing::delayHeldButton);
    EXPECT_EQ (meter.delayButtonTextColour, SoundMeterProcessing::delayHeldText);

    struct Case { float delay; const char* text; juce::uint32 colour; } const cases[] = {
        { 3.42f, "+0.00ms", 0xff34d399 }, { 3.47f, "+0.05ms", 0xff34d399 }, { 3.60f, "+0.18ms", 0xfffbbf24 },
        { 3.00f, "-0.42ms", 0xfff87171 }, { 3.40f, "-0.02ms", 0xff34d399 },
    };
    for (const auto& c : cases)
    {
        meter.processTransferResult (result (c.delay));
        EXPECT_EQ (meter.delayDifferenceText, c.text) << c.delay;
        EXPECT_EQ (meter.delayDifferenceColour, c.colour) << c.delay;
    }

    // A delay beyond the analyser's reach: no number on the button nor in the difference.
    meter.processTransferResult (result (12.5f, true));
    EXPECT_EQ (meter.delayButtonText, "---");
    EXPECT_EQ (meter.delayDifferenceText, "---");
    EXPECT_FALSE (meter.delayTrusted);

    EXPECT_EQ (meter.toggleReferenceDelay(), -1.0f);
    EXPECT_EQ (meter.delayDifferenceText, "---");
    EXPECT_EQ (meter.delayDifferenceColour, SoundMeterProcessing::quietText);
    EXPECT_EQ (meter.delayButtonColour, SoundMeterProcessing::delayIdleButton);
    EXPECT_EQ (meter.delayButtonTextColour, SoundMeterProcessing::delayIdleText);

    // Without a held reference a result leaves the difference alone.
    meter.processTransferResult (result (4.0f));
    EXPECT_EQ (meter.delayButtonText, "4.00ms");
    EXPECT_EQ (meter.delayDifferenceText, "---");
}

TEST_F (SoundMeterTables, OffsetsTrimAndCalibrationTexts)
{
    struct Case { const char* typed; bool clamped; float offset; const char* label; } const cases[] = {
        { "3.5dB", false, 3.5f, "3.5dB" },   { "1e30", true, 200.0f, "200.00dB" },
        { "-100dB", true, -60.0f, "-60.00dB" }, { "abc", false, 0.0f, "abc" },
        { "1e400", true, 200.0f, "200.00dB" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.typed);
        EXPECT_EQ (meter.setMagnitudeOffsetFromText (c.typed), c.clamped);
        EXPECT_EQ (meter.magnitudeOffsetDb, c.offset);
        EXPECT_EQ (meter.magnitudeOffsetText, c.label);
    }

    meter.setMagnitudeOffsetFromText ("199.8");
    meter.stepMagnitudeOffset (0.5f);
    EXPECT_EQ (meter.magnitudeOffsetText, "200.00dB");

    meter.setReferenceTrim (60.0f);
    EXPECT_EQ (meter.referenceTrimDb, 40.0f);
    EXPECT_EQ (meter.referenceTrimText, "40.00dB");
    meter.setReferenceTrim (-100.0f);
    EXPECT_EQ (meter.referenceTrimText, "-40.00dB");

    meter.setMicCalibration (12.25f, true);
    EXPECT_EQ (meter.calibrationOffsetDb, 12.25f);
    EXPECT_EQ (meter.magnitudeOffsetText, "12.25dB");
    meter.setMicCalibration (12.25f, false);
    EXPECT_EQ (meter.calibrationOffsetDb, 0.0f);
    EXPECT_EQ (meter.magnitudeOffsetDb, 0.0f);
    EXPECT_EQ (meter.magnitudeOffsetText, "0.00dB");
    EXPECT_EQ (meter.referenceTrimText, "-40.00dB");
}

TEST_F (SoundMeterTables, LiveTracesAndTheSavedMeasurement)
{
    SMTrace trace;
    EXPECT_FALSE (meter.liveTrace (SMChartType::Impulse, trace));

    meter.processTransferResult (result (3.42f));
    meter.averageSpectrum (flat (-40.0f), SoundMeterAnalysis::off, 1);

    struct Case { SMChartType type; const std::vector<float>* data; bool impulse; } const cases[] = {
        { SMChartType::Impulse, &meter.impulse, true },          { SMChartType::Magnitude, &meter.magnitudeDb, false },
        { SMChartType::Phase, &meter.phaseDeg, false },          { SMChartType::Coherence, &meter.coherence, false },
        { SMChartType::GroupDelay, &meter.groupDelayMs, false }, { SMChartType::Spectrum, &meter.spectrumDb, false },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (static_cast<int> (c.type));
        ASSERT_TRUE (meter.liveTrace (c.type, trace));
        EXPECT_EQ (trace.data, *c.data);
        EXPECT_EQ (trace.isImpulse, c.impulse);
        EXPECT_EQ (trace.colour, 0xff4fc3f7u);
        EXPECT_EQ (trace.label, u8 ("측정"));
        EXPECT_FLOAT_EQ (trace.peakMs, 3.42f);
        EXPECT_EQ (trace.peakIndex, 240.0f);
        EXPECT_EQ (trace.sampleRate, 48000.0);
        EXPECT_TRUE (trace.visible);
    }
    EXPECT_FALSE (meter.liveTrace (SMChartType::Spectrogram, trace));

    const auto m = meter.currentMeasurement();
    EXPECT_EQ (m.magnitudeDb, meter.magnitudeDb);
    EXPECT_EQ (m.impulse, meter.impulse);
    EXPECT_FLOAT_EQ (m.delayMs, 3.42f);
    EXPECT_EQ (m.peakIndex, 240.0f);
}

// The screen feeds (and so repaints) a chart only when the count of its data has moved: a result
// moves the transfer's charts and not the spectrum's, a spectrum the other way round, and an
// invalid result, which changes nothing, moves nothing.
TEST_F (SoundMeterTables, LiveGenerationsMoveOnlyWithTheirData)
{
    const auto transferCharts = { SMChartType::Impulse, SMChartType::Magnitude, SMChartType::Phase,
                                  SMChartType::Coherence, SMChartType::GroupDelay };
    const auto generations = [&]
    {
        std::vector<std::uint64_t> g;
        for (const auto type : transferCharts)
            g.push_back (meter.liveGeneration (type));
        g.push_back (meter.liveGeneration (SMChartType::Spectrum));
        g.push_back (meter.liveGeneration (SMChartType::Spectrogram));
        return g;
    };

    const auto start = generations();
    meter.processTransferResult (result (3.42f));
    const auto afterResult = generations();
    for (size_t i = 0; i < 5; ++i)
        EXPECT_EQ (afterResult[i], start[i] + 1) << "transfer chart " << i;
    EXPECT_EQ (afterResult[5], start[5]);
    EXPECT_EQ (afterResult[6], start[6]);

    auto invalid = result (9.0f);
    invalid.valid = false;
    meter.processTransferResult (invalid);
    EXPECT_EQ (generations(), afterResult);

    meter.averageSpectrum (flat (-40.0f), SoundMeterAnalysis::off, 1);
    const auto afterSpectrum = generations();
    for (size_t i = 0; i < 5; ++i)
        EXPECT_EQ (afterSpectrum[i], afterResult[i]) << "transfer chart " << i;
    EXPECT_EQ (afterSpectrum[5], afterResult[5] + 1);
    EXPECT_EQ (afterSpectrum[6], afterResult[6] + 1);
}

TEST_F (SoundMeterTables, AnalyserSettingsFollowTheControls)
{
    auto& a = meter.getAnalyser();
    EXPECT_EQ (a.fftOrder.load(), 14);
    EXPECT_FLOAT_EQ (a.averaging.load(), 0.96f);
    EXPECT_EQ (a.minFrames.load(), 20);
    EXPECT_NEAR (a.irPostMs.load(), 285.13f, 0.01f);

    meter.setAnalysisSettings (1, 3);
    meter.setAveraging (SoundMeterAnalysis::fifo, 4);
    EXPECT_EQ (a.fftOrder.load(), 12);
    EXPECT_EQ (a.windowType.load(), 2);
    EXPECT_FLOAT_EQ (a.averaging.load(), 0.78f);
    EXPECT_NEAR (a.irPostMs.load(), 67.53f, 0.01f);

    // A tick leaves fields alone that no control changed: what someone else wrote stays.
    a.minFrames.store (3);
    meter.measurementTick();
    EXPECT_EQ (a.minFrames.load(), 3);

    // A device at another rate: the rate at once, the impulse window at the next tick (at 96 kHz
    // and order 12 the 50 ms floor, longer than the frame).
    testsupport::FixedAudioDevice device (96000.0, 512, 2, 2);
    meter.audioDeviceAboutToStart (&device);
    EXPECT_EQ (a.sampleRate.load(), 96000.0);
    EXPECT_EQ (meter.getSampleRate(), 96000.0);
    meter.measurementTick();
    EXPECT_FLOAT_EQ (a.irPostMs.load(), 50.0f);
    EXPECT_EQ (a.minFrames.load(), 20);
}

//==================================================================================================
// On the device: no allocation, and a transfer measured end to end.

TEST (SoundMeterOnCar, TheDeviceThreadAllocatesNothingWhileMeasuring)
{
    OwnCorrection own;
    rig::CarConfig car;
    rig::PathConfig path;
    path.delaySamples = 120.0;
    car.paths.push_back (path);
    harness::EngineOnCar rig (car);

    SoundMeterProcessing meter (rig.engine, own.correction);
    meter.setWeighting (1);
    meter.setUseReferenceInput (true);
    meter.setReferenceTrim (6.0f);
    meter.setGeneratorOn (true);
    meter.startMeasuring();

    heapwatch::DeviceThreadWatch watch;
    harness::ScopedCallback watching (rig.manager(), watch);

    const auto target = watch.cyclesRun() + 400;
    ASSERT_TRUE (testsupport::waitFor ([&]
    {
        meter.measurementTick();
        return watch.cyclesRun() >= target;
    }, testsupport::hangGuardMs, 0)) << "hang guard";

    EXPECT_EQ (watch.allocationsCounted(), 0);
    EXPECT_GE (meter.getAnalyserFeedCount(), 400u);
}

namespace
{
    // Ticks while the device runs until a trusted result has arrived; false when the hang guard
    // passed first.
    bool waitForTrustedResult (harness::EngineOnCar& rig, SoundMeterProcessing& meter)
    {
        return testsupport::waitFor ([&]
        {
            if (! harness::runDeviceFor (rig.manager(), 0.1))
                return false;
            meter.measurementTick();
            return meter.delayTrusted && ! meter.magnitudeDb.empty();
        }, testsupport::hangGuardMs, 0);
    }
}

TEST (SoundMeterOnCar, MeasuresThePathAgainstTheLoopbackReference)
{
    OwnCorrection own;
    rig::CarConfig car;   // input 2 is the loopback of output 1
    rig::PathConfig path;
    path.delaySamples = 120.0;
    path.gainDb = -6.0;
    car.paths.push_back (path);
    harness::EngineOnCar rig (car);

    SoundMeterProcessing meter (rig.engine, own.correction);
    meter.setUseReferenceInput (true);
    meter.setReferenceChannel (1);
    meter.setGeneratorOn (true);
    meter.startMeasuring();

    ASSERT_TRUE (waitForTrustedResult (rig, meter)) << "hang guard: no trusted result";

    EXPECT_NEAR (meter.delayMs, 2.50f, 0.02f);
    EXPECT_EQ (meter.delayButtonText, "2.50ms");

    const double binHz = meter.getSampleRate() / (2.0 * static_cast<double> (meter.magnitudeDb.size() - 1));
    int checked = 0;
    for (std::size_t k = 0; k < meter.magnitudeDb.size(); ++k)
    {
        const double f = static_cast<double> (k) * binHz;
        if (f < 200.0 || f > 10000.0)
            continue;
        ++checked;
        EXPECT_NEAR (meter.magnitudeDb[k], -6.0f, 0.3f) << f << " Hz";
        EXPECT_GT (meter.coherence[k], 0.95f) << f << " Hz";
        if (testing::Test::HasFailure())
            break;
    }
    EXPECT_GT (checked, 1000);

    // A held reference reads zero difference against the same path.
    EXPECT_FLOAT_EQ (meter.toggleReferenceDelay(), meter.delayMs);
    EXPECT_EQ (meter.delayDifferenceText, "+0.00ms");

    // The generator as the reference: the path plus the device's one block of round trip
    // (120 + 256 samples), later than the held reference.
    meter.setUseReferenceInput (false);
    meter.setGeneratorOn (true);
    ASSERT_TRUE (testsupport::waitFor ([&]
    {
        if (! harness::runDeviceFor (rig.manager(), 0.1))
            return false;
        meter.measurementTick();
        return meter.delayTrusted && meter.delayMs > 5.0f;
    }, testsupport::hangGuardMs, 0)) << "hang guard: no result with the generator as the reference";

    EXPECT_NEAR (meter.delayMs, 376.0f / 48.0f, 0.02f);
    EXPECT_EQ (meter.delayButtonText, "7.83ms");
    EXPECT_EQ (meter.delayDifferenceText, "+5.33ms");
    EXPECT_EQ (meter.delayDifferenceColour, 0xfffbbf24u);
}

} // namespace sound_meter_processing_test
