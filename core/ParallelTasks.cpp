/*
 * Splits a job into numbered pieces and runs them on the calling thread together with at most
 * three lasting helper threads. The caller posts the task under a mutex and wakes the helpers,
 * then all draw piece numbers from one atomic counter until it passes the count. The caller
 * returns once all pieces are counted as finished and no helper is still working. If the helpers
 * cannot be used, a plain loop runs the pieces in order.
 */
#include "core/ParallelTasks.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

#include <sched.h>

namespace
{
    class Helpers
    {
    public:
        explicit Helpers (std::size_t count)
        {
            threads.reserve (count);
            for (std::size_t i = 0; i < count; ++i)
                threads.emplace_back ([this] { serve(); });
        }

        ~Helpers()
        {
            {
                const std::lock_guard<std::mutex> lock (mutex);
                // Set under the mutex so that a helper about to sleep cannot miss the wake-up.
                stopping = true;
            }
            wake.notify_all();
            for (auto& t : threads)
                t.join();
        }

        std::size_t size() const noexcept { return threads.size(); }

        // False where another call holds the helpers: the caller runs its pieces itself.
        bool run (std::size_t count, const std::function<void (std::size_t)>& piece)
        {
            const std::unique_lock<std::mutex> caller (callers, std::try_to_lock);
            if (! caller.owns_lock())
                return false;

            {
                const std::lock_guard<std::mutex> lock (mutex);
                task = &piece;
                pieces = count;
                // No helper is still drawing numbers here, since the previous call waited for
                // working to reach 0.
                next.store (0);
                finished = 0;
                ++generation;
            }
            wake.notify_all();

            const auto own = drain (piece, count);

            std::unique_lock<std::mutex> lock (mutex);
            finished += own;
            // Every piece has run and no helper still looks at this call's task once both hold.
            done.wait (lock, [this] { return finished == pieces && working == 0; });
            // The pointer refers to the caller's function, which may be gone after the return.
            task = nullptr;
            return true;
        }

    private:
        std::mutex callers;   // one call at a time
        std::mutex mutex;
        std::condition_variable wake, done;
        const std::function<void (std::size_t)>* task = nullptr;
        std::size_t pieces = 0, finished = 0, working = 0;
        std::uint64_t generation = 0;
        bool stopping = false;
        std::atomic<std::size_t> next { 0 };
        std::vector<std::thread> threads;

        std::size_t drain (const std::function<void (std::size_t)>& piece, std::size_t count)
        {
            std::size_t ran = 0;
            // Each number goes to one thread: with 5 pieces and 3 threads drawing, 0 to 4 run
            // once, and each thread stops on a number of 5 or more.
            for (auto i = next.fetch_add (1); i < count; i = next.fetch_add (1))
            {
                piece (i);
                ++ran;
            }
            return ran;
        }

        void serve()
        {
            // Keeps a helper that has done its share from joining the same call again while its
            // task is still posted.
            std::uint64_t seen = 0;
            std::unique_lock<std::mutex> lock (mutex);

            for (;;)
            {
                // A call that has ended leaves no task: a helper that wakes after it waits for the next.
                wake.wait (lock, [&] { return stopping || (generation != seen && task != nullptr); });
                if (stopping)
                    return;

                seen = generation;
                const auto* piece = task;
                const auto count = pieces;
                // Counted before unlocking, so the caller cannot return while this helper uses the
                // task.
                ++working;
                lock.unlock();

                const auto ran = drain (*piece, count);

                lock.lock();
                finished += ran;
                --working;
                if (finished == pieces && working == 0)
                    done.notify_all();
            }
        }
    };

    // The processors this process may run on (a process pinned to a few cores gets no more
    // threads than it has cores).
    std::size_t processors()
    {
        cpu_set_t set;
        if (sched_getaffinity (0, sizeof (set), &set) == 0 && CPU_COUNT (&set) > 0)
            return static_cast<std::size_t> (CPU_COUNT (&set));
        // hardware_concurrency may return 0; at least 1 keeps the subtraction in sharedHelpers
        // from wrapping round.
        return std::max (1u, std::thread::hardware_concurrency());
    }

    Helpers& sharedHelpers()
    {
        // One processor is left for the caller: 1 gives no helpers, 2 give one, 8 give three.
        static Helpers shared (std::min<std::size_t> (3, processors() - 1));
        return shared;
    }
}

void ParallelTasks::run (std::size_t count, const std::function<void (std::size_t)>& piece)
{
    if (count > 1 && sharedHelpers().size() > 0 && sharedHelpers().run (count, piece))
        return;

    for (std::size_t i = 0; i < count; ++i)
        piece (i);
}

std::size_t ParallelTasks::helpers()
{
    return sharedHelpers().size();
}
