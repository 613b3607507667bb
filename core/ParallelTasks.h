#pragma once

#include <cstddef>
#include <functional>

// Splits one call's independent pieces of work over the calling thread and a few helper threads
// the process shares, and returns when every piece has run. For work a thread waits for anyway (a
// chart that works its curves out again for a new view before it can draw them): the pieces run
// side by side instead of one after the other, and the caller's wait shrinks with them.
//
//   ParallelTasks::run (traces.size(), [&] (std::size_t i) { summarise (traces[i], own[i]); });
//
// Each piece may touch only what is its own, or what nothing writes while the call lasts, and must
// not throw (a helper has nobody to hand an exception to); what the pieces wrote is visible to the
// caller when run returns. The helpers are made at the first call
// that can use them: one for each processor the process may run on beside the caller's, at most
// three. One call at a time uses them: a call made while another one runs (from another thread, or
// from inside a piece) runs its pieces itself, one after the other, so a call never waits for
// another.
namespace ParallelTasks
{
    void run (std::size_t count, const std::function<void (std::size_t)>& piece);

    // How many threads beside the caller's a call can use.
    std::size_t helpers();
}
