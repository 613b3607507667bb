#pragma once

// Independent measurements for filter tests: the transfer function of a section evaluated in double
// from its coefficients, and the steady-state gain of real processing measured with a long sine.

#include "core/FilterSections.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <functional>
#include <vector>

namespace filtertest
{
    constexpr double pi = 3.14159265358979323846;

    inline double omega (double hz, double sampleRate) { return 2.0 * pi * hz / sampleRate; }

    // H(e^jw) = (b0 + b1 z^-1 + b2 z^-2) / (1 + a1 z^-1 + a2 z^-2).
    inline std::complex<double> response (const Biquad& s, double w)
    {
        const auto z1 = std::polar (1.0, -w);
        const auto z2 = z1 * z1;
        const auto num = static_cast<double> (s.b0) + static_cast<double> (s.b1) * z1 + static_cast<double> (s.b2) * z2;
        const auto den = 1.0 + static_cast<double> (s.a1) * z1 + static_cast<double> (s.a2) * z2;
        return num / den;
    }

    template <typename Sections>
    std::complex<double> response (const Sections& sections, int count, double w)
    {
        std::complex<double> h { 1.0, 0.0 };
        for (int i = 0; i < count; ++i)
            h *= response (sections[static_cast<size_t> (i)], w);
        return h;
    }

    inline double toDb (std::complex<double> h) { return 20.0 * std::log10 (std::abs (h)); }
    inline double toDb (double magnitude) { return 20.0 * std::log10 (magnitude); }

    // Runs a unit sine at an integer frequency through process (in blocks), lets it settle for one
    // second, then takes the amplitude of that frequency over the next second (a whole number of
    // periods, so a single DFT bin is exact). Returns the gain in dB.
    inline double measureSineGainDb (const std::function<void (float*, int)>& process, int hz, double sampleRate,
                                     int blockSize = 512)
    {
        const auto second = static_cast<size_t> (sampleRate);
        std::vector<float> signal (2 * second);
        const auto w = omega (hz, sampleRate);

        for (size_t n = 0; n < signal.size(); ++n)
            signal[n] = static_cast<float> (std::sin (w * static_cast<double> (n)));

        for (size_t start = 0; start < signal.size(); start += static_cast<size_t> (blockSize))
            process (signal.data() + start, static_cast<int> (std::min (static_cast<size_t> (blockSize), signal.size() - start)));

        std::complex<double> sum { 0.0, 0.0 };
        for (size_t n = second; n < signal.size(); ++n)
            sum += static_cast<double> (signal[n]) * std::polar (1.0, -w * static_cast<double> (n));

        return toDb (2.0 * std::abs (sum) / static_cast<double> (second));
    }
}
