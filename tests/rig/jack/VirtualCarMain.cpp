// virtual-car-client: the simulated car as a JACK client, so the real program can measure it
// through its ordinary audio device code. The program's outputs are connected to from_out_1 ..
// from_out_N (N: the car file's "outputs", 2 unless it says otherwise); its inputs read mic and
// input_2.
//
// Exit status: 0 after SIGTERM/SIGINT, 1 for JACK trouble (no server, name taken, server gone),
// 2 for a bad command line or car file.

#include "tests/rig/CarModel.h"

#include <jack/jack.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <exception>
#include <memory>
#include <string>

#include <pthread.h>
#include <signal.h>

namespace
{
    constexpr int exitOk = 0;
    constexpr int exitJack = 1;
    constexpr int exitUsage = 2;

    void printUsage()
    {
        std::fputs ("usage: virtual-car-client --config FILE [--name CLIENT]\n", stderr);
    }

    void fail (const std::string& message)
    {
        std::fprintf (stderr, "virtual-car-client: %s\n", message.c_str());
    }

    struct Options
    {
        std::string configPath;
        std::string clientName = "virtual-car";
    };

    bool parseOptions (int argc, char** argv, Options& options)
    {
        for (int i = 1; i < argc; ++i)
        {
            const std::string arg = argv[i];

            if ((arg == "--config" || arg == "--name") && i + 1 < argc)
                (arg == "--config" ? options.configPath : options.clientName) = argv[++i];
            else
            {
                fail ("unexpected argument '" + arg + "'");
                return false;
            }
        }

        if (options.configPath.empty())
        {
            fail ("--config FILE is required");
            return false;
        }

        if (options.clientName.empty())
        {
            fail ("--name must not be empty");
            return false;
        }

        return true;
    }

    // libjack reports a taken name as a generic server failure, so a second, anonymous client asks
    // the server whether the name is in use.
    std::string describeOpenFailure (const std::string& name)
    {
        jack_status_t status {};
        auto* probe = jack_client_open ("virtual-car-probe", JackNoStartServer, &status);

        if (probe == nullptr)
            return "cannot connect to a JACK server (is jackd running?)";

        auto* uuid = jack_get_uuid_for_client_name (probe, name.c_str());
        const bool taken = uuid != nullptr;
        jack_free (uuid);
        jack_client_close (probe);

        return taken ? "the JACK client name '" + name + "' is already in use"
                     : "JACK refused the client name '" + name + "'";
    }

    // Everything the process callback touches; built completely before activation.
    struct Host
    {
        jack_client_t* client = nullptr;
        std::unique_ptr<rig::CarModel> car;
        int numOutputs = 0;
        std::array<jack_port_t*, rig::CarModel::maxOutputs> fromOutputs {};
        std::array<jack_port_t*, rig::CarModel::numInputs> toInputs {};
        std::atomic<bool> serverGone { false };
    };

    int process (jack_nframes_t numFrames, void* arg) noexcept
    {
        auto& host = *static_cast<Host*> (arg);

        std::array<const float*, rig::CarModel::maxOutputs> outs {};
        std::array<float*, rig::CarModel::numInputs> ins {};

        for (size_t i = 0; i < static_cast<size_t> (host.numOutputs); ++i)
            outs[i] = static_cast<const float*> (jack_port_get_buffer (host.fromOutputs[i], numFrames));

        for (size_t i = 0; i < ins.size(); ++i)
            ins[i] = static_cast<float*> (jack_port_get_buffer (host.toInputs[i], numFrames));

        host.car->process (outs.data(), ins.data(), static_cast<int> (numFrames));
        return 0;
    }

    // Registration order is the channel order JUCE sees: its output k is from_out_k, its input 1 is
    // mic, input 2 is input_2. The script takes input_2, registered last, as the sign that all are up.
    bool registerPorts (Host& host, int numOutputs)
    {
        const std::array<const char*, rig::CarModel::numInputs> toNames { "mic", "input_2" };

        if (numOutputs < 1 || numOutputs > rig::CarModel::maxOutputs)
            return false;

        for (int i = 0; i < numOutputs; ++i)
        {
            const auto name = "from_out_" + std::to_string (i + 1);
            auto& port = host.fromOutputs[static_cast<size_t> (i)];

            if ((port = jack_port_register (host.client, name.c_str(), JACK_DEFAULT_AUDIO_TYPE, JackPortIsInput, 0)) == nullptr)
                return false;
        }

        host.numOutputs = numOutputs;

        for (size_t i = 0; i < toNames.size(); ++i)
            if ((host.toInputs[i] = jack_port_register (host.client, toNames[i], JACK_DEFAULT_AUDIO_TYPE, JackPortIsOutput, 0)) == nullptr)
                return false;

        return true;
    }

