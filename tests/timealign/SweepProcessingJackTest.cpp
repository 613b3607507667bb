// Sweep passes over a real JACK server (dummy backend, 48 kHz, period 256) with the simulated car as
// a JACK client: the round trip of the JACK graph is one period, which the loopback calibration
// measures and later passes take off.

#include "tests/support/CarHarness.h"
#include "tests/support/JackHarness.h"
#include "tests/support/UiTestSupport.h"
#include "tests/timealign/SweepTestSupport.h"

#include "core/Utf8.h"
#include "timealign/sweep/SweepAnalysis.h"

#include <gtest/gtest.h>

#include <cmath>

// The suite compiles several test files as one: this file's own names stay in a namespace of its own.
namespace sweep_processing_jack_test
{

namespace
{
    using sweeptest::RecordingSweep;

    // The left door speaker 120 samples (2.50 ms) away, 6 dB down, wired the wrong way round; input
    // 2 carries output 1 unchanged.
    const char* const invertedSpeaker = R"({
        "paths": [ { "output": 1, "delaySamples": 120, "gainDb": -6, "invert": true } ],
        "secondInput": "loopback"
    })";

    constexpr int loopbackInput = 1;
    const juce::String left { "front_left" };

    double reportedLatencyMs (AudioEngine& engine)
    {
        auto* device = engine.getDeviceManager().getCurrentAudioDevice();
        return (device->getInputLatencyInSamples() + device->getOutputLatencyInSamples()) * 1000.0
             / device->getCurrentSampleRate();
    }
}

using SweepOverJack = harness::EngineOverJackTest;

TEST_F (SweepOverJack, LoopbackCalibrationTakesTheGraphsPeriodOffTheDelay)
{
    ASSERT_TRUE (startCar (car, invertedSpeaker));
    ASSERT_TRUE (openEngineOn (car));

    // Before any calibration the delay is the whole path less what the device reports of itself.
    {
        RecordingSweep uncalibrated (engine);
        ASSERT_TRUE (sweeptest::measure (uncalibrated, left, 0));
        EXPECT_NEAR (sweeptest::takeAt (uncalibrated, left).delayMs, (120.0 + 256.0) * 1000.0 / 48000.0 - reportedLatencyMs (engine), 0.01);
    }

    RecordingSweep sweep (engine);
    ASSERT_TRUE (sweeptest::calibrateLoopback (sweep, engine, loopbackInput));
    EXPECT_NEAR (sweep.getLoopback().latencyMs, 256.0 * 1000.0 / 48000.0, 0.001);
    EXPECT_EQ (sweep.loopbackText, u8 ("루프백 보정됨 · 5.333 ms"));
    EXPECT_EQ (sweep.hintText, u8 ("루프백 보정 완료: 5.333 ms"));

    ASSERT_TRUE (sweeptest::measure (sweep, left, 0));
    ASSERT_TRUE (sweep.hasResult (left));
    const auto exported = sweep.getResults();
    ASSERT_EQ (exported.size(), 1u);
    const auto& m = exported.front();
    EXPECT_NEAR (m.delayMs, 2.50, 0.01);
    EXPECT_FALSE (m.polarityPositive);
    EXPECT_TRUE (m.polarityCertain);
    EXPECT_EQ (sweep.hintText, "front_left " + u8 ("완료 (2.50 ms)"));

    // A 1 s sweep at 48 kHz: 0.3 s before, 0.5 s after, a 2^18-point deconvolution and a window
    // from 5 ms before the peak to 250 ms after it.
    EXPECT_EQ (SweepAnalysis::preRollSamples (48000.0), 14400);
    EXPECT_EQ (SweepAnalysis::captureLength (48000.0, 1000), 86400);
    EXPECT_EQ (m.magDb.size(), 131073u);
    EXPECT_EQ (m.phaseDeg.size(), 131073u);
    EXPECT_EQ (m.ir.size(), 12240u);
    float largest = 0.0f;
    for (auto v : m.ir)
        largest = std::max (largest, std::abs (v));
    EXPECT_EQ (largest, 1.0f);
    EXPECT_EQ (m.magDb[sweeptest::bin1k (m.magDb, 48000.0)], 0.0f);
}

