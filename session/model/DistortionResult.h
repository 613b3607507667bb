#pragma once

#include <vector>

// The record of one swept distortion measurement: per analysis frequency, the harmonics of the
// fundamental in percent, as analyseHarmonicDistortion produces them and the distortion screen
// charts, reports and stores them. A plain record, copied whole.
//
// The seven series (nine with the noise's) have one entry per point, in the same order. A point is an analysis frequency
// whose fundamental stood high enough (above 1e-9, within 35 dB of the strongest fundamental and,
// when a noise level was available, 12 dB above it); a point is "rated" when its fundamental is
// within 10 dB of the strongest, and only rated points can become the worst values or the start
// of the display range. A harmonic whose part of the impulse response was not available counts
// as 0.
//
// The empty record (valid and tooFewPoints false, empty series, every scalar 0) means the
// analysis could not run at all; valid false with tooFewPoints true means it ran but kept four
// points or fewer, which stay in the series.
struct DistortionResult
{
    bool valid = false;                 // at least 5 points
    std::vector<float> freqs;           // Hz, ascending
    std::vector<float> thdPct;          // sqrt(H2^2 + H3^2 + H4^2 + H5^2), Hk in percent of the fundamental
    std::vector<float> h2Pct;
    std::vector<float> h3Pct;
    std::vector<float> h4Pct;
    std::vector<float> h5Pct;
    std::vector<float> rubBuzzPct;      // sqrt(H6^2 + ... + H10^2): the high orders shown as "Rub&Buzz"
    std::vector<float> noiseThdPct;     // what the take's noise alone adds to thdPct there (power, as a percentage); may be empty
    std::vector<float> noiseRubPct;     // the same for rubBuzzPct
    float worstThdPct = 0.0f;           // largest thdPct not above 100 among rated points; 0 when none
    float worstThdHz = 0.0f;            // its frequency (the lowest of equal values); 0 when none
    float worstRubPct = 0.0f;           // the same for rubBuzzPct
    float worstRubHz = 0.0f;
    float noiseFloorPct = 0.0f;         // mean noise level at 3 f in percent of the fundamental at f; 0 when unavailable
    float firstHz = 0.0f;               // first point; 0 when none
    float lastHz = 0.0f;                // last point; 0 when none
    float displayFromHz = 0.0f;         // first rated point; 0 when none
    bool tooFewPoints = false;          // a complete analysis kept fewer than 5 points
};
