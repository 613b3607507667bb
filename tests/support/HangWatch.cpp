/*
 * Keeps a table of steps with deadlines and lets one background thread sleep until the earliest of
 * them. A WatchedStep puts its entry in when built and takes it out by id when destroyed. If a
 * deadline passes first, the thread copies the table under the lock, lets the lock go, builds a
 * report from /proc, gdb and the log folders, and then calls the trial's reaction or prints the
 * report and aborts. The shared state sits in one Watch object behind one mutex; the helpers
 * before it work on copies and need no lock.
 */
#include "tests/support/HangWatch.h"

#include "tests/rig/jack/SpawnedProcess.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

#include <sys/prctl.h>
#include <unistd.h>

namespace harness
{
    namespace
    {
        using Clock = std::chrono::steady_clock;

        constexpr int gdbTimeoutMs = 60000;   // gdb attaches and prints in seconds; only a hang guard
        constexpr size_t logTailChars = 20000;

        struct Step
        {
            std::string what;
            juce::File logFolder;
            int guardMs;
            // On the steady clock, so setting the system time neither triggers nor delays a
            // report.
            Clock::time_point deadline;
            bool reported = false;
        };

        //==========================================================================================
        struct ProcessEntry
        {
            int pid, parent;
            std::string name;
        };

        // Every process, from /proc/<pid>/stat ("pid (name) state ppid ..."; the name may hold spaces
        // and parentheses, so it ends at the last ')').
        std::vector<ProcessEntry> allProcesses()
        {
            std::vector<ProcessEntry> result;
            std::error_code error;

            // With the error code, a /proc that cannot be opened gives an empty range instead of
            // an exception.
            for (const auto& dir : std::filesystem::directory_iterator ("/proc", error))
            {
                // Entries that are not processes, such as "self", convert to 0 and are skipped.
                const auto pid = std::atoi (dir.path().filename().c_str());
                if (pid <= 0)
                    continue;

                // Read as a stream: /proc gives its files' size as 0.
                std::ifstream in (dir.path() / "stat");
                std::string stat;
                // A process may end between the listing and this read; the line is then empty, no
                // parenthesis is found and the entry is dropped.
                std::getline (in, stat);
                const auto open = stat.find ('('), close = stat.rfind (')');
                if (open == std::string::npos || close == std::string::npos || close < open)
                    continue;

                int parent = 0;
                char state = 0;
                // Scanning starts just after the last ')': "12 (a) b) S 7" gives the name "a) b",
                // state S and parent 7.
                if (std::sscanf (stat.c_str() + close + 1, " %c %d", &state, &parent) == 2)
                    result.push_back ({ pid, parent, stat.substr (open + 1, close - open - 1) });
            }

            return result;
        }

        // The processes this one started, and theirs, whose stacks tell about a hang in JACK.
        std::vector<ProcessEntry> jackDescendants()
        {
            const auto all = allProcesses();
            std::vector<int> tree { ::getpid() };
            std::vector<ProcessEntry> found;

            // Walks the process tree breadth first: children are appended to the list being
            // walked, so the size is read again on each pass, and an index stays valid when the
            // vector reallocates.
            for (size_t i = 0; i < tree.size(); ++i)
                for (const auto& p : all)
                    if (p.parent == tree[i])
                    {
                        tree.push_back (p.pid);
                        // Only the names are filtered here; a child with another name, say a
                        // shell, is still walked through to reach its own children. The kernel
                        // cuts names in stat to 15 characters, so a longer one can only be matched
                        // by its beginning.
                        if (p.name == "jackd" || p.name.rfind ("virtual-car", 0) == 0)
                            found.push_back (p);
                    }

            return found;
        }

        std::string stacksOf (int pid)
        {
            // -nx keeps the user's gdb start-up files out, -batch makes gdb exit after its
            // commands, and debuginfod is turned off with -iex, before symbols load, so that no
            // download can hold up the report.
            const auto r = rig::SpawnedProcess::run ({ "gdb", "-nx", "-batch", "-iex", "set debuginfod enabled off",
                                                       "-p", std::to_string (pid), "-ex", "thread apply all bt" },
                                                     gdbTimeoutMs);
            if (! r.exitCode)
                return "(no stacks: gdb did not run, or did not finish within " + std::to_string (gdbTimeoutMs / 1000) + " s)\n"
                     + r.out + r.err;
            return r.out + r.err;
        }

        std::string logsIn (const juce::File& folder)
        {
            std::string text;
            // A step without a log folder has a default File here, which adds nothing to the
            // report.
            if (folder == juce::File() || ! folder.isDirectory())
                return text;

            // Looks in the folder itself, not its subfolders; sorting gives the logs a fixed
            // order.
            auto logs = folder.findChildFiles (juce::File::findFiles, false, "*.log");
            logs.sort();

            for (const auto& log : logs)
            {
                const auto content = log.loadFileAsString().toStdString();
                text += "--- " + log.getFileName().toStdString() + " ---\n";
                // Only the end of a long log is kept, where the hang shows: of 25000 characters,
                // the first 5000 are dropped.
                text += content.size() > logTailChars ? "(its last " + std::to_string (logTailChars) + " characters)\n"
                                                            + content.substr (content.size() - logTailChars)
                                                      : content;
                if (! content.empty() && content.back() != '\n')
                    text += "\n";
            }

            return text;
        }

