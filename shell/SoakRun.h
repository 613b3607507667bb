#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <vector>

class MainComponent;

// For soaking only (scripts/jack-soak): "--soak NAME [DEVICE]" on the command line opens the JACK
// device named DEVICE (a JACK client, e.g. the simulated car) for input and output as the device
// screen would, shows the screen NAME names and presses its start control, then leaves the program
// running. On SIGUSR1 it writes one line to stdout with the engine's callback costs since the
// previous line (see CallbackCostHistogram), read on the message thread.
//
// NAME may list several soaks, "rta-transfer,device,rta": the first starts, and each SIGUSR2 moves
// on to the next (after the last, the first again) as a user switching screens would, writing
//
//   ZEL soak: switched to device
//
//   ZEL soak: blocks 22500 max 0.0412 p9999 0.0213 p99 0.0071 over-half 0 audio-thread 4321 cpu-max 0.0390 cpu-p9999 0.0201 cpu-over-half 0
//
// Costs are fractions of the block's period, on the wall clock and then (cpu-) on the audio thread's
// own CPU clock, which a soak switches on; audio-thread is the Linux id of the thread running the
// engine's callback.
class SoakRun final : private juce::Timer
{
public:
    // What NAME can be: a screen key and what is pressed on it.
    struct Start
    {
        const char* name;
        const char* screenKey;
        void (*press) (juce::Component& screen);  // null: the screen measures by being shown
    };

    static const std::vector<Start>& starts();

    // The component outlives this.
    explicit SoakRun (MainComponent& component);
    ~SoakRun() override;

    // Opens the device (when one is named), shows the screen and starts it. Empty when it worked,
    // else why not.
    juce::String begin (const juce::String& name, const juce::String& deviceName);

    // Leaves the current soak's screen for the next one in the list and starts it; returns its name.
    juce::String next();

private:
    void timerCallback() override;
    void writeCosts();
    void startCurrent();

    MainComponent& main;
    std::vector<const Start*> cycle;
    size_t current = 0;
};
