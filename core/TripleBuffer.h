#pragma once

#include <array>
#include <atomic>

// Hands complete values from one writer thread to one reader thread without locks or allocation.
//
// Three slots: the writer owns one, the reader owns one, and the third sits in the middle. The
// writer fills its slot and publishes it by swapping it with the middle one (marking it fresh); the
// reader, when the middle is fresh, swaps its own slot with the middle one. Neither side ever waits,
// the reader always gets the newest complete value, and a value the writer is still filling is never
// visible. The reader may modify its slot freely (filter state, for example): the writer gets that
// slot back only through the middle, after the reader has released it.
//
// Exactly one writer thread and one reader thread. The slot contents are never copied by this class,
// so a T holding heap memory (a vector) is fine as long as only the writer resizes it.
template <typename T>
class TripleBuffer
{
public:
    TripleBuffer() = default;
    explicit TripleBuffer (const T& initial) : slots { { initial, initial, initial } } {}

    TripleBuffer (const TripleBuffer&) = delete;
    TripleBuffer& operator= (const TripleBuffer&) = delete;

    // Writer side -----------------------------------------------------------------------------

    // The slot the writer fills next. Its contents are whatever an earlier value left there: the
    // writer must overwrite everything it cares about before publishing.
    T& writeSlot() noexcept { return slots[writeIndex]; }

    // Makes the write slot the newest value; the writer continues with the slot that was in the middle.
    void publish() noexcept
    {
        const auto previous = middle.exchange (writeIndex | freshBit, std::memory_order_acq_rel);
        writeIndex = previous & indexMask;
    }

    // Reader side -----------------------------------------------------------------------------

    // Takes the newest published value if there is one the reader has not taken yet. Returns true
    // when the read slot changed.
    bool acquireNewest() noexcept
    {
        if ((middle.load (std::memory_order_relaxed) & freshBit) == 0)
            return false;

        // Only the reader clears the fresh bit, so it is still set here; the exchange picks up the
        // newest value even if the writer published again in between.
        const auto previous = middle.exchange (readIndex, std::memory_order_acq_rel);
        readIndex = previous & indexMask;
        return true;
    }

    T& readSlot() noexcept { return slots[readIndex]; }

private:
    static constexpr unsigned indexMask = 3u;
    static constexpr unsigned freshBit = 4u;
    static_assert (std::atomic<unsigned>::is_always_lock_free);

    std::array<T, 3> slots {};
    unsigned writeIndex = 0;                      // writer thread only
    alignas (64) std::atomic<unsigned> middle { 1 };
    alignas (64) unsigned readIndex = 2;          // reader thread only
};
