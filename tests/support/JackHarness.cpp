/*
 * Runs a real jackd, simulated cars and the audio engine as one test setup, and takes it down in
 * the reverse order. SetUp chooses a server name and puts it in the environment, through which
 * jackd, jack_lsp, the car script and the engine's libjack all find the same server, so it must be
 * set before the first of them starts. Cars are remembered as they start, so that TearDown can
 * stop them even after a failed start. Blocking steps hold a WatchedStep for their scope, and
 * failures return an AssertionResult that carries the relevant log or state.
 */
#include "tests/support/JackHarness.h"

#include "tests/support/UiTestSupport.h"

#include <atomic>
#include <utility>

#include <csignal>
#include <string>

#include <fcntl.h>
#include <unistd.h>

namespace harness
{
    namespace
    {
        constexpr int toolTimeoutMs = 5000;   // jack_lsp answers in milliseconds or hangs in libjack

        // Initialising this constant is what registers the environment, before main runs; the
        // pointer itself is never read. GoogleTest owns the object from then on, so it must not be
        // deleted here.
        [[maybe_unused]] const auto* const jackServers = ::testing::AddGlobalTestEnvironment (new JackServersEnvironment);
    }

    // Asks the system whether this user may execute the file, folder by folder in PATH's order.
    // Relative and empty entries are passed over, because a juce::File has to be built from an
    // absolute path.
    bool onPath (const juce::String& program)
    {
        const auto dirs = juce::StringArray::fromTokens (juce::SystemStats::getEnvironmentVariable ("PATH", {}), ":", {});

        for (const auto& dir : dirs)
            if (juce::File::isAbsolutePath (dir) && ::access (juce::File (dir).getChildFile (program).getFullPathName().toRawUTF8(), X_OK) == 0)
                return true;

        return false;
    }

    // The pid keeps parallel processes apart and the counter keeps names apart within one. In
    // process 4711 a first call with "zel-test" gives "zel-test-4711-1", and a following one with
    // "car" gives "car-4711-2", since all stems share the counter.
    std::string uniqueName (const char* stem)
    {
        static std::atomic<int> counter { 0 };
        return std::string (stem) + "-" + std::to_string (::getpid()) + "-" + std::to_string (++counter);
    }

    // An empty list and nullopt mean different things: a server without ports still answers, and
    // jackServerAnswers relies on that by testing only for a value. A non-zero exit code of
    // jack_lsp counts as no answer.
    std::optional<std::vector<std::string>> jackPorts()
    {
        const auto r = rig::SpawnedProcess::run ({ "jack_lsp" }, toolTimeoutMs);

        if (r.exitCode != 0)
            return std::nullopt;

        std::vector<std::string> ports;
        // The line break at the end of the output would otherwise add an empty port name.
        for (const auto& line : juce::StringArray::fromLines (juce::String (r.out)))
            if (line.isNotEmpty())
                ports.push_back (line.toStdString());

        return ports;
    }

    bool jackServerAnswers() { return jackPorts().has_value(); }

    std::string virtualCarScript()
    {
        return testsupport::testsSourceFolder().getChildFile ("rig/virtual-car").getFullPathName().toStdString();
    }

    // The path is fixed at build time. SetUp hands this same string to the script in
    // ZEL_VIRTUAL_CAR_BIN, and killCarsClient compares it with the command lines of the script's
    // children, so both must keep using this function.
    std::string virtualCarClient() { return ZEL_VIRTUAL_CAR_CLIENT; }

    // GoogleTest calls this once after the last test, when the fixtures have dropped their own
    // variables. That is why the variable is set through env here, for this one child only. The
    // result is ignored, as a missing server is the expected case.
    void JackServersEnvironment::TearDown()
    {
        // A client creates the store whether or not a server answers; it never starts one.
        rig::SpawnedProcess::run ({ "env", "JACK_NO_START_SERVER=1", "jack_lsp" }, toolTimeoutMs);
    }

