#include "session/file/SessionFile.h"

#include "core/Utf8.h"
#include "tests/support/MountNamespace.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/mount.h>
#include <sys/statvfs.h>
#include <sys/wait.h>
#include <unistd.h>

//==============================================================================
// A save that the disk refuses leaves the old file as it was, and nothing beside it. Both refusals
// are real ones, which root meets as much as anyone: a small tmpfs filled nearly full, and a
// read-only mount, each in a private mount namespace that goes with the child process.

namespace
{
    constexpr int childProven = 0;
    constexpr int childFailed = 1;
    constexpr int childWithoutNamespace = 3;

    enum class Refusal { fullDisk, readOnly };

    struct Problems
    {
        std::string text;

        void check (bool ok, const std::string& what)
        {
            if (! ok)
                text += what + "\n";
        }
    };

    std::string readBytes (const juce::File& f)
    {
        juce::MemoryBlock block;
        f.loadFileAsData (block);
        return std::string (static_cast<const char*> (block.getData()), block.getSize());
    }

    // Every name in the folder, hidden ones included, sorted and joined by commas.
    std::string namesIn (const juce::File& folder)
    {
        juce::StringArray names;

        for (const auto& f : folder.findChildFiles (juce::File::findFilesAndDirectories, false, "*", juce::File::FollowSymlinks::no))
            names.add (f.getFileName());

        names.sort (false);
        return names.joinIntoString (",").toStdString();
    }

    // Small enough to reach the disk only when the stream's 16384-byte buffer is flushed.
    Session::Data recordOfAboutFourteenKilobytes()
    {
        Session::Data d;
        d.title = u8 ("새 세션");
        Session::Measurement m;
        m.id = "fl_tw";
        m.magDb.assign (2500, -3.25f);
        d.channels.push_back (m);
        return d;
    }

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

            size += n;
        }

        const bool ok = errno == ENOSPC && size > room && ::ftruncate (fd, size - room) == 0;
        ::close (fd);
        return ok;
    }

    std::string saveIsRefused (const juce::File& folder, Refusal refusal)
    {
        Problems p;
        const auto target = folder.getChildFile ("session.zel");
        const std::string original = "{\"format\": 2, \"title\": \"old\"}";

        if (! target.replaceWithData (original.data(), original.size()))
            return "cannot write the old session file\n";

        juce::MemoryOutputStream text;
        Session::write (recordOfAboutFourteenKilobytes(), text, juce::Time::getCurrentTime());
        std::string expectedNames = "session.zel";

        if (refusal == Refusal::fullDisk)
        {
            constexpr off_t room = 8192;

            if (! fillLeaving (folder.getChildFile ("filler"), room))
                return "cannot fill the small tmpfs\n";

            p.check (text.getDataSize() > static_cast<size_t> (room) && text.getDataSize() < 16384,
                     "the new file's size does not show the fault: " + std::to_string (text.getDataSize()));
            expectedNames = "filler,session.zel";
        }
        else if (::mount (nullptr, folder.getFullPathName().toRawUTF8(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr) != 0)
        {
            return std::string ("cannot make the tmpfs read-only: ") + std::strerror (errno) + "\n";
        }

        juce::String error = "untouched";
        p.check (! Session::save (recordOfAboutFourteenKilobytes(), target, error), "the save reported success");
        p.check (error == u8 ("파일을 저장할 수 없습니다. 경로와 쓰기 권한을 확인하세요."), "wrong message: " + error.toStdString());
        p.check (readBytes (target) == original, "the old file changed: it now begins " + readBytes (target).substr (0, 40));
        p.check (namesIn (folder) == expectedNames, "files left beside it: " + namesIn (folder));

        // The refusal was the disk's: with the room back, the same save succeeds.
        if (refusal == Refusal::fullDisk)
        {
            folder.getChildFile ("filler").deleteFile();
            p.check (Session::save (recordOfAboutFourteenKilobytes(), target, error), "the save failed with room to spare");
            Session::Data back;
            p.check (Session::load (back, target, error) && back.channels.size() == 1 && back.channels[0].magDb.size() == 2500,
                     "the file saved with room to spare does not read back");
        }

        return p.text;
    }

    // Ends a child process: _Exit skips every destructor, so the child removes its temporary
    // folder itself and says what went wrong on stderr, which the parent shows.
    [[noreturn]] void exitChild (const testsupport::TempFolder& temp, const juce::File& mountPoint,
                                 const std::string& problems, int code)
    {
        ::umount2 (mountPoint.getFullPathName().toRawUTF8(), MNT_DETACH);
        temp.get().deleteRecursively();
        std::fputs (problems.c_str(), stderr);
        std::_Exit (code);
    }
}

TEST (SessionFileDisk, ARefusedSaveLeavesTheOldFileAndNoTemporaryFile)
{
    const struct { const char* name; Refusal refusal; } cases[] = {
        { "a full disk", Refusal::fullDisk },
        { "a read-only disk", Refusal::readOnly },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        testsupport::TempFolder temp;
        int exitCode = -1;
        const auto recordExit = [&exitCode] (int status)
        {
            exitCode = WIFEXITED (status) ? WEXITSTATUS (status) : -1;
            return exitCode == childProven || (exitCode == childWithoutNamespace && ::geteuid() != 0);
        };

        // The child runs this test afresh up to here (threadsafe style), with a temporary folder
        // of its own, and mounts a 64 KiB tmpfs on a folder in it.
        const auto mountAndTry = [&temp, refusal = c.refusal]
        {
            const auto folder = temp.file ("disk");
            std::string why;

            if (! folder.createDirectory().wasOk())
                exitChild (temp, folder, "cannot create the folder\n", childFailed);

            if (! testsupport::enterPrivateMountNamespace (why))
                exitChild (temp, folder, why + "\n", childWithoutNamespace);

            if (::mount ("zel-test", folder.getFullPathName().toRawUTF8(), "tmpfs", MS_NOSUID | MS_NODEV, "size=64k,mode=0700") != 0)
                exitChild (temp, folder, std::string ("cannot mount a tmpfs: ") + std::strerror (errno) + "\n", childFailed);

            const auto problems = saveIsRefused (folder, refusal);
            exitChild (temp, folder, problems, problems.empty() ? childProven : childFailed);
        };

        GTEST_FLAG_SET (death_test_style, "threadsafe");
        EXPECT_EXIT (mountAndTry(), recordExit, "");

        // A normal user on a system that grants no user namespaces cannot make either refusal.
        if (exitCode == childWithoutNamespace && ::geteuid() != 0)
            GTEST_SKIP() << "no user namespace for a normal user on this system; root runs this test";
    }
}
