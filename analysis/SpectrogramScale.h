#pragma once

#include <juce_graphics/juce_graphics.h>

#include <array>
#include <vector>

// The spectrogram's arithmetic, apart from any component: which FFT bin each image row reads, how
// the top of the colour scale follows the loudest recent level, and how a level becomes a colour.
// The screen (SpectrogramPanel) only moves pixels and paints; the tests check these without pixels.
namespace SpectrogramScale
{
    // The image: 480 columns (24 s at one column per 50 ms), 200 rows from 20 kHz (row 0) down to
    // 20 Hz (row 199), evenly spaced in log frequency.
    inline constexpr int columns = 480;
    inline constexpr int rows = 200;

    // The scale always spans this much below its top.
    inline constexpr float rangeDb = 70.0f;

    // The top falls this much per column without a louder peak: 1 dB a second at 50 ms a column.
    inline constexpr float fallPerColumnDb = 0.05f;

    // The top after clearing, and the lowest peak it follows (a silent input reads -200 dB per bin,
    // which would drag the scale far below anything worth showing).
    inline constexpr float clearedTopDb = -60.0f;
    inline constexpr float lowestPeakDb = -120.0f;

    // What a cleared image holds: a neutral near-black, not the ramp's first stop (a faint violet),
    // so the part of the history not yet drawn is not mistaken for a quiet spectrum.
    inline constexpr juce::uint32 clearedPixel = 0xff08080a;

    // The ramp from the bottom of the range to its top, at equal spacing.
    inline const std::array<juce::Colour, 5> stops {
        juce::Colour (0xff040007), juce::Colour (0xff51127c), juce::Colour (0xffb73779),
        juce::Colour (0xfffc8961), juce::Colour (0xfffcfdbf)
    };

    // 20 · 1000^(1 - row / 199) Hz, in single precision.
    float rowFrequency (int row);

    // The one bin a row shows: its frequency over the bin width, rounded to the nearest bin and held
    // inside 0..numBins - 1 (rows above the Nyquist frequency show the last bin).
    int rowBin (int row, double binWidthHz, int numBins);

    // The top after one more column: it jumps up to a louder peak at once and otherwise falls by
    // fallPerColumnDb. The peak is the spectrum's largest value, at least lowestPeakDb; values that
    // are no finite number take no part in it.
    float nextColourTop (float colourTop, const std::vector<float>& spectrumDb);

    // The colour of a level on the scale whose bottom is floorDb (the top less rangeDb): the first
    // stop at or below the bottom, the last at or above the top, in between stop k blended towards
    // stop k + 1. A level that is no number shows the first stop.
    juce::Colour levelColour (float levelDb, float floorDb);

    // The colours of one column, row 0 first, for a spectrum of bins binWidthHz apart on the scale
    // whose bottom is floorDb. The spectrum must not be empty.
    void columnColours (const std::vector<float>& spectrumDb, double binWidthHz, float floorDb,
                        std::array<juce::Colour, rows>& colours);
}
