#include "shell/SoakRun.h"

#include "analysis/RTAPanel.h"
#include "shell/MainComponent.h"

#include <csignal>
#include <cstdio>
#include <iostream>

namespace
{
    // Set by the signal handler, read by the message thread's timer: a lock-free flag is all a
    // handler may touch.
    std::atomic<bool> costsAsked { false };
    std::atomic<bool> nextAsked { false };
    static_assert (std::atomic<bool>::is_always_lock_free);

    extern "C" void askForCosts (int) { costsAsked.store (true); }
    extern "C" void askForNext (int) { nextAsked.store (true); }

    constexpr int signalPollMs = 200;

    void startRta (juce::Component& screen, int mode)
    {
        if (auto* rta = dynamic_cast<RTAPanel*> (&screen))
        {
            rta->modeBox.setSelectedId (mode, juce::sendNotificationSync);
            rta->startButton.triggerClick();
        }
    }
}

const std::vector<SoakRun::Start>& SoakRun::starts()
{
    static const std::vector<Start> table {
        { "device",       "device", nullptr },
        { "rta",          "rta",    [] (juce::Component& s) { startRta (s, 1); } },
        { "rta-transfer", "rta",    [] (juce::Component& s) { startRta (s, 2); } },
    };
    return table;
}

SoakRun::SoakRun (MainComponent& component) : main (component)
{
}

SoakRun::~SoakRun()
{
    stopTimer();
    main.getEngine().setCallbackCpuCostsRecorded (false);
    std::signal (SIGUSR1, SIG_DFL);
    std::signal (SIGUSR2, SIG_DFL);
}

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

    // Two system calls a block, for a soak only (AudioEngine::getCallbackCpuCosts).
    main.getEngine().setCallbackCpuCostsRecorded (true);
    std::signal (SIGUSR1, askForCosts);
    std::signal (SIGUSR2, askForNext);
    startTimer (signalPollMs);
    return {};
}

juce::String SoakRun::next()
{
    if (cycle.empty())
        return {};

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
    if (costsAsked.exchange (false))
        writeCosts();

    if (nextAsked.exchange (false))
        std::cout << "ZEL soak: switched to " << next() << std::endl;
}

void SoakRun::writeCosts()
{
    auto& costs = main.getEngine().getCallbackCosts();
    const auto s = costs.takeSnapshot();
    const auto cpu = main.getEngine().getCallbackCpuCosts().takeSnapshot();

    std::cout << "ZEL soak: blocks " << s.blocks()
              << " max " << juce::String (s.maximum, 4)
              << " p9999 " << juce::String (s.percentile (0.9999), 4)
              << " p99 " << juce::String (s.percentile (0.99), 4)
              << " over-half " << s.blocksOver (0.5)
              << " audio-thread " << costs.recordingThread()
              << " cpu-max " << juce::String (cpu.maximum, 4)
              << " cpu-p9999 " << juce::String (cpu.percentile (0.9999), 4)
              << " cpu-over-half " << cpu.blocksOver (0.5) << std::endl;
}
