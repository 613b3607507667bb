#pragma once

#include <juce_core/juce_core.h>

// The one folder that holds every settings file and the channel catalogue:
// $XDG_CONFIG_HOME/ZEL, else ~/.config/ZEL. Read from the environment on every call, so tests can
// point it at a temporary folder.
namespace SettingsFolder
{
    juce::File get();

    // A file in the settings folder; the folder is not created.
    juce::File file (const juce::String& name);
}
