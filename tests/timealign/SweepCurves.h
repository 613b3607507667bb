#pragma once

// The frequency curves of eight channels of a 4 s sweep at 48 kHz, as the sweep chart's pictures and
// its paint benchmark draw them: 262144 bins above DC, a band whose corners rise with the channel,
// ripple from bin to bin, and on the phase chart a delay of 0.1 ms a channel (thousands of wraps).
// Seeded by the channel, so every run draws the same curves.

#include "timealign/SweepChart.h"

#include <cmath>
#include <cstddef>
#include <random>

namespace sweepcurves
{
    constexpr std::size_t bins = std::size_t (1) << 18;
    constexpr double binWidthHz = 24000.0 / static_cast<double> (bins);

    // The curve's colour of channel `channel` among `channels`.
    inline juce::uint32 colourOf (int channel, int channels)
    {
        return juce::Colour::fromHSV (static_cast<float> (channel) / static_cast<float> (channels), 0.7f, 0.95f, 1.0f).getARGB();
    }

    // Magnitude in dB, or phase in degrees for SweepChart::Phase.
    inline SweepChart::Trace frequencyCurve (SweepChart::Mode mode, int channel, int channels)
    {
        std::mt19937 random (static_cast<unsigned> (channel + 1));
        std::normal_distribution<double> ripple (0.0, 1.0);
        SweepChart::Trace t;
        t.colour = colourOf (channel, channels);
        t.name = "CH" + juce::String (channel + 1);

        const double delayMs = 0.1 * channel;
        for (std::size_t k = 1; k <= bins; ++k)
        {
            const double hz = static_cast<double> (k) * binWidthHz;
            const double lo = hz / (40.0 * (channel + 1)), hi = hz / (2000.0 * (channel + 1));
            const double db = -10.0 * std::log10 (1.0 + std::pow (1.0 / lo, 4.0)) - 10.0 * std::log10 (1.0 + std::pow (hi, 4.0));
            const double deg = std::remainder (-360.0 * hz * delayMs / 1000.0 + 20.0 * ripple (random), 360.0);
            t.xs.push_back (static_cast<float> (hz));
            t.ys.push_back (static_cast<float> (mode == SweepChart::Phase ? deg : db - 6.0 + 2.0 * ripple (random)));
        }
        return t;
    }
}