    //==============================================================================================
    ::testing::AssertionResult JackServer::start (const juce::File& log)
    {
        // Kept for later: stop() names the log's folder to its own WatchedStep.
        logFile = log;
        const WatchedStep step ("starting jackd", log.getParentDirectory());
        if (isRunning())
            return ::testing::AssertionFailure() << "jackd runs already";

        // A new process object for each start lets a stopped server be started again.
        jackd = std::make_unique<rig::SpawnedProcess>();
        if (! jackd->start ({ "jackd", "--no-realtime", "--sync", "-d", "dummy", "-r", "48000", "-p", "256", "-C", "2", "-P", "2" },
                           log.getFullPathName().toStdString()))
            return ::testing::AssertionFailure() << "cannot run jackd";

        // The wait ends on either outcome, so a jackd that exits at once fails the test without
        // using up the hang guard. The second question then tells an answering server from one
        // that has exited.
        if (testsupport::waitFor ([this] { return jackServerAnswers() || ! jackd->isRunning(); }, hangGuardMs, 20)
            && jackServerAnswers())
            return ::testing::AssertionSuccess();

        return ::testing::AssertionFailure() << "jackd did not answer (" << (jackd->isRunning() ? "hang guard passed" : "it exited")
                                             << "); its output:\n" << logFile.loadFileAsString();
    }

    // False when no server was ever started, when it could not be signalled, or when it outlasted
    // the hang guard. Unlike stopCar, this accepts any exit status.
    bool JackServer::stop()
    {
        const WatchedStep step ("stopping jackd", logFile.getParentDirectory());
        return jackd != nullptr && jackd->terminate() && jackd->waitForExit (hangGuardMs).has_value();
    }

    //==============================================================================================
    void JackTest::SetUp()
    {
        // GTEST_SKIP returns from SetUp here, but GoogleTest still calls TearDown. That has to
        // cope with an empty server name, no cars and no watch.
        if (! onPath ("jackd") || ! onPath ("jack_lsp"))
            GTEST_SKIP() << "jackd or jack_lsp is not installed (Debian package jackd2): no JACK server to test with";

        const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
        // Made before the other steps and reset last in TearDown, so that its time covers setup,
        // test body and cleanup together.
        wholeTest = std::make_unique<WatchedStep> (std::string ("the whole test ") + test->test_suite_name() + "." + test->name(),
                                                   temp.get(), testHangGuardMs);
        testsupport::useTemporarySettingsFolder();
        serverName = uniqueName ("zel-test");
        env.push_back (std::make_unique<testsupport::ScopedEnv> ("JACK_DEFAULT_SERVER", juce::String (serverName)));
        env.push_back (std::make_unique<testsupport::ScopedEnv> ("JACK_NO_START_SERVER", "1"));
        env.push_back (std::make_unique<testsupport::ScopedEnv> ("ZEL_VIRTUAL_CAR_BIN", juce::String (virtualCarClient())));
    }

    // The order matters: cars before the server, leftover semaphores only once the server is gone,
    // and the environment last, so that everything before it still runs under this test's server
    // name.
    void JackTest::TearDown()
    {
        for (auto it = started.rbegin(); it != started.rend(); ++it)
            stopCar (**it);

        if (server.isRunning())
            server.stop();

        // jackd leaves a client's semaphore in /dev/shm when it stops under a connected client (or a
        // failed test stopped things in that order); the server name is this test's alone.
        if (! serverName.empty())
            for (const auto& f : juce::File ("/dev/shm").findChildFiles (juce::File::findFiles, false, "jack*_" + juce::String (serverName) + "_*"))
                f.deleteFile();

        env.clear();
        wholeTest.reset();
    }

    ::testing::AssertionResult JackTest::startServer() { return server.start (temp.file ("jackd.log")); }

    ::testing::AssertionResult JackTest::startCar (JackCar& which, const juce::String& json)
    {
        which.name = uniqueName ("car");
        which.log = temp.file (juce::String (which.name) + ".log");
        // Noted before the run, so that a car which fails to become ready is stopped as well. Only
        // the pointer is kept: the JackCar must live until TearDown, as the fixture's own members
        // do.
        started.push_back (&which);
        return runCar (which, json);
    }

    ::testing::AssertionResult JackTest::startCarAgain (JackCar& which, const juce::String& json)
    {
        if (which.name.empty() || which.process->isRunning())
            return ::testing::AssertionFailure() << "the car '" << which.name << "' has not run, or runs still";

        // The JackCar stays the same object and is already in the started list, so only its
        // process is replaced and TearDown stops the new one.
        which.process = std::make_unique<rig::SpawnedProcess>();
        return runCar (which, json);
    }

