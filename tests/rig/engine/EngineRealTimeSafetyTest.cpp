// The engine's audio callback never touches the heap once the device has started, in any of its
// modes, with every stage of the output chain on and the analysers publishing.

#include "core/AudioEngine.h"
#include "tests/rig/RigTestHelpers.h"
#include "tests/rig/VirtualCarDevice.h"
#include "tests/support/HeapWatch.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <atomic>

// The heap watch (tests/support/HeapWatch.cpp) replaces this binary's global allocator.
using heapwatch::allocations;
using heapwatch::watching;

namespace
{
    // A second callback on the engine's device manager. It stops watching when it is called and
    // starts again when it returns, so everything else the device thread does between two of its
    // calls is counted: the engine's callback, JUCE's device manager and the car.
    class Watcher final : public juce::AudioIODeviceCallback
    {
    public:
        void audioDeviceIOCallbackWithContext (const float* const*, int, float* const* outputs, int numOutputs,
                                               int numSamples, const juce::AudioIODeviceCallbackContext&) override
        {
            watching = false;
            if (cycles.load() > 4)   // the first cycles may still be sizing JUCE's own buffers
                counted += allocations;
            allocations = 0;

            for (int c = 0; c < numOutputs; ++c)
                std::fill (outputs[c], outputs[c] + numSamples, 0.0f);

            ++cycles;
            watching = true;
        }

        void audioDeviceAboutToStart (juce::AudioIODevice*) override {}
        void audioDeviceStopped() override { watching = false; }

        // Lets the device run another `more` cycles.
        void runFor (int more)
        {
            const auto target = cycles.load() + more;
            while (cycles.load() < target)
                juce::Thread::sleep (1);
        }

        std::atomic<long> counted { 0 };
        std::atomic<int> cycles { 0 };
    };
}

TEST (EngineRealTimeSafety, AudioCallbackAllocatesNothingInAnyMode)
{
    testsupport::ScopedSettingsFolder settings;
    testsupport::TempFolder temp;
    rigtest::writeWav (temp.file ("noise.wav"), rigtest::uniformNoise (20000, 4), 44100.0);   // resampled

    rig::CarConfig config;
    config.paths = { rig::PathConfig {} };
    config.noiseDbfs = -60.0;

    AudioEngine engine;
    engine.getDeviceManager().addAudioDeviceType (std::make_unique<rig::VirtualCarDeviceType> (config, false));
    engine.reinitialiseDevice();
    ASSERT_NE (engine.getDeviceManager().getCurrentAudioDevice(), nullptr);

    OutputFilters::GraphicGains gains {};
    for (size_t i = 0; i < gains.size(); ++i)
        gains[i] = static_cast<float> (i % 7) - 3.0f + 0.5f;
    engine.setGraphicEQ (gains);
    engine.setCrossover (80.0f, 48, 0, 8000.0f, 48, 0, { { 100.0f, 3.0f, 2.0f }, { 500.0f, -4.0f, 1.0f },
                                                         { 2000.0f, 2.0f, 4.0f }, { 6000.0f, -2.0f, 0.7f } });
    engine.setEQEnabled (true);
    engine.setCrossoverEnabled (true);
    engine.acquireTransferAnalyser();
    ASSERT_TRUE (engine.loadFile (temp.file ("noise.wav")));

    Watcher watcher;
    engine.getDeviceManager().addAudioCallback (&watcher);

    // Output off: microphone only.
    watcher.runFor (200);

    // Pink noise through the whole chain, analysers full and publishing every block, with the
    // message thread redesigning the filters meanwhile.
    ASSERT_TRUE (engine.startOutput (AudioEngine::pinkNoise));
    for (int i = 0; i < 10; ++i)
    {
        gains[static_cast<size_t> (i)] += 1.0f;
        engine.setGraphicEQ (gains);
        watcher.runFor (50);
    }

    // File playback: playing, seeking, stopping, and a new file arriving while it plays.
    ASSERT_TRUE (engine.startOutput (AudioEngine::filePlayback));
    watcher.runFor (200);
    engine.seek (0.2);
    watcher.runFor (100);
    ASSERT_TRUE (engine.loadFile (temp.file ("noise.wav")));
    watcher.runFor (100);
    ASSERT_TRUE (engine.startOutput (AudioEngine::filePlayback));
    watcher.runFor (200);
    engine.stopOutput();
    watcher.runFor (100);

    engine.getDeviceManager().removeAudioCallback (&watcher);
    engine.shutdownAudio();

    EXPECT_GT (watcher.cycles.load(), 1000);
    EXPECT_EQ (watcher.counted.load(), 0);
}
