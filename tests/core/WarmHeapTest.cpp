#include "core/WarmHeap.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <thread>
#include <vector>

#include <sys/resource.h>

namespace
{
    long pageFaultsOfThisThread()
    {
        rusage usage {};
        getrusage (RUSAGE_THREAD, &usage);
        return usage.ru_minflt + usage.ru_majflt;
    }
}

// The message thread takes a block, a worker writes and frees it: the message thread's next large
// buffer then finds its pages written, where without the block it faults once per page. The
// allocator may place the buffer on a few pages of its own, so a margin is allowed; a block left
// unwarmed would show as one fault per page.
TEST (WarmHeap, AWorkerWarmsTheTakingThreadsNextBuffers)
{
   #if defined (__SANITIZE_ADDRESS__) || defined (__SANITIZE_THREAD__)
    GTEST_SKIP() << "the sanitizer's allocator places blocks its own way";
   #endif

    constexpr std::size_t bytes = std::size_t { 24 } << 20;
    auto block = WarmHeap::take (bytes);
    ASSERT_GE (block.size(), bytes);

    std::thread ([&block] { block.warmAndRelease(); }).join();
    EXPECT_EQ (block.size(), 0u);

    constexpr std::size_t floats = (std::size_t { 8 } << 20) / sizeof (float);
    const auto pages = static_cast<long> (floats * sizeof (float) / 4096);
    const auto before = pageFaultsOfThisThread();
    std::vector<float> buffer (floats, 1.0f);   // every page written
    const auto faults = pageFaultsOfThisThread() - before;

    EXPECT_LT (faults, pages / 8) << "of " << pages << " pages";
    EXPECT_EQ (buffer[floats - 1], 1.0f);
}

// A block given away or dropped before it is warmed frees its memory once (the sanitizer builds
// would report a leak or a double free).
TEST (WarmHeap, ABlockMovedOrDroppedFreesItsMemoryOnce)
{
    auto first = WarmHeap::take (std::size_t { 1 } << 20);
    const auto size = first.size();
    ASSERT_GT (size, 0u);

    WarmHeap second (std::move (first));
    EXPECT_EQ (first.size(), 0u);
    EXPECT_EQ (second.size(), size);

    WarmHeap third;
    third = std::move (second);
    EXPECT_EQ (third.size(), size);

    EXPECT_EQ (WarmHeap::take (0).size(), 0u);
}
