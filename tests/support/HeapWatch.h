#pragma once

// Counts the heap allocations a thread makes while it is being watched. Replacing the global
// allocator is the only way to see allocations hidden inside library calls, so the count comes with
// a replacement of the global operator new and delete: HeapWatch.cpp, compiled into the test binaries
// that watch (and into no other, since it replaces the allocator of the whole program).

#include "tests/support/TestSupport.h"

#include <juce_audio_devices/juce_audio_devices.h>

#include <algorithm>
#include <atomic>

namespace heapwatch
{
    // Per thread: whether this thread's allocations are counted, and how many have been so far. A
    // test sets watching, clears allocations, runs the code in question, then reads allocations.
    extern thread_local bool watching;
    extern thread_local long allocations;

    // A further callback on a device (add it with harness::ScopedCallback). It stops watching while
    // it runs and starts again when it returns, so it counts every allocation the device thread makes
    // between two of its calls: the device's own loop (the simulated car included) and every other
    // callback on it, the engine's or a screen's. The first cycles are not counted: JUCE may still be
    // sizing its own buffers then.
    class DeviceThreadWatch final : public juce::AudioIODeviceCallback
    {
    public:
        // What it plays: silence beside another callback, or a fixed pattern when the device's own
        // processing (the car's paths) should carry a signal.
        enum class Outputs { silence, pattern };

        explicit DeviceThreadWatch (Outputs whatToPlay = Outputs::silence) : outputs (whatToPlay) {}

        void audioDeviceIOCallbackWithContext (const float* const*, int, float* const* outputChannels, int numOutputs,
                                               int numSamples, const juce::AudioIODeviceCallbackContext&) override
        {
            watching = false;
            if (cycles.load() >= warmUpCycles)
                counted += allocations;
            allocations = 0;

            for (int c = 0; c < numOutputs; ++c)
            {
                if (outputChannels[c] == nullptr)
                    continue;
                if (outputs == Outputs::silence)
                    std::fill (outputChannels[c], outputChannels[c] + numSamples, 0.0f);
                else
                    for (int i = 0; i < numSamples; ++i)
                        outputChannels[c][i] = 0.1f * static_cast<float> ((i * 31 + c * 7) % 17 - 8);
            }

            ++cycles;
            watching = true;
        }

        void audioDeviceAboutToStart (juce::AudioIODevice*) override {}
        void audioDeviceStopped() override { watching = false; }

        // Lets the device run `more` cycles; false only when the hang guard passed first.
        bool runFor (int more)
        {
            const auto target = cycles.load() + more;
            return testsupport::waitFor ([&] { return cycles.load() >= target; });
        }

        long allocationsCounted() const { return counted.load(); }
        int cyclesRun() const { return cycles.load(); }

    private:
        static constexpr int warmUpCycles = 5;

        const Outputs outputs;
        std::atomic<long> counted { 0 };
        std::atomic<int> cycles { 0 };
    };
}
