// The update check against a real HTTPS server on 127.0.0.1 (tests/help/update-server.py) with a
// certificate authority made for the test. Debian's libcurl (GnuTLS) trusts only the system bundle
// and ignores CURL_CA_BUNDLE and SSL_CERT_FILE, so each scenario runs in a child process with a
// private mount namespace in which the test's authority is bind-mounted over the bundle.
#include "help/UpdateChecker.h"
#include "help/UpdateDialog.h"

#include "tests/support/MountNamespace.h"
#include "tests/support/TestSupport.h"
#include "tests/support/UiTestSupport.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <optional>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

// The suite compiles several test files as one: this file's own names stay in a namespace of its own.
namespace update_server_test
{

namespace
{
    using testsupport::Problems;
    using testsupport::ScopedEnv;

    const juce::File testsFolder { ZEL_HELP_TESTS_DIR };
    constexpr const char* systemBundle = "/etc/ssl/certs/ca-certificates.crt";

    const juce::String offer = u8 (R"({"ok": true, "version": "2.1.0", "date": "2026-12-01",
        "page": "https://127.0.0.1/download", "title": {"ko": "측정 화면 개선", "en": "Better screens"},
        "notes": [{"ko": "첫째"}, {"ko": "둘째"}, {"ko": "셋째"}]})");

    // The server with its certificates in a folder of its own; stopped and removed on destruction.
    class LocalUpdateServer
    {
    public:
        ~LocalUpdateServer() { server.kill(); }

        // Empty when the server listens.
        std::string start()
        {
            juce::ChildProcess certificates;

            if (! certificates.start (juce::StringArray { "bash", testsFolder.getChildFile ("make-test-certificates.sh").getFullPathName(),
                                                          temp.get().getFullPathName() })
                || ! certificates.waitForProcessToFinish (testsupport::hangGuardMs) || certificates.getExitCode() != 0)
                return "openssl could not make the certificates (scripts/setup installs openssl)\n";

            if (! setReply (offer)
                || ! server.start (juce::StringArray { "python3", testsFolder.getChildFile ("update-server.py").getFullPathName(),
                                                       temp.get().getFullPathName() }, 0))
                return "cannot start the server\n";

            const auto portFile = temp.file ("port");

            if (! testsupport::waitFor ([&] { return portFile.existsAsFile() || ! server.isRunning(); }) || ! portFile.existsAsFile())
                return "the server did not start (hang guard or exit)\n";

            port = portFile.loadFileAsString().getIntValue();
            return {};
        }

        bool setReply (const juce::String& json) { return temp.file ("reply.json").replaceWithText (json); }

        juce::String base (const char* route) const { return "https://127.0.0.1:" + juce::String (port) + "/" + route; }

        // From here on this process's libcurl trusts the test's authority, and only it.
        std::string trustTestAuthority() const
        {
            if (::mount (temp.file ("ca.pem").getFullPathName().toRawUTF8(), systemBundle, nullptr, MS_BIND, nullptr) != 0)
                return std::string ("cannot bind-mount the test authority: ") + std::strerror (errno) + "\n";

            return {};
        }

        juce::File folder() const { return temp.get(); }

    private:
        testsupport::TempFolder temp;
        juce::ChildProcess server;
        int port = 0;
    };

    // One check as the program makes it: started in the background, its result delivered on the
    // message thread.
    std::optional<UpdateChecker::Info> checkOnce (const juce::File& settings)
    {
        std::optional<UpdateChecker::Info> result;
        UpdateChecker checker (settings);
        checker.checkInBackground ([&result] (UpdateChecker::Info info) { result = info; });

        if (! testsupport::pumpUntil ([&] { return result.has_value(); }))
            return std::nullopt;

        return result;
    }

    using Scenario = std::function<void (LocalUpdateServer&, Problems&)>;

    // In the forked child: the namespace, the server, the scenario; the exit code says how it went
    // and the problems go to stderr, which the parent shows.
    [[noreturn]] void runScenario (const Scenario& scenario)
    {
        Problems p;
        int code = testsupport::childProven;

        {
            std::string why;

            if (! testsupport::enterPrivateMountNamespace (why))
            {
                std::fputs ((why + "\n").c_str(), stderr);
                std::_Exit (testsupport::childWithoutNamespace);
            }

            LocalUpdateServer server;
            const auto problem = server.start();

            if (problem.empty())
                scenario (server, p);
            else
                p.text = problem;
        }

        if (! p.text.empty())
            code = testsupport::childFailed;

        std::fputs (p.text.c_str(), stderr);
        std::_Exit (code);
    }

    // Runs the scenario in a child (the test is run afresh up to here, threadsafe style). True
    // when it was skipped: a normal user where the system grants no user namespace.
    bool provenInChild (const Scenario& scenario)
    {
        int exitCode = -1;
        const auto recordExit = [&exitCode] (int status)
        {
            exitCode = WIFEXITED (status) ? WEXITSTATUS (status) : -1;
            return exitCode == testsupport::childProven || (exitCode == testsupport::childWithoutNamespace && ::geteuid() != 0);
        };

        GTEST_FLAG_SET (death_test_style, "threadsafe");
        EXPECT_EXIT (runScenario (scenario), recordExit, "");
        return exitCode == testsupport::childWithoutNamespace && ::geteuid() != 0;
    }

