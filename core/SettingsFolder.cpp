#include "core/SettingsFolder.h"

#include "core/UserFolders.h"

juce::File SettingsFolder::get()
{
    return UserFolders::configHome().getChildFile ("ZEL");
}

juce::File SettingsFolder::file (const juce::String& name)
{
    return get().getChildFile (name);
}
