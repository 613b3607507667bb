// The simulated car as a JACK client, driven the way the workbench drives a real interface: through
// tests/rig/virtual-car and JUCE's own "JACK" device type. Each test runs against a JACK server name
// of its own (JACK_DEFAULT_SERVER), so tests running in parallel never share or stop each other's server.

#include "tests/rig/CarModel.h"
#include "tests/rig/PathEstimate.h"
#include "tests/rig/jack/SpawnedProcess.h"
#include "tests/support/CarHarness.h"
#include "tests/support/JackHarness.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>
#include <juce_audio_devices/juce_audio_devices.h>
#include <juce_audio_formats/juce_audio_formats.h>

#include <algorithm>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

// The suite compiles several test files as one: this file's own names stay in a namespace of its own.
namespace jack_end_to_end_test
{

namespace
{
    using harness::hangGuardMs;
    using harness::jackPorts;
    using harness::uniqueName;

    std::vector<std::string> portsOfClient (const std::vector<std::string>& ports, const std::string& client)
    {
        std::vector<std::string> result;
        for (const auto& p : ports)
            if (p.rfind (client + ":", 0) == 0)
                result.push_back (p.substr (client.size() + 1));
        return result;
    }

    // Client processes still alive under this name, whether or not they still have ports.
    int clientProcessesNamed (const std::string& name)
    {
        int count = 0;

        for (const auto& entry : juce::RangedDirectoryIterator (juce::File ("/proc"), false, "*", juce::File::findDirectories))
        {
            if (! entry.getFile().getFileName().containsOnly ("0123456789"))
                continue;

            std::ifstream in (entry.getFile().getChildFile ("cmdline").getFullPathName().toStdString(), std::ios::binary);
            std::vector<std::string> args;
            for (std::string arg; std::getline (in, arg, '\0');)
                args.push_back (arg);

            const bool isClient = ! args.empty() && juce::String (args[0]).endsWith ("virtual-car-client");

            if (isClient && std::find (args.begin(), args.end(), name) != args.end())
                ++count;
        }

        return count;
    }

    struct Recording
    {
        juce::String error;
        double sampleRate = 0.0;
        int bufferSize = 0;
        int activeInputs = 0, activeOutputs = 0;
        int xruns = 0;
        std::vector<float> played, mic, loop;
    };

    // One sweep through the car, with the car as both JUCE devices, as the workbench would open it.
    Recording playSweepThrough (const std::string& carName)
    {
        Recording rec;
        juce::AudioDeviceManager manager;
        manager.addAudioDeviceType (std::unique_ptr<juce::AudioIODeviceType> (juce::AudioIODeviceType::createAudioIODeviceType_JACK()));

        juce::AudioDeviceManager::AudioDeviceSetup setup;
        setup.inputDeviceName = setup.outputDeviceName = juce::String (carName);
        setup.useDefaultInputChannels = setup.useDefaultOutputChannels = false;
        setup.inputChannels.setRange (0, 2, true);
        setup.outputChannels.setRange (0, 2, true);

        rec.error = manager.initialise (2, 2, nullptr, false, {}, &setup);
        auto* device = manager.getCurrentAudioDevice();

        if (rec.error.isEmpty() && device == nullptr)
            rec.error = "no device opened";
        if (rec.error.isNotEmpty())
            return rec;

        if (const auto connected = harness::waitUntilConnected (manager, 2, 2); ! connected)
        {
            rec.error = connected.message();
            return rec;
        }
        device = manager.getCurrentAudioDevice();

        rec.sampleRate = device->getCurrentSampleRate();
        rec.bufferSize = device->getCurrentBufferSizeSamples();
        rec.activeInputs = device->getActiveInputChannels().countNumberOfSetBits();
        rec.activeOutputs = device->getActiveOutputChannels().countNumberOfSetBits();

        const auto silence = [&] (double seconds) { return std::vector<float> (static_cast<size_t> (seconds * rec.sampleRate), 0.0f); };
        auto signal = silence (0.25);
        const auto sweep = rig::makeLogSweep (rec.sampleRate, 1.0, 20.0, 20000.0, 0.5f);
        signal.insert (signal.end(), sweep.begin(), sweep.end());
        const auto tail = silence (0.5);
        signal.insert (signal.end(), tail.begin(), tail.end());

        const auto length = signal.size();
        StimulusRecorder player (manager);
        const auto xrunsBefore = device->getXRunCount();
        if (const auto played = harness::record (player, harness::takeOnOutput1 (length, std::move (signal))); ! played)
            rec.error = juce::String ("the JACK device stopped calling back before the sweep had played: ") + played.message();
        rec.xruns = device->getXRunCount() - xrunsBefore;
        manager.closeAudioDevice();

        rec.played = player.getStimulus();
        rec.mic = player.getMic();
        rec.loop = player.getSecond();
        return rec;
    }

