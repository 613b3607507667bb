// The measurement sequence over channels, with real passes through the simulated car in process:
// where it pauses, which output each channel is measured on (every path of the car has its own
// delay, so the stored arrival time names the output), when the next channel starts, what the
// screen is told, and how it ends: finished, stopped, or refused by the device.

#include "tests/rig/RigTestHelpers.h"
#include "tests/support/CarHarness.h"
#include "tests/support/UiTestSupport.h"
#include "tests/timealign/SweepStoreSupport.h"

#include "core/DeviceCheck.h"
#include "core/Utf8.h"
#include "timealign/sweep/SweepSequenceProcessing.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>

// The suite compiles several test files as one: this file's own names stay in a namespace of its own.
namespace sweep_sequence_processing_test
{

namespace
{
    using testsupport::pumpUntil;

    constexpr double rate = 48000.0;

    // The sequence as a screen sees it: every hint, every change of the buttons, every hook in the
    // order it came, and which channel started on which output when.
    class RecordingSequence : public sweeptest::OwnModel,
                              public SweepSequenceProcessing
    {
    public:
        explicit RecordingSequence (AudioEngine& engineToUse) : SweepSequenceProcessing (engineToUse, model) {}

        // The channel screen's selection as the test sets it up: the channel views it refreshes
        // are no event of the sequence.
        void enable (const std::set<juce::String>& ids)
        {
            const auto before = events;
            setEnabledChannels (ids);
            events = before;
        }

        std::vector<juce::String> hints;
        std::vector<juce::String> events;          // "button:<text>", "stop:0/1", "layout", "views", "dsp:0/1", "lanes:0/1"
        std::vector<juce::String> started;
        std::vector<int> startedOutputs;
        std::vector<double> startTimesMs;
        std::vector<double> resultTimesMs;
        std::optional<bool> dspShown, lanesAfterDelay;
        std::function<void()> onResult;            // after each result's refresh

    protected:
        void hintChanged() override { hints.push_back (hintText); }
        void sequenceButtonChanged() override { events.push_back ("button:" + sequenceButtonText); }
        void stopButtonChanged() override { events.push_back (stopButtonShown ? "stop:1" : "stop:0"); }
        void layOutAgain() override { events.push_back ("layout"); }
        void refreshChannelViews() override { events.push_back ("views"); }
        void refreshCharts() override
        {
            resultTimesMs.push_back (juce::Time::getMillisecondCounterHiRes());
            if (onResult)
                onResult();
        }

        void showDspValues (bool shown) override
        {
            dspShown = shown;
            events.push_back (shown ? "dsp:1" : "dsp:0");
        }

        void showLanesAfterDelay (bool afterDelay) override
        {
            lanesAfterDelay = afterDelay;
            events.push_back (afterDelay ? "lanes:1" : "lanes:0");
        }

        void measurementStarted (const juce::String& channelId) override
        {
            started.push_back (channelId);
            startedOutputs.push_back (outputChannel);
            startTimesMs.push_back (juce::Time::getMillisecondCounterHiRes());
        }
    };

    // A car whose output k reaches the microphone after delays[k] samples.
    rig::CarConfig carWithDelays (std::vector<double> delays)
    {
        rig::CarConfig car;
        car.numOutputs = static_cast<int> (delays.size());

        for (size_t k = 0; k < delays.size(); ++k)
            car.paths.push_back (rigtest::speaker (static_cast<int> (k), delays[k]));

        return car;
    }

    // After a loopback calibration an arrival time is the path's own delay.
    ::testing::AssertionResult calibrate (SweepSequenceProcessing& sequence, AudioEngine& engine)
    {
        constexpr int loopbackInput = 1;   // the car's second input carries output 1 unchanged
        const int microphone = engine.getInputChannel();
        engine.setInputChannel (loopbackInput);
        sequence.outputChannel = 0;
        const bool started = sequence.startMeasurement (SweepProcessing::loopbackChannel);
        auto done = started ? pumpUntil ([&] { return ! sequence.isMeasuring(); })
                            : ::testing::AssertionFailure() << "refused: " << sequence.hintText;
        engine.setInputChannel (microphone);

        if (done && ! sequence.getLoopback().calibrated)
            return ::testing::AssertionFailure() << "no calibration held; hint: " << sequence.hintText;

        return done;
    }

