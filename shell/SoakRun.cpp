/*
 * Drives measurement runs on the program's own screens and prints the audio callback's costs on
 * request. begin resolves the names, opens the device when one is given and starts the first
 * entry, then switches on section timing, the signal handlers and the poll timer. From there the
 * timer does the work on the message thread: the handlers only raise flags, which timerCallback
 * takes and turns into a costs report or a switch to the next entry. The CPU sampler runs on the
 * same timer and keeps its maximum until a costs line prints and clears it.
 */
#include "shell/SoakRun.h"

#include "analysis/RTAPanel.h"
#include "analysis/SoundMeterPanel.h"
#include "shell/MainComponent.h"

#include <csignal>
#include <cstdio>
#include <ctime>
#include <iostream>

namespace
{
    // Set by the signal handler, read by the message thread's timer: a lock-free flag is all a
    // handler may touch.
    std::atomic<bool> costsAsked { false };
    std::atomic<bool> nextAsked { false };
    static_assert (std::atomic<bool>::is_always_lock_free);

    // Signals of one kind that arrive between two polls merge into one flag, so they give one
    // costs line or one switch, not several.
    extern "C" void askForCosts (int) { costsAsked.store (true); }
    extern "C" void askForNext (int) { nextAsked.store (true); }

    constexpr int signalPollMs = 200;

    // The CPU time in seconds of another thread of this process, by its Linux id: the kernel's clock
    // id of a thread's scheduler time (what glibc's pthread_getcpuclockid makes). Read from the
    // message thread, so the audio thread itself makes no system call for it. -1 when unreadable.
    double cpuSecondsOfThread (int linuxThreadId)
    {
        if (linuxThreadId <= 0)
            return -1.0;

        // The shift is done on an unsigned value because the complement of an id is negative as an
        // int. Thread 4321 gives -4322 * 8 = -34576, and with the low bits set -34570.
        const auto clock = static_cast<clockid_t> ((~static_cast<unsigned> (linuxThreadId) << 3) | 6u);
        timespec t {};
        if (::clock_gettime (clock, &t) != 0)
            return -1.0;

        return static_cast<double> (t.tv_sec) + static_cast<double> (t.tv_nsec) * 1.0e-9;
    }

    void startRta (juce::Component& screen, int mode)
    {
        if (auto* rta = dynamic_cast<RTAPanel*> (&screen))
        {
            // The synchronous notification lets the mode change take effect before the press.
            // triggerClick only posts the click, so the measurement starts once the message loop
            // runs again.
            rta->modeBox.setSelectedId (mode, juce::sendNotificationSync);
            rta->startButton.triggerClick();
        }
    }
}

// The table is static because the cycle keeps pointers to its entries for as long as the run
// lasts.
const std::vector<SoakRun::Start>& SoakRun::starts()
{
    static const std::vector<Start> table {
        { "device",       "device", nullptr },
        { "rta",          "rta",    [] (juce::Component& s) { startRta (s, 1); } },
        { "rta-transfer", "rta",    [] (juce::Component& s) { startRta (s, 2); } },
        { "response",     "soundmeter", [] (juce::Component& s) { if (auto* p = dynamic_cast<SoundMeterPanel*> (&s)) p->start(); } },
    };
    return table;
}

SoakRun::SoakRun (MainComponent& component) : main (component)
{
}

SoakRun::~SoakRun()
{
    stopTimer();
    main.getEngine().getCallbackSections().setEnabled (false);
    // The default action of these signals ends the process, so one sent after this point stops the
    // program.
    std::signal (SIGUSR1, SIG_DFL);
    std::signal (SIGUSR2, SIG_DFL);
}

