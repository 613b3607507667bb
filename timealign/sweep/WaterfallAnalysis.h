#pragma once

#include <juce_core/juce_core.h>
#include <juce_graphics/juce_graphics.h>

#include <optional>
#include <vector>

// The decay waterfall of one impulse response: short spectra taken every few milliseconds along
// it, levels relative to the strongest cell, and what the heat map needs to draw and move them.
// Pure computation, no GUI: the screen (WaterfallPanel) and its heat map (WaterfallDisplay) are
// thin over it, so every number here can be checked without a window.
namespace WaterfallAnalysis
{
    //==============================================================================================
    // The screen's two settings, by combo id 1..4 (ids outside fall back to the start-up choice).
    inline constexpr float stepChoicesMs[] = { 5.0f, 10.0f, 20.0f, 50.0f };
    inline constexpr float lengthChoicesMs[] = { 200.0f, 500.0f, 1000.0f, 2000.0f };
    inline constexpr int defaultStepId = 2;
    inline constexpr int defaultLengthId = 2;

    float stepMsForId (int id);
    float lengthMsForId (int id);

    inline constexpr int frequencyCount = 61;
    inline constexpr double topHz = 20000.0;
    inline constexpr int minFftSize = 1024;
    inline constexpr int maxFftSize = 8192;

    // How a step and a length cut an impulse response at a sample rate.
    struct Plan
    {
        int hop = 0;            // samples between slice starts: int (step · 0.001 · fs)
        int sliceCount = 0;     // int (length / step): the most rows there can be
        int fftSize = 0;        // M: the smallest power of two >= 4 · hop, within 1024..8192
        double fMinHz = 0.0;    // max (20, 2 · fs / M): below it a slice holds too few periods
    };

    Plan plan (float stepMs, float lengthMs, double sampleRate);

    // The 61 frequencies of a row, fMin to 20 kHz, log spaced.
    std::vector<float> frequencies (double fMinHz);

    struct Map
    {
        std::vector<std::vector<float>> rows;   // one per slice, a level per frequency, dB (max 0)
        std::vector<float> frequencies;
        float stepMs = 10.0f;
        Plan plan;
    };

    // The waterfall of an impulse response: slice s starts at s · hop and is Hann-windowed over the
    // samples it has (at most M), zero-padded to M and transformed; a row reads the bin under each
    // frequency. Rows stop at the slice count or the end of the response, whichever comes first.
    // Every level is then taken relative to the largest, so the strongest cell is exactly 0 dB.
    Map compute (const std::vector<float>& ir, double sampleRate, float stepMs, float lengthMs);

    // "26개 구간  |  10 ms/구간  |  2048점 창 (46.9 Hz 최소)".
    juce::String infoText (const Map& map);

    // "지연 보정 +0.250 ms": the delay the minimum- and excess-phase views took out of the phase.
    juce::String delayText (double delayMs);

    // The heat map's colour scale, a in 0..1 (clamped): dark violet (68, 1, 83) at 0, through blue
    // and teal, to green (69, 243, 127) at 1.
    juce::Colour levelColour (float a);

    // The share of the colour scale a level takes: -60 dB and below is 0, 0 dB is 1.
    float levelFraction (float db);

    //==============================================================================================
    // The heat map's geometry and view.

    inline constexpr float plotLeft = 50.0f;
    inline constexpr float plotTop = 8.0f;

    // x = 50, y = 8, width - 100 and height - 36, never negative.
    juce::Rectangle<float> plotArea (float width, float height);

    // Frequencies left to right, time top to bottom.
    struct View
    {
        float loHz = 20.0f, hiHz = 20000.0f;
        float startMs = 0.0f, endMs = 200.0f;

        bool operator== (const View& other) const noexcept
        {
            return loHz == other.loHz && hiHz == other.hiHz && startMs == other.startMs && endMs == other.endMs;
        }
    };

    // The left edge stays within 10..19000 Hz, the right edge at most 24000 Hz and at least 1.05
    // times the left; the time range stays at least 1 ms long.
    inline constexpr float lowestHz = 10.0f;
    inline constexpr float highestLeftHz = 19000.0f;
    inline constexpr float highestHz = 24000.0f;
    inline constexpr float narrowestHzRatio = 1.05f;
    inline constexpr float shortestMs = 1.0f;

    // The view a drag of (dx, dy) pixels gives from the view at mouse-down; unchanged on a plot
    // narrower or lower than 2 pixels.
    View dragged (const View& atMouseDown, float dx, float dy, juce::Rectangle<float> plot);

    // The wheel about the pointer: the time axis with Ctrl held, else the frequency axis.
    View wheelTime (const View&, float y, juce::Rectangle<float> plot, float factor);
    View wheelFrequency (const View&, float x, juce::Rectangle<float> plot, float factor);

    // The zoom buttons: frequency about the view's geometric centre, time about its middle (the
    // time range kept within -0.25 · span .. 1.5 · span).
    View zoomedFrequency (const View&, float factor);
    View zoomedTime (const View&, float factor, float spanMs);

    float xForFrequency (const View&, juce::Rectangle<float> plot, float hz);
    float yForTime (const View&, juce::Rectangle<float> plot, float ms);

    // The rectangle of cell (row, frequency index i .. i + 1), or nothing when it lies wholly
    // outside the plot. Cells overlap their neighbours by a pixel so that no seam shows.
    std::optional<juce::Rectangle<float>> cellArea (const View&, juce::Rectangle<float> plot,
                                                    const std::vector<float>& freqs, size_t i,
                                                    int row, float stepMs);

    struct AxisLabel
    {
        float value = 0.0f;     // Hz or ms
        juce::String text;
    };

    // 10, 20, 50 .. 10000, 20000, 50000 Hz where they lie in the view: "20", "500", "2k".
    std::vector<AxisLabel> frequencyLabels (const View&);

    // About eight ticks on a 1-2-5 scale over the view's time range: "40ms", "0.5ms".
    std::vector<AxisLabel> timeLabels (const View&);
}
