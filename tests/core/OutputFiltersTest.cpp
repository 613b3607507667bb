#include "core/OutputFilters.h"
#include "tests/core/FilterResponse.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <random>
#include <thread>

// The suite compiles several test files as one: this file's own names stay in a namespace of its own.
namespace output_filters_test
{

using filtertest::omega;
using filtertest::response;
using filtertest::toDb;

namespace
{
    using Gains = OutputFilters::GraphicGains;
    using Graphic = OutputFilters::GraphicSections;
    using Crossover = OutputFilters::CrossoverSections;

    bool sameBits (const Biquad& a, const Biquad& b) { return std::memcmp (&a, &b, sizeof (Biquad)) == 0; }

    std::vector<float> noise (size_t length, unsigned seed)
    {
        std::mt19937 rng (seed);
        std::uniform_real_distribution<float> dist (-1.0f, 1.0f);
        std::vector<float> v (length);
        for (auto& x : v)
            x = dist (rng);
        return v;
    }

    Gains flatGains (float db = 0.0f)
    {
        Gains g;
        g.fill (db);
        return g;
    }

    // Reference model of the stages, written against the section record alone: graphic and
    // parametric sections at unity are skipped, cascades run their first count sections.
    void runGraphic (Graphic& sections, float* block, int n)
    {
        for (auto& s : sections)
            if (! s.isUnity())
                s.processBlock (block, n);
    }

    void runCrossover (Crossover& c, float* block, int n)
    {
        for (int i = 0; i < c.highPassCount; ++i)
            c.highPass[static_cast<size_t> (i)].processBlock (block, n);
        for (int i = 0; i < c.lowPassCount; ++i)
            c.lowPass[static_cast<size_t> (i)].processBlock (block, n);
        for (auto& s : c.parametric)
            if (! s.isUnity())
                s.processBlock (block, n);
    }

    void copyCoefficients (Graphic& into, const Graphic& from)
    {
        for (size_t i = 0; i < into.size(); ++i)
        {
            into[i].b0 = from[i].b0;
            into[i].b1 = from[i].b1;
            into[i].b2 = from[i].b2;
            into[i].a1 = from[i].a1;
            into[i].a2 = from[i].a2;
        }
    }

    struct CrossoverSetting
    {
        float hpHz; int hpSlope; int hpType; float lpHz; int lpSlope; int lpType;
        std::vector<PeqBand> bands;

        void applyTo (OutputFilters& f) const { f.setCrossover (hpHz, hpSlope, hpType, lpHz, lpSlope, lpType, bands); }
    };

