#pragma once

#include "session/model/Measurement.h"

#include <juce_core/juce_core.h>

#include <optional>
#include <vector>

// The crossover alignment of two measured channels, A and B, without a screen: both sweep results
// resampled onto one log-frequency grid, the band where both play, their complex sum with a delay
// and a polarity on B, the curves and the result line the screen shows, and the search behind
// "자동 정렬". The screen (XoverAlignPanel) keeps the controls and calls these; nothing here keeps
// state, so every call starts from the records and the control values it is given.
//
// Levels: every sweep result is stored normalised to 0 dB at its own 1 kHz bin, which would make a
// tweeter crossed at 3 kHz sum tens of dB too loud. Where both records carry the level that
// normalisation took away (levelDb), both curves are moved by one common offset so that they stand
// at their recorded levels relative to each other; the louder of the two at 1 kHz keeps its stored
// curve. Without the level on either record both are summed as stored, and the screen says so.
namespace XoverAlignAnalysis
{
    // One measured channel as the screen receives it (XoverAlignPanel::Measured).
    struct Measured
    {
        juce::String id;
        juce::String name;                  // shown in the combos, the legend and the recommendation
        juce::uint32 colour = 0;            // carried, not drawn
        std::vector<float> magDb;           // per FFT bin, 0 Hz .. fs/2, 0 dB at 1 kHz
        std::vector<float> phaseDeg;        // per bin, referred to the channel's own impulse peak
        double sampleRate = 48000.0;
        float delayMs = 0.0f;               // carried, not read
        std::optional<float> levelDb;       // magDb + levelDb is the response as recorded; unknown for old takes
    };

    // One record per result, in the results' order, the fields of the same names copied.
    std::vector<Measured> fromResults (const std::vector<Session::Measurement>& results);

    //==============================================================================================
    // The analysis grid and the curves on it

    constexpr int gridPoints = 320;

    // 20 * 1000^(i / 319) in single precision: 20 Hz to 20 kHz.
    float gridFrequency (int index);

    // One channel on the grid (XoverAlignPanel::Curve): gridPoints points, or none.
    struct Curve
    {
        std::vector<float> freqHz;
        std::vector<float> mag;             // linear amplitude
        std::vector<float> phaseRad;

        bool empty() const noexcept { return freqHz.empty(); }
    };

    // The nearest bin of each grid frequency (bin 0 never), without interpolation; offsetDb is
    // added to every level first. Empty with fewer than 4 bins in the shorter of the two curves.
    Curve makeCurve (const Measured& record, float offsetDb = 0.0f);

    // The offsets that put two takes at their recorded levels relative to each other.
    struct LevelOffsets
    {
        bool known = false;                 // both records carry levelDb
        float a = 0.0f, b = 0.0f;           // dB added to A's and B's curves; 0 when unknown
    };

    LevelOffsets levelOffsets (const Measured& a, const Measured& b);

    // The overlap band; it exists only when lo < hi. Both 0 when no grid point qualifies.
    struct Band
    {
        float lo = 0.0f, hi = 0.0f;

        bool exists() const noexcept { return lo < hi; }
    };

    // Points where both curves lie within 15 dB of their own maxima and within 10 dB of each other
    // (each measured against its own maximum); the band runs from the first such point to the last.
    Band findOverlapBand (const Curve& a, const Curve& b);

    // |A + s * B e^(-j 2 pi f delay)| at one grid point; s = -1 when invertB.
    double sumMagnitude (const Curve& a, const Curve& b, size_t index, float delayMs, bool invertB);

    // The mean linear magnitude of the sum over the grid points with lo <= f <= hi; -1e9 when the
    // curves differ in length, are empty, or no point lies in the band.
    float bandSumLevel (const Curve& a, const Curve& b, float delayMs, bool invertB, float lo, float hi);

    //==============================================================================================
    // What the screen shows

    // A chart curve (XoverAlignChart::Trace).
    struct Trace
    {
        std::vector<float> x;               // Hz
        std::vector<float> y;               // dB
        juce::uint32 colour = 0;
        juce::String name;
        float width = 1.0f;
    };

    // The four curves, in drawing order.
    namespace Colours
    {
        constexpr juce::uint32 plainSum = 0x8c5e6b7b;
        constexpr juce::uint32 channelA = 0xff4fd1ff;
        constexpr juce::uint32 channelB = 0xffffb547;
        constexpr juce::uint32 correctedSum = 0xff3ddc97;
    }

    // What one recompute leaves on the screen.
    struct View
    {
        enum class Kind
        {
            unchanged,          // a selected record has fewer than 4 bins: the screen keeps what it shows
            noSelection,        // no curves; the result line asks for measurements or a selection
            analysed            // four curves, the band, the gain or the no-overlap line
        };

        Kind kind = Kind::unchanged;
        std::vector<Trace> traces;
        Band band;
        juce::String resultLine;
        bool levelsKnown = true;            // analysed: both takes carried their levels
    };

    // idA and idB are the combos' ids: id i stands for record i - 1.
    bool validSelection (const std::vector<Measured>& records, int idA, int idB);

    View recompute (const std::vector<Measured>& records, int idA, int idB, float delayMs, bool invertB);

    // The "자동 정렬" search: polarity normal then inverted, delays -3.00 .. +3.00 ms in 0.01 ms
    // steps; the first strict maximum wins.
    constexpr int searchSteps = 300;
    constexpr float searchStepMs = 0.01f;
    constexpr int searchEvaluations = 2 * (2 * searchSteps + 1);

    struct Alignment
    {
        enum class Outcome
        {
            nothing,            // invalid selection or a record with fewer than 4 bins: no change, no message
            noBand,             // the result line says it cannot align; nothing else changes
            found
        };

        Outcome outcome = Outcome::nothing;
        float delayMs = 0.0f;
        bool inverted = false;
        float best = -1.0e9f;               // the band's mean sum magnitude at the recommendation
        float plain = -1.0e9f;              // the same at 0 ms, normal polarity
        Band band;
        int evaluations = 0;                // band sums taken by the search

        float gainDb() const;               // the recommendation over the plain sum
    };

    Alignment autoAlign (const std::vector<Measured>& records, int idA, int idB);

    //==============================================================================================
    // Texts

    juce::String measureTwoText();              // fewer than two records
    juce::String chooseTwoText();               // two or more, but no valid pair selected
    juce::String noOverlapText();               // recompute without a band
    juce::String cannotAlignText();             // autoAlign without a band

    // "겹침 대역 <band>      현재 설정 합산 이득 <gain> dB" and "  (B 극성 반전)" when inverted.
    juce::String gainLine (Band band, float gainDb, bool invertB);

    // "권장: <B> 에 지연 <delay> ms (극성 그대로)|+ 극성 반전   →  겹침 대역 <band> 합산 <+gain> dB".
    juce::String recommendationLine (const juce::String& nameB, const Alignment& alignment);

    // The overlap band as every frequency range reads: "452 Hz ~ 2.91 kHz" (LevelText::hertzRange).
    juce::String bandText (Band band);

    // The note on the levels the curves are summed at.
    juce::String levelNote (bool levelsKnown);
}
