// jack-pass-through: a JACK client that copies its one input to its one output and does nothing
// else. scripts/jack-soak runs it beside the program, its input on the car's microphone like the
// program's, as the reference: how often the server finds a client that does no work of its own
// late is what the machine and the server cost, and the program's own lateness is what it has
// beyond that.
//
//   jack-pass-through [--name CLIENT]    (default "pass-through"); prints "ready" once active
//
// Exit status: 0 after SIGTERM/SIGINT, 1 for JACK trouble (no server, name taken, server gone),
// 2 for a bad command line.

#include <jack/jack.h>

#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <string>

#include <signal.h>
#include <unistd.h>

namespace
{
    jack_port_t* input = nullptr;
    jack_port_t* output = nullptr;
    std::atomic<bool> serverGone { false };

    int process (jack_nframes_t frames, void*)
    {
        const auto* in = static_cast<const jack_default_audio_sample_t*> (jack_port_get_buffer (input, frames));
        auto* out = static_cast<jack_default_audio_sample_t*> (jack_port_get_buffer (output, frames));
        std::memcpy (out, in, sizeof (jack_default_audio_sample_t) * frames);
        return 0;
    }

    void shutdown (void*)
    {
        // Wakes the main thread's sigwait: every thread blocks the signals, so it is the one that
        // takes this.
        serverGone = true;
        ::kill (::getpid(), SIGTERM);
    }
}

int main (int argc, char** argv)
{
    std::string name = "pass-through";

    for (int i = 1; i < argc; ++i)
    {
        if (std::strcmp (argv[i], "--name") == 0 && i + 1 < argc && argv[i + 1][0] != '\0')
            name = argv[++i];
        else
        {
            std::fputs ("usage: jack-pass-through [--name CLIENT]\n", stderr);
            return 2;
        }
    }

    // Blocked before libjack starts its threads, so they inherit the mask and only sigwait sees them.
    sigset_t stopSignals;
    sigemptyset (&stopSignals);
    sigaddset (&stopSignals, SIGTERM);
    sigaddset (&stopSignals, SIGINT);
    pthread_sigmask (SIG_BLOCK, &stopSignals, nullptr);

    jack_status_t status {};
    auto* client = jack_client_open (name.c_str(), static_cast<jack_options_t> (JackNoStartServer | JackUseExactName), &status);

    if (client == nullptr)
    {
        std::fprintf (stderr, "jack-pass-through: cannot open the client '%s' (status 0x%x)\n", name.c_str(), static_cast<unsigned> (status));
        return 1;
    }

    input = jack_port_register (client, "in", JACK_DEFAULT_AUDIO_TYPE, JackPortIsInput, 0);
    output = jack_port_register (client, "out", JACK_DEFAULT_AUDIO_TYPE, JackPortIsOutput, 0);

    if (input == nullptr || output == nullptr || jack_set_process_callback (client, process, nullptr) != 0)
    {
        std::fputs ("jack-pass-through: cannot register its ports\n", stderr);
        jack_client_close (client);
        return 1;
    }

    jack_on_shutdown (client, shutdown, nullptr);

    if (jack_activate (client) != 0)
    {
        std::fputs ("jack-pass-through: cannot activate\n", stderr);
        jack_client_close (client);
        return 1;
    }

    std::puts ("ready");
    std::fflush (stdout);

    int received = 0;
    sigwait (&stopSignals, &received);

    if (serverGone)
        return 1;

    jack_client_close (client);
    return 0;
}
