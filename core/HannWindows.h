#pragma once

#include <memory>
#include <vector>

// Periodic Hann windows in double, w[k] = 0.5 (1 - cos (2 pi k / n)) for k in [0, n), made once per
// length for the whole process and shared by every thread. A cosine per sample cost the analyses
// that window short blocks about as much as their transforms; kept per thread, the windows were
// made again by each thread's first call, so the start-up warm-up on its worker left the message
// thread's first waterfall to make its own.
namespace HannWindows
{
    // n >= 1 (nullptr otherwise). Thread-safe: a length made before costs a look-up under a lock,
    // which is never held while a window is made. The window lives while anyone holds it.
    std::shared_ptr<const std::vector<double>> periodic (int n);
}
