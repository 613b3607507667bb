#include "help/UpdateChecker.h"

#include <csignal>

namespace
{
    bool isHttps (const juce::String& address)
    {
        return address.startsWith ("https://");
    }

    // A redirect's target against the address that answered: absolute ("scheme://..."), on the
    // same scheme ("//host/..."), on the same host ("/path") or beside the current path.
    juce::String resolve (const juce::String& current, const juce::String& location)
    {
        if (location.contains ("://"))
            return location;

        if (location.startsWith ("//"))
            return "https:" + location;

        const auto afterScheme = current.fromFirstOccurrenceOf ("://", false, false);
        const auto origin = current.upToFirstOccurrenceOf ("://", true, false)
                          + afterScheme.upToFirstOccurrenceOf ("/", false, false);

        if (location.startsWithChar ('/'))
            return origin + location;

        const auto path = afterScheme.fromFirstOccurrenceOf ("/", true, false)
                                     .upToFirstOccurrenceOf ("?", false, false);
        return origin + path.upToLastOccurrenceOf ("/", true, false) + location;
    }

    bool isRedirect (int status)
    {
        return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
    }

    // Reads the body up to one byte past the limit, so that a larger one is seen to be larger.
    juce::MemoryBlock readBounded (juce::WebInputStream& stream, size_t limit)
    {
        juce::MemoryBlock body;
        char buffer[4096];

        while (body.getSize() <= limit)
        {
            const int n = stream.read (buffer, static_cast<int> (sizeof (buffer)));

            if (n <= 0)
                break;

            body.append (buffer, static_cast<size_t> (n));
        }

        return body;
    }

    // Keeps the stream registered as the one in flight for as long as it is used.
    class InFlight
    {
    public:
        InFlight (UpdateChecker::Liveness& l, juce::WebInputStream& stream) : liveness (l), registered (l.beginRequest (stream)) {}
        ~InFlight() { if (registered) liveness.endRequest(); }
        InFlight (const InFlight&) = delete;
        InFlight& operator= (const InFlight&) = delete;

        bool isRegistered() const noexcept { return registered; }

    private:
        UpdateChecker::Liveness& liveness;
        const bool registered;
    };
}

namespace
{
    // Installed once, without SA_RESTART, so that a blocking call interrupted by it returns EINTR.
    void installWakeHandler()
    {
        static const bool installed = []
        {
            struct sigaction action {};
            action.sa_handler = [] (int) {};
            sigemptyset (&action.sa_mask);
            action.sa_flags = 0;
            return sigaction (SIGURG, &action, nullptr) == 0;
        }();

        juce::ignoreUnused (installed);
    }
}

bool UpdateChecker::Liveness::beginRequest (juce::WebInputStream& stream)
{
    installWakeHandler();
    const std::lock_guard<std::mutex> lock (mutex);

    if (! alive.load())
        return false;

    inFlight = &stream;
    requestThread = pthread_self();
    return true;
}

void UpdateChecker::Liveness::endRequest()
{
    const std::lock_guard<std::mutex> lock (mutex);
    inFlight = nullptr;
}

void UpdateChecker::Liveness::end()
{
    alive.store (false);

    const std::lock_guard<std::mutex> lock (mutex);

    if (inFlight != nullptr)
    {
        inFlight->cancel();
        pthread_kill (requestThread, SIGURG);
    }
}

void UpdateChecker::Liveness::wake()
{
    // Registered means the thread is inside the request, so it is alive to receive the signal.
    const std::lock_guard<std::mutex> lock (mutex);

    if (inFlight != nullptr)
        pthread_kill (requestThread, SIGURG);
}

UpdateChecker::Info UpdateChecker::fetch (bool korean, Liveness& liveness, int connectionMs)
{
    // libcurl follows redirects to any protocol it knows, file:// among them, and JUCE does not
    // pass on its protocol limits: every hop is made here, and each must be https.
    auto address = serverBase() + "/version";

    for (int hop = 0; hop <= maxRedirects; ++hop)
    {
        if (! isHttps (address))
            return {};

        juce::WebInputStream stream (juce::URL (address), false);
        stream.withConnectionTimeout (connectionMs);
        stream.withNumRedirectsToFollow (0);

        const InFlight inFlight (liveness, stream);

        if (! inFlight.isRegistered() || ! stream.connect (nullptr))
            return {};

        // The status is judged only for a redirect; any other body is judged by its content.
        const auto location = stream.getResponseHeaders()["Location"].trim();

        if (isRedirect (stream.getStatusCode()) && location.isNotEmpty())
        {
            address = resolve (address, location);
            continue;
        }

        const auto body = readBounded (stream, static_cast<size_t> (maxReplyBytes));

        if (! liveness.isAlive())
            return {};

        return readReply (body.getData(), body.getSize(), korean);
    }

    return {};  // too many redirects
}