    ::testing::AssertionResult JackTest::runCar (JackCar& which, const juce::String& json)
    {
        const auto config = temp.file (juce::String (which.name) + ".json");
        if (! config.replaceWithText (json))
            return ::testing::AssertionFailure() << "cannot write " << config.getFullPathName();

        const WatchedStep step ("starting the car '" + which.name + "'", temp.get());
        const auto script = virtualCarScript();
        // Only stderr goes to the log; the "ready" line awaited below comes over stdout.
        if (! which.process->start ({ script, "--config", config.getFullPathName().toStdString(), "--name", which.name },
                                    {}, which.log.getFullPathName().toStdString()))
            return ::testing::AssertionFailure() << "cannot run " << script;

        // The script ends its output (and the wait) when it gives up, so the hang guard only ever
        // passes when something hangs.
        if (! which.process->waitForStdoutLine ("ready", hangGuardMs))
            return ::testing::AssertionFailure() << "the car '" << which.name << "' never became ready:\n" << which.log.loadFileAsString();

        return ::testing::AssertionSuccess();
    }

    // False also for a car that has already gone, which lets TearDown call this for each started
    // car. An exit that never comes leaves the optional empty, and that does not equal 0.
    bool JackTest::stopCar (JackCar& which)
    {
        if (! which.process->isRunning())
            return false;

        const WatchedStep step ("stopping the car '" + which.name + "'", which.log.getParentDirectory());
        which.process->terminate();
        return which.process->waitForExit (hangGuardMs) == 0;
    }

    namespace
    {
        // A file of /proc read to its end (its size reads 0, so JUCE's readers see it empty).
        juce::String procText (const juce::File& file)
        {
            std::string text;
            const int fd = ::open (file.getFullPathName().toRawUTF8(), O_RDONLY | O_CLOEXEC);
            if (fd < 0)
                return {};

            char buffer[4096];
            // The count must be signed: read returns 0 at the end and -1 on an error, and both end
            // the loop with the text read so far.
            for (ssize_t n; (n = ::read (fd, buffer, sizeof (buffer))) > 0;)
                text.append (buffer, static_cast<std::size_t> (n));

            ::close (fd);
            return juce::String::fromUTF8 (text.c_str());
        }

        // The children of a process, read from every process's stat line (field 4 is the parent).
        std::vector<pid_t> childrenOf (pid_t parent)
        {
            std::vector<pid_t> children;

            for (const auto& entry : juce::File ("/proc").findChildFiles (juce::File::findDirectories, false))
            {
                const auto pid = entry.getFileName().getIntValue();
                // Keeps only folders whose whole name is a number: "self" reads as 0, and a name
                // such as "12ab" would read as 12 but does not match when written back.
                if (pid <= 0 || juce::String (pid) != entry.getFileName())
                    continue;

                // "pid (comm) state ppid ...": the command may hold spaces and brackets, the last ')' ends it.
                const auto stat = procText (entry.getChildFile ("stat"));
                // For "77 (my (odd) app) S 42 ..." the text after the last bracket is "S 42 ...",
                // so index 1 holds the parent, 42. A process that ended since the listing gives an
                // empty text and is dropped by the size check.
                const auto fields = juce::StringArray::fromTokens (stat.fromLastOccurrenceOf (")", false, false).trim(), " ", {});
                if (fields.size() > 1 && fields[1].getIntValue() == parent)
                    children.push_back (static_cast<pid_t> (pid));
            }

            return children;
        }

        // The program a process runs, as started (the first word of its command line).
        juce::String programOf (pid_t pid)
        {
            // The arguments are separated by NULs: the text ends at the first.
            return procText (juce::File ("/proc/" + juce::String (pid) + "/cmdline"));
        }
    }

