// The harness's watch over a real blocking call: the engine opening its JACK device on a server that
// does not answer (stopped with SIGSTOP) blocks inside libjack, and the watch reports the step, the
// stacks of the test process and of jackd, and the logs of the server and the car.

#include "tests/support/HangWatch.h"
#include "tests/support/JackHarness.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <future>

namespace
{
    using HangWatchOverJack = harness::EngineOverJackTest;

    bool contains (const std::string& text, const std::string& part) { return text.find (part) != std::string::npos; }

    // Lets a stopped server go on whatever ends the test.
    struct ResumeOnExit
    {
        pid_t pid;
        ~ResumeOnExit() { ::kill (pid, SIGCONT); }
    };
}

TEST_F (HangWatchOverJack, TheEngineOpeningOnAStoppedServerIsReportedWithTheStacksAndTheLogs)
{
    ASSERT_TRUE (startServer());
    ASSERT_TRUE (startCar (car, "{}"));

    const auto serverPid = server.pid();
    const ResumeOnExit resume { serverPid };
    std::promise<std::string> reported;
    auto report = reported.get_future();
    std::atomic<bool> firstReport { true };

    {
        // The report stands in for the abort; then the server answers again and the open ends. A
        // server slow to take the client back can outlast a second deadline of the watch: only the
        // first report is the one the test reads.
        const harness::HangWatchTrial trial (2000, [&reported, &firstReport, serverPid] (const std::string& text)
        {
            if (firstReport.exchange (false))
                reported.set_value (text);
            ::kill (serverPid, SIGCONT);
        });

        ASSERT_EQ (::kill (serverPid, SIGSTOP), 0);
        (void) openEngineOn (car);
    }

    ASSERT_EQ (report.wait_for (std::chrono::milliseconds (harness::hangGuardMs)), std::future_status::ready)
        << "the open did not block, or the watch did not report it (hang guard)";
    const auto text = report.get();

    EXPECT_TRUE (contains (text, "\"opening the engine on the car '" + car.name + "'\" has not finished")) << text;
    EXPECT_TRUE (contains (text, "the whole test HangWatchOverJack.TheEngineOpeningOnAStoppedServer")) << text;
    EXPECT_TRUE (contains (text, "=== stacks of the test process")) << text;
    EXPECT_TRUE (contains (text, "libjack")) << "no frame inside libjack:\n" << text;
    EXPECT_TRUE (contains (text, "=== stacks of jackd (pid " + std::to_string (serverPid) + ")")) << text;
    EXPECT_TRUE (contains (text, "--- jackd.log ---")) << text;
    EXPECT_TRUE (contains (text, "--- " + car.name + ".log ---")) << text;
}