    // Runs on a JACK thread: only a flag, the main thread does the rest.
    void serverShutdown (void* arg) noexcept
    {
        static_cast<Host*> (arg)->serverGone.store (true);
    }
}

int main (int argc, char** argv)
{
    Options options;

    if (! parseOptions (argc, argv, options))
    {
        printUsage();
        return exitUsage;
    }

    // The car file is checked before JACK is touched, so a typo is reported as such even with no server.
    rig::CarConfig config;
    juce::String error;
    const auto configFile = juce::File::getCurrentWorkingDirectory().getChildFile (juce::String (options.configPath));

    if (! rig::loadCarConfig (configFile, config, error))
    {
        fail (error.toStdString());  // it names the file already
        return exitUsage;
    }

    // The stop signals are blocked in every thread (libjack's threads inherit this mask) and taken by
    // sigtimedwait below, so nothing runs in signal context. Their disposition is reset first: a
    // shell starts background jobs with SIGINT ignored, and an ignored signal never reaches sigwait.
    std::signal (SIGINT, SIG_DFL);
    std::signal (SIGTERM, SIG_DFL);
    std::signal (SIGPIPE, SIG_IGN);

    sigset_t stopSignals;
    sigemptyset (&stopSignals);
    sigaddset (&stopSignals, SIGINT);
    sigaddset (&stopSignals, SIGTERM);
    sigaddset (&stopSignals, SIGHUP);
    pthread_sigmask (SIG_BLOCK, &stopSignals, nullptr);

    Host host;
    jack_status_t status {};
    const auto openOptions = static_cast<jack_options_t> (JackNoStartServer | JackUseExactName);
    host.client = jack_client_open (options.clientName.c_str(), openOptions, &status);

    if (host.client == nullptr)
    {
        fail (describeOpenFailure (options.clientName));
        return exitJack;
    }

    const auto closeWith = [&host] (int exitStatus)
    {
        jack_client_close (host.client);
        return exitStatus;
    };

    if (! registerPorts (host, config.numOutputs))
    {
        fail ("cannot register the car's JACK ports");
        return closeWith (exitJack);
    }

    // Only now is the rate known, and an FIR recorded at another rate cannot be used.
    const auto sampleRate = static_cast<double> (jack_get_sample_rate (host.client));

    if (const auto problem = rig::CarModel::checkConfig (config, sampleRate); problem.isNotEmpty())
    {
        fail (configFile.getFullPathName().toStdString() + ": " + problem.toStdString());
        return closeWith (exitUsage);
    }

    try
    {
        host.car = std::make_unique<rig::CarModel> (config, sampleRate);
    }
    catch (const std::exception& e)
    {
        fail (configFile.getFullPathName().toStdString() + ": " + e.what());
        return closeWith (exitUsage);
    }

    jack_set_process_callback (host.client, process, &host);
    jack_on_shutdown (host.client, serverShutdown, &host);

    if (jack_activate (host.client) != 0)
    {
        fail ("cannot activate the JACK client");
        return closeWith (exitJack);
    }

    std::fputs ("ready\n", stdout);
    std::fflush (stdout);

    // A server shutdown is only a flag, so the wait wakes regularly to look at it.
    const timespec pollInterval { 0, 100 * 1000 * 1000 };

    while (! host.serverGone.load())
    {
        const int sig = sigtimedwait (&stopSignals, nullptr, &pollInterval);

        if (sig > 0)
        {
            jack_deactivate (host.client);
            return closeWith (exitOk);
        }

        if (sig < 0 && errno != EAGAIN && errno != EINTR)
        {
            fail (std::string ("sigtimedwait: ") + std::strerror (errno));
            jack_deactivate (host.client);
            return closeWith (exitJack);
        }
    }

    // After a shutdown the client is a zombie, and libjack can block for good in jack_client_close
    // (it cancels and joins its own client thread, which may be waiting on the vanished server).
    // There is nothing left to release on a server that is gone, so the process just ends.
    fail ("the JACK server shut down");
    std::fflush (stderr);
    std::fflush (stdout);
    std::_Exit (exitJack);
}