// The server goes away mid-pass: the pass ends without a result and the hint says what happened,
// rather than the measurement waiting for a recording that never completes.
TEST_F (SweepOverJack, APassWhoseServerStopsEndsWithoutAResult)
{
   #if JUCE_DEBUG
    // JUCE's JACK device asserts that a server's shutdown notice carries status 0.
    GTEST_SKIP() << "JUCE's JACK device asserts whenever its server goes away under it; the Release build runs this test";
   #endif

    ASSERT_TRUE (startServer());
    ASSERT_TRUE (startCar (car, invertedSpeaker));
    ASSERT_TRUE (openEngineOn (car));

    RecordingSweep sweep (engine);
    sweep.sweepLengthMs = 4000;
    ASSERT_TRUE (sweep.startMeasurement (left));
    ASSERT_TRUE (testsupport::pumpUntil ([&] { return sweep.measurementProgress() > 0.05f; }));

    ASSERT_TRUE (server.stop());
    ASSERT_TRUE (sweeptest::waitUntilIdle (sweep));

    EXPECT_FALSE (sweep.hasResults());
    EXPECT_TRUE (sweep.getBaseline().empty());
    EXPECT_FALSE (sweep.hintText.isEmpty());
    EXPECT_NE (sweep.hintText, u8 ("측정 중: front_left"));
    std::cout << "[ hint     ] " << sweep.hintText << std::endl;
}

// A three-output car, chosen as the device the way the device screen chooses it: the engine opens all
// three outputs, a pass on output 3 hears path 3 alone, and output 4, which the device does not
// have, is refused before anything plays.
TEST_F (SweepOverJack, APassOnTheThirdOutputMeasuresTheThirdPathAlone)
{
    ASSERT_TRUE (startCar (car, R"({
        "outputs": 3,
        "paths": [ { "output": 1, "delaySamples": 48 },
                   { "output": 2, "delaySamples": 120, "invert": true },
                   { "output": 3, "delaySamples": 177.6, "gainDb": -3 } ],
        "secondInput": "loopback"
    })"));
    ASSERT_TRUE (openEngineOn (car));
    ASSERT_EQ (engine.getDeviceManager().getCurrentAudioDevice()->getActiveOutputChannels().countNumberOfSetBits(), 3);

    RecordingSweep sweep (engine);
    ASSERT_TRUE (sweeptest::calibrateLoopback (sweep, engine, loopbackInput));

    ASSERT_TRUE (sweeptest::measure (sweep, "rear", 2));
    const auto r = sweeptest::takeAt (sweep, "rear");
    EXPECT_NEAR (r.delayMs, 3.70, 0.01);
    EXPECT_TRUE (r.polarityPositive);

    // Paths 1 and 2 would arrive 129.6 and 57.6 samples before it, inside the window's 5 ms lead.
    const auto peak = static_cast<double> (r.peakTimeMs) * 48.0;
    for (const double earlier : { 129.6, 57.6 })
    {
        const long at = std::lround (peak - earlier);
        float heard = 0.0f;
        for (long i = at - 3; i <= at + 3; ++i)
            heard = std::max (heard, std::abs (r.ir[static_cast<size_t> (i)]));
        EXPECT_LT (heard, 0.01f) << "a path " << earlier << " samples earlier is heard";
    }

    sweep.outputChannel = 3;
    EXPECT_FALSE (sweep.startMeasurement ("fourth"));
    EXPECT_FALSE (sweep.isMeasuring());
    EXPECT_TRUE (sweep.hintText.contains (u8 ("출력 4번"))) << sweep.hintText;
    EXPECT_FALSE (sweep.hasResult ("fourth"));
    EXPECT_EQ (sweep.model.findBaseline ("fourth"), nullptr);
}

} // namespace sweep_processing_jack_test
