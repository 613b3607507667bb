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

    // Both waits as long as the hang guard: without the cancel, the request would wait for its TLS
    // answer until that connection time-out, and the destructor would wait for it as long; with it,
    // the job ends at once and the destructor returns well inside either. So the time below is a
    // hang guard, not a speed: only a missing cancel reaches it.
    UpdateChecker::Waits waits;
    waits.connectionMs = testsupport::hangGuardMs;
    waits.shutdownMs = testsupport::hangGuardMs;

    int delivered = 0;
    auto checker = std::make_unique<UpdateChecker> (settings, waits);
    checker->checkInBackground ([&delivered] (UpdateChecker::Info) { ++delivered; });

    // The request is under way: the server has its connection, and will never answer it.
    ASSERT_TRUE (listener.accept (testsupport::hangGuardMs)) << "no connection (hang guard)";
    testsupport::pump (500);

    const auto start = juce::Time::getMillisecondCounterHiRes();
    checker.reset();
    const auto took = juce::Time::getMillisecondCounterHiRes() - start;
    EXPECT_LT (took, 0.9 * testsupport::hangGuardMs) << "the request waited out its connection time-out (hang guard)";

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