// Every name is resolved before the device or a screen is touched, so an unknown name leaves
// everything as it was. Spaces around a name are ignored, but an empty entry, as in "rta,,device",
// is refused as unknown.
juce::String SoakRun::begin (const juce::String& name, const juce::String& deviceName)
{
    std::vector<const Start*> chosen;
    for (const auto& part : juce::StringArray::fromTokens (name, ",", {}))
    {
        const Start* start = nullptr;
        for (const auto& s : starts())
            if (part.trim() == s.name)
                start = &s;

        if (start == nullptr)
        {
            juce::StringArray names;
            for (const auto& s : starts())
                names.add (s.name);
            return "no soak named \"" + part.trim() + "\" (" + names.joinIntoString (", ") + ")";
        }

        chosen.push_back (start);
    }

    if (chosen.empty())
        return "no soak named";

    if (deviceName.isNotEmpty())
    {
        auto& manager = main.getEngine().getDeviceManager();
        if (manager.getCurrentAudioDeviceType() != "JACK")
            return "the device type is \"" + manager.getCurrentAudioDeviceType() + "\", not JACK: no JACK server answered";

        auto setup = manager.getAudioDeviceSetup();
        setup.inputDeviceName = setup.outputDeviceName = deviceName;
        setup.useDefaultInputChannels = setup.useDefaultOutputChannels = true;

        if (const auto error = manager.setAudioDeviceSetup (setup, true); error.isNotEmpty())
            return "cannot open the device \"" + deviceName + "\": " + error;
    }

    cycle = std::move (chosen);
    current = 0;
    startCurrent();

    // Timing and signals start after the first entry is in place, so a switch request always finds
    // a filled cycle.
    main.getEngine().getCallbackSections().setEnabled (true);
    std::signal (SIGUSR1, askForCosts);
    std::signal (SIGUSR2, askForNext);
    startTimer (signalPollMs);
    return {};
}

juce::String SoakRun::next()
{
    if (cycle.empty())
        return {};

    // In a list of three, entry 2 is followed by (2 + 1) % 3 = 0. A list of one starts its only
    // entry again.
    current = (current + 1) % cycle.size();
    startCurrent();
    return cycle[current]->name;
}

void SoakRun::startCurrent()
{
    const auto& start = *cycle[current];

    // Leaving a screen stops its measurement (MainComponent::showPanel); the same screen in another
    // mode is stopped by the mode change the press makes.
    main.showPanel (start.screenKey);

    if (start.press != nullptr)
        if (auto* screen = main.findPanel (start.screenKey))
            start.press (*screen);
}

void SoakRun::timerCallback()
{
    sampleAudioThreadCpu();

    // Reading and clearing in one step keeps a signal that arrives during the report for the next
    // poll.
    if (costsAsked.exchange (false))
        writeCosts();

    if (nextAsked.exchange (false))
        std::cout << "ZEL soak: switched to " << next() << std::endl;
}

void SoakRun::sampleAudioThreadCpu()
{
    const auto now = juce::Time::getMillisecondCounterHiRes() / 1000.0;
    if (now - cpuSampledAt < 1.0)
        return;

    const auto thread = main.getEngine().getCallbackCosts().recordingThread();
    const auto cpu = cpuSecondsOfThread (thread);

    // The share is CPU time over the time that really passed, as polls rarely land on a full
    // second: 0.015 s of CPU in 1.2 s counts as 0.0125. A sample counts only against an earlier
    // readable one of the same thread, since another thread's clock has a different starting
    // point.
    if (thread == cpuThread && cpu >= 0.0 && cpuAtSample >= 0.0)
        busiestSecond = std::max (busiestSecond, (cpu - cpuAtSample) / (now - cpuSampledAt));

    cpuThread = thread;
    cpuAtSample = cpu;
    cpuSampledAt = now;
}

void SoakRun::writeCosts()
{
    auto& costs = main.getEngine().getCallbackCosts();
    const auto s = costs.takeSnapshot();

    std::cout << "ZEL soak: blocks " << s.blocks()
              << " max " << juce::String (s.maximum, 4)
              << " p9999 " << juce::String (s.percentile (0.9999), 4)
              << " p99 " << juce::String (s.percentile (0.99), 4)
              << " over-half " << s.blocksOver (0.5)
              << " audio-thread " << costs.recordingThread()
              << " cpu-second-max " << juce::String (busiestSecond, 4) << std::endl;
    // Cleared after printing, so the next line reports the busiest second of its own interval.
    busiestSecond = 0.0;

    // Which section each block over half a period spent most of its time in, and the longest each
    // section took in any block.
    const auto sections = main.getEngine().getCallbackSections().takeSnapshot();
    std::cout << "ZEL soak: sections long-blocks " << sections.longBlocks;

    for (int i = 0; i < CallbackSections::numSections; ++i)
    {
        const auto section = static_cast<CallbackSections::Section> (i);
        std::cout << " " << CallbackSections::name (section) << " " << sections.charged[static_cast<size_t> (i)]
                  << " " << juce::String (sections.longest[static_cast<size_t> (i)], 4);
    }

    std::cout << std::endl;
}
