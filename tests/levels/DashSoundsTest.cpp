// The dashboard position screen's sounds without the screen: the three synthetic band sounds, the
// fixed-seed click, the pan law, and the clips decoded from memory and brought to the device's rate.

#include "levels/dashpos/DashSounds.h"

#include "tests/levels/WavInMemory.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <iostream>
#include <random>
#include <vector>

namespace
{
    float peakOf (const std::vector<float>& v)
    {
        float peak = 0.0f;
        for (const float x : v)
            peak = std::max (peak, std::abs (x));
        return peak;
    }

    double rmsOf (const juce::AudioBuffer<float>& b, int channel)
    {
        double sum = 0.0;
        for (int i = 0; i < b.getNumSamples(); ++i)
            sum += static_cast<double> (b.getSample (channel, i)) * static_cast<double> (b.getSample (channel, i));
        return std::sqrt (sum / std::max (1, b.getNumSamples()));
    }

    using levelfiles::wavFile;

    std::vector<float> sine (double hz, double rate, int n, float amplitude = 0.5f)
    {
        std::vector<float> v (static_cast<std::size_t> (n));
        for (int i = 0; i < n; ++i)
            v[static_cast<std::size_t> (i)] = amplitude * static_cast<float> (std::sin (2.0 * juce::MathConstants<double>::pi * hz * i / rate));
        return v;
    }

    DashPos::Clips decodeAll (const std::vector<juce::MemoryBlock>& files, double rate)
    {
        DashPos::ClipTable table;
        for (std::size_t k = 0; k < files.size() && k < table.size(); ++k)
            table[k] = { files[k].getData(), files[k].getSize() };
        return DashPos::loadClips (table, rate);
    }
}

//==================================================================================================
// Band sounds

// The lengths are single-precision constants times the rate, truncated: 0.48f is just below 0.48,
// which gives 23039 samples at 48 kHz, not 23040.
TEST (DashBandSounds, LengthsFollowTheRateAndEveryPeakIs085)
{
    struct Case { double rate; int band; std::size_t length; };
    const Case cases[] = {
        { 48000.0, 0, 40800 }, { 48000.0, 1, 23039 }, { 48000.0, 2, 26400 }, { 48000.0, 7, 26400 },
        { 44100.0, 0, 37485 }, { 44100.0, 1, 21167 }, { 44100.0, 2, 24255 },
        { 96000.0, 0, 81600 }, { 96000.0, 1, 46079 }, { 96000.0, 2, 52800 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << c.rate << " Hz, band " << c.band);
        const auto sound = DashPos::makeBandSound (c.band, c.rate);
        EXPECT_EQ (sound.size(), c.length);
        EXPECT_NEAR (peakOf (sound), 0.85f, 1e-6f);
        EXPECT_TRUE (std::all_of (sound.begin(), sound.end(), [] (float x) { return std::isfinite (x); }));
        EXPECT_EQ (sound[0], 0.0f) << "the fade-in starts from silence";
    }
}

// Each sound carries its band: the mid-woofer's energy sits near 147 Hz, the midrange's near 440 Hz,
// the tweeter's near 3.8 kHz (the strongest of a few probe frequencies, by correlation).
TEST (DashBandSounds, EachSoundIsStrongestAtItsOwnBaseFrequency)
{
    const double rate = 48000.0;
    const double probes[] = { 146.8, 440.0, 3800.0 };
    for (int band = 0; band < 3; ++band)
    {
        const auto sound = DashPos::makeBandSound (band, rate);
        int strongest = -1;
        double best = 0.0;
        for (int p = 0; p < 3; ++p)
        {
            double re = 0.0, im = 0.0;
            for (std::size_t i = 0; i < sound.size(); ++i)
            {
                const double phase = 2.0 * juce::MathConstants<double>::pi * probes[p] * static_cast<double> (i) / rate;
                re += static_cast<double> (sound[i]) * std::cos (phase);
                im += static_cast<double> (sound[i]) * std::sin (phase);
            }
            if (std::hypot (re, im) > best)
            {
                best = std::hypot (re, im);
                strongest = p;
            }
        }
        EXPECT_EQ (strongest, band);
    }
}

// The clicks come from fixed seeds: two builds of a sound are the same bit for bit.
TEST (DashBandSounds, AreBitIdenticalBetweenRuns)
{
    for (int band = 0; band < 3; ++band)
        EXPECT_EQ (DashPos::makeBandSound (band, 48000.0), DashPos::makeBandSound (band, 48000.0)) << band;
}

//==================================================================================================
// Noise burst

