#pragma once

#include "core/ChannelCatalogue.h"
#include "core/FilterSections.h"

#include <juce_core/juce_core.h>

#include <cstdint>
#include <vector>

// Judging one loudspeaker channel against a target while respecting its crossover: the channel's
// band (from the crossover screen, read off a measurement, or a default by driver type), the target
// shaped by the channel's high-pass and low-pass, and the measured response scored inside the
// passband with a few peaking-EQ suggestions. Pure functions, called on the message thread.
//
// The filter magnitudes are those of the engine's own crossover sections (core/FilterSections.h):
// same section plan, same corner limits, same single-precision coefficients, evaluated in double on
// the unit circle. A predicted curve is therefore what the engine plays.

namespace ChannelTarget
{
    // A channel's crossover band. A corner of 0 means that filter is off.
    struct Band
    {
        float hpHz = 0.0f;
        float lpHz = 0.0f;
        std::int32_t hpSlope = 24; // dB/oct
        std::int32_t lpSlope = 24;
        std::int32_t hpType = static_cast<std::int32_t> (XoverType::linkwitzRiley);
        std::int32_t lpType = static_cast<std::int32_t> (XoverType::linkwitzRiley);
    };
}

struct TargetDeviation
{
    struct Suggestion
    {
        float freqHz = 0.0f;
        float gainDb = 0.0f;      // -deviationDb on a 0.5 dB step
        float deviationDb = 0.0f; // measured minus target over a third octave
    };

    bool valid = false;
    float score = 0.0f; // 0..100
    float rmsDb = 0.0f;
    float fromHz = 0.0f; // the evaluated passband, set even when it is too narrow to score
    float toHz = 0.0f;
    std::vector<Suggestion> suggestions; // at most five, largest |deviationDb| first
};

// Number of points of the prediction grid, 20 Hz to 20 kHz log-spaced.
constexpr int predictionGridSize = 240;

// The default band for the channel's driver type in the process catalogue; an unknown id or a type
// without a default gives a band with both filters off.
ChannelTarget::Band defaultCrossoverForChannel (const juce::String& channelId);

// The same against a given catalogue.
ChannelTarget::Band defaultCrossoverForChannel (const juce::String& channelId, const ChannelCatalogue& catalogue);

// Reads the passband edges off a measured spectrum (dB per bin, 0..fs/2): where the 1/6-octave
// smoothed level, walking out from its maximum, first falls by 12 dB/oct or more and the octave
// beyond lies at least 8 dB below the octave inside (ripple is no corner). The band is reset
// first and keeps whatever corners were found; false when the spectrum is too short (fewer than 16
// bins), the rate is not positive, or the passband found is narrower than an octave.
bool estimateCrossoverFromSpectrum (const std::vector<float>& spectrumDb, double sampleRate, ChannelTarget::Band& band);

// Magnitude in dB at hz of the high-pass or low-pass cascade the engine designs for this corner,
// slope and XoverType. A corner of 0 or less is no filter (0 dB).
double crossoverMagnitudeDb (double hz, double sampleRate, float cornerHz, int slopeDbPerOct, int type, bool highPass);

// Magnitude in dB at hz of one designed section: 20 log10(|H| + 1e-30). The first-order form reads
// only b0, b1 and a1.
double firstOrderMagnitudeDb (const Biquad& section, double hz, double sampleRate);
double secondOrderMagnitudeDb (const Biquad& section, double hz, double sampleRate);

// The channel's predicted target on the 240-point grid: the base curve (or, when it is empty or its
// vectors differ in length, the house curve: flat to 2 kHz, then -3 dB/oct), shaped by the band's
// filters and tilted by tiltDbPerOctave around 1 kHz plus tiltOffsetDb. A rate that is not positive
// is taken as 48 kHz.
void predictChannelResponse (const std::vector<float>& baseHz, const std::vector<float>& baseDb,
                             const ChannelTarget::Band& band, float tiltDbPerOctave, float tiltOffsetDb,
                             double sampleRate, std::vector<float>& freqsHz, std::vector<float>& levelsDb);

// Several channels playing together: the power sum of their predictions. No bands empties both
// outputs.
void predictSystemResponse (const std::vector<float>& baseHz, const std::vector<float>& baseDb,
                            const std::vector<ChannelTarget::Band>& bands, float tiltDbPerOctave, float tiltOffsetDb,
                            double sampleRate, std::vector<float>& freqsHz, std::vector<float>& levelsDb);

// Scores a measured spectrum (dB per bin, 0..fs/2) against a target curve inside the band's
// passband: a third octave inside each corner, within 20 Hz..20 kHz, at least an octave wide.
TargetDeviation analyseTargetDeviation (const std::vector<float>& spectrumDb, double sampleRate,
                                        const std::vector<float>& targetHz, const std::vector<float>& targetDb,
                                        const ChannelTarget::Band& band);
