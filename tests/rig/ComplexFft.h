#pragma once

#include <complex>
#include <vector>

// Double-precision FFT for the rig's offline work (kernel building, path estimation). Offline only:
// it allocates. The rig keeps its own so its measurements never share code with the program's.
namespace rig::detail
{
    // In-place radix-2 transform; data.size() must be a power of two. The inverse is scaled by 1/N,
    // so forward then inverse returns the input.
    void fft (std::vector<std::complex<double>>& data, bool inverse);

    // Smallest power of two >= n (n >= 1).
    size_t nextPowerOfTwo (size_t n);

    // Linear convolution, direct for short operands and through the FFT otherwise.
    std::vector<double> convolve (const std::vector<double>& a, const std::vector<double>& b);
}
