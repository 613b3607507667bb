#pragma once

#include <juce_core/juce_core.h>

#include <functional>

// Opens a written document or a web page with the desktop's own choice of program, through
// `xdg-open` started with an argument list. JUCE's own openers (Process::openDocument,
// File::startAsProcess, URL::launchInDefaultBrowser) hand a command line to /bin/sh on Linux, so a
// quote or "$(...)" in a file name or a server's address would run as a command; here the target
// is one argument of xdg-open and nothing reads it as shell text.
//
//     if (! OpenWithDesktop::open (info.page))
//         ... the address was not an https one, or xdg-open could not be started
namespace OpenWithDesktop
{
    // True for what may be opened: an https address, or an absolute path (which cannot begin with
    // "-" and be taken for an option of xdg-open).
    bool isOpenable (const juce::String& target);

    // Starts xdg-open with the target as its only argument and does not wait for it. False when the
    // target is not openable or the program could not be started.
    bool open (const juce::String& target);

    // What starts the program: given {"xdg-open", target}, returns whether it started. The default
    // starts it as a child process and reaps it once it has ended.
    using Launcher = std::function<bool (const juce::StringArray& arguments)>;

    // Replaces the launcher while it exists (for tests that must see what would be opened without
    // opening anything). Not nested across threads: make and drop it on the thread that opens.
    class ScopedLauncher
    {
    public:
        explicit ScopedLauncher (Launcher replacement);
        ~ScopedLauncher();
        ScopedLauncher (const ScopedLauncher&) = delete;
        ScopedLauncher& operator= (const ScopedLauncher&) = delete;

    private:
        Launcher previous;
    };
}
