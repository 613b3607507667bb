#pragma once

#include <juce_core/juce_core.h>

// Where the session screen's and the preview's file dialogs start, and the names they offer.
// A title is the installer's own text and a loaded session can set any title, so a name built from
// it keeps only what stays a plain file name in that folder.

// The user's documents folder when it exists, else the home folder (as every file chooser of the
// program starts).
juce::File documentsFolder();

namespace ReportNames
{
    // The title with every "/" and control character replaced by "_": "../../x" gives ".._.._x".
    // Commas, colons and the rest stay, as Linux allows them.
    juce::String safeTitle (const juce::String& title);

    // The stem of a report file: the safe title, or "ZEL report" when it is empty, then one space
    // and the local date of `now` as eight digits ("ZEL report 20250314").
    juce::String reportStem (const juce::String& title, juce::Time now);

    // The session file's name: the safe title, or "ZEL measurement" when it is empty, then one space,
    // the local date and time of `now` ("20250314-0926") and ".zel".
    juce::String sessionFileName (const juce::String& title, juce::Time now);

    // The chosen file with the extension (without its dot) when it has another one or none; one
    // that differs only in letter case (".PDF") is kept.
    juce::File withExtension (const juce::File& chosen, const juce::String& extension);
}
