#pragma once

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_audio_formats/juce_audio_formats.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

// The sounds of the dashboard position screen, computed and decoded without GUI: three synthetic
// band sounds (mid-woofer, midrange, tweeter range) whose clicks come from a fixed-seed generator, so
// every run gives the same samples, the constant-power pan law that places them, and the five
// embedded clips brought to the device's rate. All of it runs on the thread that asks: the message
// thread at construction, then the device's start-up path for the sounds and the screen's worker for
// the clips.
namespace DashPos
{
    // The three sounds before normalisation. Their lengths are single-precision constants times the
    // rate, truncated (at 48 kHz 40800, 23039 and 26400 samples).
    std::vector<float> makeMidWooferSound (double sampleRate);
    std::vector<float> makeMidrangeSound (double sampleRate);
    std::vector<float> makeTweeterSound (double sampleRate);

    // Adds a click to `sound`: differenced white noise from the 48-bit generator of drand48 seeded
    // with `seed`, decaying by e^-3 over `durationSeconds`. The generator advances only for samples
    // that lie inside the sound, so a burst partly outside it keeps the values it has inside.
    void addNoiseBurst (std::vector<float>& sound, double sampleRate, double startSeconds, double durationSeconds,
                        float amplitude, std::uint64_t seed);

    // Band 0 mid-woofer, 1 midrange, anything else tweeter, scaled to a peak of 0.85 (a silent sound
    // stays as it is).
    std::vector<float> makeBandSound (int band, double sampleRate);

    struct PanGains
    {
        float left = 1.0f;
        float right = 1.0f;
    };

    // Constant power: pan -100 % gives (1, 0), 0 gives (0.7071, 0.7071), +100 % (0, 1).
    PanGains panGains (float panPercent);

    // One embedded file: its bytes, not copied.
    struct ClipSource
    {
        const void* data = nullptr;
        std::size_t size = 0;
    };

    static constexpr int numClips = 5;
    using ClipTable = std::array<ClipSource, numClips>;
    using Clips = std::array<juce::AudioBuffer<float>, numClips>;

    // The program's five clips in the order left, left-centre, centre, right-centre, right.
    const ClipTable& embeddedClips();

    // Decodes one file with whatever format of `formats` reads it and brings it to `targetRate`
    // (5-point Lagrange, unchanged within 0.5 Hz of the file's rate or when targetRate <= 0). Always
    // two channels: a mono file's one channel on both; a file no format reads, or an empty one, has
    // no samples.
    juce::AudioBuffer<float> decodeClip (juce::AudioFormatManager& formats, ClipSource source, double targetRate);

    // All of a table, with the basic formats registered for the time it takes.
    Clips loadClips (const ClipTable& table, double targetRate);
}
