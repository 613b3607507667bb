#include "core/SettingsFolder.h"

#include <cstdlib>

juce::File SettingsFolder::get()
{
    const char* xdg = std::getenv ("XDG_CONFIG_HOME");

    // The base directory specification ignores relative paths in XDG_CONFIG_HOME.
    if (xdg != nullptr && juce::File::isAbsolutePath (juce::String::fromUTF8 (xdg)))
        return juce::File (juce::String::fromUTF8 (xdg)).getChildFile ("ZEL");

    return juce::File::getSpecialLocation (juce::File::userHomeDirectory).getChildFile (".config").getChildFile ("ZEL");
}

juce::File SettingsFolder::file (const juce::String& name)
{
    return get().getChildFile (name);
}
