#pragma once

// Shared by the tests that run the simulated car as a JACK client (tests/rig/virtual-car) on JACK
// servers of their own.

#include "tests/rig/jack/SpawnedProcess.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>
#include <juce_core/juce_core.h>

#include <atomic>
#include <string>

#include <unistd.h>

namespace jacktest
{
    // Whether one of PATH's folders holds an executable of that name.
    inline bool onPath (const juce::String& program)
    {
        const auto dirs = juce::StringArray::fromTokens (juce::SystemStats::getEnvironmentVariable ("PATH", {}), ":", {});

        for (const auto& dir : dirs)
            if (juce::File::isAbsolutePath (dir) && ::access (juce::File (dir).getChildFile (program).getFullPathName().toRawUTF8(), X_OK) == 0)
                return true;

        return false;
    }

    // stem-<pid>-<n>: a server or client name no other test, here or in a parallel process, uses.
    inline std::string uniqueName (const char* stem)
    {
        static std::atomic<int> counter { 0 };
        return std::string (stem) + "-" + std::to_string (::getpid()) + "-" + std::to_string (++counter);
    }

    // A stopping jackd deletes the metadata store that every JACK program of the user shares
    // (memory-mapped Berkeley DB files in /dev/shm/jack_db-<uid>), and programs opening or creating
    // it beside servers that start and stop have died of SIGBUS. Suites that stop servers run alone
    // (ctest RUN_SERIAL) and register this, so that before they exit one JACK client creates the
    // store again while nothing else runs: the tests that follow only ever open a complete store.
    class JackServersEnvironment : public ::testing::Environment
    {
    public:
        void TearDown() override
        {
            // A client creates the store whether or not a server answers; it never starts one.
            rig::SpawnedProcess::run ({ "env", "JACK_NO_START_SERVER=1", "jack_lsp" }, 5000);
        }
    };

    // The script that runs the car as a JACK client.
    inline std::string virtualCarScript()
    {
        return testsupport::testsSourceFolder().getChildFile ("rig/virtual-car").getFullPathName().toStdString();
    }

    // Runs the car through its script on a car file, as JACK client `name`, and waits until the
    // script reports it ready.
    inline ::testing::AssertionResult startVirtualCar (rig::SpawnedProcess& process, const juce::File& config,
                                                       const std::string& name, int timeoutMs)
    {
        const auto script = virtualCarScript();

        if (! process.start ({ script, "--config", config.getFullPathName().toStdString(), "--name", name }))
            return ::testing::AssertionFailure() << "cannot run " << script;

        if (! process.waitForStdoutLine ("ready", timeoutMs))
            return ::testing::AssertionFailure() << "the car never became ready:\n" << process.getStderr();

        return ::testing::AssertionSuccess();
    }
}
