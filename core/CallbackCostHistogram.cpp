/*
 * Sorts each callback's cost, as a fraction of its block's duration, into logarithmically spaced
 * bins, and answers percentile and overrun questions from a snapshot of them. Recording uses only
 * relaxed atomics, so the audio thread never takes a lock here, while a reader swaps the counters
 * to zero and works on its own copy.
 */
#include "core/CallbackCostHistogram.h"

#include <algorithm>
#include <cmath>
#include <limits>

#if defined(__linux__)
 #include <sys/syscall.h>
 #include <unistd.h>
#endif

namespace
{
    int currentThreadId() noexcept
    {
       #if defined(__linux__)
        // Constant-initialised, so the first use on a thread allocates nothing; only the id is asked for.
        thread_local int id = 0;
        if (id == 0)
            id = static_cast<int> (::syscall (SYS_gettid));
        return id;
       #else
        return 0;
       #endif
    }
}

// Bin 0 holds everything below lowest; a fraction equal to lowest gives 0 steps and lands in bin
// 1.
int CallbackCostHistogram::binOf (double fraction) noexcept
{
    if (! (fraction >= lowest))  // NaN too
        return 0;

    const auto steps = std::floor (std::log10 (fraction / lowest) * binsPerDecade);
    // Clamped while still a double, because converting an infinite or huge value to int is
    // undefined.
    return static_cast<int> (std::min (steps + 1.0, static_cast<double> (binCount - 1)));
}

double CallbackCostHistogram::upperEdge (int bin) noexcept
{
    if (bin <= 0)
        return lowest;
    if (bin >= binCount - 1)
        return std::numeric_limits<double>::infinity();
    return lowest * std::pow (10.0, static_cast<double> (bin) / binsPerDecade);
}

void CallbackCostHistogram::record (double costSeconds, double periodSeconds) noexcept
{
    if (! (periodSeconds > 0.0))
        return;

    const auto fraction = std::max (0.0, costSeconds / periodSeconds);
    counts[static_cast<size_t> (binOf (fraction))].fetch_add (1, std::memory_order_relaxed);

    auto largest = maximum.load (std::memory_order_relaxed);
    // A failed exchange reloads largest, so the loop ends once another thread has stored a maximum
    // at least as big.
    while (fraction > largest && ! maximum.compare_exchange_weak (largest, fraction, std::memory_order_relaxed))
    {
    }

    recorder.store (currentThreadId(), std::memory_order_relaxed);
}

CallbackCostHistogram::Snapshot CallbackCostHistogram::takeSnapshot() noexcept
{
    Snapshot s;

    // Exchanging rather than reading and then clearing keeps a block recorded in between from
    // being lost.
    for (size_t i = 0; i < counts.size(); ++i)
        s.counts[i] = counts[i].exchange (0, std::memory_order_relaxed);

    s.maximum = maximum.exchange (0.0, std::memory_order_relaxed);
    return s;
}

//==================================================================================================
std::uint64_t CallbackCostHistogram::Snapshot::blocks() const noexcept
{
    std::uint64_t n = 0;
    for (auto c : counts)
        n += c;
    return n;
}

double CallbackCostHistogram::Snapshot::percentile (double quantile) const noexcept
{
    const auto n = blocks();
    if (n == 0)
        return 0.0;

    // The rank of the block the quantile names, counted from the shortest (1-based). The small
    // allowance keeps 0.9999 x 10000 from rounding up to the last block.
    const auto wanted = std::ceil (std::clamp (quantile, 0.0, 1.0) * static_cast<double> (n) - 1.0e-6);
    // With 4 blocks, quantile 0.5 gives rank 2; quantile 0 is raised to rank 1.
    const auto rank = std::clamp<std::uint64_t> (static_cast<std::uint64_t> (std::max (wanted, 1.0)), 1, n);

    std::uint64_t seen = 0;
    for (size_t bin = 0; bin < counts.size(); ++bin)
    {
        seen += counts[bin];
        // The maximum caps the bin's edge, which is infinite for the last bin.
        if (seen >= rank)
            return std::min (upperEdge (static_cast<int> (bin)), maximum);
    }

    return maximum;
}

std::uint64_t CallbackCostHistogram::Snapshot::blocksOver (double fraction) const noexcept
{
    std::uint64_t n = 0;
    // Blocks sharing the fraction's own bin are left out, so the result is a lower bound.
    for (auto bin = static_cast<size_t> (binOf (fraction)) + 1; bin < counts.size(); ++bin)
        n += counts[bin];
    return n;
}
