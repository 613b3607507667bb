#include "core/HannWindows.h"

#include <gtest/gtest.h>

#include <juce_core/juce_core.h>

#include <cmath>
#include <thread>
#include <vector>

// The shared windows replace ones the waterfall and the transfer alignment made for themselves, each
// with its own spelling of the same formula: every value must be those windows' bit for bit, or a
// first call would no longer give what it gave.
TEST (HannWindows, EqualTheWindowsTheAnalysesMadeBitForBit)
{
    constexpr double pi = 3.14159265358979323846;

    for (const int n : { 1, 2, 7, 1024, 1680, 4096 })
    {
        SCOPED_TRACE (n);
        const auto window = HannWindows::periodic (n);
        ASSERT_NE (window, nullptr);
        ASSERT_EQ (window->size(), static_cast<std::size_t> (n));

        for (int k = 0; k < n; ++k)
        {
            const double waterfall = 0.5 * (1.0 - std::cos (juce::MathConstants<double>::twoPi * k / n));
            const double alignment = 0.5 * (1.0 - std::cos (2.0 * pi * static_cast<double> (k) / static_cast<double> (n)));
            ASSERT_EQ ((*window)[static_cast<std::size_t> (k)], waterfall) << "k " << k;
            ASSERT_EQ ((*window)[static_cast<std::size_t> (k)], alignment) << "k " << k;
        }
    }

    EXPECT_EQ (HannWindows::periodic (0), nullptr);
    EXPECT_EQ (HannWindows::periodic (-3), nullptr);
}

// Threads asking for one length at once all get the one window, which a later call returns too;
// one that many other lengths pushed out of the table stays valid for whoever holds it.
TEST (HannWindows, OneWindowPerLengthSharedByThreads)
{
    constexpr int n = 2222;
    std::vector<std::shared_ptr<const std::vector<double>>> seen (8);
    std::vector<std::thread> threads;
    for (auto& s : seen)
        threads.emplace_back ([&s] { s = HannWindows::periodic (n); });
    for (auto& t : threads)
        t.join();

    const auto held = HannWindows::periodic (n);
    for (const auto& s : seen)
        EXPECT_EQ (s, held);

    for (int other = 3000; other < 3100; ++other)
        HannWindows::periodic (other);

    ASSERT_EQ (held->size(), static_cast<std::size_t> (n));
    EXPECT_EQ ((*held)[0], 0.0);
    EXPECT_EQ ((*held)[n / 2], 1.0);
}