    // The sequence button's handler while the sequence is paused.
    void pressContinue (SweepSequenceProcessing& sequence)
    {
        sequence.sequencePaused = false;
        sequence.sequenceStep (true);
    }

    void setChannels (RecordingSequence& sequence, std::vector<std::pair<const char*, const char*>> idsAndNames)
    {
        sequence.channels.clear();
        std::set<juce::String> enabled;

        for (const auto& [id, name] : idsAndNames)
        {
            sequence.channels.push_back ({ id, u8 (name), 0 });
            enabled.insert (id);
        }

        sequence.enable (enabled);
    }

    float delayMsOf (const SweepSequenceProcessing& sequence, const juce::String& id)
    {
        const auto* found = sequence.findResult (id);
        return found == nullptr ? -1.0f : found->delayMs;
    }

    int countStartingWith (const std::vector<juce::String>& texts, const juce::String& start)
    {
        return static_cast<int> (std::count_if (texts.begin(), texts.end(), [&] (const auto& t) { return t.startsWith (start); }));
    }

    const juce::String idleText = u8 ("전 채널 연속 측정");
    const juce::String stoppedText = u8 ("연속 측정을 멈췄습니다.");
}

//==================================================================================================
// Three channels, only the second with an output of its own: the first pauses and, continued, is
// measured on the output of the output choice; the second follows on its own output without a
// pause, no sooner than 450 ms after the first result; the third pauses again; then it finishes.
TEST (SweepSequenceProcessing, PausesForChannelsWithoutAnOutputAndRoutesTheOthers)
{
    harness::EngineOnCar rig (carWithDelays ({ 48.0, 240.0, 480.0 }));
    RecordingSequence sequence (rig.engine);
    sequence.sweepLengthMs = 500;
    ASSERT_TRUE (calibrate (sequence, rig.engine));

    setChannels (sequence, { { "fl", "앞 왼쪽" }, { "fr", "앞 오른쪽" }, { "sub", "서브우퍼" } });
    sequence.outputAssignments["fr"] = 2;
    sequence.outputChoiceId = 3;   // "출력 2"
    sequence.hints.clear();
    sequence.started.clear();
    sequence.startedOutputs.clear();
    sequence.startTimesMs.clear();

    sequence.startSequence();
    EXPECT_TRUE (sequence.sequenceRunning);
    EXPECT_TRUE (sequence.sequencePaused);
    EXPECT_EQ (sequence.sequenceIndex, 0);
    EXPECT_EQ (sequence.sequenceButtonText, u8 ("계속 — 앞 왼쪽"));
    EXPECT_EQ (sequence.sequenceButtonStyle, SweepSequenceProcessing::ButtonStyle::accent);
    EXPECT_EQ (sequence.hintText, u8 ("DSP에서 앞 왼쪽만 소리 나게 한 뒤 '계속'을 누르세요. 카드를 오른쪽 클릭해 출력 번호를 지정하면 다음부터 멈추지 않습니다."));
    EXPECT_TRUE (sequence.stopButtonShown);
    EXPECT_EQ (sequence.dspShown, std::optional<bool> (false));
    EXPECT_EQ (sequence.lanesAfterDelay, std::optional<bool> (false));
    EXPECT_EQ (std::count (sequence.events.begin(), sequence.events.end(), "layout"), 1);
    EXPECT_FALSE (sequence.isMeasuring());
    EXPECT_TRUE (sequence.started.empty());

    pressContinue (sequence);
    EXPECT_EQ (sequence.sequenceButtonText, u8 ("측정 중지"));
    EXPECT_EQ (sequence.sequenceButtonStyle, SweepSequenceProcessing::ButtonStyle::danger);
    EXPECT_EQ (sequence.hintText, u8 ("연속 측정 1 / 3 : 앞 왼쪽"));
    EXPECT_TRUE (sequence.isMeasuring());

    ASSERT_TRUE (pumpUntil ([&] { return sequence.sequencePaused || ! sequence.sequenceRunning; }));
    EXPECT_TRUE (sequence.sequencePaused);
    EXPECT_EQ (sequence.sequenceIndex, 2);
    EXPECT_EQ (sequence.sequenceButtonText, u8 ("계속 — 서브우퍼"));
    EXPECT_EQ (countStartingWith (sequence.hints, u8 ("연속 측정 2 / 3 : 앞 오른쪽")), 1);

    // The first on output 2 of the choice, the second on its own output 3, nothing in between.
    ASSERT_EQ (sequence.started, (std::vector<juce::String> { "fl", "fr" }));
    EXPECT_EQ (sequence.startedOutputs, (std::vector<int> { 1, 2 }));
    EXPECT_NEAR (delayMsOf (sequence, "fl"), 240.0 * 1000.0 / rate, 0.01);
    EXPECT_NEAR (delayMsOf (sequence, "fr"), 480.0 * 1000.0 / rate, 0.01);
    EXPECT_EQ (countStartingWith (sequence.events, u8 ("button:계속")), 2);

    ASSERT_EQ (sequence.resultTimesMs.size(), 2u);
    EXPECT_GE (sequence.startTimesMs[1] - sequence.resultTimesMs[0], 450.0);

    const auto eventsBeforeFinish = sequence.events.size();
    pressContinue (sequence);
    ASSERT_TRUE (pumpUntil ([&] { return ! sequence.sequenceRunning; }));

    EXPECT_EQ (sequence.started.back(), "sub");
    EXPECT_EQ (sequence.startedOutputs.back(), 1);
    EXPECT_NEAR (delayMsOf (sequence, "sub"), 240.0 * 1000.0 / rate, 0.01);
    EXPECT_EQ (sequence.numResults(), 3u);

    EXPECT_FALSE (sequence.sequencePaused);
    EXPECT_EQ (sequence.sequenceButtonText, idleText);
    EXPECT_EQ (sequence.sequenceButtonStyle, SweepSequenceProcessing::ButtonStyle::accent);
    EXPECT_FALSE (sequence.stopButtonShown);
    EXPECT_EQ (sequence.hintText, u8 ("전 채널 측정 완료 — 오른쪽 아래 DSP 입력값을 확인하세요."));

    // The finish's own hooks, after the third result's refresh.
    const std::vector<juce::String> finish { "button:" + idleText, "stop:0", "layout", "views", "dsp:1", "lanes:1" };
    ASSERT_GE (sequence.events.size(), eventsBeforeFinish + finish.size());
    EXPECT_EQ (std::vector<juce::String> (sequence.events.end() - static_cast<std::ptrdiff_t> (finish.size()), sequence.events.end()), finish);

    // The measurement's own start hint stays out of the sequence's.
    EXPECT_EQ (countStartingWith (sequence.hints, u8 ("측정 중")), 0);
}

// One channel in the queue is measured at once on the output choice's output; an averaging series
// is one step of the sequence.
TEST (SweepSequenceProcessing, ALoneChannelIsMeasuredWithoutAPause)
{
    harness::EngineOnCar rig (carWithDelays ({ 48.0, 240.0 }));
    RecordingSequence sequence (rig.engine);
    sequence.sweepLengthMs = 500;
    sequence.averagingPasses = 2;
    setChannels (sequence, { { "fl", "앞 왼쪽" }, { "fr", "앞 오른쪽" } });
    sequence.enable ({ "fr" });

    sequence.startSequence();
    EXPECT_FALSE (sequence.sequencePaused);
    EXPECT_TRUE (sequence.isMeasuring());
    EXPECT_EQ (sequence.hintText, u8 ("연속 측정 1 / 1 : 앞 오른쪽"));

    ASSERT_TRUE (pumpUntil ([&] { return ! sequence.sequenceRunning; }));
    EXPECT_EQ (sequence.started, (std::vector<juce::String> { "fr", "fr" }));
    EXPECT_EQ (sequence.startedOutputs, (std::vector<int> { -1, -1 }));
    EXPECT_EQ (sequence.resultTimesMs.size(), 1u);
    EXPECT_EQ (countStartingWith (sequence.events, u8 ("button:계속")), 0);
    EXPECT_EQ (sequence.hintText, u8 ("전 채널 측정 완료 — 오른쪽 아래 DSP 입력값을 확인하세요."));
}

// The queue holds the enabled channels in the channel list's order; an enabled id the list lacks is
// not measured; with nothing to measure the sequence does not start and says so.
TEST (SweepSequenceProcessing, QueueFollowsTheChannelListNotTheEnabledSet)
{
    struct Case
    {
        std::set<juce::String> enabled;
        std::vector<juce::String> queue;
    };

    const Case cases[] {
        { { "alpha", "mid", "zeta" }, { "zeta", "alpha", "mid" } },
        { { "mid", "zeta", "ghost" }, { "zeta", "mid" } },
        { { "ghost" }, {} },
        { {}, {} },
    };

    harness::EngineOnCar rig (carWithDelays ({ 48.0 }));

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::StringArray (c.queue.data(), static_cast<int> (c.queue.size())).joinIntoString (","));
        RecordingSequence sequence (rig.engine);
        setChannels (sequence, { { "zeta", "Z" }, { "alpha", "A" }, { "mid", "M" } });
        sequence.enable (c.enabled);