    std::string writeCar (const testsupport::TempFolder& folder, const char* fileName, const char* json)
    {
        const auto file = folder.file (fileName);
        file.replaceWithText (json);
        return file.getFullPathName().toStdString();
    }

    constexpr const char* measuredCar = R"({
        "paths": [ { "output": 1, "delaySamples": 123.4, "gainDb": -6, "invert": true } ],
        "secondInput": "loopback"
    })";

    //==============================================================================
    // Every test runs against a server name nobody else uses (the harness's JackTest); the script
    // starts that server itself unless the test started it first. The cars here are the script under
    // test, started and stopped by hand.
    class VirtualCarJack : public harness::JackTest
    {
    protected:
        // The script, without waiting for anything.
        static std::unique_ptr<rig::SpawnedProcess> launchCar (const std::string& config, const std::string& name)
        {
            auto p = std::make_unique<rig::SpawnedProcess>();
            const auto script = harness::virtualCarScript();
            EXPECT_TRUE (p->start ({ script, "--config", config, "--name", name })) << "cannot run " << script;
            return p;
        }

        // "ready" comes from the client once it is active; the script only gets that far with its ports
        // up: one from_out_k for each of the car's outputs, then mic and input_2.
        static ::testing::AssertionResult becameReady (rig::SpawnedProcess& script, const std::string& name, int carOutputs = 2)
        {
            if (! script.waitForStdoutLine ("ready", hangGuardMs))
                return ::testing::AssertionFailure() << "the car '" << name << "' never became ready; stderr:\n" << script.getStderr();

            const auto ports = jackPorts();
            if (! ports)
                return ::testing::AssertionFailure() << "no JACK server answers after the car became ready";

            std::vector<std::string> expected;
            for (int k = 1; k <= carOutputs; ++k)
                expected.push_back ("from_out_" + std::to_string (k));
            expected.insert (expected.end(), { "mic", "input_2" });

            if (const auto found = portsOfClient (*ports, name); found != expected)
            {
                auto failure = ::testing::AssertionFailure() << "the car's ports are";
                for (const auto& p : found)
                    failure << " " << p;
                failure << ", not";
                for (const auto& p : expected)
                    failure << " " << p;
                return failure << " in that order";
            }

            return ::testing::AssertionSuccess();
        }

        static void stopCleanly (rig::SpawnedProcess& script, const std::string& name)
        {
            ASSERT_TRUE (script.terminate()) << "the car script had already exited; stderr:\n" << script.getStderr();
            EXPECT_EQ (script.waitForExit (hangGuardMs), 0) << script.getStderr();

            if (const auto ports = jackPorts())
            {
                EXPECT_TRUE (portsOfClient (*ports, name).empty()) << "the car's ports outlived the script";
            }

            EXPECT_EQ (clientProcessesNamed (name), 0) << "a virtual-car-client named " << name << " outlived the script";
        }
    };
}

