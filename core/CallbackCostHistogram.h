#pragma once

#include <array>
#include <atomic>
#include <cstdint>

// How long each device callback took, as a fraction of its period (the block's length in time), kept
// so that a rare long block is seen among hundreds of thousands of short ones: a callback whose mean
// cost is a few percent of the period can still outlast it now and then, and a late cycle is a lost
// block. The audio thread records; the message thread takes the counts since its last look.
//
// Bins are log-spaced, binsPerDecade to a decade, from lowest (0.01 % of a period) to ten periods,
// with one bin below and one above. A percentile is therefore known to one bin (about 6 %), and it is
// read as the bin's upper edge so that it never understates a cost. The maximum is kept exactly.
//
// Threads: record() on the audio thread (one at a time: a device runs one callback thread), every
// other call on one other thread. record() allocates nothing, takes no lock and makes no system call
// but the first one on a thread, which learns its id.
class CallbackCostHistogram
{
public:
    static constexpr int binsPerDecade = 40;
    static constexpr int decades = 5;
    static constexpr double lowest = 1.0e-4;
    static constexpr int binCount = binsPerDecade * decades + 2;

    // The counts of a stretch of blocks.
    struct Snapshot
    {
        std::array<std::uint64_t, binCount> counts {};
        double maximum = 0.0;  // the largest fraction recorded

        std::uint64_t blocks() const noexcept;

        // The fraction of a period that `quantile` (0..1, e.g. 0.9999) of the blocks took at most: the
        // upper edge of the bin that holds that block, but never more than the maximum. 0 without blocks.
        double percentile (double quantile) const noexcept;

        // Blocks that took longer than `fraction` of their period, to one bin's accuracy (a block
        // counts when its bin lies above the fraction's).
        std::uint64_t blocksOver (double fraction) const noexcept;
    };

    // Audio thread: one block's cost. A period of 0 or less records nothing.
    void record (double costSeconds, double periodSeconds) noexcept;

    // The blocks since the previous call (or since construction), and starts counting anew. A block
    // recorded meanwhile lands in this snapshot or the next, never in neither.
    Snapshot takeSnapshot() noexcept;

    // The Linux thread id of the last thread that recorded (0: none yet, or not Linux). A soak uses it
    // to tell the audio thread's CPU time from the other threads'.
    int recordingThread() const noexcept { return recorder.load (std::memory_order_relaxed); }

    // The bin a fraction falls in, and a bin's upper edge (infinity for the top bin).
    static int binOf (double fraction) noexcept;
    static double upperEdge (int bin) noexcept;

private:
    std::array<std::atomic<std::uint32_t>, binCount> counts {};
    std::atomic<double> maximum { 0.0 };
    std::atomic<int> recorder { 0 };

    static_assert (std::atomic<std::uint32_t>::is_always_lock_free && std::atomic<double>::is_always_lock_free
                   && std::atomic<int>::is_always_lock_free);
};