        sequence.startSequence();
        EXPECT_EQ (sequence.sequenceQueue, c.queue);
        EXPECT_FALSE (sequence.isMeasuring());

        if (c.queue.empty())
        {
            EXPECT_FALSE (sequence.sequenceRunning);
            EXPECT_EQ (sequence.hintText, u8 ("켜진 채널이 없습니다. 채널 구성에서 측정할 채널을 켜세요."));
            EXPECT_TRUE (sequence.events.empty());
            EXPECT_EQ (sequence.sequenceButtonText, idleText);
        }
        else
        {
            // Paused before the first; a second start while it runs changes nothing.
            EXPECT_TRUE (sequence.sequencePaused);
            sequence.sequenceQueue.clear();
            const auto events = sequence.events;
            sequence.startSequence();
            EXPECT_TRUE (sequence.sequenceQueue.empty());
            EXPECT_EQ (sequence.events, events);
        }
    }
}

// Stopping while paused puts the buttons back and says so; stopping when nothing runs says nothing.
TEST (SweepSequenceProcessing, StopWhilePausedRestoresTheButtons)
{
    harness::EngineOnCar rig (carWithDelays ({ 48.0, 240.0 }));
    RecordingSequence sequence (rig.engine);
    setChannels (sequence, { { "fl", "앞 왼쪽" }, { "fr", "앞 오른쪽" } });

    sequence.startSequence();
    ASSERT_TRUE (sequence.sequencePaused);
    const auto layouts = std::count (sequence.events.begin(), sequence.events.end(), "layout");

    sequence.stopSequence();
    EXPECT_FALSE (sequence.sequenceRunning);
    EXPECT_FALSE (sequence.sequencePaused);
    EXPECT_EQ (sequence.sequenceButtonText, idleText);
    EXPECT_EQ (sequence.sequenceButtonStyle, SweepSequenceProcessing::ButtonStyle::accent);
    EXPECT_FALSE (sequence.stopButtonShown);
    EXPECT_EQ (sequence.hintText, stoppedText);
    EXPECT_EQ (std::count (sequence.events.begin(), sequence.events.end(), "layout"), layouts + 1);

    // A continue that arrives after the stop measures nothing.
    sequence.sequenceStep (true);
    EXPECT_FALSE (sequence.isMeasuring());

    const auto hints = sequence.hints.size();
    sequence.stopSequence();
    EXPECT_EQ (sequence.hints.size(), hints);
    EXPECT_TRUE (sequence.started.empty());
}