// The generator is POSIX drand48's: the reference here is the standard library's linear congruential
// engine with the same constants, its state's bits 16 to 47 giving the uniform value.
TEST (DashNoiseBurst, IsDifferencedDrand48NoiseDecayingByEMinus3)
{
    const int count = 100;
    std::vector<float> sound (200, 0.0f);
    DashPos::addNoiseBurst (sound, 1000.0, 0.05, 0.1, 0.5f, 5501);

    std::linear_congruential_engine<std::uint64_t, 0x5DEECE66Dull, 11ull, 1ull << 48> lcg (5501);
    float prev = 0.0f;
    for (int k = 0; k < count; ++k)
    {
        const auto bits = static_cast<std::uint32_t> (lcg() >> 16);
        const float w = 2.0f * std::min (static_cast<float> (bits) / 4294967296.0f, 0.99999988f) - 1.0f;
        const float expected = std::exp (-3.0f * static_cast<float> (k) / count) * (w - prev) * 0.5f;
        ASSERT_FLOAT_EQ (sound[static_cast<std::size_t> (50 + k)], expected) << "k = " << k;
        prev = w;
    }
    for (std::size_t i = 0; i < 50; ++i)
        EXPECT_EQ (sound[i], 0.0f);
    for (std::size_t i = 150; i < sound.size(); ++i)
        EXPECT_EQ (sound[i], 0.0f);
}

// The generator advances only inside the sound: a burst that starts 10 samples before the sound
// begins with the first value of the sequence, only further down its envelope; one that runs past
// the end stops there. A zero duration still makes one sample.
TEST (DashNoiseBurst, AdvancesItsGeneratorOnlyInsideTheSound)
{
    const double rate = 1000.0;
    std::vector<float> whole (50, 0.0f), early (50, 0.0f), late (20, 0.0f), single (5, 0.0f);
    DashPos::addNoiseBurst (whole, rate, 0.0, 0.04, 1.0f, 42);
    DashPos::addNoiseBurst (early, rate, -0.01, 0.04, 1.0f, 42);
    DashPos::addNoiseBurst (late, rate, 0.0, 0.04, 1.0f, 42);
    DashPos::addNoiseBurst (single, rate, 0.002, 0.0, 1.0f, 42);

    for (std::size_t i = 0; i < 30; ++i)
    {
        const float k = static_cast<float> (i);
        EXPECT_NEAR (early[i], whole[i] * std::exp (-3.0f * (k + 10.0f) / 40.0f) / std::exp (-3.0f * k / 40.0f), 1e-6f) << i;
        EXPECT_NE (early[i], 0.0f);
    }
    for (std::size_t i = 30; i < early.size(); ++i)
        EXPECT_EQ (early[i], 0.0f);
    for (std::size_t i = 0; i < late.size(); ++i)
        EXPECT_EQ (late[i], whole[i]);

    EXPECT_NE (single[2], 0.0f);
    EXPECT_EQ (std::count (single.begin(), single.end(), 0.0f), 4);
}

//==================================================================================================
// Pan law

TEST (DashPanGains, FivePointsAndClampingFollowTheConstantPowerLaw)
{
    struct Case { float pan; float left; float right; };
    const Case cases[] = {
        { -100.0f, 1.0f, 0.0f }, { -50.0f, 0.9239f, 0.3827f }, { 0.0f, 0.7071f, 0.7071f },
        { 50.0f, 0.3827f, 0.9239f }, { 100.0f, 0.0f, 1.0f }, { -250.0f, 1.0f, 0.0f }, { 400.0f, 0.0f, 1.0f },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.pan);
        const auto g = DashPos::panGains (c.pan);
        EXPECT_NEAR (g.left, c.left, 1e-4f);
        EXPECT_NEAR (g.right, c.right, 1e-4f);
        EXPECT_NEAR (g.left * g.left + g.right * g.right, 1.0f, 1e-6f);
    }
    EXPECT_EQ (DashPos::panGains (-100.0f).right, 0.0f) << "the left point leaves the right side silent";
}

//==================================================================================================
// Clips

TEST (DashClips, RateConversionLengthsAndTheHalfHertzRule)
{
    struct Case { double fileRate; double deviceRate; int n; int expected; };
    const Case cases[] = {
        { 44100.0, 48000.0, 1000, 1089 },        // ceil (1000 * 48000 / 44100) = ceil (1088.43)
        { 44100.0, 48000.0, 44101, 48002 },      // ceil (48001.09)
        { 48000.0, 44100.0, 1000, 919 },         // ceil (918.75)
        { 44100.0, 44100.4, 1000, 1000 },        // within 0.5 Hz: unchanged
        { 44100.0, 0.0, 1000, 1000 },            // no rate to convert to
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << c.fileRate << " -> " << c.deviceRate << ", n " << c.n);
        const auto file = wavFile ({ sine (1000.0, c.fileRate, c.n), sine (500.0, c.fileRate, c.n) }, c.fileRate);
        const auto clips = decodeAll ({ file }, c.deviceRate);
        const auto& clip = clips[0];
        EXPECT_EQ (clip.getNumChannels(), 2);
        EXPECT_EQ (clip.getNumSamples(), c.expected);
        if (c.deviceRate <= 0.0 || std::abs (c.fileRate - c.deviceRate) < 0.5)
        {
            const auto original = sine (1000.0, c.fileRate, c.n);
            for (int i = 0; i < c.n; ++i)
                ASSERT_EQ (clip.getSample (0, i), original[static_cast<std::size_t> (i)]) << i;
        }
    }
}

