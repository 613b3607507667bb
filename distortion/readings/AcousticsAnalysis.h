#pragma once

#include "session/model/AcousticsResult.h"
#include "core/RoomAcoustics.h"
#include "core/TransferAnalyser.h"

#include <juce_core/juce_core.h>

#include <array>
#include <string>
#include <vector>

// The room-acoustics screen's arithmetic without GUI: the transfer analyser's configuration from the
// screen's two boxes, and the analysis of each new impulse response into the decay curve, the decay
// times, clarity, definition and centre time, with the STI and the octave-band decay times on every
// fifteenth analysed response (they cost far more than the rest).
namespace Acoustics
{
    // IR lengths in ms by the IR-length box's item id 1..6.
    inline constexpr std::array<int, 6> irLengthsMs { 200, 500, 1000, 1500, 2000, 2700 };

    // The FFT box's item ids 1..6 are orders 12..17.
    inline constexpr int fftOrderOffset = 11;

    // The STI and the band decay times are recomputed on every this many analysed ticks.
    inline constexpr int ticksPerSti = 15;

    struct Config
    {
        int fftOrder = 16;
        float averaging = 0.92f;
        int minFrames = 20;
        float irPreMs = 20.0f;
        float irPostMs = 1140.5f;
        int windowType = 0;   // Hann
    };

    // The window after the peak is the chosen IR length, held to what the frame holds with room for
    // the analyser's fade: at most 2^order / fs x 0.85 - 20 ms (at least 20 ms), and no shorter than
    // 50 ms unless that limit is.
    Config configFor (int fftBoxId, int irBoxId, double sampleRate);

    // Writes the configuration into the analyser's settings (not its sample rate).
    void apply (const Config& config, TransferAnalyser& analyser);

    // One impulse response, from its peak on.
    struct Decay
    {
        bool analysed = false;       // false: nothing usable, the display keeps what it had
        std::vector<float> tail;     // the response from the peak on
        std::vector<float> curve;    // decayCurveToNoiseFloor of the tail, dB, 0 at the peak
        int usable = 0;              // points of the curve before the analyser's fade-out
        double sampleRate = 48000.0;
        DecayFit edt, t20, t30;
        ClarityMetrics clarity;
    };

    // The Schroeder curve of a measured tail that ends in a noise floor of its own (the averaged
    // estimate of a long response keeps one). The floor is the mean power of the last tenth of the
    // first `usable` samples; a line through the 10 ms block envelope, down to 10 dB above that
    // floor, meets it at the cut. Energy is integrated only up to the cut, plus the energy the line
    // would still hold after it, and past the cut the curve follows that line. Without a floor at
    // least 20 dB under the first block (or without enough blocks) this is schroederDecayCurve of
    // the whole tail. One value per tail sample, 0 dB at the first.
    std::vector<float> decayCurveToNoiseFloor (const std::vector<float>& tail, int usable, double sampleRate);
    // The same into curve, with energy as its scratch: both keep their capacity from call to call.
    void decayCurveToNoiseFloor (const std::vector<float>& tail, int usable, double sampleRate,
                                 std::vector<float>& curve, std::vector<double>& energy);

    // Nothing analysed for an invalid or empty result or a tail under 16 samples.
    Decay analyseDecay (const TransferResult& result, float irPostMs);

    // The buffers of one tick's analysis, kept by the screen from tick to tick: the tail and the
    // curve of a 2.3 s window are megabytes that a fresh allocation maps page by page on every tick.
    struct Workspace
    {
        Decay decay;
        std::vector<double> energy;
    };

    // analyseDecay into the workspace's Decay, reusing its buffers.
    void analyseDecay (const TransferResult& result, float irPostMs, Decay& into, std::vector<double>& energy);

    // What the screen keeps between ticks.
    struct State
    {
        int updateCounter = 0;
        float sti = 0.0f;
        std::string rating = "N/A";
        std::vector<BandDecay> bands;
        AcousticsResult result;
    };

    struct Tick
    {
        Decay decay;
        bool stiAndBandsComputed = false;
        bool stiAndBandsDue = false;    // deferred: this tick's tail is the one to compute them on
    };

    // Where the fifteenth tick's STI and band times are computed: in the tick itself, or by the
    // caller (a worker thread of the screen), which hands them to applyStiAndBands.
    enum class StiStep { inTick, deferred };

    // One timer tick with a fresh result: the decay analysis, every fifteenth time the STI and the
    // band decay times (or, deferred, only the mark that they are due), and the result record. A
    // result that cannot be analysed changes nothing.
    Tick update (State& state, const TransferResult& result, float irPostMs, StiStep step = StiStep::inTick);
    // The same on the workspace's buffers: the tick's Decay is the workspace's, moved out; hand it
    // back (workspace.decay = std::move (tick.decay)) once done with it.
    Tick update (State& state, const TransferResult& result, float irPostMs, StiStep step, Workspace& workspace);

    struct StiAndBands
    {
        StiResult sti;
        std::vector<BandDecay> bands;
    };

    // The fifteenth tick's step on its tail, and its entry into the state and the record.
    StiAndBands stiAndBandsOfTail (const std::vector<float>& tail, double sampleRate, int usable);
    void applyStiAndBands (State& state, StiAndBands computed);

    // The STI step on a tail: 0 and "N/A" under 64 samples, at a non-positive rate or with no band.
    StiResult stiOfTail (const std::vector<float>& tail, double sampleRate);

    // The band step: empty under 32 samples or at a non-positive rate.
    std::vector<BandDecay> bandsOfTail (const std::vector<float>& tail, double sampleRate, int usable);

    // The eight value labels: EDT, T20, T30, C50, C80, D50, Ts, STI.
    std::array<juce::String, 8> labelTexts (const State& state);
    std::array<juce::String, 8> initialLabelTexts();

    // "63", "500", "1k", "8k".
    juce::String bandName (float centreHz);
}