// A channel routed to an output the device does not have: the device refuses its pass, and the
// sequence stops there with the refusal in the hint line, storing nothing for it and measuring no
// channel after it. Once on its assigned output after a measured channel, once on the output
// choice's after the user's continue.
TEST (SweepSequenceProcessing, AnOutputTheDeviceLacksStopsTheSequenceWithTheRefusal)
{
    struct Case
    {
        const char* what;
        std::map<juce::String, int> assignments;
        int outputChoiceId;
        std::vector<juce::String> measured;
    };

    const Case cases[] {
        { "assigned output 8 after a measured channel", { { "fl", 0 }, { "fr", 7 } }, 1, { "fl" } },
        { "output choice 8 after continue", {}, 9, {} },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        harness::EngineOnCar rig (carWithDelays ({ 48.0, 240.0 }));
        RecordingSequence sequence (rig.engine);
        sequence.sweepLengthMs = 500;
        setChannels (sequence, { { "fl", "앞 왼쪽" }, { "fr", "앞 오른쪽" }, { "sub", "서브우퍼" } });
        sequence.outputAssignments = c.assignments;
        sequence.outputChoiceId = c.outputChoiceId;

        sequence.startSequence();

        if (sequence.sequencePaused)
            pressContinue (sequence);

        ASSERT_TRUE (pumpUntil ([&] { return ! sequence.sequenceRunning; }));

        EXPECT_EQ (sequence.started, c.measured);
        EXPECT_EQ (sequence.numResults(), c.measured.size());
        EXPECT_FALSE (sequence.isMeasuring());
        EXPECT_TRUE (sequence.hintText.contains (u8 ("출력 8번"))) << sequence.hintText;
        EXPECT_EQ (sequence.sequenceButtonText, idleText);
        EXPECT_FALSE (sequence.stopButtonShown);

        // Stopped, not finished: the DSP values stay hidden.
        EXPECT_EQ (sequence.dspShown, std::optional<bool> (false));

        // Nothing follows later either.
        bool later = false;
        juce::Timer::callAfterDelay (SweepSequenceProcessing::continuationDelayMs + 250, [&] { later = true; });
        ASSERT_TRUE (pumpUntil ([&] { return later; }));
        EXPECT_EQ (sequence.started, c.measured);
    }
}

