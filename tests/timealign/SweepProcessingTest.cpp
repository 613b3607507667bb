// Sweep passes through the simulated car in process: the delays, polarities and levels the car was
// configured with come back from the measurement, and passes that cannot measure say why and store
// nothing.

#include "tests/rig/RigTestHelpers.h"
#include "tests/support/CarHarness.h"
#include "tests/support/HeapWatch.h"
#include "tests/support/UiTestSupport.h"
#include "tests/timealign/SweepTestSupport.h"

#include "core/Utf8.h"
#include "timealign/sweep/SweepAnalysis.h"

#include <gtest/gtest.h>

#include <cmath>

// The suite compiles several test files as one: this file's own names stay in a namespace of its own.
namespace sweep_processing_test
{

namespace
{
    using sweeptest::RecordingSweep;

    constexpr int microphone = 0;
    constexpr int loopbackInput = 1;   // the car's second input carries output 1 unchanged

    rig::CarConfig carWith (std::vector<rig::PathConfig> paths, double noiseDbfs = -300.0)
    {
        rig::CarConfig car;
        car.paths = std::move (paths);
        car.noiseDbfs = noiseDbfs;
        return car;
    }

    bool setRate (juce::AudioDeviceManager& manager, double rate)
    {
        auto setup = manager.getAudioDeviceSetup();
        setup.sampleRate = rate;
        return manager.setAudioDeviceSetup (setup, true).isEmpty()
            && manager.getCurrentAudioDevice() != nullptr
            && std::abs (manager.getCurrentAudioDevice()->getCurrentSampleRate() - rate) < 0.5;
    }

    bool setBufferSize (juce::AudioDeviceManager& manager, int samples)
    {
        auto setup = manager.getAudioDeviceSetup();
        setup.bufferSize = samples;
        return manager.setAudioDeviceSetup (setup, true).isEmpty()
            && manager.getCurrentAudioDevice() != nullptr
            && manager.getCurrentAudioDevice()->getCurrentBufferSizeSamples() == samples;
    }

