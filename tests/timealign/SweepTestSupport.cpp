/*
 * Records a sweep's screen hooks with their times, and turns its passes, which end through
 * messages, into steps a test can wait for. A step sets the output, starts the pass and pumps
 * messages until neither a pass nor an averaging series is left. The loopback calibration is such
 * a step with the engine's input switched around it.
 */
#include "tests/timealign/SweepTestSupport.h"

#include "tests/support/UiTestSupport.h"

namespace sweeptest
{
    void RecordingSweep::hintChanged()
    {
        hints.push_back (hintText);
        hintTimesMs.push_back (juce::Time::getMillisecondCounterHiRes());
    }

    void RecordingSweep::measurementStarted (const juce::String& channelId)
    {
        started.push_back (channelId);
        startTimesMs.push_back (juce::Time::getMillisecondCounterHiRes());
    }

    ::testing::AssertionResult waitUntilIdle (RecordingSweep& sweep)
    {
        return testsupport::pumpUntil ([&] { return ! sweep.isMeasuring() && ! sweep.isAveragingSeries(); });
    }

    ::testing::AssertionResult measure (RecordingSweep& sweep, const juce::String& channelId, int outputChannel)
    {
        sweep.outputChannel = outputChannel;

        // A refused start leaves nothing running, so waiting would succeed at once and hide the
        // refusal.
        if (! sweep.startMeasurement (channelId))
            return ::testing::AssertionFailure() << "the pass was refused: " << sweep.hintText;

        return waitUntilIdle (sweep);
    }

    ::testing::AssertionResult calibrateLoopback (RecordingSweep& sweep, AudioEngine& engine, int loopbackInput)
    {
        const int microphone = engine.getInputChannel();
        engine.setInputChannel (loopbackInput);
        auto done = measure (sweep, SweepProcessing::loopbackChannel, 0);
        // Switched back before the result is judged, so a failed calibration leaves the engine on
        // the microphone too.
        engine.setInputChannel (microphone);

        // A pass can end without a calibration being held.
        if (done && ! sweep.getLoopback().calibrated)
            return ::testing::AssertionFailure() << "no calibration held; hint: " << sweep.hintText;

        return done;
    }

    size_t bin1k (const std::vector<float>& magnitudeDb, double sampleRate)
    {
        const auto half = magnitudeDb.size() - 1;
        return static_cast<size_t> (1000.0 / ((sampleRate / 2.0) / static_cast<double> (std::max<size_t> (1, half))));
    }
}