// Without a running device the sequence refuses before anything else: no pause asks the user to set
// up the DSP for a channel no pass could measure, no button or view changes, only the refusal in the
// hint line. A device gone after a measured channel ends the sequence with the refusal where the
// next channel would have paused.
TEST (SweepSequenceProcessing, WithoutADeviceItRefusesBeforeAnyPause)
{
    {
        SCOPED_TRACE ("no device from the start");
        AudioEngine engine;
        RecordingSequence sequence (engine);
        setChannels (sequence, { { "fl", "FL Tweeter" }, { "fr", "FR Tweeter" } });

        sequence.startSequence();
        EXPECT_FALSE (sequence.sequenceRunning);
        EXPECT_FALSE (sequence.sequencePaused);
        EXPECT_EQ (sequence.hints, std::vector<juce::String> { DeviceCheck::refusal (engine) });
        EXPECT_TRUE (sequence.events.empty());
        EXPECT_EQ (sequence.sequenceButtonText, idleText);
        EXPECT_TRUE (sequence.started.empty());
    }
    {
        SCOPED_TRACE ("the device gone after the first channel");
        harness::EngineOnCar rig (carWithDelays ({ 48.0, 240.0 }));
        RecordingSequence sequence (rig.engine);
        sequence.sweepLengthMs = 500;
        setChannels (sequence, { { "fl", "앞 왼쪽" }, { "fr", "앞 오른쪽" } });
        sequence.outputAssignments["fl"] = 0;
        // Closed on the message loop's next turn, long before the next channel's step.
        sequence.onResult = [&rig] { juce::MessageManager::callAsync ([&rig] { rig.manager().closeAudioDevice(); }); };

        sequence.startSequence();
        EXPECT_FALSE (sequence.sequencePaused);   // the first channel has an output of its own
        ASSERT_TRUE (pumpUntil ([&] { return ! sequence.sequenceRunning; })) << "hang guard: the sequence " << sequence.hintText;

        EXPECT_EQ (sequence.started, std::vector<juce::String> { "fl" });
        EXPECT_EQ (countStartingWith (sequence.hints, u8 ("DSP에서")), 0);
        EXPECT_EQ (sequence.hintText, DeviceCheck::refusal (rig.engine));
        EXPECT_TRUE (sequence.hintText.isNotEmpty());
        EXPECT_EQ (sequence.sequenceButtonText, idleText);
        EXPECT_FALSE (sequence.stopButtonShown);
    }
}

