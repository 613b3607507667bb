#include "tests/session/browser/HeadlessChromium.h"

#include "tests/support/TestSupport.h"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace
{
    std::vector<std::string> environmentWithoutDisplay()
    {
        std::vector<std::string> env;

        for (char** e = environ; *e != nullptr; ++e)
            if (std::string (*e).rfind ("DISPLAY=", 0) != 0 && std::string (*e).rfind ("WAYLAND_DISPLAY=", 0) != 0)
                env.emplace_back (*e);

        return env;
    }

    std::vector<char*> pointersTo (std::vector<std::string>& texts)
    {
        std::vector<char*> p;

        for (auto& t : texts)
            p.push_back (t.data());

        p.push_back (nullptr);
        return p;
    }

    // Reads both pipes to their ends, then reaps the child. The deadline is only a hang guard: a
    // browser that has not finished by then is killed and the run reported unfinished.
    void collect (pid_t pid, int outFd, int errFd, headlesschromium::Run& run)
    {
        const auto deadline = juce::Time::getMillisecondCounter() + static_cast<juce::uint32> (testsupport::hangGuardMs);
        pollfd fds[] = { { outFd, POLLIN, 0 }, { errFd, POLLIN, 0 } };
        std::string* sinks[] = { &run.out, &run.err };
        int open = 2;

        while (open > 0)
        {
            const auto now = juce::Time::getMillisecondCounter();

            if (now >= deadline)
                break;

            if (::poll (fds, 2, static_cast<int> (deadline - now)) < 0 && errno != EINTR)
                break;

            for (int i = 0; i < 2; ++i)
            {
                if (fds[i].fd < 0 || fds[i].revents == 0)
                    continue;

                char buffer[65536];
                const auto n = ::read (fds[i].fd, buffer, sizeof buffer);

                if (n > 0)
                {
                    sinks[i]->append (buffer, static_cast<size_t> (n));
                }
                else if (n == 0 || errno != EINTR)
                {
                    ::close (fds[i].fd);
                    fds[i].fd = -1;
                    --open;
                }
            }
        }

        for (auto& f : fds)
            if (f.fd >= 0)
                ::close (f.fd);

        run.finished = open == 0;

        if (! run.finished)
            ::kill (pid, SIGKILL);

        int status = 0;

        while (::waitpid (pid, &status, 0) < 0 && errno == EINTR)
        {
        }

        run.exitCode = WIFEXITED (status) ? WEXITSTATUS (status) : -1;
    }

    headlesschromium::Run runChromium (std::vector<std::string> extraArgs, const juce::File& page)
    {
        headlesschromium::Run run;
        testsupport::TempFolder profile;

        std::vector<std::string> args { "chromium", "--headless", "--no-sandbox", "--hide-scrollbars",
                                        "--disable-gpu", "--force-color-profile=srgb", "--no-first-run",
                                        "--user-data-dir=" + profile.get().getFullPathName().toStdString() };
        args.insert (args.end(), extraArgs.begin(), extraArgs.end());
        args.push_back (juce::URL (page).toString (false).toStdString());

        int outPipe[2], errPipe[2];

        if (::pipe2 (outPipe, O_CLOEXEC) != 0)
            return run;

        if (::pipe2 (errPipe, O_CLOEXEC) != 0)
        {
            ::close (outPipe[0]);
            ::close (outPipe[1]);
            return run;
        }

        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init (&actions);
        posix_spawn_file_actions_adddup2 (&actions, outPipe[1], STDOUT_FILENO);
        posix_spawn_file_actions_adddup2 (&actions, errPipe[1], STDERR_FILENO);
        posix_spawn_file_actions_addopen (&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);

        auto env = environmentWithoutDisplay();
        auto argv = pointersTo (args);
        auto envp = pointersTo (env);
        pid_t pid = -1;
        run.started = ::posix_spawnp (&pid, "chromium", &actions, nullptr, argv.data(), envp.data()) == 0;
        posix_spawn_file_actions_destroy (&actions);
        ::close (outPipe[1]);
        ::close (errPipe[1]);

        if (! run.started)
        {
            ::close (outPipe[0]);
            ::close (errPipe[0]);
            return run;
        }

        collect (pid, outPipe[0], errPipe[0], run);
        return run;
    }
}

namespace headlesschromium
{
    Run dumpDom (const juce::File& page)
    {
        return runChromium ({ "--dump-dom" }, page);
    }

    Run screenshot (const juce::File& page, const juce::File& png, int width, int height)
    {
        return runChromium ({ "--screenshot=" + png.getFullPathName().toStdString(),
                              "--window-size=" + std::to_string (width) + "," + std::to_string (height) },
                            page);
    }
}
