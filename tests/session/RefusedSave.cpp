/*
 * Proves in a child process that a document writer copes with a disk that refuses it.
 * expectBothRefusals goes through the two refusals; for each, runOnSmallTmpfs starts a child that
 * mounts a tiny tmpfs and hands its folder to saveIsRefused, which breaks the disk and tries the
 * save. Problems travel back as text on stderr and the verdict as the child's exit code, since the
 * child shares no memory with the parent. The order in the child matters: private namespace,
 * mount, old file, fault, save.
 */
#include "tests/session/RefusedSave.h"

#include "tests/session/DocumentFixtures.h"
#include "tests/support/MountNamespace.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

namespace
{
    using testsupport::childFailed;
    using testsupport::childProven;
    using testsupport::childWithoutNamespace;
    using testsupport::Problems;

    // Every name in the folder, hidden ones included, sorted and joined by commas.
    std::string namesIn (const juce::File& folder)
    {
        juce::StringArray names;

        for (const auto& f : folder.findChildFiles (juce::File::findFilesAndDirectories, false, "*", juce::File::FollowSymlinks::no))
            names.add (f.getFileName());

        // Case-sensitive, as the sort of the expected names in saveIsRefused must be, because the
        // two joined strings are compared whole.
        names.sort (false);
        return names.joinIntoString (",").toStdString();
    }

    // Ends a child process: _Exit skips every destructor, so the child removes its temporary
    // folder itself and says what went wrong on stderr, which the parent shows.
    [[noreturn]] void exitChild (const testsupport::TempFolder& temp, const juce::File& mountPoint,
                                 const std::string& problems, int code)
    {
        ::umount2 (mountPoint.getFullPathName().toRawUTF8(), MNT_DETACH);
        // Comes after the unmount, since a folder that is still a mount point cannot be removed.
        // When the child ends before mounting, the unmount fails and its result is ignored.
        temp.get().deleteRecursively();
        std::fputs (problems.c_str(), stderr);
        std::_Exit (code);
    }
}

namespace refusedsave
{
    // Fills the file system until a write fails, then gives back `room` bytes.
    bool fillLeaving (const juce::File& filler, off_t room)
    {
        const int fd = ::open (filler.getFullPathName().toRawUTF8(), O_WRONLY | O_CREAT | O_TRUNC, 0600);

        if (fd < 0)
            return false;

        const std::string block (4096, 'f');
        off_t size = 0;

        for (;;)
        {
            const auto n = ::write (fd, block.data(), block.size());

            if (n <= 0)
                break;

            // Counts what was really written, because the last write before the disk is full may
            // be a short one.
            size += n;
        }

        // errno is read before ftruncate and close, which could change it. The filler must be
        // larger than the room, or the new length would not be positive: 61440 bytes with a room
        // of 8192 are cut to 53248.
        const bool ok = errno == ENOSPC && size > room && ::ftruncate (fd, size - room) == 0;
        ::close (fd);
        return ok;
    }