//==============================================================================
TEST_F (VirtualCarJack, JuceJackDeviceMeasuresTheConfiguredPathAndTheScriptStopsItsServer)
{
    const auto name = uniqueName ("car");
    auto carScript = launchCar (writeCar (temp, "car.json", measuredCar), name);
    ASSERT_TRUE (becameReady (*carScript, name));

    // The script's server runs in sync mode, so even a late (xrun) cycle on a busy machine delays
    // the graph instead of dropping blocks: the recording stays exact and one is enough.
    const auto rec = playSweepThrough (name);
    ASSERT_TRUE (rec.error.isEmpty()) << rec.error;
    SCOPED_TRACE ("JACK xruns during the recording: " + std::to_string (rec.xruns));
    EXPECT_EQ (rec.activeInputs, 2);
    EXPECT_EQ (rec.activeOutputs, 2);
    ASSERT_GT (rec.bufferSize, 0);

    const auto fs = rec.sampleRate;
    const auto period = static_cast<double> (rec.bufferSize);

    const auto carPath = rig::estimatePath (rec.loop, rec.mic, fs, 100.0, 10000.0);
    ASSERT_TRUE (carPath.valid);
    EXPECT_NEAR (carPath.delaySamples, 123.4, 0.05);
    EXPECT_TRUE (carPath.inverted);
    EXPECT_NEAR (carPath.gainDb, -6.0, 0.1);

    // Against what was played, the JACK graph's cycle adds exactly one period to every path.
    const auto mic = rig::estimatePath (rec.played, rec.mic, fs, 100.0, 10000.0);
    ASSERT_TRUE (mic.valid);
    EXPECT_NEAR (mic.delaySamples, 123.4 + period, 0.05);
    EXPECT_TRUE (mic.inverted);
    EXPECT_NEAR (mic.gainDb, -6.0, 0.1);

    const auto loop = rig::estimatePath (rec.played, rec.loop, fs, 100.0, 10000.0);
    ASSERT_TRUE (loop.valid);
    EXPECT_NEAR (loop.delaySamples, period, 0.05);
    EXPECT_FALSE (loop.inverted);
    EXPECT_NEAR (loop.gainDb, 0.0, 0.1);

    stopCleanly (*carScript, name);
    EXPECT_FALSE (jackPorts()) << "the jackd the script started is still running";
}

TEST_F (VirtualCarJack, TheClientHasOneInputPortForEachOfTheCarsOutputs)
{
    ASSERT_TRUE (startServer());

    struct Case { const char* json; int outputs; };
    const Case cases[] {
        { R"({ "paths": [ { "output": 2 } ] })", 2 },
        { R"({ "outputs": 1, "paths": [ { "output": 1 } ] })", 1 },
        { R"({ "outputs": 8, "paths": [ { "output": 8 } ] })", 8 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.json);
        const auto name = uniqueName ("car");
        auto carScript = launchCar (writeCar (temp, "car.json", c.json), name);
        ASSERT_TRUE (becameReady (*carScript, name, c.outputs));
        stopCleanly (*carScript, name);
    }
}

TEST_F (VirtualCarJack, WithAServerAlreadyRunningATakenNameIsRefusedAndOnlyTheClientStops)
{
    ASSERT_TRUE (startServer());

    const auto config = writeCar (temp, "car.json", measuredCar);
    const auto name = uniqueName ("car");
    auto carScript = launchCar (config, name);
    ASSERT_TRUE (becameReady (*carScript, name));

    auto twin = launchCar (config, name);
    EXPECT_EQ (twin->waitForExit (hangGuardMs), 1);
    EXPECT_NE (twin->getStderr().find ("already in use"), std::string::npos) << twin->getStderr();
    EXPECT_TRUE (carScript->isRunning());

    stopCleanly (*carScript, name);
    EXPECT_TRUE (server.isRunning()) << "the script stopped a server it had not started";
    EXPECT_TRUE (jackPorts());
}

TEST_F (VirtualCarJack, WhenTheServerGoesAwayTheCarExitsWithStatus1)
{
    ASSERT_TRUE (startServer());

    const auto name = uniqueName ("car");
    auto carScript = launchCar (writeCar (temp, "car.json", measuredCar), name);
    ASSERT_TRUE (becameReady (*carScript, name));

    ASSERT_TRUE (server.stop());
    EXPECT_EQ (carScript->waitForExit (hangGuardMs), 1);
    EXPECT_NE (carScript->getStderr().find ("JACK server shut down"), std::string::npos) << carScript->getStderr();
    EXPECT_EQ (clientProcessesNamed (name), 0);
}

