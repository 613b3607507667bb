#pragma once

#include <juce_core/juce_core.h>

#include <functional>

namespace testsupport
{
    // How long a wait for something that must happen may take before the test calls it a hang. It
    // only guards against hanging: a test that needs N samples, frames or iterations waits for them,
    // however long a busy machine (or ThreadSanitizer) takes, and nothing asserts how much fits into
    // wall-clock time. ThreadSanitizer runs a test's threads five to fifteen times slower, on a busy
    // machine slower still: its builds wait three times as long before they call it a hang.
#if defined (__SANITIZE_THREAD__)
    constexpr int hangGuardMs = 180000;
#else
    constexpr int hangGuardMs = 60000;
#endif

    // A fresh folder under the system's temporary folder, deleted with its contents on destruction.
    class TempFolder
    {
    public:
        TempFolder();
        ~TempFolder();
        TempFolder (const TempFolder&) = delete;
        TempFolder& operator= (const TempFolder&) = delete;

        const juce::File& get() const { return folder; }
        juce::File file (const juce::String& name) const { return folder.getChildFile (name); }

    private:
        juce::File folder;
    };

    // Sets an environment variable for the lifetime of the object and restores the old value.
    class ScopedEnv
    {
    public:
        ScopedEnv (const char* name, const juce::String& value);
        ~ScopedEnv();
        ScopedEnv (const ScopedEnv&) = delete;
        ScopedEnv& operator= (const ScopedEnv&) = delete;

    private:
        std::string name, oldValue;
        bool hadValue = false;
    };

    // Points the settings folder at a fresh temporary folder for the lifetime of the object.
    class ScopedSettingsFolder
    {
    public:
        ScopedSettingsFolder();
        juce::File folder() const;

    private:
        TempFolder temp;
        ScopedEnv env;
    };

    // Points the settings folder at a temporary folder for the rest of the process, from the first
    // call on (later calls do nothing). The process-wide settings (ReferenceLevels::instance, which
    // the engine reads when it opens a device, the calibration path, the catalogue) are created on
    // first use and keep their folder, so this must run before the first of them exists.
    void useTemporarySettingsFolder();

    // The source tree's tests/ folder (for fixtures kept with the tests).
    juce::File testsSourceFolder();

    // Sleeps pollMs at a time until the condition holds (true) or timeoutMs have passed (false).
    bool waitFor (const std::function<bool()>& condition, int timeoutMs = hangGuardMs, int pollMs = 1);

    // The program, a standalone application, gets JUCE's X error handlers; a test binary does not,
    // and Xlib's default handler ends the process on the harmless BadAtom errors that windows raise
    // on a virtual display without a window manager. Installs the same kind of handler; the test
    // main does so once, and fixtures that open windows again, in case a window system reset it.
    void tolerateXErrors();
}