    std::string saveIsRefused (const juce::File& folder, Refusal refusal, const Document& document)
    {
        Problems p;
        const auto target = folder.getChildFile (document.fileName);
        const std::string original = "{\"format\": 2, \"title\": \"old\"}";

        // Has to happen before the disk is filled or made read-only. The content need not suit the
        // document's format, since it is only compared byte for byte.
        if (! target.replaceWithData (original.data(), original.size()))
            return "cannot write the old file\n";

        juce::StringArray expected { document.fileName };

        if (refusal == Refusal::fullDisk)
        {
            if (! fillLeaving (folder.getChildFile ("filler"), static_cast<off_t> (roomLeft)))
                return "cannot fill the small tmpfs\n";

            // Checked for the full disk only, because a read-only mount refuses a file of any
            // size. A document of 12000 bytes passes; one of 8192 would fit into the room and
            // never be refused.
            p.check (document.newBytes.size() > roomLeft && document.newBytes.size() < 16384,
                     "the new file's size does not show the fault: " + std::to_string (document.newBytes.size()));
            expected.add ("filler");
        }
        else if (::mount (nullptr, folder.getFullPathName().toRawUTF8(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr) != 0)
        {
            return std::string ("cannot make the tmpfs read-only: ") + std::strerror (errno) + "\n";
        }

        // A marker text, so a writer that returns false without setting a message fails the
        // message check.
        juce::String error = "untouched";
        p.check (! document.save (target, error), "the save reported success");
        // A full disk is named as the cause; any other refusal keeps the writer's own text.
        const auto& message = refusal == Refusal::fullDisk ? document.fullDiskRefusal : document.refusal;
        p.check (error == message, "wrong message: " + error.toStdString());
        p.check (documentfixtures::bytesOf (target) == original, "the old file changed: it now begins " + documentfixtures::bytesOf (target).substr (0, 40));
        // Puts "filler" and "report.pdf" into the order namesIn returns; any additional name, such
        // as a temporary file's, makes the strings differ.
        expected.sort (false);
        p.check (namesIn (folder) == expected.joinIntoString (",").toStdString(), "files left beside it: " + namesIn (folder));

        // The refusal was the disk's: with the room back, the same save succeeds.
        if (refusal == Refusal::fullDisk)
        {
            folder.getChildFile ("filler").deleteFile();
            p.check (document.save (target, error), "the save failed with room to spare");
            const auto problem = document.readsBack (target);
            p.check (problem.empty(), "the file saved with room to spare does not read back: " + problem);
        }

        return p.text;
    }

    Outcome runOnSmallTmpfs (const std::function<std::string (const juce::File& folder)>& attempt)
    {
        testsupport::TempFolder temp;
        int exitCode = -1;
        // Runs in the parent once the child has ended. EXPECT_EXIT returns no value, so the code
        // is kept here for the outcome below; a child killed by a signal counts as -1. A missing
        // namespace is accepted from a normal user only, so for root it is a test failure.
        const auto recordExit = [&exitCode] (int status)
        {
            exitCode = WIFEXITED (status) ? WEXITSTATUS (status) : -1;
            return exitCode == childProven || (exitCode == childWithoutNamespace && ::geteuid() != 0);
        };

        // The child runs the test afresh up to here (threadsafe style), with a temporary folder of
        // its own, and mounts a 64 KiB tmpfs on a folder in it.
        const auto mountAndTry = [&temp, &attempt]
        {
            const auto folder = temp.file ("disk");
            std::string why;

            if (! folder.createDirectory().wasOk())
                exitChild (temp, folder, "cannot create the folder\n", childFailed);

            // Must come before the mount, which would otherwise show up in the mount table of the
            // parent's namespace.
            if (! testsupport::enterPrivateMountNamespace (why))
                exitChild (temp, folder, why + "\n", childWithoutNamespace);

            if (::mount ("zel-test", folder.getFullPathName().toRawUTF8(), "tmpfs", MS_NOSUID | MS_NODEV, "size=64k,mode=0700") != 0)
                exitChild (temp, folder, std::string ("cannot mount a tmpfs: ") + std::strerror (errno) + "\n", childFailed);

            const auto problems = attempt (folder);
            exitChild (temp, folder, problems, problems.empty() ? childProven : childFailed);
        };

        // Set before EXPECT_EXIT, which reads the style when it creates the child.
        GTEST_FLAG_SET (death_test_style, "threadsafe");
        // The empty pattern matches whatever the child wrote to stderr, so the exit code alone
        // decides.
        EXPECT_EXIT (mountAndTry(), recordExit, "");

        return exitCode == childProven ? Outcome::proven
             : exitCode == childWithoutNamespace && ::geteuid() != 0 ? Outcome::noNamespace
             : Outcome::failed;
    }

    Outcome expectBothRefusals (const std::function<Document()>& makeDocument)
    {
        auto outcome = Outcome::proven;

        // The loop must not stop at an outcome other than proven. The second case's child runs the
        // test from its start and passes over the first death test without executing it, so there
        // exitCode is still -1 and the outcome failed; it has to go on to reach its own case.
        for (auto refusal : { Refusal::fullDisk, Refusal::readOnly })
        {
            SCOPED_TRACE (refusal == Refusal::fullDisk ? "a full disk" : "a read-only disk");
            const auto o = runOnSmallTmpfs ([&] (const juce::File& folder)
            {
                // makeDocument finishes before saveIsRefused starts, so the document and its
                // expected bytes are made while the disk still takes writes.
                return saveIsRefused (folder, refusal, makeDocument());
            });

            // A later outcome replaces an earlier one; a failed child has already been reported by
            // EXPECT_EXIT, whatever is returned here.
            if (o != Outcome::proven)
                outcome = o;
        }

        return outcome;
    }
}
