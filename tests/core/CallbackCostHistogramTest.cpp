#include "core/CallbackCostHistogram.h"
#include "tests/support/HeapWatch.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <thread>
#include <utility>
#include <vector>

namespace
{
    // One bin's width: a percentile may lie this far above the true value, never below it.
    const double binRatio = std::pow (10.0, 1.0 / CallbackCostHistogram::binsPerDecade);

    CallbackCostHistogram::Snapshot recordAll (const std::vector<std::pair<double, int>>& fractionsAndCounts)
    {
        CallbackCostHistogram h;
        for (const auto& [fraction, count] : fractionsAndCounts)
            for (int i = 0; i < count; ++i)
                h.record (fraction * 0.002, 0.002);
        return h.takeSnapshot();
    }
}

// Percentiles against the order statistic they name, on known sets of blocks: one long block among
// many does not move the 99.99th percentile but sets the maximum; ten among 10000 do move it; values
// under the lowest bin and over the top one come out as the maximum, not as a bin's edge.
TEST (CallbackCostHistogram, PercentilesNameTheRightBlockToOneBin)
{
    std::vector<std::pair<double, int>> spread;
    for (int i = 1; i <= 1000; ++i)
        spread.push_back ({ i / 1000.0, 1 });

    struct Case
    {
        const char* what;
        std::vector<std::pair<double, int>> blocks;
        double quantile, truth, maximum;
        std::uint64_t overHalfAtLeast, overHalfAtMost;  // blocks over half a period, to one bin
    };

    const Case cases[] = {
        { "one long block in 10001",   { { 0.05, 10000 }, { 0.9, 1 } },   0.9999, 0.05,  0.9,    1, 1 },
        { "ten long blocks in 10000",  { { 0.02, 9990 }, { 0.7, 10 } },   0.9999, 0.7,   0.7,    10, 10 },
        { "the same at 99 %",          { { 0.02, 9990 }, { 0.7, 10 } },   0.99,   0.02,  0.7,    10, 10 },
        { "1..1000 thousandths, 99 %", spread,                            0.99,   0.99,  1.0,    471, 500 },
        { "1..1000 thousandths, 50 %", spread,                            0.5,    0.5,   1.0,    471, 500 },
        { "a single block",            { { 0.3, 1 } },                    0.9999, 0.3,   0.3,    0, 0 },
        { "under the lowest bin",      { { 1.0e-6, 100 } },               0.9999, 1.0e-6, 1.0e-6, 0, 0 },
        { "over the top bin",          { { 0.1, 99 }, { 25.0, 1 } },      0.9999, 25.0,  25.0,   1, 1 },
        { "no blocks",                 {},                                0.9999, 0.0,   0.0,    0, 0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto s = recordAll (c.blocks);
        const auto p = s.percentile (c.quantile);

        EXPECT_DOUBLE_EQ (s.maximum, c.maximum);
        EXPECT_GE (p, c.truth * (1.0 - 1.0e-12));
        EXPECT_LE (p, c.truth * binRatio * (1.0 + 1.0e-12));
        EXPECT_LE (p, s.maximum);
        EXPECT_GE (s.blocksOver (0.5), c.overHalfAtLeast);
        EXPECT_LE (s.blocksOver (0.5), c.overHalfAtMost);
    }
}

// The bins tile the range without gaps or overlaps: just under a bin's upper edge is that bin, just
// over it the next, so reading a percentile as its bin's upper edge never understates a cost.
TEST (CallbackCostHistogram, BinsAreContiguousAndTheirEdgesRise)
{
    for (int bin = 0; bin < CallbackCostHistogram::binCount - 1; ++bin)
    {
        SCOPED_TRACE (bin);
        const auto edge = CallbackCostHistogram::upperEdge (bin);
        EXPECT_EQ (CallbackCostHistogram::binOf (edge * (1.0 - 1.0e-9)), bin);
        EXPECT_EQ (CallbackCostHistogram::binOf (edge * (1.0 + 1.0e-9)), bin + 1);
    }

    EXPECT_TRUE (std::isinf (CallbackCostHistogram::upperEdge (CallbackCostHistogram::binCount - 1)));
    EXPECT_EQ (CallbackCostHistogram::binOf (0.0), 0);
    EXPECT_EQ (CallbackCostHistogram::binOf (std::nan ("")), 0);
    EXPECT_EQ (CallbackCostHistogram::binOf (1.0e9), CallbackCostHistogram::binCount - 1);
}

// A cost is taken against its own period; a block without a period (a device reporting no rate) is
// left out rather than counted as infinitely long; a snapshot starts the counts and the maximum anew.
TEST (CallbackCostHistogram, RecordsFractionsOfThePeriodAndStartsAnewAtEachSnapshot)
{
    CallbackCostHistogram h;
    h.record (0.001, 0.004);
    h.record (0.002, 0.004);
    h.record (0.001, 0.0);
    h.record (0.001, -1.0);

    const auto first = h.takeSnapshot();
    EXPECT_EQ (first.blocks(), 2u);
    EXPECT_DOUBLE_EQ (first.maximum, 0.5);
    EXPECT_EQ (first.blocksOver (0.3), 1u);

    const auto second = h.takeSnapshot();
    EXPECT_EQ (second.blocks(), 0u);
    EXPECT_EQ (second.maximum, 0.0);
    EXPECT_EQ (second.percentile (0.9999), 0.0);
}

// On the audio thread: its first block (the thread's id learnt) and every later one allocate nothing.
// Snapshots taken meanwhile on another thread lose no block and count none twice.
TEST (CallbackCostHistogram, RecordingAllocatesNothingAndSnapshotsLoseNoBlock)
{
    CallbackCostHistogram h;
    constexpr int blocks = 200000;
    std::atomic<bool> done { false };
    long allocated = -1;
    int recorderId = 0;

    std::thread audio ([&]
    {
        heapwatch::allocations = 0;
        heapwatch::watching = true;
        for (int i = 0; i < blocks; ++i)
            h.record (1.0e-6 * (i % 3000), 0.00267);
        heapwatch::watching = false;
        allocated = heapwatch::allocations;
        recorderId = h.recordingThread();
        done = true;
    });

    std::uint64_t counted = 0;
    while (! done.load())
        counted += h.takeSnapshot().blocks();

    audio.join();
    counted += h.takeSnapshot().blocks();

    EXPECT_EQ (allocated, 0);
    EXPECT_EQ (counted, static_cast<std::uint64_t> (blocks));
   #if defined(__linux__)
    EXPECT_NE (recorderId, 0);
   #endif
}
