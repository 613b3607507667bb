#pragma once

#include <juce_core/juce_core.h>

// Korean for the texts that JUCE itself draws: the audio device selector, the buttons of its
// message boxes, its own file chooser and the menu of its text fields. Our own texts are written in
// Korean; these are the framework's. The table holds only what the program can show, and JUCE
// passes a few texts past it (the buffer sizes' "samples", a file's size and date in the chooser).
namespace Translations
{
    // In JUCE's translation-file format: "language: Korean", "countries: kr", then one
    // "english" = "korean" line per text (lines of other shapes, such as the comments, are ignored).
    const char* koreanTableText();

    // Makes the table the framework's current translation, replacing any earlier one. Keys match
    // case-sensitively.
    void installKorean();
}
