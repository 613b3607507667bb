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
        std::vector<float> decaying; // the tail with the frame window's decay taken out (withoutFrameWindow)
        std::vector<float> curve;    // decayCurveToNoiseFloor of decaying, dB, 0 at the peak
        int usable = 0;              // points of the curve before the analyser's fade-out
        int frame = 0;               // the analyser's frame in samples, 0 when not known
        double sampleRate = 48000.0;
        DecayFit edt, t20, t30;
        ClarityMetrics clarity;          // clarityOfDecayCurve of curve; all 0 when outgrown
        bool longerThanWindow = false;   // T20 or T30 not read: see windowHolds()
        // The decay outgrew the window (T20 is not held): the frame's decay or the window's end
        // shapes all of the response that is left, so nothing else is read from it either, not EDT,
        // C50, C80, D50, Ts, the STI or the band times.
        bool outgrown = false;
    };

    // The analyser's frames are Hann-windowed, so its impulse response is the true one times the
    // window's normalised autocorrelation at each lag: 1 at lag 0, falling towards the frame's end,
    // a decay of its own that would shorten every decay time. The gain at `lag` samples in a frame
    // of `frame` samples (1 for a frame of no length).
    double hannLagGain (double lag, int frame);

    // Below this gain the window's decay is not taken out: it would raise the estimate's own noise
    // by more than 20 dB.
    inline constexpr double minLagGain = 0.1;

    // Where a tail from the result's peak on lies in the analyser's frame: the frame's length (0 when
    // not known) and the peak's lag in it.
    struct FrameLag
    {
        int frame = 0;
        double peakLag = 0.0;
        // How much the estimate's steady noise at tail sample i is raised by dividing out the
        // window's gain there (1 without a frame).
        double floorGain (int i) const;
    };

    // The frame of a result, known from its spectra's length.
    FrameLag frameLagOf (const TransferResult& result);

    // Divides the window's gain out of the tail. Returns the number of samples corrected: all of
    // them, or those before the gain falls under minLagGain (the rest is left as it was and is not
    // usable).
    int withoutFrameWindow (std::vector<float>& tail, FrameLag frame);

    // The Schroeder curve of a measured tail that ends in a noise floor of its own (the averaged
    // estimate of a long response keeps one). The floor is the mean power of the last tenth of the
    // first `usable` samples, steady before the frame window's gain was divided out of the tail
    // (with a frame given, it rises by floorGain after); a line through the 10 ms block envelope,
    // down to 10 dB above that floor, meets it at the cut. Energy is integrated only up to the cut,
    // less the floor, plus the energy the line would still hold after it, and past the cut the
    // curve follows that line. Without a floor at least 20 dB under the first block, without one
    // 3 dB over the line at the last tenth (a clean decay's end is not noise), or without enough
    // blocks this is schroederDecayCurve of the whole tail. One value per tail sample, 0 dB at the
    // first.
    std::vector<float> decayCurveToNoiseFloor (const std::vector<float>& tail, int usable, double sampleRate,
                                               FrameLag frame = {});
    // The same into curve, with energy as its scratch: both keep their capacity from call to call.
    void decayCurveToNoiseFloor (const std::vector<float>& tail, int usable, double sampleRate,
                                 std::vector<float>& curve, std::vector<double>& energy, FrameLag frame = {});

    // C50, C80, D50 and Ts of a decay curve (0 dB at the first sample, the energy still to come at
    // each sample relative to the whole), split at the first sample at or after 50 and 80 ms; Ts is
    // the sum of that energy over the samples after the first, which is the energy's mean lag. On a
    // plain Schroeder curve these are earlyLateEnergyRatios of its response; on one cut at a noise
    // floor they leave the floor out.
    ClarityMetrics clarityOfDecayCurve (const std::vector<float>& curve, double sampleRate);

    // T20 and T30 need the curve to fall 10 dB beyond their fits' ends within the usable part: the
    // backward integral cut at the window's end bends its last 10 dB down.
    inline constexpr double t20FallDb = 35.0;
    inline constexpr double t30FallDb = 45.0;

    // Through the analyser a decay reads short by more than the frame window's own decay once it
    // lasts more than about 0.45 of the frame (measured through the car at the default frame of
    // 1.37 s: 0.5 s reads 1 to 2 % short, 0.9 s 6 to 7 %): longer ones are not read.
    inline constexpr double longestDecayPerFrame = 0.45;

    // Whether the decay (by T20, else EDT; true when neither was fitted) falls fallDb within the
    // usable part of the window and lasts at most longestDecayPerFrame of a known frame. Where it
    // does not, that fit would read short and is not read.
    bool windowHolds (const Decay& d, double fallDb);

    // The longest decay time, in ms, that the window of d holds by windowHolds' measure for a fall of
    // fallDb: a decay that outgrew it is longer than this.
    double longestHeldDecayMs (const Decay& d, double fallDb);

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
        bool decayLongerThanWindow = false;   // of the last analysed decay
        bool windowOutgrown = false;          // of the last analysed decay: see Decay::outgrown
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
    // result that cannot be analysed changes nothing. A decay that outgrew the window withdraws the
    // STI and the band times at once, and none are computed on its tail.
    Tick update (State& state, const TransferResult& result, float irPostMs, StiStep step = StiStep::inTick);
    // The same on the workspace's buffers: the tick's Decay is the workspace's, moved out; hand it
    // back (workspace.decay = std::move (tick.decay)) once done with it.
    Tick update (State& state, const TransferResult& result, float irPostMs, StiStep step, Workspace& workspace);

    struct StiAndBands
    {
        StiResult sti;
        std::vector<BandDecay> bands;
    };

    // The fifteenth tick's step on its tail, and its entry into the state and the record. Computed
    // on a tail the window held, they are not entered while the newest decay has outgrown it.
    StiAndBands stiAndBandsOfTail (const std::vector<float>& tail, double sampleRate, int usable);
    void applyStiAndBands (State& state, StiAndBands computed);

    // The STI step on a tail: 0 and "N/A" under 64 samples, at a non-positive rate or with no band.
    StiResult stiOfTail (const std::vector<float>& tail, double sampleRate);

    // The band step: empty under 32 samples or at a non-positive rate.
    std::vector<BandDecay> bandsOfTail (const std::vector<float>& tail, double sampleRate, int usable);

    // The eight value labels: EDT, T20, T30, C50, C80, D50, Ts, STI. A figure not read is "--": a
    // decay time or band time of 0, an STI not yet computed, C50 to Ts of a decay that outgrew
    // the window.
    std::array<juce::String, 8> labelTexts (const State& state);
    std::array<juce::String, 8> initialLabelTexts();

    // The hint line: the screen's usual hint, or, when the last decay was too long for the
    // window, the hint to lengthen it.
    juce::String hintText (const State& state);

    // "63", "500", "1k", "8k".
    juce::String bandName (float centreHz);
}
