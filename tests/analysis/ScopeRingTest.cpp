// The oscilloscope's capture ring: what it holds, skips and drops, on one thread and with a writer
// racing the reader.

#include "analysis/scope/ScopeRing.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <iostream>
#include <numeric>
#include <random>
#include <thread>
#include <vector>

// The suite compiles several test files as one: this file's own names stay in a namespace of its own.
namespace scope_ring_test
{

namespace
{
    std::vector<float> range (int from, int to)
    {
        std::vector<float> v (static_cast<size_t> (to - from));
        std::iota (v.begin(), v.end(), static_cast<float> (from));
        return v;
    }

    std::vector<float> oldestFirst (const ScopeRing& ring)
    {
        std::vector<float> out;
        ring.copyOldestFirst (out);
        return out;
    }
}

TEST (ScopeRing, SizeIsFourSecondsAndAtLeast48000Samples)
{
    EXPECT_EQ (ScopeRing::sizeFor (48000.0), 192000u);
    EXPECT_EQ (ScopeRing::sizeFor (44100.0), 176400u);
    EXPECT_EQ (ScopeRing::sizeFor (8000.0), 48000u);
    EXPECT_EQ (ScopeRing::sizeFor (11025.0), 48000u);
    EXPECT_EQ (ScopeRing::sizeFor (96000.0), 384000u);
}

TEST (ScopeRing, HoldsTheNewestSamplesOldestFirst)
{
    ScopeRing ring;
    ring.push (range (0, 4).data(), 4);   // no slots yet: nothing happens
    EXPECT_EQ (ring.held().count(), 0u);

    ring.resize (8);
    EXPECT_TRUE (oldestFirst (ring).empty());

    ring.push (range (1, 6).data(), 5);
    EXPECT_EQ (oldestFirst (ring), range (1, 6));

    ring.push (range (6, 12).data(), 6);   // wraps: the eight newest remain
    EXPECT_EQ (oldestFirst (ring), range (4, 12));
    EXPECT_EQ (ring.held().begin, 3u);
    EXPECT_EQ (ring.held().end, 11u);

    ring.push (range (12, 32).data(), 20); // a block longer than the ring
    EXPECT_EQ (oldestFirst (ring), range (24, 32));

    ring.resize (8);                       // a new start: empty again, from position 0
    EXPECT_EQ (ring.held().end, 0u);
    EXPECT_TRUE (oldestFirst (ring).empty());
}

TEST (ScopeRing, ASkippedBlockKeepsPositionsInStepAndEndsWhatCameBefore)
{
    ScopeRing ring;
    ring.resize (16);
    ring.push (range (0, 5).data(), 5);
    ring.skip (3);
    EXPECT_EQ (ring.held().count(), 0u);
    EXPECT_EQ (ring.held().end, 8u);

    ring.push (range (8, 12).data(), 4);
    EXPECT_EQ (ring.held().begin, 8u);
    EXPECT_EQ (oldestFirst (ring), range (8, 12));
}

TEST (ScopeRing, WhatTheWriterOverwroteDuringACopyIsReportedAndDropped)
{
    ScopeRing ring;
    ring.resize (8);
    ring.push (range (0, 8).data(), 8);

    const auto span = ring.held();
    std::vector<float> copied (8);
    ring.copy (span.begin, span.end, copied.data());
    EXPECT_EQ (ring.oldestIntact(), 0u);

    // The device writes three more before the reader checks: positions 0..2 may be gone.
    ring.push (range (8, 11).data(), 3);
    EXPECT_EQ (ring.oldestIntact(), 3u);
}

TEST (ScopeRing, AReaderRacingTheWriterKeepsOnlyTrueSamples)
{
    // Each sample is its own position (exact in float below 2^24), so a kept sample that came from
    // the wrong position shows. The ring is small, so the writer laps the reader's copies often.
    ScopeRing ring;
    ring.resize (4096);

    constexpr std::uint64_t samplesToWrite = 4'000'000;
    std::atomic<bool> done { false };
    std::atomic<long> readsOfSamples { 0 };
    std::thread writer ([&]
    {
        std::vector<float> block (64);
        for (std::uint64_t p = 0; p < samplesToWrite; p += block.size())
        {
            for (size_t i = 0; i < block.size(); ++i)
                block[i] = static_cast<float> (p + i);
            ring.push (block.data(), static_cast<int> (block.size()));

            // On a busy machine the reader may not run at all before the writer is through: once the
            // ring is full, wait for its first read of intact samples, then race it.
            if (p + block.size() == ring.size())
                while (readsOfSamples.load() == 0)
                    std::this_thread::yield();
        }
        done = true;
    });

    std::mt19937 random (3);
    std::vector<float> copy (4096);
    long checked = 0, dropped = 0;
    while (! done.load())
    {
        const auto span = ring.held();
        const auto from = span.end - std::min<std::uint64_t> (span.count(), 1000 + random() % 3000);
        ring.copy (from, span.end, copy.data());
        const auto intact = std::max (from, ring.oldestIntact());
        dropped += static_cast<long> (std::min (intact, span.end) - from);

        for (auto p = intact; p < span.end; ++p)
            ASSERT_EQ (copy[p - from], static_cast<float> (p)) << "position " << p;
        checked += static_cast<long> (span.end - std::min (intact, span.end));
        if (intact < span.end)
            ++readsOfSamples;
    }
    writer.join();

    EXPECT_GT (checked, 0);
    std::cout << "checked " << checked << " samples, dropped " << dropped << " overwritten while copied\n";
}

} // namespace scope_ring_test
