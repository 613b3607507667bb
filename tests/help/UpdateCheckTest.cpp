// The update check as the program runs it, without a server that answers: it never leaves https,
// never holds up its own destruction, delivers nothing once destroyed, and leaves the process in
// the C locale.
#include "help/UpdateChecker.h"

#include "tests/support/TestSupport.h"
#include "tests/support/UiTestSupport.h"

#include <gtest/gtest.h>

#include <clocale>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

// The suite compiles several test files as one: this file's own names stay in a namespace of its own.
namespace update_check_test
{

namespace
{
    using testsupport::ScopedEnv;

    // A TCP port on 127.0.0.1 that takes connections into its queue (the kernel completes the
    // handshake) and never says a word.
    class SilentListener
    {
    public:
        SilentListener()
        {
            fd = ::socket (AF_INET, SOCK_STREAM, 0);
            sockaddr_in address {};
            address.sin_family = AF_INET;
            address.sin_addr.s_addr = htonl (INADDR_LOOPBACK);
            socklen_t length = sizeof (address);

            if (fd < 0 || ::bind (fd, reinterpret_cast<sockaddr*> (&address), length) != 0 || ::listen (fd, 8) != 0
                || ::getsockname (fd, reinterpret_cast<sockaddr*> (&address), &length) != 0)
                return;

            port = ntohs (address.sin_port);
        }

        ~SilentListener()
        {
            for (int c : accepted)
                ::close (c);
            if (fd >= 0)
                ::close (fd);
        }

        SilentListener (const SilentListener&) = delete;
        SilentListener& operator= (const SilentListener&) = delete;

        int getPort() const noexcept { return port; }

        // Whether a connection waits within ms; it is accepted and held open.
        bool accept (int ms)
        {
            pollfd p { fd, POLLIN, 0 };

            if (::poll (&p, 1, ms) != 1)
                return false;

            accepted.push_back (::accept (fd, nullptr, nullptr));
            return accepted.back() >= 0;
        }

    private:
        int fd = -1;
        int port = 0;
        std::vector<int> accepted;
    };

    struct UpdateCheckTest : ::testing::Test
    {
        testsupport::TempFolder temp;
        juce::File settings = temp.file ("ZEL Updates.settings");
    };
}

TEST_F (UpdateCheckTest, OnlyHttpsAddressesAreAsked)
{
    SilentListener listener;
    ASSERT_NE (listener.getPort(), 0);
    const auto local = "127.0.0.1:" + juce::String (listener.getPort());

    // A reply that would offer an update, where libcurl could read it as a file.
    const auto folder = temp.file ("server");
    ASSERT_TRUE (folder.createDirectory().wasOk());
    ASSERT_TRUE (folder.getChildFile ("version").replaceWithText (R"({"ok": true, "version": "9.0.0"})"));

    const juce::String bases[] = {
        "http://" + local,
        "HTTP://" + local,
        "ftp://" + local,
        local,
        "file://" + folder.getFullPathName(),
        "///",
    };

    for (const auto& base : bases)
    {
        SCOPED_TRACE (base);
        const ScopedEnv env (UpdateChecker::serverVariable, base);
        UpdateChecker::Liveness liveness;
        EXPECT_FALSE (UpdateChecker::fetch (true, liveness).available);
    }

    // None of them so much as connected.
    EXPECT_FALSE (listener.accept (0));
}

TEST_F (UpdateCheckTest, DestroyingTheCheckerCancelsARequestThatGetsNoAnswer)
{
    SilentListener listener;
    ASSERT_NE (listener.getPort(), 0);
    const ScopedEnv env (UpdateChecker::serverVariable, "https://127.0.0.1:" + juce::String (listener.getPort()));

    int delivered = 0;
    auto checker = std::make_unique<UpdateChecker> (settings);
    checker->checkInBackground ([&delivered] (UpdateChecker::Info) { ++delivered; });

    // The request is under way: the server has its connection, and will never answer it. Once
    // libcurl's first short time-outs have passed it waits for the TLS answer until its 6000 ms
    // connection time-out, the wait a cancelled stream alone would not end.
    ASSERT_TRUE (listener.accept (testsupport::hangGuardMs)) << "no connection (hang guard)";
    testsupport::pump (500);

    // Without the cancel, the destructor would wait out its 2000 ms and the pool would then kill
    // the thread inside libcurl: the bound the checker promises, not a speed. ThreadSanitizer runs
    // this for its races and slows every step several-fold on a loaded machine; there the bound is
    // only that the request did not run into its connection time-out.
   #if defined (__SANITIZE_THREAD__)
    constexpr double bound = UpdateChecker::connectionTimeoutMs;
   #else
    constexpr double bound = UpdateChecker::shutdownWaitMs;
   #endif
    const auto start = juce::Time::getMillisecondCounterHiRes();
    checker.reset();
    const auto took = juce::Time::getMillisecondCounterHiRes() - start;
    EXPECT_LT (took, bound);

    // Nothing was posted that could still arrive.
    testsupport::pump (200);
    EXPECT_EQ (delivered, 0);
}

TEST_F (UpdateCheckTest, AFailedCheckDeliversNoUpdateAndLeavesTheCLocale)
{
    // C.UTF-8 exists on every Debian system, so setlocale (LC_ALL, "") would take it.
    const ScopedEnv lcAll ("LC_ALL", "C.UTF-8"), lang ("LANG", "C.UTF-8");
    const ScopedEnv env (UpdateChecker::serverVariable, "https://127.0.0.1:1");

    std::optional<UpdateChecker::Info> result;
    UpdateChecker checker (settings);
    checker.checkInBackground ([&result] (UpdateChecker::Info info) { result = info; });
    ASSERT_TRUE (testsupport::pumpUntil ([&] { return result.has_value(); }));

    EXPECT_FALSE (result->available);
    EXPECT_TRUE (result->version.isEmpty());
    EXPECT_STREQ (std::setlocale (LC_ALL, nullptr), "C");
    EXPECT_EQ (juce::Time (2026, 11, 16, 1, 2, 3, 456, false).toISO8601 (true), "2026-12-16T01:02:03.456Z");
}

TEST_F (UpdateCheckTest, SkipVersionStoresAtOnceAndIgnoresAnEmptyVersion)
{
    {
        UpdateChecker checker (settings);
        checker.skipVersion ("");
        EXPECT_FALSE (settings.existsAsFile());

        checker.skipVersion ("2.1.0");
        // Saved at once, not 3000 ms later.
        ASSERT_TRUE (settings.existsAsFile());
        EXPECT_TRUE (settings.loadFileAsString().contains (R"(name="upd_skip" val="2.1.0")"));
    }

    EXPECT_EQ (UpdateChecker (settings).skippedVersion(), "2.1.0");
}

} // namespace update_check_test