TEST_F (VirtualCarJack, TwoCarsStartingAtOnceShareOneServerAndLeaveNoneBehind)
{
    // Both scripts find no server and start jackd at the same moment: one of them loses with
    // "server already active" and must use the winner's server instead of failing.
    const auto config = writeCar (temp, "car.json", measuredCar);
    const std::vector<std::string> names { uniqueName ("car"), uniqueName ("car") };
    std::vector<std::unique_ptr<rig::SpawnedProcess>> cars;
    for (const auto& n : names)
        cars.push_back (launchCar (config, n));

    for (size_t i = 0; i < cars.size(); ++i)
        ASSERT_TRUE (becameReady (*cars[i], names[i]));

    // Only the owner of the server may stop it, so the other car is stopped first.
    const auto owns = [] (rig::SpawnedProcess& p)
    {
        const auto& e = p.getStderr();
        return e.find ("starting jackd") != std::string::npos && e.find ("another process started") == std::string::npos;
    };
    const bool firstOwns = owns (*cars[0]);
    ASSERT_NE (firstOwns, owns (*cars[1])) << "exactly one script must own the server\n"
                                           << cars[0]->getStderr() << "\n" << cars[1]->getStderr();

    const size_t guest = firstOwns ? 1 : 0, owner = 1 - guest;
    stopCleanly (*cars[guest], names[guest]);
    EXPECT_TRUE (jackPorts()) << "stopping the guest took the server down";
    stopCleanly (*cars[owner], names[owner]);
    EXPECT_FALSE (jackPorts()) << "the server outlived the script that started it";
}

