// The play-and-record take (core/StimulusRecorder) through the simulated car, beside the real engine
// as the program runs them: what a take records is the car's configured path to the sample and to
// a hundredth of a decibel, only the chosen outputs sound, and a take that cannot be made, is
// cancelled, loses its device or hears nothing more from it says so instead of hanging or passing
// for complete.
#include "core/StimulusRecorder.h"
#include "core/Utf8.h"
#include "tests/rig/PathEstimate.h"
#include "tests/rig/RigTestHelpers.h"
#include "tests/support/CarHarness.h"
#include "tests/support/FailingAudioDevice.h"
#include "tests/support/UiTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <ostream>
#include <vector>

// For readable failures: gtest prints an enum class as its bytes.
static void PrintTo (StimulusRecorder::State state, std::ostream* out)
{
    constexpr const char* names[] = { "idle", "running", "complete", "cancelled", "failed" };
    *out << names[static_cast<int> (state)];
}

// The suite compiles several test files as one: this file's own names stay in a namespace of its own.
namespace stimulus_recorder_test
{

namespace
{
    using State = StimulusRecorder::State;

    constexpr double fs = 48000.0;
    constexpr int carBlock = 256;   // the car device's default block: its loop adds one block

    // The sweep most takes here play, and where: after 0.1 s of silence, with 0.2 s of tail after it.
    constexpr int silenceBefore = 4800;
    constexpr int tail = 9600;

    const std::vector<float>& sweep()
    {
        static const auto half = rig::makeLogSweep (fs, 0.5, 20.0, 20000.0, 0.5f);
        return half;
    }

    juce::BigInteger outputSet (const std::vector<int>& indices)
    {
        juce::BigInteger set;
        for (const auto i : indices)
            set.setBit (i);
        return set;
    }

    StimulusRecorder::Take sweepTake (const std::vector<int>& outputs)
    {
        StimulusRecorder::Take take;
        take.stimulus = sweep();
        take.outputs = outputSet (outputs);
        take.silenceBefore = silenceBefore;
        take.length = silenceBefore + static_cast<int> (sweep().size()) + tail;
        take.micInput = 0;
        take.secondInput = 1;
        take.sampleRate = fs;
        return take;
    }

    // The stimulus placed where the take played it: what a recording is measured against.
    std::vector<float> asPlayed (const StimulusRecorder& recorder)
    {
        std::vector<float> placed (recorder.getMic().size(), 0.0f);
        std::copy (recorder.getStimulus().begin(), recorder.getStimulus().end(), placed.begin() + silenceBefore);
        return placed;
    }

    // A steady tone on output 1 for ten seconds: long enough that a paced device is still playing it
    // whatever the test does meanwhile.
    StimulusRecorder::Take longToneTake()
    {
        StimulusRecorder::Take take;
        take.length = static_cast<int> (10 * fs);
        take.stimulus.resize (static_cast<size_t> (take.length));
        for (size_t i = 0; i < take.stimulus.size(); ++i)
            take.stimulus[i] = 0.5f * static_cast<float> (std::sin (2.0 * 3.14159265358979 * 1000.0 * static_cast<double> (i) / fs));
        take.outputs.setBit (0);
        return take;
    }

    // Starts the long tone and waits until a few blocks of it have been recorded: the take is then
    // under way on the device, for a test that interrupts it.
    ::testing::AssertionResult startLongTone (StimulusRecorder& recorder)
    {
        if (const auto started = recorder.start (longToneTake()); started.failed())
            return ::testing::AssertionFailure() << started.getErrorMessage();

        return testsupport::pumpUntil ([&] { return recorder.getRecordedSamples() >= 4 * carBlock; });
    }

    // The microphone hears output 1 alone and input 2 hears output 2 alone; no noise, no room.
    rig::CarConfig twoPaths (const rig::PathConfig& toMic, const rig::PathConfig& toSecond)
    {
        rig::CarConfig car;
        car.paths = { toMic };
        car.secondInput = rig::SecondInput::path;
        car.secondPath = toSecond;
        return car;
    }

    bool silent (const std::vector<float>& x, size_t from = 0)
    {
        return std::all_of (x.begin() + static_cast<long> (from), x.end(), [] (float v) { return v == 0.0f; });
    }

    float peakOf (const std::vector<float>& x)
    {
        float peak = 0.0f;
        for (const auto v : x)
            peak = std::max (peak, std::abs (v));
        return peak;
    }

