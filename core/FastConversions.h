#pragma once

#include <cstddef>

// The per-bin conversions of the spectrum analyses (levels to powers and back, phase angles), in
// single precision and written so that the compiler turns a loop over them into vector code: no
// library call, no branch, only selects. The library's pow, log10 and atan2 in double cost about
// as much per bin as the FFT that made the bins; these cost a small part of it.
//
// Accuracy against the double-precision formulas (tests/core/FastConversionsTest.cpp holds them to
// it): powers within 4e-7 relative (2e-6 dB), levels within 2e-6 dB plus the float's own rounding
// of the level, angles within 3e-5 degrees (two float steps at 180). Levels beyond +-380 dB, where a
// float power overflows or becomes denormal, saturate, and angles want components below 1e38: far
// outside anything an analysis here measures.
namespace FastConversions
{
    // 10^(db / 10) for every element (in place allowed).
    void powersFromDb (const float* db, float* power, std::size_t n) noexcept;

    // 10 log10(max(power, floorPower)) for every element (in place allowed). floorPower must be at
    // least the smallest normal float (1.2e-38); a NaN power reads the floor, +inf the largest float.
    void dbFromPowers (const float* power, float* db, std::size_t n, float floorPower) noexcept;

    // 20 log10(sqrt(re^2 + im^2) + offset) for every element (in place allowed): the form of the
    // analyses that add a small offset to the amplitude to keep silence finite. offset > 0.
    void dbFromComponents (const float* re, const float* im, float* db, std::size_t n, float offset) noexcept;

    // atan2(y, x) in degrees, in [-180, 180], for every element; atan2(0, 0) is 0.
    void degreesFromComponents (const float* y, const float* x, float* degrees, std::size_t n) noexcept;

    // dbFromComponents and degreesFromComponents (atan2 (im, re)) of the same bins in one pass, with
    // the same results; db and degrees may not overlap re or im.
    void dbAndDegreesFromComponents (const float* re, const float* im, float* db, float* degrees, std::size_t n,
                                     float offset) noexcept;

    // One value of each, for callers with a single number (the same arithmetic as the loops).
    float powerFromDb (float db) noexcept;
    float dbFromPower (float power, float floorPower) noexcept;
    float degreesOf (float y, float x) noexcept;
}