        std::string reportOf (const Step& hung, const std::vector<Step>& underWay)
        {
            std::string text = "\n*** hang guard: \"" + hung.what + "\" has not finished after "
                             + juce::String (hung.guardMs / 1000.0, 1).toStdString() + " s\n";
            text += "steps under way, the earliest first:\n";
            std::vector<juce::File> folders;

            for (const auto& s : underWay)
            {
                text += "  " + s.what + "\n";
                // Steps often share a folder; each one is listed once, in the order first met, so
                // its logs are not printed again.
                if (s.logFolder != juce::File() && std::find (folders.begin(), folders.end(), s.logFolder) == folders.end())
                    folders.push_back (s.logFolder);
            }

            text += "=== stacks of the test process (pid " + std::to_string (::getpid()) + ") ===\n" + stacksOf (::getpid());

            for (const auto& p : jackDescendants())
                text += "=== stacks of " + p.name + " (pid " + std::to_string (p.pid) + ") ===\n" + stacksOf (p.pid);

            for (const auto& folder : folders)
                text += "=== logs in " + folder.getFullPathName().toStdString() + " ===\n" + logsIn (folder);

            return text + "*** end of the hang report\n";
        }

        //==========================================================================================
        class Watch
        {
        public:
            static Watch& instance()
            {
                static Watch watch;
                return watch;
            }

            ~Watch()
            {
                {
                    // The flag is set under the mutex so that run() cannot miss it between testing
                    // it and going to sleep. The inner block ends before the join, because the
                    // thread needs the mutex to wake and leave its loop.
                    const std::lock_guard<std::mutex> lock (mutex);
                    stopping = true;
                }
                wake.notify_all();
                if (thread.joinable())
                    thread.join();
            }

            std::uint64_t arm (std::string what, juce::File logFolder, int guardMs)
            {
                const std::lock_guard<std::mutex> lock (mutex);

                if (! thread.joinable())
                {
                    // gdb, our child, may attach to us even where Yama allows only tracing one's children.
                    ::prctl (PR_SET_PTRACER, PR_SET_PTRACER_ANY, 0, 0, 0);
                    // run() begins by taking the mutex held here, so the thread first looks at the
                    // table after this step is in it.
                    thread = std::thread ([this] { run(); });
                }

                // Zero is a real guard, due at once; only negative values take the default.
                const auto guard = guardMs >= 0 ? guardMs : trialGuardMs;
                // Ids start at 1 and are not reused, and the map is ordered by id, which is why
                // the report can list the earliest step first.
                steps[++lastId] = { std::move (what), std::move (logFolder), guard, Clock::now() + std::chrono::milliseconds (guard) };
                // The thread may be asleep until a later deadline: with a 450 s step waiting, a
                // new 120 s step must make it choose again.
                wake.notify_all();
                return lastId;
            }

            // Sends no wake-up: at worst the thread wakes at the old deadline, finds the entry
            // gone and chooses from what is left.
            void disarm (std::uint64_t id)
            {
                const std::lock_guard<std::mutex> lock (mutex);
                steps.erase (id);
            }

            // The guard applies to steps armed from now on, as deadlines already set stay put; the
            // reaction applies to any hang found from now on, whenever its step was armed.
            void setTrial (int guardMs, std::function<void (const std::string&)> reaction)
            {
                const std::lock_guard<std::mutex> lock (mutex);
                trialGuardMs = guardMs;
                trialReaction = std::move (reaction);
            }

        private:
            Watch() = default;

            void run()
            {
                std::unique_lock<std::mutex> lock (mutex);

                while (! stopping)
                {
                    Step* due = nullptr;
                    // Steps already reported are passed over; otherwise one that still hangs, its
                    // deadline long gone, would be reported again on every pass.
                    for (auto& [id, step] : steps)
                        if (! step.reported && (due == nullptr || step.deadline < due->deadline))
                            due = &step;

                    if (due == nullptr)
                    {
                        wake.wait (lock);
                        continue;
                    }

                    if (Clock::now() < due->deadline)
                    {
                        wake.wait_until (lock, due->deadline);
                        // A wake-up may mean a new step, an ended one, shutdown or nothing at all,
                        // so everything is tested afresh.
                        continue;
                    }

                    due->reported = true;
                    // Copied, like the list and the reaction below, because the entry may be
                    // erased or the trial changed once the lock is released.
                    const auto hung = *due;
                    std::vector<Step> underWay;
                    for (const auto& entry : steps)
                        underWay.push_back (entry.second);
                    const auto reaction = trialReaction;

                    // The report takes seconds (gdb); steps may end and start meanwhile.
                    lock.unlock();
                    const auto report = reportOf (hung, underWay);

                    if (reaction == nullptr)
                    {
                        std::fputs (report.c_str(), stderr);
                        std::fflush (stderr);
                        std::abort();
                    }

                    // Called without the lock, so a step it unblocks can be disarmed; the lock is
                    // taken again before the loop reads the shared state.
                    reaction (report);
                    lock.lock();
                }
            }

            std::mutex mutex;
            std::condition_variable wake;
            std::map<std::uint64_t, Step> steps;
            std::uint64_t lastId = 0;
            int trialGuardMs = stepHangGuardMs;
            std::function<void (const std::string&)> trialReaction;
            bool stopping = false;
            std::thread thread;
        };
    }

    WatchedStep::WatchedStep (std::string what, juce::File logFolder, int hangGuard)
        : id (Watch::instance().arm (std::move (what), std::move (logFolder), hangGuard))
    {
    }

    WatchedStep::~WatchedStep() { Watch::instance().disarm (id); }

    HangWatchTrial::HangWatchTrial (int guardMs, std::function<void (const std::string&)> reaction)
    {
        Watch::instance().setTrial (guardMs, std::move (reaction));
    }

    // Restores the built-in defaults, not the values before this trial, so trials must not
    // overlap.
    HangWatchTrial::~HangWatchTrial() { Watch::instance().setTrial (stepHangGuardMs, nullptr); }
}
