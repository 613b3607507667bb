#pragma once

#include <array>

// One frequency weighting of the sound level reading: Z (flat), A or C, as a cascade of at most four
// second-order sections. The design follows the pole frequencies of the A and C weightings by the
// bilinear transform with prewarped corners and is scaled to 0 dB at 1 kHz; it is the response
// screen's own design, so its levels away from 1 kHz differ slightly from the standard's table.
//
// Threads: design on the message thread while the device is stopped (it clears the states);
// process on the audio thread, one sample at a time, without allocation.
struct WeightingFilter
{
    enum Type { z = 0, a = 1, c = 2 };

    struct Section
    {
        // Divided by a0 before they are stored.
        float b0 = 1.0f, b1 = 0.0f, b2 = 0.0f, a1 = 0.0f, a2 = 0.0f;
        // s1, s2: the last two inputs; s3, s4: the last two outputs (direct form I).
        float s1 = 0.0f, s2 = 0.0f, s3 = 0.0f, s4 = 0.0f;
    };

    static constexpr int maxSections = 4;

    std::array<Section, maxSections> sections {};
    int count = 0;
    int type = z;

    // Replaces the sections with the design for the weighting type (0 Z, 1 A, 2 C) at the rate.
    // Z, or a rate that is not positive, leaves no section: the filter passes the signal unchanged.
    void design (int weightingType, double sampleRate);

    // Appends one section, normalised by a0. Ignored when all four are in use or a0 is (almost) zero,
    // since the division would fill the cascade with infinities.
    void addSection (double b0, double b1, double b2, double a0, double a1, double a2);

    float process (float x) noexcept
    {
        for (int i = 0; i < count; ++i)
        {
            auto& s = sections[static_cast<std::size_t> (i)];
            const float y = s.b0 * x + s.b1 * s.s1 + s.b2 * s.s2 - s.a1 * s.s3 - s.a2 * s.s4;
            s.s2 = s.s1;
            s.s1 = x;
            s.s4 = s.s3;
            s.s3 = y;
            x = y;
        }
        return x;
    }
};