// The delayed continuation does nothing once the sequence was stopped, once a new sequence was
// started in its place, and once the object is gone. Each waits on a timer of its own set after
// the continuation's.
TEST (SweepSequenceProcessing, TheContinuationLeavesStoppedSequencesAlone)
{
    harness::EngineOnCar rig (carWithDelays ({ 48.0, 240.0 }));

    const auto waitPastTheContinuation = []
    {
        bool passed = false;
        juce::Timer::callAfterDelay (SweepSequenceProcessing::continuationDelayMs + 250, [&] { passed = true; });
        return pumpUntil ([&] { return passed; });
    };

    auto sequence = std::make_unique<RecordingSequence> (rig.engine);
    sequence->sweepLengthMs = 500;
    setChannels (*sequence, { { "fl", "앞 왼쪽" }, { "fr", "앞 오른쪽" } });
    sequence->outputAssignments = { { "fl", 0 }, { "fr", 1 } };

    // Stopped between two channels.
    sequence->startSequence();
    ASSERT_TRUE (pumpUntil ([&] { return sequence->hasResult ("fl"); }));
    sequence->stopSequence();
    ASSERT_TRUE (waitPastTheContinuation());
    EXPECT_EQ (sequence->started, (std::vector<juce::String> { "fl" }));
    EXPECT_EQ (sequence->hintText, stoppedText);

    // Stopped and started again at once: the old continuation must not hurry the new sequence on.
    sequence->setResults ({});
    sequence->started.clear();
    sequence->resultTimesMs.clear();
    sequence->startTimesMs.clear();
    sequence->startSequence();
    ASSERT_TRUE (pumpUntil ([&] { return sequence->hasResult ("fl"); }));
    sequence->stopSequence();
    sequence->startSequence();
    ASSERT_TRUE (pumpUntil ([&] { return ! sequence->sequenceRunning; }));
    ASSERT_EQ (sequence->started, (std::vector<juce::String> { "fl", "fl", "fr" }));
    ASSERT_EQ (sequence->resultTimesMs.size(), 3u);
    EXPECT_GE (sequence->startTimesMs[2] - sequence->resultTimesMs[1], 450.0);

    // Destroyed between two channels.
    sequence->setResults ({});
    sequence->startSequence();
    ASSERT_TRUE (pumpUntil ([&] { return sequence->hasResult ("fl"); }));
    sequence.reset();
    ASSERT_TRUE (waitPastTheContinuation());

    // The device is free for the next measurement.
    RecordingSequence next (rig.engine);
    next.sweepLengthMs = 500;
    ASSERT_TRUE (next.measureChannel ("fl"));
    ASSERT_TRUE (pumpUntil ([&] { return ! next.isMeasuring(); }));
    EXPECT_TRUE (next.hasResult ("fl"));
}

} // namespace sweep_sequence_processing_test
