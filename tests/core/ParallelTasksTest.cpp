// The fan-out a chart uses to work its curves out side by side: every piece runs once and its
// writes are the caller's when the call returns; pieces do run side by side; calls made at once
// from several threads, or from inside a piece, all finish (the later ones on their own threads).

#include "core/ParallelTasks.h"

#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <thread>
#include <vector>

// The suite compiles several test files as one: this file's own names stay in a namespace of its own.
namespace parallel_tasks_test
{

TEST (ParallelTasks, EveryPieceRunsOnceAndItsWritesAreTheCallersWhenTheCallReturns)
{
    for (const std::size_t count : { std::size_t (0), std::size_t (1), std::size_t (2), ParallelTasks::helpers() + 1, std::size_t (997) })
    {
        for (int call = 0; call < 20; ++call)
        {
            // Plain ints: the call's return is what makes them safe to read (ThreadSanitizer checks it).
            std::vector<int> ran (count, 0);
            ParallelTasks::run (count, [&] (std::size_t i) { ran[i] += 1 + static_cast<int> (i % 3); });

            for (std::size_t i = 0; i < count; ++i)
                ASSERT_EQ (ran[i], 1 + static_cast<int> (i % 3)) << "piece " << i << " of " << count << ", call " << call;
        }
    }
}

TEST (ParallelTasks, PiecesRunSideBySide)
{
    if (ParallelTasks::helpers() == 0)
        GTEST_SKIP() << "one processor: every call runs its pieces on the caller's thread";

    // Each piece waits until as many are inside as the call has threads: one after the other, the
    // first would wait out the hang guard.
    const auto threads = ParallelTasks::helpers() + 1;
    std::atomic<std::size_t> inside { 0 }, metTheOthers { 0 };
    ParallelTasks::run (threads, [&] (std::size_t)
    {
        ++inside;
        if (testsupport::waitFor ([&] { return inside.load() == threads; }))
            ++metTheOthers;
    });

    EXPECT_EQ (metTheOthers.load(), threads);
}

TEST (ParallelTasks, CallsFromSeveralThreadsAndFromInsideAPieceAllFinish)
{
    constexpr std::size_t callers = 4, pieces = 64;
    std::vector<std::vector<int>> ran (callers, std::vector<int> (pieces, 0));
    std::vector<std::vector<int>> nested (callers, std::vector<int> (pieces * 3, 0));

    std::vector<std::thread> threads;
    for (std::size_t c = 0; c < callers; ++c)
        threads.emplace_back ([&, c]
        {
            for (int call = 0; call < 25; ++call)
                ParallelTasks::run (pieces, [&] (std::size_t i)
                {
                    ++ran[c][i];
                    if (i % 16 == 0)
                        ParallelTasks::run (3, [&] (std::size_t k) { ++nested[c][i * 3 + k]; });
                });
        });

    for (auto& t : threads)
        t.join();

    for (std::size_t c = 0; c < callers; ++c)
    {
        EXPECT_TRUE (std::all_of (ran[c].begin(), ran[c].end(), [] (int n) { return n == 25; })) << "caller " << c;
        for (std::size_t i = 0; i < pieces; ++i)
            for (std::size_t k = 0; k < 3; ++k)
                EXPECT_EQ (nested[c][i * 3 + k], i % 16 == 0 ? 25 : 0) << "caller " << c << ", piece " << i;
    }
}

} // namespace parallel_tasks_test
