#pragma once

#include <cstddef>

// Level in dB and angle in degrees of every bin of a spectrum, for the spectra of hundreds of
// thousands of bins that the sweep analysis turns into curves. libm's log10f and atan2f, one call
// per bin, took longer than all of that analysis' transforms; these are polynomials that the
// compiler vectorises, within a few float roundings of the library's readings (see the test).
//
// bins: count (re, im) pairs, finite, with re^2 + im^2 below the largest float.
// levelDb[k] = 20 log10 (sqrt (re^2 + im^2) + 1e-10), so silence reads -200 dB.
// angleDeg[k] = atan2 (im, re) in degrees, in [-180, 180], signs as std::atan2 gives them.
// Either output may be null: that half is not computed (a curve that needs only one pays for one).
void levelsAndAngles (const float* bins, std::size_t count, float* levelDb, float* angleDeg);
