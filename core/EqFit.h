#pragma once

#include <array>
#include <cstdint>
#include <vector>

// Fits the engine's 31-band graphic EQ (one peaking section of Q 1.41 per ISO third-octave band) to
// bring a measured response towards a target: finds where the loudspeaker plays, aligns levels,
// leaves narrow deep dips alone, solves for the gains by bounded Gauss-Newton, prunes bands that do
// too little or exceed the allowed count, and rounds the result to the 0.1 dB a DSP accepts.
// Free functions without state, called on the message thread.

constexpr int numGraphicEqBands = 31;

// Gains in dB per ISO band, band 0 = 20 Hz (the same layout as OutputFilters::GraphicGains).
using GraphicEqGains = std::array<float, numGraphicEqBands>;

struct EQFitSettings
{
    std::int32_t bandCount = 10;     // the most bands that may carry a correction
    float minCorrectionDb = 1.0f;    // a band correcting less than this is dropped
    float maxCutDb = 6.0f;
    float maxBoostDb = 3.0f;
    float lowHz = 40.0f;             // range to fit
    float highHz = 16000.0f;
    double sampleRate = 48000.0;     // the engine's rate
};

struct EqFitResult
{
    struct Dip
    {
        float freqHz = 0.0f;         // deepest point
        float depthDb = 0.0f;        // positive
        float widthOct = 0.0f;
    };

    GraphicEqGains gainsDb {};       // rounded to 0.1 dB; 0 for an unused band
    std::vector<Dip> dips;           // narrow deep dips left uncorrected
    float levelOffsetDb = 0.0f;      // measured minus target level removed before fitting
    float fromHz = 0.0f;             // where the loudspeaker plays: the correction range
    float toHz = 0.0f;
    float errorBeforeDb = 0.0f;      // weighted RMS deviation from the target, as measured
    float errorAfterDb = 0.0f;       // predicted, with the new gains in place of the previous ones
    std::int32_t bandsUsed = 0;
    bool boostLimited = false;       // some band ended pinned at its boost limit
};

// Q of every graphic-EQ band: the engine's OutputFilters::graphicQ.
float defaultEqQ() noexcept;

// Magnitude in dB at frequencyHz of graphic band bandIndex (0..30) set to gainDb, from the very
// section OutputFilters designs (designPeaking, single-precision coefficients), evaluated in double.
// 0 for a gain within +-0.05 dB (the engine leaves such a section at unity), for a band index out of
// range and for a sample rate that is not positive. Frequencies above fs/2 read the value at fs/2.
double peakingBandResponseDb (int bandIndex, float gainDb, double frequencyHz, double sampleRate) noexcept;

// Sum of the 31 band magnitudes in dB: the response of the whole graphic EQ.
double graphicEqResponseDb (const GraphicEqGains& gainsDb, double sampleRate, double frequencyHz) noexcept;

// Fits the graphic EQ. previousGainsDb, when given, is the EQ that was in place while the measurement
// was taken: the measurement already contains its effect and the fit continues from it.
EqFitResult fitEqToTarget (const std::vector<float>& measuredHz, const std::vector<float>& measuredDb,
                           const std::vector<float>& targetHz, const std::vector<float>& targetDb,
                           const EQFitSettings& settings, const GraphicEqGains* previousGainsDb = nullptr);

//==================================================================================================
// The bounded least-squares solver behind fitEqToTarget, exposed so that it can be driven on its own.

struct EqGainSolverState
{
    // Problem, on a grid of frequencies.
    std::vector<double> freqsHz;                 // f[j]
    std::vector<double> weights;                 // w[j], 0 or 1
    std::vector<double> desiredDb;               // the EQ response wanted at f[j]
    double sampleRate = 48000.0;
    std::array<double, numGraphicEqBands> lower {};
    std::array<double, numGraphicEqBands> upper {};
    std::array<bool, numGraphicEqBands> excluded {};

    // In: starting gains (excluded bands must be 0). Out: the solution.
    std::array<double, numGraphicEqBands> gains {};

    // Out: the response of each band and their sum at the solution, the bands the last iteration
    // found pinned at a bound, and the iterations run.
    std::vector<std::vector<double>> bandResponsesDb;
    std::vector<double> currentDb;
    std::array<bool, numGraphicEqBands> pinned {};
    int iterations = 0;
};

// At most 30 Gauss-Newton iterations with a halving line search that never lets the weighted squared
// error grow. Grid vectors of different lengths leave the state untouched.
void refineEqGains (EqGainSolverState& state);