TEST_F (VirtualCarJack, ScriptPassesOnARejectedCarAndStopsItsServer)
{
    // An impulse response recorded at 44.1 kHz is well-formed, but the server runs at 48 kHz: only
    // the client, once connected, can tell.
    {
        juce::AudioBuffer<float> impulse (1, 64);
        impulse.clear();
        impulse.setSample (0, 0, 1.0f);
        auto stream = std::unique_ptr<juce::OutputStream> (temp.file ("ir-44k.wav").createOutputStream());
        ASSERT_NE (stream, nullptr);
        std::unique_ptr<juce::AudioFormatWriter> writer (juce::WavAudioFormat().createWriterFor (stream.get(), 44100.0, 1, 24, {}, 0));
        ASSERT_NE (writer, nullptr);
        stream.release();  // the writer owns it now
        ASSERT_TRUE (writer->writeFromAudioSampleBuffer (impulse, 0, impulse.getNumSamples()));
    }

    struct Case
    {
        const char* what;
        const char* json;
        const char* messageMentions;
    };

    const Case cases[] {
        { "unknown key", R"({ "paths": [ { "output": 1, "bogusKey": 1 } ] })", "bogusKey" },
        { "FIR at another rate", R"({ "paths": [ { "output": 1, "fir": "ir-44k.wav" } ] })", "44100" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        auto carScript = launchCar (writeCar (temp, "car.json", c.json), uniqueName ("car"));

        EXPECT_EQ (carScript->waitForExit (hangGuardMs), 2);
        EXPECT_NE (carScript->getStderr().find (c.messageMentions), std::string::npos) << carScript->getStderr();
        EXPECT_EQ (carScript->getStdout().find ("ready"), std::string::npos);
        EXPECT_FALSE (jackPorts()) << "the jackd the script started is still running";
    }
}

//==============================================================================
// The client checks its command line and car before it needs a JACK server, so these run anywhere.
TEST (VirtualCarClient, RejectsABadCommandLineOrCarWithStatus2)
{
    testsupport::TempFolder temp;
    const auto unknownKey = writeCar (temp, "unknown-key.json", R"({ "paths": [ { "output": 1, "bogusKey": 1 } ] })");
    const auto notJson = writeCar (temp, "not-json.json", R"({ "paths": [ )");
    const auto beyondOutputs = writeCar (temp, "beyond.json", R"({ "outputs": 3, "paths": [ { "output": 4 } ] })");
    const auto missing = temp.file ("no-such-car.json").getFullPathName().toStdString();

    struct Case
    {
        const char* what;
        std::vector<std::string> args;
        const char* messageMentions;
    };

    const Case cases[] {
        { "unknown key", { "--config", unknownKey }, "bogusKey" },
        { "not JSON", { "--config", notJson }, "not-json.json" },
        { "a path beyond the car's outputs", { "--config", beyondOutputs }, "paths[0].output" },
        { "missing file", { "--config", missing }, "no-such-car.json" },
        { "no --config", {}, "--config" },
        { "unknown option", { "--config", unknownKey, "--verbose" }, "--verbose" },
        { "option without value", { "--name" }, "--name" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        std::vector<std::string> args { harness::virtualCarClient() };
        args.insert (args.end(), c.args.begin(), c.args.end());

        const auto r = rig::SpawnedProcess::run (args, hangGuardMs);
        EXPECT_EQ (r.exitCode, 2);
        EXPECT_NE (r.err.find (c.messageMentions), std::string::npos) << r.err;
        EXPECT_EQ (r.out.find ("ready"), std::string::npos);
    }
}

// scripts/run --virtual-car starts this car: a typo in it would only show when someone tries the workbench.
TEST (VirtualCarClient, TheDefaultTwoSpeakerCarLoadsAtTheScriptsRate)
{
    rig::CarConfig car;
    juce::String error;
    ASSERT_TRUE (rig::loadCarConfig (testsupport::testsSourceFolder().getChildFile ("rig/cars/two-speaker.json"), car, error)) << error;
    EXPECT_EQ (rig::CarModel::checkConfig (car, 48000.0), juce::String());

    ASSERT_EQ (car.paths.size(), 2u);
    EXPECT_EQ (car.paths[0].output, 0);
    EXPECT_EQ (car.paths[1].output, 1);
    EXPECT_EQ (car.secondInput, rig::SecondInput::loopback);
}

// A test that stops early must not leave a car's server, client or a hanging jack_lsp behind: the
// process it started is stopped together with everything that process started.
TEST (SpawnedProcessGroup, StoppingAChildAlsoEndsWhatItLeftBehind)
{
    std::vector<pid_t> leftovers;

    {
        // Exits on SIGTERM at once, but leaves one child that ignores SIGTERM and one that runs on.
        rig::SpawnedProcess script;
        ASSERT_TRUE (script.start ({ "bash", "-c",
                                     "(trap '' TERM; exec sleep 600) & echo $!; sleep 600 & echo $!; "
                                     "trap 'exit 0' TERM; wait" }));
        const auto bothStarted = testsupport::waitFor ([&]
        {
            leftovers.clear();
            for (const auto& line : juce::StringArray::fromLines (juce::String (script.getStdout())))
                if (line.containsOnly ("0123456789") && line.isNotEmpty())
                    leftovers.push_back (line.getIntValue());
            return leftovers.size() == 2;
        }, hangGuardMs, 10);
        ASSERT_TRUE (bothStarted) << "hang guard; the script wrote: " << script.getStdout();
    }

    // Killed orphans may stay zombies for a while (or for good in a container whose init does not
    // reap): a zombie runs nothing and counts as gone.
    const auto running = [] (pid_t pid)
    {
        const auto stat = juce::File ("/proc/" + juce::String (pid) + "/stat").loadFileAsString();
        return stat.isNotEmpty() && stat.fromLastOccurrenceOf (")", false, false).trim()[0] != 'Z';
    };

    for (const auto pid : leftovers)
        EXPECT_TRUE (testsupport::waitFor ([&] { return ! running (pid); }, hangGuardMs, 10))
            << "process " << pid << " outlived the one that started it (hang guard)";
}

} // namespace jack_end_to_end_test
