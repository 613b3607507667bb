// The engine's knowledge of its device: running, closed by the program, or stopped by itself. The
// device here fails from its own thread in the order JUCE's JACK device does when its server goes
// away; the same over a real JACK server, with the screens, is in tests/setup/DeviceStopsJackTest.cpp.

#include "core/AudioEngine.h"
#include "tests/support/FailingAudioDevice.h"
#include "tests/support/UiTestSupport.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

// The suite compiles several test files as one: this file's own names stay in a namespace of its own.
namespace audio_engine_device_state_test
{

namespace
{
    using State = AudioEngine::DeviceState;
    using testsupport::EngineOnFailingDevice;
    using testsupport::FailingAudioDevice;
    using testsupport::pumpUntil;

    // What the chooser does when the user picks the device: the last setup, naming it.
    juce::String chooseTheDeviceAgain (juce::AudioDeviceManager& manager)
    {
        auto setup = manager.getAudioDeviceSetup();
        setup.inputDeviceName = setup.outputDeviceName = FailingAudioDevice::deviceName;
        return manager.setAudioDeviceSetup (setup, true);
    }

    // Every state the engine announced after this was made, in order.
    class StateLog final : public juce::ChangeListener
    {
    public:
        explicit StateLog (AudioEngine& e) : engine (e) { engine.addDeviceStateListener (this); }
        ~StateLog() override { engine.removeDeviceStateListener (this); }

        void changeListenerCallback (juce::ChangeBroadcaster*) override { seen.push_back (engine.getDeviceState()); }
        bool lastIs (State s) const { return ! seen.empty() && seen.back() == s; }

        // Forgets what was announced so far, the opening's own announcement included: it may still
        // wait in the message queue when the log is made (on a slow machine), and arrive later.
        void startHere()
        {
            testsupport::runPendingMessages();
            seen.clear();
        }

        std::vector<State> seen;

    private:
        AudioEngine& engine;
    };

