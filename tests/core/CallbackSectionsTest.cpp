#include "core/CallbackSections.h"

#include <gtest/gtest.h>

// The suite compiles several test files as one: this file's own names stay in a namespace of its own.
namespace callback_sections_test
{

namespace
{
    using S = CallbackSections;
    constexpr double period = 0.002;

    std::array<double, S::numSections> sectionsOf (std::initializer_list<std::pair<S::Section, double>> fractions)
    {
        std::array<double, S::numSections> seconds {};
        for (const auto& [section, fraction] : fractions)
            seconds[static_cast<size_t> (section)] = fraction * period;
        return seconds;
    }

    double sum (const std::array<double, S::numSections>& seconds)
    {
        double total = 0.0;
        for (const auto s : seconds)
            total += s;
        return total;
    }
}

// A block over half its period is charged to the section it spent most time in, however the rest is
// spread; a block under half is charged nowhere but still raises each section's longest. The longest
// is kept per section across blocks, and a snapshot starts everything anew.
TEST (CallbackSections, ALongBlockIsChargedToItsLongestSection)
{
    struct Block
    {
        std::array<double, S::numSections> seconds;
        double period;
    };

    S sections;
    const Block blocks[] = {
        { sectionsOf ({ { S::inputs, 0.05 }, { S::filters, 0.9 }, { S::transfer, 0.1 } }), period },  // filters
        { sectionsOf ({ { S::inputs, 0.3 }, { S::generator, 0.25 } }), period },                      // inputs, 0.55 in all
        { sectionsOf ({ { S::feeds, 0.45 } }), period },                                              // under half: none
        { sectionsOf ({ { S::rest, 3.0 } }), 0.0 },                                                   // no period: nothing
        { sectionsOf ({ { S::filters, 0.6 } }), period },                                             // filters again
    };

    for (const auto& b : blocks)
        sections.record (b.seconds, sum (b.seconds), b.period);

    const auto s = sections.takeSnapshot();
    EXPECT_EQ (s.longBlocks, 3u);
    EXPECT_EQ (s.charged[static_cast<size_t> (S::filters)], 2u);
    EXPECT_EQ (s.charged[static_cast<size_t> (S::inputs)], 1u);
    EXPECT_EQ (s.charged[static_cast<size_t> (S::feeds)], 0u);
    EXPECT_EQ (s.charged[static_cast<size_t> (S::rest)], 0u);
    EXPECT_NEAR (s.longest[static_cast<size_t> (S::filters)], 0.9, 1.0e-12);
    EXPECT_NEAR (s.longest[static_cast<size_t> (S::inputs)], 0.3, 1.0e-12);
    EXPECT_NEAR (s.longest[static_cast<size_t> (S::feeds)], 0.45, 1.0e-12);
    EXPECT_EQ (s.longest[static_cast<size_t> (S::rest)], 0.0);

    const auto again = sections.takeSnapshot();
    EXPECT_EQ (again.longBlocks, 0u);
    for (size_t i = 0; i < again.charged.size(); ++i)
    {
        EXPECT_EQ (again.charged[i], 0u) << S::name (static_cast<S::Section> (i));
        EXPECT_EQ (again.longest[i], 0.0) << S::name (static_cast<S::Section> (i));
    }
}

// A block marks its sections only while the owner is switched on, and charges them at its finish.
TEST (CallbackSections, ABlockRecordsOnlyWhileSwitchedOn)
{
    S sections;

    for (const bool on : { false, true })
    {
        sections.setEnabled (on);
        S::Block block (sections, S::Block::Clock::now());
        block.mark (S::inputs);
        block.mark (S::filters);
        block.finish (1.0, 0.5);  // a whole second against half of one: over half, whatever was marked

        const auto s = sections.takeSnapshot();
        EXPECT_EQ (s.longBlocks, on ? 1u : 0u);

        std::uint64_t charged = 0;
        for (const auto c : s.charged)
            charged += c;
        EXPECT_EQ (charged, on ? 1u : 0u);
    }
}

} // namespace callback_sections_test