    const juce::String left { "front_left" };
}

//==================================================================================================
// The installer's numbers: after a loopback calibration the arrival time and the polarity of every
// path, at every rate, whole and fractional delays, both polarities.
TEST (SweepProcessing, MeasuresDelayAndPolarityAtEveryRateAfterALoopbackCalibration)
{
    struct Case
    {
        double rate;
        double delaySamples;
    };

    double largestErrorMs = 0.0;

    for (const double rate : { 44100.0, 48000.0, 96000.0 })
    {
        for (const bool invert : { false, true })
        {
            // One car per polarity with a path per delay would not tell the paths apart; one car
            // per case does, and the device is reopened at the case's rate.
            for (const double delay : { 0.0, 37.5, 480.0, 4799.25 })
            {
                SCOPED_TRACE (juce::String (rate) + " Hz, " + juce::String (delay) + " samples, " + (invert ? "inverted" : "normal"));

                harness::EngineOnCar rig (carWith ({ rigtest::speaker (0, delay, -3.0, invert) }));
                ASSERT_TRUE (setRate (rig.manager(), rate));
                RecordingSweep sweep (rig.engine);
                // Delay and polarity come alike from a sweep of any length on this noiseless car:
                // the shortest one keeps the 24 calibrations and passes cheap.
                sweep.sweepLengthMs = 500;

                ASSERT_TRUE (sweeptest::calibrateLoopback (sweep, rig.engine, loopbackInput));
                ASSERT_TRUE (sweeptest::measure (sweep, left, 0));
                ASSERT_TRUE (sweep.hasResult (left)) << sweep.hintText;

                const auto r = sweeptest::takeAt (sweep, left);
                const double expectedMs = delay * 1000.0 / rate;
                EXPECT_NEAR (r.delayMs, expectedMs, 0.01);
                EXPECT_EQ (r.polarityPositive, ! invert);
                EXPECT_GT (r.clarity, SweepStore::certainClarity);
                EXPECT_DOUBLE_EQ (r.sampleRate, rate);
                largestErrorMs = std::max (largestErrorMs, std::abs (static_cast<double> (r.delayMs) - expectedMs));
            }
        }
    }

    std::cout << "[ figure   ] largest delay error of the table: " << largestErrorMs << " ms" << std::endl;
}

// A 4 s sweep makes the deconvolution 2^19 points at 48 kHz and 2^20 at 96 kHz; the stored curves
// have N/2 + 1 bins and read 0 dB at 1 kHz.
TEST (SweepProcessing, LongSweepsGiveTheirTransformSizes)
{
    for (const auto& [rate, n] : { std::pair { 48000.0, 524288 }, std::pair { 96000.0, 1048576 } })
    {
        harness::EngineOnCar rig (carWith ({ rigtest::speaker (0, 120.0) }));
        ASSERT_TRUE (setRate (rig.manager(), rate));
        RecordingSweep sweep (rig.engine);
        sweep.sweepLengthMs = 4000;

        ASSERT_TRUE (sweeptest::measure (sweep, left));
        const auto r = sweeptest::takeAt (sweep, left);
        EXPECT_EQ (r.magnitudeDb.size(), static_cast<size_t> (n / 2 + 1));
        EXPECT_EQ (r.phaseDeg.size(), static_cast<size_t> (n / 2 + 1));
        EXPECT_EQ (r.magnitudeDb[sweeptest::bin1k (r.magnitudeDb, rate)], 0.0f);
    }
}

//==================================================================================================
// Averaging four passes: the hint counts the passes, each repeat waits 350 ms after the previous
// result, and the mean of four recordings has 6 dB less noise than one.
TEST (SweepProcessing, AveragingFourPassesGainsSixDecibelsOfSignalToNoise)
{
    harness::EngineOnCar rig (carWith ({ rigtest::speaker (0, 120.0, -20.0) }, -50.0));
    RecordingSweep sweep (rig.engine);

    ASSERT_TRUE (sweeptest::measure (sweep, left));
    const float single = sweeptest::takeAt (sweep, left).snrDb;
    ASSERT_LT (single, 100.0f) << "the noise must limit the SNR for the comparison to mean anything";

    sweep.hints.clear();
    sweep.started.clear();
    sweep.startTimesMs.clear();
    sweep.averagingPasses = 4;
    ASSERT_TRUE (sweeptest::measure (sweep, left));

    const std::vector<juce::String> expectedHints {
        u8 ("측정 중: front_left"), u8 ("평균 측정 2 / 4"),
        u8 ("측정 중: front_left"), u8 ("평균 측정 3 / 4"),
        u8 ("측정 중: front_left"), u8 ("평균 측정 4 / 4"),
        u8 ("측정 중: front_left")
    };

    ASSERT_EQ (sweep.hints.size(), expectedHints.size() + 1) << "one hint per start and per pass, then the result";
    for (size_t i = 0; i < expectedHints.size(); ++i)
        EXPECT_EQ (sweep.hints[i], expectedHints[i]) << i;

    EXPECT_TRUE (sweep.hints.back().startsWith ("front_left " + u8 ("완료 ("))) << sweep.hints.back();

    // Each repeat starts at least 350 ms after the hint of the pass before it.
    ASSERT_EQ (sweep.startTimesMs.size(), 4u);
    for (size_t pass = 1; pass < 4; ++pass)
        EXPECT_GE (sweep.startTimesMs[pass] - sweep.hintTimesMs[2 * pass - 1], 349.0) << pass;

    const float averaged = sweeptest::takeAt (sweep, left).snrDb;
    EXPECT_NEAR (averaged - single, 6.0f, 1.5f);
}

// A stop between two passes of a series cancels the repeat, and a loopback calibration is one pass
// whatever the averaging.
TEST (SweepProcessing, StopBetweenPassesCancelsTheRepeatAndTheCalibrationIsOnePass)
{
    harness::EngineOnCar rig (carWith ({ rigtest::speaker (0, 120.0) }));
    RecordingSweep sweep (rig.engine);
    sweep.averagingPasses = 4;

    ASSERT_TRUE (sweep.startMeasurement (left));
    ASSERT_TRUE (testsupport::pumpUntil ([&] { return sweep.isAveragingSeries() && ! sweep.isMeasuring(); }));
    EXPECT_EQ (sweep.hintText, u8 ("평균 측정 2 / 4"));

    sweep.stopMeasurement();

    // Timers fire in the order they fall due: once this one has, the repeat's time has passed.
    bool waited = false;
    juce::Timer::callAfterDelay (500, [&] { waited = true; });
    ASSERT_TRUE (testsupport::pumpUntil ([&] { return waited; }));

    EXPECT_FALSE (sweep.isMeasuring());
    EXPECT_EQ (sweep.started.size(), 1u);
    EXPECT_FALSE (sweep.hasResults());

    sweep.started.clear();
    ASSERT_TRUE (sweeptest::calibrateLoopback (sweep, rig.engine, loopbackInput));
    EXPECT_EQ (sweep.started.size(), 1u);
    EXPECT_TRUE (sweep.getLoopback().calibrated);
    EXPECT_FALSE (sweep.hasResults()) << "the calibration is no channel result";
    EXPECT_TRUE (sweep.getBaseline().empty());
}

//==================================================================================================
// What the hint line says after a pass: the delay, an overload (whose result never becomes the
// baseline), too low a level, a noisy band.
TEST (SweepProcessing, CompletionHintsThroughTheCar)
{
    {
        harness::EngineOnCar rig (carWith ({ rigtest::speaker (0, 120.0, -6.0, true) }));
        RecordingSweep sweep (rig.engine);
        ASSERT_TRUE (sweeptest::calibrateLoopback (sweep, rig.engine, loopbackInput));
        ASSERT_TRUE (sweeptest::measure (sweep, left));
        EXPECT_EQ (sweep.hintText, "front_left " + u8 ("완료 (2.50 ms)"));
        EXPECT_NE (sweep.model.findBaseline (left), nullptr);
    }
    {
        // 0.7 x 2 at the microphone: the input overloads.
        harness::EngineOnCar rig (carWith ({ rigtest::speaker (0, 120.0, 6.0) }));
        RecordingSweep sweep (rig.engine);
        ASSERT_TRUE (sweeptest::measure (sweep, left));
        EXPECT_EQ (sweep.hintText, "front_left: " + u8 ("입력 과부하 — 마이크 게인이나 출력 볼륨을 낮추세요"));
        ASSERT_TRUE (sweep.hasResult (left));
        EXPECT_TRUE (sweeptest::takeAt (sweep, left).clipped);
        EXPECT_TRUE (sweep.getBaseline().empty());
        EXPECT_TRUE (sweep.getBaseline().empty());
    }
    {
        // 55 dB under the sweep's 0.7 in a car whose noise keeps the SNR under 30 dB and the input
        // peak under -24 dBFS: raise the output. That noise also drowns a band.
        harness::EngineOnCar rig (carWith ({ rigtest::speaker (0, 120.0, -55.0) }, -40.0));
        RecordingSweep sweep (rig.engine);
        ASSERT_TRUE (sweeptest::measure (sweep, left));
        ASSERT_LT (sweeptest::takeAt (sweep, left).snrDb, 30.0f);
        const auto& hint = sweep.hintText;
        EXPECT_TRUE (hint.startsWith ("front_left " + u8 ("완료 (2.50 ms) · 출력이 작습니다: 약 +"))) << hint;
        EXPECT_TRUE (hint.contains (u8 (" dB 올리세요 · "))) << hint;
        EXPECT_TRUE (hint.contains (u8 ("Hz 대역 소음 큼 (SNR "))) << hint;
        EXPECT_TRUE (hint.endsWith (u8 (" dB) — 평균 횟수를 늘리거나 공조·엔진을 끄세요"))) << hint;
    }
    {
        // Loud enough not to need more level, yet one band is noisy: only the band line.
        harness::EngineOnCar rig (carWith ({ rigtest::speaker (0, 120.0, -20.0) }, -25.0));
        RecordingSweep sweep (rig.engine);
        ASSERT_TRUE (sweeptest::measure (sweep, left));
        const auto& hint = sweep.hintText;
        EXPECT_TRUE (hint.startsWith ("front_left " + u8 ("완료 (2.50 ms) · "))) << hint;
        EXPECT_FALSE (hint.contains (u8 ("출력이 작습니다"))) << hint;
        EXPECT_TRUE (hint.contains (u8 ("Hz 대역 소음 큼 (SNR "))) << hint;
    }
}

// The level field keeps what the 1 kHz normalisation takes away: two drivers 6 dB apart read 6 dB
// apart, and the same driver reads the same at another rate.
TEST (SweepProcessing, LevelFieldKeepsTheTakesTrueLevel)
{
    harness::EngineOnCar rig (carWith ({ rigtest::speaker (0, 120.0, -3.0), rigtest::speaker (1, 76.8, -9.0) }));
    RecordingSweep sweep (rig.engine);

    ASSERT_TRUE (sweeptest::measure (sweep, "a", 0));
    ASSERT_TRUE (sweeptest::measure (sweep, "b", 1));
    ASSERT_TRUE (sweeptest::takeAt (sweep, "a").levelDb.has_value());
    ASSERT_TRUE (sweeptest::takeAt (sweep, "b").levelDb.has_value());
    EXPECT_NEAR (*sweeptest::takeAt (sweep, "a").levelDb - *sweeptest::takeAt (sweep, "b").levelDb, 6.0f, 0.1f);

    const float at48 = *sweeptest::takeAt (sweep, "a").levelDb;
    ASSERT_TRUE (setRate (rig.manager(), 96000.0));
    ASSERT_TRUE (sweeptest::measure (sweep, "a", 0));
    EXPECT_NEAR (*sweeptest::takeAt (sweep, "a").levelDb, at48, 0.1f);

    const auto exported = sweep.getResults();
    ASSERT_EQ (exported.size(), 2u);
    EXPECT_EQ (exported[0].levelDb, sweeptest::takeAt (sweep, "a").levelDb);
}

//==================================================================================================
// A pass that cannot measure is refused before it plays, says why, and stores nothing: no device,
// an output the device does not have. One whose device stops mid-pass ends and says so. The car is
// paced and the sweep long, so the device is closed seconds before the pass could have ended: an
// unpaced car can finish a whole pass while a busy machine keeps this thread from closing it.
TEST (SweepProcessing, PassesThatCannotMeasureStoreNothingAndSayWhy)
{
    harness::EngineOnCar rig (carWith ({ rigtest::speaker (0, 120.0) }), harness::realTime);
    RecordingSweep sweep (rig.engine);
    sweep.sweepLengthMs = 4000;

    // The car has two outputs: a third is refused.
    sweep.outputChannel = 2;
    EXPECT_FALSE (sweep.startMeasurement (left));
    EXPECT_FALSE (sweep.isMeasuring());
    EXPECT_TRUE (sweep.hintText.contains (u8 ("출력 3번"))) << sweep.hintText;

    // Stopped mid-pass: nothing stored, and the hint says the device stopped.
    sweep.outputChannel = 0;
    ASSERT_TRUE (sweep.startMeasurement (left));
    ASSERT_TRUE (harness::runDeviceFor (rig.manager(), 0.5));
    rig.manager().closeAudioDevice();
    ASSERT_TRUE (sweeptest::waitUntilIdle (sweep));
    EXPECT_FALSE (sweep.hasResults());
    EXPECT_TRUE (sweep.hintText.contains (u8 ("장치가 멈췄습니다"))) << sweep.hintText;

    // No device at all.
    EXPECT_FALSE (sweep.startMeasurement (left));
    EXPECT_EQ (sweep.hintText, u8 ("오디오 장치가 열려 있지 않습니다 — 장치 화면에서 오디오 장치를 고르세요."));
    EXPECT_FALSE (sweep.hasResults());
    EXPECT_TRUE (sweep.getBaseline().empty());
}

// The first pass after the device's rate changed is made at the new rate: right delay, right sizes.
TEST (SweepProcessing, FirstPassAfterARateChangeUsesTheNewRate)
{
    harness::EngineOnCar rig (carWith ({ rigtest::speaker (0, 96.0) }));
    RecordingSweep sweep (rig.engine);
    ASSERT_TRUE (sweeptest::measure (sweep, left));
    const float at48 = sweeptest::takeAt (sweep, left).delayMs;

    ASSERT_TRUE (setRate (rig.manager(), 96000.0));
    ASSERT_TRUE (sweeptest::measure (sweep, left));
    const auto r = sweeptest::takeAt (sweep, left);
    EXPECT_DOUBLE_EQ (r.sampleRate, 96000.0);
    EXPECT_EQ (r.magnitudeDb.size(), 262144u + 1u);   // 2^19 / 2 + 1 for 1 s at 96 kHz

    // 96 samples are 2 ms at 48 kHz and 1 ms at 96 kHz; the device's own block latency halves too.
    auto* device = rig.device();
    const double latencyMs = (device->getInputLatencyInSamples() + device->getOutputLatencyInSamples()) * 1000.0 / 96000.0;
    EXPECT_NEAR (r.delayMs, 1.0 + 256.0 * 1000.0 / 96000.0 - latencyMs, 0.01);
    EXPECT_NE (r.delayMs, at48);
}

// A calibration holds for the device, rate and buffer size it was made on; after a change of the
// buffer size the label says it no longer applies and delays use what the device reports.
TEST (SweepProcessing, LoopbackCalibrationAppliesOnlyToItsOwnDeviceSettings)
{
    harness::EngineOnCar rig (carWith ({ rigtest::speaker (0, 120.0) }));
    RecordingSweep sweep (rig.engine);

    ASSERT_TRUE (sweeptest::calibrateLoopback (sweep, rig.engine, loopbackInput));
    EXPECT_NEAR (sweep.getLoopback().latencyMs, 256.0 * 1000.0 / 48000.0, 0.001);
    EXPECT_EQ (sweep.loopbackText, u8 ("루프백 보정됨 · 5.333 ms"));
    EXPECT_EQ (sweep.hintText, u8 ("루프백 보정 완료: 5.333 ms"));
    EXPECT_TRUE (sweep.loopbackApplies());

    ASSERT_TRUE (setBufferSize (rig.manager(), 512));
    testsupport::runPendingMessages();
    EXPECT_FALSE (sweep.loopbackApplies());
    EXPECT_EQ (sweep.loopbackText, SweepTexts::loopbackNotApplying());

    // The device reports its block of 512 as latency; the car's own path is 120 samples.
    ASSERT_TRUE (sweeptest::measure (sweep, left));
    auto* device = rig.device();
    const double reportedMs = (device->getInputLatencyInSamples() + device->getOutputLatencyInSamples()) * 1000.0 / 48000.0;
    EXPECT_NEAR (sweeptest::takeAt (sweep, left).delayMs, (120.0 + 512.0) * 1000.0 / 48000.0 - reportedMs, 0.01);
    // The record keeps the latency it took off, for the comparison to tell a calibration's change.
    ASSERT_NE (sweep.findResult (left), nullptr);
    ASSERT_TRUE (sweep.findResult (left)->latencyMs.has_value());
    EXPECT_NEAR (*sweep.findResult (left)->latencyMs, reportedMs, 0.001);

    ASSERT_TRUE (setBufferSize (rig.manager(), 256));
    testsupport::runPendingMessages();
    EXPECT_TRUE (sweep.loopbackApplies());
    EXPECT_EQ (sweep.loopbackText, u8 ("루프백 보정됨 · 5.333 ms"));
    ASSERT_TRUE (sweeptest::measure (sweep, left));
    EXPECT_NEAR (sweeptest::takeAt (sweep, left).delayMs, 2.5, 0.01);
    ASSERT_TRUE (sweep.findResult (left)->latencyMs.has_value());
    EXPECT_NEAR (*sweep.findResult (left)->latencyMs, 256.0 * 1000.0 / 48000.0, 0.001);
}

// The device thread only copies during a pass: every buffer is sized on the message thread first.
TEST (SweepProcessing, PassesAllocateNothingOnTheDeviceThread)
{
    harness::EngineOnCar rig (carWith ({ rigtest::speaker (0, 300.7) }, -60.0));
    RecordingSweep sweep (rig.engine);
    sweep.sweepLengthMs = 500;
    sweep.averagingPasses = 2;

    heapwatch::DeviceThreadWatch watch;
    const harness::ScopedCallback attached (rig.manager(), watch);
    ASSERT_TRUE (watch.runFor (20)) << "hang guard";

    ASSERT_TRUE (sweeptest::measure (sweep, left, 0));
    ASSERT_TRUE (sweeptest::measure (sweep, left, -1));
    ASSERT_TRUE (sweep.startMeasurement (left));
    ASSERT_TRUE (watch.runFor (5)) << "hang guard";
    sweep.stopMeasurement();

    ASSERT_TRUE (watch.runFor (20)) << "hang guard";
    EXPECT_EQ (watch.allocationsCounted(), 0);
    EXPECT_TRUE (sweep.hasResult (left));
}

} // namespace sweep_processing_test
