/*
 * Replaces the program's global operator new and delete with versions on top of malloc and free
 * that can count. While a thread has watching set, each request adds one to its own allocations,
 * before the memory is sought; both variables are thread_local, so no lock is needed.
 */
#include "tests/support/HeapWatch.h"

#include <cstdlib>
#include <new>

namespace heapwatch
{
    thread_local bool watching = false;
    thread_local long allocations = 0;
}

namespace
{
    void* allocate (std::size_t size)
    {
        if (heapwatch::watching)
            ++heapwatch::allocations;
        // malloc may return null for 0 bytes, which would be mistaken for exhausted memory, so one
        // byte is asked for.
        if (void* p = std::malloc (size == 0 ? 1 : size))
            return p;
        throw std::bad_alloc();
    }

    void* allocateAligned (std::size_t size, std::align_val_t alignment)
    {
        if (heapwatch::watching)
            ++heapwatch::allocations;
        const auto align = static_cast<std::size_t> (alignment);
        // The size is rounded up to a multiple of the alignment, as aligned_alloc expects: 100
        // bytes at 64 become 128.
        if (void* p = std::aligned_alloc (align, (size + align - 1) / align * align))
            return p;
        throw std::bad_alloc();
    }
}

void* operator new (std::size_t size) { return allocate (size); }
void* operator new[] (std::size_t size) { return allocate (size); }
void* operator new (std::size_t size, std::align_val_t a) { return allocateAligned (size, a); }
void* operator new[] (std::size_t size, std::align_val_t a) { return allocateAligned (size, a); }
void operator delete (void* p) noexcept { std::free (p); }
void operator delete[] (void* p) noexcept { std::free (p); }
void operator delete (void* p, std::size_t) noexcept { std::free (p); }
void operator delete[] (void* p, std::size_t) noexcept { std::free (p); }
void operator delete (void* p, std::align_val_t) noexcept { std::free (p); }
void operator delete[] (void* p, std::align_val_t) noexcept { std::free (p); }
void operator delete (void* p, std::size_t, std::align_val_t) noexcept { std::free (p); }
void operator delete[] (void* p, std::size_t, std::align_val_t) noexcept { std::free (p); }