// Converted, a 1 kHz tone recorded at 44.1 kHz is a 1 kHz tone at 48 kHz: 100 cycles in 0.1 s, where
// a ratio turned the wrong way would give about 92 or 109.
TEST (DashClips, ConversionKeepsThePitch)
{
    const auto file = wavFile ({ sine (1000.0, 44100.0, 4410) }, 44100.0);
    const auto clip = decodeAll ({ file }, 48000.0)[0];
    ASSERT_EQ (clip.getNumSamples(), 4800);

    int upward = 0;
    for (int i = 9; i < 4800; ++i)
        if (clip.getSample (0, i - 1) < 0.0f && clip.getSample (0, i) >= 0.0f)
            ++upward;
    EXPECT_NEAR (upward, 100, 1);

    float peak = 0.0f;
    for (int i = 8; i < 4790; ++i)
        peak = std::max (peak, std::abs (clip.getSample (0, i)));
    EXPECT_NEAR (peak, 0.5f, 0.01f);
}

// A mono file plays the same on both sides; a file no format reads, and one with no bytes, are
// empty clips of two channels; the good clips around them are unaffected.
TEST (DashClips, MonoIsWidenedAndUnreadableFilesAreEmpty)
{
    const auto mono = wavFile ({ sine (300.0, 48000.0, 480) }, 48000.0);
    juce::MemoryBlock garbage (4096);
    for (std::size_t i = 0; i < garbage.getSize(); ++i)
        garbage[i] = static_cast<char> ((i * 37) & 0xff);
    const auto clips = decodeAll ({ mono, garbage, juce::MemoryBlock(), mono }, 48000.0);

    ASSERT_EQ (clips[0].getNumSamples(), 480);
    for (int i = 0; i < 480; ++i)
        ASSERT_EQ (clips[0].getSample (0, i), clips[0].getSample (1, i)) << i;
    EXPECT_GT (rmsOf (clips[0], 1), 0.3);

    for (int k : { 1, 2, 4 })
    {
        EXPECT_EQ (clips[static_cast<std::size_t> (k)].getNumChannels(), 2) << k;
        EXPECT_EQ (clips[static_cast<std::size_t> (k)].getNumSamples(), 0) << k;
    }
    EXPECT_EQ (clips[3].getNumSamples(), 480);
}

// The program's own five clips, as the build made and embedded them: each decodes to two channels
// of 2.4 s or more (the phrase plus the encoder's padding) at 44.1 kHz, and each carries its place:
// the far channel of the outer clips at least 60 dB down, the channel ratio of every clip that of its
// point's pan gains within 0.5 dB.
TEST (DashClips, EmbeddedClipsDecodeAndCarryTheirPlacement)
{
    const auto clips = DashPos::loadClips (DashPos::embeddedClips(), 44100.0);
    const float pans[] = { -100.0f, -50.0f, 0.0f, 50.0f, 100.0f };

    for (int k = 0; k < DashPos::numClips; ++k)
    {
        SCOPED_TRACE (k);
        const auto& clip = clips[static_cast<std::size_t> (k)];
        ASSERT_EQ (clip.getNumChannels(), 2);
        EXPECT_GE (clip.getNumSamples(), static_cast<int> (2.4 * 44100));
        EXPECT_LE (clip.getNumSamples(), static_cast<int> (2.6 * 44100));

        const double left = rmsOf (clip, 0), right = rmsOf (clip, 1);
        const auto gains = DashPos::panGains (pans[k]);
        std::cout << "[ figures  ] clip " << k << ": " << clip.getNumSamples() << " samples, rms left "
                  << juce::Decibels::gainToDecibels (left, -200.0) << " dB, right "
                  << juce::Decibels::gainToDecibels (right, -200.0) << " dB" << std::endl;

        if (k == 0)
            EXPECT_LE (20.0 * std::log10 ((right + 1e-30) / left), -60.0);
        else if (k == 4)
            EXPECT_LE (20.0 * std::log10 ((left + 1e-30) / right), -60.0);
        else
            EXPECT_NEAR (20.0 * std::log10 (left / right),
                         20.0 * std::log10 (static_cast<double> (gains.left) / static_cast<double> (gains.right)), 0.5);
    }

    // Brought to a 48 kHz device, each clip has ceil (n x 48000 / 44100) samples per channel.
    const auto converted = DashPos::loadClips (DashPos::embeddedClips(), 48000.0);
    for (int k = 0; k < DashPos::numClips; ++k)
    {
        const auto n = static_cast<long long> (clips[static_cast<std::size_t> (k)].getNumSamples());
        EXPECT_EQ (converted[static_cast<std::size_t> (k)].getNumSamples(), (n * 48000 + 44099) / 44100) << k;
    }
}
