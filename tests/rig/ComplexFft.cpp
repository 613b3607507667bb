/*
 * Convolves real sequences, summing products directly when either operand is short and multiplying
 * spectra otherwise. The spectral path zero-pads both inputs to one power of two, transforms them,
 * multiplies bin by bin and transforms back. The transform reorders its data in place, then merges
 * ever larger blocks using one twiddle table. No state survives between calls.
 */
#include "tests/rig/ComplexFft.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace rig::detail
{
    size_t nextPowerOfTwo (size_t n)
    {
        size_t p = 1;
        while (p < n)
            p <<= 1;
        return p;
    }

    void fft (std::vector<std::complex<double>>& data, bool inverse)
    {
        const auto n = data.size();
        if (n < 2)
            return;

        // Bit-reversal order, which the in-place merges below rely on. j counts with the carry
        // running down from the top bit: for n = 8 it goes 4, 2, 6, 1, 5, 3, 7. Swapping only when
        // i < j keeps a pair from being swapped back.
        for (size_t i = 1, j = 0; i < n; ++i)
        {
            auto bit = n >> 1;
            for (; (j & bit) != 0; bit >>= 1)
                j ^= bit;
            j ^= bit;
            if (i < j)
                std::swap (data[i], data[j]);
        }

        // Twiddles straight from cos/sin: a recurrence would drift over 2^20 points.
        const double sign = inverse ? 1.0 : -1.0;
        const double twoPi = 6.283185307179586476925286766559;
        std::vector<std::complex<double>> twiddle (n / 2);
        for (size_t k = 0; k < n / 2; ++k)
        {
            const double angle = sign * twoPi * static_cast<double> (k) / static_cast<double> (n);
            twiddle[k] = { std::cos (angle), std::sin (angle) };
        }

        for (size_t len = 2; len <= n; len <<= 1)
        {
            const auto half = len / 2;
            // Shorter blocks step through the same table: with n = 8 and len = 4, the stride of 2
            // picks entries 0 and 2.
            const auto stride = n / len;
            for (size_t start = 0; start < n; start += len)
            {
                for (size_t k = 0; k < half; ++k)
                {
                    const auto t = twiddle[k * stride] * data[start + k + half];
                    const auto u = data[start + k];
                    data[start + k] = u + t;
                    data[start + k + half] = u - t;
                }
            }
        }

        if (inverse)
        {
            const double scale = 1.0 / static_cast<double> (n);
            for (auto& x : data)
                x *= scale;
        }
    }

    std::vector<double> convolve (const std::vector<double>& a, const std::vector<double>& b)
    {
        if (a.empty() || b.empty())
            return {};

        // The empty check above also keeps this unsigned subtraction from wrapping.
        const auto outLength = a.size() + b.size() - 1;
        std::vector<double> out (outLength, 0.0);

        if (std::min (a.size(), b.size()) <= 64)
        {
            for (size_t i = 0; i < a.size(); ++i)
                if (a[i] != 0.0)
                    for (size_t j = 0; j < b.size(); ++j)
                        out[i + j] += a[i] * b[j];
            return out;
        }

        // Padding to at least outLength stops the circular product from wrapping its tail onto the
        // start: lengths 100 and 100 give 199, so n is 256.
        const auto n = nextPowerOfTwo (outLength);
        std::vector<std::complex<double>> fa (n), fb (n);
        std::copy (a.begin(), a.end(), fa.begin());
        std::copy (b.begin(), b.end(), fb.begin());
        fft (fa, false);
        fft (fb, false);
        for (size_t k = 0; k < n; ++k)
            fa[k] *= fb[k];
        fft (fa, true);
        // Real inputs leave only rounding error in the imaginary parts, and entries past outLength
        // are padding.
        for (size_t i = 0; i < outLength; ++i)
            out[i] = fa[i].real();
        return out;
    }
}
