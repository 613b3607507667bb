#include "core/HannWindows.h"

#include <cmath>
#include <map>
#include <mutex>

namespace
{
    constexpr double twoPi = 2.0 * 3.14159265358979323846;

    // Lengths an analysis meets again; many different ones (responses of every length) start the
    // table over rather than let it grow.
    constexpr std::size_t lengthsKept = 64;
}

std::shared_ptr<const std::vector<double>> HannWindows::periodic (int n)
{
    if (n < 1)
        return nullptr;

    static std::mutex lock;
    static std::map<int, std::shared_ptr<const std::vector<double>>> made;

    {
        const std::lock_guard<std::mutex> guard (lock);
        if (const auto found = made.find (n); found != made.end())
            return found->second;
    }

    auto window = std::make_shared<std::vector<double>> (static_cast<std::size_t> (n));
    for (int k = 0; k < n; ++k)
        (*window)[static_cast<std::size_t> (k)] = 0.5 * (1.0 - std::cos (twoPi * k / n));

    const std::lock_guard<std::mutex> guard (lock);
    if (made.size() >= lengthsKept)
        made.clear();

    // Another thread may have made the same length meanwhile: the first one stays.
    return made.emplace (n, std::move (window)).first->second;
}
