/*
 * Gives tests throwaway folders, temporary environment values, a polling wait and a tolerant X
 * error handler. The scoped types undo their work in their destructors: ScopedSettingsFolder owns
 * a TempFolder and a ScopedEnv that points XDG_CONFIG_HOME at it. useTemporarySettingsFolder keeps
 * one such object in a function static, so the redirection lasts until the process exits.
 */
#include "tests/support/TestSupport.h"

#include "core/SettingsFolder.h"

#include <dlfcn.h>

#include <cstdlib>
#include <stdexcept>
#include <unistd.h>

namespace testsupport
{
    // mkdtemp, not File::getNonexistentChildFile: test processes run in parallel, and a name that
    // was free when one looked can be taken by the time it creates the folder.
    TempFolder::TempFolder()
    {
        auto pattern = juce::File::getSpecialLocation (juce::File::tempDirectory)
                           .getChildFile ("zel-test-XXXXXX").getFullPathName().toStdString();
        // mkdtemp replaces the X's in pattern itself, so the folder's real name can be read from
        // pattern only after this call.
        if (::mkdtemp (pattern.data()) == nullptr)
            throw std::runtime_error ("cannot create a temporary folder");
        folder = juce::File (juce::String::fromUTF8 (pattern.c_str()));
    }

    TempFolder::~TempFolder() { folder.deleteRecursively(); }

    ScopedEnv::ScopedEnv (const char* n, const juce::String& value) : name (n)
    {
        // hadValue keeps a variable set to empty text apart from one that was not set.
        if (const char* old = std::getenv (n))
        {
            hadValue = true;
            oldValue = old;
        }
        ::setenv (n, value.toRawUTF8(), 1);
    }

    ScopedEnv::~ScopedEnv()
    {
        if (hadValue)
            ::setenv (name.c_str(), oldValue.c_str(), 1);
        else
            ::unsetenv (name.c_str());
    }

    // temp is declared before env, so the folder exists when its path is read here, and
    // destruction restores the variable before the folder is deleted.
    ScopedSettingsFolder::ScopedSettingsFolder() : env ("XDG_CONFIG_HOME", temp.get().getFullPathName()) {}

    juce::File ScopedSettingsFolder::folder() const { return SettingsFolder::get(); }

    void useTemporarySettingsFolder()
    {
        static ScopedSettingsFolder folder;
        (void) folder;
    }

    juce::File testsSourceFolder() { return juce::File (ZEL_TESTS_SOURCE_DIR); }

    bool waitFor (const std::function<bool()>& condition, int timeoutMs, int pollMs)
    {
        const auto deadline = juce::Time::getMillisecondCounter() + static_cast<juce::uint32> (timeoutMs);
        while (! condition())
        {
            if (juce::Time::getMillisecondCounter() > deadline)
                return false;
            juce::Thread::sleep (pollMs);
        }
        return true;
    }

    void tolerateXErrors()
    {
        using Handler = int (*) (void*, void*);

        if (auto* lib = dlopen ("libX11.so.6", RTLD_LAZY | RTLD_LOCAL))
            if (auto* set = reinterpret_cast<Handler (*) (Handler)> (dlsym (lib, "XSetErrorHandler")))
                set ([] (void*, void*) { return 0; });
    }
}
