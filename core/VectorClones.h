#pragma once

// Marks a function whose loops run on every bin of a spectrum, frame after frame. Processors with
// AVX-512 or AVX2 run a build of it that takes sixteen or eight floats (eight or four doubles) at a
// time instead of four (two), chosen once at load time: a half to a quarter of the time, with the
// same results bit for bit (the same operations on every value, no reordered sums, and no fused
// multiply-adds: AVX-512 brings them, and core builds with -ffp-contract=off so that the compiler
// never fuses; the default and AVX2 builds cannot). FFTW runs its own vector code, so without
// these the arithmetic around the transforms costs twice its share next to them.
// Sanitizer builds and other compilers keep the one build: the load-time choice runs before a
// sanitizer's runtime is ready.
#if defined (__x86_64__) && defined (__GNUC__) && ! defined (__clang__) \
    && ! defined (__SANITIZE_THREAD__) && ! defined (__SANITIZE_ADDRESS__)
 #define ZEL_VECTOR_CLONES __attribute__ ((target_clones ("avx512f", "avx2", "default")))
#else
 #define ZEL_VECTOR_CLONES
#endif
