#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

// One capture ring of the oscilloscope: the newest samples of one channel, written by the audio
// thread and read by the display tick on the message thread without either ever waiting for the
// other.
//
// Positions are counted from the last resize and never wrap (64 bits); position p lives in slot
// p mod size. One thread writes: push stores the block and then publishes the new end with release
// ordering, so a reader that sees the end sees the samples before it. A reader copies the span it
// needs and then asks oldestIntact(): the writer announces every block before it writes it, so any
// position below oldestIntact() may have been overwritten while it was being copied and is dropped.
// The slots are atomics, so a copy that races an overwrite reads an old or a new value, never a torn
// one, and the check tells which positions to trust.
//
// A block a ring does not receive (a missing input with the generator off) is skipped: the
// positions advance with the other ring's, so equal positions of the two rings are the same instant,
// and nothing before the gap counts any longer.
//
// resize, and everything else while neither thread is inside push or a copy, is the owner's to
// order (the oscilloscope resizes under its mutex before the device callback starts).
class ScopeRing
{
public:
    // max(4 s, 48000 samples) at the rate, truncated.
    static std::size_t sizeFor (double sampleRate) noexcept;

    // Empties the ring (positions back to 0). Allocates.
    void resize (std::size_t newSize);
    std::size_t size() const noexcept { return capacity; }

    //==============================================================================================
    // The writer (the audio thread). Nothing happens while the ring has no slots.
    void push (const float* values, int count) noexcept;
    void skip (int count) noexcept;

    //==============================================================================================
    // Readers

    // The positions the ring holds, [begin, end): at most size() samples, none from before a skip.
    struct Span
    {
        std::uint64_t begin = 0, end = 0;
        std::uint64_t count() const noexcept { return end - begin; }
    };
    Span held() const noexcept;

    // Copies positions [from, to) (which must lie within a span held() gave) to out.
    void copy (std::uint64_t from, std::uint64_t to, float* out) const noexcept;

    // Positions below this may have been overwritten by now: call after a copy, and drop what lies
    // below it.
    std::uint64_t oldestIntact() const noexcept;

    // The whole held span, oldest first, less what was overwritten while it was copied.
    void copyOldestFirst (std::vector<float>& out) const;

private:
    std::unique_ptr<std::atomic<float>[]> samples;
    std::size_t capacity = 0;

    std::atomic<std::uint64_t> end { 0 };        // published: every position below it is written
    std::atomic<std::uint64_t> claimed { 0 };    // announced: positions below it may be being written
    std::atomic<std::uint64_t> validFrom { 0 };  // the first position after the last skip

    static_assert (std::atomic<float>::is_always_lock_free && std::atomic<std::uint64_t>::is_always_lock_free);
};
