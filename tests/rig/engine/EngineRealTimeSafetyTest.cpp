// The engine's audio callback never touches the heap once the device has started, in any of its
// modes, with every stage of the output chain on and the analysers publishing.

#include "core/AudioEngine.h"
#include "tests/rig/RigTestHelpers.h"
#include "tests/support/CarHarness.h"
#include "tests/support/HeapWatch.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

// The heap watch (tests/support/HeapWatch.cpp) replaces this binary's global allocator. Its device
// watch counts everything the device thread does between two of its calls: the engine's callback,
// JUCE's device manager and the car.

TEST (EngineRealTimeSafety, AudioCallbackAllocatesNothingInAnyMode)
{
    testsupport::TempFolder temp;
    rigtest::writeWav (temp.file ("noise.wav"), SeededNoise::uniform (20000, 4), 44100.0);   // resampled

    // As many outputs as the engine asks for, each played on.
    rig::CarConfig config;
    config.numOutputs = 8;
    config.paths = { rig::PathConfig {} };
    config.noiseDbfs = -60.0;

    harness::EngineOnCar rig (config);
    auto& engine = rig.engine;
    ASSERT_NE (rig.device(), nullptr);
    ASSERT_EQ (rig.device()->getActiveOutputChannels().countNumberOfSetBits(), 8);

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

    heapwatch::DeviceThreadWatch watch;
    {
        const harness::ScopedCallback attached (rig.manager(), watch);

        // Output off: microphone only.
        ASSERT_TRUE (watch.runFor (200)) << "hang guard";

        // Pink noise through the whole chain, analysers full and publishing every block, with the
        // message thread redesigning the filters meanwhile.
        ASSERT_TRUE (engine.startOutput (AudioEngine::pinkNoise));
        for (int i = 0; i < 10; ++i)
        {
            gains[static_cast<size_t> (i)] += 1.0f;
            engine.setGraphicEQ (gains);
            ASSERT_TRUE (watch.runFor (50)) << "hang guard";
        }

        // File playback: playing, seeking, stopping, and a new file arriving while it plays.
        ASSERT_TRUE (engine.startOutput (AudioEngine::filePlayback));
        ASSERT_TRUE (watch.runFor (200)) << "hang guard";
        engine.seek (0.2);
        ASSERT_TRUE (watch.runFor (100)) << "hang guard";
        ASSERT_TRUE (engine.loadFile (temp.file ("noise.wav")));
        ASSERT_TRUE (watch.runFor (100)) << "hang guard";
        ASSERT_TRUE (engine.startOutput (AudioEngine::filePlayback));
        ASSERT_TRUE (watch.runFor (200)) << "hang guard";
        engine.stopOutput();
        ASSERT_TRUE (watch.runFor (100)) << "hang guard";
    }

    EXPECT_GT (watch.cyclesRun(), 1000);
    EXPECT_EQ (watch.allocationsCounted(), 0);
}
