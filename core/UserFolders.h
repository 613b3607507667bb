#pragma once

#include <juce_core/juce_core.h>

// The user's own folders as the freedesktop conventions name them. JUCE's own answer for the
// documents folder reads only ~/.config/user-dirs.dirs and falls back to ~/Documents whether or not
// that exists, so a file chooser could open on a folder that is not there.
namespace UserFolders
{
    // The base of the user's configuration: $XDG_CONFIG_HOME when it is an absolute path (the base
    // directory specification ignores relative ones), else ~/.config. Read on every call.
    juce::File configHome();

    // The documents folder an XDG_DOCUMENTS_DIR line of user-dirs.dirs names, as xdg-user-dir reads
    // the file: the last valid line counts, its value is "$HOME/..." (home-relative) or an absolute
    // path, in double quotes or as one word, with backslash escapes. Comments, other keys and
    // values of any other form are passed over. An empty File when no line names one.
    juce::File documentsEntry (const juce::String& userDirsText, const juce::File& home);

    // Where a file chooser starts: the documents folder that configHome()/user-dirs.dirs names when
    // it exists as a folder, else the home folder.
    juce::File documentsOrHome();
}
