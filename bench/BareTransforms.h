#pragma once

#include <benchmark/benchmark.h>
#include <fftw3.h>

#include <algorithm>
#include <cstddef>
#include <vector>

namespace benchtiming
{
    // The yardstick the analyses are timed against: bare FFTW real transforms of one size on
    // aligned buffers, planned once beforehand with FFTW_ESTIMATE. The inverse writes into a buffer
    // of its own, so the input stays what it was given and every run transforms the same data.
    class BareTransforms
    {
    public:
        // The input is copied in and padded with zeros (or cut) to `size` samples.
        BareTransforms (int size, const std::vector<float>& input)
            : n (size),
              real (fftwf_alloc_real (static_cast<std::size_t> (size))),
              back (fftwf_alloc_real (static_cast<std::size_t> (size))),
              complex (fftwf_alloc_complex (static_cast<std::size_t> (size / 2 + 1)))
        {
            forward = fftwf_plan_dft_r2c_1d (n, real, complex, FFTW_ESTIMATE);
            inverse = fftwf_plan_dft_c2r_1d (n, complex, back, FFTW_ESTIMATE);

            std::fill (real, real + n, 0.0f);
            std::copy_n (input.begin(), std::min (input.size(), static_cast<std::size_t> (n)), real);
        }

        ~BareTransforms()
        {
            fftwf_destroy_plan (forward);
            fftwf_destroy_plan (inverse);
            fftwf_free (complex);
            fftwf_free (back);
            fftwf_free (real);
        }

        BareTransforms (const BareTransforms&) = delete;
        BareTransforms& operator= (const BareTransforms&) = delete;

        // `forwards` forward transforms, then `inverses` inverse ones.
        void run (int forwards = 1, int inverses = 1)
        {
            for (int i = 0; i < forwards; ++i)
                fftwf_execute (forward);
            for (int i = 0; i < inverses; ++i)
                fftwf_execute (inverse);
            benchmark::DoNotOptimize (back);
            benchmark::ClobberMemory();
        }

        int size() const noexcept { return n; }

    private:
        int n;
        float* real;
        float* back;
        fftwf_complex* complex;
        fftwf_plan forward = nullptr, inverse = nullptr;
    };
}
