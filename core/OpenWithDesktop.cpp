#include "core/OpenWithDesktop.h"

#include <algorithm>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

namespace
{
    // xdg-open ends once it has handed the target on; the ended ones are reaped at the next launch
    // (ChildProcess::isRunning waits for an ended child), so no more than a few linger as zombies.
    bool startChild (const juce::StringArray& arguments)
    {
        static std::mutex mutex;
        static std::vector<std::unique_ptr<juce::ChildProcess>> started;

        const std::lock_guard<std::mutex> lock (mutex);

        started.erase (std::remove_if (started.begin(), started.end(), [] (const auto& p) { return ! p->isRunning(); }),
                       started.end());

        auto process = std::make_unique<juce::ChildProcess>();

        // Its output goes nowhere: nothing reads the pipe, which could fill and stall it.
        if (! process->start (arguments, 0))
            return false;

        started.push_back (std::move (process));
        return true;
    }

    OpenWithDesktop::Launcher& launcher()
    {
        static OpenWithDesktop::Launcher current = startChild;
        return current;
    }
}

bool OpenWithDesktop::isOpenable (const juce::String& target)
{
    return (target.startsWith ("https://") && target.length() > 8) || target.startsWithChar ('/');
}

bool OpenWithDesktop::open (const juce::String& target)
{
    if (! isOpenable (target))
        return false;

    const auto& launch = launcher();
    return launch != nullptr && launch (juce::StringArray { "xdg-open", target });
}

OpenWithDesktop::ScopedLauncher::ScopedLauncher (Launcher replacement)
    : previous (std::exchange (launcher(), std::move (replacement)))
{
}

OpenWithDesktop::ScopedLauncher::~ScopedLauncher()
{
    launcher() = std::move (previous);
}
