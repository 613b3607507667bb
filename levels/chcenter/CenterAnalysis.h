#pragma once

#include "core/RealFft.h"
#include "core/Tone.h"

#include <juce_core/juce_core.h>

#include <initializer_list>
#include <memory>
#include <vector>

// What the channel centre screen ("channelcenter") computes, free of widgets and devices: the noise
// burst it plays, the matched filter that finds the burst in a recording, and the pan and blend
// values and texts it shows. ChannelCenterPanel plays, records and draws; everything it decides is
// here, so the tables are tested without a screen.
namespace juce::dsp
{
    class FFT;
}

namespace ChCenter
{
    // One measured pair: first pass minus second pass. For a driver row the first pass is the left
    // side and the second the right; for the subwoofer blend the first is without the subwoofer and
    // the second with it.
    struct PairResult
    {
        float levelDiffDb = 0.0f;
        float delayDiffMs = 0.0f;
        bool valid = false;
    };

    struct OffsetResult
    {
        bool ok = false;
        float delayMs = 0.0f;
        float levelDb = 0.0f;
    };

    // The burst is played at this factor of its own peak (0.85), i.e. 0.68 of full scale.
    constexpr float playbackGain = 0.8f;
    constexpr int burstRepeats = 3;
    constexpr juce::int64 burstSeed = 7700112233LL;

    // The reference burst at rate fs: 0.6 s of white noise from the fixed-seed 48-bit generator at a
    // peak of 0.85, faded in over 4 ms and out over 20 ms (Hann halves ending in zero). The same
    // samples on every build and every run.
    std::vector<float> makeReferenceSignal (double sampleRate);

    // Samples a pass records: the three bursts and 0.3 s after them.
    int captureTargetLength (int burstLength, double sampleRate) noexcept;

    // How many 50 ms timer ticks a pass may take before it is given up: the pass's own length and
    // two seconds more.
    int passTimeoutTicks (int burstLength, double sampleRate, int tickMs) noexcept;

    // Finds the burst, played three times back to back, in a recording by FFT cross-correlation: the
    // mean arrival of the three repeats (ms from the recording's start, refined between samples on
    // the band-limited correlation) and their mean level in dB. Only differences between two
    // recordings mean anything. Not ok when the recording is shorter than the burst.
    //
    // The level is read from the energy of the correlation's main lobe around each peak rather than
    // from its largest sample: a burst arriving between two samples splits its peak over both (3.9 dB
    // down at half a sample for a full-band burst), and the two sides of a pair rarely arrive at the
    // same fraction, so the largest sample would mistake a timing fraction for a level difference.
    // The lobe's energy does not depend on where the peak falls between samples.
    OffsetResult measureOffset (const std::vector<float>& capture, const std::vector<float>& reference, double sampleRate);

    // The same, keeping its transform and its scratch from one recording to the next: planning the
    // transform and mapping fresh megabytes of scratch page by page cost many times the transforms
    // themselves. The screen keeps one for its passes. Not for two threads at once.
    class MatchedFilter
    {
    public:
        MatchedFilter();
        ~MatchedFilter();
        MatchedFilter (const MatchedFilter&) = delete;
        MatchedFilter& operator= (const MatchedFilter&) = delete;

        OffsetResult measure (const std::vector<float>& capture, const std::vector<float>& reference, double sampleRate);
        OffsetResult measure (const float* capture, int captureLength, const float* reference, int referenceLength,
                              double sampleRate);

        // Plans the transform and maps the scratch for recordings of captureLength samples against a
        // reference of referenceLength, as the first measure of them would: done beforehand (off the
        // message thread), that first measure costs what every later one does.
        void prepare (int captureLength, int referenceLength);
        bool isPreparedFor (int captureLength, int referenceLength) const noexcept;

    private:
        static int orderFor (int captureLength, int referenceLength) noexcept;
        int sizeFor (int order);

        const RealFft::Transform* fft = nullptr;     // the process's shared transform of the size
        int fftOrder = -1;
        std::vector<float> X, R;
    };

    // Half-width of the lobe whose energy gives the level, in samples.
    constexpr int lobeHalfWidth = 16;

    // Left/right position of a pair, -1 (left) .. +1 (right): the left side arriving later or
    // quieter moves the image right.
    float panPosition (const PairResult& pair) noexcept;

    // Good below 0.15 in magnitude, a warning below 0.45, bad beyond.
    Tone panTone (float pan) noexcept;

    // "+30%", "-50%", "+0%".
    juce::String panText (float pan);

    // How much the level rises when the subwoofer joins (dB; the blend's first pass minus its
    // second is the fall), and where that puts the bass: 0 at the back (no rise) to 1 at the front
    // (6 dB and more).
    float blendRiseDb (const PairResult& blend) noexcept;
    float frontFraction (float riseDb) noexcept;

    // The blend dot's label: "+12%, +3.4dB".
    juce::String blendLabel (float pan, float riseDb);

    // Which driver row the blend takes its left/right position from: the midwoofer (2) when it has
    // a result, else the woofer (3), else none (-1).
    int blendSourceRow (const PairResult (&rows)[4]) noexcept;

    // The blend's left/right position: that row's pan, or 0 without one.
    float blendPan (const PairResult (&rows)[4]) noexcept;

    // "트위터", "미드레인지", "미드우퍼", "우퍼"; empty outside 0..3.
    juce::String driverName (int row);

    // Output index lists merged: ascending, each index once.
    std::vector<int> mergeOutputs (std::initializer_list<std::vector<int>> lists);

    // The texts of the sequence.
    namespace Text
    {
        juce::String needBothSides();       // a driver row without a left or right output
        juce::String needDriverRowFirst();  // the blend before the midwoofer or woofer was measured
        juce::String needLeftRight();       // the blend without any left or right output
        juce::String needSubwoofer();       // the blend without a subwoofer output
        juce::String measuring (bool blend, bool first);
        juce::String switching();
        juce::String failed();
        juce::String timedOut (bool blend);
    }
}
