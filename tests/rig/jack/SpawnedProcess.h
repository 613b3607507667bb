#pragma once

#include <optional>
#include <string>
#include <vector>

#include <sys/types.h>

namespace rig
{
    // A child process started from an argument list (never through a shell), with its stdout and
    // stderr captured. Unlike juce::ChildProcess it can send SIGTERM, so a script's own cleanup runs
    // when it is stopped. Every wait has a timeout. The child leads a process group of its own; the
    // destructor stops a child still running with SIGTERM, and after a grace period SIGKILLs the
    // whole group, so a failed test leaves nothing behind, not even what the child started.
    class SpawnedProcess
    {
    public:
        SpawnedProcess() = default;
        ~SpawnedProcess();
        SpawnedProcess (const SpawnedProcess&) = delete;
        SpawnedProcess& operator= (const SpawnedProcess&) = delete;

        // args[0] is the program: a path, or a name looked up in PATH. The environment is inherited.
        // With an outputFile, stdout and stderr go there instead of being captured: for a long-lived
        // child whose output nobody reads while it runs, which would otherwise block on a full pipe.
        // With only a stderrFile, stdout is captured and stderr goes to that file: a log that any
        // thread can read while the child runs.
        bool start (const std::vector<std::string>& args, const std::string& outputFile = {}, const std::string& stderrFile = {});

        bool isRunning();
        pid_t getPid() const noexcept { return pid; }

        // True once stdout has carried a whole line equal to `line`; false on timeout or end of output.
        bool waitForStdoutLine (const std::string& line, int timeoutMs);

        bool terminate();  // SIGTERM

        // The exit code, or 128 + signal number for a child killed by a signal; nullopt on timeout.
        std::optional<int> waitForExit (int timeoutMs);

        const std::string& getStdout() { pump (0); return out; }
        const std::string& getStderr() { pump (0); return err; }

        // Runs a program to its end (at most timeoutMs, then it is killed).
        struct Result
        {
            std::optional<int> exitCode;
            std::string out, err;
        };
        static Result run (const std::vector<std::string>& args, int timeoutMs);

    private:
        void pump (int timeoutMs);
        bool reap (bool block);
        bool waitUntilExited (int timeoutMs);  // true once it has exited; leaves it unreaped
        void killGroupAndReap();

        // Longer than the car script's worst own cleanup (its client, then its server, 5 s each).
        static constexpr int graceMs = 15000;

        pid_t pid = -1;
        int outFd = -1, errFd = -1;
        std::string out, err;
        std::optional<int> exitCode;
    };
}