    const CrossoverSetting twoWay { 80.0f, 24, 0, 3000.0f, 18, 1, { { 250.0f, -4.0f, 2.0f }, { 6000.0f, 3.0f, 1.0f } } };
}

//==================================================================================================

TEST (OutputFilters, StartsAsPassThrough)
{
    OutputFilters f;
    EXPECT_EQ (f.getSampleRate(), 48000.0);
    EXPECT_EQ (f.getHighPassCount(), 0);
    EXPECT_EQ (f.getLowPassCount(), 0);
    EXPECT_EQ (f.getNumParametricSections(), 0);
    for (const auto& s : f.getGraphicSections())
        EXPECT_TRUE (sameBits (s, Biquad {}));

    const auto input = noise (512, 1);
    auto block = input;
    f.processGraphicEQ (block.data(), 512);
    f.processCrossover (block.data(), 512);
    EXPECT_EQ (block, input);
}

TEST (OutputFilters, FlatSettingsPassInputBitIdentical)
{
    OutputFilters f;
    const auto input = noise (1024, 2);

    // A running EQ and crossover first, so that skipped sections would hold state.
    f.setGraphicEQ (flatGains (6.0f));
    twoWay.applyTo (f);
    auto warmUp = input;
    f.processGraphicEQ (warmUp.data(), 1024);
    f.processCrossover (warmUp.data(), 1024);

    for (const float db : { 0.0f, 0.04f, -0.04f })
    {
        SCOPED_TRACE (db);
        f.setGraphicEQ (flatGains (db));
        for (const auto& s : f.getGraphicSections())
            EXPECT_TRUE (s.isUnity());

        f.setCrossover (0.0f, 24, 0, 0.0f, 24, 0, { { 1000.0f, db, 1.0f }, { 50.0f, db, 0.0f } });
        EXPECT_EQ (f.getHighPassCount(), 0);
        EXPECT_EQ (f.getLowPassCount(), 0);
        EXPECT_EQ (f.getNumParametricSections(), 2);

        for (const int n : { 1, 64, 1024 })
        {
            auto block = input;
            f.processGraphicEQ (block.data(), n);
            f.processCrossover (block.data(), n);
            EXPECT_EQ (block, input) << n;
        }
    }

    f.setCrossover (0.0f, 0, 0, -1.0f, 0, 0, {});
    EXPECT_EQ (f.getNumParametricSections(), 0);
    auto block = input;
    f.processCrossover (block.data(), 1024);
    EXPECT_EQ (block, input);
}

TEST (OutputFilters, GraphicDesignFollowsBandsGainsAndSampleRate)
{
    OutputFilters f;
    Gains gains {};
    for (size_t i = 0; i < gains.size(); ++i)
        gains[i] = static_cast<float> (i % 7) - 3.0f; // -3..3 dB, including 0

    gains[5] = 0.05f;
    gains[6] = 0.04f;

    const auto& centres = isoThirdOctaveCentres();
    for (const double fs : { 44100.0, 48000.0, 32000.0 })
    {
        SCOPED_TRACE (fs);
        f.setSampleRate (fs);
        f.setGraphicEQ (gains);

        for (size_t i = 0; i < 31; ++i)
        {
            Biquad expected;
            designPeaking (expected, centres[i], gains[i], 1.41f, fs);
            EXPECT_TRUE (sameBits (f.getGraphicSections()[i], expected)) << "band " << i;
        }

        EXPECT_FALSE (f.getGraphicSections()[5].isUnity());
        EXPECT_TRUE (f.getGraphicSections()[6].isUnity());
    }

    // At 32 kHz the 16 and 20 kHz bands sit at the 15680 Hz limit; nothing is limited at 44.1 kHz.
    Biquad limited;
    designPeaking (limited, 15680.0f, gains[29], 1.41f, 32000.0);
    EXPECT_TRUE (sameBits (f.getGraphicSections()[29], limited));
    designPeaking (limited, 15680.0f, gains[30], 1.41f, 32000.0);
    EXPECT_TRUE (sameBits (f.getGraphicSections()[30], limited));

    // A new rate alone leaves the design made for the old one in place, on both sides.
    const auto designedAt32k = f.getGraphicSections();
    f.setSampleRate (48000.0);
    EXPECT_EQ (f.getSampleRate(), 48000.0);
    for (size_t i = 0; i < 31; ++i)
        EXPECT_TRUE (sameBits (f.getGraphicSections()[i], designedAt32k[i])) << i;

    auto reference = designedAt32k;
    auto expected = noise (256, 3);
    auto block = expected;
    runGraphic (reference, expected.data(), 256);
    f.processGraphicEQ (block.data(), 256);
    EXPECT_EQ (block, expected);

    f.setGraphicEQ (gains);
    Biquad at48k;
    designPeaking (at48k, 20000.0f, gains[30], 1.41f, 48000.0);
    EXPECT_TRUE (sameBits (f.getGraphicSections()[30], at48k));
}

TEST (OutputFilters, CrossoverDesignFollowsSettings)
{
    OutputFilters f;
    f.setSampleRate (44100.0);
    const std::vector<PeqBand> bands { { 100.0f, 3.0f, 2.0f }, { 200.0f, -2.0f, 0.0f }, { 300.0f, 5.0f, -1.0f },
                                       { 400.0f, 4.0f, 0.01f }, { 500.0f, 0.04f, 1.0f }, { 0.5f, 6.0f, 0.7f } };
    f.setCrossover (60.0f, 42, 2, 25000.0f, 48, 0, bands);

    CascadeSections hp, lp;
    ASSERT_EQ (f.getHighPassCount(), designCascade (hp, 60.0f, 42, 2, true, 44100.0));
    ASSERT_EQ (f.getLowPassCount(), designCascade (lp, 25000.0f, 48, 0, false, 44100.0));
    EXPECT_EQ (f.getHighPassCount(), 4);
    EXPECT_EQ (f.getLowPassCount(), 4);

    const auto& designed = f.getCrossoverSections();
    for (size_t k = 0; k < 4; ++k)
    {
        EXPECT_TRUE (sameBits (designed.highPass[k], hp[k])) << k;
        EXPECT_TRUE (sameBits (designed.lowPass[k], lp[k])) << k;
    }

    // q of 0 or less, and any q below 0.05, is designed at 0.05.
    const float expectedQ[] = { 2.0f, 0.05f, 0.05f, 0.05f, 1.0f, 0.7f };
    ASSERT_EQ (f.getNumParametricSections(), 6);
    for (size_t i = 0; i < bands.size(); ++i)
    {
        Biquad expected;
        designPeaking (expected, bands[i].freqHz, bands[i].gainDb, expectedQ[i], 44100.0);
        EXPECT_TRUE (sameBits (designed.parametric[i], expected)) << "band " << i;
    }
    EXPECT_TRUE (designed.parametric[4].isUnity());

    // Switching a cascade off on the next call.
    f.setCrossover (0.0f, 24, 0, 2000.0f, 6, 1, {});
    EXPECT_EQ (f.getHighPassCount(), 0);
    EXPECT_EQ (f.getLowPassCount(), 1);
    EXPECT_EQ (f.getNumParametricSections(), 0);
}

//==================================================================================================

TEST (OutputFilters, ProcessedLevelsMatchTheDesign)
{
    const double fs = 48000.0;

    // Graphic EQ: +12 dB in the 1 kHz band alone is +12 dB at 1 kHz.
    {
        OutputFilters f;
        auto gains = flatGains();
        gains[17] = 12.0f;
        f.setGraphicEQ (gains);
        EXPECT_NEAR (filtertest::measureSineGainDb ([&f] (float* b, int n) { f.processGraphicEQ (b, n); }, 1000, fs), 12.0, 0.02);
    }

    // Crossover and parametric stage, measured with sines against the product of the designed sections.
    OutputFilters f;
    twoWay.applyTo (f);
    const auto designed = f.getCrossoverSections();

    for (const int hz : { 30, 80, 250, 1000, 3000, 6000, 10000 })
    {
        SCOPED_TRACE (hz);
        auto h = response (designed.highPass, designed.highPassCount, omega (hz, fs))
               * response (designed.lowPass, designed.lowPassCount, omega (hz, fs))
               * response (designed.parametric, static_cast<int> (designed.parametric.size()), omega (hz, fs));

        twoWay.applyTo (f); // fresh state for every tone
        const auto measured = filtertest::measureSineGainDb ([&f] (float* b, int n) { f.processCrossover (b, n); }, hz, fs, 256);
        EXPECT_NEAR (measured, toDb (h), 0.02);
    }

    // A Linkwitz-Riley 24 dB/oct side alone is -6.02 dB at its corner.
    f.setCrossover (1000.0f, 24, 0, 0.0f, 24, 0, {});
    EXPECT_NEAR (filtertest::measureSineGainDb ([&f] (float* b, int n) { f.processCrossover (b, n); }, 1000, fs), -6.02, 0.02);
}

TEST (OutputFilters, GraphicChangeKeepsRunningState)
{
    // A 1 kHz tone through a boosted 1 kHz band; halfway the boost changes. The outputs must be those of
    // sections whose coefficients change under their running state, and the tone must not click.
    const double fs = 48000.0;
    const int blockSize = 256, blocks = 80, switchBlock = 40;
    std::vector<float> tone (static_cast<size_t> (blockSize * blocks));
    for (size_t n = 0; n < tone.size(); ++n)
        tone[n] = static_cast<float> (0.5 * std::sin (omega (1000.0, fs) * static_cast<double> (n) + 0.3));

    auto before = flatGains(), after = flatGains();
    before[17] = 6.0f; before[16] = 2.0f; before[3] = -4.0f;
    after[17] = 3.0f;  after[16] = 0.0f; after[3] = -4.0f; after[20] = 5.0f;

    OutputFilters f;
    f.setGraphicEQ (before);
    Graphic carried = f.getGraphicSections();
    f.setGraphicEQ (after);
    const Graphic afterDesign = f.getGraphicSections();
    f.setGraphicEQ (before);

    auto reset = carried; // what a design that cleared the state would give
    auto output = tone, expected = tone, clicked = tone;

    for (int b = 0; b < blocks; ++b)
    {
        if (b == switchBlock)
        {
            f.setGraphicEQ (after);
            copyCoefficients (carried, afterDesign);
            reset = afterDesign;
        }

        const auto offset = static_cast<size_t> (b * blockSize);
        f.processGraphicEQ (output.data() + offset, blockSize);
        runGraphic (carried, expected.data() + offset, blockSize);
        runGraphic (reset, clicked.data() + offset, blockSize);
    }

    EXPECT_EQ (output, expected);

    auto largestStep = [] (const std::vector<float>& y, size_t from, size_t to)
    {
        float largest = 0.0f;
        for (size_t n = from; n < to; ++n)
            largest = std::max (largest, std::abs (y[n] - y[n - 1]));
        return largest;
    };

    const auto switchAt = static_cast<size_t> (switchBlock * blockSize);
    const auto steady = largestStep (output, switchAt - 2000, switchAt);
    // Changing coefficients under running state leaves a small settling transient (about 20 % here);
    // clearing the state instead jumps by about four times the tone's largest step.
    EXPECT_LE (largestStep (output, switchAt, switchAt + 200), steady * 1.3f);
    EXPECT_GT (largestStep (clicked, switchAt, switchAt + 200), steady * 2.5f);
}

TEST (OutputFilters, CrossoverChangeRestartsFromZeroState)
{
    const auto warmUp = noise (4096, 4);
    const auto probe = noise (512, 5);
    const CrossoverSetting other { 120.0f, 12, 1, 0.0f, 0, 0, { { 2000.0f, 6.0f, 3.0f } } };

    // The same setting again, or another one, then a block: identical to a freshly made filter.
    for (const auto* next : { &twoWay, &other })
    {
        OutputFilters running;
        twoWay.applyTo (running);
        auto block = warmUp;
        running.processCrossover (block.data(), 4096);

        next->applyTo (running);
        auto fromRunning = probe;
        running.processCrossover (fromRunning.data(), 512);

        OutputFilters fresh;
        next->applyTo (fresh);
        auto fromFresh = probe;
        fresh.processCrossover (fromFresh.data(), 512);

        EXPECT_EQ (fromRunning, fromFresh);
    }

    // Several designs between two blocks: only the newest applies.
    OutputFilters f;
    twoWay.applyTo (f);
    auto block = warmUp;
    f.processCrossover (block.data(), 4096);
    other.applyTo (f);
    f.setCrossover (500.0f, 48, 2, 0.0f, 0, 0, {});
    twoWay.applyTo (f);

    OutputFilters fresh;
    twoWay.applyTo (fresh);
    auto expected = probe, actual = probe;
    fresh.processCrossover (expected.data(), 512);
    f.processCrossover (actual.data(), 512);
    EXPECT_EQ (actual, expected);
}

//==================================================================================================

TEST (OutputFilters, DesignsCrossToTheAudioThreadWhole)
{
    // One thread keeps redesigning between two settings of each stage while another processes blocks.
    // Every block must be the output of exactly one complete design: for the graphic EQ, one of the two
    // coefficient sets over the running state; for the crossover, the running set continued or one of
    // the two sets from zero state. The reference state follows whichever candidate matched.
    auto gainsA = flatGains(), gainsB = flatGains();
    for (size_t i = 0; i < 31; ++i)
    {
        gainsA[i] = (i % 3 == 0) ? 0.0f : 4.0f - static_cast<float> (i % 5);
        gainsB[i] = (i % 4 == 0) ? 0.0f : static_cast<float> (i % 6) - 2.5f;
    }

    const CrossoverSetting crossA = twoWay;
    const CrossoverSetting crossB { 50.0f, 12, 2, 8000.0f, 48, 0,
                                    { { 100.0f, 2.0f, 1.0f }, { 400.0f, 0.0f, 1.0f }, { 900.0f, -3.0f, 4.0f },
                                      { 1800.0f, 1.5f, 0.5f }, { 5000.0f, -6.0f, 2.0f } } };

    OutputFilters f;
    f.setGraphicEQ (gainsB);
    const auto graphicB = f.getGraphicSections();
    f.setGraphicEQ (gainsA);
    const auto graphicA = f.getGraphicSections();
    crossB.applyTo (f);
    const auto crossoverB = f.getCrossoverSections();
    crossA.applyTo (f);
    const auto crossoverA = f.getCrossoverSections();

    std::atomic<bool> done { false };
    std::thread designer ([&]
    {
        for (int i = 0; ! done.load(); ++i)
        {
            f.setGraphicEQ ((i % 2 == 0) ? gainsB : gainsA);
            ((i % 3 == 0) ? crossB : crossA).applyTo (f);
        }
    });

    const int blockSize = 64;
    const auto input = noise (static_cast<size_t> (blockSize) * 16, 6);
    Graphic graphicState {}; // the audio side's running graphic state as the reference sees it
    Crossover crossoverState;
    bool crossoverStarted = false;
    int graphicSwitches = 0, crossoverRestarts = 0, blocks = 0, lastGraphic = -1;
    bool allFinite = true, allMatched = true;

    // Runs until the designs have changed under the audio side often enough; the deadline only
    // guards against a hang (a designer thread that never gets to run, say).
    constexpr int switchesWanted = 1000;
    const auto hangGuard = std::chrono::steady_clock::now() + std::chrono::seconds (60);
    bool hung = false;
    while (blocks < 20000 || graphicSwitches < switchesWanted || crossoverRestarts < switchesWanted)
    {
        if (std::chrono::steady_clock::now() > hangGuard)
        {
            hung = true;
            break;
        }

        const auto* source = input.data() + static_cast<size_t> ((blocks % 16) * blockSize);
        std::vector<float> block (source, source + blockSize);
        f.processGraphicEQ (block.data(), blockSize);

        int matched = -1;
        for (int candidate = 0; candidate < 2 && matched < 0; ++candidate)
        {
            auto state = graphicState;
            copyCoefficients (state, candidate == 0 ? graphicA : graphicB);
            std::vector<float> expected (source, source + blockSize);
            runGraphic (state, expected.data(), blockSize);
            if (expected == block)
            {
                matched = candidate;
                graphicState = state;
            }
        }

        allMatched = allMatched && matched >= 0;
        graphicSwitches += (matched >= 0 && lastGraphic >= 0 && matched != lastGraphic) ? 1 : 0;
        lastGraphic = matched;

        const auto graphicOut = block;
        f.processCrossover (block.data(), blockSize);

        bool crossoverMatched = false;
        const Crossover* candidates[] = { crossoverStarted ? &crossoverState : nullptr, &crossoverA, &crossoverB };
        for (size_t c = 0; c < 3 && ! crossoverMatched; ++c)
        {
            if (candidates[c] == nullptr)
                continue;
            auto state = *candidates[c];
            auto expected = graphicOut;
            runCrossover (state, expected.data(), blockSize);
            if (expected == block)
            {
                crossoverMatched = true;
                crossoverRestarts += c > 0 ? 1 : 0;
                crossoverState = std::move (state);
                crossoverStarted = true;
            }
        }

        allMatched = allMatched && crossoverMatched;
        for (const auto x : block)
            allFinite = allFinite && std::isfinite (x);

        ++blocks;
        if (! allMatched || ! allFinite)
            break;
    }

    done.store (true);
    designer.join();

    EXPECT_TRUE (allMatched) << "block " << blocks << " was not made by one complete design";
    EXPECT_TRUE (allFinite);
    EXPECT_FALSE (hung) << "hang guard: after 60 s and " << blocks << " blocks only " << graphicSwitches
                        << " graphic switches and " << crossoverRestarts << " crossover restarts";
}

} // namespace output_filters_test
