#pragma once

// Marks a function whose loops run on every bin of a spectrum, frame after frame. Processors with
// AVX2 run a second build of it that takes eight floats (four doubles) at a time instead of four
// (two), chosen once at load time: about half the time, with the same results bit for bit (the
// same operations on every value, no fused multiply-adds, no reordered sums). FFTW runs its own
// AVX code, so without it the arithmetic around the transforms costs twice its share next to them.
// Sanitizer builds and other compilers keep the one build: the load-time choice runs before a
// sanitizer's runtime is ready.
#if defined (__x86_64__) && defined (__GNUC__) && ! defined (__clang__) \
    && ! defined (__SANITIZE_THREAD__) && ! defined (__SANITIZE_ADDRESS__)
 #define ZEL_VECTOR_CLONES __attribute__ ((target_clones ("avx2", "default")))
#else
 #define ZEL_VECTOR_CLONES
#endif
