#pragma once

#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>

// Where a long device callback spent its time. The engine's callback marks the end of each of its
// sections on the steady clock (read through the vDSO: no system call); a block that took more than
// half its period is charged to its longest section, so that a soak names the part of the callback
// that waited and for how long. Off unless switched on: a soak switches it on.
//
// Threads: the Block and record() on the audio thread (one at a time), takeSnapshot() and the switch
// on one other thread. Nothing here allocates, locks or makes a system call.
class CallbackSections
{
public:
    enum Section
    {
        inputs,     // clearing the outputs, the microphone's analyser feed and peak
        generator,  // the generator's block and its gain
        feeds,      // the played signal's and the pair's analyser feeds
        filters,    // the graphic EQ and the crossover
        outputs,    // copying the processed block to the outputs
        transfer,   // the transfer analyser's ring
        rest,       // from the last mark to the end (a block that returned early)
        numSections
    };

    static const char* name (Section section) noexcept;

    struct Snapshot
    {
        std::uint64_t longBlocks = 0;                       // blocks over half a period
        std::array<std::uint64_t, numSections> charged {};  // of those, how many had this as their longest section
        std::array<double, numSections> longest {};         // the longest this section took in any block, in periods
    };

    // The blocks since the previous call, and starts counting anew.
    Snapshot takeSnapshot() noexcept;

    void setEnabled (bool shouldRecord) noexcept { enabled.store (shouldRecord, std::memory_order_relaxed); }
    bool isEnabled() const noexcept { return enabled.load (std::memory_order_relaxed); }

    // One block's sections, from its construction. A section not marked took no time (an early return).
    class Block
    {
    public:
        using Clock = std::chrono::steady_clock;

        Block (CallbackSections& owner, Clock::time_point start) noexcept
            : sections (owner.isEnabled() ? &owner : nullptr), last (start) {}

        // The end of `section`: the time since the previous mark (or the start) is its.
        void mark (Section section) noexcept
        {
            if (sections == nullptr)
                return;

            const auto now = Clock::now();
            seconds[static_cast<size_t> (section)] += std::chrono::duration<double> (now - last).count();
            last = now;
        }

        // Charges the block, `periodSeconds` long, once all its sections are marked.
        void finish (double totalSeconds, double periodSeconds) noexcept
        {
            if (sections != nullptr)
                sections->record (seconds, totalSeconds, periodSeconds);
        }

    private:
        CallbackSections* const sections;
        Clock::time_point last;
        std::array<double, numSections> seconds {};
    };

    // Audio thread: one block's time in each section and in all, in seconds, against its period. A
    // block over half its period is charged to its longest section; every block can raise a section's
    // longest. A period of 0 or less records nothing.
    void record (const std::array<double, numSections>& seconds, double totalSeconds, double periodSeconds) noexcept;

private:

    std::atomic<bool> enabled { false };
    std::atomic<std::uint64_t> longBlocks { 0 };
    std::array<std::atomic<std::uint64_t>, numSections> charged {};
    std::array<std::atomic<double>, numSections> longest {};

    static_assert (std::atomic<std::uint64_t>::is_always_lock_free && std::atomic<double>::is_always_lock_free);
};
