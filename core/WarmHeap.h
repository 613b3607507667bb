#pragma once

#include <cstddef>
#include <vector>

// Memory of one thread's heap, written once by another thread before its owner needs it.
//
// In a fresh process the first large buffers a thread allocates cost a page fault and the page's
// first write each: on the virtual machines measured, about 30 us for every 4 KB, many times the
// analysis that asked for them (a first sweep analysis faulted in 6 MB, the main component's
// construction 23 MB). A warm call reuses the pages its last call freed. A WarmHeap block lets a
// worker pay that for the message thread: the message thread takes the block from its own heap
// without touching it, a worker writes every page and frees the block into that heap, and malloc
// hands those pages to the message thread's next allocations.
//
//   auto block = WarmHeap::take (48 << 20);   // message thread: a few pointers, no page touched
//   ... on a worker:
//   block.warmAndRelease();                   // the pages written, the block back in that heap
//
// glibc only, where malloc's thresholds are set for the whole process: take() has blocks up to
// 32 MB come from the heaps (where glibc's own moving threshold settles after the first large free
// anyway), and warmAndRelease() has a heap keep a free top of the block's size and 32 MB more
// before it gives memory back, so the block stays. Until then heaps give back as usual. The warm
// pages stay resident: the process holds the block's size more than it would before its first
// measurements. Sanitizer builds (their own allocator) and other C libraries take and free the
// memory without those settings.
//
// Threads: take on the thread whose heap it is; warmAndRelease once, on any one thread. A block
// destroyed unreleased frees its memory unwarmed.
class WarmHeap
{
public:
    WarmHeap() = default;
    ~WarmHeap();

    WarmHeap (WarmHeap&& other) noexcept;
    WarmHeap& operator= (WarmHeap&& other) noexcept;
    WarmHeap (const WarmHeap&) = delete;
    WarmHeap& operator= (const WarmHeap&) = delete;

    // At least `bytes` from the calling thread's heap, in chunks malloc takes from the heap rather
    // than mapping them apart. Nothing is written. Smaller (or empty) when memory runs short.
    static WarmHeap take (std::size_t bytes);

    std::size_t size() const noexcept;

    // Writes every page of the block, then frees it. Afterwards the block is empty.
    void warmAndRelease() noexcept;

private:
    void release() noexcept;

    std::vector<void*> chunks;
    std::size_t chunkBytes = 0;
};
