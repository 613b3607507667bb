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
//   ZEL soak: blocks 22500 max 0.0412 p9999 0.0213 p99 0.0071 over-half 0 audio-thread 4321 cpu-second-max 0.0150
//   ZEL soak: sections long-blocks 0 inputs 0 0.0110 generator 0 0.0040 ... rest 0 0.0002
//
// Costs are fractions of the block's period on the wall clock; audio-thread is the Linux id of the
// thread running the engine's callback, and cpu-second-max the largest share of a core that thread
// used in any one second, read once a second from the message thread (the audio thread reads no CPU
// clock: see AudioEngine's ScopedCostMeasure). The sections line charges each block over half a
// period to the section of the callback it spent most time in (count), and gives the longest each
// section took in any block, in periods (see CallbackSections).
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
    void sampleAudioThreadCpu();
    void startCurrent();

    MainComponent& main;
    std::vector<const Start*> cycle;
    size_t current = 0;

    // The audio thread's CPU clock at the last once-a-second sample, and the busiest second since the
    // last costs line (a share of one core).
    int cpuThread = 0;
    double cpuAtSample = -1.0, cpuSampledAt = 0.0, busiestSecond = 0.0;
};
