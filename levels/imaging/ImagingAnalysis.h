#pragma once

#include "core/LogSweep.h"
#include "core/Tone.h"

#include <juce_core/juce_core.h>

#include <vector>

// The imaging screen's arithmetic as pure functions: one side's sweep recording turned into an
// arrival time and a fractional-octave curve on the display grid, the bands in which one side is
// louder, the verdict on where the image sits, and the rules of the difference chart and the band
// list. Left minus right throughout: a positive difference means the left side is louder.
namespace Imaging
{
    struct SideResult
    {
        std::vector<float> power;       // squared FFT magnitudes of the windowed response, bins 0 .. N/2 - 1, unscaled
        double binWidth = 0.0;          // Hz per bin; 0 without a spectrum
        std::vector<float> smoothed;    // dB per display-grid frequency; NaN where unknown
        float arrivalMs = 0.0f;
        bool valid = false;
    };

    struct Region
    {
        float fromHz = 0.0f;
        float toHz = 0.0f;
        float meanDifferenceDb = 0.0f;  // left minus right
        int points = 0;
    };

    struct Verdict
    {
        juce::String headline;
        juce::String detail;
        Tone tone = Tone::plain;        // plain before a measurement, good when centred, else a warning
        float position = 0.0f;          // -1 far left .. +1 far right
    };

    // The sweep's outputs are driven at this fraction of full scale.
    constexpr float sweepAmplitude = 0.7f;

    // f_k = 20 x 2^(k / b) Hz in single precision while it stays at or below 20020 Hz.
    std::vector<float> displayGrid (int b);

    // Samples a side records: the sweep and half a second after it for the room and the path.
    int captureTarget (int sweepLength, double sampleRate);

    // How long a side's input may stand still before the side is given up: its capture plus two
    // seconds.
    double passTimeLimitMs (int sweepLength, double sampleRate);

    // The recording through the sweep's inverse filter: the arrival (ms, from the refined peak), then
    // 5 ms before to 300 ms after the peak, tapered over its last 30 %, as a power spectrum smoothed
    // onto the grid. Invalid (with empty vectors, or only the arrival) when the recording is shorter
    // than the sweep, the deconvolution fails or the window is shorter than 64 samples.
    SideResult analyseSide (const std::vector<float>& recording, const SweepSignal& sweep, double sampleRate,
                            int b, const std::vector<float>& grid);

    // Each grid point the mean power of the bins within +-1/(2b) octave of it (bin 0 never), in dB;
    // all NaN for an invalid result.
    void smoothSide (SideResult& result, int b, const std::vector<float>& grid);

    // Runs of at least a quarter octave in which one side stays 1.5 dB or more louder, both sides
    // within 25 dB of their own maximum; the largest |mean| x points first. None unless both sides
    // are valid.
    std::vector<Region> findRegions (const SideResult& left, const SideResult& right, const std::vector<float>& grid);

    // Mean level difference over 100 Hz .. 10 kHz, arrival difference, position and the texts.
    Verdict computeVerdict (const SideResult& left, const SideResult& right, const std::vector<float>& grid);

    // A band's geometric centre, the frequency its sine plays at (the label rounds it as every
    // frequency text does).
    float bandCentreHz (const Region& region);
    juce::String auditionLabel (const Region* selected);   // nullptr: nothing selected or not idle

    juce::String regionRangeText (const Region& region);   // "1 ~ 3 kHz", "63.5 Hz ~ 1.6 kHz"
    juce::String regionAdviceText (const Region& region);

    //==============================================================================================
    // The difference chart's view and rules

    struct FrequencyView
    {
        float lowHz = 20.0f;
        float highHz = 20000.0f;
    };

    constexpr float defaultDbRange = 12.0f;

    // Zooms about the view's centre in log frequency, never beyond 10 Hz .. 24 kHz.
    FrequencyView zoomFrequency (FrequencyView view, float factor);
    // The dB range r (the chart shows -r .. +r), kept within 1 .. 48.
    float zoomDbRange (float range, float factor);

    // The labelled dB grid lines: every 3 dB up to a range of 12, else every 6, those at least half a
    // dB inside the range.
    std::vector<int> dbGridLines (float range);

    // Top-left corner of the 118 x 50 read-out box for a point: up and to the right of it, flipped to
    // the left near the plot's right edge and below near its top.
    struct Corner
    {
        float x = 0.0f;
        float y = 0.0f;
    };
    constexpr float readoutWidth = 118.0f;
    constexpr float readoutHeight = 50.0f;
    Corner readoutBoxCorner (float pointX, float pointY, float plotTop, float plotRight);

    // Colour mode 2's tone for a segment's mean difference: good under 1 dB, a warning under 3, else bad.
    Tone deviationTone (float meanDb);

    //==============================================================================================
    // The band list

    constexpr int regionRowHeight = 38;

    // The region row a click at y hits in a list of height h, or -1 (the title strip, below the
    // last row).
    int regionRowAt (int y, int listHeight, int regionCount);
}
