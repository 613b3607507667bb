#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

// Room-acoustic figures of one impulse response that starts at the direct sound: the Schroeder
// energy decay curve and line fits to it (EDT, T20, T30), clarity, definition and centre time, an
// approximate speech transmission index, and octave-band reverberation times. Free functions
// without state, called on the message thread; every buffer is allocated per call.

struct DecayFit
{
    float rtMs = 0.0f;   // decay time extrapolated to 60 dB
    bool valid = false;
    float r2 = 0.0f;     // coefficient of determination of the line fit, 0..1
};

struct ClarityMetrics
{
    float c50Db = 0.0f;
    float c80Db = 0.0f;
    float d50Pct = 0.0f;
    float tsMs = 0.0f;
};

struct StiResult
{
    float sti = 0.0f;             // 0..1
    std::string rating = "N/A";   // "Excellent", "Good", "Fair", "Poor", "Bad", or "N/A" when not measurable
};

struct BandDecay
{
    float centreHz = 0.0f;
    float t20Ms = 0.0f;
    float t30Ms = 0.0f;
    bool t20Valid = false;
    bool t30Valid = false;
};

// Octave bands of the STI, in Hz.
inline constexpr std::array<double, 7> stiOctaveBands { 125.0, 250.0, 500.0, 1000.0, 2000.0, 4000.0, 8000.0 };

// STI modulation frequencies in Hz (6.25, not the nominal 6.3).
inline constexpr std::array<double, 14> stiModulationFrequencies { 0.63, 0.8, 1.0, 1.25, 1.6, 2.0, 2.5,
                                                                   3.15, 4.0, 5.0, 6.25, 8.0, 10.0, 12.5 };

// Octave bands of octaveBandDecayTimes, in result order.
inline constexpr std::array<float, 8> bandDecayCentres { 63.0f, 125.0f, 250.0f, 500.0f, 1000.0f, 2000.0f, 4000.0f, 8000.0f };

// Backward-integrated energy in dB relative to the total: 0 dB at the first sample, falling. All
// zeros when the response has no energy; empty for a count that is not positive.
std::vector<float> schroederDecayCurve (const float* samples, int count);

// Least-squares line through the curve from the first point at or below startDb to the first point
// after it at or below endDb, using at most the first maxPoints points; rtMs = -60 / slope.
DecayFit fitDecayRate (const std::vector<float>& curve, double sampleRate, float startDb, float endDb,
                       std::int32_t maxPoints);

// C50, C80, D50 and Ts with the 50 ms and 80 ms splits counted from the first sample.
ClarityMetrics earlyLateEnergyRatios (const float* samples, int count, double sampleRate);

// Approximate STI from the modulation transfer of the squared octave-band responses: no noise
// correction, no band weighting. The bands are cut from a spectrum zero-padded to at least twice
// the count, so that no band's ringing wraps into the analysed samples.
StiResult computeSti (const float* samples, int count, double sampleRate);

// The rating word of an STI value: "Excellent" from 0.75, "Good" from 0.6, "Fair" from 0.45, "Poor"
// from 0.3, else "Bad".
const char* stiRating (float sti) noexcept;

// |DFT of x at frequencyHz| by the Goertzel recurrence.
double goertzelMagnitude (const double* x, int count, double frequencyHz, double sampleRate) noexcept;

// T20 and T30 per octave band (bandDecayCentres up to the first centre above 0.45 fs), each band
// isolated by two cascaded constant-peak band-pass sections of Q 1.4142.
std::vector<BandDecay> octaveBandDecayTimes (const float* samples, int count, double sampleRate, std::int32_t maxPoints);
