/*
 * Starts a child with posix_spawnp, collects its output through two non-blocking pipes and turns
 * its end into an exit code. start() keeps the read ends, and pump() moves whatever they hold into
 * out and err; both waiting loops call it, so a child that writes a lot keeps moving while it is
 * waited for. Noticing an exit and reaping it are separate steps: waitUntilExited() only looks,
 * reap() collects the status and fills exitCode. Nothing here locks, so one object belongs to one
 * thread at a time.
 */
#include "tests/rig/jack/SpawnedProcess.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <csignal>

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace rig
{
    namespace
    {
        using Clock = std::chrono::steady_clock;

        // Never negative, because poll() takes a negative timeout as "wait for ever". Fractions
        // are cut off: 0.9 ms left counts as 0.
        int msLeft (Clock::time_point deadline)
        {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds> (deadline - Clock::now()).count();
            return left > 0 ? static_cast<int> (left) : 0;
        }

        // The -1 left behind makes a second call harmless, is skipped by poll(), and tells the
        // waiting loops that this stream has ended.
        void closeFd (int& fd)
        {
            if (fd >= 0)
                ::close (fd);
            fd = -1;
        }
    }

    SpawnedProcess::~SpawnedProcess()
    {
        if (pid > 0 && ! exitCode)
        {
            // A script's own cleanup may take a while (it stops its children politely first).
            terminate();
            // Returns as soon as the child exits, so only one that ignores SIGTERM uses up the
            // grace period. The result does not matter: the group is killed either way.
            waitUntilExited (graceMs);
            killGroupAndReap();
        }

        closeFd (outFd);
        closeFd (errFd);
    }

    bool SpawnedProcess::waitUntilExited (int timeoutMs)
    {
        if (exitCode)
            return true;
        if (pid <= 0)
            return false;

        const auto deadline = Clock::now() + std::chrono::milliseconds (timeoutMs);

        for (;;)
        {
            // WNOWAIT leaves the child a zombie, so its pid (and group id) cannot be reused yet.
            siginfo_t info {};
            // With WNOHANG a child still running also gives 0, but leaves si_pid at 0; hence the
            // freshly zeroed info on each pass and the comparison below.
            if (::waitid (P_PID, static_cast<id_t> (pid), &info, WEXITED | WNOHANG | WNOWAIT) != 0)
            {
                if (errno != EINTR)
                    return true;  // nothing left to wait for; reaping tells the rest
            }
            else if (info.si_pid == pid)
                return true;
            // Tested after the look at the child, so a timeout of 0 still checks once.
            if (msLeft (deadline) == 0)
                return false;

            // Keep reading meanwhile: a child blocked on a full pipe would never exit.
            pump (std::min (10, msLeft (deadline)));
            // With both pipes closed pump() returns at once, and without this sleep the loop would
            // spin.
            if (outFd < 0 && errFd < 0)
                ::usleep (5000);
        }
    }

    void SpawnedProcess::killGroupAndReap()
    {
        // The child leads its own process group, and whatever it started and left behind (a server,
        // a client, a tool hanging in libjack) is still in it. The leader itself is not reaped yet.
        ::kill (-pid, SIGKILL);
        reap (true);
    }

    bool SpawnedProcess::start (const std::vector<std::string>& args, const std::string& outputFile, const std::string& stderrFile)
    {
        // pid is kept after the child ends, so an object runs one child only; after a failed start
        // it may try again.
        if (args.empty() || pid > 0)
            return false;

        // Close-on-exec, so other children (and this child's own children) never hold these pipes open.
        int outPipe[2], errPipe[2];

        if (::pipe2 (outPipe, O_CLOEXEC) != 0)
            return false;

        if (::pipe2 (errPipe, O_CLOEXEC) != 0)
        {
            ::close (outPipe[0]);
            ::close (outPipe[1]);
            return false;
        }

        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init (&actions);
        if (outputFile.empty())
        {
            // The descriptor made by dup2 does not inherit close-on-exec, so the child keeps its
            // stdout and stderr while the original pipe ends close at exec.
            posix_spawn_file_actions_adddup2 (&actions, outPipe[1], STDOUT_FILENO);
            if (stderrFile.empty())
                posix_spawn_file_actions_adddup2 (&actions, errPipe[1], STDERR_FILENO);
            else
                posix_spawn_file_actions_addopen (&actions, STDERR_FILENO, stderrFile.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
        }
        else
        {
            posix_spawn_file_actions_addopen (&actions, STDOUT_FILENO, outputFile.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
            // Must follow the open above, as the actions run in order. Both streams then share one
            // open file, and stderrFile is ignored. Nobody holds the pipes' write ends, so the
            // first reads find end of file.
            posix_spawn_file_actions_adddup2 (&actions, STDOUT_FILENO, STDERR_FILENO);
        }
        posix_spawn_file_actions_addopen (&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);

        // The child starts with default signal handling and nothing blocked, whatever this process
        // (and the threads JUCE or JACK started in it) has done to its own signals.
        posix_spawnattr_t attributes;
        posix_spawnattr_init (&attributes);
        sigset_t none, all;
        sigemptyset (&none);
        sigfillset (&all);
        posix_spawnattr_setsigmask (&attributes, &none);
        posix_spawnattr_setsigdefault (&attributes, &all);
        // Its own process group, so everything it starts can be stopped with it.
        posix_spawnattr_setpgroup (&attributes, 0);
        // An attribute set above takes effect only if its flag is given here.
        posix_spawnattr_setflags (&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETPGROUP);

        // The pointers refer to the strings in args, which outlive the call; the list must end
        // with a null pointer.
        std::vector<char*> argv;
        for (const auto& a : args)
            argv.push_back (const_cast<char*> (a.c_str()));
        argv.push_back (nullptr);

        const int result = ::posix_spawnp (&pid, args.front().c_str(), &actions, &attributes, argv.data(), environ);

        posix_spawn_file_actions_destroy (&actions);
        posix_spawnattr_destroy (&attributes);
        ::close (outPipe[1]);
        ::close (errPipe[1]);
        // The parent's write ends are closed by now; while one stayed open, read() would never
        // report end of file.
        outFd = outPipe[0];
        errFd = errPipe[0];

        if (result != 0)
        {
            // After a failed spawn the content of pid is unspecified, and a positive value would
            // pass for a child.
            pid = -1;
            closeFd (outFd);
            closeFd (errFd);
            return false;
        }

        ::fcntl (outFd, F_SETFL, O_NONBLOCK);
        ::fcntl (errFd, F_SETFL, O_NONBLOCK);
        return true;
    }

    void SpawnedProcess::pump (int timeoutMs)
    {
        std::array<pollfd, 2> fds {};
        fds[0] = { outFd, POLLIN, 0 };
        fds[1] = { errFd, POLLIN, 0 };

        if (outFd < 0 && errFd < 0)
            return;

        if (::poll (fds.data(), fds.size(), timeoutMs) <= 0)
            return;

        // Reads until the pipe is empty, whichever of the two poll() reported. EAGAIN means empty
        // for now and leaves fd open, EINTR tries again, and another error closes it.
        const auto drain = [] (int& fd, std::string& into)
        {
            std::array<char, 4096> buffer;

            while (fd >= 0)
            {
                const auto n = ::read (fd, buffer.data(), buffer.size());

                if (n > 0)
                    into.append (buffer.data(), static_cast<size_t> (n));
                else if (n == 0)
                    closeFd (fd);  // every writer is gone
                else
                {
                    if (errno != EINTR && errno != EAGAIN)
                        closeFd (fd);
                    if (errno != EINTR)
                        break;
                }
            }
        };

        drain (outFd, out);
        drain (errFd, err);
    }

    bool SpawnedProcess::reap (bool block)
    {
        // A child's status can be collected only once, so later calls rely on the stored code.
        if (exitCode)
            return true;

        if (pid <= 0)
            return false;

        int status = 0;
        pid_t r;

        do
            r = ::waitpid (pid, &status, block ? 0 : WNOHANG);
        while (r < 0 && errno == EINTR);

        if (r != pid)
            return false;

        // exit(3) gives 3, death by SIGTERM (15) gives 143, by SIGKILL (9) 137.
        exitCode = WIFEXITED (status) ? WEXITSTATUS (status)
                                      : 128 + (WIFSIGNALED (status) ? WTERMSIG (status) : 0);
        return true;
    }

    // Also reaps a child it finds exited, which stores its exit code.
    bool SpawnedProcess::isRunning()
    {
        return pid > 0 && ! reap (false);
    }

    bool SpawnedProcess::waitForStdoutLine (const std::string& line, int timeoutMs)
    {
        const auto deadline = Clock::now() + std::chrono::milliseconds (timeoutMs);

        for (;;)
        {
            pump (std::min (20, msLeft (deadline)));

            // Searches from the start of out each time, so a line that came before this call
            // counts too. For "booting\nready\n" it compares characters 0 to 6, then 8 to 12; a
            // last line without its newline is not considered yet.
            for (size_t begin = 0, end; (end = out.find ('\n', begin)) != std::string::npos; begin = end + 1)
                if (out.compare (begin, end - begin, line) == 0)
                    return true;

            if (outFd < 0 || msLeft (deadline) == 0)
                return false;
        }
    }

    // Signals the child alone, not its group, which leaves a script to stop its own children.
    bool SpawnedProcess::terminate()
    {
        return isRunning() && ::kill (pid, SIGTERM) == 0;
    }

    std::optional<int> SpawnedProcess::waitForExit (int timeoutMs)
    {
        if (! waitUntilExited (timeoutMs))
            return std::nullopt;

        reap (true);
        // Picks up what the child wrote between the last pump and its exit.
        pump (0);
        return exitCode;
    }

    SpawnedProcess::Result SpawnedProcess::run (const std::vector<std::string>& args, int timeoutMs)
    {
        SpawnedProcess p;
        Result result;

        if (! p.start (args))
            return result;

        result.exitCode = p.waitForExit (timeoutMs);

        // result.exitCode stays empty after the kill, which marks the timeout; a program that
        // could not be started leaves it empty too. The output up to the kill is still returned.
        if (! result.exitCode)
            p.killGroupAndReap();

        result.out = p.getStdout();
        result.err = p.getStderr();
        return result;
    }
}