    // The engine hears the device's square wave (amplitude 0.1) again.
    bool hearsTheDevice (AudioEngine& engine)
    {
        engine.getAndResetPeak();
        return static_cast<bool> (pumpUntil ([&] { return engine.getAndResetPeak() > 0.09f; }));
    }
}

TEST (AudioEngineDeviceState, ADeviceThatStopsByItselfIsClosedAndOpensAgainWhenChosenAgain)
{
    EngineOnFailingDevice rig;
    StateLog log (rig.engine);
    ASSERT_NE (rig.device(), nullptr);
    ASSERT_TRUE (pumpUntil ([&] { return rig.engine.getDeviceState() == State::running; }));
    ASSERT_TRUE (hearsTheDevice (rig.engine));
    ASSERT_TRUE (rig.engine.startOutput (AudioEngine::pinkNoise));
    log.startHere();

    rig.device()->failAsAServerThatWentAway();

    // The listeners hear it, output is off, and the dead device is gone from the manager (its own
    // thread had marked it closed), so the chooser no longer shows it as chosen.
    ASSERT_TRUE (pumpUntil ([&] { return log.lastIs (State::stopped); }));
    ASSERT_TRUE (pumpUntil ([&] { return rig.manager().getCurrentAudioDevice() == nullptr; }));
    EXPECT_EQ (rig.engine.getDeviceState(), State::stopped);
    EXPECT_FALSE (rig.engine.isDeviceRunning());
    EXPECT_FALSE (rig.engine.isOutputOn());

    // Choosing the same device again opens it: with the dead one still the manager's, the same
    // setup would have changed nothing.
    EXPECT_EQ (chooseTheDeviceAgain (rig.manager()), juce::String());
    ASSERT_NE (rig.device(), nullptr);
    ASSERT_TRUE (pumpUntil ([&] { return log.lastIs (State::running); }));
    EXPECT_EQ (log.seen, (std::vector<State> { State::stopped, State::running }));
    EXPECT_TRUE (hearsTheDevice (rig.engine));
}

// A device going away by itself reports no rate a moment before it tells the engine it stopped;
// a check of the device in that moment must not announce it as running again.
TEST (AudioEngineDeviceState, ADeviceHalfwayThroughStoppingIsAnnouncedOnlyAsStopped)
{
    EngineOnFailingDevice rig;
    StateLog log (rig.engine);
    ASSERT_TRUE (pumpUntil ([&] { return rig.engine.getDeviceState() == State::running; }));
    ASSERT_TRUE (hearsTheDevice (rig.engine));
    log.startHere();

    rig.device()->holdStopHalfway (true);
    rig.device()->failAsAServerThatWentAway();
    ASSERT_TRUE (testsupport::waitFor ([&] { return rig.device()->isHalfwayStopped(); }));

    rig.manager().sendSynchronousChangeMessage();   // the engine checks its device on every change
    EXPECT_EQ (log.seen, std::vector<State>());

    rig.device()->holdStopHalfway (false);
    ASSERT_TRUE (pumpUntil ([&] { return log.lastIs (State::stopped); }));
    EXPECT_EQ (log.seen, (std::vector<State> { State::stopped }));
}

// JUCE's JACK device when the client it was connected to leaves and the server stays: it runs on
// with no channel, silently. Choosing the client again must open it anew.
TEST (AudioEngineDeviceState, ADeviceLeftWithNoChannelCountsAsStoppedAndOpensAgainWhenChosenAgain)
{
    EngineOnFailingDevice rig;
    StateLog log (rig.engine);
    ASSERT_TRUE (pumpUntil ([&] { return rig.engine.getDeviceState() == State::running; }));
    ASSERT_TRUE (hearsTheDevice (rig.engine));
    log.startHere();

    testsupport::deref (rig.device()).loseEveryChannel();

    ASSERT_TRUE (pumpUntil ([&] { return log.lastIs (State::stopped); }));
    ASSERT_TRUE (pumpUntil ([&] { return rig.manager().getCurrentAudioDevice() == nullptr; }));
    EXPECT_EQ (rig.engine.getDeviceState(), State::stopped);

    EXPECT_EQ (chooseTheDeviceAgain (rig.manager()), juce::String());
    ASSERT_TRUE (pumpUntil ([&] { return log.lastIs (State::running); }));
    // First the device running without its channels (they may only be late, see below), then the
    // loss once they stayed away, then the device chosen again.
    EXPECT_EQ (log.seen, (std::vector<State> { State::running, State::stopped, State::running }));
    EXPECT_TRUE (hearsTheDevice (rig.engine));
}

// Two losses no device announces, each seen at the engine's checks: a JACK client killed under the
// engine (the server drops its ports, and JUCE's device, its own ports and channels intact, may call
// back with silence: it no longer lists what it was chosen for, a loss at the next check with no
// grace); and JUCE's ALSA device unplugged (its thread ends on the failed read or write and tells no
// one: it stays open and playing without a block, and a second without one is the loss). A device of
// another type that falls silent (a stalled server, a hung thread) is left to the screens' own waits.
TEST (AudioEngineDeviceState, ALossNoDeviceAnnouncesCountsAsStoppedAndOpensAgainWhenChosenAgain)
{
    struct Case
    {
        const char* what;
        const char* deviceType;
        std::function<void (FailingAudioDevice&)> lose;
    };

    const Case cases[] = {
        { "the chosen JACK client's ports vanish", FailingAudioDevice::typeName,
          [] (FailingAudioDevice& d) { d.losePeersPorts(); } },
        { "an ALSA device stops calling back", "ALSA",
          [] (FailingAudioDevice& d)
          {
              d.fallSilent();
              ASSERT_TRUE (testsupport::waitFor ([&] { return d.isSilent(); })) << "hang guard";
          } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        EngineOnFailingDevice rig (c.deviceType);
        StateLog log (rig.engine);
        ASSERT_TRUE (pumpUntil ([&] { return rig.engine.getDeviceState() == State::running; }));
        ASSERT_TRUE (hearsTheDevice (rig.engine));
        log.startHere();

        c.lose (testsupport::deref (rig.device()));

        ASSERT_TRUE (pumpUntil ([&] { return log.lastIs (State::stopped); }));
        ASSERT_TRUE (pumpUntil ([&] { return rig.manager().getCurrentAudioDevice() == nullptr; }));
        EXPECT_EQ (log.seen, std::vector<State> { State::stopped });

        EXPECT_EQ (chooseTheDeviceAgain (rig.manager()), juce::String());
        ASSERT_TRUE (pumpUntil ([&] { return log.lastIs (State::running); }));
        EXPECT_EQ (log.seen, (std::vector<State> { State::stopped, State::running }));
        EXPECT_TRUE (hearsTheDevice (rig.engine));
    }
}

TEST (AudioEngineDeviceState, ADeviceOfAnotherTypeThatFallsSilentStaysRunning)
{
    EngineOnFailingDevice rig;
    ASSERT_TRUE (pumpUntil ([&] { return rig.engine.getDeviceState() == State::running; }));

    auto& device = testsupport::deref (rig.device());
    device.fallSilent();
    ASSERT_TRUE (testsupport::waitFor ([&] { return device.isSilent(); })) << "hang guard";

    // Three of the ALSA device's seconds pass with the device silent.
    testsupport::pump (3000);
    EXPECT_EQ (rig.engine.getDeviceState(), State::running);
    EXPECT_NE (rig.manager().getCurrentAudioDevice(), nullptr);
}

// A JACK device just opened has its channels only once the server has run a cycle with its
// connections, which on a loaded machine can come after the engine's first checks: no channel for a
// moment is no loss, and the device runs on when they come.
TEST (AudioEngineDeviceState, ChannelsThatComeLateAreNoLoss)
{
    EngineOnFailingDevice rig;
    StateLog log (rig.engine);
    ASSERT_TRUE (pumpUntil ([&] { return rig.engine.getDeviceState() == State::running; }));
    ASSERT_TRUE (hearsTheDevice (rig.engine));
    log.startHere();

    auto& device = testsupport::deref (rig.device());
    device.loseEveryChannel();

    // A check has seen the device without a channel: it announced it, still running.
    ASSERT_TRUE (pumpUntil ([&] { return ! log.seen.empty(); }));
    EXPECT_EQ (log.seen, std::vector<State> { State::running });
    EXPECT_EQ (rig.engine.getDeviceState(), State::running);

    device.connectEveryChannel();
    ASSERT_TRUE (pumpUntil ([&] { return log.seen.size() == 2; }));
    EXPECT_TRUE (hearsTheDevice (rig.engine));
    EXPECT_EQ (log.seen, (std::vector<State> { State::running, State::running }));
    EXPECT_NE (rig.manager().getCurrentAudioDevice(), nullptr);
}

// JUCE's JACK device connects its ports once, as it opens, and a busy server may refuse some of the
// connections: the device then runs on fewer outputs than asked for and says nothing. The engine
// opens it once more, twice at most. A device of another type, or one whose channels the user picked
// by hand, is left as it opened.
TEST (AudioEngineDeviceState, AJackDeviceOpenedOnFewerChannelsThanAskedForIsOpenedAgain)
{
    struct Case
    {
        const char* what;
        const char* deviceType;
        int shortOpens;
        bool pickedByHand;
        int opens, outputs;
    };

    const Case cases[] = {
        { "a JACK device short once", "JACK", 1, false, 2, 2 },
        { "a JACK device that stays short", "JACK", 5, false, 3, 1 },
        { "a device of another type", FailingAudioDevice::typeName, 1, false, 1, 1 },
        { "a JACK device on channels picked by hand", "JACK", 1, true, 1, 1 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        EngineOnFailingDevice rig (c.deviceType);
        auto& manager = rig.manager();
        ASSERT_TRUE (pumpUntil ([&] { return rig.engine.getDeviceState() == State::running; }));

        // The user chooses the device afresh, and its open comes out short.
        manager.closeAudioDevice();
        rig.type->openShort (c.shortOpens);
        const auto before = rig.type->devicesMade();
        auto setup = manager.getAudioDeviceSetup();
        if (c.pickedByHand)
        {
            setup.useDefaultOutputChannels = false;
            setup.outputChannels.setRange (0, 2, true);
        }
        ASSERT_EQ (manager.setAudioDeviceSetup (setup, true), juce::String());

        const auto opens = [&] { return rig.type->devicesMade() - before; };
        const auto outputs = [&]
        {
            auto* device = manager.getCurrentAudioDevice();
            return device == nullptr ? -1 : device->getActiveOutputChannels().countNumberOfSetBits();
        };
        ASSERT_TRUE (pumpUntil ([&] { return opens() == c.opens && outputs() == c.outputs; }))
            << opens() << " opens, " << outputs() << " outputs";

        // Longer than the engine lets a device run short before it opens it again: no other open.
        testsupport::pump (2500);
        EXPECT_EQ (opens(), c.opens);
        EXPECT_EQ (outputs(), c.outputs);
        EXPECT_EQ (rig.engine.getDeviceState(), State::running);
        EXPECT_TRUE (hearsTheDevice (rig.engine));
    }
}

// A screen that lists the device's outputs hears of other outputs on a device that runs throughout.
TEST (AudioEngineDeviceState, ListenersHearOfOtherChannelsOnARunningDevice)
{
    EngineOnFailingDevice rig;
    ASSERT_TRUE (pumpUntil ([&] { return rig.engine.getDeviceState() == State::running; }));
    StateLog log (rig.engine);
    auto& manager = rig.manager();

    const auto outputsOn = [&] (int n)
    {
        auto setup = manager.getAudioDeviceSetup();
        setup.useDefaultOutputChannels = false;
        setup.outputChannels.clear();
        setup.outputChannels.setRange (0, n, true);
        return manager.setAudioDeviceSetup (setup, true);
    };

    for (const int n : { 1, 2 })
    {
        const auto heard = log.seen.size();
        ASSERT_EQ (outputsOn (n), juce::String());
        ASSERT_TRUE (pumpUntil ([&] { return log.seen.size() > heard; })) << n << " outputs";
        EXPECT_EQ (log.seen.back(), State::running);
        EXPECT_EQ (testsupport::deref (rig.device()).getActiveOutputChannels().countNumberOfSetBits(), n);
    }
}

TEST (AudioEngineDeviceState, ADeviceThatReportsAnErrorCountsAsStoppedAndIsClosed)
{
    EngineOnFailingDevice rig;
    StateLog log (rig.engine);
    ASSERT_TRUE (pumpUntil ([&] { return rig.engine.getDeviceState() == State::running; }));

    // The device plays on after its report, and JUCE's manager sends no change message for it:
    // the engine's own check finds it.
    rig.device()->reportAnError();
    ASSERT_TRUE (pumpUntil ([&] { return rig.manager().getCurrentAudioDevice() == nullptr; }));
    EXPECT_EQ (rig.engine.getDeviceState(), State::stopped);
    EXPECT_TRUE (log.lastIs (State::stopped));

    EXPECT_EQ (chooseTheDeviceAgain (rig.manager()), juce::String());
    ASSERT_TRUE (pumpUntil ([&] { return rig.engine.getDeviceState() == State::running; }));
    EXPECT_TRUE (hearsTheDevice (rig.engine));
}

TEST (AudioEngineDeviceState, StopsTheProgramMakesAreNoFault)
{
    EngineOnFailingDevice rig;
    StateLog log (rig.engine);
    ASSERT_TRUE (pumpUntil ([&] { return rig.engine.getDeviceState() == State::running; }));
    auto& manager = rig.manager();

    struct Step
    {
        const char* what;
        std::function<void()> act;
        State expected;
    };

    const Step steps[] = {
        { "the engine's callback removed", [&] { manager.removeAudioCallback (&rig.engine); }, State::closed },
        { "and added again", [&] { manager.addAudioCallback (&rig.engine); }, State::running },
        { "every channel switched off",
          [&]
          {
              auto setup = manager.getAudioDeviceSetup();
              setup.useDefaultInputChannels = setup.useDefaultOutputChannels = false;
              setup.inputChannels.clear();
              setup.outputChannels.clear();
              manager.setAudioDeviceSetup (setup, true);
          },
          State::closed },
        { "and on again",
          [&]
          {
              auto setup = manager.getAudioDeviceSetup();
              setup.inputChannels.setRange (0, 2, true);
              setup.outputChannels.setRange (0, 2, true);
              manager.setAudioDeviceSetup (setup, true);
          },
          State::running },
        { "the device closed", [&] { manager.closeAudioDevice(); }, State::closed },
        { "and restarted", [&] { manager.restartLastAudioDevice(); }, State::running },
        { "no device chosen",
          [&]
          {
              auto setup = manager.getAudioDeviceSetup();
              setup.inputDeviceName = setup.outputDeviceName = {};
              manager.setAudioDeviceSetup (setup, true);
          },
          State::closed },
        { "the device chosen", [&] { chooseTheDeviceAgain (rig.manager()); }, State::running },
    };

    for (const auto& step : steps)
    {
        step.act();
        // The state is read live; the listeners hear of it from the manager's change message.
        EXPECT_EQ (rig.engine.getDeviceState(), step.expected) << step.what;
        ASSERT_TRUE (pumpUntil ([&] { return log.lastIs (step.expected); })) << step.what;
    }

    for (auto s : log.seen)
        EXPECT_NE (s, State::stopped);

    EXPECT_NE (manager.getCurrentAudioDevice(), nullptr);
}

TEST (AudioEngineDeviceState, AnEngineNeverOpenedIsClosed)
{
    AudioEngine engine;
    EXPECT_EQ (engine.getDeviceState(), State::closed);
    EXPECT_FALSE (engine.isDeviceRunning());
}

} // namespace audio_engine_device_state_test
