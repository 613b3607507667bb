#include "core/StimulusRecorder.h"
#include "tests/rig/CarModel.h"
#include "tests/rig/PathEstimate.h"
#include "tests/rig/RigTestHelpers.h"
#include "tests/rig/VirtualCarDevice.h"
#include "tests/support/CarHarness.h"
#include "tests/support/HeapWatch.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <thread>
#include <utility>

// The heap watch (tests/support/HeapWatch.cpp) replaces this binary's global allocator.
using heapwatch::allocations;
using heapwatch::watching;

namespace
{
    // Where allocations of the test below go, so that the compiler cannot leave them out.
    int* volatile allocated = nullptr;
}

// The checks below would pass vacuously if the heap watch saw nothing: it counts a thread's
// allocations while that thread watches, and only that thread's.
TEST (RealTimeSafety, TheHeapWatchCountsTheWatchingThreadsAllocations)
{
    allocations = 0;
    allocated = new int[100];
    delete[] allocated;
    EXPECT_EQ (allocations, 0) << "counted while not watching";

    watching = true;
    allocated = new int[100];
    const long own = allocations;
    watching = false;
    delete[] allocated;
    EXPECT_EQ (own, 1);

    long otherCount = -1;
    std::thread other ([&]
    {
        watching = true;
        allocations = 0;
        allocated = new int[100];
        otherCount = allocations;
        watching = false;
        delete[] allocated;
    });
    other.join();

    EXPECT_EQ (otherCount, 1);
    EXPECT_EQ (allocations, own) << "another thread's allocation was counted here";
}

TEST (RealTimeSafety, ProcessAllocatesNothing)
{
    testsupport::TempFolder temp;
    rigtest::writeWav (temp.file ("ir.wav"), SeededNoise::uniform (600, 3, 0.2f), 48000.0);

    rig::CarConfig config;
    rig::PathConfig a;
    a.delaySamples = 1234.5;
    a.poly = { 0.1, 0.0, 0.0, 0.01 };
    a.t60Seconds = 0.3;
    a.firFile = temp.file ("ir.wav");
    config.paths = { a, a };
    config.paths[1].output = 1;
    config.noiseDbfs = -40.0;
    config.secondInput = rig::SecondInput::path;
    config.secondPath.t60Seconds = 0.1;

    // The same car with two outputs, and with eight, the six more each on a path of their own.
    for (const int numOutputs : { 2, 8 })
    {
        SCOPED_TRACE (std::to_string (numOutputs) + " outputs");
        config.numOutputs = numOutputs;
        config.paths.resize (2);
        for (int k = 2; k < numOutputs; ++k)
        {
            rig::PathConfig more;
            more.output = k;
            more.delaySamples = 100.25 * k;
            config.paths.push_back (more);
        }

        rig::CarModel car (config, 48000.0);
        const auto out = SeededNoise::uniform (20000, 1);
        std::vector<float> mic (out.size()), in2 (out.size());

        watching = true;
        allocations = 0;
        size_t start = 0;
        for (const int n : { 1, 37, 256, 4096, 300, 5000 })
        {
            const float* outs[rig::CarModel::maxOutputs] {};
            for (int k = 0; k < numOutputs; ++k)
                outs[k] = n == 37 && k == 1 ? nullptr : out.data() + start;
            float* ins[] = { mic.data() + start, n == 300 ? nullptr : in2.data() + start };
            car.process (outs, ins, n);
            start += static_cast<size_t> (n);
        }
        car.reset();
        const long counted = allocations;
        watching = false;

        EXPECT_EQ (counted, 0);
    }
}

TEST (RealTimeSafety, DeviceLoopAllocatesNothing)
{
    // The default car, and one of eight outputs whose last output has a path as well.
    for (const int numOutputs : { 2, 8 })
    {
        SCOPED_TRACE (std::to_string (numOutputs) + " outputs");
        rig::CarConfig config;
        config.numOutputs = numOutputs;
        rig::PathConfig path;
        path.delaySamples = 300.7;
        path.t60Seconds = 0.2;
        config.paths = { path };
        path.output = numOutputs - 1;
        config.paths.push_back (path);
        config.noiseDbfs = -60.0;

        juce::AudioDeviceManager manager;
        manager.addAudioDeviceType (std::make_unique<rig::VirtualCarDeviceType> (config, false));
        manager.setCurrentAudioDeviceType (rig::VirtualCarDeviceType::typeName, true);
        ASSERT_EQ (manager.initialise (2, 8, nullptr, true), juce::String());
        ASSERT_EQ (manager.getCurrentAudioDevice()->getActiveOutputChannels().countNumberOfSetBits(), numOutputs);

        // Everything the device does between two of the watch's calls, the car included, must run
        // without the heap; the watch plays a pattern so that the car's paths carry a signal.
        heapwatch::DeviceThreadWatch watch (heapwatch::DeviceThreadWatch::Outputs::pattern);
        {
            const harness::ScopedCallback attached (manager, watch);
            ASSERT_TRUE (watch.runFor (400)) << "hang guard";
        }
        manager.closeAudioDevice();

        EXPECT_EQ (watch.allocationsCounted(), 0);
    }
}

TEST (RealTimeSafety, TakesAllocateNothingOnTheDeviceThread)
{
    rig::CarConfig config;
    rig::PathConfig path;
    path.delaySamples = 300.7;
    config.paths = { path };
    config.noiseDbfs = -60.0;
    harness::EngineOnCar rig (config);

    StimulusRecorder recorder (rig.manager());
    heapwatch::DeviceThreadWatch watch;
    const harness::ScopedCallback attached (rig.manager(), watch);
    ASSERT_TRUE (watch.runFor (20)) << "hang guard";

    // Takes that complete, one that is cancelled while it plays, and one on both outputs; the message
    // thread sizes each before it starts, so the device thread only copies.
    const auto sweep = rig::makeLogSweep (48000.0, 0.25, 20.0, 20000.0, 0.5f);
    for (int take = 0; take < 4; ++take)
    {
        auto request = harness::takeOnOutput1 (sweep.size() + 4800, sweep);
        if (take == 3)
            request.outputs.setBit (1);

        if (take == 2)
        {
            ASSERT_TRUE (recorder.start (std::move (request)).wasOk());
            ASSERT_TRUE (watch.runFor (5)) << "hang guard";
            recorder.cancel();
        }
        else
        {
            ASSERT_TRUE (harness::record (recorder, std::move (request)));
        }
    }

    ASSERT_TRUE (watch.runFor (20)) << "hang guard";
    EXPECT_EQ (watch.allocationsCounted(), 0);
}
