#pragma once

#include <juce_core/juce_core.h>
#include <juce_data_structures/juce_data_structures.h>

// The one folder that holds every settings file and the channel catalogue:
// $XDG_CONFIG_HOME/ZEL, else ~/.config/ZEL. Read from the environment on every call, so tests can
// point it at a temporary folder.
namespace SettingsFolder
{
    juce::File get();

    // A file in the settings folder; the folder is not created.
    juce::File file (const juce::String& name);

    // How every settings file of the program is kept: "<name>.settings", XML, saved three seconds
    // after a change (and when closed), keys case-sensitive, no lock across processes.
    juce::PropertiesFile::Options propertiesOptions (const juce::String& name);
}
