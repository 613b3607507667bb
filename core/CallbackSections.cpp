/*
 * Keeps per-section maxima and long-block counts as separate relaxed atomics, so record() can run
 * on one thread while takeSnapshot() collects and zeroes them on another.
 */
#include "core/CallbackSections.h"

#include <algorithm>

const char* CallbackSections::name (Section section) noexcept
{
    switch (section)
    {
        case inputs:    return "inputs";
        case generator: return "generator";
        case feeds:     return "feeds";
        case filters:   return "filters";
        case outputs:   return "outputs";
        case transfer:  return "transfer";
        case rest:      return "rest";
        case numSections: break;
    }

    return "?";
}

void CallbackSections::record (const std::array<double, numSections>& seconds, double totalSeconds,
                               double periodSeconds) noexcept
{
    // Written as a negation so that a NaN period is turned away too.
    if (! (periodSeconds > 0.0))
        return;

    size_t longestSection = 0;

    for (size_t s = 0; s < seconds.size(); ++s)
    {
        const auto fraction = seconds[s] / periodSeconds;
        auto stored = longest[s].load (std::memory_order_relaxed);

        // A failed exchange reloads stored, so a reset by takeSnapshot() in between only leads to
        // another try.
        while (fraction > stored && ! longest[s].compare_exchange_weak (stored, fraction, std::memory_order_relaxed))
        {
        }

        // On equal times the earlier section keeps the charge.
        if (seconds[s] > seconds[longestSection])
            longestSection = s;
    }

    if (totalSeconds > 0.5 * periodSeconds)
    {
        longBlocks.fetch_add (1, std::memory_order_relaxed);
        charged[longestSection].fetch_add (1, std::memory_order_relaxed);
    }
}

CallbackSections::Snapshot CallbackSections::takeSnapshot() noexcept
{
    Snapshot s;
    // Each counter is exchanged on its own: a block recorded meanwhile may be counted here and
    // charged in the next snapshot.
    s.longBlocks = longBlocks.exchange (0, std::memory_order_relaxed);

    for (size_t i = 0; i < static_cast<size_t> (numSections); ++i)
    {
        s.charged[i] = charged[i].exchange (0, std::memory_order_relaxed);
        s.longest[i] = longest[i].exchange (0.0, std::memory_order_relaxed);
    }

    return s;
}
