#pragma once

#include <juce_data_structures/juce_data_structures.h>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <pthread.h>

// The once-per-run question to the update server: is there a newer version than this one? The
// request runs on the checker's own pool thread and its answer comes back on the message thread;
// any failure (no network, no https, a bad certificate, a reply that is not what we expect) is
// simply no update, shown to nobody. This is the program's only network access, so it stays on
// https from the first request to the last redirect, reads a bounded reply, and never holds up
// the shutdown.
//
//     checker = std::make_unique<UpdateChecker>();
//     checker->checkInBackground ([] (UpdateChecker::Info info) { if (info.available) ... });
//     ...
//     checker->skipVersion (info.version);   // "upd_skip": that version is not offered again
//     checker.reset();                       // cancels a request in flight, waits at most 2000 ms
//
// The reply analysis (readReply) and version comparison are pure functions, for tests and the
// fuzz target.
class UpdateChecker
{
public:
    // The result of one check.
    struct Info
    {
        bool available = false;     // an update is to be offered
        juce::String version;       // the newest version named by the server
        juce::String date;          // its release date as the server writes it; never parsed
        juce::String title;         // the headline in the preferred language
        juce::String page;          // the download page's address
        juce::StringArray notes;    // release notes in the preferred language, one per entry
    };

    static constexpr const char* runningVersion = "2.0.0";
    static constexpr const char* serverVariable = "ZEL_UPDATE_URL";
    static constexpr const char* builtInServer = "https://updates.zel.invalid";  // a reserved name that never resolves
    static constexpr const char* skipKey = "upd_skip";
    static constexpr int connectionTimeoutMs = 6000;
    static constexpr int maxRedirects = 5;
    static constexpr int maxReplyBytes = 64 * 1024;
    static constexpr int shutdownWaitMs = 2000;

    // Shared by the checker, its job and the result it posts, so that it outlives the checker: the
    // liveness flag, and the request in flight, which destruction cancels.
    //
    // Cancelling the stream alone does not end the request at once: JUCE's libcurl loop waits in
    // select() for as long as libcurl's next time-out, which during a stalled TLS handshake is the
    // rest of the 6000 ms connection time-out, and closing the socket does not wake that wait. So
    // the thread in flight is also sent SIGURG, whose handler does nothing: the wait ends with
    // EINTR and the loop finds its stream cancelled. SIGURG is otherwise ignored by default and
    // used by nothing in this program.
    class Liveness
    {
    public:
        bool isAlive() const noexcept { return alive.load(); }

        // Registers the stream, and the calling thread, as the request in flight; false (and
        // nothing registered) once the checker is going.
        bool beginRequest (juce::WebInputStream& stream);
        void endRequest();

        // Clears the flag, cancels the request in flight and wakes its thread.
        void end();

        // Wakes the thread of a request still in flight again (a wake can come just before the
        // thread enters its wait).
        void wake();

    private:
        std::atomic<bool> alive { true };
        std::mutex mutex;
        juce::WebInputStream* inFlight = nullptr;
        pthread_t requestThread {};
    };

    // How long a request may take to connect, and how long destruction waits for the job.
    struct Waits
    {
        int connectionMs = connectionTimeoutMs;
        int shutdownMs = shutdownWaitMs;
    };

    // Opens "ZEL Updates.settings" in the settings folder.
    UpdateChecker();
    explicit UpdateChecker (const juce::File& settingsFile);
    UpdateChecker (const juce::File& settingsFile, Waits waits);

    // Clears the liveness flag and cancels the request, so a late result is dropped; waits at most
    // 2000 ms for the job and saves the settings when they changed.
    ~UpdateChecker();

    UpdateChecker (const UpdateChecker&) = delete;
    UpdateChecker& operator= (const UpdateChecker&) = delete;

    // Starts the check on the pool and returns at once; the handler then receives one result on
    // the message thread, unless the checker has gone by then. Nothing when the handler is empty.
    // Message thread: the language and the skipped version are read here, before the job starts.
    void checkInBackground (std::function<void (Info)> handler);

    // Stores the version as the one to skip and saves at once; nothing for an empty version.
    void skipVersion (const juce::String& version);

    // The version stored as skipped, empty when none.
    juce::String skippedVersion() const;

    static juce::File defaultSettingsFile();

    // The blocking request and reply analysis: https only, redirects followed by hand (at most 5,
    // each to https), the reply read up to 64 KiB. Any failure gives an empty result.
    static Info fetch (bool korean, Liveness& liveness, int connectionMs = connectionTimeoutMs);

    // The reply's bytes as the result: no update unless they are a JSON object with "ok" true and
    // a "version" newer than the running one.
    static Info readReply (const void* data, size_t size, bool korean);

    // -1, 0 or +1: dotted numbers compared component by component, missing ones reading 0, each
    // its leading integer as strtol reads it.
    static int compareVersions (const juce::String& a, const juce::String& b);

    // True when Korean is preferred: the locale's language (LC_ALL, LC_MESSAGES or LANG) or the
    // display language (the first entry of LANGUAGE) is Korean. Read from the environment without
    // touching the process's locale.
    static bool preferredLanguage();

    // The value of ZEL_UPDATE_URL without trailing slashes when set and not empty, otherwise the
    // built-in address.
    static juce::String serverBase();

private:
    std::unique_ptr<juce::PropertiesFile> settingsFile;
    Waits waits;
    juce::ThreadPool pool;
    std::shared_ptr<Liveness> liveness = std::make_shared<Liveness>();
};
