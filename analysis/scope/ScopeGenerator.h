#pragma once

#include "core/AudioEngine.h"

#include <juce_core/juce_core.h>

// The oscilloscope's own test-signal generator: ten waveforms of peak amplitude 0.5 and a ±0.5 %
// vibrato at 5 Hz. Its state (the two phases, the pink filter, the noise source) belongs to the
// audio thread alone; the settings come in with every block, read by the caller from its atomics.
//
// Single precision throughout, as the phase accumulates, except where a shape needs more (the white
// source, the pink filter and shapes 7 and 8 are computed in double).
class ScopeGenerator
{
public:
    enum Waveform
    {
        sine,
        square,
        triangle,
        sawRising,      // "톱니 상승": falls from +1 to -1 over each period, then jumps back
        sawFalling,     // "톱니 하강": rises from -1 to +1
        whiteNoise,
        pinkNoise,
        mountain,       // "산"
        sea,            // "바다"
        volcano         // "화산"
    };

    static constexpr int numWaveforms = 10;
    static constexpr float amplitude = 0.5f;

    struct Settings
    {
        int waveform = sine;
        float frequency = 1000.0f;      // Hz
        bool vibratoOn = false;
        double sampleRate = 48000.0;
    };

    // The raw value (peak 1) of a periodic shape at phase 0 <= phase < 2π. The noise shapes and any
    // index outside 0..9 give 0: they are not a function of the phase.
    static float shape (int waveform, float phase) noexcept;

    // n samples at the settings, advancing the phases (the noise shapes advance them too).
    void render (float* out, int n, const Settings& settings) noexcept;

    // The white source's sequence, for a reproducible run.
    void setSeed (juce::int64 seed) noexcept { random.setSeed (seed); }

    float phase = 0.0f;             // radians in [0, 2π)
    float vibratoPhase = 0.0f;      // radians in [0, 2π)
    AudioEngine::PinkNoiseFilter pink;

private:
    double nextWhite() noexcept;

    // A generator of its own rather than the process-wide one: that one is shared with other
    // threads without a lock, and the audio thread must not race them for it.
    juce::Random random;
};
