#pragma once

#include <juce_graphics/juce_graphics.h>

// Typefaces that cover Hangul. JUCE on Linux has no per-glyph fallback, so every font the program
// draws with is served from NanumGothic (sans) or NanumGothicCoding (monospace, in place of
// "Consolas"), both compiled into the program so that rendering does not depend on the machine.
namespace KoreanFonts
{
    // The typeface for a font as the look and feel is asked for it: bold and monospace are honoured,
    // every other name maps to the sans face.
    juce::Typeface::Ptr typefaceFor (const juce::Font& font);

    // Whether a typeface name asks for the monospace face ("Consolas", the default monospace name
    // or any name containing "Mono" or "Coding").
    bool isMonospaceName (const juce::String& typefaceName);

    // Makes the Nanum faces the process-wide defaults for fonts created without a look and feel
    // (images rendered off screen, report pages).
    void installAsDefaults();
}
