#pragma once

#include <juce_core/juce_core.h>

// Korean for the texts that JUCE itself draws (mostly the audio device selector, and the buttons
// of its message boxes). Our own texts are written in Korean; these are the framework's.
namespace Translations
{
    // In JUCE's translation-file format: "language: Korean", "countries: kr", then one
    // "english" = "korean" line per text.
    const char* koreanTableText();

    // Makes the table the framework's current translation, replacing any earlier one. Keys match
    // case-sensitively.
    void installKorean();
}
