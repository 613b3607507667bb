#include "analysis/scope/ScopeRing.h"

#include <algorithm>

std::size_t ScopeRing::sizeFor (double sampleRate) noexcept
{
    return static_cast<std::size_t> (std::max (4.0 * sampleRate, 48000.0));
}

void ScopeRing::resize (std::size_t newSize)
{
    if (newSize != capacity)
    {
        samples = newSize > 0 ? std::make_unique<std::atomic<float>[]> (newSize) : nullptr;
        capacity = newSize;
    }

    end.store (0);
    claimed.store (0);
    validFrom.store (0);
}

void ScopeRing::push (const float* values, int count) noexcept
{
    if (capacity == 0 || count <= 0)
        return;

    const auto start = end.load (std::memory_order_relaxed);   // this thread's own value
    const auto stop = start + static_cast<std::uint64_t> (count);

    // Announced before the samples are written, and each sample stored with release: a reader whose
    // (acquiring) copy saw any of these values then sees this claim. On x86 both orders cost nothing
    // over relaxed ones.
    claimed.store (stop, std::memory_order_relaxed);

    auto slot = start % capacity;
    for (int i = 0; i < count; ++i)
    {
        samples[slot].store (values[i], std::memory_order_release);
        if (++slot == capacity)
            slot = 0;
    }

    end.store (stop, std::memory_order_release);
}

void ScopeRing::skip (int count) noexcept
{
    if (capacity == 0 || count <= 0)
        return;

    const auto stop = end.load (std::memory_order_relaxed) + static_cast<std::uint64_t> (count);
    validFrom.store (stop, std::memory_order_relaxed);
    claimed.store (stop, std::memory_order_relaxed);
    end.store (stop, std::memory_order_release);
}

ScopeRing::Span ScopeRing::held() const noexcept
{
    Span span;
    span.end = end.load (std::memory_order_acquire);

    const auto oldestInRing = span.end > capacity ? span.end - capacity : 0;
    // A skip after the end just read counts too: nothing is held then, which is the safe answer.
    span.begin = std::min (span.end, std::max (oldestInRing, validFrom.load (std::memory_order_relaxed)));
    return span;
}

void ScopeRing::copy (std::uint64_t from, std::uint64_t to, float* out) const noexcept
{
    if (capacity == 0)
        return;

    auto slot = from % capacity;
    for (auto p = from; p < to; ++p)
    {
        *out++ = samples[slot].load (std::memory_order_acquire);
        if (++slot == capacity)
            slot = 0;
    }
}

std::uint64_t ScopeRing::oldestIntact() const noexcept
{
    // After the copy's acquiring loads: had one of them seen a sample of a later block, this sees
    // that block's claim.
    const auto c = claimed.load (std::memory_order_relaxed);
    return c > capacity ? c - capacity : 0;
}

void ScopeRing::copyOldestFirst (std::vector<float>& out) const
{
    const auto span = held();
    out.resize (span.count());
    copy (span.begin, span.end, out.data());

    const auto intact = std::max (span.begin, oldestIntact());
    if (intact > span.begin)
        out.erase (out.begin(), out.begin() + static_cast<std::ptrdiff_t> (std::min (intact, span.end) - span.begin));
}
