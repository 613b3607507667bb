/*
 * Moves the calling process into a mount namespace of its own, so that its later mounts stay
 * invisible to the rest of the machine. Without root it first needs a user namespace in which it
 * counts as root.
 */
#include "tests/support/MountNamespace.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <unistd.h>

namespace
{
    bool writeProcFile (const char* path, const std::string& text)
    {
        const int fd = ::open (path, O_WRONLY);

        if (fd < 0)
            return false;

        const bool ok = ::write (fd, text.data(), text.size()) == static_cast<ssize_t> (text.size());
        ::close (fd);
        return ok;
    }
}

namespace testsupport
{
    bool enterPrivateMountNamespace (std::string& why)
    {
        // Read before unshare, because inside a new user namespace the ids read as unmapped until
        // the maps are written.
        const auto uid = ::geteuid();
        const auto gid = ::getegid();

        if (uid != 0)
        {
            if (::unshare (CLONE_NEWUSER | CLONE_NEWNS) != 0)
                return (why = std::string ("no user namespace: ") + std::strerror (errno)), false;

            // Without privileges the kernel accepts gid_map only after setgroups is denied. For
            // uid 1000 the line "0 1000 1" maps that one user to root inside.
            if (! writeProcFile ("/proc/self/setgroups", "deny")
                || ! writeProcFile ("/proc/self/uid_map", "0 " + std::to_string (uid) + " 1")
                || ! writeProcFile ("/proc/self/gid_map", "0 " + std::to_string (gid) + " 1"))
                return (why = "cannot map this user into its namespace"), false;
        }
        else if (::unshare (CLONE_NEWNS) != 0)
        {
            return (why = std::string ("no mount namespace: ") + std::strerror (errno)), false;
        }

        // Nothing mounted from here on may reach the machine's own mounts.
        if (::mount ("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
            return (why = std::string ("cannot make the mounts private: ") + std::strerror (errno)), false;

        return true;
    }
}