    ::testing::AssertionResult says (const juce::Result& result, const std::vector<juce::String>& fragments)
    {
        if (result.wasOk())
            return ::testing::AssertionFailure() << "the take was not refused";

        for (const auto& f : fragments)
            if (! result.getErrorMessage().contains (f))
                return ::testing::AssertionFailure() << "\"" << result.getErrorMessage() << "\" does not say \"" << f << "\"";

        return ::testing::AssertionSuccess();
    }
}

TEST (StimulusRecorder, RecordsTheCarsPathToTheSampleAndToAHundredthOfADecibel)
{
    // Output 1 reaches the microphone and output 2 input 2; the take records the input its output feeds.
    struct Case { int output; double delay; double gainDb; bool invert; };
    const Case cases[] = {
        { 0, 0.0, 0.0, false },
        { 0, 123.0, -6.0, true },
        { 0, 4799.0, 3.0, false },      // beyond the car's direct taps: through its FFT partitions
        { 0, 76.8, -2.0, false },
        { 1, 1000.0, -12.0, false },
        { 1, 300.25, 0.0, true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << "output " << c.output + 1 << ", delay " << c.delay << ", " << c.gainDb
                                         << " dB" << (c.invert ? ", inverted" : ""));
        const auto measured = rigtest::speaker (c.output, c.delay, c.gainDb, c.invert);
        harness::EngineOnCar rig (c.output == 0 ? twoPaths (measured, rigtest::speaker (1, 0.0, 0.0)) : twoPaths (rigtest::speaker (0, 0.0, 0.0), measured));

        StimulusRecorder recorder (rig.manager());
        ASSERT_TRUE (harness::record (recorder, sweepTake ({ c.output })));
        ASSERT_EQ (recorder.getRecordedSamples(), static_cast<int> (recorder.getMic().size()));

        // The device reports its loop, one block, as its latency: what a screen subtracts.
        EXPECT_EQ (recorder.getInputLatency() + recorder.getOutputLatency(), carBlock);
        EXPECT_EQ (recorder.getSampleRate(), fs);

        const auto& heard = c.output == 0 ? recorder.getMic() : recorder.getSecond();
        const auto played = asPlayed (recorder);
        const auto estimate = rig::estimatePath (played, heard, fs, 50.0, 15000.0);
        ASSERT_TRUE (estimate.valid);
        std::printf ("[ StimulusRecorder ] output %d, delay %7.2f, %+5.1f dB: delay error %+.2e samples, gain error %+.2e dB\n",
                     c.output + 1, c.delay, c.gainDb, estimate.delaySamples - (c.delay + carBlock), estimate.gainDb - c.gainDb);
        EXPECT_NEAR (estimate.delaySamples, c.delay + carBlock, 0.01);
        EXPECT_NEAR (estimate.gainDb, c.gainDb, 0.01);
        EXPECT_EQ (estimate.inverted, c.invert);

        // A whole-sample delay is a single tap: the recording is then the stimulus itself, moved and
        // scaled, sample for sample.
        if (c.delay == std::floor (c.delay))
        {
            const auto shift = static_cast<size_t> (c.delay) + carBlock;
            const auto gain = (c.invert ? -1.0 : 1.0) * std::pow (10.0, c.gainDb / 20.0);
            double worst = 0.0;
            for (size_t n = 0; n < heard.size(); ++n)
            {
                const double expected = n >= shift ? gain * static_cast<double> (played[n - shift]) : 0.0;
                worst = std::max (worst, std::abs (static_cast<double> (heard[n]) - expected));
            }
            EXPECT_LT (worst, 1.0e-6);
        }
    }
}

TEST (StimulusRecorder, OnlyTheChosenOutputsSound)
{
    struct Case { std::vector<int> outputs; bool micHears; bool secondHears; };
    const Case cases[] = {
        { { 0 }, true, false },
        { { 1 }, false, true },
        { { 0, 1 }, true, true },
        { {}, false, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << c.outputs.size() << " output(s), the first " << (c.outputs.empty() ? -1 : c.outputs[0]));
        harness::EngineOnCar rig (twoPaths (rigtest::speaker (0, 10.0, 0.0), rigtest::speaker (1, 20.0, 0.0)));
        StimulusRecorder recorder (rig.manager());
        ASSERT_TRUE (harness::record (recorder, sweepTake (c.outputs)));

        // The engine beside the take plays nothing, so an output the take leaves alone is exact
        // silence; one it plays carries the sweep once, at its level.
        for (const auto* heard : { &recorder.getMic(), &recorder.getSecond() })
        {
            const bool shouldHear = heard == &recorder.getMic() ? c.micHears : c.secondHears;
            SCOPED_TRACE (heard == &recorder.getMic() ? "microphone" : "input 2");
            EXPECT_EQ (! silent (*heard), shouldHear);
            if (shouldHear)
            {
                EXPECT_NEAR (peakOf (*heard), peakOf (sweep()), 1.0e-6);
            }
        }
    }
}

TEST (StimulusRecorder, TwoTakesAtOnceEachAddOnlyTheirOwnOutput)
{
    // JUCE hands every further callback the same scratch buffer and adds it into the device's
    // outputs: a take that left the other take's samples in the channels it does not play would add
    // them a second time (+6 dB) or a block late (an echo).
    harness::EngineOnCar rig (twoPaths (rigtest::speaker (0, 50.0, -3.0), rigtest::speaker (1, 90.0, -9.0)));
    StimulusRecorder onFirst (rig.manager()), onSecond (rig.manager());

    ASSERT_TRUE (onFirst.start (sweepTake ({ 0 })).wasOk());
    ASSERT_TRUE (onSecond.start (sweepTake ({ 1 })).wasOk());
    ASSERT_TRUE (harness::waitForTake (onFirst));
    ASSERT_TRUE (harness::waitForTake (onSecond));

    const auto first = rig::estimatePath (asPlayed (onFirst), onFirst.getMic(), fs, 50.0, 15000.0);
    const auto second = rig::estimatePath (asPlayed (onSecond), onSecond.getSecond(), fs, 50.0, 15000.0);
    EXPECT_NEAR (first.delaySamples, 50.0 + carBlock, 0.01);
    EXPECT_NEAR (first.gainDb, -3.0, 0.01);
    EXPECT_NEAR (second.delaySamples, 90.0 + carBlock, 0.01);
    EXPECT_NEAR (second.gainDb, -9.0, 0.01);
}

TEST (StimulusRecorder, TakesChainedFromTheCompletionCallbackEachRecordTheSame)
{
    // What the sweep screen's averaging does: the next pass starts when the previous one is handed over.
    harness::EngineOnCar rig (twoPaths (rigtest::speaker (0, 200.0, -6.0), rigtest::speaker (1, 0.0, 0.0)));
    StimulusRecorder recorder (rig.manager());

    std::vector<std::vector<float>> takes;
    bool onMessageThread = true;
    recorder.onFinished = [&]
    {
        onMessageThread = onMessageThread && juce::MessageManager::existsAndIsCurrentThread();
        EXPECT_EQ (recorder.getState(), State::complete);
        EXPECT_EQ (recorder.getRecordedSamples(), static_cast<int> (recorder.getMic().size()));
        takes.push_back (recorder.getMic());

        if (takes.size() < 3)
        {
            const auto started = recorder.start (sweepTake ({ 0 }));
            EXPECT_TRUE (started.wasOk()) << started.getErrorMessage();
        }
    };

    ASSERT_TRUE (recorder.start (sweepTake ({ 0 })).wasOk());
    ASSERT_TRUE (testsupport::pumpUntil ([&] { return takes.size() >= 3; }));
    EXPECT_TRUE (onMessageThread);

    // Each take starts its stimulus and its recording at the same sample, whichever block it began in.
    for (size_t t = 1; t < takes.size(); ++t)
    {
        ASSERT_EQ (takes[t].size(), takes[0].size());
        double worst = 0.0;
        for (size_t n = 0; n < takes[0].size(); ++n)
            worst = std::max (worst, static_cast<double> (std::abs (takes[t][n] - takes[0][n])));
        EXPECT_LT (worst, 1.0e-6) << "take " << t + 1;
    }
    EXPECT_FALSE (silent (takes[0]));
}

TEST (StimulusRecorder, CancelEndsTheTakeAndItsOutput)
{
    harness::EngineOnCar rig (twoPaths (rigtest::speaker (0, 0.0, 0.0), rigtest::speaker (1, 0.0, 0.0)), harness::realTime);
    StimulusRecorder recorder (rig.manager());
    int finished = 0;
    recorder.onFinished = [&] { ++finished; };

    ASSERT_TRUE (startLongTone (recorder));

    // A second start while it plays changes nothing.
    EXPECT_TRUE (says (recorder.start (sweepTake ({ 1 })), { u8 ("이미 진행 중") }));
    EXPECT_EQ (recorder.getState(), State::running);
    EXPECT_EQ (recorder.getStimulus().size(), static_cast<size_t> (10 * fs));

    recorder.cancel();
    EXPECT_EQ (recorder.getState(), State::cancelled);
    EXPECT_LT (recorder.getRecordedSamples(), static_cast<int> (10 * fs));
    EXPECT_TRUE (recorder.getFailureReason().isEmpty());

    // The same recorder then records the microphone with nothing to play: the tone has stopped (its
    // last block may still be on its way through the loop).
    ASSERT_TRUE (harness::record (recorder, harness::takeOnOutput1 (static_cast<size_t> (0.25 * fs))));
    EXPECT_TRUE (silent (recorder.getMic(), 2 * carBlock));

    ASSERT_TRUE (testsupport::pumpUntil ([&] { return finished > 0; }));
    EXPECT_EQ (finished, 1) << "the cancelled take was handed over too";
}

TEST (StimulusRecorder, ADeviceStoppingOrRestartingMidTakeFailsTheTake)
{
    struct Case { const char* what; std::function<void (juce::AudioDeviceManager&)> interrupt; };
    const Case cases[] = {
        { "the device closes", [] (juce::AudioDeviceManager& m) { m.closeAudioDevice(); } },
        { "the device restarts with another block size", [] (juce::AudioDeviceManager& m)
          {
              auto setup = m.getAudioDeviceSetup();
              setup.bufferSize = 2 * carBlock;
              EXPECT_EQ (m.setAudioDeviceSetup (setup, true), juce::String());
          } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        harness::EngineOnCar rig (twoPaths (rigtest::speaker (0, 0.0, 0.0), rigtest::speaker (1, 0.0, 0.0)), harness::realTime);
        StimulusRecorder recorder (rig.manager());
        int finished = 0;
        recorder.onFinished = [&] { ++finished; };

        ASSERT_TRUE (startLongTone (recorder));
        c.interrupt (rig.manager());

        EXPECT_FALSE (harness::waitForTake (recorder));
        EXPECT_EQ (recorder.getState(), State::failed);
        EXPECT_EQ (recorder.getFailureReason(), u8 ("측정 중에 오디오 장치가 멈췄습니다 — 장치 연결을 확인하고 다시 측정하세요."));
        EXPECT_LT (recorder.getRecordedSamples(), static_cast<int> (10 * fs));
        ASSERT_TRUE (testsupport::pumpUntil ([&] { return finished > 0; }));
        EXPECT_EQ (finished, 1);

        // Once the device runs again, so do takes.
        if (rig.device() == nullptr)
            rig.manager().restartLastAudioDevice();
        ASSERT_TRUE (harness::record (recorder, sweepTake ({ 0 })));
        EXPECT_FALSE (silent (recorder.getMic()));
    }
}

TEST (StimulusRecorder, RefusesATakeTheDeviceOrTheRequestCannotServe)
{
    using Take = StimulusRecorder::Take;
    using Manager = juce::AudioDeviceManager;
    struct Case
    {
        const char* what;
        std::function<void (Take&)> request;
        std::vector<juce::String> saying;
        std::function<void (Manager&)> device = [] (Manager&) {};
    };

    const Case cases[] = {
        { "a third output of two", [] (Take& t) { t.outputs.setBit (2); }, { u8 ("출력 3번"), u8 ("출력은 2개") } },
        { "the microphone on a third input of two", [] (Take& t) { t.micInput = 2; }, { u8 ("마이크 입력 3번"), u8 ("입력은 2개") } },
        { "a second input beyond the device's", [] (Take& t) { t.secondInput = 4; }, { u8 ("두 번째 입력 5번"), u8 ("입력은 2개") } },
        { "a second input on a device with one input on", [] (Take& t) { t.secondInput = 1; }, { u8 ("두 번째 입력 2번"), u8 ("입력은 1개") },
          [] (Manager& m)
          {
              auto setup = m.getAudioDeviceSetup();
              setup.useDefaultInputChannels = false;
              setup.inputChannels.clear();
              setup.inputChannels.setBit (0);
              EXPECT_EQ (m.setAudioDeviceSetup (setup, true), juce::String());
          } },
        { "a stimulus made for another rate", [] (Take& t) { t.sampleRate = 44100.0; }, { u8 ("44100 Hz"), u8 ("48000 Hz") } },
        { "a recording shorter than the stimulus", [] (Take& t) { t.length = silenceBefore + static_cast<int> (t.stimulus.size()) - 1; },
          { u8 ("보다 짧습니다") } },
        { "nothing to record", [] (Take& t) { t.length = 0; }, { u8 ("녹음 길이가 잘못되었습니다") } },
        { "silence of negative length", [] (Take& t) { t.silenceBefore = -1; }, { u8 ("녹음 길이가 잘못되었습니다") } },
        { "a negative microphone input", [] (Take& t) { t.micInput = -1; }, { u8 ("마이크 입력 번호") } },
        { "no device open", [] (Take&) {}, { u8 ("오디오 장치가 열려 있지 않습니다") }, [] (Manager& m) { m.closeAudioDevice(); } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        harness::EngineOnCar rig (twoPaths (rigtest::speaker (0, 0.0, 0.0), rigtest::speaker (1, 0.0, 0.0)));
        c.device (rig.manager());

        StimulusRecorder recorder (rig.manager());
        auto take = sweepTake ({ 0 });
        c.request (take);
        EXPECT_TRUE (says (recorder.start (take), c.saying));
        EXPECT_EQ (recorder.getState(), State::idle);
        EXPECT_TRUE (recorder.getMic().empty());
    }
}

TEST (StimulusRecorder, ADeviceThatFallsSilentFailsTheTakeOnceNoBlockHasComeForTheLimit)
{
    // A device whose thread hangs reports nothing: it stays open and playing. Before the limit the
    // take would have waited for it for ever.
    struct Case { const char* what; bool silentFromTheStart; };
    const Case cases[] = {
        { "silent mid-take", false },
        { "silent before the take's first block", true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        testsupport::EngineOnFailingDevice rig;
        auto& device = testsupport::deref (rig.device());
        StimulusRecorder recorder (rig.manager());
        int finished = 0;
        double finishedAtMs = 0.0;
        recorder.onFinished = [&]
        {
            ++finished;
            finishedAtMs = juce::Time::getMillisecondCounterHiRes();
        };

        const auto goSilent = [&]
        {
            device.fallSilent();
            return testsupport::waitFor ([&] { return device.isSilent(); });
        };

        if (c.silentFromTheStart)
        {
            ASSERT_TRUE (goSilent()) << "hang guard";
        }

        const auto startedAtMs = juce::Time::getMillisecondCounterHiRes();
        ASSERT_TRUE (recorder.start (longToneTake()).wasOk());

        if (! c.silentFromTheStart)
        {
            ASSERT_TRUE (testsupport::pumpUntil ([&] { return recorder.getRecordedSamples() >= 4 * testsupport::FailingAudioDevice::blockSize; }));
            ASSERT_TRUE (goSilent()) << "hang guard";
        }

        const auto recordedBeforeSilence = recorder.getRecordedSamples();

        // The hang guard (60 s) lies far beyond the limit.
        ASSERT_TRUE (testsupport::pumpUntil ([&] { return finished > 0; }));
        EXPECT_EQ (recorder.getState(), State::failed);
        EXPECT_EQ (recorder.getFailureReason(),
                   u8 ("오디오 장치가 3초 동안 오디오 데이터를 보내지 않아 측정을 멈췄습니다 — 장치가 멈춘 것 같습니다. "
                       "장치 연결을 확인하고 장치 화면에서 장치를 다시 고른 뒤 다시 측정하세요."));
        EXPECT_EQ (recorder.getRecordedSamples(), recordedBeforeSilence);
        EXPECT_EQ (c.silentFromTheStart, recordedBeforeSilence == 0);

        // Counted from the last block, or from the start while none had come: never sooner. A busy
        // machine can only make it later.
        const auto lastHeardMs = std::max (startedAtMs, device.lastBlockStartedMs());
        EXPECT_GE (finishedAtMs - lastHeardMs, StimulusRecorder::silenceLimitMs);

        // The recorder has let the take go: once the device delivers again, so does the next take.
        device.resume();
        ASSERT_TRUE (harness::record (recorder, harness::takeOnOutput1 (static_cast<size_t> (0.1 * fs))));
        ASSERT_TRUE (testsupport::pumpUntil ([&] { return finished >= 2; }));
        EXPECT_EQ (finished, 2);
    }
}

TEST (StimulusRecorder, ASlowDeviceIsNeverCutOffWhileItsBlocksKeepComing)
{
    // Blocks half the limit apart, four to the take: the take outlasts the limit, no gap reaches it.
    testsupport::EngineOnFailingDevice rig;
    auto& device = testsupport::deref (rig.device());
    device.setBlockInterval (StimulusRecorder::silenceLimitMs / 2);
    StimulusRecorder recorder (rig.manager());

    const auto startedAtMs = juce::Time::getMillisecondCounterHiRes();
    ASSERT_TRUE (harness::record (recorder, harness::takeOnOutput1 (4 * testsupport::FailingAudioDevice::blockSize)));
    EXPECT_GT (juce::Time::getMillisecondCounterHiRes() - startedAtMs, StimulusRecorder::silenceLimitMs)
        << "the take was over before the limit, so it shows nothing about it";
    EXPECT_FALSE (silent (recorder.getMic()));
}

} // namespace stimulus_recorder_test
