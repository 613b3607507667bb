#pragma once

// The simulated car over a real JACK server (dummy backend): the car as a JACK client through
// tests/rig/virtual-car, a server name of each test's own, a jackd of the test's own where one is
// needed, and the audio engine opened on the car the way the user opens it in the device chooser.
// The same in process is in CarHarness.h; tests/rig/README.md shows a screen's test on both.
//
//     using LevelMeterOverJack = harness::EngineOverJackTest;
//
//     TEST_F (LevelMeterOverJack, ReadsTheCalibrator)
//     {
//         ASSERT_TRUE (startCar (car, R"({ "calibrator": { "freqHz": 1000, "levelDbfs": -26 } })"));
//         ASSERT_TRUE (openEngineOn (car));
//         ...
//     }
//
// What earlier runs taught, kept here so that no test has to remember it:
// - Each test runs against a JACK server name of its own (JACK_DEFAULT_SERVER) and no JACK program
//   may start a server behind its back (JACK_NO_START_SERVER): tests never share or stop each
//   other's server.
// - Every process a test starts leads its own process group and is stopped whole
//   (rig::SpawnedProcess), so nothing outlives a failed test. The cars stop before the server.
// - Servers run with --sync (the car script's too): a late client delays the graph instead of losing
//   a block, so recordings stay exact on a busy machine.
// - A stopping jackd deletes the metadata store every JACK program of the user shares, and programs
//   beside it have died of SIGBUS. Suites using this are declared STARTS_JACK_SERVERS in
//   zel_add_test_suite: each test gets a /dev/shm of its own (tests/support/private-mounts), so they
//   run side by side (alone where the machine grants no mount namespace); linking this registers
//   JackServersEnvironment, which lets one JACK client create the store again before the test
//   process exits.
// - Without jackd every test skips, saying why.
// - libjack's calls block without a deadline of their own, and once, in dozens of full runs, a test
//   sat silent until ctest killed it. Every blocking step here (starting and stopping servers and
//   cars, opening and closing the engine's device) and each test as a whole is a WatchedStep
//   (HangWatch.h): a hang reports the step, every thread's stack and the logs, then aborts.

#include "core/AudioEngine.h"
#include "tests/rig/jack/SpawnedProcess.h"
#include "tests/support/HangWatch.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>
#include <juce_core/juce_core.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace harness
{
    using testsupport::hangGuardMs;

    // Whether one of PATH's folders holds an executable of that name.
    bool onPath (const juce::String& program);

    // stem-<pid>-<n>: a server or client name no other test, here or in a parallel process, uses.
    std::string uniqueName (const char* stem);

    // jack_lsp's port list for the current server (JACK_DEFAULT_SERVER); nullopt when none answers.
    std::optional<std::vector<std::string>> jackPorts();
    bool jackServerAnswers();

    // The script that runs the car as a JACK client, and the client program it runs.
    std::string virtualCarScript();
    std::string virtualCarClient();

    // See the top of this file; registered by linking it.
    class JackServersEnvironment : public ::testing::Environment
    {
    public:
        void TearDown() override;
    };

    //==============================================================================================
    // A jackd of the test's own: dummy backend, 48 kHz, period 256, two inputs and outputs, --sync,
    // its output in a log file. Stopped with SIGTERM (and its group killed if it lingers) on
    // destruction. Once stopped it can be started again, under the same name.
    class JackServer
    {
    public:
        // Starts it and waits until it answers; fails with its log when it exits or hangs.
        ::testing::AssertionResult start (const juce::File& log);
        bool isRunning() { return jackd != nullptr && jackd->isRunning(); }
        pid_t pid() const { return jackd != nullptr ? jackd->getPid() : -1; }
        bool stop();

    private:
        juce::File logFile;
        std::unique_ptr<rig::SpawnedProcess> jackd;
    };

    // The car as a JACK client named `name`, run by its script, its stderr in `log`.
    struct JackCar
    {
        std::string name;
        juce::File log;
        std::unique_ptr<rig::SpawnedProcess> process = std::make_unique<rig::SpawnedProcess>();
    };

    //==============================================================================================
    // Waits until the JACK device of `manager` has `inputs` active inputs and `outputs` active
    // outputs. JUCE counts a channel as active once JACK reports its port connected, which on a
    // loaded machine comes after the open, through the port-connect notice it handles on the message
    // thread: this runs the message loop, as the program's own would. Fails, saying why, when the
    // device went away meanwhile or the hang guard passed with other counts.
    ::testing::AssertionResult waitUntilConnected (juce::AudioDeviceManager& manager, int inputs, int outputs);

    // A test fixture for everything over JACK. SetUp skips without jackd and gives the test its own
    // server name; TearDown stops the cars (the last started first, since the first one may own the
    // server) and the test's own server, and clears what a stopped server leaves in /dev/shm.
    class JackTest : public ::testing::Test
    {
    protected:
        void SetUp() override;
        void TearDown() override;

        // A jackd of this test's own; without it the first car's script starts one (and stops it
        // when that car stops).
        ::testing::AssertionResult startServer();

        // Writes the car file and runs the car as JACK client through its script until the script
        // reports it ready (its ports exist). Stopped in TearDown unless the test stops it first.
        ::testing::AssertionResult startCar (JackCar& which, const juce::String& json);

        // The same car, stopped or gone with its server, run again under its old name: to the
        // program it is the same device coming back.
        ::testing::AssertionResult startCarAgain (JackCar& which, const juce::String& json);

        // SIGTERM, then waits for the script's own cleanup; true when it exited with status 0.
        static bool stopCar (JackCar& which);

        // The car's JACK client dies as a crashing client does (SIGKILL: it closes nothing and says
        // nothing to the server), and the script, which passes the client's end on, exits. Fails
        // unless the client was running and the script reported it killed.
        static ::testing::AssertionResult killCarsClient (JackCar& which);

        testsupport::TempFolder temp;
        std::string serverName;
        JackServer server;
        JackCar car, secondCar;

    private:
        ::testing::AssertionResult runCar (JackCar& which, const juce::String& json);

        std::vector<JackCar*> started;
        std::vector<std::unique_ptr<testsupport::ScopedEnv>> env;
        std::unique_ptr<WatchedStep> wholeTest;
    };

    // The audio engine over JACK: its default device opened (JACK's, since a server runs) and then
    // the car chosen for input and output, as the user does in the device chooser.
    class EngineOverJackTest : public JackTest
    {
    protected:
        void TearDown() override;   // the engine first, then the cars and the server

        // Fails unless the engine's device is then connected to both of the car's inputs and to as
        // many of its outputs as the engine asks for (eight) or the car has, whichever is fewer.
        ::testing::AssertionResult openEngineOn (const JackCar& which);

        AudioEngine engine;
    };
}
