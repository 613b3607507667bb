#pragma once

#include <string>

namespace testsupport
{
    // Makes this process's mounts its own, so a test can mount a small or read-only file system
    // that nothing else sees and that goes with the process. Call it in a forked child (a death
    // test), never in the test process itself. As root: a mount namespace of its own. Otherwise,
    // where the system allows it, a user namespace in which this process is root, and a mount
    // namespace in that. False with the reason when neither is granted.
    bool enterPrivateMountNamespace (std::string& why);

    // Exit codes of the forked children that prove something inside such a namespace.
    constexpr int childProven = 0;
    constexpr int childFailed = 1;
    constexpr int childWithoutNamespace = 3;

    // What went wrong in a child, one line each; empty when everything held.
    struct Problems
    {
        std::string text;

        void check (bool ok, const std::string& what)
        {
            if (! ok)
                text += what + "\n";
        }
    };
}