    juce::String upd_skipAsPythonReadsIt (const juce::File& settings)
    {
        juce::ChildProcess python;
        const char* script = "import sys, xml.etree.ElementTree as E\n"
                             "values = [v.get('val') for v in E.parse(sys.argv[1]).getroot().iter('VALUE') if v.get('name') == 'upd_skip']\n"
                             "print(values[0] if values else '<none>', end='')\n";

        if (! python.start (juce::StringArray { "python3", "-c", script, settings.getFullPathName() }, juce::ChildProcess::wantStdOut))
            return "<python3 did not start>";

        return python.readAllProcessOutput();
    }
}

TEST (UpdateServer, ATrustedServerOffersTheUpdateAndAnUntrustedOneNothing)
{
    const bool skipped = provenInChild ([] (LocalUpdateServer& server, Problems& p)
    {
        const ScopedEnv env (UpdateChecker::serverVariable, server.base ("ok"));
        const ScopedEnv korean ("LANG", "ko_KR.UTF-8");
        const auto settings = server.folder().getChildFile ("ZEL Updates.settings");

        // The system's authorities do not know the test's: verification is on.
        const auto untrusted = checkOnce (settings);
        p.check (untrusted.has_value() && ! untrusted->available, "an update was offered over an untrusted certificate");

        const auto mounted = server.trustTestAuthority();
        p.check (mounted.empty(), mounted);

        const auto info = checkOnce (settings);

        if (! info.has_value())
            return p.check (false, "no result (hang guard)");

        p.check (info->available, "no update offered");
        p.check (info->version == "2.1.0", "version " + info->version.toStdString());
        p.check (info->date == "2026-12-01", "date " + info->date.toStdString());
        p.check (info->page == "https://127.0.0.1/download", "page " + info->page.toStdString());
        p.check (info->title == u8 ("측정 화면 개선"), "title " + info->title.toStdString());
        p.check (info->notes == (juce::StringArray { u8 ("첫째"), u8 ("둘째"), u8 ("셋째") }),
                 "notes " + info->notes.joinIntoString ("|").toStdString());

        const UpdateDialog dialog (*info);
        p.check (dialog.versionLabel().getText() == u8 ("2.0.0  →  2.1.0   (2026-12-01)"),
                 "version line " + dialog.versionLabel().getText().toStdString());
    });

    if (skipped)
        GTEST_SKIP() << "no user namespace for a normal user on this system; root runs this test";
}

TEST (UpdateServer, StatusIsIgnoredAndRedirectsStayOnHttps)
{
    const bool skipped = provenInChild ([] (LocalUpdateServer& server, Problems& p)
    {
        const auto mounted = server.trustTestAuthority();
        p.check (mounted.empty(), mounted);

        struct Case { const char* route; bool available; };
        const Case cases[] = {
            { "ok", true },
            { "missing", true },    // a 404 with a valid body is judged by the body
            { "hop", true },        // a redirect to another https path of the server
            { "relative", true },   // a path, then an absolute address: two hops
            { "plain", false },     // a redirect to http:// is not followed
            { "loop", false },      // more than 5 redirects
            { "large", false },     // a reply beyond 64 KiB
        };

        for (const auto& c : cases)
        {
            const ScopedEnv env (UpdateChecker::serverVariable, server.base (c.route));
            UpdateChecker::Liveness liveness;
            p.check (UpdateChecker::fetch (true, liveness).available == c.available,
                     std::string (c.route) + ": " + (c.available ? "no update" : "an update was offered"));
        }
    });

    if (skipped)
        GTEST_SKIP() << "no user namespace for a normal user on this system; root runs this test";
}

TEST (UpdateServer, ASkippedVersionIsNotOfferedAgainButALaterOneIs)
{
    const bool skipped = provenInChild ([] (LocalUpdateServer& server, Problems& p)
    {
        const ScopedEnv env (UpdateChecker::serverVariable, server.base ("ok"));
        const auto mounted = server.trustTestAuthority();
        p.check (mounted.empty(), mounted);

        const auto settings = server.folder().getChildFile ("ZEL Updates.settings");
        UpdateChecker checker (settings);
        std::optional<UpdateChecker::Info> first;
        checker.checkInBackground ([&first] (UpdateChecker::Info info) { first = info; });

        if (! testsupport::pumpUntil ([&] { return first.has_value(); }) || ! first->available)
            return p.check (false, "the first check offered nothing");

        // The application's skip handler, on the dialog the result opens.
        UpdateDialog dialog (*first);
        dialog.onSkip = [&checker, version = first->version] { checker.skipVersion (version); };

        testsupport::click (dialog.laterButton());
        p.check (! settings.existsAsFile(), "\"later\" stored something");

        testsupport::click (dialog.skipButton());
        const auto stored = upd_skipAsPythonReadsIt (settings);
        p.check (stored == "2.1.0", "upd_skip right after the click: " + stored.toStdString());

        const auto again = checkOnce (settings);
        p.check (again.has_value() && ! again->available, "the skipped version was offered again");

        server.setReply (offer.replace ("2.1.0", "2.2.0"));
        const auto later = checkOnce (settings);
        p.check (later.has_value() && later->available && later->version == "2.2.0", "the later version was not offered");
    });

    if (skipped)
        GTEST_SKIP() << "no user namespace for a normal user on this system; root runs this test";
}

} // namespace update_server_test
