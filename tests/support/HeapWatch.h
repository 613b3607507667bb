#pragma once

// Counts the heap allocations a thread makes while it is being watched. Replacing the global
// allocator is the only way to see allocations hidden inside library calls, so the count comes with
// a replacement of the global operator new and delete: HeapWatch.cpp, compiled into the test binaries
// that watch (and into no other, since it replaces the allocator of the whole program).
namespace heapwatch
{
    // Per thread: whether this thread's allocations are counted, and how many have been so far. A
    // test sets watching, clears allocations, runs the code in question, then reads allocations.
    extern thread_local bool watching;
    extern thread_local long allocations;
}
