#include "core/WarmHeap.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <mutex>
#include <utility>

#if defined (__GLIBC__) && ! defined (__SANITIZE_THREAD__) && ! defined (__SANITIZE_ADDRESS__)
 #include <malloc.h>
 #define ZEL_WARM_HEAP_TUNES_MALLOC 1
#else
 #define ZEL_WARM_HEAP_TUNES_MALLOC 0
#endif

#include <unistd.h>

namespace
{
    // glibc maps blocks from 32 MB up apart whatever the threshold says (its largest threshold), so a
    // block is taken in chunks below that.
    [[maybe_unused]] constexpr std::size_t largestHeapBlock = std::size_t { 32 } << 20;
    constexpr std::size_t bytesPerChunk = std::size_t { 16 } << 20;

    // Blocks below 32 MB from the heaps. glibc's threshold would move up there itself after the
    // first large free; set now, a thread's first large blocks come from its heap too.
    void largeBlocksFromHeaps()
    {
       #if ZEL_WARM_HEAP_TUNES_MALLOC
        static std::once_flag once;
        std::call_once (once, [] { mallopt (M_MMAP_THRESHOLD, static_cast<int> (largestHeapBlock)); });
       #endif
    }

    // A heap's free top kept until it passes `kept` and another 32 MB: a block of `kept` freed
    // there stays. Only ever raised.
    void keepFreeTop (std::size_t kept)
    {
       #if ZEL_WARM_HEAP_TUNES_MALLOC
        static std::mutex lock;
        static std::size_t keptSoFar = 0;
        const std::lock_guard<std::mutex> guard (lock);

        if (kept > keptSoFar)
        {
            keptSoFar = kept;
            mallopt (M_TRIM_THRESHOLD, static_cast<int> (kept + largestHeapBlock));
        }
       #else
        (void) kept;
       #endif
    }
}

WarmHeap::~WarmHeap()
{
    release();
}

WarmHeap::WarmHeap (WarmHeap&& other) noexcept
    : chunks (std::move (other.chunks)), chunkBytes (std::exchange (other.chunkBytes, 0))
{
    other.chunks.clear();
}

WarmHeap& WarmHeap::operator= (WarmHeap&& other) noexcept
{
    if (this != &other)
    {
        release();
        chunks = std::move (other.chunks);
        other.chunks.clear();
        chunkBytes = std::exchange (other.chunkBytes, 0);
    }
    return *this;
}

WarmHeap WarmHeap::take (std::size_t bytes)
{
    WarmHeap block;
    if (bytes == 0)
        return block;

    largeBlocksFromHeaps();

    const auto count = (bytes + bytesPerChunk - 1) / bytesPerChunk;
    block.chunkBytes = bytesPerChunk;
    block.chunks.reserve (count);

    for (std::size_t i = 0; i < count; ++i)
    {
        // malloc, not new: the chunks go back through free, from whichever thread warms them.
        auto* chunk = std::malloc (bytesPerChunk);
        if (chunk == nullptr)
            break;
        block.chunks.push_back (chunk);
    }

    return block;
}

std::size_t WarmHeap::size() const noexcept
{
    return chunks.size() * chunkBytes;
}

void WarmHeap::warmAndRelease() noexcept
{
    const auto page = static_cast<std::size_t> (std::max (4096L, sysconf (_SC_PAGESIZE)));

    // One write per page is what makes the system back it; volatile, or the writes to memory about
    // to be freed would be dropped.
    for (auto* chunk : chunks)
    {
        auto* bytes = static_cast<volatile unsigned char*> (chunk);
        for (std::size_t offset = 0; offset < chunkBytes; offset += page)
            bytes[offset] = 0;
    }

    // Only now: until here every heap gave its free top back as usual.
    keepFreeTop (size());
    release();
}

void WarmHeap::release() noexcept
{
    // The last chunk first: each one freed then borders the heap's free top and joins it at once.
    for (auto it = chunks.rbegin(); it != chunks.rend(); ++it)
        std::free (*it);

    chunks.clear();
    chunkBytes = 0;
}
