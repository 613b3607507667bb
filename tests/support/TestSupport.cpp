#include "tests/support/TestSupport.h"

#include "core/SettingsFolder.h"

#include <cstdlib>

namespace testsupport
{
    TempFolder::TempFolder()
        : folder (juce::File::getSpecialLocation (juce::File::tempDirectory)
                      .getNonexistentChildFile ("zel-test-", "", false))
    {
        folder.createDirectory();
    }

    TempFolder::~TempFolder() { folder.deleteRecursively(); }

    ScopedEnv::ScopedEnv (const char* n, const juce::String& value) : name (n)
    {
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

    ScopedSettingsFolder::ScopedSettingsFolder() : env ("XDG_CONFIG_HOME", temp.get().getFullPathName()) {}

    juce::File ScopedSettingsFolder::folder() const { return SettingsFolder::get(); }

    juce::File testsSourceFolder() { return juce::File (ZEL_TESTS_SOURCE_DIR); }
}