    ::testing::AssertionResult JackTest::killCarsClient (JackCar& which)
    {
        if (! which.process->isRunning())
            return ::testing::AssertionFailure() << "the car '" << which.name << "' does not run";

        const WatchedStep step ("killing the car's client '" + which.name + "'", which.log.getParentDirectory());
        const auto client = juce::String (virtualCarClient());
        pid_t victim = -1;
        juce::StringArray seen;
        for (const auto child : childrenOf (which.process->getPid()))
        {
            seen.add (programOf (child));
            if (programOf (child) == client)
                victim = child;
        }

        // The check for a positive pid must come first: kill with -1 would signal every process
        // this user may signal.
        if (victim <= 0 || ::kill (victim, SIGKILL) != 0)
            return ::testing::AssertionFailure() << "the car '" << which.name << "' has no client process to kill (its script runs: "
                                                 << seen.joinIntoString (", ") << ")";

        // The script passes the client's end on as its own status: 128 + SIGKILL.
        const auto status = which.process->waitForExit (hangGuardMs);
        // SIGKILL is 9, so the script has to end with 137. An empty status, when the wait ran out,
        // is unequal too and fails here.
        if (status != 128 + SIGKILL)
            return ::testing::AssertionFailure() << "the car's script ended with " << (status ? std::to_string (*status) : "no exit (hang guard passed)")
                                                 << ":\n" << which.log.loadFileAsString();

        return ::testing::AssertionSuccess();
    }

    //==============================================================================================
    void EngineOverJackTest::TearDown()
    {
        {
            // The inner block ends this step before the base class starts its own. The engine is a
            // client of the server, so it closes while the server and the cars are still there.
            const WatchedStep step ("closing the engine's device", temp.get());
            engine.shutdownAudio();
        }
        JackTest::TearDown();
    }

    ::testing::AssertionResult waitUntilConnected (juce::AudioDeviceManager& manager, int inputs, int outputs)
    {
        // The manager may close or replace its device while messages are delivered (a loaded machine
        // once crashed here on a pointer kept across them), so the device is looked up at every look.
        const auto counts = [&manager]
        {
            auto* device = manager.getCurrentAudioDevice();
            // A missing device gives -1, which no wanted count equals, so the wait goes on in case
            // a device comes back.
            return device == nullptr ? std::pair<int, int> { -1, -1 }
                                     : std::pair<int, int> { device->getActiveInputChannels().countNumberOfSetBits(),
                                                             device->getActiveOutputChannels().countNumberOfSetBits() };
        };
        const std::pair<int, int> wanted { inputs, outputs };

        (void) testsupport::pumpUntil ([&] { return counts() == wanted; });

        // Counted afresh, because this decides the result and not the outcome of the wait.
        const auto now = counts();
        if (now == wanted)
            return ::testing::AssertionSuccess();
        if (now.first < 0)
            return ::testing::AssertionFailure() << "the device went away while it was being connected";
        return ::testing::AssertionFailure() << "the device is connected on " << now.first << " inputs and " << now.second
                                             << " outputs, not on " << inputs << " and " << outputs;
    }

    ::testing::AssertionResult EngineOverJackTest::openEngineOn (const JackCar& which)
    {
        const WatchedStep step ("opening the engine on the car '" + which.name + "'", temp.get());
        // This opens the default device, which settles the device type checked below; only then
        // can the car be chosen by its client name.
        engine.reinitialiseDevice();
        auto& manager = engine.getDeviceManager();

        if (manager.getCurrentAudioDeviceType() != "JACK")
            return ::testing::AssertionFailure() << "the default device type is " << manager.getCurrentAudioDeviceType();

        // The chooser asks a newly chosen device for the engine's channel counts again.
        auto setup = manager.getAudioDeviceSetup();
        setup.inputDeviceName = setup.outputDeviceName = juce::String (which.name);
        setup.useDefaultInputChannels = setup.useDefaultOutputChannels = true;
        const auto error = manager.setAudioDeviceSetup (setup, true);

        auto* device = manager.getCurrentAudioDevice();
        if (error.isNotEmpty() || device == nullptr)
            return ::testing::AssertionFailure() << "cannot open the car: " << error;

        // The JACK device's channels are the car's ports: from_out_1 .. from_out_N, mic and input_2.
        const auto carOutputs = device->getOutputChannelNames().size();
        // With eight channels wanted, a car with six outputs is awaited on six and one with ten on
        // eight.
        const auto expectedOutputs = juce::jmin (AudioEngine::outputChannelsWanted, carOutputs);
        if (auto connected = waitUntilConnected (manager, 2, expectedOutputs); ! connected)
            return connected << " (the car has " << carOutputs << " outputs)";

        return ::testing::AssertionSuccess();
    }
}
